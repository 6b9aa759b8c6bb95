/*
 * Prepares the library under test and hides its byte layout from the tests. SetUp resets the
 * machine, the library and the door hooks before it routes log entries into logLines, and TearDown
 * resets the library and hooks before it removes the directory. The helpers share one 27-byte
 * record: flag, 20 name bytes, 6 score bytes.
 */
#include "tests/dbase/dbase_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cpu.h"
#include "util/door_hooks.h"

// Static, so the hook's captureless lambda can reach it.
std::vector<std::string> DbaseTest::logLines;

void DbaseTest::SetUp() {
    pc::ResetMachine();
    ResetDbase();
    ResetDoorHooks();
    logLines.clear();
    doorHooks.logEntry = [](const char* text) { logLines.push_back(text); };
    ASSERT_TRUE(scratch.Make("tvdbase", false));
    dir = scratch.path();
}

void DbaseTest::TearDown() {
    ResetDbase();
    ResetDoorHooks();
    scratch.Remove();
}

void DbaseTest::CreatePair(const std::string& base) {
    DbFieldDef fields[2] = {{"NAME", 'C', 20, 0}, {"SCORE", 'N', 6, 0}};
    ASSERT_EQ(DbCreateData(Path(base).c_str(), 2, fields), 0) << dbError.text;
    ASSERT_EQ(DbCreateIndex(Path(base).c_str(), 20, 'C', 0, "UPPER(NAME)"), 0) << dbError.text;
}

int16_t DbaseTest::OpenPair(const std::string& base, int16_t* data) {
    int16_t d = DbOpenData(Path(base).c_str());
    EXPECT_GE(d, 0) << dbError.text;
    if (d < 0) return -1;
    int16_t x = DbOpenIndex(Path(base).c_str(), d);
    EXPECT_GE(x, 0) << dbError.text;
    if (data) *data = d;
    return x;
}

int32_t DbaseTest::Put(int16_t data, int16_t index, const std::string& name, int score) {
    const DbTableInfo* t = DbTable(data);
    // Blanks also clear the deletion flag in byte 0.
    memset(t->record, ' ', t->recordLength);
    memcpy(t->record + 1, name.data(), std::min<size_t>(name.size(), 20));
    char num[8];
    snprintf(num, sizeof num, "%6d", score);
    memcpy(t->record + 21, num, 6);
    // Name "ab" gives the key "AB" plus 18 blanks, while the record keeps "ab".
    std::string key = name;
    key.resize(20, ' ');
    DbUpperKey(key.data(), 20);
    return DbPut(index, key.c_str());
}

std::string DbaseTest::RecordText(int16_t data) {
    const DbTableInfo* t = DbTable(data);
    std::string name(reinterpret_cast<const char*>(t->record + 1), 20);
    std::string score(reinterpret_cast<const char*>(t->record + 21), 6);
    // For an all-blank name npos + 1 wraps to 0, so everything is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    score.erase(0, score.find_first_not_of(' '));
    return name + "|" + score;
}
