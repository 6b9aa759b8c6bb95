// What boardkit writes is what the door kit's readers expect.
#include <cstring>
#include "boardkit_fixture.h"

#include "door/caller_log.h"
#include "util/numbers.h"

namespace {

// Makes a PCBoard board in a scratch directory, starts calls on it and checks the files, partly
// through the door kit's own readers and partly byte by byte. A usual test runs Init for the
// board, Caller for one call's drop files, and ReadAsTheDoor, which loads them into the global
// door that the expectations then look at. That order matters, since each step reads what the one
// before it wrote. Tests of Show compare its printed text instead, before and after the door's
// write functions have put door back into the files.
TEST_F(BoardkitTest, InitMakesABoardTheDoorReads) {
    Init();
    Bytes dat = Read("PCBOARD.DAT");
    int lines = 0;
    // Counts CR LF pairs, so a bare LF would leave the total short. Writing the bound as i + 1 <
    // size keeps an empty file from wrapping the unsigned size below zero.
    for (size_t i = 0; i + 1 < dat.size(); ++i) lines += dat[i] == '\r' && dat[i + 1] == '\n';
    EXPECT_EQ(lines, 198);
    BoardConfig b;
    ASSERT_EQ(LoadBoardConfig(Path("PCBOARD.DAT").c_str(), b), 0);
    EXPECT_STREQ(b.usersFile, "P:\\USERS");
    EXPECT_EQ(b.highestConference, 3);
    EXPECT_FALSE(b.multiNode);
    // Its lines are sockets and PTYs: no modem delay holds up a call's start.
    EXPECT_EQ(b.modemDelay, 0);

    // PCBTEXT passes the door's checks and holds our texts.
    door.board = b;
    EXPECT_EQ(Read("PCBTEXT").size(), 49280u);
    OpenTextFile("");
    char buf[81];
    for (int i = 0; i < kBoardTextCount; ++i) {
        const TextEntry& e = kBoardTexts[i];
        if (e.record == 17 || e.record == 19) continue;   // the door's own texts
        // The record arrives with its colour in buf[0] and the text from buf[1], which is why the
        // two checks below take it apart.
        ReadTextRecord(e.record, buf);
        std::string expected = e.text;     // @OPTEXT@ is filled in, here with nothing
        if (size_t at = expected.find("@OPTEXT@"); at != std::string::npos) expected.erase(at, 8);
        EXPECT_EQ(std::string(buf + 1), expected) << e.record;
        // Both sides are compared as uint8_t, because a colour of 0x80 or more in a plain char can
        // be negative and would then never match.
        EXPECT_EQ(uint8_t(buf[0]), TextColourAttribute(uint8_t(e.colour))) << e.record;
    }

    // Every conference has a name and a message base with its index.
    ASSERT_EQ(OpenConferenceNames(), 0);
    const char* names[] = {"Main Board", "Support", "Questionnaires", "Sysop"};
    // highestConference is a number, not a count: 3 means conferences 0, 1, 2 and 3, hence four
    // rounds.
    for (uint16_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        ConferenceRecord c{};
        ASSERT_EQ(ReadConference(n, c.raw), 0);
        DecodeConference(c);
        EXPECT_STREQ(c.name, names[n]);
        EXPECT_EQ(std::string(c.messageBase), "P:\\MSGS\\CONF" + std::to_string(n));
        Bytes base = Read("MSGS/CONF" + std::to_string(n));
        // Three 128-byte blocks are the least a base with one message can have: the base header,
        // the message header and one block of text.
        ASSERT_GE(base.size(), 3u * 128);
        BaseHeader h = DecodeBaseHeader(base.data());
        EXPECT_EQ(h.highest, 1);
        EXPECT_EQ(h.lowest, 1);
        EXPECT_EQ(h.active, 1);
        std::vector<Message> messages = DecodeMessages(base);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].to, "ALL");
        // A message's block count takes in its own header but not the base header. A base of 384
        // bytes has 3 blocks, so its single message must say 2.
        EXPECT_EQ(messages[0].blocks, int(base.size() / 128 - 1));
        Bytes index = Read("MSGS/CONF" + std::to_string(n) + ".NDX");
        // The index holds four bytes per message, a block number in Microsoft's binary float
        // format. Blocks count from 1 and the base header is block 1, which puts message 1 at
        // block 2.
        ASSERT_EQ(index.size(), 4u);
        EXPECT_EQ(MbfToLong(index.data()), 2) << "message 1's header is block 2";
    }
    uint8_t rec[548];
    // Conference 4 is the first number past the end, and the reader has to report it with 1
    // instead of handing back a record.
    EXPECT_EQ(ReadConference(4, rec), 1);

    // Users: record 1 is the sysop; USERS.INF and the name indexes agree.
    Bytes users = Read("USERS");
    ASSERT_EQ(users.size(), 4u * 400);
    Bytes inf = Read("USERS.INF");
    InfHeader ih = DecodeInfHeader(inf.data());
    // With four users, record 5 would begin exactly where the file ends, so this offset doubles as
    // the expected size and catches both a missing record and trailing bytes.
    EXPECT_EQ(inf.size(), InfRecordOffset(ih, 5));
    for (uint32_t r = 1; r <= 4; ++r) {
        // Record numbers start at 1 while offsets start at 0: record 3 begins at byte (3 - 1) *
        // 400 = 800.
        BoardUser u = DecodeBoardUser(&users[(r - 1) * 400]);
        EXPECT_EQ(u.infRecord, r);
        Bytes index = Read(std::string("PCBNDX.") + IndexLetter(u.name));
        bool found = false;
        // An index entry is 27 bytes: the record number in two bytes, low byte first, then 25
        // bytes for the name. Bytes 02 00 mean record 2. The name is compared over its own length
        // only, so the padding after it doesn't matter, and the order of entries is left open.
        for (size_t at = 0; at + 27 <= index.size(); at += 27)
            found |= (index[at] | (index[at + 1] << 8)) == int(r) &&
                     std::string(reinterpret_cast<char*>(&index[at + 2]), u.name.size()) == u.name;
        EXPECT_TRUE(found) << u.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&inf[InfRecordOffset(ih, r)]), u.name.size()), u.name);
    }
    EXPECT_EQ(DecodeBoardUser(users.data()).name, "MIRA LINDQVIST");
    // A single-node board has one log without a number in its name, and it must exist before any
    // call. The door script also needs its execute bit.
    EXPECT_EQ(access(Path("CALLER").c_str(), F_OK), 0);
    EXPECT_EQ(access(Path("door.sh").c_str(), X_OK), 0);
}

TEST_F(BoardkitTest, CallerDropFilesAsTheDoorReadsThem) {
    struct Case {
        const char* what;
        int conferences;
        CallerOptions caller;
        uint16_t mode;
        // Three speeds that can differ: the port's, the one the caller connected at, and the one
        // shown to the caller. The rows with a corrected modem keep them apart.
        int32_t port, connect, shown;
        uint8_t dataBits;
        bool graphics;
        uint16_t conference;
        int32_t record;
        const char* full;
        const char* first;
        // Bytes in one conference bit field. It holds one bit per conference but has at least 5
        // bytes, so 4 conferences still take 5, while 300 need 300 / 8 rounded up, which is 38.
        uint16_t fieldBytes;
    };
    // Sets the options in which the rows differ and gives every call the same 45 minutes, which
    // the check of the time left relies on.
    auto opts = [](const char* user, bool local, char graphics, int32_t speed, int32_t portSpeed, int size,
                   int conference, int recordSize) {
        CallerOptions o;
        o.user = user;
        o.local = local;
        o.graphics = graphics;
        o.speed = speed;
        o.portSpeed = portSpeed;
        o.size = size;
        o.conference = conference;
        o.recordSize = recordSize;
        o.minutes = 45;
        return o;
    };
    // A port speed of 0 in the options makes the port run at the caller's speed. At 14400 over a
    // 38400 port the shown speed is 38400, yet at 2400 over 19200 it stays 2400. Graphics '7'
    // means 7 data bits and no graphics. "Sysop" picks user record 1, so the full name is SYSOP
    // while the first name is Mira, from that record.
    const Case cases[] = {
        {"local", 4, opts("john doe", true, 'Y', 38400, 0, 144, 1, 218), 1, 38400, 38400, 38400, 8, true, 1, 2,
         "JOHN DOE", "John", 5},
        {"sysop", 4, opts("Sysop", true, 'N', 9600, 0, 144, 0, 218), 1, 9600, 9600, 9600, 8, false, 0, 1, "SYSOP",
         "Mira", 5},
        {"remote corrected", 4, opts("ANNA KARLSSON", false, 'Y', 14400, 38400, 144, 3, 218), 2, 38400, 14400,
         38400, 8, true, 3, 3, "ANNA KARLSSON", "Anna", 5},
        {"short file, 7 bits", 4, opts("lee mcdonald", false, '7', 115200, 115200, 128, 2, 400), 2, 115200, 115200,
         115200, 7, false, 2, 4, "LEE MCDONALD", "Lee", 5},
        {"300 conferences", 300, opts("john doe", false, 'Y', 2400, 19200, 144, 299, 218), 2, 19200, 2400, 2400, 8,
         true, 299, 2, "JOHN DOE", "John", 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest runs SetUp and TearDown once per test, not per row, so the loop does it by
        // hand. TearDown comes first because a board directory already exists on entry, and the
        // last one is left for the framework's own TearDown.
        TearDown();     // each case on a board of its own
        SetUp();
        InitOptions io;
        io.conferences = c.conferences;
        Init(io);
        Caller(c.caller);
        ReadAsTheDoor();
        EXPECT_EQ(door.callMode, c.mode);
        EXPECT_EQ(door.portSpeed, c.port);
        EXPECT_EQ(door.connectSpeed, c.connect);
        EXPECT_EQ(door.shownSpeed, c.shown);
        EXPECT_EQ(door.dataBits, c.dataBits);
        EXPECT_EQ(door.graphics, c.graphics);
        EXPECT_EQ(door.conference, c.conference);
        EXPECT_EQ(door.userRecordNumber, c.record);
        EXPECT_STREQ(door.fullName, c.full);
        EXPECT_STREQ(door.firstName, c.first);
        EXPECT_EQ(door.confFlagBytes, c.fieldBytes);
        EXPECT_EQ(door.usersHeader.recordSize, uint16_t(c.caller.recordSize));
        int left = MinutesLeft();
        // The clock may pass into the next minute between writing the files and asking, so one
        // minute less is accepted.
        EXPECT_TRUE(left == 45 || left == 44) << left;
        // The caller is joined to the conference of the call and registered in all.
        EXPECT_EQ(TestBit(door.confFlags[kConfJoined], c.conference), 1);
        // Looks at the last conference because its bit lies at the far end of the field: number
        // 299 falls in byte 37, the last of 38, and would be lost if the field were cut short.
        EXPECT_EQ(TestBit(door.confFlags[kConfRegistered], uint16_t(c.conferences - 1)), 1);
        EXPECT_EQ(Read("PCBOARD.SYS").size(), size_t(c.caller.size));
    }
}

TEST_F(BoardkitTest, LogonTimeAndCreditAsGiven) {
    Init();
    // Ten past midnight on 1 March of a leap year. A logon at 23:55 lies later in the day than the
    // clock, so it has to belong to the day before, 29 February.
    pc::SetClockForTest(1, 2024, 3, 1, 0, 10, 0);
    CallerOptions o;
    o.user = "john doe";
    o.logon = "23:55";
    o.minutes = 40;
    o.creditMinutes = 10;
    o.addMinutes = 5;
    Caller(o);
    ReadAsTheDoor();
    EXPECT_STREQ(door.logonTime, "23:55:00");
    // Minutes since midnight: 23 * 60 + 55 = 1435.
    EXPECT_EQ(door.logonMinute, 23 * 60 + 55);
    EXPECT_STREQ(door.logonDate, "02-29-24") << "the call began before midnight";
    EXPECT_EQ(door.creditMinutes, 10);
    EXPECT_EQ(door.confAddMinutes, 5);
    // The 40 minutes count from now, so neither the 15 minutes since logon nor the credit and
    // added minutes change what is left.
    int left = MinutesLeft();
    EXPECT_TRUE(left == 40 || left == 39) << left;
    // One fault each: an hour past 23, an hour without its leading zero, a minute past 59, and
    // letters.
    for (const char* bad : {"24:00", "9:30", "12:60", "ab:cd"}) {
        o.logon = bad;
        std::string error;
        EXPECT_EQ(BoardCaller(dir_, o, error), -1) << bad;
    }
}

TEST_F(BoardkitTest, NodeNumbersFrom255GoInTheExtension) {
    InitOptions io;
    io.conferences = 300;
    Init(io);
    CallerOptions o;
    o.user = "john doe";
    o.node = 300;
    Caller(o);
    ReadAsTheDoor();
    EXPECT_EQ(door.nodeNumber, 300);
    // The options still ask for node 300, which the short file can't hold. The call must be
    // refused with an error that names the size needed, instead of a cut-down node number being
    // written.
    o.size = 128;
    std::string error;
    EXPECT_EQ(BoardCaller(dir_, o, error), -1);
    EXPECT_NE(error.find("144-byte"), std::string::npos) << error;
}

TEST_F(BoardkitTest, CommPortDigitIsThePortTheDoorTakes) {
    Init();
    std::string dat = tvtest::ReadBytes(Path("PCBOARD.DAT"));
    // Line 52 of the board as made: "COM1".
    size_t start = 0;
    for (int line = 1; line < 52; ++line) start = dat.find("\r\n", start) + 2;
    size_t end = dat.find("\r\n", start);
    ASSERT_EQ(dat.substr(start, end - start), "COM1");
    for (const char* text : {"COM1", "COM2", "COM9", "COM12", "PORT3", "PORT12", "NONE", ""}) {
        SCOPED_TRACE(text);
        // Built from the untouched dat each time, because start and end are offsets into that
        // text. Reusing the changed file would break as soon as a name of another length had been
        // put in.
        std::string changed = dat.substr(0, start) + text + dat.substr(end);
        tvtest::WriteBytes(Path("PCBOARD.DAT"), changed);
        CallerOptions o;
        o.user = "john doe";
        Caller(o);
        // Looks at the raw byte and leaves out ReadAsTheDoor, since the point is what the board
        // wrote before any door code touched the file.
        Bytes sys = Read("PCBOARD.SYS");
        ASSERT_EQ(sys.size(), 144u);
        // The door writes '0' + its port back; the board must have written the same.
        EXPECT_EQ(sys[125], uint8_t('0' + CommPortFromText(text)));
    }
}

TEST_F(BoardkitTest, CallerRefusesWhatPcboardWouldNotWrite) {
    Init();
    struct Case {
        const char* what;
        CallerOptions o;
        const char* error;
    };
    // Starts from options that are otherwise valid and lets the row spoil one setting, so a
    // refusal can only come from that setting.
    auto with = [](auto change) {
        CallerOptions o;
        o.user = "john doe";
        change(o);
        return o;
    };
    // The error texts are fragments to be found in the message, not whole messages. Conference 4
    // is one past the highest of a default board.
    const Case cases[] = {
        {"unknown user", with([](CallerOptions& o) { o.user = "NOBODY HERE"; }), "no user named"},
        {"size", with([](CallerOptions& o) { o.size = 130; }), "128 or 144"},
        {"graphics", with([](CallerOptions& o) { o.graphics = 'X'; }), "Y, N or 7"},
        {"conference", with([](CallerOptions& o) { o.conference = 4; }), "0 to 3"},
        {"record size", with([](CallerOptions& o) { o.recordSize = 100; }), "218"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(BoardCaller(dir_, c.o, error), -1);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Init leaves no PCBOARD.SYS and no row here succeeds, so its absence shows that the
        // options are checked before the file is written.
        EXPECT_EQ(access(Path("PCBOARD.SYS").c_str(), F_OK), -1) << "nothing written";
    }
    std::string error;
    CallerOptions o;
    o.user = "john doe";
    EXPECT_EQ(BoardCaller(dir_ + "/missing", o, error), -1);
}

TEST_F(BoardkitTest, ShowTellsWhatTheDoorWroteBack) {
    Init();
    CallerOptions o;
    o.user = "john doe";
    o.minutes = 30;
    Caller(o);
    // Taken before the door has run, as the baseline for the comparison further down.
    std::string before = Show();
    EXPECT_NE(before.find("PCBOARD.SYS: 144 bytes (as the board wrote it)"), std::string::npos) << before;
    EXPECT_NE(before.find("unchanged since boardkit caller"), std::string::npos);
    EXPECT_NE(before.find("PCBSTUFF.KBD: none"), std::string::npos);
    EXPECT_NE(before.find("Caller log P:\\CALLER: 0 entries"), std::string::npos);

    // The door's end of a call, as LogOffInDoor leaves the files.
    ReadAsTheDoor();
    OpenCallerLog();
    LogEntry("Logged off in door", LogForm::Indented);
    CloseCallerLog();
    // Gives the write-back a visible difference; the record starts with 20 calls, so show must
    // report 20 -> 99. It has to be set after ReadAsTheDoor, which fills userRecord, and before
    // WriteUsersSys, which saves it.
    door.userRecord.timesOn = 99;
    WriteUsersSys();
    WritePcboardSys();
    StuffLogoff();
    std::string after = Show();
    // The door's write leaves the file two bytes longer than the board's 144.
    EXPECT_NE(after.find("PCBOARD.SYS: 146 bytes (written back by the door)"), std::string::npos) << after;
    EXPECT_TRUE(after.find("minutes left 30,") != std::string::npos ||
                after.find("minutes left 29,") != std::string::npos)
        << after;
    EXPECT_NE(after.find("written back: yes"), std::string::npos);
    EXPECT_NE(after.find("  changed since boardkit caller: written back no -> yes, calls 20 -> 99\n"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("calls 99"), std::string::npos);
    // Two line ends of 2 bytes each and the 3 letters of BYE make the 7 bytes.
    EXPECT_NE(after.find("PCBSTUFF.KBD: 7 bytes: CR LF CR LF \"BYE\""), std::string::npos);
    EXPECT_NE(after.find("Caller log P:\\CALLER: 1 entries\n  \"      Logged off in door\""), std::string::npos);

    // The next call starts without the last one's keys; the log stays.
    Caller(o);
    std::string next = Show();
    EXPECT_NE(next.find("PCBSTUFF.KBD: none"), std::string::npos) << next;
    // A new call also renews the state that show compares with, so the last call's 99 no longer
    // counts as a change.
    EXPECT_NE(next.find("unchanged since boardkit caller"), std::string::npos) << next;
    EXPECT_NE(next.find("Caller log P:\\CALLER: 1 entries"), std::string::npos) << next;
}

// show never prints a password: it says whether one is set and gives a tag
// that changes with it, so a changed password still shows as a change.
TEST_F(BoardkitTest, ShowNeverPrintsAPassword) {
    Init();
    CallerOptions o;
    o.user = "john doe";
    Caller(o);
    std::string before = Show();
    // The password itself must not appear anywhere in the output, not just on the line that
    // describes it.
    EXPECT_EQ(before.find("SECRET"), std::string::npos) << before;
    EXPECT_NE(before.find("password set (6 characters, tag "), std::string::npos) << before;

    ReadAsTheDoor();
    // Has six characters like the password it replaces, so the printed length stays the same and
    // only the tag can give the change away.
    std::strcpy(door.userRecord.password, "OTHER1");
    WriteUsersSys();
    std::string after = Show();
    EXPECT_EQ(after.find("OTHER1"), std::string::npos) << after;
    EXPECT_NE(after.find("changed since boardkit caller: written back no -> yes, password set (6 characters, tag "),
              std::string::npos)
        << after;
}

TEST_F(BoardkitTest, ShowListsMessagesAndMailFlags) {
    Init();
    // A second message in conference 1, and mail waiting for JOHN DOE there.
    Bytes base = Read("MSGS/CONF1");
    Message m;
    m.status = '*';
    m.number = 2;
    m.date = "03-01-24";
    m.time = "10:00";
    m.to = "john doe";
    m.from = "anna karlsson";
    m.subject = "Hello";
    m.lines = {"First line", "Second line"};
    Bytes msg = EncodeMessage(m);
    base.insert(base.end(), msg.begin(), msg.end());
    // Highest, lowest and active, in that order. Appending the message doesn't update the header,
    // so it is encoded anew and copied over the first block, which leaves the messages where they
    // are.
    BaseHeader h{2, 1, 2};
    Bytes head = EncodeBaseHeader(h);
    std::copy(head.begin(), head.end(), base.begin());
    FILE* f = std::fopen(Path("MSGS/CONF1").c_str(), "wb");
    std::fwrite(base.data(), 1, base.size(), f);
    std::fclose(f);
    Bytes users = Read("USERS");
    // Record 2 starts at byte 400, and byte 100 within it holds the mail flag. The flag only says
    // that mail waits somewhere; the conference is marked separately in USERS.INF.
    users[400 + 100] |= kMailWaitingBit;
    Bytes inf = Read("USERS.INF");
    InfHeader ih = DecodeInfHeader(inf.data());
    // Bit 1 of record 2's mail field stands for conference 1. Both marks are needed for the line
    // expected below, "flag set, conferences 1".
    SetBit(&inf[InfRecordOffset(ih, 2) + ih.mailOffset], 1);
    f = std::fopen(Path("USERS").c_str(), "wb");
    std::fwrite(users.data(), 1, users.size(), f);
    std::fclose(f);
    f = std::fopen(Path("USERS.INF").c_str(), "wb");
    std::fwrite(inf.data(), 1, inf.size(), f);
    std::fclose(f);

    std::string out = Show();
    EXPECT_NE(out.find("Conference 1 \"Support\" (P:\\MSGS\\CONF1): 2 messages, highest 2, lowest 1, active 2"),
              std::string::npos)
        << out;
    // Names come out in capitals though the message was built with small letters, and status '*'
    // is shown as private. The two short lines fit one text block, which with the header makes 2
    // blocks.
    EXPECT_NE(out.find("  #2 03-01-24 10:00 from ANNA KARLSSON to JOHN DOE, \"Hello\", private, 2 blocks, 2 lines\n"
                       "    | \"First line\"\n    | \"Second line\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  2 JOHN DOE: flag set, conferences 1\n"), std::string::npos) << out;
    // A user nobody touched, to show that the flag and bit set above reached record 2 alone.
    EXPECT_NE(out.find("  3 ANNA KARLSSON: flag clear, conferences none\n"), std::string::npos) << out;
}

TEST_F(BoardkitTest, MultiNodeBoardHasALogPerNode) {
    InitOptions io;
    io.nodes = 3;
    Init(io);
    // With more than one node each log carries its node's number, and all of them exist before the
    // first call.
    for (const char* name : {"CALLER1", "CALLER2", "CALLER3"}) EXPECT_EQ(access(Path(name).c_str(), F_OK), 0) << name;
    CallerOptions o;
    o.user = "john doe";
    o.node = 2;
    Caller(o);
    ReadAsTheDoor();
    EXPECT_TRUE(door.board.multiNode);
    EXPECT_EQ(door.nodeNumber, 2);
    char name[48];
    CallerLogName(name, sizeof name);
    EXPECT_STREQ(name, "P:\\CALLER2");
    OpenCallerLog();
    LogEntry("On node two", LogForm::Plain);
    CloseCallerLog();
    // One entry fills 64 bytes however short its text. Node 1's log has to stay empty, or the
    // entry went to the wrong node.
    EXPECT_EQ(Read("CALLER2").size(), 64u);
    EXPECT_EQ(Read("CALLER1").size(), 0u);
    std::string out = Show();
    EXPECT_NE(out.find("Caller log P:\\CALLER2: 1 entries\n  \"On node two\""), std::string::npos) << out;
}

TEST_F(BoardkitTest, HostPathsInsteadOfADrive) {
    InitOptions io;
    io.hostPaths = true;
    // Host paths must fit the 30 characters of PCBOARD.DAT's path lines.
    if (dir_.size() > 20) GTEST_SKIP() << "temporary directory too long for host paths";
    // A directory of 20 characters leaves 10 of the 30 for the slash and the file name; "/USERS"
    // takes 6 of them. GTEST_SKIP returns from the test, so a longer directory never gets this
    // far.
    Init(io);
    CallerOptions o;
    o.user = "john doe";
    Caller(o);
    ReadAsTheDoor();
    EXPECT_EQ(std::string(door.board.usersFile), dir_ + "/USERS");
    EXPECT_EQ(door.callMode, 1);
    // Opening the names shows that a host path taken from PCBOARD.DAT also works for a file other
    // than the ones ReadAsTheDoor opens.
    ASSERT_EQ(OpenConferenceNames(), 0);
}

}  // namespace
