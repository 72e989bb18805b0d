// Raster formats without a distinctive signature, known by the plausibility
// of their header fields, and MacPaint, known by the start of its coded rows.
#include <initializer_list>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

namespace {

bool IsOneOf(int value, std::initializer_list<int> allowed) {
    for (int candidate : allowed) {
        if (value == candidate) return true;
    }
    return false;
}

// MacPaint rows are 576 pixels, 72 bytes, each coded on its own as PackBits
// runs. The scan decodes only the run headers (the run data is skipped, and a
// run that reaches past the head still counts in full) and succeeds when
// five rows come out exactly 72 bytes long.
bool MacPaintRowsStartAt(const HeadView& head, int32_t start) {
    constexpr int kRowBytes = 72;
    constexpr int kRowsNeeded = 5;
    int rows = 0;
    int rowBytes = 0;
    int64_t position = start;
    while (position < head.size() && rows < kRowsNeeded) {
        const auto header = static_cast<int8_t>(head[static_cast<int32_t>(position)]);
        int run;
        if (header < 0) {
            run = 1 - header;  // one byte repeated, 2 to 129 times (0x80 too)
            position += 2;
        } else {
            run = header + 1;  // 1 to 128 literal bytes
            position += header + 2;
        }
        rowBytes += run;
        if (rowBytes > kRowBytes) return false;
        if (rowBytes == kRowBytes) {
            ++rows;
            rowBytes = 0;
        }
    }
    return rows == kRowsNeeded;
}

}  // namespace

uint16_t DetectGemImg(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 8) return 0;
    // Big-endian words: version 1, and a header of 8 words (9 with the
    // extension some writers add). Only the low bytes are looked at.
    return head[1] == 1 && (head[3] == 8 || head[3] == 9) ? kFamilyMatch : 0;
}

uint16_t DetectPcx(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 4) return 0;
    // Manufacturer 10; versions 0, 2, 3, 4 and 5 exist, 1 does not.
    return head[0] == 0x0A && IsOneOf(head[1], {0, 2, 3, 4, 5}) ? kFamilyMatch : 0;
}

uint16_t DetectTarga(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 18) return 0;
    const int colourMapType = head[1];
    if (colourMapType != 0 && colourMapType != 1) return 0;
    // No image, colour-mapped, true-colour, grey; and the same run-length coded.
    if (!IsOneOf(head[2], {0, 1, 2, 3, 9, 10, 11})) return 0;
    if (colourMapType == 0) {
        // Without a colour map its specification (first entry, length,
        // entry size) is all zero.
        for (int32_t k = 3; k <= 7; ++k) {
            if (head[k] != 0) return 0;
        }
    } else if (!IsOneOf(head[7], {15, 16, 24, 32})) {
        return 0;  // colour-map entry size in bits
    }
    if (head[16] == 0) return 0;  // pixel depth
    return head[17] <= 0x20 ? kFamilyMatch
                            : 0;  // image descriptor: attribute bits and top-left origin
}

uint16_t DetectXwd(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The 25 big-endian 32-bit fields of the header; of each field tested,
    // only its low-order byte is looked at.
    if (head.size() < 100) return 0;
    if (head[7] != 7) return 0;                                  // file version
    if (head[11] > 2) return 0;                                  // pixmap format
    if (!IsOneOf(head[15], {1, 2, 4, 8, 16, 24, 32})) return 0;  // pixmap depth
    if (!IsOneOf(head[35], {8, 16, 32})) return 0;               // bitmap unit
    if (!IsOneOf(head[43], {8, 16, 32})) return 0;               // bitmap pad
    return IsOneOf(head[55], {0, 3, 4}) ? kFamilyMatch : 0;      // visual class
}

uint16_t DetectMacPaint(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The MacPaint version field and a MacBinary header both begin with 0.
    if (head.At(0) != 0) return 0;
    // The rows follow the 512-byte MacPaint header, or that header behind
    // a 128-byte MacBinary header.
    return MacPaintRowsStartAt(head, 512) || MacPaintRowsStartAt(head, 640) ? kFamilyMatch : 0;
}

}  // namespace orv
