// Script engine: copies of short texts (words, field values), done in line.
// Most texts a statement moves are a few characters long, where a library
// call costs more than the copy.
#pragma once
#include <cstddef>

// Copies text up to its end or max characters, whichever comes first, and
// terminates the copy (to holds max + 1). Returns the characters copied.
// to may equal text or lie before it in the same buffer.
inline size_t CopyShort(char* to, const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) {
        to[n] = text[n];
        ++n;
    }
    to[n] = 0;
    return n;
}
