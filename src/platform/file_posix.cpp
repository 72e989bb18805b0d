// File services over POSIX descriptors. The position is kept here and every
// read is a pread, so a seek costs no system call. The size is the one that
// the open saw: a call lasts microseconds, and the seeks to the end that every
// detection makes then cost no system call either.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/counting.h"
#include "platform/platform.h"

namespace orv {

namespace {

// Positions are 32-bit signed: a larger file is presented as its first
// kMaxPosition bytes, so its head is still read and identified.
constexpr int64_t kMaxPosition = INT32_MAX;

}  // namespace

#if defined(ORVTYPE_COUNT_SYSTEM_CALLS)
PlatformCounts& PlatformCountsOfThread() {
    thread_local PlatformCounts counts;
    return counts;
}
#endif

struct PlatformFile {
    int descriptor;
    int64_t position;
    int64_t size;  // at the open, at most kMaxPosition
};

PlatformFile* FileOpenForReading(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    // O_NONBLOCK: opening a FIFO or a device must never wait for a peer.
    int fd;
    do {
        CountOpen();
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat info {};
    CountStat();
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        CountClose();
        ::close(fd);
        return nullptr;
    }
    const int64_t size = info.st_size < kMaxPosition ? info.st_size : kMaxPosition;
    auto* file = new (std::nothrow) PlatformFile{fd, 0, size};
    if (file == nullptr) {
        CountClose();
        ::close(fd);
    }
    return file;
}

int32_t FileSeek(PlatformFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr) return -1;
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = file->position; break;
        case 2: base = file->size; break;
        default: return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > kMaxPosition) return -1;
    file->position = target;
    return static_cast<int32_t>(target);
}

int32_t FileRead(PlatformFile* file, void* destination, int32_t count) {
    if (file == nullptr || count < 0) return -1;
    int64_t wanted = count;
    if (wanted > kMaxPosition - file->position) wanted = kMaxPosition - file->position;
    if (wanted <= 0) return 0;
    // Nothing lies at or past the end. A file that reports no size at all
    // (as some system files do) is still asked.
    if (file->size > 0 && file->position >= file->size) return 0;
    ssize_t got;
    do {
        got = ::pread(file->descriptor, destination, static_cast<size_t>(wanted),
                      static_cast<off_t>(file->position));
        CountRead(got);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    file->position += got;
    return static_cast<int32_t>(got);
}

bool FileClose(PlatformFile* file) {
    if (file == nullptr) return false;
    CountClose();
    const bool closed = ::close(file->descriptor) == 0;
    delete file;
    return closed;
}

}  // namespace orv
