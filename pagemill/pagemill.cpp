// Document printer: the program.
#include "pagemill/pagemill.h"

#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pagemill/document_printer.h"
#include "pagemill/text_windows.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "util/dos_file.h"
#include "util/lpt.h"
#include "util/simple_file.h"
#include "util/strings.h"

// Prints a document either once from command-line options or repeatedly through prompts on the
// local console. The options choose the route; both open the document, settle a destination (a
// printer port, or a file handle with port -1), then call StartRun, feed lines to ProcessLine and
// call FinishRun. The global pagemill holds options, colour scheme, saved screen and document
// handle, while printRun carries the progress and failure state of the run. The prompted route
// must set up the screen before it draws, and leaves through Leave, which gives the user's screen
// back.
const uint8_t kColourScheme[kSchemeSize] = {0x00, 0x08, 0xB0, 0x3F, 0x70, 0xE0};
// Both tables are indexed by SchemeEntry, so their order must follow the enum: kText gives 0x07
// here and 0x3F in the colour table.
const uint8_t kMonoScheme[kSchemeSize] = {0x7F, 0x07, 0x07, 0x07, 0x0F, 0x0F};

PagemillState pagemill;

const char kPagemillUsage[] =
    "Usage: pagemill [-I INPUT] [-O OUTPUT] [--family NAME [--lpt N] [--convert-boxes]]\n"
    "\n"
    "Prints a document with layout commands (the manual's TV.DOT) on a printer\n"
    "or into a file, in the control language of one of five printer families.\n"
    "\n"
    "  -I INPUT, -IINPUT    the document (default TV.DOT)\n"
    "  -O OUTPUT, -OOUTPUT  the output file (default TV.DOC); offered in the\n"
    "                       output-file dialog, or written by --family\n"
    "\n"
    "Without the options below pagemill asks on the local console: printer or\n"
    "file, which printer or which file, the printer family, and whether box\n"
    "characters become dashes; it prints, then asks again until Esc.\n"
    "\n"
    "Any of these prints once without a prompt and needs no console\n"
    "(TV_CONSOLE=none will do), for builds and cron jobs:\n"
    "  --family NAME        generic, epson, panasonic, ibm or hp (default generic)\n"
    "  --lpt N              print on LPTn (1-3, TV_LPTn) instead of the output file\n"
    "  --convert-boxes      box-drawing characters become + | - = (default: kept)\n"
    "\n"
    "  --help, -h           this text\n"
    "  --version            the version\n"
    "\n"
    "Option values may also be given as --family=NAME; -- ends the options.\n"
    "Other options and words are ignored.\n"
    "\n"
    "Names are DOS names or host paths of at most 65 characters.\n"
    "Exit codes: 0 printed (or ended with Esc), 1 the document, the output file\n"
    "or the printer failed (or a bad option value), 99 a bad TV_ setting.\n";

namespace {

constexpr int kPromptRow = 17;    // prompt boxes
constexpr int kHintRow = 21;      // "Press <ESC> to abort"
constexpr int kDialogRow = 9;     // the output-file dialog
// The literal's own terminator closes the third item; the number of items must match the count
// given to Menu.
constexpr char kLptItems[] = "  Lpt1 \0  Lpt2 \0  Lpt3 ";

uint8_t Attr(SchemeEntry e) { return pagemill.scheme[e]; }

// A name too long for its buffer is refused rather than cut, which would
// name another file.
bool TakeName(const char* name, char letter, char* out) {
    // The terminator needs one of the kNameSize bytes, so 65 characters pass and 66 are refused.
    if (std::strlen(name) >= size_t(kNameSize)) {
        std::fprintf(stderr, "pagemill: -%c: \"%s\" is longer than %d characters\n", letter, name, kNameSize - 1);
        return false;
    }
    CopyBounded(out, name, kNameSize);
    return true;
}

// Windows are closed before the saved screen is copied back over them. RestoreWholeScreen also
// frees the copy, so the pointer is cleared; it is null on the way out if the screen was never
// saved.
[[noreturn]] void Leave(int code) {
    CloseAllWindows();
    if (pagemill.savedScreen) RestoreWholeScreen(pagemill.savedScreen);
    pagemill.savedScreen = nullptr;
    pc::Exit(code);
}

// --- the run without prompts ---

[[noreturn, gnu::format(printf, 1, 2)]] void BatchFail(const char* format, ...) {
    std::fprintf(stderr, "pagemill: ");
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    pc::Exit(1);
}

// Turns a status that PrinterCheck has already rejected into words. Paper-out is tested first
// because it can be set together with the selected bit, and it tells the user more.
const char* PrinterWords(uint8_t status) {
    if (status & kLptPaperOutBit) return "out of paper";
    if (status & kLptSelectedBit) return "not online";
    return "not selected";
}

[[noreturn]] void PrintWithoutPrompts() {
    const PagemillOptions& o = pagemill.options;
    pagemill.input = OpenFile(o.input);
    if (pagemill.input < 0) BatchFail("Unable to open INPUT file '%s'.", o.input);
    int16_t handle = -1;
    // Options count printers from 1 and ports count from 0, so --lpt 2 gives port 1, while the
    // default 0 gives -1, which means the output file.
    int port = o.printer - 1;
    char lpt[8];
    std::snprintf(lpt, sizeof lpt, "LPT%d", o.printer);
    // With no question function PrinterCheck gives up at the first trouble instead of offering a
    // retry, so an unattended run cannot hang on a prompt.
    if (port >= 0) {
        if (!PrinterCheck(port, nullptr) || LptNotReady(port))
            BatchFail("%s: printer not ready", lpt);
    } else {
        handle = CreateFile(o.output);
        if (handle < 0) BatchFail("Unable to create OUTPUT file '%s'.", o.output);
    }
    // In the loop below ok is tested before the next read, so a failed start or a failed line ends
    // the run without taking another line from the document.
    bool ok = StartRun(pagemill.input, handle, port, o.family, o.convert, nullptr);
    char line[kLineMax + 1];
    while (ok && ReadTextLine(pagemill.input, line, kLineMax) >= 0) ok = ProcessLine(line);
    // Runs after a failure too, and before the handle is closed, because ending a run can still
    // send bytes such as the family's reset string.
    FinishRun();
    if (handle >= 0) DosClose(handle);
    DosClose(pagemill.input);
    // Printer trouble is reported from the status PrinterCheck stored in printRun; a file failure
    // has no such status and gets the plain message below.
    if (!ok && port >= 0) {
        std::fprintf(stderr, "pagemill: %s: printer %s; printing stopped on page %d\n", lpt,
                     PrinterWords(printRun.lastStatus), printRun.page);
        pc::Exit(1);
    }
    if (!ok) BatchFail("Unable to write OUTPUT file '%s'.", o.output);
    pc::Exit(0);
}

// --- the passes of prompts and menus ---

int AskYesNo(const char* question, SchemeEntry look) {
    // The result is 'Y', 'N', or 0 for Esc or a box that could not be opened; callers must decide
    // what 0 means for them.
    return PromptBox(question, kPromptRow, Attr(look), Attr(kBackground), 1, true);
}

// Has the shape of a PrinterQuestion, so that PrinterCheck can ask for a retry in the middle of a
// run without knowing about windows.
int AskPrinterTrouble(const char* question) { return AskYesNo(question, kMessage); }

void ShowMessage(const char* text) {
    PromptBox(text, kPromptRow, Attr(kMessage), Attr(kBackground), 1, false);
}

// The document cannot be opened: the box, a key, and the same words on
// standard error once the screen is given back (the box goes with it).
[[noreturn]] void MissingInput() {
    char text[kNameSize + 48];
    std::snprintf(text, sizeof text, "Error: Unable to open INPUT file '%s'.", pagemill.options.input);
    ShowMessage(text);
    // Adding 7 skips "Error: ", since the line on standard error starts with the program's name
    // instead.
    pc::SayAtExit(std::string("pagemill: ") + (text + 7) + "\n");
    Leave(1);
}

// The order matters: saving comes before anything is drawn, and it also runs InitScreen, which
// finds the adapter that SchemeFor needs. Attr may be used only once the scheme is chosen.
void SetUpScreen() {
    pagemill.savedScreen = SaveWholeScreen();
    BlinkOff();
    pagemill.scheme = SchemeFor(screen.adapter);
    FillArea(1, 1, 25, 80, Attr(kBackground), 0xDB);
    if (OpenWindow(1, 2, 2, 73, 1, Attr(kBanner), Attr(kBackground), kCursorHidden))
        WindowCentre(1, "Pagemill, v1.4");
}

// A one-line window with a centred text.
bool OpenHint(const char* text) {
    if (!OpenWindow(kHintRow, -1, 1, 21, 1, Attr(kText), Attr(kBackground), kCursorHidden)) return false;
    WindowCentre(1, text);
    return true;
}

// The output-file dialog: the handle of the created file, or -1 after Esc.
// The dialog stays open (its window current) while the handle is used.
int16_t AskOutputFile() {
    if (!OpenWindow(kDialogRow, -1, 3, 60, 1, Attr(kText), Attr(kBackground), screen.normalCursor)) {
        pc::SayAtExit("Windowing error!\n");
        Leave(1);
    }
    // A name that cannot be created brings the input field back; only Esc or a created file ends
    // the loop.
    for (;;) {
        if (!InputField(2, 1, 47, "Output File: ", pagemill.options.output, 0x70, 0x1F)) {
            CloseWindow();
            return -1;
        }
        int16_t handle = CreateFile(pagemill.options.output);
        // Returns with the dialog still open, so the caller owes both a CloseWindow and a
        // DosClose.
        if (handle >= 0) return handle;
    }
}

void ShowProgress() {
    WindowPrintf(2, 4, Attr(kText), "Printing Line: %3d", printRun.line);
    WindowPrintf(3, 4, Attr(kText), "         Page: %3d", printRun.page);
    WindowPrintf(4, 4, Attr(kText), "      Section: %3d", printRun.section);
}

// Esc while printing: true when the run is to end.
bool AskAbort() {
    int answer = AskYesNo(" Do you wish to abort printing (Y/N)? ", kText);
    // Only N resumes printing. Esc comes back as 0 and therefore ends the run as Y does.
    if (answer == 'N') return false;
    // The page is finished only on a clear Y; N or Esc leaves the paper where it is.
    if (AskYesNo(" Position to top of next form (Y/N)? ", kText) == 'Y') EndPage(false);
    return true;
}

void PrintRunWithProgress(int16_t handle, int port, int family, bool convert) {
    if (OpenWindow(-1, -1, 5, 24, 1, Attr(kText), Attr(kBackground), kCursorHidden)) {
        // FinishRun is paired with a successful StartRun, whether the loop ends at the end of the
        // document, by an abort or by a failed line.
        if (StartRun(pagemill.input, handle, port, family, convert, AskPrinterTrouble)) {
            char line[kLineMax + 1];
            while (ReadTextLine(pagemill.input, line, kLineMax) >= 0) {
                // The keyboard is polled once per line without waiting. The line just read is not
                // printed if the user aborts here.
                if ((GetKeyIfAny() & 0xFF) == 0x1B && AskAbort()) break;
                ShowProgress();
                if (!ProcessLine(line)) break;
            }
            FinishRun();
        }
        CloseWindow();
    }
    // Only file failures need a box here; printer trouble has already been put to the user through
    // AskPrinterTrouble.
    if (printRun.failed && port < 0) {
        char text[kNameSize + 48];
        std::snprintf(text, sizeof text, "Error: Unable to write OUTPUT file '%s'.", pagemill.options.output);
        ShowMessage(text);
    }
}

// One pass: false when Esc at the first prompt ends the program.
bool Pass() {
    bool hint = OpenHint("Press <ESC> to abort");
    for (;;) {
        int key;
        do {
            // 0 only when the box could not be opened, which counts as Esc.
            int answer = PromptBox(" Output to PRINTER or FILE (P/F)? ", kPromptRow, Attr(kText), Attr(kBackground),
                                   1, false);
            // Only the character byte is kept. F1 arrives as 0x3B00, which becomes 0 and repeats
            // the prompt, whereas an answer of exactly 0 is turned into Esc.
            key = answer == 0 ? 0x1B : answer & 0xFF;
        } while (key != 'P' && key != 'F' && key != 0x1B);
        if (key == 0x1B) {
            if (hint) CloseWindow();
            return false;
        }
        for (;;) {   // destination, family and conversion; Esc goes one step back
            // Reset on every round, so a destination given up by going back is not carried along;
            // just one of the two is set below.
            int port = -1;
            int16_t handle = -1;
            if (key == 'P') {
                int choice = Menu(-1, -1, 3, 7, 1, Attr(kText), Attr(kBackground), kCursorHidden, kLptItems,
                                  Attr(kHighlight), 3);
                // Leaving this inner loop returns to the printer-or-file prompt. Menu choices
                // count from 1, ports from 0.
                if (choice == 0 || !PrinterCheck(choice - 1, AskPrinterTrouble)) break;
                port = choice - 1;
            } else {
                handle = AskOutputFile();
                if (handle < 0) break;
            }
            char items[kFamilyCount * 40];
            size_t at = 0;
            for (const PrinterFamily& f : kPrinterFamilies) {
                // The terminator is copied too, giving the packed list that Menu walks. Each text
                // is 36 characters, so five take 5 * 37 = 185 of the 200 bytes.
                size_t n = std::strlen(f.menuText) + 1;
                std::memcpy(items + at, f.menuText, n);
                at += n;
            }
            int family = Menu(-1, -1, kFamilyCount, 36, 1, Attr(kText), Attr(kBackground), kCursorHidden, items,
                              Attr(kHighlight), kFamilyCount);
            // The value is 'Y' or 'N', 0 for Esc, or -1 when Esc in the family menu meant the
            // question was not asked.
            int convert = family ? AskYesNo(" Convert graphic char's to dashes (Y/N)? ", kText) : -1;
            // The menu and the question are closed by now, so the dialog is the current window
            // again. It must go before the hint can be written to below.
            if (handle >= 0) CloseWindow();   // the dialog
            if (family == 0) {
                if (handle >= 0) DosClose(handle);
                // The created file is closed first, because the next round asks for a destination
                // and may create another.
                continue;                     // back to the destination
            }
            if (convert == 0) {
                if (handle >= 0) DosClose(handle);
                break;                        // back to the first prompt
            }
            if (hint) WindowCentre(1, "Press <ESC> to abort.");
            // Menu returns 1 to 5, but the family table starts at 0: choosing Epson gives 2 and
            // passes 1.
            PrintRunWithProgress(handle, port, family - 1, convert == 'Y');
            if (handle >= 0) DosClose(handle);
            DosClose(pagemill.input);
            // The run has read through the document, so it is opened afresh for the next pass to
            // start at the first line.
            pagemill.input = OpenFile(pagemill.options.input);
            if (hint) CloseWindow();
            if (pagemill.input < 0) MissingInput();
            return true;
        }
    }
}

[[noreturn]] void PrintWithPrompts() {
    pc::StartConsole(false);
    // Checked before the screen is touched, so the message goes to an ordinary standard error and
    // there is nothing to restore.
    if (pc::CurrentConsoleKind() != pc::ConsoleKind::Terminal) {
        std::fputs("pagemill: the prompts need the local console (TV_CONSOLE=tty); "
                   "--family prints without them (see --help)\n", stderr);
        pc::Exit(1);
    }
    SetUpScreen();
    pagemill.input = OpenFile(pagemill.options.input);
    if (pagemill.input < 0) MissingInput();
    // Each pass leaves pagemill.input open for the next one, which is why it is closed only after
    // the loop.
    while (Pass()) {
    }
    DosClose(pagemill.input);
    Leave(0);
}

}  // namespace

const uint8_t* SchemeFor(int adapter) { return adapter <= 1 ? kMonoScheme : kColourScheme; }

bool ReadOptions(int argc, char** argv) {
    PagemillOptions& o = pagemill.options;
    // Clearing everything also sets the defaults that have no line of their own: family 0
    // (generic), printer 0 (the output file), no conversion and no batch run.
    o = PagemillOptions{};
    CopyBounded(o.input, "TV.DOT", kNameSize);
    CopyBounded(o.output, "TV.DOC", kNameSize);
    // Starting at 256 keeps these codes clear of the character codes returned for short options.
    enum { kFamily = 256, kLpt, kConvert, kVersion };
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {"family", required_argument, nullptr, kFamily},
        {"lpt", required_argument, nullptr, kLpt},
        {"convert-boxes", no_argument, nullptr, kConvert},
        {nullptr, 0, nullptr, 0},
    };
    // Zero makes glibc's getopt start its scan afresh, including its internal state.
    optind = 0;
    // getopt's own messages are off; the leading colon in the option string makes a missing value
    // come back as ':', which is reported below.
    opterr = 0;
    // -I and -O in either letter case, the name joined or the next word.
    for (int code; (code = getopt_long(argc, argv, ":I:i:O:o:h", kOptions, nullptr)) != -1;) {
        const char* v = optarg;
        switch (code) {
        case 'I':
        case 'i':
            if (!TakeName(v, 'I', o.input)) return false;
            break;
        case 'O':
        case 'o':
            if (!TakeName(v, 'O', o.output)) return false;
            break;
        case 'h': o.help = true; break;
        case kVersion: o.version = true; break;
        case kFamily:
            o.batch = true;
            o.family = FamilyByName(v);
            if (o.family < 0) {
                std::fprintf(stderr, "pagemill: --family: \"%s\" is not generic, epson, panasonic, ibm or hp\n", v);
                return false;
            }
            break;
        case kLpt:
            o.batch = true;
            // The test of v[1] refuses longer values: "2" gives 2, while "12" and an empty value
            // give 0 and the error.
            o.printer = (v[0] >= '1' && v[0] <= '3' && v[1] == 0) ? v[0] - '0' : 0;
            if (!o.printer) {
                std::fprintf(stderr, "pagemill: --lpt: \"%s\" is not 1, 2 or 3\n", v);
                return false;
            }
            break;
        case kConvert:
            o.batch = true;
            o.convert = true;
            break;
        case ':':
            std::fprintf(stderr, "pagemill: %s needs a value\n", argv[optind - 1]);
            return false;
        default: break;     // every other option is ignored, as other words are
        }
    }
    return true;
}

void PagemillMain(int argc, char** argv) {
    pagemill = PagemillState{};
    pagemill.scheme = kColourScheme;
    // Zero could be a real handle, so -1 stands for no open document.
    pagemill.input = -1;
    if (!ReadOptions(argc, argv)) pc::Exit(1);
    if (pagemill.options.help || pagemill.options.version) {
        // Help wins when both options are given.
        std::fputs(pagemill.options.help ? kPagemillUsage : "3.3\n", stdout);
        pc::Exit(0);
    }
    // Does not return, so the prompts are reached only when no presetting option was given.
    if (pagemill.options.batch) PrintWithoutPrompts();
    PrintWithPrompts();
}
