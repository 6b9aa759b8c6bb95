// Emulated PC: files kept open on the host side by descriptor.
// For libraries whose files several nodes read and write at once (the dBASE
// data and index files): reads and writes at an offset, never through a
// shared file position, and locks on single bytes that belong to the open
// file description, so they hold between processes and stay while other
// descriptors of the same file are closed. Names are host paths (found
// through ResolveDosName first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

constexpr int kHostNotAFile = -2;   // OpenHostFile: the path names no regular file

// Opens a regular file for reading and writing (create: made when missing).
// A file that exists but may not be written is opened for reading only and
// readOnly is set. The descriptor, or -1 with errno set, or kHostNotAFile.
int OpenHostFile(const std::string& host, bool create, bool& readOnly);
void CloseHostFile(int fd);
// All n bytes at offset; false at the end of the file or on an error.
bool HostReadAt(int fd, uint64_t offset, void* buf, size_t n);
// All n bytes at offset: 0, the errno of a failed write, or -1 when the host
// took nothing (a full disk).
int HostWriteAt(int fd, uint64_t offset, const void* data, size_t n);
int64_t HostFileSize(int fd);                 // -1 on failure
bool HostTruncate(int fd, uint64_t size);

// A shared or exclusive lock on the byte at offset: 0 taken, 1 held by
// another throughout waitMs emulated milliseconds (retried with short
// sleeps), -1 when the descriptor cannot take it (errno set: ENOLCK or
// EINVAL where the filesystem has no locks).
int LockHostByte(int fd, uint64_t offset, bool exclusive, int32_t waitMs);
void UnlockHostByte(int fd, uint64_t offset);

}  // namespace pc
