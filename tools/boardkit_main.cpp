// boardkit: the PCBoard stand-in. Makes a board, writes a caller's drop
// files, starts the door for that caller and shows what the door wrote back;
// runs the door for a modern BBS host's drop file, or serves telnet callers.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "tools/board_door.h"
#include "tools/boardkit.h"
#include "tv_version.h"

namespace {

// The help text main prints for --help, -h and help. Neighbouring literals join into one string,
// so each output line needs its own \n, and it goes out through fputs, where a % needs no
// doubling. Ranges and defaults quoted here live elsewhere as well: security 10 is set in
// UserOptions, 60 minutes in CallerOptions, the limits in the option handlers below. A change
// there has to be repeated here by hand.
const char kUsage[] =
    "Usage: boardkit COMMAND DIR [OPTIONS]\n"
    "\n"
    "The PCBoard stand-in: a PCBoard 14.5 node in a directory, for trying and\n"
    "testing doors without a board, for running them under a modern BBS host,\n"
    "and for serving one script to telnet callers.\n"
    "\n"
    "  boardkit init DIR [--drive X | --host-paths] [--conferences N] [--nodes N]\n"
    "          [--force]\n"
    "      Makes the node (and DIR with its missing parents): PCBOARD.DAT (its\n"
    "      paths on drive X, default P, which\n"
    "      the door maps to DIR through TV_DRIVE_X), PCBTEXT, the conference\n"
    "      names file with a message base and index per conference (default 4),\n"
    "      the users file, USERS.INF and the name indexes (the sysop MIRA\n"
    "      LINDQVIST is record 1; JOHN DOE, ANNA KARLSSON, LEE MCDONALD), the\n"
    "      caller log (one per node when --nodes is above 1), a logoff screen\n"
    "      and door.sh, which starts the door as a board's batch file does.\n"
    "      A directory that is a node already is left alone unless --force.\n"
    "\n"
    "  boardkit user add DIR NAME [--city TEXT] [--password TEXT] [--phone TEXT]\n"
    "          [--security N]\n"
    "      Adds a user (name in any case, at most 25 characters; security\n"
    "      default 10) to the users file, USERS.INF and the name index.\n"
    "\n"
    "  boardkit caller DIR --user NAME [--local | --remote] [--graphics Y|N|7]\n"
    "          [--minutes N] [--speed N] [--port-speed N] [--no-error-correction]\n"
    "          [--conference N] [--node N] [--size 128|144] [--record-size N]\n"
    "          [--language EXT] [--logon HH:MM] [--credit N] [--add-minutes N]\n"
    "      Writes PCBOARD.SYS and USERS.SYS for that user (any case; SYSOP is\n"
    "      record 1) as PCBoard writes them before a door. Defaults: local,\n"
    "      graphics Y, 60 minutes, speed 38400 (a remote call: connect speed;\n"
    "      --port-speed the computer-to-modem speed, default 38400), conference\n"
    "      0, PCBOARD.DAT's node, a 144-byte PCBOARD.SYS, 218-byte records,\n"
    "      logon now; --credit: how many of the minutes left are credit.\n"
    "\n"
    "  boardkit run DIR SCRIPT [caller options] [-- DOOR ARGUMENTS]\n"
    "      Writes the drop files when they are missing (for --user, default\n"
    "      SYSOP; a remote call when TV_COM1 is set, else a local one), then\n"
    "      starts tolvane in DIR on SCRIPT: on this terminal, or with the caller\n"
    "      on the line TV_COM1 names. The door program is TV_TOLVANE, else the\n"
    "      tolvane beside boardkit, else tolvane on PATH. Arguments after --\n"
    "      (NOSTOP) go to the door. The exit code is the door's.\n"
    "\n"
    "  boardkit show DIR\n"
    "      Shows in plain words what the door wrote back: PCBOARD.SYS and\n"
    "      USERS.SYS fields (and whether USERS.SYS changed since `caller`),\n"
    "      PCBSTUFF.KBD, the caller log entries, the messages of every base and\n"
    "      the users' mail-waiting flags.\n"
    "\n"
    "  boardkit door DIR DROPFILE SCRIPT [--node N] [--node-dir PATH]\n"
    "          [--line LINE] [-- DOOR ARGUMENTS]\n"
    "      What a modern BBS host starts in place of the door. DROPFILE is the\n"
    "      host's DOOR32.SYS, DOOR.SYS or DORINFOn.DEF (told apart by its name).\n"
    "      DIR is the board: made by boardkit init when it has no PCBOARD.DAT,\n"
    "      and the sysop's template to edit (PCBTEXT, conference names, users,\n"
    "      message bases, PCBOARD.DAT). The node directory (DIR/nodeN, or\n"
    "      --node-dir) gets a fresh PCBOARD.DAT for the node and the caller's\n"
    "      PCBOARD.SYS and USERS.SYS; a caller the users file does not know is\n"
    "      added to it. The door runs on the line the drop file names: a\n"
    "      DOOR32.SYS socket or comm handle as TV_COM1=fd:N, COM0 or comm type\n"
    "      0 as a local call, any other COM port on TV_COM1 as the environment\n"
    "      has it (standard I/O when unset); --line sets TV_COM1 instead.\n"
    "      --node takes the place of the drop file's node number. When the door\n"
    "      ends, the drop file gets the minutes (and seconds) left and the\n"
    "      security level back in its own lines. The exit code is the door's.\n"
    "\n"
    "  boardkit serve DIR SCRIPT --listen HOST:PORT [--nodes N] [--log FILE]\n"
    "      Answers telnet callers on HOST:PORT and runs SCRIPT for each on a\n"
    "      node of its own (DIR/node1 .. DIR/nodeN, default 4 nodes, made on\n"
    "      first use; DIR made by boardkit init when it has no PCBOARD.DAT).\n"
    "      A caller gives a name (a user of the board then gives the password;\n"
    "      an unknown name becomes a new user) or Enter for the GUEST user.\n"
    "      Callers beyond N nodes are told all nodes are busy and hung up.\n"
    "      Every call is logged (default DIR/serve.log). SIGTERM or SIGINT\n"
    "      stops taking callers, hangs up the calls, waits for the doors to\n"
    "      write their files, and ends with exit code 0.\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE; -- ends the\n"
    "options.\n"
    "\n"
    "  boardkit --help | -h     this text\n"
    "  boardkit --version       the version\n"
    "\n"
    "Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad usage.\n";

// Ends a command whose words or options are wrong: the reason goes to standard error and the
// result is exit code 2. Commands return this value straight to main, so nothing after the call
// runs.
int Usage(const std::string& why) {
    std::fprintf(stderr, "boardkit: %s\nTry boardkit --help.\n", why.c_str());
    return 2;
}

// The command line was fine but the work was not done: exit code 1, with no pointer to the help.
// run and door can also hand back the door's own exit code, so for those two a 1 or 2 may come
// from the door instead.
int Failed(const std::string& why) {
    std::fprintf(stderr, "boardkit: %s\n", why.c_str());
    return 1;
}

// A whole decimal number in [low, high].
bool Number(const char* text, long low, long high, long& out) {
    // Without this test an empty string would pass as 0: strtol converts nothing and leaves end on
    // the terminator, which looks like a clean finish.
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // errno catches values too large for a long, *end catches anything left after the digits
    // ("12x" stops at the x). out is written only after all tests pass, so on failure it keeps its
    // former value.
    if (errno || *end || v < low || v > high) return false;
    out = v;
    return true;
}

// Long option codes (above every character).
enum Opt {
    // Starting at 256 keeps these codes clear of what getopt_long returns for itself in
    // ParseCommand: 1 for a plain word, '?' for an unknown option, ':' for a missing value.
    // Commands share codes where they share an option name, such as kOptNode for caller, run and
    // door.
    kOptUser = 256, kOptLocal, kOptRemote, kOptGraphics, kOptMinutes, kOptSpeed, kOptPortSpeed, kOptNoEc,
    kOptConference, kOptNode, kOptSize, kOptRecordSize, kOptLogon, kOptCredit, kOptAddMinutes, kOptLanguage,
    kOptDrive, kOptHostPaths, kOptConferences, kOptNodes, kOptForce, kOptCity, kOptPassword, kOptPhone,
    kOptSecurity, kOptNodeDir, kOptLine, kOptListen, kOptLog,
};

// Used by both caller and run. The null third field makes getopt_long return the code in the
// fourth, and the all-zero entry ends the table. getopt_long also accepts a shortened name while
// it fits one entry (--cred for --credit), so a new name can make a short form ambiguous that
// worked before.
const option kCallerOptions[] = {
    {"user", required_argument, nullptr, kOptUser},
    {"local", no_argument, nullptr, kOptLocal},
    {"remote", no_argument, nullptr, kOptRemote},
    {"graphics", required_argument, nullptr, kOptGraphics},
    {"minutes", required_argument, nullptr, kOptMinutes},
    {"speed", required_argument, nullptr, kOptSpeed},
    {"port-speed", required_argument, nullptr, kOptPortSpeed},
    {"no-error-correction", no_argument, nullptr, kOptNoEc},
    {"conference", required_argument, nullptr, kOptConference},
    {"node", required_argument, nullptr, kOptNode},
    {"size", required_argument, nullptr, kOptSize},
    {"record-size", required_argument, nullptr, kOptRecordSize},
    {"logon", required_argument, nullptr, kOptLogon},
    {"credit", required_argument, nullptr, kOptCredit},
    {"add-minutes", required_argument, nullptr, kOptAddMinutes},
    {"language", required_argument, nullptr, kOptLanguage},
    {nullptr, 0, nullptr, 0},
};
const option kInitOptions[] = {
    {"drive", required_argument, nullptr, kOptDrive},
    {"host-paths", no_argument, nullptr, kOptHostPaths},
    {"conferences", required_argument, nullptr, kOptConferences},
    {"nodes", required_argument, nullptr, kOptNodes},
    {"force", no_argument, nullptr, kOptForce},
    {nullptr, 0, nullptr, 0},
};
const option kUserOptions[] = {
    {"city", required_argument, nullptr, kOptCity},
    {"password", required_argument, nullptr, kOptPassword},
    {"phone", required_argument, nullptr, kOptPhone},
    {"security", required_argument, nullptr, kOptSecurity},
    {nullptr, 0, nullptr, 0},
};
const option kDoorOptions[] = {
    {"node", required_argument, nullptr, kOptNode},
    {"node-dir", required_argument, nullptr, kOptNodeDir},
    {"line", required_argument, nullptr, kOptLine},
    {nullptr, 0, nullptr, 0},
};
const option kServeOptions[] = {
    {"listen", required_argument, nullptr, kOptListen},
    {"nodes", required_argument, nullptr, kOptNodes},
    {"log", required_argument, nullptr, kOptLog},
    {nullptr, 0, nullptr, 0},
};
// For a command without options: the end marker alone makes getopt_long report every option as
// unknown, while ParseCommand still collects the words.
const option kNoOptions[] = {{nullptr, 0, nullptr, 0}};

// One command's arguments through getopt_long: options anywhere among the
// words (GNU order), -- ends them. handle(code, value) takes each option and
// returns "" or why it is bad. The words that are not options, in order, go
// to words. An empty result: all taken.
template <typename Handle>
std::string ParseCommand(int argc, char** argv, const option* table, Handle handle, std::vector<std::string>& words) {
    optind = 0;      // glibc: start over (a fresh scan of a new argument vector)
    opterr = 0;      // the messages are ours
    int code;
    // In "-:" the minus makes getopt_long hand over plain words in place, as code 1, instead of
    // moving them behind the options. The colon makes a missing value come back as ':' rather than
    // '?', so the two mistakes get different messages.
    while ((code = getopt_long(argc, argv, "-:", table, nullptr)) != -1) {
        if (code == 1) {      // a word in its place among the options
            words.push_back(optarg);
            continue;
        }
        // An unknown short option leaves its letter in optopt. An unknown long one leaves 0 there,
        // so its name is taken from the word just scanned and cut at the equals sign: --colour=red
        // is reported as "unknown option --colour".
        if (code == '?') {
            std::string word = argv[optind - 1];
            return "unknown option " + (optopt ? std::string("-") + char(optopt) : word.substr(0, word.find('=')));
        }
        // A value is missing only when the option is the last word, so the word just scanned is
        // the option itself: a final --minutes gives "--minutes needs a value".
        if (code == ':') return std::string(argv[optind - 1]) + " needs a value";
        // optarg is null for an option that takes no value, and a std::string must not be built
        // from null. The first refusal ends the scan. Options before it have already been stored
        // in the command's structure, which is why the commands return at once on a non-empty
        // result.
        std::string why = handle(code, optarg ? optarg : "");
        if (!why.empty()) return why;
    }
    // After a -- the scan stops with optind just past it, and the rest are plain words even when
    // they begin with a minus. For run and door DoorArguments has already cut the -- off, so
    // nothing is left to add here.
    for (int i = optind; i < argc; ++i) words.push_back(argv[i]);
    return "";
}

// A caller option; "" when taken, else why it is bad.
std::string CallerOption(int code, const std::string& value, CallerOptions& o, bool& userGiven) {
    long v = 0;
    // Parses value into the shared v and returns "" or the full message. The cases below copy v
    // only after "", so a refused value leaves the field alone: --minutes 40000 gives "--minutes:
    // 40000 is not a number from 0 to 32767" and o.minutes stays as it was.
    auto number = [&](const char* name, long low, long high) -> std::string {
        if (Number(value.c_str(), low, high, v)) return "";
        return std::string(name) + ": " + value + " is not a number from " + std::to_string(low) + " to " +
               std::to_string(high);
    };
    std::string why;
    switch (code) {
    case kOptUser:
        o.user = value;
        userGiven = true;
        break;
    // local and remote write the same field, so when both are given the later one on the command
    // line counts.
    case kOptLocal: o.local = true; break;
    case kOptRemote: o.local = false; break;
    case kOptGraphics:
        // The length is tested first because strchr also finds the terminating zero: an empty
        // value would otherwise count as a match. Lower case is accepted and folded, so o.graphics
        // ends up as Y, N or 7.
        if (value.size() != 1 || !std::strchr("YyNn7", value[0])) return "--graphics must be Y, N or 7";
        o.graphics = value[0] == 'y' ? 'Y' : value[0] == 'n' ? 'N' : value[0];
        break;
    case kOptMinutes:
        if ((why = number("--minutes", 0, 32767)).empty()) o.minutes = int(v);
        break;
    case kOptSpeed:
        if ((why = number("--speed", 300, 115200)).empty()) o.speed = int32_t(v);
        break;
    case kOptPortSpeed:
        if ((why = number("--port-speed", 300, 115200)).empty()) o.portSpeed = int32_t(v);
        break;
    case kOptNoEc: o.errorCorrected = false; break;
    case kOptConference:
        if ((why = number("--conference", 0, 65535)).empty()) o.conference = int(v);
        break;
    case kOptNode:
        if ((why = number("--node", 1, 65535)).empty()) o.node = int(v);
        break;
    case kOptSize:
        // Number alone would let through everything between the two sizes, such as 130, so the two
        // permitted values are compared as well.
        if (!Number(value.c_str(), 128, 144, v) || (v != 128 && v != 144)) return "--size must be 128 or 144";
        o.size = int(v);
        break;
    case kOptRecordSize:
        if ((why = number("--record-size", 218, 4096)).empty()) o.recordSize = int(v);
        break;
    case kOptLogon: o.logon = value; break;
    case kOptCredit:
        if ((why = number("--credit", 0, 32767)).empty()) o.creditMinutes = int(v);
        break;
    case kOptAddMinutes:
        if ((why = number("--add-minutes", 0, 32767)).empty()) o.addMinutes = int(v);
        break;
    case kOptLanguage:
        // Four characters hold an extension together with its dot, as in .SPA.
        if (value.size() > 4) return "--language: at most 4 characters";
        o.language = value;
        break;
    // Reached when kCallerOptions has a code without a case here. The handlers inside CmdInit,
    // CmdUser, CmdDoor and CmdServe have no such default and would accept the option without
    // effect, so table and switch should change together.
    default: return "unknown option";
    }
    return why;
}

// Options are collected into o first and the words are counted afterwards, so a bad option is
// reported before a missing directory. BoardInit runs only once both are in order, and its error
// text becomes the message of exit code 1.
int CmdInit(int argc, char** argv) {
    InitOptions o;
    std::vector<std::string> words;
    std::string why = ParseCommand(argc, argv, kInitOptions, [&](int code, const std::string& value) -> std::string {
        long v = 0;
        switch (code) {
        case kOptHostPaths: o.hostPaths = true; break;
        case kOptDrive:
            // The cast matters: isalpha and toupper are undefined for negative values, which a
            // plain char above 127 can be. The letter is stored in upper case, so --drive p and
            // --drive P are the same.
            if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0])))
                return "--drive needs a letter";
            o.drive = char(std::toupper(static_cast<unsigned char>(value[0])));
            break;
        case kOptConferences:
            if (!Number(value.c_str(), 1, 65535, v)) return "--conferences must be 1 to 65535";
            o.conferences = int(v);
            break;
        case kOptNodes:
            if (!Number(value.c_str(), 1, 255, v)) return "--nodes must be 1 to 255";
            o.nodes = int(v);
            break;
        case kOptForce: o.force = true; break;
        }
        return "";
    }, words);
    if (!why.empty()) return Usage("init: " + why);
    if (words.empty()) return Usage("init needs a directory");
    if (words.size() > 1) return Usage("init takes one directory");
    std::string error;
    if (BoardInit(words[0], o, error) < 0) return Failed(error);
    return 0;
}

// Unlike run, this command has no default user. userGiven records that --user appeared at all, so
// leaving it out is a usage error here rather than a failed search in the users file.
int CmdCaller(int argc, char** argv) {
    CallerOptions o;
    bool userGiven = false;
    std::vector<std::string> words;
    std::string why = ParseCommand(argc, argv, kCallerOptions, [&](int code, const std::string& value) {
        return CallerOption(code, value, o, userGiven);
    }, words);
    if (!why.empty()) return Usage("caller: " + why);
    if (words.empty()) return Usage("caller needs a directory");
    if (words.size() > 1) return Usage("caller takes one directory");
    if (!userGiven) return Usage("caller needs --user NAME");
    std::string error;
    if (BoardCaller(words[0], o, error) < 0) return Failed(error);
    return 0;
}

// The word add is the first plain word, so the directory is words[1] and the name words[2]. The
// tests go from left to right and name the first thing missing. More than three words usually
// means an unquoted name: user add DIR JOHN DOE gives four.
int CmdUser(int argc, char** argv) {
    UserOptions o;
    std::vector<std::string> words;
    std::string why = ParseCommand(argc, argv, kUserOptions, [&](int code, const std::string& value) -> std::string {
        long v = 0;
        switch (code) {
        case kOptCity: o.city = value; break;
        case kOptPassword: o.password = value; break;
        case kOptPhone: o.phone = value; break;
        case kOptSecurity:
            // BoardAddUser tests the same range. Testing it here makes a bad value a usage error,
            // exit code 2, before the board is touched.
            if (!Number(value.c_str(), 0, 255, v)) return "--security must be 0 to 255";
            o.security = int(v);
            break;
        }
        return "";
    }, words);
    if (!why.empty()) return Usage("user add: " + why);
    if (words.empty() || words[0] != "add") return Usage("user needs add DIR NAME");
    if (words.size() < 2) return Usage("user add needs a directory");
    if (words.size() < 3) return Usage("user add needs a name");
    if (words.size() > 3) return Usage("user add takes a directory and one name (quote a name with blanks)");
    o.name = words[2];
    std::string error;
    // existingOk keeps its default of false, so a name already in the users file comes back as -1
    // and is reported as a failure. A result of 0 or more is the new user's record number, counted
    // from 1.
    int record = BoardAddUser(words[1], o, error);
    if (record < 0) return Failed(error);
    // The name is stored in capitals, so a copy is shown that way; o.name stays as typed.
    std::string shown = o.name;
    for (char& c : shown) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::printf("user %d: %s\n", record, shown.c_str());
    return 0;
}

// True for anything stat can reach, directories included. Any failure of stat counts as absent,
// not just a missing file.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Words after "--" in argv (the door's own arguments), and argc cut before it.
std::vector<std::string> DoorArguments(int& argc, char** argv) {
    // Has to run before ParseCommand, which would otherwise add the door's arguments to the
    // command's words and refuse them as too many. For run DIR SCRIPT --node 2 -- NOSTOP, argc is
    // 7 and the -- is at index 5: extra becomes NOSTOP and argc becomes 5. Only the first --
    // divides; a later one is passed on to the door.
    std::vector<std::string> extra;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            for (int j = i + 1; j < argc; ++j) extra.push_back(argv[j]);
            argc = i;
            break;
        }
    }
    return extra;
}

int CmdRun(int argc, char** argv, const char* self) {
    CallerOptions o;
    o.user = "SYSOP";
    // Only a starting value: TV_COM1 being set, even to nothing, means a remote call, and --local
    // or --remote in the arguments replaces it.
    o.local = std::getenv("TV_COM1") == nullptr;
    bool userGiven = false;
    std::vector<std::string> extra = DoorArguments(argc, argv), words;
    std::string why = ParseCommand(argc, argv, kCallerOptions, [&](int code, const std::string& value) {
        return CallerOption(code, value, o, userGiven);
    }, words);
    if (!why.empty()) return Usage("run: " + why);
    if (words.empty()) return Usage("run needs a directory and a script");
    if (words.size() < 2) return Usage("run needs a script");
    if (words.size() > 2) return Usage("run: door arguments go after --");
    const std::string& dir = words[0];
    std::string error;
    RunPlan plan;
    if (PlanRun(dir, words[1], extra, self, plan, error) < 0) return Failed(error);
    // One missing file is enough to have the drop files written. When both are there they are used
    // as they stand, and the caller options of this command line have no effect. This must come
    // before the chdir below, since dir may be a relative path.
    if (!Exists(plan.workDir + "/PCBOARD.SYS") || !Exists(plan.workDir + "/USERS.SYS")) {
        if (BoardCaller(dir, o, error) < 0) return Failed(error);
    }
    // Split at the first equals sign, so a value may contain more of them: A=b=c sets A to b=c.
    // The final 1 lets the plan replace variables already in the environment, which the door then
    // inherits through execvp.
    for (const std::string& e : plan.env) {
        size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (chdir(plan.workDir.c_str()) != 0) return Failed(plan.workDir + ": " + std::strerror(errno));
    // These pointers lead into the strings of plan.argv, so plan must neither change nor go out of
    // scope before execvp. The null at the end is how execvp finds the end of the list.
    std::vector<char*> args;
    for (std::string& s : plan.argv) args.push_back(s.data());
    args.push_back(nullptr);
    // execvp replaces the process without running its exit steps, so text still in the stdio
    // buffers would be lost.
    std::fflush(nullptr);
    // Returns only when the start failed. On success the door takes over this process, and its
    // exit code is the one the shell sees. A program name without a slash is looked up on PATH.
    execvp(args[0], args.data());
    return Failed("cannot start " + plan.argv[0] + ": " + std::strerror(errno));
}

int CmdShow(int argc, char** argv) {
    std::vector<std::string> words;
    // The handler satisfies the template but is never called: with kNoOptions the scan yields only
    // words or unknown options.
    std::string why = ParseCommand(argc, argv, kNoOptions, [](int, const std::string&) { return std::string(); },
                                   words);
    if (!why.empty()) return Usage("show: " + why);
    if (words.empty()) return Usage("show needs a directory");
    if (words.size() > 1) return Usage("show takes only a directory");
    std::string out, error;
    if (BoardShow(words[0], out, error) < 0) return Failed(error);
    // fputs writes the report as it is: a % in it is not read as a format, and no extra line end
    // is added.
    std::fputs(out.c_str(), stdout);
    return 0;
}

// self is the program's own argv[0], handed over separately because argv[0] here is the command
// word door.
int CmdDoor(int argc, char** argv, const char* self) {
    DoorOptions o;
    o.self = self;
    o.extra = DoorArguments(argc, argv);
    std::vector<std::string> words;
    std::string why = ParseCommand(argc, argv, kDoorOptions, [&](int code, const std::string& value) -> std::string {
        long v = 0;
        switch (code) {
        case kOptNode:
            if (!Number(value.c_str(), 1, 65535, v)) return "--node must be 1 to 65535";
            o.node = int(v);
            break;
        case kOptNodeDir: o.nodeDir = value; break;
        case kOptLine:
            // --line= with nothing after it counts as a given value for getopt_long, so the empty
            // string arrives here and has to be refused by hand.
            if (value.empty()) return "--line needs a line such as fd:5 or stdio";
            o.line = value;
            break;
        }
        return "";
    }, words);
    if (!why.empty()) return Usage("door: " + why);
    if (words.size() < 3) return Usage("door needs a board directory, a drop file and a script");
    if (words.size() > 3) return Usage("door: door arguments go after --");
    o.board = words[0];
    o.dropFile = words[1];
    o.script = words[2];
    std::string error;
    int code = BoardDoor(o, error);
    // A negative result means failure with error set. Anything else goes out unchanged as the exit
    // code.
    if (code < 0) return Failed(error);
    return code;
}

int CmdServe(int argc, char** argv, const char* self) {
    ServeOptions o;
    o.self = self;
    std::vector<std::string> words;
    std::string why = ParseCommand(argc, argv, kServeOptions, [&](int code, const std::string& value) -> std::string {
        long v = 0;
        switch (code) {
        case kOptListen: o.listen = value; break;
        case kOptNodes:
            if (!Number(value.c_str(), 1, 255, v)) return "--nodes must be 1 to 255";
            o.nodes = int(v);
            break;
        case kOptLog: o.log = value; break;
        }
        return "";
    }, words);
    if (!why.empty()) return Usage("serve: " + why);
    if (words.size() < 2) return Usage("serve needs a board directory and a script");
    if (words.size() > 2) return Usage("serve takes a board directory and one script");
    // Tests the value and not whether the option was seen, so an empty --listen= is refused as
    // well.
    if (o.listen.empty()) return Usage("serve needs --listen HOST:PORT");
    o.board = words[0];
    o.script = words[1];
    std::string error;
    if (BoardServe(o, error) < 0) return Failed(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Options before the command: help and version only ("+": stop at the command).
    static const option kTop[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int code;
    // Without the plus, getopt_long would look past the command word and refuse its options: in
    // boardkit init DIR --force it would stumble over --force. With it the scan ends at the first
    // plain word, and optind is left pointing at the command.
    while ((code = getopt_long(argc, argv, "+h", kTop, nullptr)) != -1) {
        if (code == 'h') {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (code == 'V') {
            // TV_VERSION must be a string literal, since it is joined with the line end at compile
            // time.
            std::fputs(TV_VERSION "\n", stdout);
            return 0;
        }
        return Usage(std::string("unknown option ") + argv[optind - 1]);
    }
    if (optind >= argc) return Usage("a command is needed");
    std::string cmd = argv[optind];
    if (cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The command's own arguments, with the command word as their argv[0].
    int sub = argc - optind;
    // For boardkit init DIR --force, optind is 1 and argc 4, so sub is 3 and subv starts at init.
    // ParseCommand relies on this, because getopt_long takes element 0 for the program name and
    // starts scanning at element 1.
    char** subv = argv + optind;
    // The board's files are written through the emulated PC's DOS.
    pc::ResetMachine();
    if (cmd == "init") return CmdInit(sub, subv);
    if (cmd == "caller") return CmdCaller(sub, subv);
    // run, door and serve also get the program's own argv[0], which subv no longer holds; run
    // passes it to PlanRun for locating the door program.
    if (cmd == "run") return CmdRun(sub, subv, argv[0]);
    if (cmd == "show") return CmdShow(sub, subv);
    if (cmd == "user") return CmdUser(sub, subv);
    if (cmd == "door") return CmdDoor(sub, subv, argv[0]);
    if (cmd == "serve") return CmdServe(sub, subv, argv[0]);
    return Usage("unknown command " + cmd);
}
