// Interpreter speed against two other interpreters: the counting loop of
// countloop.scr run in process, and the same loop in countloop.tcl
// (tclsh) and countloop.sh (bash) run as programs. Prints loop rounds
// per second of each and the ratios. Each figure is the median of 7 runs;
// the three take turns, so that a change in the machine's load between runs
// falls on all of them alike.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/clean_engine.h"
#include "door/door_context.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/startup.h"
#include "engine/statement_set.h"
#include "platform/cpu.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"

namespace {

const std::string kDir = TV_BENCH_DIR;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds of one in-process run of the loop script.
double RunLoopScript() {
    bench::CleanEngine();
    LoadScript((kDir + "/countloop.scr").c_str());
    double t = Now();
    RunInterpreterLoop();
    double s = Now() - t;
    if (interpreter.linesRun < 3) std::fprintf(stderr, "interpreter_loop: the script ran %llu lines\n", static_cast<unsigned long long>(interpreter.linesRun));
    return s;
}

// Seconds of one run of a program over a file of this directory; < 0 when
// the program is missing or fails.
double RunProgram(const char* program, const char* file) {
    std::string cmd = std::string(program) + " " + kDir + "/" + file + " >/dev/null 2>&1";
    double t = Now();
    int rc = std::system(cmd.c_str());
    double s = Now() - t;
    return rc == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    InstallStatements();
    long inner = 30000;
    long outer = argc > 1 ? std::atol(argv[1]) : 100;
    long shellOuter = outer / 10 > 0 ? outer / 10 : 1;   // bash is slow: fewer rounds for its rate
    long rounds = inner * outer, shellRounds = inner * shellOuter;
    setenv("TV_LOOP_N", std::to_string(inner).c_str(), 1);
    std::vector<double> ours, tcl, sh;
    for (int i = 0; i < 7; ++i) {
        setenv("TV_LOOP_OUTER", std::to_string(outer).c_str(), 1);
        ours.push_back(RunLoopScript());
        tcl.push_back(RunProgram("tclsh", "countloop.tcl"));
        setenv("TV_LOOP_OUTER", std::to_string(shellOuter).c_str(), 1);
        sh.push_back(RunProgram("bash", "countloop.sh"));
    }
    double rOurs = double(rounds) / Median(ours);
    double tTcl = Median(tcl), tSh = Median(sh);
    std::printf("interpreter_loop: %ld rounds (WHILE, INC, ENDWHILE): %.0f rounds/s, %.1f ns a round\n",
                rounds, rOurs, Median(ours) * 1e9 / double(rounds));
    if (tTcl > 0) {
        double rTcl = double(rounds) / tTcl;
        std::printf("interpreter_loop: tclsh: %.0f rounds/s; tolvane / tclsh = %.2f\n", rTcl, rOurs / rTcl);
    } else {
        std::printf("interpreter_loop: tclsh not run\n");
    }
    if (tSh > 0) {
        double rSh = double(shellRounds) / tSh;
        std::printf("interpreter_loop: bash: %.0f rounds/s; tolvane / bash = %.2f\n", rSh, rOurs / rSh);
    } else {
        std::printf("interpreter_loop: bash not run\n");
    }
    return 0;
}
