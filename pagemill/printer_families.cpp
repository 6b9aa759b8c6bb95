// Document printer: the five printer families.
#include "pagemill/printer_families.h"

#include "util/strings.h"

// Escape sequences are split where a hexadecimal escape would swallow the
// letter after it ("\x1b" "E", not "\x1bE").
const PrinterFamily kPrinterFamilies[kFamilyCount] = {
    {" Generic                            ", "generic", "", "", "", "", "", 66},
    {" Epson EX/FX/LQ     (or compatible) ", "epson", "\x1bx1\x1b" "F\x1b" "5", "\x1b" "E\x1bx\x01",
     "\x1b" "4\x1bx\x01", "\x1bx0", "", 66},
    {" Panasonic KX-P1124 (or compatible) ", "panasonic", "\x1bx1\x1b" "F\x1b" "5", "\x1b" "E\x1bx\x01",
     "\x1b" "4\x1bx\x01", "\x1bx0", "", 66},
    {" IBM Proprinter     (or compatible) ", "ibm", "\x1bI\x10\x1b" "F", "\x1b" "E", "", "\x1bI\b", "", 66},
    {" HP LaserJet II/III (or compatible) ", "hp", "\x1b(s0T\x1b(10U\x1b(s0b0S", "\x1b(s3B", "\x1b(s1S", "",
     "\x1b&f0S\x1b*p%sy%sX\x1b*c%sb%sa%sg2P\x1b&f1S", 60},
};

int FamilyByName(const char* name) {
    for (int i = 0; i < kFamilyCount; i++)
        if (StrIEqual(name, kPrinterFamilies[i].name)) return i;
    return -1;
}
