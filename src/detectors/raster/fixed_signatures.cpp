// Raster formats known by fixed bytes at fixed places in the first bytes.
// Most of them are their signature rows alone; the leader of 0xFF bytes and
// the Photoshop version are tested in code.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {

using namespace std::string_view_literals;

constexpr auto kRasterSignatures = SignatureRows({
    // "BM", a bitmap file; "BA", an OS/2 bitmap array.
    {.family = ORV_TYPE_BMP, .offset = 0, .bytes = "BM"},
    {.family = ORV_TYPE_BMP, .offset = 0, .bytes = "BA"},
    // The version bytes ("87a", "89a") are not looked at, but the head must
    // hold the whole 6-byte signature and more.
    {.family = ORV_TYPE_GIF, .offset = 0, .bytes = "GIF", .minimum = 9},
    {.family = ORV_TYPE_SRCDOCID, .offset = 0, .bytes = "srcdocid:"},
    // The start-of-image marker.
    {.family = ORV_TYPE_JPEG, .offset = 0, .bytes = "\xFF\xD8"sv},
    {.family = ORV_TYPE_PNG, .offset = 0, .bytes = "\x89PNG\r\n\x1A\n"sv},
    // The magic 0x59A66A95, and the whole 32-byte header.
    {.family = ORV_TYPE_SUN_RASTER, .offset = 0, .bytes = "\x59\xA6\x6A\x95"sv, .minimum = 32},
    // The byte-order mark and the number 42 must agree; the head must hold
    // the first IFD offset too.
    {.family = ORV_TYPE_TIFF, .offset = 0, .bytes = "II\x2A\x00"sv, .minimum = 8},
    {.family = ORV_TYPE_TIFF, .offset = 0, .bytes = "MM\x00\x2A"sv, .minimum = 8},
    // The version word that follows the signature is the variant.
    {.family = ORV_TYPE_PHOTOSHOP, .offset = 0, .bytes = "8BPS"},
    // The file identifier 0xC350, little-endian.
    {.family = ORV_TYPE_CLIPBOARD, .offset = 0, .bytes = "\x50\xC3"sv},
    // Reserved word 0 and resource type 1 (a cursor has type 2); or an OS/2
    // bitmap array whose first member, behind the 14-byte array header, is
    // an icon or a colour icon.
    {.family = ORV_TYPE_ICON, .offset = 0, .bytes = "\x00\x00\x01\x00"sv},
    {.family = ORV_TYPE_ICON, .offset = 0, .bytes = "BA????????????IC", .mask = "xx............xx"},
    {.family = ORV_TYPE_ICON, .offset = 0, .bytes = "BA????????????CI", .mask = "xx............xx"},
    // The file-type field behind the 80-byte name field.
    {.family = ORV_TYPE_SCITEX_CT, .offset = 80, .bytes = "CT"},
    // The magic 474, big-endian.
    {.family = ORV_TYPE_SGI, .offset = 0, .bytes = "\x01\xDA"sv},
});

// In family order; the leader and the Photoshop version are tested in code.
ORV_SIGNATURE_DETECTOR(DetectBmp, kRasterSignatures, ORV_TYPE_BMP)
ORV_SIGNATURE_DETECTOR(DetectGif, kRasterSignatures, ORV_TYPE_GIF)
ORV_SIGNATURE_DETECTOR(DetectSrcDocId, kRasterSignatures, ORV_TYPE_SRCDOCID)
ORV_SIGNATURE_DETECTOR(DetectJpeg, kRasterSignatures, ORV_TYPE_JPEG)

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

ORV_SIGNATURE_DETECTOR(DetectPng, kRasterSignatures, ORV_TYPE_PNG)
ORV_SIGNATURE_DETECTOR(DetectSunRaster, kRasterSignatures, ORV_TYPE_SUN_RASTER)
ORV_SIGNATURE_DETECTOR(DetectTiff, kRasterSignatures, ORV_TYPE_TIFF)

uint16_t DetectPhotoshop(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (MatchSignatures(head, kRasterSignatures, ORV_TYPE_PHOTOSHOP) == 0 || !head.Holds(4, 2)) {
        return 0;
    }
    // The version, high byte first, is the variant: 1 for PSD, 2 for PSB;
    // 0 matches nothing.
    static_assert(VariantOf(ORV_TYPE_PHOTOSHOP_PSD) == 1 && VariantOf(ORV_TYPE_PHOTOSHOP_PSB) == 2);
    return static_cast<uint16_t>((head[4] << 8) | head[5]);
}

ORV_SIGNATURE_DETECTOR(DetectClipboard, kRasterSignatures, ORV_TYPE_CLIPBOARD)
ORV_SIGNATURE_DETECTOR(DetectIcon, kRasterSignatures, ORV_TYPE_ICON)
ORV_SIGNATURE_DETECTOR(DetectScitexCt, kRasterSignatures, ORV_TYPE_SCITEX_CT)
ORV_SIGNATURE_DETECTOR(DetectSgi, kRasterSignatures, ORV_TYPE_SGI)

}  // namespace orv
