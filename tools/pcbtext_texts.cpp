// PCBoard stand-in: the PCBTEXT file, with texts of our own for the records
// the door shows. Every other record is blank.
#include <cstring>

#include "door/pcboard_text.h"
#include "tools/boardkit.h"

// Colour codes: "1" red, "2" green, "3" yellow, "4" blue, "5" magenta,
// "6" cyan, "7" white, "8" dark cyan, "0" unchanged.
const TextEntry kBoardTexts[] = {
    {0, '7', "PCBoard 14.5 prompt texts, written by boardkit"},
    {4, '1', "Your time for this call is used up.  Thank you for calling!"},
    {17, '3', "Local Download Path"},
    {19, '3', "Local Upload Path or Filename"},
    {37, '1', "The disk is full; the last operation could not be completed."},
    {55, '1', "No keys pressed for too long; the call is being ended."},
    {59, '1', "The system operator has ended this call.  Goodbye!"},
    {76, '3', "Attention: only ( ) minutes are left in this call."},
    {166, '2', "Thank you for calling.  Logging off..."},
    {196, '3', "(H)elp, More (Y/n/ns)?"},
    {326, '1', "@OPTEXT@ is not available."},
    {327, '2', "Back from the DOS shell.  Welcome back,"},
    {333, '6', "Chat with the @OPTEXT@ (the sysop ends it with Esc)."},
    {340, '7', "At the More prompt you may answer:"},
    {341, '6', "  Enter or Y   show the next page"},
    {342, '6', "  N or NS      go on without stopping"},
    {343, '6', "  S            stop showing this text"},
    {354, '7', "Alt-H status page  F2/F8 hang up  F5 shell  F9 screen  F10 chat"},
    {355, '7', "Alt-X mark X  Alt-N mark N  Alt-B beep"},
    {356, '3', "A file is in use by another node; please wait"},
    {418, '3', "Press (Enter) to continue?"},
    {436, '3', "The system operator went to DOS; please wait a moment..."},
};
// Taken from the array itself, so adding or removing an entry keeps the count right.
const int kBoardTextCount = int(sizeof kBoardTexts / sizeof kBoardTexts[0]);

// Builds the whole file in memory as fixed-size records, each a colour digit followed by text
// padded with spaces. The records are first all made blank, then the table's entries are laid over
// them, so the order of the entries does not matter.
Bytes BuildPcbText() {
    constexpr int kRecords = kTextFileMinBytes / kTextRecordBytes;
    Bytes file(size_t(kRecords) * kTextRecordBytes, ' ');
    // A blank record still needs a valid colour digit in its first byte; '0' leaves the colour
    // unchanged.
    for (int r = 0; r < kRecords; ++r) file[size_t(r) * kTextRecordBytes] = '0';
    for (const TextEntry& e : kBoardTexts) {
        // The record number is the index, counted from 0, so record 4 starts at 4 *
        // kTextRecordBytes. Each number in the table must stay below kRecords.
        uint8_t* rec = &file[size_t(e.record) * kTextRecordBytes];
        rec[0] = uint8_t(e.colour);
        size_t n = std::strlen(e.text);
        // One byte of the record is taken by the colour, so a longer text is cut to keep it out of
        // the next record. No terminating zero is copied.
        if (n > kTextRecordBytes - 1) n = kTextRecordBytes - 1;
        std::memcpy(rec + 1, e.text, n);
    }
    return file;
}
