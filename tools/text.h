// Writing paths and names out: JSON strings that are well-formed whatever
// bytes a path holds, and plain-text paths with their control bytes made
// visible so that one input stays one line.
#pragma once

#include <string>
#include <string_view>

namespace orvtool {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);

// The bytes as a quoted JSON string. Well-formed UTF-8 sequences are kept,
// every byte that is not part of one becomes U+FFFD, control characters are
// escaped.
std::string JsonString(std::string_view bytes);

// The bytes as lowercase hexadecimal digits, two per byte.
std::string HexBytes(std::string_view bytes);

// The bytes for a line of text output: control bytes (below 0x20, and 0x7F)
// become a backslash and three octal digits; everything else stays.
std::string PrintablePath(std::string_view bytes);

}  // namespace orvtool
