// Emulated PC: power-on reset of each piece, called by pc::ResetMachine()
// in this order. Every module of platform/ provides its own.
#pragma once

namespace pc {
void ResetMemory();        // memory.cpp (also BIOS data area defaults)
void ResetPic();           // pic.cpp
void ResetClock();         // clock.cpp
void ResetVideo();         // video.cpp
void ResetKeyboard();      // keyboard.cpp
void ResetDos();           // dos.cpp: handles, locks, current drive/dir, error state
void ResetPrinters();      // printer.cpp
void ResetSpeaker();       // speaker.cpp
void ResetSerialPorts();   // serial ports: UART and FOSSIL models
void ResetExec();          // exec.cpp: last exit code
void ResetCarrierSignals();   // carrier_signals.cpp: a hang-up seen is forgotten
}  // namespace pc
