// Computer Graphics Metafile in its three encodings. A binary metafile is
// known by the element that follows BEGIN METAFILE; the clear-text encoding by
// its keyword, and the character encoding by the opcode of BEGIN METAFILE.
#include <cstdint>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

namespace {

// A binary element header: a big-endian word holding class, id and a short
// parameter length, and a second word with the length in the long form.
struct CgmElementHeader {
    bool present = false;  // the head holds the whole header
    int32_t elementClass = 0;
    int32_t elementId = 0;
    int32_t parameterLength = 0;
    int32_t headerSize = 0;
};

constexpr int32_t kCgmLongForm = 31;
// Lengths from here on are taken as noise: the header is unusable.
constexpr int32_t kCgmUnusableLength = 2000;
constexpr int32_t kCgmUnusable = 0xFFFF;

CgmElementHeader CgmHeaderRead(const HeadView& head, int64_t offset) {
    CgmElementHeader header;
    if (!head.Holds(offset, 2)) return header;
    const int32_t word = head.At(offset) << 8 | head.At(offset + 1);
    header.elementClass = word >> 12;
    header.elementId = (word >> 5) & 0x7F;
    header.parameterLength = word & 0x1F;
    header.headerSize = 2;
    if (header.parameterLength == kCgmLongForm) {
        if (!head.Holds(offset + 2, 2)) return header;
        // The whole word: a set partition flag makes the length 32768 or more.
        header.parameterLength = head.At(offset + 2) << 8 | head.At(offset + 3);
        header.headerSize = 4;
    }
    if (header.parameterLength >= kCgmUnusableLength) {
        header.elementClass = kCgmUnusable;
        header.elementId = kCgmUnusable;
    }
    header.present = true;
    return header;
}

// Where the next element starts: parameter data is padded to even length.
int64_t CgmNextElement(int64_t offset, const CgmElementHeader& header) {
    return offset + header.headerSize + header.parameterLength + header.parameterLength % 2;
}

bool CgmIsBeginMetafile(const CgmElementHeader& h) {
    return h.present && h.elementClass == 0 && h.elementId == 1;
}

bool CgmIsNoOp(const CgmElementHeader& h) {
    return h.present && h.elementClass == 0 && h.elementId == 0;
}

// The highest element id a metafile may plausibly start with, by class;
// -1 for classes that do not follow BEGIN METAFILE.
int32_t CgmHighestFirstId(int32_t elementClass) {
    switch (elementClass) {
        case 0: return 6;   // delimiters
        case 1: return 23;  // metafile descriptor
        case 2: return 19;  // picture descriptor
        case 6: return 1;   // escape
        case 7: return 2;   // external
        default: return -1;
    }
}

// The binary walk: the answer once the head starts with BEGIN METAFILE.
uint16_t CgmBinaryWalk(const HeadView& head, const CgmElementHeader& first) {
    int64_t offset = CgmNextElement(0, first);
    CgmElementHeader next = CgmHeaderRead(head, offset);
    // Every header is at least 2 bytes, so each no-op moves the offset on by
    // 2 or more and the loop ends within size() / 2 steps; a header that
    // would lie beyond the head is absent and ends it too.
    while (CgmIsNoOp(next)) {
        offset = CgmNextElement(offset, next);
        next = CgmHeaderRead(head, offset);
    }
    // The next element lies beyond the head: no evidence either way.
    if (!next.present) return 0;
    const int32_t highest = CgmHighestFirstId(next.elementClass);
    return highest >= 0 && next.elementId <= highest ? kFamilyMatch : 0;
}

}  // namespace

uint16_t DetectCgm(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);

    const CgmElementHeader first = CgmHeaderRead(head, 0);
    if (CgmIsBeginMetafile(first)) return CgmBinaryWalk(head, first);

    // Clear text: leading spaces (only spaces), then the keyword in any case.
    int32_t start = 0;
    while (head.At(start) == ' ') ++start;
    if (head.MatchesIgnoringCase(start, "BEGMF")) return kFamilyMatch;

    // Character encoding: BEGIN METAFILE is "0 " and the string start is
    // ESC, a tilde or the 8-bit string introducer.
    if (head.At(0) == 0x30 && head.At(1) == 0x20) {
        const int third = head.At(2);
        if (third == 0x1B || third == 0x7E || third == 0x9C) return kFamilyMatch;
    }
    return 0;
}

}  // namespace orv
