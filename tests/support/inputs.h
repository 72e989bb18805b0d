// Test helpers that hand the same bytes to the library in each input mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>  // the system's global memory services
#endif

#include "orvtype/orvtype.h"

namespace orvtest {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);

// This process's id, to keep the scratch files of concurrent tests apart.
unsigned long ProcessId();

// A file in the test's temporary folder, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const Bytes& content, std::string_view name = "input.bin");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A movable global block holding the bytes, one nonzero end byte and some
// zero slack, as a host prepares it. Freed when the object goes.
class MemoryBlock {
public:
    explicit MemoryBlock(const Bytes& content, size_t slack = 7);
    // A block holding exactly these bytes, without an end byte.
    static MemoryBlock Raw(const Bytes& raw);
    ~MemoryBlock();
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    HGLOBAL handle() const { return handle_; }
    intptr_t value() const { return reinterpret_cast<intptr_t>(handle_); }

private:
    MemoryBlock() = default;
    HGLOBAL handle_ = nullptr;
};

// A client callback over a byte vector that records every call it gets, and
// counts the reads and seeks and the bytes asked for.
struct CallbackClient {
    // A read as asked: where it started and how many bytes it asked for.
    struct Read {
        int64_t at;
        int32_t count;
        bool operator==(const Read&) const = default;
    };

    CallbackClient() = default;
    explicit CallbackClient(Bytes content) : bytes(std::move(content)) {}

    Bytes bytes;
    int64_t position = 0;
    bool refuseOpen = false;   // op 1 answers null
    bool failReads = false;    // op 2 answers -1
    bool allowPastEnd = true;  // seeks beyond the end succeed, as a file's do
    // False: only the counts are kept, so that serving allocates nothing
    // (for measuring what the library allocates).
    bool keepLog = true;
    std::vector<int32_t> ops;  // every op received, in order
    std::vector<Read> reads;   // every read received, in order
    std::string openPath;      // the path that op 1 received ("<null>" for null)
    intptr_t openHandle = 0;   // the handle that op 1 received
    int opens = 0;
    int closes = 0;
    size_t readCount = 0;
    size_t seekCount = 0;
    size_t bytesAsked = 0;  // by the reads, in all

    // The reads that started at this place (and asked for count bytes).
    size_t ReadsAt(int64_t at) const;
    size_t ReadsAt(int64_t at, int32_t count) const;

    intptr_t value() { return reinterpret_cast<intptr_t>(this); }
    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count);
};

// One answer of ORVGetFileType for the same bytes in each of the three modes.
struct ModeAnswers {
    uint16_t file;
    uint16_t memory;
    uint16_t callback;
};
ModeAnswers GetFileTypeInAllModes(const Bytes& content);

// The ORVGetFileTypeInstalled answer for a list of 4-byte records.
uint16_t GetInstalledType(const Bytes& content, const std::vector<uint16_t>& codes);

// Bytes of a record list with the given lengths and codes (caller data zero).
Bytes RequestList(const std::vector<std::pair<uint16_t, uint16_t>>& records);

// The shared real-file corpus beside the project, or empty when absent.
std::filesystem::path SharedCorpus();

}  // namespace orvtest
