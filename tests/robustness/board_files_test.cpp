// Damaged PCBoard files: the door ends with its message and exit code 99
// (PCBOARD.DAT, PCBTEXT), a USERS.SYS message to the caller and code 1, or
// runs as far as it sanely can; never a crash, a sanitizer report or a hang.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/robustness/robust_run.h"

namespace {

class BoardFilesTest : public RobustRunTest {
protected:
    // Bytes at an offset of a file, the file grown with NULs as needed.
    static void Patch(const std::string& path, size_t at, const std::string& bytes) {
        std::string b = ReadBytes(path);
        if (b.size() < at + bytes.size()) b.resize(at + bytes.size(), '\0');
        b.replace(at, bytes.size(), bytes);
        WriteBytes(path, b);
    }
    static void Cut(const std::string& path, size_t size) { WriteBytes(path, ReadBytes(path).substr(0, size)); }
    // A directory where the file was.
    static void MakeDirectory(const std::string& path) {
        unlink(path.c_str());
        mkdir(path.c_str(), 0755);
    }
    static std::string Word(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
    // PCBOARD.DAT of its first n lines.
    static void KeepBoardLines(const std::string& dir, int n) {
        std::string dat = ReadBytes(dir + "/PCBOARD.DAT");
        size_t at = 0;
        for (int i = 0; i < n && at != std::string::npos; ++i) {
            at = dat.find("\r\n", at);
            if (at != std::string::npos) at += 2;
        }
        if (at != std::string::npos) dat.resize(at);
        WriteBytes(dir + "/PCBOARD.DAT", dat);
    }
};

struct Damage {
    std::string name;
    std::function<void(const std::string& dir)> apply;
    std::vector<int> codes;       // exit codes that are a sane end
    std::string message;          // on the local screen (standard error) or to the caller; "" = any
};

class BoardFilesCases : public BoardFilesTest {
protected:
    static void RunCases(const std::vector<Damage>& cases) {
        for (const Damage& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh board, the damage, then a one-line script run there.
            std::string dir = FreshBoard(c.name);
            c.apply(dir);
            RunResult r = RunScriptIn(dir, "TEXT \"hello\"\n");
            EXPECT_TRUE(EndedSanely(r, c.codes));
            if (!c.message.empty()) {
                // The local screen is standard error here; the caller has the line.
                std::string where = PlainText(r.caller) + r.err + r.out;
                EXPECT_NE(where.find(c.message), std::string::npos) << testing::PrintToString(where);
            }
        }
    }
};

TEST_F(BoardFilesCases, BoardConfigEndsWithItsMessage) {
    const std::string dat = "/PCBOARD.DAT";
    std::vector<Damage> cases = {
        {"dat_missing", [&](const std::string& d) { unlink((d + dat).c_str()); }, {99}, "Can't find pcboard.dat"},
        {"dat_empty", [&](const std::string& d) { WriteBytes(d + dat, ""); }, {99},
         "Wrong version of PCBOARD.DAT file"},
        {"dat_garbage", [&](const std::string& d) { WriteBytes(d + dat, RandomBytes(4000, 1)); }, {99},
         "Wrong version of PCBOARD.DAT file"},
        {"dat_directory", [&](const std::string& d) { MakeDirectory(d + dat); }, {99}, "Unable to open PCBOARD.DAT"},
        // Line 1 alone: every other value empty, so the caller log has no name.
        {"dat_one_line", [&](const std::string& d) { KeepBoardLines(d, 1); }, {99},
         "Can't create caller log: []"},
        {"dat_half", [&](const std::string& d) { KeepBoardLines(d, 60); }, {0, 99}, ""},
        {"dat_no_line_ends", [&](const std::string& d) {
             std::string b = ReadBytes(d + dat);
             for (char& ch : b)
                 if (ch == '\r' || ch == '\n') ch = ' ';
             WriteBytes(d + dat, b);
         }, {99}, ""},
        // 14.5 first, then garbage lines of every kind.
        {"dat_garbage_lines", [&](const std::string& d) {
             std::string b = "PCBoard Version 14.5\r\n" + RandomBytes(30000, 2);
             WriteBytes(d + dat, b);
         }, {0, 99}, ""},
        {"dat_long_lines", [&](const std::string& d) {
             std::string b = "PCBoard Version 14.5\r\n";
             for (int i = 0; i < 200; ++i) b += std::string(3000, char('A' + i % 26)) + "\r\n";
             WriteBytes(d + dat, b);
         }, {0, 99}, ""},
        {"dat_numbers_out_of_range", [&](const std::string& d) {
             for (int n : {52, 89, 91, 92, 108, 110, 111, 119, 156, 158, 159})
                 SetBoardLine(d, n, "99999999999999999999");
         }, {0, 99}, ""},
        {"dat_negative_numbers", [&](const std::string& d) {
             for (int n : {89, 91, 92, 108, 110, 111, 119})
                 SetBoardLine(d, n, "-32768");
         }, {0, 99}, ""},
        {"dat_port_names", [&](const std::string& d) { SetBoardLine(d, 52, "PORT65535"); }, {0, 99}, ""},
    };
    RunCases(cases);
}

TEST_F(BoardFilesCases, TextFileEndsWithItsMessage) {
    const std::string text = "/PCBTEXT";
    std::vector<Damage> cases = {
        {"text_missing", [&](const std::string& d) { unlink((d + text).c_str()); }, {99},
         "P:\\PCBTEXT is unavailable!"},
        {"text_empty", [&](const std::string& d) { WriteBytes(d + text, ""); }, {99},
         "P:\\PCBTEXT is the wrong version!   Run MKTXT145 to convert it."},
        {"text_one_record", [&](const std::string& d) { Cut(d + text, 80); }, {99},
         "P:\\PCBTEXT needs to be upgraded!  Run MKTXT145."},
        {"text_one_short", [&](const std::string& d) { Cut(d + text, 49279); }, {99},
         "P:\\PCBTEXT needs to be upgraded!  Run MKTXT145."},
        {"text_garbage", [&](const std::string& d) { WriteBytes(d + text, RandomBytes(49280, 3)); }, {99},
         "P:\\PCBTEXT is the wrong version!"},
        // Right version, every other record garbage (colour codes, no spaces, NULs).
        {"text_garbage_records", [&](const std::string& d) {
             std::string b = ReadBytes(d + text);
             b.replace(80, b.size() - 80, RandomBytes(b.size() - 80, 4));
             WriteBytes(d + text, b);
         }, {0}, ""},
        {"text_language_missing", [&](const std::string& d) { Patch(d + "/PCBOARD.SYS", 80, ".SPA"); }, {99},
         "P:\\PCBTEXT.SPA is unavailable!"},
    };
    RunCases(cases);
}

TEST_F(BoardFilesCases, CallStateFileOfAnySizeRunsOrStopsNamingIt) {
    const std::string sys = "/PCBOARD.SYS";
    std::vector<Damage> cases;
    // 128 and 130 bytes are the short form, 144 and more the long one (of
    // which 144 are read); any other size is a file cut short: a start-up
    // error that names it.
    for (size_t size : {0, 1, 127, 129, 143}) {
        cases.push_back({"sys_size_" + std::to_string(size), [size](const std::string& d) { Cut(d + "/PCBOARD.SYS", size); },
                         {99}, "PCBOARD.SYS is damaged (" + std::to_string(size) + " bytes)"});
    }
    for (size_t size : {130, 145, 200}) {
        cases.push_back({"sys_size_" + std::to_string(size), [size](const std::string& d) { Cut(d + "/PCBOARD.SYS", size); },
                         {0}, ""});
    }
    cases.push_back({"sys_random_128", [&](const std::string& d) { WriteBytes(d + sys, RandomBytes(128, 5)); },
                     {0, 99}, ""});
    cases.push_back({"sys_random_144", [&](const std::string& d) { WriteBytes(d + sys, RandomBytes(144, 6)); },
                     {0, 99}, ""});
    // A caller whose fields hold nonsense: speeds, minutes, node 255 with an
    // extension far out, conference 65535, record number 65535.
    cases.push_back({"sys_wild_fields", [&](const std::string& d) {
                         Patch(d + sys, 13, "ZZZZZ");
                         Patch(d + sys, 18, "99999");
                         Patch(d + sys, 23, Word(0xFFFF));
                         Patch(d + sys, 56, "99:99");
                         Patch(d + sys, 76, Word(0x8000));
                         Patch(d + sys, 78, Word(0x7FFF));
                         Patch(d + sys, 109, Word(0x8000));
                         Patch(d + sys, 111, std::string(1, char(0xFF)));
                         Patch(d + sys, 142, Word(0xFFFF));
                     },
                     {0, 99}, ""});
    cases.push_back({"sys_directory", [&](const std::string& d) { MakeDirectory(d + sys); },
                     {0}, ""});
    RunCases(cases);
}

TEST_F(BoardFilesCases, ConferenceNamesFileMissingOrShort) {
    const std::string names = "/CNAMES.@@@";
    std::vector<Damage> cases = {
        {"cn_missing", [&](const std::string& d) { unlink((d + names).c_str()); }, {2},
         "Can't open CNAMES.@@@ file."},
        {"cn_empty", [&](const std::string& d) { WriteBytes(d + names, ""); }, {0}, "hello"},
        {"cn_header_only", [&](const std::string& d) { Cut(d + names, 2); }, {0}, "hello"},
        {"cn_cut_in_record", [&](const std::string& d) { Cut(d + names, 300); }, {0}, "hello"},
        {"cn_directory", [&](const std::string& d) { MakeDirectory(d + names); }, {0, 2}, ""},
    };
    RunCases(cases);
}

TEST_F(BoardFilesCases, UsersFileProblemsAreToldToTheCaller) {
    const std::string users = "/USERS.SYS";
    std::vector<Damage> cases = {
        {"us_missing", [&](const std::string& d) { unlink((d + users).c_str()); }, {1},
         "Please leave a (C)omment to the sysop that the door has problems with the\r\nUSERS.SYS file."},
        {"us_directory", [&](const std::string& d) { MakeDirectory(d + users); }, {1}, ""},
        {"us_empty", [&](const std::string& d) { WriteBytes(d + users, ""); }, {1}, "Error reading users.sys file"},
        {"us_header_only", [&](const std::string& d) { Cut(d + users, 40); }, {1}, "Error reading users.sys file"},
        {"us_cut_in_record", [&](const std::string& d) { Cut(d + users, 100); }, {1},
         "Error reading users.sys file"},
        {"us_cut_in_flags", [&](const std::string& d) { Cut(d + users, ReadBytes(d + users).size() - 3); }, {1},
         "Error reading users.sys file"},
        {"us_old_version", [&](const std::string& d) { Patch(d + users, 0, Word(1449)); }, {1},
         "Wrong version users.sys"},
        {"us_huge_record", [&](const std::string& d) { Patch(d + users, 6, Word(0xFFFF)); }, {1},
         "Error reading users.sys file"},
        {"us_65535_conferences", [&](const std::string& d) { Patch(d + users, 8, Word(0xFFFF)); }, {1},
         "Error reading users.sys file"},
        {"us_no_conferences", [&](const std::string& d) {
             // No last-read table: the seven 5-byte fields follow the record.
             std::string b = ReadBytes(d + users);
             uint16_t l = uint8_t(b[8]) | uint16_t(uint8_t(b[9]) << 8);
             b.erase(258, l * 4u);
             b.replace(8, 2, Word(0));
             WriteBytes(d + users, b);
         }, {0}, "hello"},
        {"us_random", [&](const std::string& d) { WriteBytes(d + users, RandomBytes(309, 7)); }, {1}, ""},
    };
    RunCases(cases);
}

}  // namespace
