// Script engine: the one place where the engine calls the door kit.
// Start-up, the error reporter and the log statements go through these, so
// a change in the door kit's interface is made here alone.
#pragma once
#include <cstdint>

void EngineNewLine();
// Text (with PCBoard @-macros) to the caller and the local screen, in this
// colour while the script's colour switch is on.
void EngineWriteInColour(const char* text, uint8_t colour);
// The same in the script's current colour.
void EngineWriteCurrent(const char* text);
void EnginePrintLine(const char* text);
// Sets the caller's colour (the door kit sends it only to graphics callers).
void EngineSetCallerColour(uint8_t attribute);
// Waits for a key from the caller or the local keyboard, sleeping between
// polls; a lost carrier also ends the wait, and with no key source (no
// caller, no console) it ends at once.
void EngineWaitKey();
// Sends what is still queued for the caller (bounded wait) and gives the
// serial port back without hanging up.
void EngineReleaseLine();
// A line for standard error at the program's end (the sysop's copy of what
// the run ended with), unless standard error is the remote caller's line.
void EngineSayAtEnd(const char* text);

// Start-up and the ways out.
// Fills the door kit's calls up into the engine (door/door_kit_hooks.h):
// the script's colour and the release at shutdown. EngineInitDoor does it.
void InstallEngineDoorKitHooks();
int EngineInitDoor();                       // InitDoor as the interpreter starts it: 0 or -1
int EngineOpenConferenceNames();            // 0 or -1
void EngineCloseConferenceNames();
[[noreturn]] void EngineLeave(bool logoff, bool userRecordChanged);
void EnginePaintBanner();                   // rows 0-22 black on cyan, the title at row 10
void EngineClearBanner();                   // rows 0-22 bright white on black
void EngineDelayTicks(int ticks);
// The host's signal (and, with carrierToo, a remote caller's lost carrier)
// ends the call here as a lost carrier does; otherwise nothing happens.
void EngineCheckCallGone(bool carrierToo);

// The caller log, indented form.
void EngineCallerLog(const char* text);
// Free bytes of the engine's working memory, as a 16-bit count.
uint16_t EngineFreeCore();
