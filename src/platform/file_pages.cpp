// Seeking and reading an open file through the pages that it keeps; the same
// on every system (see file_pages.h).
#include "platform/file_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/counting.h"
#include "platform/platform.h"

namespace orv {

#if defined(ORVTYPE_COUNT_SYSTEM_CALLS)
PlatformCounts& PlatformCountsOfThread() {
    thread_local PlatformCounts counts;
    return counts;
}
#endif

namespace {

// The run that holds offset, or null.
const PageRun* RunHolding(const PlatformFile& file, int64_t offset) {
    for (int k = 0; k < file.runCount; ++k) {
        if (offset >= file.runs[k].start && offset < file.runs[k].end) return &file.runs[k];
    }
    return nullptr;
}

// Reads the pages from the one that holds offset up to the one that holds
// end - 1, stopping short of any page already kept, and keeps them. Null when
// they do not fit or the read comes up short (the file changed): the caller
// then reads directly.
const PageRun* RunLoad(PlatformFile& file, int64_t offset, int64_t end) {
    const int64_t start = offset - offset % kPageSize;
    int64_t stop = std::min(file.size, (end + kPageSize - 1) / kPageSize * kPageSize);
    for (int k = 0; k < file.runCount; ++k) {
        if (file.runs[k].start > offset) stop = std::min(stop, file.runs[k].start);
    }
    const int64_t length = stop - start;
    if (file.runCount == kMaxRuns || file.keptBytes + length > kCacheLimit) return nullptr;
    auto* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (bytes == nullptr) return nullptr;
    if (SystemReadAt(file, bytes, length, start) != length) {
        delete[] bytes;
        return nullptr;
    }
    file.keptBytes += length;
    file.runs[file.runCount] = PageRun{start, stop, bytes};
    return &file.runs[file.runCount++];
}

}  // namespace

PlatformFile* FileRecordNew(intptr_t handle, int64_t size) {
    const int64_t presented = std::min(std::max<int64_t>(size, 0), kMaxPosition);
    return new (std::nothrow) PlatformFile{handle, 0, 0, presented, {}, 0, 0, -1};
}

int32_t FileSeek(PlatformFile* file, int32_t offset, int32_t origin) {
    if (file == nullptr) return -1;
    int64_t base;
    switch (origin) {
        case ORV_SEEK_START: base = 0; break;
        case ORV_SEEK_CURRENT: base = file->position; break;
        case ORV_SEEK_END: base = file->size; break;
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
            const PageRun* run = RunHolding(*file, file->position);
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
    const int64_t got = SystemReadAt(*file, out + delivered, wanted - delivered, file->position);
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
    const PageRun* run = RunHolding(*file, file->position);
    if (run == nullptr) run = RunLoad(*file, file->position, end);
    if (run == nullptr) return -1;
    const int64_t piece = std::min(end, run->end) - file->position;
    *bytes = run->bytes + (file->position - run->start);
    file->position += piece;
    return static_cast<int32_t>(piece);
}

bool FileClose(PlatformFile* file) {
    if (file == nullptr) return false;
    const bool closed = SystemClose(*file);
    for (int k = 0; k < file->runCount; ++k) delete[] file->runs[k].bytes;
    delete file;
    return closed;
}

}  // namespace orv
