// The bytes of an input that cannot seek (standard input, a pipe, a device),
// read to their end and held so that the library can seek in them: in memory
// while they are few, beyond that in an unlinked temporary file, so that the
// tool's memory stays bounded whatever the input's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvtool {

// Positions are signed 32-bit: the library sees at most the first
// 0x7FFFFFFF bytes of an input, as it does of a file it opens itself.
constexpr int64_t kMaxPosition = INT32_MAX;

class HeldBytes {
public:
    HeldBytes() = default;
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // Reads `fd` to its end, or to kMaxPosition bytes, whichever comes
    // first, after the bytes `already` read from it. On failure answers
    // false with the reason in `error`.
    bool ReadAll(int fd, std::string& error, const std::string& already = {});

    int64_t size() const { return size_; }

    // Copies up to `count` bytes from `position`; answers the number copied
    // (0 at the end), or -1 with errno set.
    int64_t ReadAt(uint8_t* destination, int64_t count, int64_t position) const;

    // The bytes held in memory, or null when they lie in a temporary file.
    const uint8_t* memory() const { return spilled_ ? nullptr : memory_.data(); }

private:
    bool ReadIntoMemory(int fd, std::string& error, const std::string& already);
    bool Spill(std::string& error);
    bool SpillRest(int fd, std::string& error);

    std::vector<uint8_t> memory_;
    int file_ = -1;  // the temporary file, once spilled
    bool spilled_ = false;
    int64_t size_ = 0;
};

// Reads at a position without moving a shared file pointer where the system
// can. Answers the bytes read, or -1 with errno set.
int64_t DescriptorReadAt(int fd, uint8_t* destination, int64_t count, int64_t position);

// Reads up to `count` bytes (fewer at the end); answers the number read, or
// -1 with errno set.
int64_t DescriptorReadFully(int fd, uint8_t* destination, int64_t count);

}  // namespace orvtool
