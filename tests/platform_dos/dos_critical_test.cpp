// A write-protected disk raises INT 24h; Fail makes the call fail with 83.
// The read-only disk is a tmpfs mounted in a private mount namespace of a
// child process, so nothing outside the test sees it.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <vector>

#include "dos_calls.h"

using namespace dostest;

namespace {

struct Seen { uint8_t ah; uint16_t di; };
std::vector<Seen> seen;
void FailHandler(pc::Regs& r) {
    seen.push_back({r.ah(), r.di});
    r.setAl(3);
}
int retries = 0;
void RetryHandler(pc::Regs& r) {
    ++retries;
    r.setAl(1);
}

// Child: 0 all as expected, 77 no private mount possible here, else the
// number of the first check that went wrong.
int WriteProtectedChecks(const std::string& disk) {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (mount("none", disk.c_str(), "tmpfs", 0, nullptr) != 0) return 77;
    Spit(disk + "/BOARD.DAT", "kept");
    if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 77;

    pc::ResetMachine();
    pc::SetVector(0x24, FailHandler);
    std::string file = disk + "/BOARD.DAT";
    if (Open(file, RW | DenyNone) != -83) return 1;
    if (seen.size() != 1 || (seen[0].di & 0xFF) != 0x00) return 2;   // write protect
    if (!(seen[0].ah & 0x10) || (seen[0].ah & 0x80)) return 3;       // retry allowed, a disk
    if (LastError().code != 83) return 4;
    if (Create(disk + "/NEW.DAT") != -83) return 5;
    if (seen.size() != 2) return 6;
    int h = Open(file, R | DenyNone);
    if (h < 5) return 7;
    char buf[8];
    if (Read(h, buf, 8) != 4) return 8;
    Close(h);
    pc::SetVector(0x24, nullptr);
    if (Open(file, W | DenyNone) != -83) return 9;   // no handler: fail as well
    pc::SetVector(0x24, FailHandler);
    if (Status(Dos(Call(0x41, 0, file.c_str()))) != -83) return 10;   // delete goes the same way
    if (seen.size() != 3 || (seen[2].di & 0xFF) != 0x00) return 11;
    pc::SetVector(0x24, RetryHandler);
    if (Open(file, W | DenyNone) != -83) return 12;   // a handler that always retries is not obeyed for ever
    if (retries != 9) return 13;
    return 0;
}

TEST_F(DosTest, WriteProtectedDiskRaisesACriticalError) {
    std::string disk = Path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(WriteProtectedChecks(disk));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "first failing check";
}

}  // namespace
