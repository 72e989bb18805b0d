// What the POSIX and the Win32 file layers share: the record of an open file,
// its position, the size that the open saw, and the pages that it has read.
//
// The position is kept here, so a seek costs no system call; the size is the
// one that the open saw: a call lasts microseconds, and the seeks to the end
// that every detection makes then cost no system call either. A file is
// presented as at most its first kMaxPosition bytes, so that every position
// fits in 32 bits and the head of a larger file is still read.
//
// An open file keeps the pages that it has read. One detection call reads the
// same few places many times over: the stream detectors seek to the end and
// back to the start, and the compound documents and their inner streams read
// through read windows of their own, which start empty. With the pages kept,
// each part of the file is read from the system once per call; a window then
// shows the kept pages (FileView) rather than a copy of them.
//
// file_pages.cpp implements FileSeek, FileRead, FileView and FileClose of
// platform.h over these records; each layer opens the file and supplies the
// two services below over its own handle. Only this folder includes it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace orv {

// The largest position, and so the most bytes, that a file presents.
inline constexpr int64_t kMaxPosition = INT32_MAX;

// Pages are read whole and kept in runs of consecutive pages, at most
// kMaxRuns runs and kCacheLimit bytes per open; what does not fit is read
// directly.
inline constexpr int64_t kPageSize = 4096;
inline constexpr int kMaxRuns = 32;
inline constexpr int64_t kCacheLimit = 256 * 1024;

struct PageRun {
    int64_t start;  // a page boundary
    int64_t end;    // a page boundary, or the size
    uint8_t* bytes;
};

struct PlatformFile {
    intptr_t handle;  // the system's: a descriptor, or a HANDLE
    // Where the system's own file pointer stands, or -1 when that is not
    // known: a layer whose reads start at the file pointer moves it only
    // when a read starts elsewhere.
    int64_t systemPosition;
    int64_t position;
    int64_t size;  // at the open, at most kMaxPosition
    PageRun runs[kMaxRuns];
    int runCount;
    int64_t keptBytes;
    // Of a file that reports no size: the least offset at which the system
    // has answered that nothing is left, or -1.
    int64_t endSeen;
};

// The record of a file just opened, whose system reports size bytes (capped
// here at kMaxPosition) and whose file pointer stands at 0; null when there
// is no memory for it, and the caller then closes the handle.
PlatformFile* FileRecordNew(intptr_t handle, int64_t size);

// Supplied by each layer: reads up to count bytes at offset into destination
// and answers how many arrived (0 at the end), or -1.
int64_t SystemReadAt(PlatformFile& file, void* destination, int64_t count, int64_t offset);

// Supplied by each layer: closes the handle; false when the system reports a
// failure.
bool SystemClose(PlatformFile& file);

}  // namespace orv
