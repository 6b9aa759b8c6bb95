// boardkit: the PCBoard stand-in. Makes a board, writes a caller's drop
// files, starts the door for that caller and shows what the door wrote back.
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
#include "tools/boardkit.h"

namespace {

const char kUsage[] =
    "Usage: boardkit COMMAND DIR [OPTIONS]\n"
    "\n"
    "The PCBoard stand-in: a PCBoard 14.5 node in a directory, for trying and\n"
    "testing doors without a board.\n"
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
    "  boardkit --help | -h     this text\n"
    "  boardkit --version       the version\n"
    "\n"
    "Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad usage.\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "boardkit: %s\nTry boardkit --help.\n", why.c_str());
    return 2;
}

int Failed(const std::string& why) {
    std::fprintf(stderr, "boardkit: %s\n", why.c_str());
    return 1;
}

// A whole decimal number in [low, high].
bool Number(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < low || v > high) return false;
    out = v;
    return true;
}

struct Args {
    std::vector<std::string> words;     // after the command
    size_t at = 0;
    bool More() const { return at < words.size(); }
    const std::string& Next() { return words[at++]; }
};

// Caller options; a bad one sets why and returns false. Unknown options
// are left for the command (false with why empty).
bool CallerOption(Args& a, const std::string& opt, CallerOptions& o, bool& userGiven, std::string& why) {
    auto value = [&](const char* name, long low, long high, long& out) {
        if (!a.More()) {
            why = std::string(name) + " needs a value";
            return false;
        }
        const std::string& text = a.Next();
        if (!Number(text.c_str(), low, high, out)) {
            why = std::string(name) + ": " + text + " is not a number from " + std::to_string(low) + " to " +
                  std::to_string(high);
            return false;
        }
        return true;
    };
    long v = 0;
    if (opt == "--user") {
        if (!a.More()) {
            why = "--user needs a name";
            return false;
        }
        o.user = a.Next();
        userGiven = true;
    } else if (opt == "--local") {
        o.local = true;
    } else if (opt == "--remote") {
        o.local = false;
    } else if (opt == "--graphics") {
        if (!a.More()) {
            why = "--graphics needs Y, N or 7";
            return false;
        }
        std::string g = a.Next();
        if (g.size() != 1 || !std::strchr("YyNn7", g[0])) {
            why = "--graphics must be Y, N or 7";
            return false;
        }
        o.graphics = g[0] == 'y' ? 'Y' : g[0] == 'n' ? 'N' : g[0];
    } else if (opt == "--minutes") {
        if (!value("--minutes", 0, 32767, v)) return false;
        o.minutes = int(v);
    } else if (opt == "--speed") {
        if (!value("--speed", 300, 115200, v)) return false;
        o.speed = int32_t(v);
    } else if (opt == "--port-speed") {
        if (!value("--port-speed", 300, 115200, v)) return false;
        o.portSpeed = int32_t(v);
    } else if (opt == "--no-error-correction") {
        o.errorCorrected = false;
    } else if (opt == "--conference") {
        if (!value("--conference", 0, 65535, v)) return false;
        o.conference = int(v);
    } else if (opt == "--node") {
        if (!value("--node", 1, 65535, v)) return false;
        o.node = int(v);
    } else if (opt == "--size") {
        if (!value("--size", 128, 144, v) || (v != 128 && v != 144)) {
            why = "--size must be 128 or 144";
            return false;
        }
        o.size = int(v);
    } else if (opt == "--record-size") {
        if (!value("--record-size", 218, 4096, v)) return false;
        o.recordSize = int(v);
    } else if (opt == "--logon") {
        if (!a.More()) {
            why = "--logon needs a time HH:MM";
            return false;
        }
        o.logon = a.Next();
    } else if (opt == "--credit") {
        if (!value("--credit", 0, 32767, v)) return false;
        o.creditMinutes = int(v);
    } else if (opt == "--add-minutes") {
        if (!value("--add-minutes", 0, 32767, v)) return false;
        o.addMinutes = int(v);
    } else if (opt == "--language") {
        if (!a.More()) {
            why = "--language needs an extension such as .SPA";
            return false;
        }
        o.language = a.Next();
        if (o.language.size() > 4) {
            why = "--language: at most 4 characters";
            return false;
        }
    } else {
        why.clear();
        return false;
    }
    return true;
}

int CmdInit(Args& a) {
    if (!a.More()) return Usage("init needs a directory");
    std::string dir = a.Next();
    InitOptions o;
    while (a.More()) {
        std::string opt = a.Next();
        long v = 0;
        if (opt == "--host-paths") {
            o.hostPaths = true;
        } else if (opt == "--drive" && a.More()) {
            std::string d = a.Next();
            if (d.size() != 1 || !std::isalpha(static_cast<unsigned char>(d[0])))
                return Usage("--drive needs a letter");
            o.drive = char(std::toupper(static_cast<unsigned char>(d[0])));
        } else if (opt == "--conferences" && a.More()) {
            if (!Number(a.Next().c_str(), 1, 65535, v)) return Usage("--conferences must be 1 to 65535");
            o.conferences = int(v);
        } else if (opt == "--nodes" && a.More()) {
            if (!Number(a.Next().c_str(), 1, 255, v)) return Usage("--nodes must be 1 to 255");
            o.nodes = int(v);
        } else if (opt == "--force") {
            o.force = true;
        } else {
            return Usage("init: unknown option " + opt);
        }
    }
    std::string error;
    if (BoardInit(dir, o, error) < 0) return Failed(error);
    return 0;
}

int CmdCaller(Args& a) {
    if (!a.More()) return Usage("caller needs a directory");
    std::string dir = a.Next();
    CallerOptions o;
    bool userGiven = false;
    while (a.More()) {
        std::string opt = a.Next(), why;
        if (!CallerOption(a, opt, o, userGiven, why)) return Usage(why.empty() ? "caller: unknown option " + opt : why);
    }
    if (!userGiven) return Usage("caller needs --user NAME");
    std::string error;
    if (BoardCaller(dir, o, error) < 0) return Failed(error);
    return 0;
}

int CmdUser(Args& a) {
    if (!a.More() || a.Next() != "add") return Usage("user needs add DIR NAME");
    if (!a.More()) return Usage("user add needs a directory");
    std::string dir = a.Next();
    if (!a.More()) return Usage("user add needs a name");
    UserOptions o;
    o.name = a.Next();
    while (a.More()) {
        std::string opt = a.Next();
        if (!a.More()) return Usage(opt + " needs a value");
        std::string value = a.Next();
        long v = 0;
        if (opt == "--city") o.city = value;
        else if (opt == "--password") o.password = value;
        else if (opt == "--phone") o.phone = value;
        else if (opt == "--security" && Number(value.c_str(), 0, 255, v)) o.security = int(v);
        else if (opt == "--security") return Usage("--security must be 0 to 255");
        else return Usage("user add: unknown option " + opt);
    }
    std::string error;
    int record = BoardAddUser(dir, o, error);
    if (record < 0) return Failed(error);
    std::string shown = o.name;
    for (char& c : shown) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::printf("user %d: %s\n", record, shown.c_str());
    return 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int CmdRun(Args& a, const char* self) {
    if (!a.More()) return Usage("run needs a directory and a script");
    std::string dir = a.Next();
    if (!a.More()) return Usage("run needs a script");
    std::string script = a.Next();
    CallerOptions o;
    o.user = "SYSOP";
    o.local = std::getenv("TV_COM1") == nullptr;
    bool userGiven = false;
    std::vector<std::string> extra;
    while (a.More()) {
        std::string opt = a.Next(), why;
        if (opt == "--") {
            while (a.More()) extra.push_back(a.Next());
            break;
        }
        if (!CallerOption(a, opt, o, userGiven, why)) return Usage(why.empty() ? "run: unknown option " + opt : why);
    }
    std::string error;
    RunPlan plan;
    if (PlanRun(dir, script, extra, self, plan, error) < 0) return Failed(error);
    if (!Exists(plan.workDir + "/PCBOARD.SYS") || !Exists(plan.workDir + "/USERS.SYS")) {
        if (BoardCaller(dir, o, error) < 0) return Failed(error);
    }
    for (const std::string& e : plan.env) {
        size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (chdir(plan.workDir.c_str()) != 0) return Failed(plan.workDir + ": " + std::strerror(errno));
    std::vector<char*> argv;
    for (std::string& s : plan.argv) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execvp(argv[0], argv.data());
    return Failed("cannot start " + plan.argv[0] + ": " + std::strerror(errno));
}

int CmdShow(Args& a) {
    if (!a.More()) return Usage("show needs a directory");
    std::string dir = a.Next();
    if (a.More()) return Usage("show takes only a directory");
    std::string out, error;
    if (BoardShow(dir, out, error) < 0) return Failed(error);
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("a command is needed");
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::fputs("3.3\n", stdout);
        return 0;
    }
    // The board's files are written through the emulated PC's DOS.
    pc::ResetMachine();
    Args a;
    for (int i = 2; i < argc; ++i) a.words.push_back(argv[i]);
    if (cmd == "init") return CmdInit(a);
    if (cmd == "caller") return CmdCaller(a);
    if (cmd == "run") return CmdRun(a, argv[0]);
    if (cmd == "show") return CmdShow(a);
    if (cmd == "user") return CmdUser(a);
    return Usage("unknown command " + cmd);
}
