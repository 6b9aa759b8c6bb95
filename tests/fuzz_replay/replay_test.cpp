// Every input of the fuzz targets' seed corpus and every crash reproducer
// found by fuzzing (fuzz/corpus/TARGET, fuzz/crashes/TARGET) run through its
// target once: none may crash, trip a sanitizer or hang.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_support.h"

#define FUZZ_ENTRIES(t)                                               \
    extern "C" int FuzzOne_##t(const uint8_t* data, size_t size);     \
    extern "C" int FuzzInit_##t(int* argc, char*** argv);
FUZZ_ENTRIES(script)
FUZZ_ENTRIES(pcboard_files)
FUZZ_ENTRIES(line)
FUZZ_ENTRIES(dbase)

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

struct Target {
    const char* name;
    int (*init)(int*, char***);
    int (*one)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"script", FuzzInit_script, FuzzOne_script},
    {"pcboard_files", FuzzInit_pcboard_files, FuzzOne_pcboard_files},
    {"line", FuzzInit_line, FuzzOne_line},
    {"dbase", FuzzInit_dbase, FuzzOne_dbase},
};

class FuzzReplayTest : public ::testing::TestWithParam<Target> {};

}  // namespace

TEST_P(FuzzReplayTest, SeedsAndCrashReproducersRunThrough) {
    const Target& t = GetParam();
    // Read first: the targets work in a scratch directory of their own.
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* kind : {"corpus", "crashes"})
        for (const std::string& f : FilesIn(std::string(TV_FUZZ_DIR) + "/" + kind + "/" + t.name))
            inputs.emplace_back(f, ReadAll(f));
    ASSERT_FALSE(inputs.empty()) << "no seeds for " << t.name;
    t.init(nullptr, nullptr);
    for (const auto& [path, bytes] : inputs) {
        SCOPED_TRACE(path);
        EXPECT_EQ(t.one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
    fuzz::ResetAll();   // what the last input left is given back
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

// The scratch directory goes with what a run left in it, files and folders,
// so runs of the targets and of this test leave nothing behind.
TEST(FuzzScratchTest, IsRemovedWithWhatARunLeft) {
    fuzz::Init();
    const std::string dir = fuzz::Scratch();
    const uint8_t byte = 'x';
    fuzz::WriteScratchFile("LEFT.TXT", &byte, 1);
    ASSERT_EQ(mkdir((dir + "SUB").c_str(), 0755), 0);
    fuzz::WriteScratchFile("SUB/DEEP.TXT", &byte, 1);
    fuzz::RemoveScratch();
    struct stat st;
    EXPECT_NE(stat(dir.c_str(), &st), 0);
    fuzz::Init();   // a new one for what runs next
    EXPECT_NE(fuzz::Scratch(), dir);
    EXPECT_EQ(stat(fuzz::Scratch().c_str(), &st), 0);
}
