// File services over POSIX descriptors. The position is kept here and every
// read is a pread, so a seek costs no system call. The size is the one that
// the open saw: a call lasts microseconds, and the seeks to the end that every
// detection makes then cost no system call either.
//
// An open file keeps the pages that it has read. One detection call reads the
// same few places many times over: the stream detectors seek to the end and
// back to the start, and the compound documents and their inner streams read
// through read windows of their own, which start empty. With the pages kept,
// each part of the file is read from the system once per call; a window then
// shows the kept pages (FileView) rather than a copy of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/counting.h"
#include "platform/platform.h"

namespace orv {

namespace {

// Positions are 32-bit signed: a larger file is presented as its first
// kMaxPosition bytes, so its head is still read and identified.
constexpr int64_t kMaxPosition = INT32_MAX;

// Pages are read whole and kept in runs of consecutive pages, at most
// kMaxRuns runs and kCacheLimit bytes per open; what does not fit is read
// directly.
constexpr int64_t kPageSize = 4096;
constexpr int kMaxRuns = 32;
constexpr int64_t kCacheLimit = 256 * 1024;

struct CachedRun {
    int64_t start;  // a page boundary
    int64_t end;    // a page boundary, or the size
    uint8_t* bytes;
};

ssize_t ReadAt(int descriptor, void* destination, int64_t count, int64_t offset) {
    ssize_t got;
    do {
        got = ::pread(descriptor, destination, static_cast<size_t>(count),
                      static_cast<off_t>(offset));
        CountRead(got);
    } while (got < 0 && errno == EINTR);
    return got;
}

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
    CachedRun runs[kMaxRuns];
    int runCount;
    int64_t cachedBytes;
    // Of a file that reports no size: the least offset at which the system
    // has answered that nothing is left, or -1.
    int64_t endSeen;
};

namespace {

// The run that holds offset, or null.
const CachedRun* RunHolding(const PlatformFile& file, int64_t offset) {
    for (int k = 0; k < file.runCount; ++k) {
        if (offset >= file.runs[k].start && offset < file.runs[k].end) return &file.runs[k];
    }
    return nullptr;
}

// Reads the pages from the one that holds offset up to the one that holds
// end - 1, stopping short of any page already kept, and keeps them. Null when
// they do not fit or the read comes up short (the file changed): the caller
// then reads directly.
const CachedRun* RunLoad(PlatformFile& file, int64_t offset, int64_t end) {
    const int64_t start = offset - offset % kPageSize;
    int64_t stop = std::min(file.size, (end + kPageSize - 1) / kPageSize * kPageSize);
    for (int k = 0; k < file.runCount; ++k) {
        if (file.runs[k].start > offset) stop = std::min(stop, file.runs[k].start);
    }
    const int64_t length = stop - start;
    if (file.runCount == kMaxRuns || file.cachedBytes + length > kCacheLimit) return nullptr;
    auto* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (bytes == nullptr) return nullptr;
    if (ReadAt(file.descriptor, bytes, length, start) != length) {
        delete[] bytes;
        return nullptr;
    }
    file.cachedBytes += length;
    file.runs[file.runCount] = CachedRun{start, stop, bytes};
    return &file.runs[file.runCount++];
}

}  // namespace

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
    auto* file = new (std::nothrow) PlatformFile{fd, 0, size, {}, 0, 0, -1};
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
    // (as some system files do, and every empty one) is still asked, once for
    // each place before the least place where it had nothing more.
    if (file->size > 0 && file->position >= file->size) return 0;
    if (file->endSeen >= 0 && file->position >= file->endSeen) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int64_t delivered = 0;
    if (file->size > 0) {
        // Kept pages first; the bytes of a file end at the size it had.
        const int64_t end = std::min(file->position + wanted, file->size);
        while (file->position < end) {
            const CachedRun* run = RunHolding(*file, file->position);
            if (run == nullptr) run = RunLoad(*file, file->position, end);
            if (run == nullptr) break;
            const int64_t piece = std::min(end, run->end) - file->position;
            std::memcpy(out + delivered, run->bytes + (file->position - run->start),
                        static_cast<size_t>(piece));
            file->position += piece;
            delivered += piece;
        }
        if (file->position == end) return static_cast<int32_t>(delivered);
    }
    const ssize_t got =
        ReadAt(file->descriptor, out + delivered, wanted - delivered, file->position);
    if (got < 0) return -1;
    if (got == 0 && file->size == 0 && (file->endSeen < 0 || file->position < file->endSeen)) {
        file->endSeen = file->position;
    }
    file->position += got;
    return static_cast<int32_t>(delivered + got);
}

int32_t FileView(PlatformFile* file, int32_t count, const uint8_t** bytes) {
    if (file == nullptr || count < 0 || file->size <= 0) return -1;
    if (file->position >= file->size || count == 0) return 0;
    const int64_t end = std::min(file->position + count, file->size);
    const CachedRun* run = RunHolding(*file, file->position);
    if (run == nullptr) run = RunLoad(*file, file->position, end);
    if (run == nullptr) return -1;
    const int64_t piece = std::min(end, run->end) - file->position;
    *bytes = run->bytes + (file->position - run->start);
    file->position += piece;
    return static_cast<int32_t>(piece);
}

bool FileClose(PlatformFile* file) {
    if (file == nullptr) return false;
    CountClose();
    const bool closed = ::close(file->descriptor) == 0;
    for (int k = 0; k < file->runCount; ++k) delete[] file->runs[k].bytes;
    delete file;
    return closed;
}

}  // namespace orv
