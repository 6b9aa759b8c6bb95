// The message base writer: posts of a three-line message into one base,
// first by one process alone, then by 8 and by 32 processes at once (each
// its own emulated PC, as nodes are), so the cost of waiting for the base's
// lock shows. Prints posts per second and the longest single post. Files in
// a scratch directory under /tmp.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "statements/bbs/message_base.h"
#include "util/dos_file.h"
#include "util/numbers.h"

namespace {

constexpr int kTotalPosts = 16000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void NewBase(const std::string& base) {
    std::vector<uint8_t> block(kMsgBlockBytes, ' ');
    LongToMbf(&block[0], 0);
    LongToMbf(&block[4], 1);
    LongToMbf(&block[8], 0);
    FILE* f = std::fopen(base.c_str(), "wb");
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    f = std::fopen((base + ".NDX").c_str(), "wb");
    std::fclose(f);
}

// Posts n messages; the longest post in milliseconds, or -1 on a failure.
double Post(const std::string& base, int n) {
    pc::ResetMachine();
    ResetFileLayer();
    MessagePost post{};
    post.status = ' ';
    std::snprintf(post.to, sizeof post.to, "SYSOP");
    std::snprintf(post.from, sizeof post.from, "BENCH");
    std::snprintf(post.subject, sizeof post.subject, "Throughput");
    std::snprintf(post.date, sizeof post.date, "01-15-93");
    std::snprintf(post.time, sizeof post.time, "09:05");
    AddMessageLine(post, "The first line of a short message, as a caller types one.");
    AddMessageLine(post, "A second line.");
    AddMessageLine(post, "");
    AddMessageTag(post);
    double longest = 0;
    for (int i = 0; i < n; ++i) {
        auto start = std::chrono::steady_clock::now();
        PostResult r;
        if (PostMessage(base.c_str(), post, 60000, r) != 0) {
            std::fprintf(stderr, "post: %s\n", r.error);
            return -1;
        }
        longest = std::max(longest, Seconds(start) * 1000);
    }
    return longest;
}

void Run(const std::string& dir, int processes) {
    std::string base = dir + "/BASE" + std::to_string(processes);
    NewBase(base);
    int each = kTotalPosts / processes;
    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> kids;
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    for (int p = 0; p < processes; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            double longest = Post(base, each);
            if (write(fds[1], &longest, sizeof longest) != sizeof longest) _exit(2);
            _exit(longest < 0 ? 1 : 0);
        }
        kids.push_back(pid);
    }
    bool ok = true;
    for (pid_t k : kids) {
        int status = 0;
        waitpid(k, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    double seconds = Seconds(start), longest = 0;
    for (int p = 0; p < processes; ++p) {
        double l = 0;
        if (read(fds[0], &l, sizeof l) == sizeof l) longest = std::max(longest, l);
    }
    close(fds[0]);
    close(fds[1]);
    std::printf("  %2d process%s x %5d posts: %8.0f posts/s, longest post %7.2f ms%s\n", processes,
                processes == 1 ? "  " : "es", each, each * processes / seconds, longest, ok ? "" : "  (FAILED)");
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/tv_bench_msgXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl;
    std::printf("message_posts: %d three-line messages into one base, under its lock\n", kTotalPosts);
    for (int processes : {1, 8, 32}) Run(dir, processes);
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
