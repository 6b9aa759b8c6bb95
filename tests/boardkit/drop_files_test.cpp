// The drop files of modern BBS hosts: what is read from each line, what is
// refused, and what goes back.
#include <gtest/gtest.h>

#include "tools/drop_files.h"

namespace {

// Feeds the text of DOOR32.SYS, DOOR.SYS and DORINFOn.DEF files to ParseDropFile and checks the
// caller it fills in, the error it gives, and the text WriteBackDropFile makes from that caller.
// Samples are lists of lines, which a helper joins with CR LF or LF, so a test can change one line
// and leave the rest alone. Parsing has to come before writing back, because the written text is
// built from what the parsed caller keeps of the file. Nothing here touches the disk.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string out;
    for (const std::string& l : lines) out += l + end;
    return out;
}

// DOOR.SYS, 52 lines, with the lines a test changes.
std::vector<std::string> DoorSys() {
    std::vector<std::string> l = {"COM1:", "19200", "8", "2", "19200", "Y", "N", "Y", "Y", "Grace Hopper",
                                  "Arlington, VA", "555 0101", "555 0102", "COBOL", "70", "12", "12/01/26",
                                  "2700", "45", "NG", "24", "N", "1,2", "1", "12/31/27", "9", "Z", "0", "0", "0",
                                  "9999", "12/09/06", "C:\\BBS", "C:\\BBS\\GEN", "Sysop", "amazing", "04:30", "Y",
                                  "N", "Y", "7", "0", "12/01/26", "10:00", "09:00", "9999", "0", "0", "0", "", "0",
                                  "0"};
    return l;
}

TEST(DropFiles, KindsByName) {
    struct Case {
        const char* path;
        bool known;
        DropKind kind;
    };
    // Only the part after the last slash counts, in either case of letters. DORINFO needs its
    // digit, and a path ending in a slash has no file name left. In rows marked false the kind is
    // a filler that isn't checked.
    const Case cases[] = {
        {"/bbs/node1/DOOR32.SYS", true, DropKind::Door32}, {"door32.sys", true, DropKind::Door32},
        {"/x/Door.Sys", true, DropKind::DoorSys},          {"DORINFO1.DEF", true, DropKind::DorInfo},
        {"/n/dorinfo7.def", true, DropKind::DorInfo},      {"DORINFO.DEF", false, DropKind::Door32},
        {"PCBOARD.SYS", false, DropKind::Door32},          {"/x/DOOR32.SYS/", false, DropKind::Door32},
    };
    for (const Case& c : cases) {
        DropKind kind = DropKind::Door32;
        EXPECT_EQ(DropKindFromName(c.path, kind), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(kind, c.kind) << c.path;
        }
    }
}

TEST(DropFiles, Door32FieldsAndItsHandle) {
    DropCaller d;
    std::string error;
    ASSERT_TRUE(ParseDropFile(DropKind::Door32,
                              Lines({"2", "7", "115200", "Host 1.0", "12", "ada lovelace", "ada", "55", "30", "1",
                                     "3"}),
                              d, error))
        << error;
    EXPECT_FALSE(d.local);
    EXPECT_EQ(d.commType, 2);
    EXPECT_EQ(d.handle, 7);
    EXPECT_EQ(d.speed, 115200);
    EXPECT_EQ(d.userRecord, 12);
    // The name is turned into capitals, while the alias keeps the host's spelling.
    EXPECT_EQ(d.name, "ADA LOVELACE");
    EXPECT_EQ(d.alias, "ada");
    EXPECT_EQ(d.security, 55);
    EXPECT_EQ(d.minutesLeft, 30);
    EXPECT_EQ(d.graphics, 'Y');
    EXPECT_EQ(d.node, 3);

    // Local, ASCII, no node line (node 1), a name only as an alias, LF ends.
    ASSERT_TRUE(ParseDropFile(DropKind::Door32, Lines({"0", "0", "0", "H", "1", "", "Zed", "999", "-5", "0"}, "\n"),
                              d, error))
        << error;
    // The same d is parsed into again, so these checks also show that nothing of the first caller
    // stays behind, such as handle 7 or node 3.
    EXPECT_TRUE(d.local);
    EXPECT_EQ(d.handle, -1);
    EXPECT_EQ(d.name, "ZED");
    EXPECT_EQ(d.security, 255) << "levels above 255 are the highest";
    EXPECT_EQ(d.minutesLeft, 0);
    EXPECT_EQ(d.graphics, 'N');
    EXPECT_EQ(d.node, 1);
    // Kept so that the write-back can end its lines the way the host did.
    EXPECT_EQ(d.lineEnd, "\n");
}

TEST(DropFiles, DoorSysAndDorInfoFields) {
    DropCaller d;
    std::string error;
    ASSERT_TRUE(ParseDropFile(DropKind::DoorSys, Lines(DoorSys()), d, error)) << error;
    EXPECT_FALSE(d.local);
    EXPECT_EQ(d.comPort, 1);
    EXPECT_EQ(d.speed, 19200);
    EXPECT_EQ(d.node, 2);
    EXPECT_EQ(d.name, "GRACE HOPPER");
    EXPECT_EQ(d.city, "Arlington, VA");
    EXPECT_EQ(d.password, "COBOL");
    EXPECT_EQ(d.security, 70);
    EXPECT_EQ(d.minutesLeft, 45);
    EXPECT_EQ(d.graphics, 'N');
    EXPECT_EQ(d.userRecord, 9);
    EXPECT_EQ(d.alias, "amazing");

    // The 31-line form is enough; 7E is a 7-bit caller; COM0: is local.
    std::vector<std::string> l = DoorSys();
    l.resize(31);
    l[0] = "COM0:";
    l[19] = "7E";
    ASSERT_TRUE(ParseDropFile(DropKind::DoorSys, Lines(l), d, error)) << error;
    EXPECT_TRUE(d.local);
    EXPECT_EQ(d.graphics, '7');
    EXPECT_EQ(d.alias, "");

    ASSERT_TRUE(ParseDropFile(DropKind::DorInfo,
                              Lines({"Test Board", "MIRA", "LINDQVIST", "COM2", "9600 BAUD,N,8,1", " 0", "john",
                                     "doe", "Springfield, IL", "1", "20", "33", "-1"}),
                              d, error))
        << error;
    EXPECT_EQ(d.comPort, 2);
    EXPECT_EQ(d.speed, 9600);
    EXPECT_EQ(d.name, "JOHN DOE");
    EXPECT_EQ(d.city, "Springfield, IL");
    EXPECT_EQ(d.graphics, 'Y');
    EXPECT_EQ(d.security, 20);
    EXPECT_EQ(d.minutesLeft, 33);
}

TEST(DropFiles, BadFilesAreRefusedWithTheLine) {
    std::vector<std::string> door32 = {"2", "7", "0", "H", "1", "Ann", "", "10", "30", "1", "1"};
    struct Case {
        DropKind kind;
        std::vector<std::string> lines;
        const char* message;
    };
    // An empty message means the file must be accepted. The unchanged door32 row is there to prove
    // that the rows built from it fail because of their one changed line.
    std::vector<Case> cases = {
        {DropKind::Door32, {"2", "7", "0"}, "at least 10"},
        {DropKind::Door32, door32, ""},
        {DropKind::DoorSys, {"COM1:"}, "at least 20"},
        {DropKind::DorInfo, {"a", "b"}, "at least 12"},
    };
    // Takes the lines by value, so the sample stays intact for the next row, and counts from 1 as
    // the error messages do.
    auto with = [](std::vector<std::string> l, size_t line, const char* value) {
        l[line - 1] = value;
        return l;
    };
    cases.push_back({DropKind::Door32, with(door32, 1, "5"), "comm type"});
    cases.push_back({DropKind::Door32, with(door32, 2, "socket"), "line 2"});
    // A proper number this time, unlike "socket" above, so it passes the number check and must be
    // refused for its value.
    cases.push_back({DropKind::Door32, with(door32, 2, "-3"), "no descriptor"});
    cases.push_back({DropKind::Door32, with(door32, 8, "high"), "security level"});
    cases.push_back({DropKind::Door32, with(door32, 9, ""), "minutes left"});
    // Both lines have to be empty, since an alias alone would serve as the name; a single blank
    // counts as empty.
    cases.push_back({DropKind::Door32, with(with(door32, 6, " "), 7, ""), "names no caller"});
    cases.push_back({DropKind::DoorSys, with(DoorSys(), 1, "LPT1:"), "comm port"});
    cases.push_back({DropKind::DoorSys, with(DoorSys(), 19, "lots"), "minutes left"});
    for (const Case& c : cases) {
        DropCaller d;
        std::string error;
        bool ok = ParseDropFile(c.kind, Lines(c.lines), d, error);
        // Success is expected exactly when the row has no message.
        EXPECT_EQ(ok, *c.message == 0) << c.message << ": " << error;
        if (*c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

TEST(DropFiles, WriteBackChangesOnlyTheHostsLines) {
    DropCaller d;
    std::string error, text = Lines(DoorSys());
    ASSERT_TRUE(ParseDropFile(DropKind::DoorSys, text, d, error));
    std::vector<std::string> want = DoorSys();
    want[14] = "80";
    want[17] = "1200";
    want[18] = "20";
    EXPECT_EQ(WriteBackDropFile(d, 20, 80), Lines(want));
    // Written from the same d as before, with -3 minutes; both time lines must stop at 0, or the
    // seconds would read -180.
    want[17] = "0";
    want[18] = "0";
    EXPECT_EQ(WriteBackDropFile(d, -3, 80), Lines(want)) << "no minutes below 0";

    ASSERT_TRUE(ParseDropFile(DropKind::Door32, Lines({"2", "7", "0", "H", "1", "Ann", "", "10", "30", "1"}, "\n"), d,
                              error));
    EXPECT_EQ(WriteBackDropFile(d, 25, 10), Lines({"2", "7", "0", "H", "1", "Ann", "", "10", "25", "1"}, "\n"));

    // The end-of-file mark of a DOS editor ends the text.
    ASSERT_TRUE(ParseDropFile(DropKind::DorInfo,
                              Lines({"B", "S", "Y", "COM0", "0", "0", "Ann", "Lee", "X", "0", "10", "40"}) + "\x1a",
                              d, error));
    EXPECT_EQ(WriteBackDropFile(d, 39, 10), Lines({"B", "S", "Y", "COM0", "0", "0", "Ann", "Lee", "X", "0", "10", "39"}));
}

}  // namespace
