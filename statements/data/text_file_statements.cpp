// Data and file statements: text files.
//
// Every file goes through the file layer: DOS names with drive letters and
// any letter case, sharing modes, and its retries while another node holds a
// file (a file still held after them gives "*ERR*"). Text files are read with
// sharing allowed, so other nodes may read and write them meanwhile. Lines
// end in CR LF; a file written on the host, with no CR in its first buffer,
// ends its lines in LF.
#include "statements/data/text_file_statements.h"

#include "engine/fields.h"
#include "engine/statements.h"
#include "util/dos_file.h"
#include "util/strings.h"

TextFileStatements textFiles;

namespace {

constexpr uint16_t kReadShared = kBufRead | kBufDenyNone;
// WRITETXT's append: while its line is written other nodes may read the file
// but not write it, so two nodes' lines never land on the same bytes.
constexpr uint16_t kAppendShared = kBufAppend | kBufCreate | kBufReadWrite | kBufDenyWrite;
constexpr uint16_t kReadtxtLine = 512;      // 511 characters a read
constexpr uint16_t kSearchLine = 513;       // 512 characters a read

int OpenForReading(const char* name, BufFile* f) {
    if (BufOpen(name, kReadShared, f) != 0) return -1;
    f->flags |= kBufHostLines;
    return 0;
}

void CloseTextFile() {
    if (!textFiles.open) return;
    BufClose(&textFiles.file);
    textFiles.open = false;
}

}  // namespace

void ResetTextFileStatements() {
    CloseTextFile();
    textFiles = {};
}

// The name is taken as written. A text file already open is closed first,
// so after a failed OPENTXT no file is open.
int16_t OpentxtStatement(int16_t) {
    SetStatusWord(kStatErr);
    ReadWord();
    CloseTextFile();
    if (!args.word[0]) return 1;
    if (OpenForReading(args.word, &textFiles.file) != 0) return 1;
    CopyBounded(textFiles.name, args.word, int(sizeof textFiles.name));
    textFiles.open = true;
    SetStatusWord(kStatOk);
    return 1;
}

int16_t ReadtxtStatement(int16_t) {
    SetStatusWord(kStatErr);
    ReadWord();
    if (!textFiles.open) return 1;
    char line[kReadtxtLine];
    if (BufReadLine(line, sizeof line, &textFiles.file) < 0) return 1;
    SetStatusWord(kStatOk);
    StoreValueOrSystem(args.word, line);
    return 1;
}

int16_t ClosetxtStatement(int16_t) {
    if (!textFiles.open) return 1;
    CloseTextFile();
    SetStatusWord(kStatOk);
    return 1;
}

// The line goes at once to the end of the file OPENTXT opened, through an
// append of its own: it is in the file when WRITETXT is done (another node,
// or a SRCHTXTFILE, sees it at once), nothing is lost when the run ends
// without CLOSETXT, and nothing already read or still to be read changes:
// READTXT goes on from where it was (the lines appended are read after a
// new OPENTXT). Without an open text file nothing is written; a failure is
// reported by the file layer, and the status word is left as it was.
int16_t WritetxtStatement(int16_t) {
    const char* text = ReadLineText();
    if (!textFiles.open) return 1;
    BufFile out = {};
    if (BufOpen(textFiles.name, kAppendShared, &out) != 0) return 1;
    BufWriteString(text, &out);
    BufWriteString("\r\n", &out);
    BufClose(&out);
    return 1;
}

// The whole search text counts (it may be longer than 81 characters); an
// empty one is found in any line.
int16_t SrchtxtfileStatement(int16_t) {
    char search[kValueMax + 1];
    CopyBounded(search, ReadValue(), int(sizeof search));
    const char* name = ReadLineText();
    BufFile f = {};
    if (!name[0] || OpenForReading(name, &f) != 0) {
        SetStatusWord(kStatErr);
        return 1;
    }
    SetStatusWord(kStatKnf);
    char line[kSearchLine];
    while (BufReadLine(line, sizeof line, &f) >= 0) {
        if (!search[0] || FindSub(line, search)) {
            SetStatusWord(kStatOk);
            break;
        }
    }
    BufClose(&f);
    return 1;
}

// The file named by the line text from the first argument on, as a sysop
// writes it (ERASE TEMP.TXT, ERASE "D:\DATA\" NAME ".TXT"). A file that
// cannot be deleted (missing, read-only, open here or on another node) is
// passed over silently.
int16_t EraseStatement(int16_t) {
    const char* name = ReadLineText();
    if (name[0]) DosDelete(name);
    return 1;
}
