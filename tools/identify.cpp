#include "identify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>  // the system's global memory services
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "orvtype/orvtype.h"

namespace orvtool {

namespace {

// Positions are signed 32-bit: the library sees at most the first
// 0x7FFFFFFF bytes of an input, as it does of a file it opens itself.
constexpr int64_t kMaxPosition = INT32_MAX;

#if defined(_WIN32)
// Binary: a text-mode read stops at byte 0x1A and rewrites line ends.
constexpr int kOpenFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
#endif

// Reads at a position without moving a shared file pointer where the system
// can; on Windows the descriptor belongs to one input and one thread, so a
// seek before the read does the same.
int64_t ReadAt(int fd, uint8_t* destination, int64_t count, int64_t position) {
#if defined(_WIN32)
    if (::_lseeki64(fd, position, SEEK_SET) != position) return -1;
    return ::read(fd, destination, static_cast<unsigned>(count));
#else
    return ::pread(fd, destination, static_cast<size_t>(count), static_cast<off_t>(position));
#endif
}

std::string SystemError(int code) { return std::strerror(code); }

// A file descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `count` bytes (fewer at the end); answers the number read, or
// -1 with errno set.
int64_t ReadFully(int fd, uint8_t* destination, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, destination + done, static_cast<size_t>(count - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Everything a descriptor delivers until its end (or the largest input the
// library can address), for inputs that cannot seek: pipes, terminals, devices.
bool ReadAll(int fd, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    constexpr size_t kChunk = 64 * 1024;
    while (static_cast<int64_t>(bytes.size()) < kMaxPosition) {
        const size_t start = bytes.size();
        const size_t want =
            std::min<size_t>(kChunk, static_cast<size_t>(kMaxPosition) - bytes.size());
        bytes.resize(start + want);
        const int64_t got = ReadFully(fd, bytes.data() + start, static_cast<int64_t>(want));
        if (got < 0) {
            error = SystemError(errno);
            bytes.clear();
            return false;
        }
        bytes.resize(start + static_cast<size_t>(got));
        if (static_cast<size_t>(got) < want) break;
    }
    return true;
}

// The client side of the callback input mode, over bytes in memory or over a
// file descriptor that can seek. Like a file, it can be positioned beyond its
// end, where reads deliver nothing.
struct CallbackSource {
    const uint8_t* bytes = nullptr;  // the bytes, or null to read `fd`
    int fd = -1;
    int64_t size = 0;  // at most kMaxPosition
    int64_t position = 0;

    static intptr_t ORV_CALL Serve(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* source = reinterpret_cast<CallbackSource*>(handle);
        switch (op) {
            case ORV_OP_OPEN: return handle;
            case ORV_OP_READ: return source->Read(static_cast<uint8_t*>(buffer), count);
            case ORV_OP_SEEK: return source->Seek(*static_cast<const int32_t*>(buffer), count);
            case ORV_OP_CLOSE: return 0;
            default: return -1;
        }
    }

    intptr_t Read(uint8_t* destination, int32_t count) {
        if (count <= 0 || position >= size) return 0;
        const int64_t n = std::min<int64_t>(count, size - position);
        if (bytes != nullptr) {
            std::memcpy(destination, bytes + position, static_cast<size_t>(n));
            position += n;
            return static_cast<intptr_t>(n);
        }
        int64_t done = 0;
        while (done < n) {
            const int64_t got = ReadAt(fd, destination + done, n - done, position + done);
            if (got < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (got == 0) break;
            done += got;
        }
        position += done;
        return static_cast<intptr_t>(done);
    }

    intptr_t Seek(int32_t offset, int32_t origin) {
        int64_t base;
        switch (origin) {
            case 0: base = 0; break;
            case 1: base = position; break;
            case 2: base = size; break;
            default: return -1;
        }
        const int64_t target = base + offset;
        if (target < 0 || target > kMaxPosition) return -1;
        position = target;
        return static_cast<intptr_t>(target);
    }
};

uint16_t Ask(const Query& query, const char* path, intptr_t memory, ORVStreamCallback callback) {
    if (!query.installed) return ORVGetFileType(0, path, memory, callback);
    return ORVGetFileTypeInstalled(
        0, path, reinterpret_cast<const ORVTypeRequest*>(query.requestList.data()),
        static_cast<int32_t>(query.requestList.size()), memory, callback);
}

// A movable block holding the bytes and one nonzero end byte, as a host
// prepares one; `fill` writes the content into it and answers false on failure.
template <typename Fill>
uint16_t AskWithMemoryBlock(const Query& query, int64_t size, Fill fill, std::string& error) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(size) + 1);
    if (block == nullptr) {
        error = SystemError(ENOMEM);
        return ORV_NO_MATCH;
    }
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    uint16_t answer = ORV_NO_MATCH;
    int64_t filled = 0;
    if (fill(bytes, filled)) {
        bytes[filled] = 0xFF;  // the end byte; the zero slack after it is ignored
        GlobalUnlock(block);
        answer = Ask(query, nullptr, reinterpret_cast<intptr_t>(block), nullptr);
    } else {
        error = SystemError(errno);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return answer;
}

// An input that cannot be handed over as a path: its bytes, read to the end.
Answer IdentifyBytes(const std::vector<uint8_t>& bytes, const Query& query, InputMode mode,
                     const char* path) {
    Answer answer;
    const auto size = static_cast<int64_t>(bytes.size());
    if (mode == InputMode::kMemory) {
        answer.mode = InputMode::kMemory;
        answer.value = AskWithMemoryBlock(
            query, size,
            [&](uint8_t* destination, int64_t& filled) {
                if (size > 0) std::memcpy(destination, bytes.data(), bytes.size());
                filled = size;
                return true;
            },
            answer.error);
    } else {
        answer.mode = InputMode::kCallback;
        CallbackSource source;
        source.bytes = bytes.data();
        source.size = size;
        answer.value =
            Ask(query, path, reinterpret_cast<intptr_t>(&source), &CallbackSource::Serve);
    }
    if (answer.value == ORV_NO_MATCH && answer.error.empty() && size == 0) answer.error = "empty";
    return answer;
}

Answer IdentifyStdin(const Query& query, InputMode mode) {
    std::vector<uint8_t> bytes;
    std::string error;
    // On Windows, Run has put standard input in binary mode.
    if (!ReadAll(STDIN_FILENO, bytes, error)) {
        Answer answer;
        answer.mode = mode == InputMode::kMemory ? InputMode::kMemory : InputMode::kCallback;
        answer.error = error;
        return answer;
    }
    return IdentifyBytes(bytes, query, mode, nullptr);
}

Answer IdentifyPath(const std::string& path, const Query& query, InputMode mode) {
    Answer answer;
    answer.mode = mode;
    struct stat info {};
    if (PathStat(path, &info) != 0) {
        answer.error = SystemError(errno);
        return answer;
    }
    if (S_ISDIR(info.st_mode)) {
        answer.error = "is a directory";
        return answer;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), kOpenFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        answer.error = SystemError(errno);
        return answer;
    }
    const Descriptor descriptor(fd);
    if (::fstat(fd, &info) != 0) {
        answer.error = SystemError(errno);
        return answer;
    }
    if (!S_ISREG(info.st_mode)) {
        // A pipe, a terminal or a device: the library opens only regular files,
        // so its bytes are read here and handed over as standard input is.
        std::vector<uint8_t> bytes;
        if (!ReadAll(fd, bytes, answer.error)) return answer;
        return IdentifyBytes(bytes, query, mode, path.c_str());
    }
    const int64_t size = std::min<int64_t>(info.st_size, kMaxPosition);
    switch (mode) {
        case InputMode::kFile: answer.value = Ask(query, path.c_str(), 0, nullptr); break;
        case InputMode::kMemory:
            answer.value = AskWithMemoryBlock(
                query, size,
                [&](uint8_t* destination, int64_t& filled) {
                    filled = ReadFully(fd, destination, size);
                    return filled >= 0;
                },
                answer.error);
            break;
        case InputMode::kCallback: {
            CallbackSource source;
            source.fd = fd;
            source.size = size;
            answer.value = Ask(query, path.c_str(), reinterpret_cast<intptr_t>(&source),
                               &CallbackSource::Serve);
            break;
        }
    }
    if (answer.value == ORV_NO_MATCH && answer.error.empty() && info.st_size == 0) {
        answer.error = "empty";
    }
    return answer;
}

}  // namespace

int PathStat(const std::string& path, struct stat* info) {
#if defined(_WIN32)
    // The separators at the end go, except the one of a root ("/", "C:/").
    size_t end = path.size();
    while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\') &&
           !(end == 3 && path[1] == ':')) {
        --end;
    }
    if (end != path.size()) {
        const int status = ::stat(path.substr(0, end).c_str(), info);
        if (status == 0 && !S_ISDIR(info->st_mode)) {
            errno = ENOTDIR;  // "file.png/", as elsewhere
            return -1;
        }
        return status;
    }
#endif
    return ::stat(path.c_str(), info);
}

Query QueryMake(const Options& options) {
    Query query;
    query.installed = options.useRequests;
    for (const uint16_t code : options.requests) {
        query.requestList.push_back(4);
        query.requestList.push_back(0);
        query.requestList.push_back(static_cast<uint8_t>(code & 0xFF));
        query.requestList.push_back(static_cast<uint8_t>(code >> 8));
    }
    return query;
}

Answer InputIdentify(const Input& input, const Query& query, InputMode mode) {
    switch (input.kind) {
        case InputKind::kStdin: return IdentifyStdin(query, mode);
        case InputKind::kFailed: {
            Answer answer;
            answer.mode = mode;
            answer.error = input.error;
            return answer;
        }
        case InputKind::kPath: break;
    }
    return IdentifyPath(input.path, query, mode);
}

}  // namespace orvtool
