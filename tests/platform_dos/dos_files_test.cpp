// DOS handles in one process: sharing modes, locks, truncation, handles,
// find first, devices, critical errors and the small services.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "dos_calls.h"
#include "platform/clock.h"
#include "platform/memory.h"

using namespace dostest;

namespace {

// Drives the DOS file, device and small system services through INT 21h as a program would, all
// from one process. The tests get a fresh machine and an empty directory from DosTest, prepare
// files on the host with Spit, make calls through the dostest wrappers and look at the outcome on
// the host with Slurp. The wrappers turn a failure into the negative DOS error code, so -32 means
// carry set and AX 32. Handles 0 to 4 are the standard ones, so a handle from an open is 5 or
// more. LastError describes the latest failure and is therefore read right after it.
struct SharePair { uint8_t first, second; bool secondOpens; const char* what; };

// A second open succeeds when its access is not denied by the first open and its own denial does
// not hit the access the first already has. Example: W | DenyNone, then R | DenyWrite: the reader
// is welcome, but its deny-write meets an existing writer, so the open gives -32. Compatibility
// mode mixes only with itself.
TEST_F(DosTest, SharingModeMatrix) {
    const SharePair kCases[] = {
        {R | DenyNone, R | DenyNone, true, "two readers, deny none"},
        {RW | DenyNone, RW | DenyNone, true, "two writers, deny none"},
        {R | DenyWrite, R | DenyNone, true, "reader beside deny-write reader"},
        {R | DenyWrite, W | DenyNone, false, "writer against deny write"},
        {W | DenyNone, R | DenyWrite, false, "deny write against a writer"},
        {R | DenyNone, R | DenyWrite, true, "deny write beside a reader"},
        {RW | DenyWrite, R | DenyWrite, false, "deny write against a read/write open"},
        {R | DenyWrite, R | DenyWrite, true, "two deny-write readers"},
        {R | DenyRead, R | DenyNone, false, "reader against deny read"},
        {W | DenyRead, W | DenyNone, true, "writer beside deny read"},
        {W | DenyNone, R | DenyRead, true, "deny read beside a writer"},
        {R | DenyNone, W | DenyRead, false, "deny read against a reader"},
        {R | DenyAll, R | DenyNone, false, "anything against deny all"},
        {R | DenyNone, R | DenyAll, false, "deny all against anything"},
        {RW | Compat, RW | Compat, true, "compatibility twice"},
        {R | Compat, R | DenyNone, false, "sharing mode against compatibility"},
        {R | DenyNone, R | Compat, false, "compatibility against a sharing mode"},
    };
    std::string file = Path("share.dat");
    Spit(file, "data");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        int a = Open(file, c.first);
        ASSERT_GE(a, 5);
        int b = Open(file, c.second);
        if (c.secondOpens) {
            EXPECT_GE(b, 5);
            EXPECT_EQ(Close(b), 0);
        } else {
            EXPECT_EQ(b, -32);
            // Asked before Close, while the refused open is still the latest call.
            ExtendedError e = LastError();
            EXPECT_EQ(e.code, 32);
            EXPECT_EQ(e.errClass, 10);
            EXPECT_EQ(e.action, 2);
            EXPECT_EQ(e.locus, 2);
        }
        EXPECT_EQ(Close(a), 0);
        // Closing the first open gives its modes back.
        int again = Open(file, c.second);
        EXPECT_GE(again, 5);
        Close(again);
    }
    // Only the standard handles are left: a refused open must not have used up a handle either.
    EXPECT_EQ(pc::DosOpenHandles(), 5);
}

TEST_F(DosTest, BadOpenModesAreInvalidAccessCodes) {
    std::string file = Path("f");
    Spit(file, "x");
    // 03h and 07h have no valid access in bits 0-2, 50h has no valid sharing mode in bits 4-6. In
    // 72h the access 2 is good and the sharing mode 7 alone is wrong.
    for (uint8_t mode : {uint8_t(0x03), uint8_t(0x07), uint8_t(0x50), uint8_t(0x72)}) {
        EXPECT_EQ(Open(file, mode), -12) << int(mode);
    }
}

TEST_F(DosTest, CreateDoesNotTruncateAFileOpenElsewhere) {
    std::string file = Path("users.dat");
    Spit(file, "precious");
    int h = Open(file, R | DenyNone);
    ASSERT_GE(h, 5);
    // The sharing check has to come before the truncation; an error returned after the file was
    // cut would already have lost the data. Once h is closed, the same call empties the file.
    EXPECT_EQ(Create(file), -32);
    EXPECT_EQ(Slurp(file), "precious");
    Close(h);
    int c = Create(file);
    ASSERT_GE(c, 5);
    EXPECT_EQ(Slurp(file), "");
    Close(c);
}

TEST_F(DosTest, ByteRangeLocks) {
    std::string file = Path("locks.dat");
    Spit(file, std::string(64, 'x'));
    int h = Open(file, RW | DenyNone);
    // Both opens belong to one process, where classic POSIX record locks never conflict, so the
    // refusals below depend on locks being owned by the open and not by the process.
    int other = Open(file, RW | DenyNone);   // another open of the same file
    ASSERT_GE(h, 5);
    ASSERT_GE(other, 5);
    struct Step { int handle; uint8_t al; uint32_t offset, length; int expect; const char* what; };
    // The steps build on each other and must stay in this order. A range covers offset to offset +
    // length - 1: (0, 11) ends at byte 10 and meets 10-19, while (20, 5) only touches it. An
    // unlock must name a range exactly as it was locked, by the same open; 10-24 is refused
    // although h holds all of it in two pieces.
    const Step kSteps[] = {
        {h, 0, 10, 10, 0, "lock 10-19"},
        {h, 0, 15, 10, -33, "own overlapping lock"},
        {h, 0, 0, 11, -33, "own lock overlapping at the start"},
        {h, 0, 20, 5, 0, "adjacent lock 20-24"},
        {other, 0, 24, 1, -33, "another open overlapping"},
        {other, 0, 30, 4, 0, "another open elsewhere"},
        {h, 1, 10, 5, -33, "unlock of part of a range"},
        {h, 1, 10, 15, -33, "unlock spanning two ranges"},
        {h, 1, 30, 4, -33, "unlock of another open's range"},
        {h, 1, 10, 10, 0, "exact unlock"},
        {h, 1, 10, 10, -33, "the same unlock again"},
        {other, 0, 10, 10, 0, "the freed range is free for others"},
        {h, 0, 0, 0, -1, "an empty range"},
        {h, 2, 0, 1, -1, "no such sub-function"},
    };
    for (const auto& s : kSteps) EXPECT_EQ(Lock(s.handle, s.al, s.offset, s.length), s.expect) << s.what;

    // h holds 20-24, other holds 10-19 and 30-33: each reads and writes its own.
    char buf[8];
    EXPECT_EQ(Seek(h, 20, 0), 20);
    EXPECT_EQ(Read(h, buf, 5), 5);
    EXPECT_EQ(Seek(other, 18, 0), 18);
    // The read wants 18-21. Bytes 18 and 19 are locked by other itself, 20 and 21 by h, and the
    // whole call fails instead of returning the first two bytes.
    EXPECT_EQ(Read(other, buf, 4), -33) << "read reaching into h's range";
    // Seeks again, so the check does not depend on where the refused read left the file pointer.
    EXPECT_EQ(Seek(other, 22, 0), 22);
    EXPECT_EQ(Write(other, "zz"), -33);
    ExtendedError e = LastError();
    EXPECT_EQ(e.code, 33);
    EXPECT_EQ(e.errClass, 10);
    EXPECT_EQ(e.action, 2);
    EXPECT_EQ(e.locus, 2);
    EXPECT_EQ(Seek(h, 12, 0), 12);
    EXPECT_EQ(Write(h, "q"), -33);
    EXPECT_EQ(Seek(h, 40, 0), 40);
    EXPECT_EQ(Write(h, "ok"), 2) << "unlocked bytes";

    // Closing a handle drops its locks.
    EXPECT_EQ(Close(other), 0);
    // Covers 10-19, which other had locked; without the release at its Close this would be -33. It
    // stops at 19, short of h's own lock at 20.
    EXPECT_EQ(Lock(h, 0, 0, 20), 0);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(DosTest, WriteOfZeroBytesCutsOrExtendsAtThePosition) {
    std::string file = Path("cut.txt");
    int h = Create(file);
    ASSERT_GE(h, 5);
    EXPECT_EQ(Write(h, "0123456789"), 10);
    EXPECT_EQ(Seek(h, 4, 0), 4);
    // A write with CX 0 sets the file's length to the current position. Here the ten bytes are cut
    // to four, which the seek to the end confirms.
    EXPECT_EQ(Write(h, ""), 0);
    EXPECT_EQ(Seek(h, 0, 2), 4);
    EXPECT_EQ(Seek(h, 8, 0), 8);
    // The same call past the end makes the file longer: from 4 to 8 bytes, the gap filled with
    // zeros.
    EXPECT_EQ(Write(h, ""), 0);
    Close(h);
    EXPECT_EQ(Slurp(file), std::string("0123") + std::string(4, '\0'));
}

TEST_F(DosTest, ReadWriteSeekAndAccessChecks) {
    std::string file = Path("rw.dat");
    Spit(file, "hello world");
    int h = Open(file, R | DenyNone);
    ASSERT_GE(h, 5);
    char buf[32] = {};
    EXPECT_EQ(Read(h, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // The file has 11 bytes: five back from the end is 6. The read of "world" then stops at 11, so
    // three back from there is 8, and twenty back from 8 would be -12 and is refused.
    EXPECT_EQ(Seek(h, -5, 2), 6);
    EXPECT_EQ(Read(h, buf, 32), 5) << "short read at the end";
    EXPECT_EQ(Read(h, buf, 32), 0);
    EXPECT_EQ(Seek(h, -3, 1), 8);
    EXPECT_EQ(Seek(h, -20, 1), -1) << "before the start";
    EXPECT_EQ(Seek(h, 0, 3), -1) << "no such origin";
    EXPECT_EQ(Write(h, "x"), -5) << "write on a read-only handle";
    Close(h);
    int w = Open(file, W | DenyNone);
    EXPECT_EQ(Read(w, buf, 1), -5) << "read on a write-only handle";
    Close(w);
}

TEST_F(DosTest, DuplicateHandlesShareTheFile) {
    std::string file = Path("dup.txt");
    int h = Create(file);
    ASSERT_GE(h, 5);
    pc::Regs d = Call(0x45);
    d.bx = uint16_t(h);
    int dup = Result(Dos(d));
    ASSERT_GE(dup, 5);
    EXPECT_NE(dup, h);
    EXPECT_EQ(Write(h, "abc"), 3);
    // The duplicate continues at 3, where h stopped. With a pointer of its own it would overwrite
    // "abc", and the position below would not be 6.
    EXPECT_EQ(Write(dup, "def"), 3) << "one file pointer";
    EXPECT_EQ(Seek(h, 0, 1), 6);
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(Write(dup, "g"), 1) << "the duplicate outlives the original";

    // 46h makes the victim handle another name of dup, closing what it was.
    int victim = Open(file, R | Compat);   // beside the compatibility-mode create
    ASSERT_GE(victim, 5);
    pc::Regs f = Call(0x46);
    // BX is the handle to copy and CX the one to be replaced. The victim was opened for reading
    // only, so a write that succeeds through it proves that it now stands for dup's open.
    f.bx = uint16_t(dup);
    f.cx = uint16_t(victim);
    EXPECT_FALSE(Dos(f).cf);
    EXPECT_EQ(Write(victim, "h"), 1) << "the forced handle writes like dup";
    EXPECT_EQ(Close(dup), 0);
    EXPECT_EQ(Close(victim), 0);
    EXPECT_EQ(Slurp(file), "abcdefgh");

    // The number h was given out again: h and dup took 5 and 6, and after h was closed the victim
    // got the lowest free one, 5. The check for a closed handle therefore has to wait until the
    // victim is closed too.
    pc::Regs c = Call(0x68);
    c.bx = uint16_t(h);
    EXPECT_EQ(Status(Dos(c)), -6) << "commit of a closed handle";
    EXPECT_EQ(pc::DosOpenHandles(), 5);
}

TEST_F(DosTest, CommitWritesThrough) {
    int h = Create(Path("c.dat"));
    ASSERT_GE(h, 5);
    Write(h, "data");
    pc::Regs c = Call(0x68);
    c.bx = uint16_t(h);
    EXPECT_EQ(Status(Dos(c)), 0);
    // Read back before Close, so the bytes must have reached the file through the commit and not
    // through the closing.
    EXPECT_EQ(Slurp(Path("c.dat")), "data");
    Close(h);
}

TEST_F(DosTest, BadHandlesAreError6) {
    char buf[4];
    // 7 and 19 lie inside the table of 20 but are not open; 20 is the first number past it, and
    // the others are far outside.
    for (int h : {7, 19, 20, 255, 0xFFFF}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(Close(h), -6);
        EXPECT_EQ(Read(h, buf, 4), -6);
        EXPECT_EQ(Write(h, "x"), -6);
        EXPECT_EQ(Seek(h, 0, 0), -6);
        EXPECT_EQ(Lock(h, 0, 0, 1), -6);
    }
    ExtendedError e = LastError();
    EXPECT_EQ(e.code, 6);
    EXPECT_EQ(e.errClass, 7);
    EXPECT_EQ(e.action, 4);
    EXPECT_EQ(e.locus, 1);
}

TEST_F(DosTest, TwentyHandlesAtMost) {
    std::string file = Path("many");
    Spit(file, "");
    std::vector<int> handles;
    // Twenty handles less the five standard ones leave 15, numbered 5 to 19. The sixteenth open
    // gives error 4, and a freed handle in the middle is the next one given out.
    for (int i = 0; i < 15; i++) {
        int h = Open(file, R | DenyNone);
        ASSERT_EQ(h, 5 + i) << "lowest free handle first";
        handles.push_back(h);
    }
    EXPECT_EQ(Open(file, R | DenyNone), -4);
    EXPECT_EQ(LastError().errClass, 1);
    Close(handles[3]);
    EXPECT_EQ(Open(file, R | DenyNone), handles[3]);
}

TEST_F(DosTest, HostErrorsBecomeDosCodes) {
    Spit(Path("ro.txt"), "keep");
    chmod(Path("ro.txt").c_str(), 0444);
    mkdir(Path("sub").c_str(), 0777);
    struct Case { uint8_t ah; std::string path; uint8_t al; int expect; const char* what; };
    // Error 2 means that the last part of the path is missing, 3 that something before it is
    // missing or no directory. The host lets a read-only file be deleted when its directory is
    // writable, so that refusal has to come from a check of the file itself.
    const Case kCases[] = {
        {0x3D, Path("missing.txt"), R, -2, "open of a missing file"},
        {0x3D, Path("nodir/x.txt"), R, -3, "open in a missing directory"},
        {0x3D, Path("ro.txt/x"), R, -3, "a file used as a directory"},
        {0x3D, Path("sub"), R, -5, "open of a directory"},
        {0x3D, Path("ro.txt"), RW, -5, "write open of a read-only file"},
        {0x3C, Path("ro.txt"), 0, -5, "create over a read-only file"},
        {0x3C, Path("sub"), 0, -5, "create over a directory"},
        {0x3C, Path("nodir/x.txt"), 0, -3, "create in a missing directory"},
        {0x5B, Path("ro.txt"), 0, -80, "create-new of an existing file"},
        {0x41, Path("ro.txt"), 0, -5, "delete of a read-only file"},
        {0x41, Path("missing.txt"), 0, -2, "delete of a missing file"},
        {0x41, Path("sub"), 0, -5, "delete of a directory"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Result(Dos(Call(c.ah, c.al, c.path.c_str()))), c.expect) << c.what;
    // The refused creates and the refused delete must not have touched the contents.
    EXPECT_EQ(Slurp(Path("ro.txt")), "keep");
    ExtendedError e = LastError();   // the last case: access denied
    EXPECT_EQ(e.errClass, 3);
    EXPECT_EQ(e.action, 3);
    EXPECT_EQ(e.locus, 2);
    EXPECT_EQ(Open(Path("missing.txt"), R), -2);
    e = LastError();
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.errClass, 8);
    EXPECT_EQ(e.action, 3);
    EXPECT_EQ(e.locus, 2);
    EXPECT_EQ(Result(Dos(Call(0x3D, R, nullptr))), -3) << "no path at all";
}

TEST_F(DosTest, DeleteRefusesAFileThatIsOpen) {
    std::string file = Path("open.dat");
    Spit(file, "x");
    int h = Open(file, R | DenyNone);
    // The host would unlink an open file without complaint; the refusal comes from knowing which
    // files have handles.
    EXPECT_EQ(Result(Dos(Call(0x41, 0, file.c_str()))), -32);
    Close(h);
    EXPECT_EQ(Status(Dos(Call(0x41, 0, file.c_str()))), 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(DosTest, FullDiskIsAShortWrite) {
    int h = Open("/dev/full", W | DenyNone);
    ASSERT_GE(h, 5);
    // /dev/full refuses data for lack of space. Carry stays clear and AX is 0, so a program
    // notices a full disk only by comparing the count with what it asked for.
    EXPECT_EQ(Write(h, "0123456789"), 0) << "DOS itself reports no error";
    Close(h);
}

// ---- find first ------------------------------------------------------------

std::set<std::string> FindAll(const std::string& pattern, uint16_t attributes, int* firstError = nullptr) {
    std::set<std::string> names;
    uint8_t dta[pc::kDtaSize] = {};
    pc::Regs r = Call(0x4E, 0, pattern.c_str());
    r.cx = attributes;
    // The area receives the found entry, and 4Fh, which gets no pattern, continues the search from
    // the same area. It must stay in place and unchanged between the calls.
    r.ptr2 = dta;
    r = Dos(r);
    // Reports the error of 4Eh alone; the error of 4Fh that ends a successful search is not passed
    // on.
    if (firstError) *firstError = r.cf ? r.ax : 0;
    while (!r.cf) {
        names.insert(pc::DecodeFindData(dta).name);
        r = Call(0x4F);
        r.ptr2 = dta;
        r = Dos(r);
    }
    return names;
}

TEST_F(DosTest, FindFirstHonoursAttributes) {
    Spit(Path("File.txt"), "12345");
    Spit(Path("readonly.dat"), "");
    chmod(Path("readonly.dat").c_str(), 0444);
    Spit(Path(".hidden"), "");
    Spit(Path("noext"), "");
    Spit(Path("averylongname.text"), "");
    mkdir(Path("Sub").c_str(), 0777);
    MapDrive('X', dir);
    using Names = std::set<std::string>;
    struct Case { std::string pattern; uint16_t attributes; Names expect; };
    // Plain and read-only files match with attributes 0; the bits 02h and 10h add hidden files and
    // directories to them, and 08h alone finds nothing. A host name with a leading dot counts as
    // hidden. A name too long for 8.3 is left out of wildcard searches, but asked for exactly it
    // is found and cut to 12 characters.
    const Case kCases[] = {
        {"*.*", 0x00, {"FILE.TXT", "READONLY.DAT", "NOEXT"}},
        {"*.*", 0x10, {"FILE.TXT", "READONLY.DAT", "NOEXT", "SUB"}},
        {"*.*", 0x02, {"FILE.TXT", "READONLY.DAT", "NOEXT", ".HIDDEN"}},
        {"*.*", 0x17, {"FILE.TXT", "READONLY.DAT", "NOEXT", ".HIDDEN", "SUB"}},
        {"*", 0x10, {"NOEXT", "SUB"}},
        {"*.TXT", 0x00, {"FILE.TXT"}},
        {"?????.*", 0x00, {"FILE.TXT", "NOEXT"}},   // "?" also matches nothing at the end
        {"FILE.???", 0x00, {"FILE.TXT"}},
        {"file.TXT", 0x00, {"FILE.TXT"}},
        {"sub", 0x00, {}},
        {"sub", 0x10, {"SUB"}},
        {"averylongname.text", 0x00, {"AVERYLONGNAM"}},
        {"*.*", 0x08, {}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FindAll("X:\\" + c.pattern, c.attributes), c.expect) << c.pattern << " " << c.attributes;
    }
    int err = 0;
    // Three failures are told apart: a wildcard without a match gives 18, a plain name that is
    // missing 2, and a missing directory 3.
    FindAll("X:\\*.zip", 0, &err);
    EXPECT_EQ(err, 18);
    FindAll("X:\\missing.txt", 0, &err);
    EXPECT_EQ(err, 2);
    FindAll("X:\\nodir\\*.*", 0, &err);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(FindAll(Path("*.TXT"), 0), Names{"FILE.TXT"}) << "a host directory with a DOS pattern";
}

TEST_F(DosTest, FindFirstFillsTheTransferArea) {
    std::string file = Path("stamp.txt");
    Spit(file, "12345");
    chmod(file.c_str(), 0444);
    struct tm t{};
    t.tm_year = 1993 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 4;
    t.tm_hour = 13;
    t.tm_min = 5;
    t.tm_sec = 9;
    // Lets mktime work out daylight saving time, so that the stamp reads 13:05:09 in local time
    // whatever the zone.
    t.tm_isdst = -1;
    struct utimbuf times{mktime(&t), mktime(&t)};
    ASSERT_EQ(utime(file.c_str(), &times), 0);

    // The area set with 1Ah is used when ptr2 is null.
    uint8_t area[pc::kDtaSize] = {};
    Dos(Call(0x1A, 0, area));
    pc::Regs r = Call(0x4E, 0, file.c_str());
    r.cx = 0;
    ASSERT_FALSE(Dos(r).cf);
    pc::DosFindData d = pc::DecodeFindData(area);
    EXPECT_EQ(d.attribute, pc::kAttrReadOnly | pc::kAttrArchive);
    EXPECT_EQ(d.size, 5u);
    EXPECT_STREQ(d.name, "STAMP.TXT");
    EXPECT_EQ(d.date, ((1993 - 1980) << 9) | (7 << 5) | 4);
    // Seconds are stored in steps of two, so 9 becomes 4: 26624 + 160 + 4 = 26788. The date above
    // counts years from 1980: 6656 + 224 + 4 = 6884.
    EXPECT_EQ(d.time, (13 << 11) | (5 << 5) | 4);
    EXPECT_EQ(area[pc::kDtaAttribute], d.attribute) << "attribute at 15h, as DOS lays it out";
    EXPECT_TRUE(Dos(Call(0x4F)).cf) << "one match only";
    EXPECT_EQ(LastError().code, 18);
}

TEST_F(DosTest, FindNextOfAStaleAreaEndsCleanly) {
    uint8_t junk[pc::kDtaSize];
    std::memset(junk, 0xD5, sizeof junk);
    pc::Regs r = Call(0x4F);
    r.ptr2 = junk;
    // No 4Eh filled this area, so any search state read from it is garbage. The call has to answer
    // "no more files" and not act on it.
    EXPECT_EQ(Result(Dos(r)), -18);
}

// ---- devices ---------------------------------------------------------------

TEST_F(DosTest, NulSwallowsAndGivesNothing) {
    // The device is recognised by its base name in either case, also behind a directory and with
    // an extension.
    for (const char* name : {"NUL", "nul", "C:\\ANY\\NUL.TXT"}) {
        SCOPED_TRACE(name);
        int h = Open(name, RW | DenyNone);
        ASSERT_GE(h, 5);
        EXPECT_EQ(Write(h, "gone"), 4);
        char buf[4];
        EXPECT_EQ(Read(h, buf, 4), 0);
        Close(h);
    }
}

TEST_F(DosTest, PrinterDevicesWriteThroughThePrinter) {
    std::string spool = Path("lpt1.out");
    setenv("TV_LPT1", spool.c_str(), 1);
    pc::LoadSettings();
    pc::ResetMachine();
    int h = Open("LPT1", W | DenyNone);
    ASSERT_GE(h, 5);
    EXPECT_EQ(Write(h, "page one\r\n"), 10);
    Close(h);
    int prn = Create("prn");
    EXPECT_EQ(Write(prn, "more"), 4);
    Close(prn);
    EXPECT_EQ(Write(4, "!"), 1) << "standard handle 4 is PRN";
    pc::ResetMachine();
    // LPT1, PRN and handle 4 all lead to the first printer, and a later open adds to the spool
    // file instead of starting it again.
    EXPECT_EQ(Slurp(spool), "page one\r\nmore!");
}

struct CriticalCall { uint8_t ah, al; uint16_t di; };
std::vector<CriticalCall> criticalCalls;
uint8_t criticalAnswer = 3;
// Notes the registers of each call in globals, since a handler is given nothing but the registers,
// and answers in AL: 1 for Retry, 3 for Fail. Falling back to Fail keeps a Retry from being
// repeated without end.
void RecordCritical(pc::Regs& r) {
    criticalCalls.push_back({r.ah(), r.al(), r.di});
    r.setAl(criticalAnswer);
    criticalAnswer = 3;   // Fail after the first answer
}

TEST_F(DosTest, PrinterWithoutPaperRaisesACriticalError) {
    int h = Open("LPT2", W | DenyNone);   // TV_LPT2 unset: no printer
    ASSERT_GE(h, 5);
    EXPECT_EQ(Write(h, "x"), -83) << "no handler: the call fails";

    criticalCalls.clear();
    criticalAnswer = 1;   // Retry once, then Fail
    pc::SetVector(0x24, RecordCritical);
    EXPECT_EQ(Write(h, "x"), -83);
    // The write fails, Retry makes it run and fail again, and the second answer, Fail, ends it:
    // two calls for one write.
    ASSERT_EQ(criticalCalls.size(), 2u);
    EXPECT_TRUE(criticalCalls[0].ah & 0x80) << "a character device";
    EXPECT_TRUE(criticalCalls[0].ah & 0x10) << "retry allowed";
    EXPECT_TRUE(criticalCalls[0].ah & 0x08) << "fail allowed";
    EXPECT_TRUE(criticalCalls[0].ah & 0x01) << "while writing";
    EXPECT_EQ(criticalCalls[0].di & 0xFF, 0x0A) << "write fault";
    EXPECT_EQ(LastError().code, 83);
    Close(h);
}

// ---- the small services ------------------------------------------------------

TEST_F(DosTest, AnswersAsPlainDos622) {
    pc::Regs v = Call(0x30);
    v = Dos(v);
    EXPECT_EQ(v.al(), 6);
    EXPECT_EQ(v.ah(), 22);
    // The version test of the multitasker probe sees one DOS.
    pc::Regs a = Call(0x30, 0x00);
    a.bx = a.cx = a.dx = 0x3000;
    pc::Regs b = Call(0x30, 0x99);
    // Only the leftover registers differ between the two calls, so different versions in AX would
    // mean that something answered the probe.
    EXPECT_EQ(Dos(a).ax, Dos(b).ax);
    // DESQview's date probe is an invalid date; DoubleDOS's call is unknown.
    pc::Regs dv = Call(0x2B, 0x01);
    // Read as a date, this is year 17477, month 83, day 81, which the set-date call refuses with
    // AL FFh.
    dv.cx = 0x4445;
    dv.dx = 0x5351;
    EXPECT_EQ(Dos(dv).al(), 0xFF);
    EXPECT_EQ(Dos(Call(0xE4, 0x55)).al(), 0);
    pc::Regs in = Dos(Call(0x34));
    EXPECT_EQ(pc::PeekB(pc::Linear(in.es, in.bx)), 0) << "InDOS flag clear";
    // The cast keeps the offset within 16 bits, so it wraps inside the segment as on the real
    // processor.
    EXPECT_EQ(pc::PeekW(pc::Linear(in.es, uint16_t(in.bx - 24))), 0) << "no entry point before it";
    EXPECT_EQ(Result(Dos(Call(0x77))), -1) << "unknown function";
}

TEST_F(DosTest, BreakStateAndIoctl) {
    // Both states are set and read back, so the test does not rest on the state at the start.
    pc::Regs set = Call(0x33, 0x01);
    set.setDl(1);
    Dos(set);
    EXPECT_EQ(Dos(Call(0x33, 0x00)).dl(), 1);
    set.setDl(0);
    Dos(set);
    EXPECT_EQ(Dos(Call(0x33, 0x00)).dl(), 0);

    int h = Create(Path("io.dat"));
    pc::Regs info = Call(0x44, 0x00);
    info.bx = uint16_t(h);
    info = Dos(info);
    EXPECT_FALSE(info.cf);
    EXPECT_EQ(info.dx & 0x80, 0) << "a file, not a device";
    info = Call(0x44, 0x00);
    info.bx = 1;
    EXPECT_NE(Dos(info).dx & 0x80, 0) << "stdout is a device";
    // Dos works on a copy and its result was not assigned, so info still holds the 4400h request
    // and only the handle has to change.
    info.bx = 42;
    EXPECT_EQ(Result(Dos(info)), -6);
    Close(h);
}

TEST_F(DosTest, DateAndTimeComeFromTheClock) {
    pc::SetClockForTest(1, 1993, 7, 4, 13, 5, 9);
    pc::Regs d = Dos(Call(0x2A));
    EXPECT_EQ(d.cx, 1993);
    EXPECT_EQ(d.dh(), 7);
    EXPECT_EQ(d.dl(), 4);
    EXPECT_EQ(d.al(), 0) << "a Sunday";
    // The clock runs on at normal rate, so the check of the seconds needs this call within the
    // same second as the setting.
    pc::Regs t = Dos(Call(0x2C));
    EXPECT_EQ(t.ch(), 13);
    EXPECT_EQ(t.cl(), 5);
    EXPECT_EQ(t.dh(), 9);
}

}  // namespace
