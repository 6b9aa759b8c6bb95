// PCBoard stand-in: boardkit's commands as library calls.
// A board lives in one host directory. Its PCBOARD.DAT names the files inside
// it by DOS paths on a drive letter mapped to that directory (TV_DRIVE_X), or
// by host paths; boardkit maps the drive for itself and for the door it runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "door/pcboard_records.h"
#include "tools/board_layouts.h"

// An attached board directory.
struct BoardSite {
    std::string dir;            // canonical host directory
    std::string driveDir;       // the directory the drive letter maps to (a node's: its board)
    char drive = 0;             // drive letter of its DOS paths, 0 for host paths
    BoardConfig board;          // its PCBOARD.DAT
};

// Folder inside the board directory where `caller` keeps copies of the
// drop files it wrote, so that `show` can tell what the door changed.
constexpr char kKeptDir[] = ".boardkit";
// In kKeptDir of a node directory: the host path of its board.
constexpr char kBoardLink[] = "BOARD";

// The path of a file of the board as the board's files name it ("P:\USERS"
// or "/dir/USERS"); sub is a relative name with "\" separators.
std::string SitePath(const BoardSite& site, const std::string& sub);
// Reads dir's PCBOARD.DAT and maps its drive letter to dir (or to driveDir,
// the board of a node directory) for this process. 0, or -1 with error set.
int AttachBoard(const std::string& dir, BoardSite& site, std::string& error, const std::string& driveDir = "");
// PCBOARD.DAT's text for b: its lines, each ended with CR LF.
Bytes EncodeBoardDat(const BoardConfig& b);

// Whole-file access through the file layer (DOS or host paths).
bool ReadBoardFile(const std::string& path, Bytes& out);
bool WriteBoardFile(const std::string& path, const Bytes& data);

struct InitOptions {
    char drive = 'P';           // drive letter of the board's DOS paths
    bool hostPaths = false;     // name the files by host paths instead (they must fit)
    int conferences = 4;        // 1..65535
    int nodes = 1;              // more than 1: a multi-node board (node in the log name)
    bool force = false;         // make the files again in a directory that is a node already
};
// Makes dir (and its missing parents). A directory that holds PCBOARD.DAT is
// a node already and is left alone unless options.force.
int BoardInit(const std::string& dir, const InitOptions& options, std::string& error);

struct UserOptions {
    std::string name;           // 1..25 characters, stored in upper case
    std::string city, password, phone;
    int security = 10;          // 0..255
    bool existingOk = false;    // a user of that name already: its record number, no error
};
// Adds a user at the end of the users file, with its USERS.INF record and
// name index entry: the new record number, or -1 with error set (also when
// the name is taken).
int BoardAddUser(const std::string& dir, const UserOptions& options, std::string& error);

struct CallerOptions {
    std::string user;           // name in the users file (any case); "SYSOP" is record 1
    bool local = true;
    char graphics = 'Y';        // 'Y', 'N' or '7'
    int minutes = 60;           // minutes left
    int32_t speed = 38400;      // connect speed (a local call: the port speed)
    int32_t portSpeed = 38400;  // computer-to-modem speed of a remote call
    bool errorCorrected = true; // remote calls at 9600 and up
    int conference = 0;
    int node = -1;              // -1: PCBOARD.DAT's node number
    int size = 144;             // PCBOARD.SYS of 128 or 144 bytes
    int recordSize = 218;       // USERS.SYS fixed record size (218 or more)
    std::string language;       // PCBOARD.SYS language extension (".SPA"), "" none
    std::string logon;          // logon time HH:MM, "" now
    int creditMinutes = 0;      // of the minutes left, given as credit (offset 78)
    int addMinutes = 0;         // conference add minutes (offset 76)
    int security = -1;          // USERS.SYS security level instead of the users file's, -1 none
    std::string boardDir;       // a node directory's board (its drive letter's directory), "" dir
};
int BoardCaller(const std::string& dir, const CallerOptions& options, std::string& error);

// What the door wrote back, in plain words.
int BoardShow(const std::string& dir, std::string& out, std::string& error);

// The door's program: TV_TOLVANE, else "tolvane" next to selfPath, else on PATH.
std::string FindTolvane(const std::string& selfPath);
// The command line and environment that start the door for the board's
// caller: argv[0] the program, the script, then extra arguments.
struct RunPlan {
    std::string workDir;
    std::vector<std::string> argv;
    std::vector<std::string> env;   // "NAME=VALUE" to set
};
// driveDir: the board of a node directory (where its drive letter points).
int PlanRun(const std::string& dir, const std::string& script, const std::vector<std::string>& extra,
            const std::string& selfPath, RunPlan& plan, std::string& error, const std::string& driveDir = "");

// The PCBTEXT file boardkit writes: 616 records with our own texts.
Bytes BuildPcbText();
// The texts of the records the door uses (record number, colour code, text).
struct TextEntry {
    int record;
    char colour;
    const char* text;
};
extern const TextEntry kBoardTexts[];
extern const int kBoardTextCount;
