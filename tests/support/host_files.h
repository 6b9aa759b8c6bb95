// Host files and scratch directories for tests. Header-only on purpose: the
// platform tests, which link nothing but their own layer, use it too.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tvtest {

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the file with exactly these bytes.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Text as a DOS editor leaves it: every "\n" becomes CR LF.
inline std::string DosLines(const std::string& text) {
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    return dos;
}

// A new empty directory /tmp/<prefix>XXXXXX; empty when none could be made.
inline std::string MakeScratchDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// Removes a directory and everything below it; entries a test made
// read-only are made writable first so they go too.
inline bool RemoveTree(const std::string& dir) {
    std::string cmd = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    return std::system(cmd.c_str()) == 0;
}

// One test's scratch directory, which the test may make its current one.
// Leave() goes back to the directory the test started in (tests may change
// directory themselves); Remove() deletes the scratch directory.
class ScratchDir {
public:
    // False when the directory could not be made or entered.
    bool Make(const std::string& prefix, bool enter) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        startDir_ = cwd;
        path_ = MakeScratchDir(prefix);
        if (path_.empty()) return false;
        return !enter || chdir(path_.c_str()) == 0;
    }
    bool Leave() const { return startDir_.empty() || chdir(startDir_.c_str()) == 0; }
    bool Remove() const { return path_.empty() || RemoveTree(path_); }

    const std::string& path() const { return path_; }
    const std::string& startDir() const { return startDir_; }

private:
    std::string path_, startDir_;
};

}  // namespace tvtest
