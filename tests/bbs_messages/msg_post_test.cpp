// MSG posting into a generated base: every byte of the header block, the
// text blocks, the index entry, block 1, and the mail-waiting marks.
#include "tests/bbs_messages/bbs_fixture.h"

namespace {

using bbs::Bytes;
using bbs::kBlock;

class MsgPostTest : public BbsRunTest {};

// Posts one message into "Support" (conference 1) to john doe.
std::string PostScript(const std::vector<std::string>& lines, const std::string& status = "private") {
    std::string s = "VAR SUBJ C 20 0 0 X There\nMSG\n\"john doe\"\n\"Mira\"\n\"Hello \" SUBJ\n" + status + "\nSupport\n";
    for (const std::string& l : lines) s += "\"" + l + "\"\n";
    return s + "msg\n";
}

TEST_F(MsgPostTest, EveryByteOfAPostAndItsMarks) {
    Bytes baseBefore = Read("MSGS/CONF1"), indexBefore = Read("MSGS/CONF1.NDX");
    Bytes usersBefore = Read("USERS"), infBefore = Read("USERS.INF");
    std::string line(78, 'x');
    line[0] = 'A';
    Run r = RunScript(PostScript({line}));
    ASSERT_EQ(r.exitCode, 0) << r.errors;

    Bytes base = Read("MSGS/CONF1");
    ASSERT_EQ(base.size(), 302 * kBlock);
    // Block 1: highest 121, lowest still 1, 101 active; every other byte kept.
    EXPECT_EQ(bbs::MbfAt(base, 0), 121);
    EXPECT_EQ(bbs::MbfAt(base, 4), 1);
    EXPECT_EQ(bbs::MbfAt(base, 8), 101);
    EXPECT_EQ(base.substr(12, kBlock - 12), baseBefore.substr(12, kBlock - 12));
    EXPECT_EQ(base.substr(kBlock, 299 * kBlock), baseBefore.substr(kBlock, 299 * kBlock)) << "blocks 2-300 kept";

    // The header is block 301.
    bbs::Header h = bbs::HeaderAt(base, 301);
    EXPECT_EQ(h.status, '*');
    EXPECT_EQ(h.number, 121);
    EXPECT_EQ(base.substr(300 * kBlock + 5, 4), std::string(4, '\0')) << "reference number: MBF 0";
    EXPECT_EQ(h.blocks, 2);
    EXPECT_EQ(h.date, "01-15-93");
    EXPECT_EQ(h.time, "09:05");
    EXPECT_EQ(h.to, bbs::Padded("JOHN DOE", 25));
    EXPECT_EQ(h.dateNumber, 930115);
    EXPECT_EQ(h.dateNumberTime, "09:05 ");
    EXPECT_EQ(h.from, bbs::Padded("MIRA", 25));
    EXPECT_EQ(h.subject, bbs::Padded("Hello There", 25));
    EXPECT_EQ(h.password, std::string(12, ' '));
    EXPECT_EQ(h.active, 0xE1);
    EXPECT_EQ(base.substr(300 * kBlock + 121, 7), std::string(7, ' '));
    // One text block: the line, E3h, the tag line, spaces.
    EXPECT_EQ(bbs::TextOf(base, 301, 2), bbs::TextFor({line}));
    EXPECT_EQ(bbs::TextOf(base, 301, 2).substr(0, 79 + 26), line + "\xe3" + bbs::kTag);

    // Index: the entry at (121 - 1) x 4 = 480 holds block 301; the others stay.
    Bytes index = Read("MSGS/CONF1.NDX");
    ASSERT_EQ(index.size(), 484u);
    EXPECT_EQ(index.substr(0, 480), indexBefore);
    EXPECT_EQ(bbs::MbfAt(index, 480), 301);

    // JOHN DOE is record 2 (found past the decoys of the J index): byte 100
    // gains 04h, nothing else of the users file changes.
    Bytes users = Read("USERS");
    Bytes usersWant = usersBefore;
    usersWant[kUserRecordOf(2) + 100] = char(kFlagByte | 0x04);
    EXPECT_EQ(users, usersWant);
    // Its USERS.INF record is 1: conference 1 is bit 1 of the field's byte 0.
    Bytes inf = Read("USERS.INF");
    Bytes infWant = infBefore;
    infWant[bbs::InfRecordAt(kInf, kInfOf[1]) + kInf.mailOffset] = 0x02;
    EXPECT_EQ(inf, infWant);
}

TEST_F(MsgPostTest, TextBlocksAndBlockCounts) {
    const std::string l78(78, 'y'), z78(78, 'z');
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int blocks;
    };
    const Case cases[] = {
        {"no text: the tag line alone", {}, 2},
        {"one 78-character line: 79 + 26 bytes", {l78}, 2},
        {"three 78-character lines: 237 + 26 bytes", {l78, l78, l78}, 4},
        {"127 bytes: one space of padding", {z78, std::string(21, 'w')}, 2},
        {"128 bytes: the block exactly full", {z78, std::string(22, 'w')}, 2},
        {"129 bytes: the tag line's last byte in a new block", {z78, std::string(23, 'w')}, 3},
        {"an empty line is its E3h alone", {"Hi", "", "Bye"}, 2},
    };
    int32_t number = 121;
    size_t blocksSoFar = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run r = RunScript(PostScript(c.lines));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        Bytes base = Read("MSGS/CONF1");
        size_t header = blocksSoFar + 1;
        ASSERT_EQ(base.size(), (blocksSoFar + size_t(c.blocks)) * kBlock);
        bbs::Header h = bbs::HeaderAt(base, header);
        EXPECT_EQ(h.number, number);
        EXPECT_EQ(h.blocks, c.blocks);
        EXPECT_EQ(bbs::TextOf(base, header, c.blocks), bbs::TextFor(c.lines));
        EXPECT_EQ(bbs::MbfAt(Read("MSGS/CONF1.NDX"), size_t(number - 1) * 4), int32_t(header));
        EXPECT_EQ(bbs::MbfAt(base, 0), number);
        EXPECT_EQ(bbs::MbfAt(base, 8), number - 20);
        ++number;
        blocksSoFar += size_t(c.blocks);
    }
}

TEST_F(MsgPostTest, StatusesAndNamesAsWritten) {
    struct Case {
        const char* status;
        char stored;
    };
    const Case cases[] = {{"Private", '*'}, {"PUBLIC", ' '}, {"public", ' '}, {"Comment", '~'}, {"cOMMENT", '~'}};
    int32_t number = 121;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(RunScript(PostScript({"x"}, c.status)).exitCode, 0);
        Bytes base = Read("MSGS/CONF1");
        bbs::Header h = bbs::HeaderAt(base, base.size() / kBlock - 1);
        EXPECT_EQ(h.number, number++);
        EXPECT_EQ(h.status, c.stored);
    }
}

// Conference 10 is byte 1, bit 2 of the mail field; SYSOP is record 1 and is
// found without an index entry; the highest conference is found by name.
TEST_F(MsgPostTest, SysopAndHigherConferences) {
    Bytes usersBefore = Read("USERS"), infBefore = Read("USERS.INF");
    std::string base10 = Read("MSGS/CONF10");
    ASSERT_FALSE(base10.empty()) << "boardkit's base of conference 10";
    Run r = RunScript(
        "MSG\nSysop\nJohn\nTen\nPublic\n\"Conference 10\"\nHi\nMSG\n"
        "MSG\n\"Anna Karlsson\"\nJohn\nEleven\nComment\n\"Conference 11\"\nHi\nMSG\n");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Bytes users = Read("USERS"), inf = Read("USERS.INF");
    Bytes usersWant = usersBefore, infWant = infBefore;
    usersWant[kUserRecordOf(1) + 100] = char(kFlagByte | 0x04);
    usersWant[kUserRecordOf(4) + 100] = char(kFlagByte | 0x04);
    EXPECT_EQ(users, usersWant);
    infWant[bbs::InfRecordAt(kInf, kInfOf[0]) + kInf.mailOffset + 1] = 0x04;   // conference 10
    infWant[bbs::InfRecordAt(kInf, kInfOf[3]) + kInf.mailOffset + 1] = 0x08;   // conference 11
    EXPECT_EQ(inf, infWant);
    Bytes b10 = Read("MSGS/CONF10");
    bbs::Header h = bbs::HeaderAt(b10, base10.size() / kBlock + 1);
    EXPECT_EQ(h.to, bbs::Padded("SYSOP", 25));
    EXPECT_EQ(h.number, 2);
    EXPECT_EQ(h.status, ' ');
    Bytes b11 = Read("MSGS/CONF11");
    EXPECT_EQ(bbs::HeaderAt(b11, b11.size() / kBlock - 1).status, '~');
}

}  // namespace
