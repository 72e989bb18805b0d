// File services over Win32 handles: CreateFileA to open, _llseek and _lread
// on the handle, CloseHandle. The position and the pages read are kept in
// file_pages.cpp, as on every system; the system's file pointer is moved only
// when a read is to start somewhere other than where the last one ended.
#include <windows.h>

#include <cstdint>

#include "platform/counting.h"
#include "platform/file_pages.h"
#include "platform/platform.h"

namespace orv {

namespace {

HANDLE HandleOf(const PlatformFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// _llseek and _lread take the handle as an HFILE; a kernel handle keeps its
// meaning in 32 bits, as the system's own conversions assume.
HFILE AsHfile(HANDLE handle) { return static_cast<HFILE>(HandleToLong(handle)); }

}  // namespace

int64_t SystemReadAt(PlatformFile& file, void* destination, int64_t count, int64_t offset) {
    // Offsets and counts stay within the presented range, which 32 bits hold.
    if (offset < 0 || offset > kMaxPosition || count < 0 || count > kMaxPosition) return -1;
    const HFILE handle = AsHfile(HandleOf(file));
    if (file.systemPosition != offset) {
        CountSeek();
        const LONG moved = _llseek(handle, static_cast<LONG>(offset), FILE_BEGIN);
        if (moved == HFILE_ERROR || moved != offset) {
            file.systemPosition = -1;
            return -1;
        }
        file.systemPosition = offset;
    }
    const UINT got = _lread(handle, destination, static_cast<UINT>(count));
    CountRead(got == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int64_t>(got));
    if (got == static_cast<UINT>(HFILE_ERROR) || got > static_cast<UINT>(count)) {
        file.systemPosition = -1;
        return -1;
    }
    file.systemPosition = offset + got;
    return got;
}

bool SystemClose(PlatformFile& file) {
    CountClose();
    return CloseHandle(HandleOf(file)) != 0;
}

PlatformFile* FileOpenForReading(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    // A directory cannot be opened without backup semantics. Opening a pipe,
    // a console or another device does not wait, and is undone below.
    CountOpen();
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    CountStat();
    bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    if (disk) {
        CountStat();
        disk = GetFileSizeEx(handle, &size) != 0;
    }
    PlatformFile* file =
        disk ? FileRecordNew(reinterpret_cast<intptr_t>(handle), size.QuadPart) : nullptr;
    if (file == nullptr) {
        CountClose();
        CloseHandle(handle);
    }
    return file;
}

}  // namespace orv
