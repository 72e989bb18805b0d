#include "identify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>  // the system's global memory services
#else
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "api/request_list.h"
#include "default_requests.h"
#include "held_bytes.h"
#include "orvtype/orvtype.h"

namespace orvtool {

namespace {

// A memory block holds what file mode presents of a large file: its first
// 0x7FFFFFFF bytes, then the end byte.
constexpr int64_t kMaxBlockContent = kMaxPosition;

#if defined(_WIN32)
// Binary: a text-mode read stops at byte 0x1A and rewrites line ends.
constexpr int kOpenFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
// How long a named pipe or a device named as an input may take to deliver
// its first byte.
constexpr int kFirstByteWaitMs = 1000;
#endif

std::string SystemError(int code) { return std::strerror(code); }

// A file descriptor that closes itself.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

int OpenForReading(const char* path, int extraFlags = 0) {
    int fd;
    do {
        fd = ::open(path, kOpenFlags | extraFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The bytes of an input as the tool reads them itself: a file descriptor
// that can seek (from `base` on), or bytes held after reading a pipe.
struct ByteSource {
    int fd = -1;
    int64_t base = 0;
    const HeldBytes* held = nullptr;
    int64_t size = 0;  // at most kMaxPosition

    int64_t ReadAt(uint8_t* destination, int64_t count, int64_t position) const {
        if (position >= size || count <= 0) return 0;
        const int64_t n = std::min(count, size - position);
        if (held != nullptr) return held->ReadAt(destination, n, position);
        int64_t done = 0;
        while (done < n) {
            const int64_t got =
                DescriptorReadAt(fd, destination + done, n - done, base + position + done);
            if (got < 0) return -1;
            if (got == 0) break;
            done += got;
        }
        return done;
    }
};

// The client side of the callback input mode over a ByteSource, counting
// what the library asks of it. Like a file, it can be positioned beyond its
// end, where reads deliver nothing.
struct CallbackClient {
    const ByteSource* source = nullptr;
    int64_t position = 0;
    int64_t reads = 0;
    int64_t bytesAsked = 0;
    int64_t seeks = 0;

    static intptr_t ORV_CALL Serve(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* client = reinterpret_cast<CallbackClient*>(handle);
        switch (op) {
            case ORV_OP_OPEN: return handle;
            case ORV_OP_READ: return client->Read(static_cast<uint8_t*>(buffer), count);
            case ORV_OP_SEEK: return client->Seek(*static_cast<const int32_t*>(buffer), count);
            case ORV_OP_CLOSE: return 0;
            default: return -1;
        }
    }

    intptr_t Read(uint8_t* destination, int32_t count) {
        ++reads;
        if (count <= 0) return 0;
        bytesAsked += count;
        const int64_t got = source->ReadAt(destination, count, position);
        if (got < 0) return -1;
        position += got;
        return static_cast<intptr_t>(got);
    }

    intptr_t Seek(int32_t offset, int32_t origin) {
        ++seeks;
        int64_t base;
        switch (origin) {
            case 0: base = 0; break;
            case 1: base = position; break;
            case 2: base = source->size; break;
            default: return -1;
        }
        const int64_t target = base + offset;
        if (target < 0 || target > kMaxPosition) return -1;
        position = target;
        return static_cast<intptr_t>(target);
    }
};

// A movable block holding the bytes and one nonzero end byte, as a host
// prepares one.
class MemoryBlock {
public:
    MemoryBlock() = default;
    ~MemoryBlock() {
        if (block_ != nullptr) GlobalFree(block_);
    }
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    bool Fill(const ByteSource& source, std::string& error) {
        const int64_t size = std::min(source.size, kMaxBlockContent);
        block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(size) + 1);
        if (block_ == nullptr) {
            error = "out of memory for a block of " + std::to_string(size + 1) + " bytes";
            return false;
        }
        auto* bytes = static_cast<uint8_t*>(GlobalLock(block_));
        const int64_t filled = FillFrom(source, bytes, size);
        if (filled < 0) {
            error = SystemError(errno);
            GlobalUnlock(block_);
            return false;
        }
        bytes[filled] = 0xFF;  // the end byte; the zero slack after it is ignored
        GlobalUnlock(block_);
        return true;
    }

    HGLOBAL get() const { return block_; }

private:
    // Copies [from, to) of the source; answers where the bytes ended (`to`,
    // or less for a source shorter than it said), or -1 with errno set.
    static int64_t Copy(const ByteSource& source, uint8_t* bytes, int64_t from, int64_t to) {
        while (from < to) {
            const int64_t got = source.ReadAt(bytes + from, to - from, from);
            if (got < 0) return -1;
            if (got == 0) break;
            from += got;
        }
        return from;
    }

    // The first `size` bytes of the source. The block is zero already, so
    // the holes of a sparse file the tool opened are passed over rather
    // than read: a file of gigabytes of zeros costs no memory of its own.
    static int64_t FillFrom(const ByteSource& source, uint8_t* bytes, int64_t size) {
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
        if (source.fd >= 0 && source.fd != STDIN_FILENO && source.base == 0) {
            int64_t at = 0;
            while (at < size) {
                const off_t data = ::lseek(source.fd, static_cast<off_t>(at), SEEK_DATA);
                if (data < 0 && errno == ENXIO) return size;  // holes to the end
                if (data < 0) return Copy(source, bytes, at, size);
                if (data >= size) return size;
                const off_t hole = ::lseek(source.fd, data, SEEK_HOLE);
                const int64_t end = hole < 0 ? size : std::min<int64_t>(hole, size);
                const int64_t reached = Copy(source, bytes, data, end);
                if (reached < end) return reached;
                at = end;
            }
            return size;
        }
#endif
        return Copy(source, bytes, 0, size);
    }

    HGLOBAL block_ = nullptr;
};

// How an input reaches the library, ready to be asked any number of times.
struct Handover {
    InputMode mode = InputMode::kFile;
    const char* path = nullptr;          // file mode; handed to a callback's open too
    HGLOBAL block = nullptr;             // memory mode
    const ByteSource* source = nullptr;  // callback mode

    uint16_t Ask(bool installed, const uint8_t* list, int32_t length,
                 CallbackClient* counted = nullptr) const {
        intptr_t memory = 0;
        ORVStreamCallback callback = nullptr;
        CallbackClient client;
        const char* given = path;
        if (counted != nullptr || mode == InputMode::kCallback) {
            CallbackClient* used = counted != nullptr ? counted : &client;
            used->source = source;
            memory = reinterpret_cast<intptr_t>(used);
            callback = &CallbackClient::Serve;
        } else if (mode == InputMode::kMemory) {
            memory = reinterpret_cast<intptr_t>(block);
            given = nullptr;
        }
        if (!installed) return ORVGetFileType(0, given, memory, callback);
        return ORVGetFileTypeInstalled(0, given, reinterpret_cast<const ORVTypeRequest*>(list),
                                       length, memory, callback);
    }

    uint16_t Ask(const Query& query, CallbackClient* counted = nullptr) const {
        return Ask(query.installed, query.requestList.data(),
                   static_cast<int32_t>(query.requestList.size()), counted);
    }
};

// Each request of the list on its own, then the whole list once more through
// a counting callback over the same bytes.
void Explain(const Context& context, const Handover& handover, const ByteSource& source,
             Answer& answer) {
    Handover counted = handover;
    counted.source = &source;
    Explanation& explanation = answer.explanation;
    const std::vector<uint16_t>& codes = context.query.codes;
    for (size_t position = 0; position < codes.size(); ++position) {
        uint8_t record[orv::kRequestRecordLength];
        orv::RequestRecordWrite(record, orv::kRequestRecordLength, codes[position]);
        if (handover.Ask(true, record, orv::kRequestRecordLength) != ORV_NO_MATCH) {
            explanation.matches.push_back(static_cast<uint16_t>(position));
        }
    }
    CallbackClient counter;
    explanation.countedValue = counted.Ask(context.query, &counter);
    explanation.reads = counter.reads;
    explanation.bytesAsked = counter.bytesAsked;
    explanation.seeks = counter.seeks;
    answer.explained = true;
}

// Asks the library about bytes the tool can read itself, in the mode asked
// for; file mode with a path goes by the path.
void AskAbout(const ByteSource& source, const char* path, const Context& context, Answer& answer) {
    Handover handover;
    handover.source = &source;
    handover.path = path;
    MemoryBlock block;
    if (answer.mode == InputMode::kMemory) {
        if (!block.Fill(source, answer.error)) return;
        handover.mode = InputMode::kMemory;
        handover.block = block.get();
    } else if (answer.mode == InputMode::kCallback || path == nullptr) {
        handover.mode = InputMode::kCallback;
    }
    answer.value = handover.Ask(context.query);
    if (context.explain) Explain(context, handover, source, answer);
}

void IdentifyHeld(const HeldBytes& held, const char* path, const Context& context, Answer& answer) {
    ByteSource source;
    source.held = &held;
    source.size = held.size();
    answer.size = held.size();
    AskAbout(source, path, context, answer);
}

Answer IdentifyStdin(const Context& context) {
    Answer answer;
    answer.mode = context.mode == InputMode::kMemory ? InputMode::kMemory : InputMode::kCallback;
    // On Windows, Run has put standard input in binary mode.
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        // A redirected file: read where standard input stands, no copy needed.
        const int64_t here = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (here >= 0) {
            ByteSource source;
            source.fd = STDIN_FILENO;
            source.base = here;
            source.size = std::clamp<int64_t>(info.st_size - here, 0, kMaxPosition);
            answer.size = source.size;
            AskAbout(source, nullptr, context, answer);
            return answer;
        }
    }
    HeldBytes held;
    if (!held.ReadAll(STDIN_FILENO, answer.error)) return answer;
    IdentifyHeld(held, nullptr, context, answer);
    return answer;
}

#if !defined(_WIN32)
bool SamePipe(int fd, const struct stat& info) {
    struct stat other {};
    return ::fstat(fd, &other) == 0 && S_ISFIFO(other.st_mode) && other.st_dev == info.st_dev &&
           other.st_ino == info.st_ino;
}
#endif

// A named pipe, a device or anything else that is neither a folder nor a
// regular file. A pipe or a character device is opened without waiting for a
// peer and read if it delivers a first byte soon; one with nothing to read
// is reported rather than waited on.
void IdentifyStreamPath(const std::string& path, const Context& context, Answer& answer) {
    const InputMode asked = answer.mode;
    answer.mode = asked == InputMode::kMemory ? InputMode::kMemory : InputMode::kCallback;
#if defined(_WIN32)
    const Descriptor descriptor(OpenForReading(path.c_str()));
    if (descriptor.get() < 0) {
        answer.error = SystemError(errno);
        return;
    }
    HeldBytes held;
    if (!held.ReadAll(descriptor.get(), answer.error)) return;
    IdentifyHeld(held, path.c_str(), context, answer);
#else
    const Descriptor descriptor(OpenForReading(path.c_str(), O_NONBLOCK));
    const int fd = descriptor.get();
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        answer.error = SystemError(errno);
        return;
    }
    if (S_ISREG(info.st_mode)) {
        // It became a regular file since the tool looked.
        answer.mode = asked;
        ByteSource source;
        source.fd = fd;
        source.size = std::min<int64_t>(info.st_size, kMaxPosition);
        answer.size = source.size;
        AskAbout(source, path.c_str(), context, answer);
        return;
    }
    if (S_ISBLK(info.st_mode)) {
        // A disk can seek: read in place.
        const int64_t end = ::lseek(fd, 0, SEEK_END);
        if (end < 0) {
            answer.error = SystemError(errno);
            return;
        }
        ByteSource source;
        source.fd = fd;
        source.size = std::min<int64_t>(end, kMaxPosition);
        answer.size = source.size;
        AskAbout(source, path.c_str(), context, answer);
        return;
    }
    const bool pipe = S_ISFIFO(info.st_mode);
    if (pipe && (SamePipe(STDOUT_FILENO, info) || SamePipe(STDERR_FILENO, info))) {
        answer.error = "is this tool's own output";
        return;
    }
    std::string already;
    pollfd wanted{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wanted, 1, kFirstByteWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        // Nothing came. A read tells whether anyone holds the other end.
        char byte;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) {
            already.assign(1, byte);
        } else if (got == 0 && pipe) {
            answer.error = "named pipe with no writer";
            return;
        } else if (got < 0 && errno == EAGAIN) {
            answer.error = pipe ? "named pipe with nothing written to it yet"
                                : "device with nothing to read yet";
            return;
        } else if (got < 0) {
            answer.error = SystemError(errno);
            return;
        }
    }
    // Bytes are coming: read them to their end, waiting as a filter does.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    HeldBytes held;
    if (!held.ReadAll(fd, answer.error, already)) return;
    IdentifyHeld(held, path.c_str(), context, answer);
#endif
}

// What is neither a regular file nor missing.
void IdentifyOther(const std::string& path, const struct stat& info, const Context& context,
                   Answer& answer) {
    if (S_ISDIR(info.st_mode)) {
        answer.error = "is a directory (use -r)";
        return;
    }
    IdentifyStreamPath(path, context, answer);
}

enum class Opened { kRegular, kOther, kFailed };

// Opens what the tool takes for a regular file, without waiting should it
// have become a pipe since; says what it found.
Opened OpenRegular(const std::string& path, Descriptor& descriptor, struct stat& info,
                   Answer& answer) {
#if defined(_WIN32)
    descriptor.reset(OpenForReading(path.c_str()));
#else
    descriptor.reset(OpenForReading(path.c_str(), O_NONBLOCK));
#endif
    if (descriptor.get() < 0 || ::fstat(descriptor.get(), &info) != 0) {
        answer.error = SystemError(errno);
        return Opened::kFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        descriptor.reset(-1);
        return Opened::kOther;
    }
    answer.size = std::min<int64_t>(info.st_size, kMaxPosition);
    return Opened::kRegular;
}

// A regular file in file mode: the library opens it by its path. An answer
// of 0xFFFF is looked into: the library's open may have failed where the
// tool's look did not (the file went away, no descriptor was free), and the
// tool's own open then tells why; otherwise the bytes are asked about again
// through a callback, so that a passing failure of the library's open still
// gets the answer the bytes have.
void IdentifyFileByPath(const std::string& path, const Context& context, Answer& answer) {
    Handover handover;
    handover.path = path.c_str();
    answer.value = handover.Ask(context.query);
    if (answer.value != ORV_NO_MATCH && !context.explain) return;
    Descriptor descriptor;
    struct stat info {};
    switch (OpenRegular(path, descriptor, info, answer)) {
        case Opened::kFailed: answer.value = ORV_NO_MATCH; return;
        case Opened::kOther:
            answer.value = ORV_NO_MATCH;
            IdentifyOther(path, info, context, answer);
            return;
        case Opened::kRegular: break;
    }
    ByteSource source;
    source.fd = descriptor.get();
    source.size = answer.size;
    if (answer.value == ORV_NO_MATCH && source.size > 0) {
        Handover again;
        again.mode = InputMode::kCallback;
        again.path = path.c_str();
        again.source = &source;
        answer.value = again.Ask(context.query);
    }
    if (context.explain) Explain(context, handover, source, answer);
}

Answer IdentifyPath(const Input& input, const Context& context) {
    Answer answer;
    answer.mode = context.mode;
    if (!input.regular && !input.askFirst) {
        struct stat info {};
        if (PathStat(input.path, &info) != 0) {
            answer.error = SystemError(errno);
            return answer;
        }
        if (!S_ISREG(info.st_mode)) {
            IdentifyOther(input.path, info, context, answer);
            answer.empty = answer.error.empty() && answer.size == 0;
            return answer;
        }
        answer.size = std::min<int64_t>(info.st_size, kMaxPosition);
    } else if (input.size >= 0) {
        answer.size = std::min<int64_t>(input.size, kMaxPosition);
    }
    if (context.mode == InputMode::kFile) {
        IdentifyFileByPath(input.path, context, answer);
    } else {
        Descriptor descriptor;
        struct stat info {};
        switch (OpenRegular(input.path, descriptor, info, answer)) {
            case Opened::kFailed: return answer;
            case Opened::kOther: IdentifyOther(input.path, info, context, answer); break;
            case Opened::kRegular: {
                ByteSource source;
                source.fd = descriptor.get();
                source.size = answer.size;
                AskAbout(source, input.path.c_str(), context, answer);
                break;
            }
        }
    }
    answer.empty = answer.error.empty() && answer.size == 0;
    return answer;
}

// Nothing here allocates: each message fits in the string itself.
Answer Failure(const Context& context, const char* message) noexcept {
    Answer answer;
    answer.mode = context.mode;
    answer.error = message;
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
    if (!options.useRequests) {
        const std::span<const uint16_t> defaults = DefaultRequestCodes();
        query.codes.assign(defaults.begin(), defaults.end());
        return query;
    }
    query.codes = options.requests;
    query.requestList.resize(orv::kRequestRecordLength * options.requests.size());
    for (size_t k = 0; k < options.requests.size(); ++k) {
        orv::RequestRecordWrite(&query.requestList[orv::kRequestRecordLength * k],
                                orv::kRequestRecordLength, options.requests[k]);
    }
    return query;
}

Answer InputIdentify(const Input& input, const Context& context) noexcept {
    try {
        switch (input.kind) {
            case InputKind::kStdin: {
                Answer answer = IdentifyStdin(context);
                answer.empty = answer.error.empty() && answer.size == 0;
                return answer;
            }
            case InputKind::kFailed: {
                Answer answer;
                answer.mode = context.mode;
                answer.error = input.error;
                return answer;
            }
            case InputKind::kPath: break;
        }
        return IdentifyPath(input, context);
    } catch (const std::bad_alloc&) {
        return Failure(context, "out of memory");
    } catch (...) {
        return Failure(context, "internal error");
    }
}

}  // namespace orvtool
