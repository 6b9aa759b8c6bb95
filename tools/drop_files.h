// The drop files of modern BBS hosts: DOOR32.SYS, DOOR.SYS (the 52-line
// form, or its first 31 lines) and DORINFOn.DEF, read into the caller's
// fields and written back with what the door changed. Text lines; every
// line the door does not change is written back as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class DropKind { Door32, DoorSys, DorInfo };

struct DropCaller {
    DropKind kind = DropKind::Door32;
    std::vector<std::string> lines;     // as read, without their line ends
    std::string lineEnd = "\r\n";       // what the file's first line ended with
    bool local = true;                  // no line: a call at the sysop's keyboard
    int commType = 0;                   // DOOR32.SYS: 0 local, 1 serial, 2 telnet
    int handle = -1;                    // DOOR32.SYS: the inherited descriptor, -1 none
    int comPort = 0;                    // COMn of DOOR.SYS and DORINFOn.DEF, 0 local
    int32_t speed = 0;                  // bits per second, 0 unknown
    std::string name;                   // real name, upper case, at most 25 characters
    std::string alias;                  // DOOR32.SYS line 7, DOOR.SYS line 36
    std::string city;
    std::string password;               // DOOR.SYS line 14
    int security = 10;                  // 0..255
    int minutesLeft = 60;               // 0..32767
    char graphics = 'Y';                // 'Y', 'N' or '7' as PCBOARD.SYS has it
    int node = 1;
    int userRecord = 0;                 // the host's record number, 0 none
};

// The kind a file's name tells (any letter case, any directory); false for
// another name.
bool DropKindFromName(const std::string& path, DropKind& kind);
// Reads a drop file's text; false with error set when lines are missing or
// a number is not one.
bool ParseDropFile(DropKind kind, const std::string& text, DropCaller& out, std::string& error);
// The file's text again, with the minutes (and DOOR.SYS's seconds) left and
// the security level in their lines.
std::string WriteBackDropFile(const DropCaller& in, int minutesLeft, int security);
