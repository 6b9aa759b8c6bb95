// Door kit: the PCBoard records kept in DoorContext.
// BoardConfig (PCBOARD.DAT), UserRecord (USERS.SYS fixed part) and
// UsersSysHeader. Owned by the PCBoard data files module; read and written
// byte by byte (see pcboard_files.h), never by casting.
#pragma once
#include <cstdint>

struct BoardConfig {
    // filled in by the PCBoard data files module
    char placeholder_;
};

struct UserRecord {
    uint8_t raw[218];          // the fixed part as read; fields below are decoded from it
};

struct UsersSysHeader {
    uint8_t raw[40];
};
