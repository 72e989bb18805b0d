// Letter case, folded for ASCII letters only: file formats compare their
// keywords without regard to case, but no other byte is a letter to them.
#pragma once

#include <cstdint>

namespace orv {

constexpr uint8_t FoldAscii(uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 'a' + 'A') : byte;
}

}  // namespace orv
