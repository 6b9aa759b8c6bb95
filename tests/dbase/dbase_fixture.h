// Shared by the dBASE library tests: a scratch directory, a logged pair of
// files (NAME C 20, SCORE N 6, key NAME), log lines captured from the library.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements/data/dbase_files.h"
#include "tests/support/host_files.h"

class DbaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // Creates base.DBF and base.NDX with NAME C 20 and SCORE N 6, keyed on NAME.
    void CreatePair(const std::string& base);
    // Opens the pair; the index handle (the data handle in data).
    int16_t OpenPair(const std::string& base, int16_t* data = nullptr);
    // Puts a record under key name (upper-cased into the key) with score.
    int32_t Put(int16_t data, int16_t index, const std::string& name, int score);
    // The record's fields as "NAME|SCORE" (the record buffer of the index's data file).
    std::string RecordText(int16_t data);

    static std::vector<std::string> logLines;
    std::string dir;
    tvtest::ScratchDir scratch;
};
