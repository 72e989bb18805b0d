// Raster formats known by fixed bytes at fixed places in the first bytes.
// Most of them are signature rows alone; the leader of 0xFF bytes and the
// Photoshop version are tested in code.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {

using namespace std::string_view_literals;

namespace {

// 0x6100: "BM", a bitmap file; "BA", an OS/2 bitmap array.
constexpr auto kBmp = SignatureRows({
    {.offset = 0, .bytes = "BM"},
    {.offset = 0, .bytes = "BA"},
});

// 0x6200: the version bytes ("87a", "89a") are not looked at, but the head
// must hold the whole 6-byte signature and more.
constexpr auto kGif = SignatureRows({
    {.offset = 0, .bytes = "GIF", .minimum = 9},
});

// 0x6300: a text header.
constexpr auto kSrcDocId = SignatureRows({
    {.offset = 0, .bytes = "srcdocid:"},
});

// 0x6500: the start-of-image marker.
constexpr auto kJpeg = SignatureRows({
    {.offset = 0, .bytes = "\xFF\xD8"sv},
});

// 0x6800.
constexpr auto kPng = SignatureRows({
    {.offset = 0, .bytes = "\x89PNG\r\n\x1A\n"sv},
});

// 0x6900: the magic 0x59A66A95, and the whole 32-byte header.
constexpr auto kSunRaster = SignatureRows({
    {.offset = 0, .bytes = "\x59\xA6\x6A\x95"sv, .minimum = 32},
});

// 0x6B00: the byte-order mark and the number 42 must agree; the head must
// hold the first IFD offset too.
constexpr auto kTiff = SignatureRows({
    {.offset = 0, .bytes = "II\x2A\x00"sv, .minimum = 8},
    {.offset = 0, .bytes = "MM\x00\x2A"sv, .minimum = 8},
});

// 0x7100: the file identifier 0xC350, little-endian.
constexpr auto kClipboard = SignatureRows({
    {.offset = 0, .bytes = "\x50\xC3"sv},
});

// 0x7200: reserved word 0 and resource type 1 (a cursor has type 2); or an
// OS/2 bitmap array whose first member, behind the 14-byte array header, is
// an icon or a colour icon.
constexpr auto kIcon = SignatureRows({
    {.offset = 0, .bytes = "\x00\x00\x01\x00"sv},
    {.offset = 0, .bytes = "BA????????????IC", .mask = "xx............xx"},
    {.offset = 0, .bytes = "BA????????????CI", .mask = "xx............xx"},
});

// 0x7400: the file-type field behind the 80-byte name field.
constexpr auto kScitexCt = SignatureRows({
    {.offset = 80, .bytes = "CT"},
});

// 0x7500: the magic 474, big-endian.
constexpr auto kSgi = SignatureRows({
    {.offset = 0, .bytes = "\x01\xDA"sv},
});

// 0x6F00: the signature; the version word that follows it is the variant.
constexpr auto kPhotoshop = SignatureRows({
    {.offset = 0, .bytes = "8BPS"},
});

}  // namespace

uint16_t DetectBmp(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kBmp);
}

uint16_t DetectGif(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kGif);
}

uint16_t DetectSrcDocId(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kSrcDocId);
}

uint16_t DetectJpeg(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kJpeg);
}

uint16_t DetectFfLeader(const uint8_t* bytes, int32_t length, Stream*) {
    // 0x6600: exactly 32 bytes 0xFF, then anything else.
    const HeadView head(bytes, length);
    constexpr int32_t kLeader = 32;
    if (head.size() < kLeader + 1) return 0;
    for (int32_t k = 0; k < kLeader; ++k) {
        if (head[k] != 0xFF) return 0;
    }
    return head[kLeader] == 0xFF ? 0 : kFamilyMatch;
}

uint16_t DetectPng(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kPng);
}

uint16_t DetectSunRaster(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kSunRaster);
}

uint16_t DetectTiff(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kTiff);
}

uint16_t DetectPhotoshop(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (MatchSignatures(head, kPhotoshop) == 0 || !head.Holds(4, 2)) return 0;
    // The version, high byte first, is the variant: 1 for PSD, 2 for PSB;
    // 0 matches nothing.
    static_assert(VariantOf(ORV_TYPE_PHOTOSHOP_PSD) == 1 && VariantOf(ORV_TYPE_PHOTOSHOP_PSB) == 2);
    return static_cast<uint16_t>((head[4] << 8) | head[5]);
}

uint16_t DetectClipboard(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kClipboard);
}

uint16_t DetectIcon(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kIcon);
}

uint16_t DetectScitexCt(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kScitexCt);
}

uint16_t DetectSgi(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kSgi);
}

}  // namespace orv
