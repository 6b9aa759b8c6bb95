// The door kit as in-process tests set it up: power-on state, a PCBTEXT
// file, the usual screen settings and a remote caller on the loopback line.
#pragma once
#include <map>
#include <string>

namespace tvtest {

// The emulated PC, the whole door kit (ResetDoorKit) and the file layer's
// door hooks back to power-on state. Fixtures reset the layers above
// themselves.
void ResetDoorBasics();

// A PCBTEXT file of 616 records in dir; records not given are blank with
// colour code "0". Returns its path.
std::string WriteTextFile(const std::string& dir, const std::map<int, std::string>& records);
// The records the door kit's own prompts use (colour code first).
std::map<int, std::string> StandardRecords();

// Output on, stop allowed, 23-line pages on a 25-row screen, grey on black.
void StandardDoorScreen();

// A remote caller on the loopback line with these display capabilities.
void LoopbackCaller(bool graphics, bool ansi);
// Everything the caller has received since the last call.
std::string CallerReceived();
// Bytes the caller sends (read by the door as received ones).
void CallerSends(const std::string& bytes);

// LoopbackCaller for a script run: the engine's colour switch follows the
// graphics indication and the current colour starts as a run starts it.
void ScriptCaller(bool graphics, bool ansi);

}  // namespace tvtest
