// USERS.SYS: the caller's record and conference tables, read and written back.
#include "pcboard_files_fixture.h"

#include <functional>

#include "util/dates.h"

namespace {

// Writes USERS.SYS images, loads them with ReadUsersSys, changes fields in the global `door` and
// compares the whole file after WriteUsersSys with an expected image. Reading comes first because
// it sets the path, the header and the tables that the write uses. The two flags joined here keep
// the last-read entries and the conference fields in memory; without them the pointers stay null
// and the write leaves those bytes alone. A write releases the kept tables, so another change
// needs another read.
constexpr uint16_t kKeepAll = 0x10 | 0x20;

class UsersSysTest : public PcbFilesTest {
public:
    // Public, like the fixture's file helpers, because the failure cases call it through a
    // reference to this class.
    void WriteUsers(const UsersSysShape& s) { Write("USERS.SYS", UsersSysBytes(s)); }
};

TEST_F(UsersSysTest, ReadsTheRecordAndTheTables) {
    UsersSysShape s;
    WriteUsers(s);
    // Any record but 1 will do: record 1 is the sysop's and could be shown as SYSOP.
    door.userRecordNumber = 2;
    ASSERT_EQ(ReadUsersSys(kKeepAll), 0);
    EXPECT_STREQ(door.usersSysPath, (dir_ + "/USERS.SYS").c_str());
    EXPECT_EQ(door.usersHeader.version, 1450);
    EXPECT_EQ(door.usersHeader.conferences, 20);
    EXPECT_STREQ(door.userRecord.name, "JOHN DOE");
    EXPECT_STREQ(door.userRecord.city, "SPRINGFIELD");
    EXPECT_STREQ(door.userRecord.lastTimeOn, "20:15");
    EXPECT_EQ(door.userRecord.timesOn, 12);
    EXPECT_EQ(door.userRecord.messagesRead, 1234);
    EXPECT_STREQ(door.fullName, "JOHN DOE");
    EXPECT_STREQ(door.firstName, "John");
    char date[9];
    EXPECT_STREQ(door.lastDateText, DaysToDate(45000, date));
    EXPECT_EQ(door.security, 20);
    EXPECT_EQ(door.confFlagBytes, 5);
    ASSERT_NE(door.lastRead, nullptr);
    EXPECT_EQ(door.lastRead[0], -1);
    // The entry for conference c holds c - 1, so 18 in the last one shows that all 20 are in
    // place.
    EXPECT_EQ(door.lastRead[19], 18);
    for (int f = 0; f < 7; ++f) {
        ASSERT_NE(door.confFlags[f], nullptr);
        EXPECT_EQ(door.confFlags[f][0], 0x10 * (f + 1)) << "field " << f;
        EXPECT_EQ(door.confFlags[f][4], 0x10 * (f + 1) + 4) << "field " << f;
    }
}

TEST_F(UsersSysTest, ConferenceFieldSizeFollowsTheConferenceCount) {
    struct Case {
        uint16_t conferences, bytes;
    };
    // One bit for each conference, rounded up to whole bytes, and never under 5 bytes: 300 / 8 =
    // 37.5 gives 38, 41 gives 6, and 1 still gives 5.
    const Case cases[] = {{300, 38}, {20, 5}, {1, 5}, {40, 5}, {41, 6}, {48, 6}, {49, 7}};
    // PCBOARD.DAT's highest conference 65535 is one more than 16 bits count.
    EXPECT_EQ(ConfFlagBytesFor(65536u), 8192);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conferences);
        EXPECT_EQ(ConfFlagBytesFor(c.conferences), c.bytes);
        UsersSysShape s;
        s.conferences = c.conferences;
        WriteUsers(s);
        ASSERT_EQ(ReadUsersSys(kKeepAll), 0);
        EXPECT_EQ(door.confFlagBytes, c.bytes);
        // The last field's last byte: the fields were read at the right places.
        EXPECT_EQ(door.confFlags[6][c.bytes - 1], uint8_t(0x70 + c.bytes - 1));
        // Releases this case's tables before the next read loads tables of another size.
        ReleaseUsersSys();
    }
}

TEST_F(UsersSysTest, SysopRecordIsShownAsSysop) {
    struct Case {
        int record;
        bool ownName;
        const char* full;
        const char* first;
    };
    const Case cases[] = {
        {1, false, "SYSOP", "Mira"},                  // first name from PCBOARD.DAT line 2
        {1, true, "MIRA LINDQVIST", "Mira"},
        {2, false, "MIRA LINDQVIST", "Mira"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        UsersSysShape s;
        s.name = "MIRA LINDQVIST";
        WriteUsers(s);
        // Shorter than the name in the record, so a full name with LINDQVIST in it can only come
        // from USERS.SYS.
        std::strcpy(door.board.sysopName, "MIRA");
        door.board.sysopOwnName = c.ownName;
        door.userRecordNumber = c.record;
        ASSERT_EQ(ReadUsersSys(0), 0);
        EXPECT_STREQ(door.fullName, c.full);
        EXPECT_STREQ(door.firstName, c.first);
    }
}

TEST_F(UsersSysTest, ExpiredSecurityLevel) {
    // Taken once, so that the three dates built from it agree with each other.
    uint16_t today = TodayDays();
    struct Case {
        bool expiredLevels;
        uint16_t expiry;
        uint16_t security;
    };
    // The lower level applies only when the expiry day lies before today and the board uses
    // expired levels. Day 0 is also before today, but means no expiry.
    const Case cases[] = {
        {true, uint16_t(today - 1), 5},
        {true, today, 20},          // expires today: not yet
        {true, 0, 20},              // no expiry
        {false, uint16_t(today - 1), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        UsersSysShape s;
        s.expiryDay = c.expiry;
        s.expiredSecurity = 5;
        WriteUsers(s);
        door.board.expiredLevels = c.expiredLevels;
        ASSERT_EQ(ReadUsersSys(0), 0);
        EXPECT_EQ(door.security, c.security);
    }
}

TEST_F(UsersSysTest, UnchangedRecordIsWrittenBackByteForByte) {
    // A 400-byte record: 182 bytes past the fixed part, which the door skips.
    for (uint16_t recordSize : {218, 400}) {
        SCOPED_TRACE(recordSize);
        UsersSysShape s;
        s.recordSize = recordSize;
        // 300 conferences make 1200 bytes of last-read entries and 7 * 38 = 266 bytes of fields,
        // so wrong table offsets would show in the comparison.
        s.conferences = 300;
        ByteVec before = UsersSysBytes(s);
        Write("USERS.SYS", before);
        ASSERT_EQ(ReadUsersSys(kKeepAll), 0);
        WriteUsersSys();
        ByteVec after = Read("USERS.SYS");
        // Byte 39 is the last one of the header and the only byte a write without changes may
        // alter.
        before[39] = 1;     // the door marks the file as written
        EXPECT_EQ(after, before);
        EXPECT_EQ(door.lastRead, nullptr) << "released after writing";
        EXPECT_EQ(door.confFlags[0], nullptr);
    }
}

TEST_F(UsersSysTest, ChangesReachOnlyTheirBytes) {
    UsersSysShape s;
    s.recordSize = 400;
    ByteVec before = UsersSysBytes(s);
    Write("USERS.SYS", before);
    ASSERT_EQ(ReadUsersSys(kKeepAll), 0);
    door.userRecord.securityLevel = 99;
    std::strcpy(door.userRecord.city, "AB");
    // Four different bytes, so a wrong byte order would show in the file.
    door.lastRead[2] = 0x01020304;
    door.confFlags[kConfJoined][1] = 0xFF;
    WriteUsersSys();
    ByteVec expected = before;
    expected[39] = 1;
    // 40 skips the header; 105 is the security level within the record.
    Put16(expected, 40 + 105, 99);
    // A text is written with its NUL and the rest of its field cleared.
    for (size_t i = 0; i < 25; ++i) expected[40 + 26 + i] = 0;
    Put(expected, 40 + 26, "AB");
    // The tables follow the full 400-byte record, not its 218 known bytes. They start at 440,
    // entry 2 is at 448, and after 20 entries of 4 bytes the fields start at 520.
    size_t table = 40 + 400;
    Put32(expected, table + 2 * 4, 0x01020304);
    size_t fields = table + 20 * 4;
    expected[fields + kConfJoined * 5 + 1] = 0xFF;
    EXPECT_EQ(Read("USERS.SYS"), expected);
}

TEST_F(UsersSysTest, TablesNotKeptAreNotWritten) {
    UsersSysShape s;
    ByteVec before = UsersSysBytes(s);
    Write("USERS.SYS", before);
    ASSERT_EQ(ReadUsersSys(0), 0);
    EXPECT_EQ(door.lastRead, nullptr);
    EXPECT_EQ(door.confFlags[0], nullptr);
    // Another program changes the tables meanwhile; the door moves past them.
    ByteVec changed = before;
    // Every byte after the header and the record, from 258 on, becomes 0xEE. A write of old or
    // empty tables would destroy some of them.
    for (size_t i = 40 + 218; i < changed.size(); ++i) changed[i] = 0xEE;
    Write("USERS.SYS", changed);
    door.userRecord.timesOn = 13;
    WriteUsersSys();
    ByteVec expected = changed;
    expected[39] = 1;
    // Only the times-on word and the header mark may differ from the other program's file.
    Put16(expected, 40 + 107, 13);
    EXPECT_EQ(Read("USERS.SYS"), expected);
}

TEST_F(UsersSysTest, TpaPartsAreKeptAndWrittenWhenAskedFor) {
    UsersSysShape s;
    s.tpaPresent = 1;
    s.tpa1 = 3;
    s.tpa2 = 2;
    ByteVec before = UsersSysBytes(s);
    Write("USERS.SYS", before);
    // 0x40 asks for the TPA parts as well; the read fails if the file has none.
    ASSERT_EQ(ReadUsersSys(kKeepAll | 0x40), 0);
    ASSERT_NE(door.tpaParts[0], nullptr);
    ASSERT_NE(door.tpaParts[1], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(door.tpaParts[0]), 3), "AAA");
    door.tpaParts[1][1] = 'C';
    WriteUsersSys();
    ByteVec expected = before;
    expected[39] = 1;
    // The parts end the file, the second after the first. Byte 1 of the two-byte second part is
    // therefore the file's last byte.
    expected[expected.size() - 1] = 'C';
    EXPECT_EQ(Read("USERS.SYS"), expected);
}

TEST_F(UsersSysTest, FailuresPrintTheirReason) {
    struct Case {
        const char* what;
        // Puts the file into the state the case needs; it gets the test object so that it can use
        // the file helpers.
        std::function<void(UsersSysTest&)> make;
        uint16_t flags;
        const char* message;
    };
    // The cases run from the start of the file to its end: no file, a version one too low, a
    // record cut after 100 bytes, a last conference field short by 3 bytes, and TPA parts that are
    // absent or marked present with both sizes 0. The short tables need kKeepAll, because the cut
    // lies in bytes that matter only when the tables are asked for.
    const Case cases[] = {
        {"missing", [](UsersSysTest& t) { unlink(t.Path("USERS.SYS").c_str()); }, 0,
         "Please leave a (C)omment to the sysop that the door has problems with the\nUSERS.SYS file."},
        {"old version",
         [](UsersSysTest& t) {
             UsersSysShape s;
             s.version = 1449;
             t.WriteUsers(s);
         },
         0, "Wrong version users.sys"},
        {"short record",
         [](UsersSysTest& t) {
             ByteVec b = UsersSysBytes(UsersSysShape{});
             b.resize(40 + 100);
             t.Write("USERS.SYS", b);
         },
         0, "Error reading users.sys file"},
        {"short tables",
         [](UsersSysTest& t) {
             ByteVec b = UsersSysBytes(UsersSysShape{});
             b.resize(b.size() - 3);
             t.Write("USERS.SYS", b);
         },
         kKeepAll, "Error reading users.sys file"},
        {"no TPA", [](UsersSysTest& t) { t.WriteUsers(UsersSysShape{}); }, kKeepAll | 0x40, "TPA not present"},
        {"TPA of no size",
         [](UsersSysTest& t) {
             UsersSysShape s;
             s.tpaPresent = 1;
             t.WriteUsers(s);
         },
         0x40, "TPA not present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases share a message, so one left from the case before could pass for this one's.
        ClearLocalScreen();
        c.make(*this);
        EXPECT_EQ(ReadUsersSys(c.flags), -1);
        EXPECT_NE(Screen().find(c.message), std::string::npos) << Screen();
        // With short tables the read fails only in the last field, so whatever was loaded before
        // it must be released again.
        EXPECT_EQ(door.lastRead, nullptr) << "nothing is kept after a failure";
        EXPECT_EQ(door.confFlags[0], nullptr);
    }
}

}  // namespace

namespace {

TEST_F(UsersSysTest, FailedWriteIsReported) {
    WriteUsers(UsersSysShape{});
    ASSERT_EQ(ReadUsersSys(kKeepAll), 0);
    // A disk that is full: every write fails.
    std::strcpy(door.usersSysPath, "/dev/full");
    ClearLocalScreen();
    WriteUsersSys();
    EXPECT_NE(Screen().find("Error updating users.sys"), std::string::npos) << Screen();
    // A file that cannot be opened is passed over without a word.
    std::snprintf(door.usersSysPath, sizeof door.usersSysPath, "%s/NONE.SYS", dir_.c_str());
    // The screen still shows the error from the failed write, so the check is that nothing
    // changes, not that it is empty.
    std::string before = Screen();
    WriteUsersSys();
    EXPECT_EQ(Screen(), before);
}

}  // namespace
