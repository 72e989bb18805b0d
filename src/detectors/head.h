// A bounds-checked view of the head buffer. Head detectors read the head only
// through it, so that no byte at or beyond the head length is ever read: a
// byte outside the head reads as kOutside, which equals no byte value, and
// a comparison that would reach past the end is simply false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/ascii.h"

namespace orv {

class HeadView {
public:
    static constexpr int kOutside = -1;

    constexpr HeadView(const uint8_t* data, int32_t length)
        : data_(data), length_(data == nullptr || length < 0 ? 0 : length) {}

    constexpr int32_t size() const { return length_; }

    // True when the head holds every byte from offset to offset + count - 1.
    constexpr bool Holds(int64_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && offset + count <= length_;
    }

    // The byte at offset, or kOutside.
    constexpr int At(int64_t offset) const { return Holds(offset, 1) ? data_[offset] : kOutside; }

    // The byte at offset for an offset known to be inside the head.
    constexpr uint8_t operator[](int32_t offset) const { return data_[offset]; }

    // The count bytes from offset on, as a view of their own; an empty view
    // when the head does not hold all of them.
    constexpr HeadView Slice(int64_t offset, int64_t count) const {
        if (!Holds(offset, count)) return HeadView(data_, 0);
        return HeadView(data_ + offset, static_cast<int32_t>(count));
    }

    // The offset of the first byte equal to value among the count bytes from
    // offset on, as far as the head holds them; -1 when there is none.
    int64_t Find(int64_t offset, int64_t count, uint8_t value) const {
        if (offset < 0 || offset >= length_ || count <= 0) return -1;
        const auto span = static_cast<size_t>(count < length_ - offset ? count : length_ - offset);
        const auto* found = static_cast<const uint8_t*>(std::memchr(data_ + offset, value, span));
        return found != nullptr ? found - data_ : -1;
    }

    // The offset of the first byte equal to first or to second among the
    // count bytes from offset on, as far as the head holds them; -1 when
    // there is none.
    int64_t FindEither(int64_t offset, int64_t count, uint8_t first, uint8_t second) const {
        if (offset < 0 || offset >= length_ || count <= 0) return -1;
        const auto span = static_cast<size_t>(count < length_ - offset ? count : length_ - offset);
        const uint8_t* from = data_ + offset;
        const auto* one = static_cast<const uint8_t*>(std::memchr(from, first, span));
        // The other only where it would come first.
        const size_t before = one != nullptr ? static_cast<size_t>(one - from) : span;
        const auto* other = static_cast<const uint8_t*>(std::memchr(from, second, before));
        const uint8_t* found = other != nullptr ? other : one;
        return found != nullptr ? found - data_ : -1;
    }

    // The first offset from offset on whose byte is no white space, or the
    // head's length when the white space runs to its end.
    constexpr int32_t PastWhiteSpace(int32_t offset) const {
        while (Holds(offset, 1) && IsWhiteSpace(data_[offset])) ++offset;
        return offset;
    }

    // Bytes offset.. equal the bytes of text exactly.
    constexpr bool Matches(int64_t offset, std::string_view text) const {
        if (!Holds(offset, static_cast<int64_t>(text.size()))) return false;
        for (size_t k = 0; k < text.size(); ++k) {
            if (data_[offset + static_cast<int64_t>(k)] != static_cast<uint8_t>(text[k]))
                return false;
        }
        return true;
    }

    // As Matches, folding ASCII letters only.
    constexpr bool MatchesIgnoringCase(int64_t offset, std::string_view text) const {
        if (!Holds(offset, static_cast<int64_t>(text.size()))) return false;
        for (size_t k = 0; k < text.size(); ++k) {
            if (FoldAscii(data_[offset + static_cast<int64_t>(k)]) !=
                FoldAscii(static_cast<uint8_t>(text[k]))) {
                return false;
            }
        }
        return true;
    }

private:
    const uint8_t* data_;
    int32_t length_;
};

}  // namespace orv
