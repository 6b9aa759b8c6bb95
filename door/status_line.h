// Door kit: the sysop status line.
// Two rows at the bottom of the local screen (door.statusRows) about the
// call, in pages the sysop turns with Alt-H. Written straight into screen
// memory outside the door's local window, so neither the local writer nor
// the caller ever sees it. It is drawn only when asked: its clock, minutes
// and memory figures are those of the last drawing. State: DoorContext's
// "status line, chat and local display" section.
#pragma once
#include <cstdint>

// ORDER: the page numbers are the ones Alt-H turns through (3 2 5 4 6).
enum StatusPage : uint16_t {
    kStatusNone = 0,
    kStatusTexts = 2,       // PCBTEXT records 354 and 355
    kStatusCaller = 3,      // name, city, speed, title, figures (the page shown at start)
    kStatusTotals = 4,      // messages, files and bytes
    kStatusRecord = 5,      // phones, expiry, password, comments
    kStatusLine = 6,        // the serial line's counters
};

constexpr uint8_t kStatusAttribute = 0x70;      // the rows and most texts
constexpr uint8_t kStatusFlagAttribute = 0xF0;  // the sysop's mark on page 3

// Rows 23 and 24 and the colour scheme from door.colourStatus (4Eh/1Eh in
// colour, 07h/07h in monochrome); door start-up calls it for InitDoor's
// status-line flag before ResetStatusLine.
void PrepareStatusLine();
// Draws the page door.statusPage (nothing for 0).
void DrawStatusLine();
// statusPage 3, drawnPage 0, then DrawStatusLine.
void ResetStatusLine();
// The page after `page` in Alt-H order; page 4 goes back to 3 without a
// serial port. A page that is not one of the five gives 3.
uint16_t NextStatusPage(uint16_t page, bool serialPort);

// Free near memory as the status line shows it: the door's near heap less
// the near blocks it holds (tracked memory and the pool).
uint32_t NearMemoryFree();
