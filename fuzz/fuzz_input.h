// Helpers shared by the fuzz targets: a reader that takes control values off
// the front of the fuzz bytes, and the inputs of the library's three modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvtype/orvtype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace orvfuzz {

// Takes values off the front of the fuzz bytes; once they run out every value
// reads as 0, so any input, however short, is a complete description.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t U8() { return offset_ < size_ ? data_[offset_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16() | (uint32_t{U16()} << 16)); }
    bool Bit() { return (U8() & 1) != 0; }

    // The next count bytes (fewer when the input ends first).
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t n = count < Remaining() ? count : Remaining();
        std::vector<uint8_t> out(data_ + offset_, data_ + offset_ + n);
        offset_ += n;
        return out;
    }
    std::vector<uint8_t> Rest() { return Bytes(Remaining()); }
    size_t Remaining() const { return size_ - offset_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// A movable global block that holds the content and one nonzero end byte, as a
// host hands it over; freed when the object goes.
class GlobalBlock {
public:
    GlobalBlock(const uint8_t* content, size_t size) {
        handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 1);
        if (handle_ == nullptr) return;
        auto* bytes = static_cast<uint8_t*>(GlobalLock(handle_));
        if (size > 0) std::memcpy(bytes, content, size);
        bytes[size] = 0xFF;
        GlobalUnlock(handle_);
    }
    ~GlobalBlock() {
        if (handle_ != nullptr) GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    intptr_t value() const { return reinterpret_cast<intptr_t>(handle_); }
    bool valid() const { return handle_ != nullptr; }

private:
    HGLOBAL handle_ = nullptr;
};

// An honest client callback over a byte vector.
struct PlainClient {
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    intptr_t value() { return reinterpret_cast<intptr_t>(this); }

    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* client = reinterpret_cast<PlainClient*>(handle);
        const auto size = static_cast<int64_t>(client->bytes.size());
        switch (op) {
            case ORV_OP_OPEN: return handle;
            case ORV_OP_READ: {
                if (count <= 0 || client->position >= size) return 0;
                const int64_t n = count < size - client->position ? count : size - client->position;
                std::memcpy(buffer, client->bytes.data() + client->position,
                            static_cast<size_t>(n));
                client->position += n;
                return static_cast<intptr_t>(n);
            }
            case ORV_OP_SEEK: {
                const int32_t offset = *static_cast<const int32_t*>(buffer);
                const int64_t base = count == 1 ? client->position : count == 2 ? size : 0;
                if (count < 0 || count > 2) return -1;
                const int64_t target = base + offset;
                if (target < 0) return -1;
                client->position = target;
                return static_cast<intptr_t>(target);
            }
            default: return 0;
        }
    }
};

}  // namespace orvfuzz
