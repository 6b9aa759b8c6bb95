// The dBASE library: byte layouts, order and lookups, a randomized run of
// writes and deletes against std::map with the tree checked after every
// step, crash repair, damaged files, locks held by another node.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "tests/dbase/dbase_fixture.h"
#include "tests/support/host_shell.h"
#include "platform/settings.h"
#include "util/numbers.h"

namespace {

// The form in which keys come back from the library: blank-filled to 20 bytes, and cut there if
// longer.
std::string Key20(const std::string& s) {
    std::string k = s;
    k.resize(20, ' ');
    return k;
}

TEST_F(DbaseTest, CreatedFilesHaveTheDbaseThreeLayout) {
    CreatePair("PEOPLE");
    std::string dbf = tvtest::ReadBytes(Path("PEOPLE.DBF"));
    // 32 bytes of header, two field descriptors of 32, the 0Dh that ends them (offset 96) and the
    // 1Ah end mark (offset 97): 98 bytes for a file without records.
    ASSERT_EQ(dbf.size(), 32u + 64 + 1 + 1);
    EXPECT_EQ(uint8_t(dbf[0]), 0x03);
    auto u8 = [&](size_t i) { return uint8_t(dbf[i]); };
    EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(dbf.data()) + 4), 0u);
    // The header length counts everything before the first record, 32 + 64 + 1 = 97. The record
    // length below is the deletion flag plus both fields, 1 + 20 + 6 = 27.
    EXPECT_EQ(u8(8) | u8(9) << 8, 97);
    EXPECT_EQ(u8(10) | u8(11) << 8, 27);
    // A field name fills 11 bytes, padded with NULs. The type letter follows at offset 11 of the
    // descriptor and the length is at offset 16.
    EXPECT_EQ(dbf.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(dbf[32 + 11], 'C');
    EXPECT_EQ(u8(32 + 16), 20);
    EXPECT_EQ(dbf.substr(64, 6), std::string("SCORE\0", 6));
    EXPECT_EQ(dbf[64 + 11], 'N');
    EXPECT_EQ(u8(64 + 16), 6);
    EXPECT_EQ(u8(96), 0x0D);
    EXPECT_EQ(u8(97), 0x1A);

    std::string ndx = tvtest::ReadBytes(Path("PEOPLE.NDX"));
    // Two pages of 512 bytes: the header as page 0 and an empty root as page 1.
    ASSERT_EQ(ndx.size(), 1024u);
    const uint8_t* h = reinterpret_cast<const uint8_t*>(ndx.data());
    EXPECT_EQ(GetLe32(h), 1u);        // root
    EXPECT_EQ(GetLe32(h + 4), 2u);    // pages
    // The update counter. An even value means that no update was cut short; an odd one makes the
    // next open rebuild the index.
    EXPECT_EQ(GetLe32(h + 8), 0u);
    EXPECT_EQ(GetLe16(h + 12), 20);
    // An entry is the key plus 8 bytes, here 28, and 504 is the page less 8 bytes, so 18 keys fit.
    EXPECT_EQ(GetLe16(h + 14), 504 / 28);
    EXPECT_EQ(GetLe16(h + 16), 0);
    EXPECT_EQ(GetLe32(h + 18), 28u);
    EXPECT_EQ(h[23], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(h + 24), "UPPER(NAME)");
}

TEST_F(DbaseTest, EntrySizesAndKeysPerPageOfTheWorkedExample) {
    struct Case { int keyLength; int entry; int perPage; };
    // The entry is the key length plus 8, rounded up to a multiple of 4, and the keys per page are
    // 504 divided by that, rounded down. For 78: 86 becomes 88, and 504 / 88 gives 5. For 1: 9
    // becomes 12, and 504 / 12 gives 42.
    for (Case c : {Case{78, 88, 5}, Case{30, 40, 12}, Case{24, 32, 15}, Case{28, 36, 14}, Case{1, 12, 42}}) {
        ASSERT_EQ(DbCreateIndex(Path("K").c_str(), c.keyLength, 'C', 0, "X"), 0);
        std::string ndx = tvtest::ReadBytes(Path("K.NDX"));
        const uint8_t* h = reinterpret_cast<const uint8_t*>(ndx.data());
        EXPECT_EQ(int(GetLe32(h + 18)), c.entry) << c.keyLength;
        EXPECT_EQ(GetLe16(h + 14), c.perPage) << c.keyLength;
    }
    // Both lengths lie just outside what is accepted: an empty key, and one byte more than 100.
    EXPECT_EQ(DbCreateIndex(Path("K").c_str(), 0, 'C', 0, "X"), -1);
    EXPECT_EQ(DbCreateIndex(Path("K").c_str(), 101, 'C', 0, "X"), -1);
}

TEST_F(DbaseTest, LookupsAndStepsFollowBytewiseBlankFilledOrder) {
    CreatePair("P");
    int16_t data, ix = OpenPair("P", &data);
    // A blank sorts before digits and letters: "AB" < "AB1" < "ABC" < "B".
    for (const char* n : {"ABC", "B", "AB", "AB1", "a b"}) ASSERT_GT(Put(data, ix, n, 1), 0);
    std::vector<std::string> order;
    char key[21] = "";
    for (int32_t r = DbFirst(ix, key); r > 0; r = DbNext(ix, key)) order.push_back(key);
    // "a b" comes first because its key is upper-cased to "A B" and a blank sorts before the B of
    // "AB".
    EXPECT_EQ(order, (std::vector<std::string>{Key20("A B"), Key20("AB"), Key20("AB1"), Key20("ABC"), Key20("B")}));
    std::vector<std::string> back;
    for (int32_t r = DbLast(ix, key); r > 0; r = DbPrev(ix, key)) back.push_back(key);
    EXPECT_EQ(back, (std::vector<std::string>(order.rbegin(), order.rend())));

    // The key goes in without its padding; the seek fills it with blanks and hands back the full
    // 20 bytes.
    strcpy(key, "AB");
    EXPECT_GT(DbSeek(ix, key), 0);
    EXPECT_EQ(dbError.code, kDbOk);
    EXPECT_EQ(std::string(key), Key20("AB"));
    // No such key exists, so the seek lands on the next higher one, "AB1", and overwrites the
    // buffer with it. The result is still a record number; only the error code tells an inexact
    // hit from an exact one.
    strcpy(key, "AB0");
    EXPECT_GT(DbSeek(ix, key), 0);
    EXPECT_EQ(dbError.code, kDbInexact);
    EXPECT_EQ(std::string(key), Key20("AB1"));
    // "C" lies after the last key "B", so there is nothing at or after it.
    strcpy(key, "C");
    EXPECT_EQ(DbSeek(ix, key), -1);
    EXPECT_EQ(dbError.code, kDbNoEntry);

    // Replacing keeps one record; fetch reads it into the record buffer.
    EXPECT_EQ(Put(data, ix, "AB", 7), 3);
    // "AB" was the third name put, so it must keep record 3, and the record count below must stay
    // at 5.
    strcpy(key, "AB");
    ASSERT_EQ(DbFetch(ix, DbStep::AtOrAfter, key), 3);
    EXPECT_EQ(RecordText(data), "AB|7");
    EXPECT_EQ(DbRecordCount(data), 5);
    EXPECT_EQ(DbRemove(ix, Key20("AB").c_str()), 0);
    EXPECT_EQ(DbRemove(ix, Key20("AB").c_str()), -1);
    EXPECT_EQ(dbError.code, kDbNoEntry);
    // Removal takes the entry out of the index but leaves the record in the data file, marked with
    // '*'. That is why record 3 can still be read while the index is down to 4 entries.
    ASSERT_EQ(DbReadRecord(data, 3), 0);
    EXPECT_EQ(DbTable(data)->record[0], '*');
    EXPECT_EQ(DbCheckIndex(ix), 4) << dbError.text;
}

TEST_F(DbaseTest, DosNamesFindTheFilesInAnyLetterCaseOnAMappedDrive) {
    CreatePair("SCORES");
    // The drive mapping is read from the environment by LoadSettings, so it needs a reload after
    // the change and another after the unset. The checks between are EXPECT and not ASSERT, so a
    // failure still reaches the lines that restore it.
    setenv("TV_DRIVE_D", dir.c_str(), 1);
    pc::LoadSettings();
    int16_t data = DbOpenData("d:\\scores");
    EXPECT_GE(data, 0) << dbError.text;
    EXPECT_GE(DbOpenIndex("D:Scores", data), 0) << dbError.text;
    unsetenv("TV_DRIVE_D");
    pc::LoadSettings();
}

// Random inserts, replacements and deletes against a std::map model; the
// whole tree is walked after every step, and a full walk in both directions
// matches the model now and then. Small keys give deep trees quickly.
TEST_F(DbaseTest, RandomWritesAndDeletesKeepTheTreeValid) {
    // A 4-byte key makes a 12-byte entry, 42 to a page, so the up to 700 keys used here cannot fit
    // in one page.
    DbFieldDef fields[1] = {{"K", 'C', 4, 0}};
    ASSERT_EQ(DbCreateData(Path("R").c_str(), 1, fields), 0);
    ASSERT_EQ(DbCreateIndex(Path("R").c_str(), 4, 'C', 0, "UPPER(K)"), 0);
    int16_t data, ix = OpenPair("R", &data);
    // The fixed seed makes each run repeat the same steps, so a step number in a failure message
    // can be reached again.
    std::mt19937 rng(1234);
    std::map<std::string, int32_t> model;
    const DbTableInfo* t = DbTable(data);
    auto keyOf = [](int v) {
        char k[5];
        snprintf(k, sizeof k, "%04d", v);
        return std::string(k);
    };
    // Steps 0 to 499 insert in about three draws of four, steps 500 to 999 in about one of four,
    // and so on in turn.
    for (int step = 0; step < 3000; ++step) {
        // Phases that grow and shrink the tree, so pages split and empty.
        bool grow = (step / 500) % 2 == 0 ? rng() % 4 != 0 : rng() % 4 == 0;
        std::string k = keyOf(int(rng() % 700));
        // With an empty model there is nothing to delete, so the step inserts whatever was drawn.
        if (grow || model.empty()) {
            memcpy(t->record + 1, k.data(), 4);
            int32_t r = DbPut(ix, k.c_str());
            ASSERT_GT(r, 0) << dbError.text;
            // Putting a key that is already there must reuse its record. For a new key the model
            // takes whatever number the library chose.
            if (model.count(k)) {
                ASSERT_EQ(model[k], r);
            }
            model[k] = r;
        } else {
            // The drawn key may not exist, so the next higher one is deleted, or the lowest when
            // there is none higher. A delete step thus names an existing key and has to succeed.
            auto it = model.lower_bound(k);
            if (it == model.end()) it = model.begin();
            ASSERT_EQ(DbRemove(ix, it->first.c_str()), 0) << dbError.text;
            model.erase(it);
        }
        ASSERT_EQ(DbCheckIndex(ix), int32_t(model.size())) << "step " << step << ": " << dbError.text;
        if (step % 250 == 0 || step == 2999) {
            char key[5] = "";
            // The model is stepped along with the index. The check inside the loop catches extra
            // or misplaced entries, the one after it catches entries that the walk missed.
            auto m = model.begin();
            for (int32_t r = DbFirst(ix, key); r > 0; r = DbNext(ix, key), ++m) {
                ASSERT_NE(m, model.end());
                ASSERT_EQ(std::string(key), m->first);
                ASSERT_EQ(r, m->second);
            }
            ASSERT_EQ(m, model.end());
            auto b = model.rbegin();
            for (int32_t r = DbLast(ix, key); r > 0; r = DbPrev(ix, key), ++b) ASSERT_EQ(std::string(key), b->first);
            ASSERT_EQ(b, model.rend());
            for (int probe = 0; probe < 50; ++probe) {
                // Keys go up to 0699 but probes up to 0719, so some seeks run past the last key
                // and must answer -1 as lower_bound gives end().
                std::string p = keyOf(int(rng() % 720));
                char s[5];
                memcpy(s, p.c_str(), 5);
                int32_t r = DbSeek(ix, s);
                auto want = model.lower_bound(p);
                if (want == model.end()) {
                    ASSERT_EQ(r, -1);
                } else {
                    ASSERT_EQ(r, want->second);
                    ASSERT_EQ(std::string(s), want->first);
                }
            }
        }
    }
    // A rebuild gives the same entries in a compact tree.
    ASSERT_EQ(DbReindex(ix), 0);
    EXPECT_EQ(DbCheckIndex(ix), int32_t(model.size()));
}

// An update cut short (the counter left odd) is rebuilt by the next OPEN
// from the data file, with a log line.
TEST_F(DbaseTest, AnUnfinishedUpdateIsRebuiltAtOpen) {
    CreatePair("C");
    int16_t data, ix = OpenPair("C", &data);
    // These take records 1 to 40, which makes the late record number 41.
    for (int i = 0; i < 40; ++i) ASSERT_GT(Put(data, ix, "N" + std::to_string(i), i), 0);
    ResetDbase();
    // A writer died after counting its record but before adding its key.
    std::string dbf = tvtest::ReadBytes(Path("C.DBF"));
    // A whole 27-byte record: blank flag, 20 bytes of name, 6 of score.
    std::string rec = " " + Key20("LATE") + "    99";
    // Inserted before the last byte, so the 1Ah end mark stays at the end.
    dbf.insert(dbf.size() - 1, rec);
    uint8_t* count = reinterpret_cast<uint8_t*>(dbf.data()) + 4;
    PutLe32(count, GetLe32(count) + 1);
    tvtest::WriteBytes(Path("C.DBF"), dbf);
    std::string ndx = tvtest::ReadBytes(Path("C.NDX"));
    // Setting the lowest bit makes the counter odd, as a writer leaves it in the middle of an
    // update.
    ndx[8] = char(ndx[8] | 1);
    tvtest::WriteBytes(Path("C.NDX"), ndx);
    logLines.clear();
    ix = OpenPair("C", &data);
    ASSERT_GE(ix, 0);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("C.NDX"), std::string::npos) << logLines[0];
    // The index file never held "LATE", so a count of 41 shows that the rebuild read the data file
    // and did not just reset the counter.
    EXPECT_EQ(DbCheckIndex(ix), 41);
    char key[21] = "LATE";
    EXPECT_EQ(DbFetch(ix, DbStep::AtOrAfter, key), 41);
    EXPECT_EQ(RecordText(data), "LATE|99");
}

TEST_F(DbaseTest, RecordsAfterTheCountAreCutAtOpen) {
    CreatePair("T");
    std::string dbf = tvtest::ReadBytes(Path("T.DBF"));
    dbf.pop_back();
    // 23 of 27 bytes, put where the end mark was; the count in the header stays 0.
    dbf += " " + Key20("HALF") + "  ";   // half a record, never counted
    tvtest::WriteBytes(Path("T.DBF"), dbf);
    int16_t data, ix = OpenPair("T", &data);
    ASSERT_GE(ix, 0);
    // Back to the size of an empty file, 97 bytes of header and the end mark. The next record then
    // becomes number 1, in the place where the half record stood.
    EXPECT_EQ(tvtest::ReadBytes(Path("T.DBF")).size(), 98u);
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(Put(data, ix, "NEXT", 1), 1);
}

// Damaged or foreign files: open or the operation fails with a log line,
// nothing is written outside the files, nothing hangs.
TEST_F(DbaseTest, DamagedFilesFailWithALogLine) {
    CreatePair("G");
    int16_t data, ix = OpenPair("G", &data);
    // 7919 shares no factor with 1000, so the 200 keys are distinct and arrive out of order: K0,
    // K919, K838, K757. At 18 keys a page they need at least 12 pages, so the root has child pages
    // to damage.
    for (int i = 0; i < 200; ++i) ASSERT_GT(Put(data, ix, "K" + std::to_string(i * 7919 % 1000), i), 0);
    ResetDbase();
    const std::string goodDbf = tvtest::ReadBytes(Path("G.DBF"));
    const std::string goodNdx = tvtest::ReadBytes(Path("G.NDX"));
    auto put32 = [](std::string& s, size_t at, uint32_t v) { PutLe32(reinterpret_cast<uint8_t*>(s.data()) + at, v); };
    auto put16 = [](std::string& s, size_t at, uint16_t v) { PutLe16(reinterpret_cast<uint8_t*>(s.data()) + at, v); };
    // Pages are 512 bytes, so the root starts at root * 512. Its key count comes first and its
    // first child page number follows at offset 4.
    uint32_t root = GetLe32(reinterpret_cast<const uint8_t*>(goodNdx.data()));
    // openFails marks damage that is refused even with a sound key expression. The other cases are
    // damage to the index that a rebuild from the data file can mend, so the loop opens those
    // twice, first with the rebuild blocked and then with it possible.
    struct Case {
        const char* what;
        std::function<void(std::string& dbf, std::string& ndx)> damage;
        bool openFails;   // else a walk fails after opening
    };
    std::vector<Case> cases = {
        {"truncated data file", [](std::string& d, std::string&) { d.resize(d.size() / 2); }, true},
        {"record length lies", [&](std::string& d, std::string&) { put16(d, 10, 30); }, true},
        {"header length lies", [&](std::string& d, std::string&) { put16(d, 8, 20); }, true},
        {"count beyond the file", [&](std::string& d, std::string&) { put32(d, 4, 100000); }, true},
        {"not a data file", [](std::string& d, std::string&) { d[0] = 'X'; }, true},
        {"key length 0", [&](std::string&, std::string& n) { put16(n, 12, 0); }, true},
        {"key length 300", [&](std::string&, std::string& n) { put16(n, 12, 300); }, true},
        {"root beyond the pages", [&](std::string&, std::string& n) { put32(n, 0, 5000); }, true},
        // A page count the file does not hold: its cache takes no gigabytes.
        {"page count beyond the file", [&](std::string&, std::string& n) { put32(n, 4, 0x7FFFF0); }, false},
        {"truncated index", [&](std::string&, std::string& n) { n.resize(n.size() - 700); }, false},
        {"child page out of range", [&](std::string&, std::string& n) { put32(n, root * 512 + 4, 77777); }, false},
        {"loop of pages", [&](std::string&, std::string& n) { put32(n, root * 512 + 4, root); }, false},
        {"key count out of range", [&](std::string&, std::string& n) { put32(n, root * 512, 9999); }, false},
    };
    for (const Case& c : cases) {
        // Each case damages fresh copies, so no damage carries over to the next one.
        std::string dbf = goodDbf, ndx = goodNdx;
        c.damage(dbf, ndx);
        tvtest::WriteBytes(Path("G.DBF"), dbf);
        tvtest::WriteBytes(Path("G.NDX"), ndx);
        // The key expression cannot be rebuilt from here: a damaged tree stays a failure.
        if (!c.openFails) {
            std::string broken = ndx;
            // The same length as "UPPER(NAME)", 11 characters and the NUL, so only the field name
            // changes. The data file has no field NOPE to build keys from.
            memcpy(broken.data() + 24, "UPPER(NOPE)", 12);
            tvtest::WriteBytes(Path("G.NDX"), broken);
        }
        logLines.clear();
        int16_t d = DbOpenData(Path("G").c_str());
        // When the data file is refused the index is not tried, so either way a single log line is
        // expected.
        int16_t x = d >= 0 ? DbOpenIndex(Path("G").c_str(), d) : -1;
        EXPECT_EQ(x, -1) << c.what;
        EXPECT_EQ(logLines.size(), 1u) << c.what;
        ResetDbase();
        // With the expression intact, an inconsistent tree is rebuilt at open.
        if (!c.openFails) {
            tvtest::WriteBytes(Path("G.NDX"), ndx);
            logLines.clear();
            d = DbOpenData(Path("G").c_str());
            x = DbOpenIndex(Path("G").c_str(), d);
            EXPECT_GE(x, 0) << c.what << ": " << dbError.text;
            // All 200 records are back in the index, whatever the damaged pages held.
            EXPECT_EQ(DbCheckIndex(x), 200) << c.what;
            EXPECT_EQ(logLines.size(), 1u) << c.what;
            ResetDbase();
        }
        // Neither the refused opens nor the rebuild may make the data file longer than the larger
        // of its damaged and sound images.
        EXPECT_LE(tvtest::ReadBytes(Path("G.DBF")).size(), std::max(dbf.size(), goodDbf.size())) << c.what;
    }
}

// Another node holding the lock too long: the operation gives up after the
// bounded wait instead of hanging.
TEST_F(DbaseTest, ALockHeldTooLongFailsAfterTheWait) {
    CreatePair("L");
    int16_t data, ix = OpenPair("L", &data);
    ASSERT_GT(Put(data, ix, "ONE", 1), 0);
    // A descriptor of its own plays the other node. An F_OFD_SETLK lock belongs to this open file
    // and not to the process, so it blocks the library although both run in one process.
    int other = open(Path("L.NDX").c_str(), O_RDWR);
    // Zeroed because F_OFD_SETLK demands l_pid 0; l_whence 0 also makes l_start count from the
    // start of the file.
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_start = off_t(kDbLockBase);
    fl.l_len = 1;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
    dbOptions.lockWaitMs = 100;
    char key[21] = "ONE";
    EXPECT_EQ(DbFetch(ix, DbStep::AtOrAfter, key), -1);
    EXPECT_EQ(dbError.code, kDbBusy);
    EXPECT_EQ(Put(data, ix, "TWO", 2), -1);
    EXPECT_EQ(dbError.code, kDbBusy);
    EXPECT_FALSE(logLines.empty());
    // Closing the only descriptor of this open file releases its lock. The put then gets record 2,
    // so the one that failed as busy used up no number.
    close(other);
    EXPECT_EQ(Put(data, ix, "TWO", 2), 2);
}

}  // namespace

namespace {

// A data file written by python3-dbf, indexed and read by this library.
TEST_F(DbaseTest, ReadsADataFileWrittenByPythonDbf) {
    std::string script =
        "import dbf\n"
        "t = dbf.Table('" + Path("FOREIGN.DBF") + "', 'who C(12); pts N(5,0)', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for w, p in [('mallory', 5), ('alice', 1), ('trent', 4), ('bob', 2)]:\n"
        "    t.append((w, p))\n"
        "t.close()\n";
    tvtest::WriteBytes(Path("make.py"), script);
    int status = 0;
    std::string out = tvtest::Shell("/usr/bin/python3 " + Path("make.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // The index starts empty beside a data file that already has records; DbReindex below fills
    // it. Its key length matches the 12 bytes of the field WHO.
    ASSERT_EQ(DbCreateIndex(Path("FOREIGN").c_str(), 12, 'C', 0, "UPPER(WHO)"), 0);
    int16_t data = DbOpenData(Path("FOREIGN").c_str());
    ASSERT_GE(data, 0) << dbError.text;
    int16_t ix = DbOpenIndex(Path("FOREIGN").c_str(), data);
    ASSERT_GE(ix, 0) << dbError.text;
    ASSERT_EQ(DbReindex(ix), 0) << dbError.text;
    // The deletion flag and the 12 bytes of the name come before it. The name is found although it
    // is given in lower case.
    EXPECT_EQ(DbFieldOffset(data, "pts"), 13);
    std::vector<std::string> seen;
    char key[13] = "";
    // DbFetch also loads the record, so the score read from the buffer belongs to the key just
    // returned.
    for (int32_t r = DbFetch(ix, DbStep::First, key); r > 0; r = DbFetch(ix, DbStep::After, key)) {
        const DbTableInfo* t = DbTable(data);
        seen.push_back(std::string(key) + "|" + std::string(reinterpret_cast<char*>(t->record + 13), 5));
    }
    // The names were stored in lower case and unsorted; the capitals come from UPPER(WHO) and the
    // order from the index.
    EXPECT_EQ(seen, (std::vector<std::string>{"ALICE       |    1", "BOB         |    2", "MALLORY     |    5",
                                               "TRENT       |    4"}));
}

}  // namespace

namespace {

// Random bytes spoiled in a sound pair: whatever the open and the
// operations after it answer, nothing crashes, hangs or grows the files
// beyond what the operations themselves add.
TEST_F(DbaseTest, RandomlySpoiledFilesNeverCrash) {
    CreatePair("F");
    int16_t data, ix = OpenPair("F", &data);
    // 37 shares no factor with 1000, so these are 300 distinct keys.
    for (int i = 0; i < 300; ++i) ASSERT_GT(Put(data, ix, "R" + std::to_string(i * 37 % 1000), i), 0);
    ResetDbase();
    const std::string goodDbf = tvtest::ReadBytes(Path("F.DBF"));
    const std::string goodNdx = tvtest::ReadBytes(Path("F.NDX"));
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string dbf = goodDbf, ndx = goodNdx;
        int flips = 1 + int(rng() % 6);
        for (int f = 0; f < flips; ++f) {
            bool inIndex = rng() % 4 != 0;
            std::string& s = inIndex ? ndx : dbf;
            // Mostly the headers and page starts, where the numbers are.
            size_t at = rng() % 2 ? (rng() % 24) + (inIndex ? 512 * (rng() % (s.size() / 512)) : 0) : rng() % s.size();
            // Half the positions fall in the first 24 bytes of the data file or of a random index
            // page, for page 3 bytes 1536 to 1559; the rest fall anywhere. One value in three is
            // FFh, which makes numbers very large.
            s[at % s.size()] = char(rng() % 3 == 0 ? 0xFF : rng());
        }
        // In about one round of eight the index is also cut to a random length, which can be 0.
        if (rng() % 8 == 0) ndx.resize(rng() % ndx.size());
        tvtest::WriteBytes(Path("F.DBF"), dbf);
        tvtest::WriteBytes(Path("F.NDX"), ndx);
        int16_t d = DbOpenData(Path("F").c_str());
        int16_t x = d >= 0 ? DbOpenIndex(Path("F").c_str(), d) : -1;
        if (x >= 0) {
            char key[21] = "";
            // Both walks share this counter, the forward one stopping at 2000 and the backward one
            // at 4000, so a chain that runs in a ring ends too. The sound pair would take 300
            // steps each way.
            int steps = 0;
            for (int32_t r = DbFetch(x, DbStep::First, key); r > 0 && steps < 2000; r = DbFetch(x, DbStep::After, key))
                ++steps;
            for (int32_t r = DbFetch(x, DbStep::Last, key); r > 0 && steps < 4000; r = DbFetch(x, DbStep::Before, key))
                ++steps;
            EXPECT_LT(steps, 4000) << "round " << round;
            // Fetches mixed with puts and removals on the spoiled tree. Their answers are ignored,
            // since failing is allowed here and only crashing or hanging is not.
            for (int k = 0; k < 20; ++k) {
                std::string name = "R" + std::to_string(rng() % 1000);
                strcpy(key, Key20(name).c_str());
                DbFetch(x, DbStep::AtOrAfter, key);
                if (k % 3 == 0) Put(d, x, name, k);
                if (k % 3 == 1) DbRemove(x, Key20(name).c_str());
            }
            DbCheckIndex(x);
        }
        ResetDbase();
    }
}

}  // namespace
