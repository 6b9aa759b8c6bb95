// BBS statements: MSG, a message posted into a conference's message base.
// The statement's arguments are the script lines after it: recipient,
// sender, subject, status, conference name, then the text up to a line
// whose first word is MSG.
//
// The whole text is gathered before the base is touched: a script that ends
// inside the block leaves the base as it was. The message is complete in the
// base (index and header block included) before the recipient is marked as
// having mail, so a recipient the users index does not know is a script
// error that leaves the posted message whole.
#include <cstring>

#include "door/door_context.h"
#include "door/pcboard_files.h"
#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/interpreter.h"
#include "engine/statements.h"
#include "statements/bbs/mail_waiting.h"
#include "statements/bbs/message_base.h"
#include "statements/bbs/range_lock.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

// The next script line, evaluated as a whole; false when the script ends.
bool NextArgumentLine(const char*& text) {
    if (!NextStatementLine()) return false;
    text = ReadLineTextFromCurrent();
    return true;
}

// A name or subject line: checked for length, copied.
void TakeName(const char* text, char* out, const char* tooLong) {
    if (std::strlen(text) > size_t(kMsgNameMax)) ScriptError("%s", tooLong);
    CopyBounded(out, text, kMsgNameMax + 1);
}

char StatusOf(const char* text) {
    if (StrIEqual(text, "Private")) return '*';
    if (StrIEqual(text, "Public")) return ' ';
    if (StrIEqual(text, "Comment")) return '~';
    ScriptError("Invalid message status:'%s'.", text);
}

// The first conference whose name is exactly name; -1 when none.
int32_t FindConference(const char* name, ConferenceRecord& c) {
    for (uint32_t n = 0; n <= door.board.highestConference; ++n) {
        if (ReadConference(uint16_t(n), c.raw) != 0) continue;
        DecodeConference(c);
        if (StrEqual(c.name, name)) return int32_t(n);
    }
    return -1;
}

}  // namespace

int16_t MsgStatement(int16_t) {
    MessagePost post{};
    const char* text = nullptr;
    if (!NextArgumentLine(text)) return 0;
    TakeName(text, post.to, "Message TO name too long.");
    UpperCase(post.to);
    if (!NextArgumentLine(text)) return 0;
    TakeName(text, post.from, "Message FROM name too long.");
    UpperCase(post.from);
    if (!NextArgumentLine(text)) return 0;
    TakeName(text, post.subject, "Message SUBJ string too long.");
    if (!NextArgumentLine(text)) return 0;
    post.status = StatusOf(text);
    if (!NextArgumentLine(text)) return 0;
    if (!text[0]) ScriptError("A conference *MUST* specified.");
    ConferenceRecord conf{};
    int32_t conference = FindConference(text, conf);
    if (conference < 0) ScriptError("Can't locate specified conference");

    for (;;) {
        if (!NextStatementLine()) return 0;
        if (StrIEqual(args.word, "MSG")) break;
        text = ReadLineTextFromCurrent();
        if (std::strlen(text) > size_t(kMsgLineMax)) ScriptError("Message data line too long.");
        AddMessageLine(post, text);
        // The header's block count is 8 bits: a longer text cannot be posted.
        if (MessageBlocks(post) > uint32_t(kMsgMaxBlocks)) ScriptError("Message too long.");
    }
    AddMessageTag(post);
    if (MessageBlocks(post) > uint32_t(kMsgMaxBlocks)) ScriptError("Message too long.");

    DateText(post.date);
    TimeTextShort(post.time);
    PostResult posted;
    if (PostMessage(conf.messageBase, post, BoardLockWaitMs(), posted) != 0) ScriptError("%s", posted.error);
    char error[kMailErrorMax + 1];
    if (MarkMailWaiting(door.board.usersFile, post.to, uint16_t(conference), door.confFlagBytes, BoardLockWaitMs(),
                        error) != 0)
        ScriptError("%s", error);
    return 1;
}
