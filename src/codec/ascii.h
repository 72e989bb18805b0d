// Letter case, folded for ASCII letters only: file formats compare their
// keywords without regard to case, but no other byte is a letter to them.
// And the white space that separates their tokens.
#pragma once

#include <cstdint>

namespace orv {

constexpr uint8_t FoldAscii(uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 'a' + 'A') : byte;
}

// The white space between the tokens of the text formats: tab, line feed,
// carriage return and space only. Every other byte, vertical tab, form feed
// and zero included, belongs to a token. (A number that the C library's
// conversion reads skips vertical tab and form feed too: cad.cpp.)
constexpr bool IsWhiteSpace(uint8_t byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0D || byte == 0x20;
}

}  // namespace orv
