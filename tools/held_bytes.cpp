/*
 * Takes in a descriptor's bytes once and then serves reads at any position in them. ReadAll fills
 * a vector up to 16 MiB; an input that ends below that stays there, while a longer one moves to a
 * temporary file and the vector becomes the copy buffer until it is released. After that, spilled_
 * decides where ReadAt looks and size_ bounds it, so ReadAll has to succeed first. The descriptor
 * helpers report failure as -1 with errno set, and ReadAll's steps turn that into the text in
 * `error`.
 */
#include "held_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orvtool {

namespace {

// Bytes kept in memory before the rest goes to a temporary file, and the
// piece copied at a time after that.
constexpr int64_t kMemoryBound = 16 * 1024 * 1024;
constexpr int64_t kSpillPiece = 1024 * 1024;

// Answers `count` or -1, since a short write only moves on to the rest. A count of 0 answers 0
// without a system call.
int64_t WriteFully(int fd, const uint8_t* source, int64_t count) {
    int64_t done = 0;
    while (done < count) {
#if defined(_WIN32)
        const int wrote = ::_write(fd, source + done, static_cast<unsigned>(count - done));
#else
        const ssize_t wrote = ::write(fd, source + done, static_cast<size_t>(count - done));
#endif
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += wrote;
    }
    return done;
}

#if !defined(_WIN32)
// Compares the block with itself shifted by one: if the first byte is zero and each byte equals
// the next, all are zero. For 4 bytes, 0..2 are compared with 1..3. An empty block counts as zero.
bool AllZero(const uint8_t* bytes, int64_t count) {
    return count == 0 ||
           (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, static_cast<size_t>(count - 1)) == 0);
}
#endif

// A file of our own that nobody else can open and that goes away with its
// descriptor; -1 with errno set when none can be made.
int TemporaryFile() {
#if defined(_WIN32)
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    char name[MAX_PATH + 1];
    // A length above MAX_PATH is the size the folder's name would need, not a success. With 0 as
    // its number GetTempFileNameA creates the file, hence CREATE_ALWAYS below and the DeleteFileA
    // when opening fails.
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "orv", 0, name) == 0) {
        // The Win32 calls don't report through errno, but the callers build their message from it.
        errno = ENOENT;
        return -1;
    }
    const HANDLE handle =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);
        errno = EACCES;
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    // Once the descriptor exists it owns the handle, and closing it closes both; only on failure
    // is the handle still ours to close.
    if (fd < 0) CloseHandle(handle);
    return fd;
#else
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
#if defined(O_TMPFILE)
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // Not every file system supports O_TMPFILE, so a failure here falls through to mkstemp.
    if (fd >= 0) return fd;
#endif
    // mkstemp writes the final name over the X's, so the string must be modifiable and unlink then
    // sees the real name.
    std::string name = std::string(folder) + "/orvtype-XXXXXX";
    const int made = ::mkstemp(name.data());
    if (made < 0) return -1;
    ::unlink(name.c_str());
    ::fcntl(made, F_SETFD, FD_CLOEXEC);
    return made;
#endif
}

}  // namespace

// A single read that may deliver less than asked; HeldBytes::ReadAt loops over it.
int64_t DescriptorReadAt(int fd, uint8_t* destination, int64_t count, int64_t position) {
#if defined(_WIN32)
    // The descriptor belongs to one input and one thread, so a seek before
    // the read does what pread does.
    if (::_lseeki64(fd, position, SEEK_SET) != position) return -1;
    return ::_read(fd, destination, static_cast<unsigned>(count));
#else
    ssize_t got;
    do {
        got = ::pread(fd, destination, static_cast<size_t>(count), static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    return got;
#endif
}

int64_t DescriptorReadFully(int fd, uint8_t* destination, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        // At most 64 MiB a call, which fits the unsigned count and the int result on Windows.
        const int64_t want = std::min<int64_t>(count - done, kSpillPiece * 64);
#if defined(_WIN32)
        const int got = ::_read(fd, destination + done, static_cast<unsigned>(want));
#else
        const ssize_t got = ::read(fd, destination + done, static_cast<size_t>(want));
#endif
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // Only the end of input stops the loop early, so callers may take a short count as the
        // end; a pipe's small pieces are joined here.
        if (got == 0) break;
        done += got;
    }
    return done;
}

HeldBytes::~HeldBytes() {
    // Closing also removes the temporary file, which has no other owner.
    if (file_ >= 0) ::close(file_);
}

bool HeldBytes::ReadAll(int fd, std::string& error, const std::string& already) {
    try {
        if (!ReadIntoMemory(fd, error, already)) return false;
        // An input of exactly 16 MiB spills too, because a full buffer doesn't show whether more
        // follows.
        if (size_ < kMemoryBound) return true;  // it ended within the bound
        return Spill(error) && SpillRest(fd, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

bool HeldBytes::ReadIntoMemory(int fd, std::string& error, const std::string& already) {
    memory_.assign(already.begin(), already.end());
    size_ = static_cast<int64_t>(memory_.size());
    while (size_ < kMemoryBound) {
        if (static_cast<int64_t>(memory_.size()) == size_) {
            // Starting empty, the buffer grows to 64 KiB, 128 KiB and so on up to 16 MiB, so small
            // inputs stay cheap.
            const int64_t grown =
                std::min<int64_t>(kMemoryBound, std::max<int64_t>(64 * 1024, 2 * size_));
            memory_.resize(static_cast<size_t>(grown));
        }
        const int64_t want = static_cast<int64_t>(memory_.size()) - size_;
        const int64_t got = DescriptorReadFully(fd, memory_.data() + size_, want);
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        size_ += got;
        if (got < want) break;
    }
    // Drops the unfilled tail, so that the vector's length equals size_.
    memory_.resize(static_cast<size_t>(size_));
    return true;
}

// Leaves the file's position just behind the bytes written, which is where SpillRest continues.
bool HeldBytes::Spill(std::string& error) {
    file_ = TemporaryFile();
    if (file_ < 0 || WriteFully(file_, memory_.data(), size_) != size_) {
        error = std::string("cannot hold the input in a temporary file: ") + std::strerror(errno);
        return false;
    }
    spilled_ = true;
    return true;
}

bool HeldBytes::SpillRest(int fd, std::string& error) {
    // A piece at a time; runs of zeros become holes, so that a device that
    // delivers zeros costs no disk space.
    memory_.resize(static_cast<size_t>(kSpillPiece));
    while (size_ < kMaxPosition) {
        // The limit is one byte short of 2048 pieces, so after 2047 full pieces the last request
        // is for 1048575 bytes and anything beyond stays unread.
        const int64_t want = std::min<int64_t>(kSpillPiece, kMaxPosition - size_);
        const int64_t got = DescriptorReadFully(fd, memory_.data(), want);
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        bool written;
#if defined(_WIN32)
        written = WriteFully(file_, memory_.data(), got) == got;
#else
        if (AllZero(memory_.data(), got)) {
            // Moving the position without writing leaves the hole; at the end of input `got` is 0
            // and this moves nowhere.
            written = ::lseek(file_, static_cast<off_t>(got), SEEK_CUR) != -1;
        } else {
            written = WriteFully(file_, memory_.data(), got) == got;
        }
#endif
        if (!written) {
            error =
                std::string("cannot hold the input in a temporary file: ") + std::strerror(errno);
            return false;
        }
        size_ += got;
        if (got < want) break;
    }
    // Swapping with an empty vector gives the buffer's storage back, which clear() would not.
    std::vector<uint8_t>().swap(memory_);
#if !defined(_WIN32)
    // A hole at the end has no size until the file is told its length.
    if (::ftruncate(file_, static_cast<off_t>(size_)) != 0) {
        error = std::string("cannot hold the input in a temporary file: ") + std::strerror(errno);
        return false;
    }
#endif
    return true;
}

int64_t HeldBytes::ReadAt(uint8_t* destination, int64_t count, int64_t position) const {
    if (position >= size_ || count <= 0) return 0;
    // With 100 bytes held, a request for 20 at position 90 becomes 10. `position` must not be
    // negative.
    const int64_t n = std::min(count, size_ - position);
    if (!spilled_) {
        std::memcpy(destination, memory_.data() + position, static_cast<size_t>(n));
        return n;
    }
    int64_t done = 0;
    while (done < n) {
        const int64_t got = DescriptorReadAt(file_, destination + done, n - done, position + done);
        if (got < 0) return -1;
        // Should the file end early, the answer is the number of bytes copied so far.
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace orvtool
