// File services over Win32 handles: CreateFileA to open, _llseek and _lread
// on the handle, CloseHandle. The position is kept here as well, so that a
// file of 2 GiB or more can be presented as its first 0x7FFFFFFF bytes while
// every move still goes through the system.
#include <windows.h>

#include <cstdint>
#include <new>

#include "platform/platform.h"

namespace orv {

namespace {

// Positions are 32-bit signed: a larger file is presented as its first
// kMaxPosition bytes, so its head is still read and identified.
constexpr int64_t kMaxPosition = INT32_MAX;

}  // namespace

struct PlatformFile {
    HANDLE handle;
    int64_t position;
};

namespace {

// _llseek and _lread take the handle as an HFILE; a kernel handle keeps its
// meaning in 32 bits, as the system's own conversions assume.
HFILE AsHfile(HANDLE handle) { return static_cast<HFILE>(HandleToLong(handle)); }

// Moves the system's file pointer to a position already known to lie in the
// presented range; false when the system refuses.
bool MoveTo(PlatformFile* file, int64_t target) {
    const LONG answer = _llseek(AsHfile(file->handle), static_cast<LONG>(target), FILE_BEGIN);
    if (answer == HFILE_ERROR || answer != target) return false;
    file->position = target;
    return true;
}

}  // namespace

PlatformFile* FileOpenForReading(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    // A directory cannot be opened without backup semantics. Opening a pipe,
    // a console or another device does not wait, and is undone below.
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        return nullptr;
    }
    auto* file = new (std::nothrow) PlatformFile{handle, 0};
    if (file == nullptr) CloseHandle(handle);
    return file;
}

int32_t FileSeek(PlatformFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr) return -1;
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = file->position; break;
        case 2: {
            // _llseek from the end cannot say where the end of a file of 2 GiB
            // or more is; the size tells it, capped at the presented range.
            LARGE_INTEGER size{};
            if (!GetFileSizeEx(file->handle, &size)) return -1;
            base = size.QuadPart < kMaxPosition ? size.QuadPart : kMaxPosition;
            break;
        }
        default: return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > kMaxPosition) return -1;
    if (!MoveTo(file, target)) return -1;
    return static_cast<int32_t>(target);
}

int32_t FileRead(PlatformFile* file, void* destination, int32_t count) {
    if (file == nullptr || count < 0) return -1;
    int64_t wanted = count;
    if (wanted > kMaxPosition - file->position) wanted = kMaxPosition - file->position;
    if (wanted <= 0) return 0;
    const UINT got = _lread(AsHfile(file->handle), destination, static_cast<UINT>(wanted));
    if (got == static_cast<UINT>(HFILE_ERROR) || got > static_cast<UINT>(wanted)) return -1;
    file->position += got;
    return static_cast<int32_t>(got);
}

// This layer keeps no pages: every fill reads through FileRead.
int32_t FileView(PlatformFile*, int32_t, const uint8_t**) { return -1; }

bool FileClose(PlatformFile* file) {
    if (file == nullptr) return false;
    const bool closed = CloseHandle(file->handle) != 0;
    delete file;
    return closed;
}

}  // namespace orv
