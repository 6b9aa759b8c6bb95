// Door kit: multitasker detection and giving time slices away.
#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/memory.h"

namespace {

pc::Vector savedInt15 = nullptr;   // DESQview: INT 15h as found
pc::Vector savedInt2F = nullptr;   // Windows / DOS 5+: INT 2Fh as found
uint32_t kind6Entry = 0;           // version-test environment: far entry 24 bytes before InDOS

// Calls a saved vector directly (as a far call through it would), or the
// interrupt when none was saved.
void CallSaved(pc::Vector v, uint8_t n, pc::Regs& r) {
    if (v != nullptr) {
        pc::EnterPlatform();
        v(r);
    } else {
        pc::Int86(n, r);
    }
}

void SliceDoubleDos() {
    pc::Regs r;
    r.ax = 0xEE02;
    pc::Int86(0x21, r);
}

void SliceDesqView() {
    pc::Regs r;
    r.ax = 0x1000;
    CallSaved(savedInt15, 0x15, r);
}

// The entry point lives in PC memory, which this machine cannot execute; the
// call (AH=07h AL=03h BX=2: give up the slice) becomes the platform's idle.
void SliceKind6() { pc::IdleSlice(); }

void SliceWindows() {
    pc::Regs r;
    r.ax = 0x1680;
    CallSaved(savedInt2F, 0x2F, r);
}

// Nothing detected (or not yet): still sleep, since on this machine the host
// is always there to yield to and a wait loop must never spin.
void SliceNone() { pc::IdleSlice(); }

void (*timeSlice)() = SliceNone;

}  // namespace

void ResetMultitasker() {
    timeSlice = SliceNone;
    savedInt15 = savedInt2F = nullptr;
    kind6Entry = 0;
    video.multitaskerKind = kMultitaskerNone;
}

void DetectMultitasker(bool skipDoubleDos) {
    if (!skipDoubleDos) {
        pc::Regs r;
        r.ax = 0xE400;
        pc::Int86(0x21, r);
        if (r.al() != 0) {
            video.multitaskerKind = kMultitaskerDoubleDos;
            timeSlice = SliceDoubleDos;
            return;
        }
    }
    pc::Regs dv;
    dv.ax = 0x2B01;
    dv.cx = 0x4445;
    dv.dx = 0x5351;
    pc::Int86(0x21, dv);
    bool desqView = dv.al() != 0xFF;
    if (!desqView) {
        pc::Regs tv;
        tv.ax = 0x1022;
        tv.bx = 0;
        pc::Int86(0x15, tv);
        desqView = tv.bx != 0;
    }
    if (desqView) {
        video.multitaskerKind = kMultitaskerDesqview;
        savedInt15 = pc::GetVector(0x15);
        timeSlice = SliceDesqView;
        pc::Regs sb;
        sb.ax = 0xFE00;
        sb.es = uint16_t(video.screenAddress >> 4);
        sb.di = uint16_t(video.screenAddress & 0x0F);
        pc::Int86(0x10, sb);
        uint32_t shadow = pc::Linear(sb.es, sb.di);
        if (shadow + kScreenSaveBytes <= pc::kMemorySize) {
            bool writerOnScreen = localWriter.target == pc::Memory() + video.screenAddress;
            video.screenAddress = shadow;
            if (writerOnScreen) localWriter.target = pc::Memory() + shadow;
        }
        video.biosAssist = 0;
        return;
    }
    pc::Regs a;
    a.ax = 0x3000;
    a.bx = a.cx = a.dx = 0x3000;
    pc::Int86(0x21, a);
    pc::Regs b;
    b.ax = 0x3099;
    pc::Int86(0x21, b);
    if (a.ax != b.ax) {
        pc::Regs in;
        in.ax = 0x3400;
        pc::Int86(0x21, in);
        uint32_t flag = pc::Linear(in.es, in.bx);
        if (flag >= 24) {
            uint32_t at = flag - 24;
            kind6Entry = pc::Linear(pc::PeekW(at + 2), pc::PeekW(at));
        }
        video.multitaskerKind = kMultitaskerVersionTest;
        timeSlice = SliceKind6;
        return;
    }
    pc::Regs win;
    win.ax = 0x1600;
    pc::Int86(0x2F, win);
    uint8_t w = win.al();
    if ((w != 0x00 && w != 0x80 && w != 0x01 && w != 0xFF) || a.al() >= 5) {
        video.multitaskerKind = kMultitaskerWindows;
        savedInt2F = pc::GetVector(0x2F);
        timeSlice = SliceWindows;
        return;
    }
    video.multitaskerKind = kMultitaskerNone;
    timeSlice = SliceNone;
}

void GiveTimeSlice() { timeSlice(); }
