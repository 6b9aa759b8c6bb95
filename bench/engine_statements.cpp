// Interpreter speed: statements per second of a loop-heavy script, and the
// cost of a GOTO in a 20-line and a 20,000-line script. Blocks and labels
// are found by scanning, with each answer kept on its line, so the GOTO
// cost must not grow with the script.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/clean_engine.h"
#include "door/door_context.h"
#include "engine/block_search.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/startup.h"
#include "engine/statement_set.h"
#include "platform/cpu.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"

namespace {

std::string scratch;

// Loads text (lines joined by CR LF) and runs it; seconds taken by the run
// alone and the statement lines it ran.
struct RunFigures {
    double seconds;
    uint64_t lines;
    uint64_t scanSteps;
};

RunFigures RunScriptText(const std::string& text) {
    bench::CleanEngine();
    std::string path = scratch + "/bench.scr";
    {
        std::ofstream f(path, std::ios::binary);
        for (char c : text) {
            if (c == '\n') f << '\r';
            f << c;
        }
    }
    LoadScript(path.c_str());
    blockScanSteps = 0;
    auto start = std::chrono::steady_clock::now();
    RunInterpreterLoop();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, interpreter.linesRun, blockScanSteps};
}

// Nested WHILE loops, an IF block and arithmetic: outer * inner iterations.
std::string LoopScript(int outer, int inner) {
    return "VAR I N 5 0\nVAR J N 5 0\nVAR K N 5 0\nVAR S N 9 2\n"
           "WHILE J < " + std::to_string(outer) + "\n"
           "SET I 0\n"
           "LOOP\n"
           "INC I\n"
           "IF I < 10\n"
           "ADD S S 0.5\n"
           "ELSE\n"
           "INC K\n"
           "ENDIF\n"
           "UNTIL I >= " + std::to_string(inner) + "\n"
           "INC J\n"
           "ENDWHILE\n";
}

// A loop of GOTOs between the top of the script and a label at its end,
// with filler lines between them: two GOTOs, an INC and an IF per round.
std::string GotoScript(int lines, int rounds) {
    std::string s = "VAR I N 5 0\n:TOP\nINC I\nIF I > " + std::to_string(rounds) + "\nEXIT\nENDIF\nGOTO FAR\n";
    int filler = lines - 10;
    for (int i = 0; i < filler; ++i) s += (i % 2 ? "CASEHIT\n" : ":L" + std::to_string(i) + "\n");
    s += ":FAR\nGOTO TOP\n";
    return s;
}

// One GOTO from the top to a label at the end, run once: the first jump
// also builds the script's label index.
std::string ColdGotoScript(int lines) {
    std::string s = "GOTO FAR\n";
    for (int i = 0; i < lines - 3; ++i) s += (i % 2 ? "CASEHIT\n" : ":L" + std::to_string(i) + "\n");
    s += ":FAR\nEXIT\n";
    return s;
}

}  // namespace

int main() {
    InstallStatements();
    char tmpl[] = "/tmp/tv_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    scratch = tmpl;

    RunFigures loop = RunScriptText(LoopScript(300, 1000));
    std::printf("engine_statements: loop-heavy script: %llu statements in %.3f s, %.0f statements/s\n",
                static_cast<unsigned long long>(loop.lines), loop.seconds, double(loop.lines) / loop.seconds);

    const int kRounds = 30000;
    double perRound[2] = {0, 0};
    int sizes[2] = {20, 20000};
    for (int i = 0; i < 2; ++i) {
        RunFigures r = RunScriptText(GotoScript(sizes[i], kRounds));
        perRound[i] = r.seconds / kRounds;
        std::printf("engine_statements: GOTO loop in a %d-line script: %.0f ns per round "
                    "(INC, IF, 2 GOTOs), %.0f ns per statement, %llu scan steps in all\n",
                    sizes[i], perRound[i] * 1e9, r.seconds * 1e9 / double(r.lines),
                    static_cast<unsigned long long>(r.scanSteps));
    }
    std::printf("engine_statements: GOTO round, 20,000 lines against 20 lines: %.2f times\n",
                perRound[1] / perRound[0]);
    for (int size : sizes) {
        RunFigures r = RunScriptText(ColdGotoScript(size));
        std::printf("engine_statements: first GOTO in a %d-line script (builds the label index): %.1f us\n",
                    size, r.seconds * 1e6);
    }

    ResetEngine();
    std::string cmd = "rm -rf '" + scratch + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
