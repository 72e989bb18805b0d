// Drawing formats whose signature is not at one fixed place: Macintosh PICT,
// PostScript and DOS EPS (both possibly behind a MacBinary header), a format
// of small {type, length, data} byte records, and the ASCII markup that opens
// with the header <!OPS, Version = 8.0>.
#include <array>
#include <string_view>

#include "codec/ascii.h"
#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

using namespace std::string_view_literals;

namespace {

// A MacBinary header is 128 bytes in front of the file's data.
constexpr int32_t kMacBinaryHeader = 128;

enum class PictScan { kFound, kNotFound, kHeadUsedUp };

// The version opcode after the 512-byte header and the picture's size and
// frame: 0x0011 0x02FF for version 2 (word-aligned, so zero bytes may come
// first) or 0x11 0x01 for version 1.
PictScan ScanForPictVersion(const HeadView& head, int32_t position) {
    while (head.Holds(position, 1) && head[position] == 0x00) ++position;
    if (!head.Holds(position, 2)) return PictScan::kHeadUsedUp;
    if (head.Matches(position, "\x11\x02\xFF"sv) || head.Matches(position, "\x11\x01"sv)) {
        return PictScan::kFound;
    }
    return PictScan::kNotFound;
}

// One token of the markup header. Its bytes are kept as they stand, a zero
// byte included, and compared whole without regard to letter case.
struct MarkupToken {
    static constexpr int32_t kCapacity = 24;
    std::array<uint8_t, kCapacity> bytes{};
    int32_t length = 0;
    bool overLong = false;

    bool Is(std::string_view word) const {
        if (overLong || static_cast<size_t>(length) != word.size()) return false;
        for (int32_t k = 0; k < length; ++k) {
            if (FoldAscii(bytes[k]) !=
                FoldAscii(static_cast<uint8_t>(word[static_cast<size_t>(k)]))) {
                return false;
            }
        }
        return true;
    }
};

// Reads the next token from position: white space is skipped, the token runs
// to the next white-space byte, which is consumed with it. The read fails as
// soon as the byte just read is the last of the head, so a token must be
// followed by white space that is not the head's last byte. After a 25th
// token byte the read stops: the token is over-long and equals nothing.
bool ReadMarkupToken(const HeadView& head, int32_t& position, MarkupToken& token) {
    token = MarkupToken{};
    auto next = [&](uint8_t& byte) {
        if (!head.Holds(position, 1)) return false;
        byte = head[position++];
        return position < head.size();
    };
    uint8_t byte = 0;
    do {
        if (!next(byte)) return false;
    } while (IsWhiteSpace(byte));
    for (;;) {
        if (token.length == MarkupToken::kCapacity) {
            token.overLong = true;
            return true;
        }
        token.bytes[static_cast<size_t>(token.length++)] = byte;
        if (!next(byte)) return false;
        if (IsWhiteSpace(byte)) return true;
    }
}

}  // namespace

uint16_t DetectPict(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    constexpr int32_t kVersionOpcode = 522;
    if (head.size() <= kVersionOpcode) return 0;

    const PictScan plain = ScanForPictVersion(head, kVersionOpcode);
    if (plain == PictScan::kHeadUsedUp) return 0;
    bool found = plain == PictScan::kFound;
    // Byte 0 of a MacBinary header is 0 and byte 1 the length of the name.
    if (head[0] == 0x00 && head[1] != 0x00) {
        const PictScan wrapped = ScanForPictVersion(head, kVersionOpcode + kMacBinaryHeader);
        if (wrapped == PictScan::kHeadUsedUp) return 0;
        found = found || wrapped == PictScan::kFound;
    }
    return found ? kFamilyMatch : 0;
}

uint16_t DetectByteRecords(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // Records of one type byte, one length byte and that many data bytes;
    // the first data byte of a type-2 record is its subtype. The walk accepts
    // a head that it uses up without finding a record of another kind, and
    // decides on the first type-2 record of subtype 2, which must be two
    // bytes long and hold 0x7E.
    int64_t position = 0;
    while (head.Holds(position, 1)) {
        const int type = head[static_cast<int32_t>(position)];
        const int recordLength = head.At(position + 1);
        if (type == 0x01) {
            if (recordLength < 0) return kFamilyMatch;  // the length lies beyond the head
        } else if (type == 0x02) {
            const int subtype = head.At(position + 2);
            if (subtype < 0) return kFamilyMatch;  // nothing left to decide on
            if (subtype == 0x02) {
                if (recordLength != 0x02) return 0;
                const int data = head.At(position + 3);
                return data < 0 || data == 0x7E ? kFamilyMatch : 0;
            }
            if (subtype != 0x00 && subtype != 0x01 && subtype != 0x04) return 0;
        } else {
            return 0;
        }
        position += 2 + recordLength;
    }
    return kFamilyMatch;
}

uint16_t DetectPostScript(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // "%!" at one of the first four offsets, so that up to three bytes (a
    // byte-order mark, a control byte) may come first.
    int32_t position = 0;
    for (int32_t k = 0; k < 4 && k < head.size(); ++k) {
        if (head.Matches(k, "%!")) {
            position = k;
            break;
        }
    }
    if (head.At(position) == 0x00) position += kMacBinaryHeader;
    if (head.At(position) == '%') return head.At(position + 1) == '!' ? kFamilyMatch : 0;
    // The DOS EPS binary header, the value 0xC6D3D0C5 little-endian.
    return head.Matches(position, "\xC5\xD0\xD3\xC6"sv) ? kFamilyMatch : 0;
}

uint16_t DetectOpsMarkup(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The header <!OPS, Version = 8.0>, possibly after blank lines, read as
    // the tokens "!OPS," (or "!OPS" and ","), "Version", "=" and the version.
    int32_t position = head.PastWhiteSpace(0);
    if (!head.Holds(position, 2) || head[position] != '<') return 0;
    ++position;

    MarkupToken token;
    if (!ReadMarkupToken(head, position, token)) return 0;
    if (token.Is("!OPS")) {
        if (!ReadMarkupToken(head, position, token) || !token.Is(",")) return 0;
    } else if (!token.Is("!OPS,")) {
        return 0;
    }
    if (!ReadMarkupToken(head, position, token) || !token.Is("Version")) return 0;
    if (!ReadMarkupToken(head, position, token) || !token.Is("=")) return 0;
    if (!ReadMarkupToken(head, position, token)) return 0;

    // The version may carry the closing ">" of the header.
    if (!token.overLong && token.length > 0 &&
        token.bytes[static_cast<size_t>(token.length - 1)] == '>') {
        --token.length;
    }
    for (std::string_view version : {"8.0"sv, "8.1"sv, "8.2"sv, "8.3"sv}) {
        if (token.Is(version)) return VariantOf(ORV_TYPE_INTERLEAF_MARKUP_8);
    }
    return VariantOf(ORV_TYPE_INTERLEAF_MARKUP_OTHER);  // a well-formed header of another version
}

}  // namespace orv
