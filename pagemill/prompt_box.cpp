// Text windows: the one-line prompt box.
#include <cctype>
#include <cstring>

#include "pagemill/text_windows.h"

// Shows one line of text in a box and waits for a key, returning 'Y', 'N' or 0 for Esc in yes/no
// mode, otherwise the first key with its character in upper case, and 0 if the box cannot open.
int PromptBox(const char* text, int row, uint8_t textAttr, uint8_t shadowAttr, int style, bool yesNo) {
    int len = int(std::strlen(text));
    int width = len < 31 ? 42 : len + 4;
    if (!OpenWindow(row, -1, 1, width, style, textAttr, shadowAttr, kCursorHidden)) return 0;
    WindowCentre(1, text);
    // Keys typed ahead must not answer a question the user has not seen.
    FlushKeys();
    int answer;
    for (;;) {
        uint16_t key = WaitKey();
        answer = std::toupper(key & 0xFF);
        if (!yesNo) {
            answer |= key & 0xFF00;   // a key without a character is not 0
            break;
        }
        if (answer == 0x1B) {
            answer = 0;
            break;
        }
        if (answer == 'Y' || answer == 'N') break;
    }
    CloseWindow();
    return answer;
}
