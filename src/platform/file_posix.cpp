// File services over POSIX descriptors: open and fstat, then every read is a
// pread at the position that file_pages.cpp keeps, so no read moves a file
// pointer and a seek costs no system call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/counting.h"
#include "platform/file_pages.h"
#include "platform/platform.h"

namespace orv {

namespace {

int DescriptorOf(const PlatformFile& file) { return static_cast<int>(file.handle); }

}  // namespace

int64_t SystemReadAt(PlatformFile& file, void* destination, int64_t count, int64_t offset) {
    ssize_t got;
    do {
        got = ::pread(DescriptorOf(file), destination, static_cast<size_t>(count),
                      static_cast<off_t>(offset));
        CountRead(got);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool SystemClose(PlatformFile& file) {
    CountClose();
    return ::close(DescriptorOf(file)) == 0;
}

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
    PlatformFile* file = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = FileRecordNew(fd, info.st_size);
    if (file == nullptr) {
        CountClose();
        ::close(fd);
    }
    return file;
}

}  // namespace orv
