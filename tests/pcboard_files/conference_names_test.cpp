// The conference names file: a 2-byte header and 548-byte records.
#include "pcboard_files_fixture.h"

namespace {

// Builds a small conference names file and reads its records back by number, through the door's
// global board settings. WriteNames writes the file and stores its path without the extension;
// OpenConferenceNames must follow before ReadConference can give a record, and a read after
// CloseConferenceNames answers -1. The encoding test uses no file: it works on one record in
// memory.
class ConferenceNamesTest : public PcbFilesTest {
protected:
    // `records` records; record n named "Conf<n>" with base "BASE<n>".
    void WriteNames(int records) {
        ByteVec b(2, 0);
        Put16(b, 0, 548);
        for (int n = 0; n < records; ++n) {
            ByteVec r(548, 0);
            Put(r, 0, "Conf" + std::to_string(n));
            Put(r, 27, "BASE" + std::to_string(n));
            // The last byte holds the record number, so a read that stops short of 548 bytes
            // shows.
            r[547] = uint8_t(n);
            b.insert(b.end(), r.begin(), r.end());
        }
        Write("CNAMES.@@@", b);
        std::snprintf(door.board.confNamesFile, sizeof door.board.confNamesFile, "%s/CNAMES", dir_.c_str());
    }
};

TEST_F(ConferenceNamesTest, RecordsByNumber) {
    WriteNames(3);
    door.board.highestConference = 3;      // one more than the file holds
    ASSERT_EQ(OpenConferenceNames(), 0);
    struct Case {
        uint16_t n;
        int result;
    };
    // The numbers go back from 2 to 1, so a read has to seek to its record. Number 3 is within
    // highestConference but past the file's end and gives -1; 4 is above the limit and gives 1.
    for (Case c : {Case{0, 0}, Case{2, 0}, Case{1, 0}, Case{3, -1}, Case{4, 1}, Case{65535, 1}}) {
        SCOPED_TRACE(c.n);
        uint8_t buf[548];
        ASSERT_EQ(ReadConference(c.n, buf), c.result);
        if (c.result != 0) continue;
        ConferenceRecord r{};
        std::memcpy(r.raw, buf, sizeof buf);
        DecodeConference(r);
        EXPECT_EQ(std::string(r.name), "Conf" + std::to_string(c.n));
        EXPECT_EQ(std::string(r.messageBase), "BASE" + std::to_string(c.n));
        EXPECT_EQ(buf[547], c.n);
    }
    CloseConferenceNames();
    uint8_t buf[548];
    EXPECT_EQ(ReadConference(0, buf), -1) << "closed";
}

TEST_F(ConferenceNamesTest, MissingFile) {
    std::snprintf(door.board.confNamesFile, sizeof door.board.confNamesFile, "%s/NONE", dir_.c_str());
    EXPECT_EQ(OpenConferenceNames(), -1);
}

TEST_F(ConferenceNamesTest, EncodeKeepsTheOtherBytes) {
    ConferenceRecord r{};
    std::memset(r.raw, 0xAA, sizeof r.raw);
    std::strcpy(r.name, "A name of exactly 26 chars");
    std::strcpy(r.messageBase, "P:\\MSGS\\MAIN");
    EncodeConference(r);
    // 26 characters and the NUL fill bytes 0 to 26, right up to the path at 27.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.raw), 27), std::string("A name of exactly 26 chars") + '\0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.raw + 27), 13), std::string("P:\\MSGS\\MAIN") + '\0');
    EXPECT_EQ(r.raw[27 + 65], 0) << "the rest of the path field is cleared";
    EXPECT_EQ(r.raw[27 + 66], 0xAA) << "bytes after the path are kept";
    EXPECT_EQ(r.raw[547], 0xAA);
}

}  // namespace
