/*
 * Checks and rewrites raw bytes so that they can stand in JSON or on a line of text.
 * Utf8SequenceLength judges one sequence at the front of a view; IsUtf8 and JsonString call it
 * repeatedly, dropping what they have dealt with until the view is empty. HexBytes and
 * PrintablePath work byte by byte and pay no heed to encoding.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace orvtool {

namespace {

// The length of the well-formed UTF-8 sequence at the start of the bytes, or
// 0 when they do not start with one.
size_t Utf8SequenceLength(std::string_view bytes) {
    // char may be signed, so each byte is made unsigned before it is compared with values such as
    // 0xC2.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    // The bounds test makes a sequence cut off by the end of the bytes count as malformed.
    const auto continuation = [&](size_t k) {
        return k < bytes.size() && (byte(k) & 0xC0) == 0x80;
    };
    // The first byte is read unchecked, so the view must not be empty; both callers test that in
    // their loops.
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. Like stray
    // continuation bytes, they fall through to the final 0.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t length = Utf8SequenceLength(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string JsonString(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    while (!bytes.empty()) {
        const size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            // Only one byte is dropped, so reading resumes at the very next one. The bytes E2 82
            // 41 give two replacement characters and then "A", which is not swallowed by the
            // broken sequence.
            bytes.remove_prefix(1);
            continue;
        }
        if (length > 1) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        const char c = bytes.front();
        bytes.remove_prefix(1);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string HexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        // The high half comes first, so 0xAF becomes "af".
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

std::string PrintablePath(std::string_view bytes) {
    const auto control = [](char c) {
        const auto byte = static_cast<uint8_t>(c);
        return byte < 0x20 || byte == 0x7F;
    };
    if (std::none_of(bytes.begin(), bytes.end(), control)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            // The width is fixed at three digits, so a digit that follows in the path stays
            // separate: a line feed before "7" prints as \0127.
            std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(byte));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace orvtool
