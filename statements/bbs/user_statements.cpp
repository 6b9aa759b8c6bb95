// BBS statements: GETCINFO and SETCINFO on the caller's conference flags in
// USERS.SYS, and UPDATE_USER_RECORD. SETCINFO changes only the door's copy;
// it reaches USERS.SYS at the end of the call, and only when
// UPDATE_USER_RECORD has run.
#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/pcboard_files.h"
#include "engine/argument_reader.h"
#include "engine/fields.h"
#include "engine/startup.h"
#include "engine/statements.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

// ORDER: the conference flag fields of USERS.SYS (ConfFlagField).
const char* const kFlagKeywords[kConfFlagFields] = {"REGISTERED", "EXPIRED", "SCANMAIL", "SYSOP",
                                                    "HASMAIL",    "JOINED",  "SCANNED"};

// Position of the keyword (exact capitals) in the list, -1 for none.
int FlagField(const char* word) {
    for (int k = 0; k < kConfFlagFields; ++k)
        if (StrEqual(word, kFlagKeywords[k])) return k;
    return -1;
}

// The field's bits, or null when the conference has no bit in it (fields not
// kept, or a number beyond the conferences USERS.SYS holds).
uint8_t* FlagBits(int field, uint16_t conference) {
    uint8_t* bits = door.confFlags[field];
    if (!bits || uint32_t(conference) >= uint32_t(door.confFlagBytes) * 8) return nullptr;
    return bits;
}

}  // namespace

int16_t GetcinfoStatement(int16_t) {
    uint16_t conference = uint16_t(ReadNumber());
    if (conference > door.board.highestConference) {
        PrintLine("The number specified is beyond the total available.");
        return 0;
    }
    uint8_t record[kConferenceRecordBytes];
    ReadConference(conference, record);
    ReadWord();
    int field = FlagField(args.word);
    if (field < 0) return 1;
    ReadWord();
    const uint8_t* bits = FlagBits(field, conference);
    StoreFieldValue(args.word, bits && TestBit(bits, conference) ? "1" : "0");
    return 1;
}

// A conference without a bit in the fields (at or beyond confFlagBytes x 8)
// is left alone: there is nowhere to keep its flag.
int16_t SetcinfoStatement(int16_t) {
    uint16_t conference = uint16_t(ReadNumber());
    ReadWord();
    int field = FlagField(args.word);
    bool on = StrIEqual(ReadValue(), "TRUE");
    if (field < 0) return 1;
    uint8_t* bits = FlagBits(field, conference);
    if (!bits) return 1;
    if (on)
        SetBit(bits, conference);
    else
        ClearBit(bits, conference);
    return 1;
}

int16_t UpdateUserRecordStatement(int16_t) {
    engineRun.userRecordChanged = true;
    return 1;
}
