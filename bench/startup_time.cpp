// Start-up: wall time of tolvane on an empty script in a fresh boardkit node
// (a local call, no console), median of N runs (argument, 15 unless given),
// beside /bin/true started the same way. With TV_CLOCK_RATE=1000 the
// prescribed pauses shrink to a few host milliseconds; at rate 1 the banner
// pause of 18 ticks (989 ms) is in the figure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kBin = TV_BUILD_DIR;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds of one run of argv in dir with stdin and stdout on /dev/null.
double RunOnce(const std::string& dir, const std::vector<std::string>& argv) {
    double t = Now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout)) _exit(127);
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return (Now() - t) * 1000;
}

int runs = 15;

double MedianMs(const std::string& dir, const std::vector<std::string>& argv) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) v.push_back(RunOnce(dir, argv));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
    char tmpl[] = "/tmp/tv_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string node = std::string(tmpl) + "/node";
    std::string kit = kBin + "/boardkit";
    if (std::system((kit + " init " + node + " >/dev/null && " + kit + " caller " + node +
                     " --user SYSOP >/dev/null && : > " + node + "/EMPTY.SCR").c_str()) != 0) {
        std::printf("startup_time: boardkit could not make a node\n");
        return 1;
    }
    setenv("TV_DRIVE_P", node.c_str(), 1);
    setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
    setenv("PCBDRIVE", "P:", 1);
    setenv("PCBDIR", "\\", 1);
    setenv("TV_CONSOLE", "none", 1);
    unsetenv("TV_COM1");
    std::vector<std::string> door = {kBin + "/tolvane", "EMPTY.SCR"};
    double truth = MedianMs(node, {"/bin/true"});
    setenv("TV_CLOCK_RATE", "1000", 1);
    double fast = MedianMs(node, door);
    setenv("TV_CLOCK_RATE", "1", 1);
    double real = MedianMs(node, door);
    std::printf("startup_time: empty script, TV_CLOCK_RATE=1000: %.2f ms wall, median of %d (/bin/true: %.2f ms)\n",
                fast, runs, truth);
    std::printf("startup_time: empty script, TV_CLOCK_RATE=1: %.1f ms wall, of which 989 ms is the banner pause\n", real);
    std::system(("rm -rf " + std::string(tmpl)).c_str());
    return 0;
}
