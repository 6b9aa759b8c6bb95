// PCBoard stand-in under a modern BBS host: `boardkit door` runs the door for
// the caller of a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, and `boardkit serve`
// answers telnet callers itself. Both give each node a directory of its own
// beside the board's shared files (users, messages, texts, conferences).
#pragma once
#include <string>
#include <vector>

#include "tools/boardkit.h"

struct DoorOptions {
    std::string board;          // the board (the sysop's template); made when it has no PCBOARD.DAT
    std::string dropFile;       // the host's drop file
    std::string script;
    int node = 0;               // 0: the drop file's
    std::string nodeDir;        // "": board/nodeN
    std::string line;           // "": the line the drop file names
    std::vector<std::string> extra;     // the door's own arguments (NOSTOP)
    std::string self;           // boardkit's argv[0], to find tolvane beside it
};
// The door's exit code, or -1 with error set when it could not be started.
int BoardDoor(const DoorOptions& options, std::string& error);

struct ServeOptions {
    std::string board, script;
    std::string listen;         // HOST:PORT
    int nodes = 4;
    std::string log;            // "": board/serve.log
    std::string self;
};
// Serves callers until SIGTERM or SIGINT: 0, or -1 with error set when it
// cannot start (the board, the address).
int BoardServe(const ServeOptions& options, std::string& error);

// --- shared by both ---

// Makes the board when it has no PCBOARD.DAT, then the node directory for
// node (the board's PCBOARD.DAT with the node's number, multi-node). The
// node directory's path in nodeDir (made from the board's when empty).
int PrepareNode(const std::string& board, int node, std::string& nodeDir, std::string& error);
// Starts the door in a child process for the node's caller, the variables in
// env added to its environment; the child's pid, or -1 with error set.
int StartDoor(const std::string& board, const std::string& nodeDir, const std::string& script,
              const std::vector<std::string>& extra, const std::vector<std::string>& env,
              const std::string& self, std::string& error);
// StartDoor, then waits for the door, passing on SIGTERM, SIGHUP and SIGINT
// (a host's hang-up ends the call as a lost caller): its exit code, or -1.
int RunDoor(const std::string& board, const std::string& nodeDir, const std::string& script,
            const std::vector<std::string>& extra, const std::vector<std::string>& env,
            const std::string& self, std::string& error);
// What the door left in the node's PCBOARD.SYS and USERS.SYS: false when
// either cannot be read.
bool ReadBack(const std::string& nodeDir, int& minutesLeft, int& security);
