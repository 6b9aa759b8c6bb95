// PCBoard stand-in: `boardkit run`, starting the door as the board's batch
// file does: in the board directory, with PCBoard's variables set.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tools/boardkit.h"

namespace {

bool IsExecutable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindTolvane(const std::string& selfPath) {
    if (const char* named = std::getenv("TV_TOLVANE"); named && *named) return named;
    // Beside boardkit itself: the build directory or an installed bin folder.
    char real[PATH_MAX];
    std::string self = selfPath;
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    if (n > 0) {
        real[n] = 0;
        self = real;
    }
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        std::string beside = self.substr(0, slash + 1) + "tolvane";
        if (IsExecutable(beside)) return beside;
    }
    return "tolvane";   // looked up on PATH
}

int PlanRun(const std::string& dir, const std::string& script, const std::vector<std::string>& extra,
            const std::string& selfPath, RunPlan& plan, std::string& error, const std::string& driveDir) {
    BoardSite site;
    if (AttachBoard(dir, site, error, driveDir) < 0) return -1;
    plan = RunPlan{};
    plan.workDir = site.dir;
    // The door runs in the board directory: a script named relative to
    // where boardkit was started is given by its full path.
    std::string path = script;
    char real[PATH_MAX];
    if (!path.empty() && path[0] != '/' && realpath(path.c_str(), real)) path = real;
    plan.argv.push_back(FindTolvane(selfPath));
    plan.argv.push_back(path);
    plan.argv.insert(plan.argv.end(), extra.begin(), extra.end());
    // PCBOARD.DAT in the current directory wins, so PCBOARD.SYS and
    // USERS.SYS are read from the board directory; the variables are set
    // as a board's batch file sets them all the same.
    if (site.drive) {
        std::string d(1, site.drive);
        plan.env.push_back("TV_DRIVE_" + d + "=" + site.driveDir);
        plan.env.push_back("PCBDAT=" + d + ":\\PCBOARD.DAT");
        plan.env.push_back("PCBDRIVE=" + d + ":");
        plan.env.push_back("PCBDIR=\\");
    } else {
        plan.env.push_back("PCBDAT=" + site.dir + "/PCBOARD.DAT");
    }
    return 0;
}
