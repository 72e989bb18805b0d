// Raster formats known by fixed bytes at fixed places in the first bytes.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

using namespace std::string_view_literals;

uint16_t DetectBmp(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // "BM": a bitmap file; "BA": an OS/2 bitmap array.
    return head.Matches(0, "BM") || head.Matches(0, "BA") ? kFamilyMatch : 0;
}

uint16_t DetectGif(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The version bytes ("87a", "89a") are not looked at, but the head must
    // hold the whole 6-byte signature and more.
    return head.size() >= 9 && head.Matches(0, "GIF") ? kFamilyMatch : 0;
}

uint16_t DetectSrcDocId(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "srcdocid:") ? kFamilyMatch : 0;
}

uint16_t DetectJpeg(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "\xFF\xD8"sv) ? kFamilyMatch : 0;  // start of image
}

uint16_t DetectFfLeader(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 33) return 0;
    // Exactly 32 bytes 0xFF, then anything else.
    for (int32_t k = 0; k < 32; ++k) {
        if (head[k] != 0xFF) return 0;
    }
    return head[32] == 0xFF ? 0 : kFamilyMatch;
}

uint16_t DetectPng(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "\x89PNG\r\n\x1A\n"sv) ? kFamilyMatch : 0;
}

uint16_t DetectSunRaster(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The magic 0x59A66A95, and the whole 32-byte header.
    return head.size() >= 32 && head.Matches(0, "\x59\xA6\x6A\x95"sv) ? kFamilyMatch : 0;
}

uint16_t DetectTiff(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 8) return 0;  // byte order, 42 and the first IFD offset
    // The byte-order mark and the number 42 must agree.
    return head.Matches(0, "II\x2A\x00"sv) || head.Matches(0, "MM\x00\x2A"sv) ? kFamilyMatch : 0;
}

uint16_t DetectPhotoshop(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (!head.Holds(0, 6) || !head.Matches(0, "8BPS")) return 0;
    // The version, high byte first, is the variant: 1 for PSD, 2 for PSB;
    // 0 matches nothing.
    static_assert(VariantOf(ORV_TYPE_PHOTOSHOP_PSD) == 1 && VariantOf(ORV_TYPE_PHOTOSHOP_PSB) == 2);
    return static_cast<uint16_t>((head[4] << 8) | head[5]);
}

uint16_t DetectClipboard(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "\x50\xC3"sv) ? kFamilyMatch : 0;  // file id 0xC350
}

uint16_t DetectIcon(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // Reserved word 0, resource type 1 (a cursor has type 2).
    if (head.Matches(0, "\x00\x00\x01\x00"sv)) return kFamilyMatch;
    // An OS/2 bitmap array whose first member, behind the 14-byte array
    // header, is an icon or a colour icon.
    if (head.size() >= 16 && head.Matches(0, "BA") &&
        (head.Matches(14, "IC") || head.Matches(14, "CI"))) {
        return kFamilyMatch;
    }
    return 0;
}

uint16_t DetectScitexCt(const uint8_t* bytes, int32_t length, Stream*) {
    // The file-type field behind the 80-byte name field.
    return HeadView(bytes, length).Matches(80, "CT") ? kFamilyMatch : 0;
}

uint16_t DetectSgi(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "\x01\xDA"sv) ? kFamilyMatch
                                                            : 0;  // magic 474, big-endian
}

}  // namespace orv
