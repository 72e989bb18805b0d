// The library's view of the operating system: reading a file by handle and
// the global memory services. POSIX and Win32 each implement it once.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif

// The seek origins ORV_SEEK_START, ORV_SEEK_CURRENT and ORV_SEEK_END; off
// Windows, GlobalAlloc and friends too (implemented in global_memory_posix.cpp).
#include "orvtype/orvtype.h"

namespace orv {

// An open file, or null. The layer keeps whatever it needs behind it.
struct PlatformFile;

// Opens an existing regular file for reading, sharing reading and writing
// with others, without ever blocking. Directories, devices, FIFOs and sockets
// are refused. Answers null on failure.
PlatformFile* FileOpenForReading(const char* path);

// Moves the file pointer (origin ORV_SEEK_START, ORV_SEEK_CURRENT or
// ORV_SEEK_END) and answers the new position, or -1. A file is presented as at most its first
// 0x7FFFFFFF bytes, so every position fits in 32 bits; a move that would leave that range fails.
int32_t FileSeek(PlatformFile* file, int32_t offset, int32_t origin);

// Reads up to count bytes at the file pointer and advances it; answers the
// number of bytes read (0 at the end), or -1 on failure.
int32_t FileRead(PlatformFile* file, void* destination, int32_t count);

// Where the bytes at the file pointer lie among the pages that the open file
// keeps, reading them from the system first when none holds them: sets bytes
// and answers how many lie there, at most count (0 at the end), and advances
// the file pointer past them. The bytes stay valid until the file is closed.
// Answers -1 when no kept page can hold them; the caller then uses FileRead.
int32_t FileView(PlatformFile* file, int32_t count, const uint8_t** bytes);

// Closes the file; answers false when the system reports a failure.
bool FileClose(PlatformFile* file);

// Flags of the head buffer and of the handle blocks.
inline constexpr unsigned kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;

}  // namespace orv
