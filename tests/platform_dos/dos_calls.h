// Test helpers: INT 21h calls as a DOS program makes them, and a scratch
// directory that each test gets fresh.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "tests/support/host_files.h"

namespace dostest {

// Open modes: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t R = 0x00, W = 0x01, RW = 0x02;
constexpr uint8_t Compat = 0x00, DenyAll = 0x10, DenyWrite = 0x20, DenyRead = 0x30, DenyNone = 0x40;

inline pc::Regs Call(uint8_t ah, uint8_t al = 0, const void* ptr = nullptr) {
    pc::Regs r;
    r.setAh(ah);
    r.setAl(al);
    r.ptr = const_cast<void*>(ptr);
    return r;
}

inline pc::Regs Dos(pc::Regs r) {
    pc::Int86(0x21, r);
    return r;
}

// Handle or count on success, minus the DOS error code on failure.
inline int Result(const pc::Regs& r) { return r.cf ? -int(r.ax) : int(r.ax); }
// For calls that return nothing: 0, or minus the DOS error code.
inline int Status(const pc::Regs& r) { return r.cf ? -int(r.ax) : 0; }

inline int Open(const std::string& path, uint8_t mode) { return Result(Dos(Call(0x3D, mode, path.c_str()))); }

inline int Create(const std::string& path, uint16_t attributes = 0) {
    pc::Regs r = Call(0x3C, 0, path.c_str());
    r.cx = attributes;
    return Result(Dos(r));
}

inline int Close(int h) {
    pc::Regs r = Call(0x3E);
    r.bx = uint16_t(h);
    return Status(Dos(r));
}

inline int Read(int h, void* buf, uint16_t n) {
    pc::Regs r = Call(0x3F, 0, buf);
    r.bx = uint16_t(h);
    r.cx = n;
    return Result(Dos(r));
}

inline int Write(int h, const std::string& data) {
    pc::Regs r = Call(0x40, 0, data.data());
    r.bx = uint16_t(h);
    r.cx = uint16_t(data.size());
    return Result(Dos(r));
}

// New position, or minus the error code.
inline int64_t Seek(int h, int32_t offset, uint8_t whence) {
    pc::Regs r = Call(0x42, whence);
    r.bx = uint16_t(h);
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    r = Dos(r);
    return r.cf ? -int64_t(r.ax) : int64_t((uint32_t(r.dx) << 16) | r.ax);
}

// al 0 lock, 1 unlock.
inline int Lock(int h, uint8_t al, uint32_t offset, uint32_t length) {
    pc::Regs r = Call(0x5C, al);
    r.bx = uint16_t(h);
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length);
    return Status(Dos(r));
}

struct ExtendedError { int code, errClass, action, locus; };
inline ExtendedError LastError() {
    pc::Regs r = Dos(Call(0x59));
    return {r.ax, r.bh(), r.bl(), r.ch()};
}

inline std::string Slurp(const std::string& path) { return tvtest::ReadBytes(path); }
inline void Spit(const std::string& path, const std::string& data) { tvtest::WriteBytes(path, data); }

// A fresh machine, no drive or printer settings, and an empty directory.
class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.Make("tv_dos_", false));
        dir = scratch.path();
        for (char c = 'A'; c <= 'Z'; c++) unsetenv((std::string("TV_DRIVE_") + c).c_str());
        for (int n = 1; n <= 3; n++) unsetenv(("TV_LPT" + std::to_string(n)).c_str());
        pc::LoadSettings();
        pc::ResetMachine();
    }
    void TearDown() override {
        pc::ResetMachine();
        if (!scratch.Leave()) ADD_FAILURE() << "cannot return to " << scratch.startDir();
        if (!scratch.Remove()) ADD_FAILURE() << "cannot remove " << dir;
        for (char c = 'A'; c <= 'Z'; c++) unsetenv((std::string("TV_DRIVE_") + c).c_str());
        for (int n = 1; n <= 3; n++) unsetenv(("TV_LPT" + std::to_string(n)).c_str());
        pc::LoadSettings();
    }
    // Maps drive X to the scratch directory.
    void MapDrive(char letter, const std::string& hostDir) {
        setenv((std::string("TV_DRIVE_") + letter).c_str(), hostDir.c_str(), 1);
        pc::LoadSettings();
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    tvtest::ScratchDir scratch;
    std::string dir;
};

}  // namespace dostest
