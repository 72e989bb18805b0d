#include "api/registry.h"

namespace orv {

// clang-format off
const std::array<DetectorEntry, kDetectorCount> DetectorTable = {{
    {0x6100, DetectBmp,                       0},  //  0
    {0x6200, DetectGif,                       0},  //  1
    {0x6F00, DetectPhotoshop,                 0},  //  2
    {0x6300, DetectSrcDocId,                  0},  //  3
    {0x6400, DetectGemImg,                    0},  //  4
    {0x6500, DetectJpeg,                      0},  //  5
    {0x6600, DetectFfLeader,                  0},  //  6
    {0x6700, DetectPcx,                       0},  //  7
    {0x6800, DetectPng,                       0},  //  8
    {0x6900, DetectSunRaster,                 0},  //  9
    {0x6B00, DetectTiff,                      0},  // 10
    {0x6C00, DetectXbm,                       0},  // 11
    {0x6D00, DetectXpm,                       0},  // 12
    {0x6E00, DetectXwd,                       0},  // 13
    {0x7100, DetectClipboard,                 0},  // 14
    {0x7200, DetectIcon,                      0},  // 15
    {0x7400, DetectScitexCt,                  0},  // 16
    {0x7500, DetectSgi,                       0},  // 17
    {0x0100, DetectTvx,                       0},  // 18
    {0x0200, DetectCgm,                       0},  // 19
    {0x0300, DetectTavixMetafile,             0},  // 20
    {0x0400, DetectNever,                     0},  // 21
    {0x2200, DetectWordRecords,               1},  // 22
    {0x0500, Detect01Ff,                      0},  // 23
    {0x0600, DetectPlotwiseDoc,               1},  // 24
    {0x1C00, DetectDwf,                       0},  // 25
    {0x0700, DetectDwg,                       0},  // 26
    {0x0800, DetectDxf,                       0},  // 27
    {0x0900, DetectMakerVector,               0},  // 28
    {0x0A00, DetectEscT1gW,                   0},  // 29
    {0x0B00, Detect0112,                      0},  // 30
    {0x0C00, DetectGemMetafile,               0},  // 31
    {0x0D00, DetectFalc,                      0},  // 32
    {0x0D00, DetectFalc,                      0},  // 33 (never reached: slot 32 has the key)
    {0x0E00, DetectHgb3,                      0},  // 34
    {0x0E00, DetectHgb3,                      0},  // 35 (never reached: slot 34 has the key)
    {0x0F00, DetectHpgl,                      0},  // 36
    {0x2000, DetectOpsMarkup,                 0},  // 37
    {0x1000, DetectIges,                      0},  // 38
    {0x1100, DetectD3A8A8,                    0},  // 39
    {0x1300, DetectPict,                      0},  // 40
    {0x1400, DetectPdf,                       0},  // 41
    {0x1500, DetectFixedHeader17,             0},  // 42
    {0x1600, DetectByteRecords,               0},  // 43
    {0x1800, DetectPostScript,                0},  // 44
    {0x1800, DetectPostScript,                0},  // 45 (never reached: slot 44 has the key)
    {0x1900, DetectAutoShadeSlide,            0},  // 46
    {0x1A00, DetectWmfEmf,                    0},  // 47
    {0x1B00, DetectBramblesquireGraphics,     1},  // 48
    {0xE100, DetectDebr,                      0},  // 49
    {0xE200, DetectDcFe,                      0},  // 50
    {0xE300, DetectPowerPoint,                1},  // 51
    {0x2100, DetectDigitsHeader,              0},  // 52
    {0xE400, DetectShow,                      0},  // 53
    {0xE500, DetectHgb1,                      0},  // 54
    {0xE600, DetectBramblesquirePresentation, 1},  // 55
    {0x7000, DetectFlashPix,                  1},  // 56
    {0x1D00, DetectVisio,                     1},  // 57
    {0x1F00, DetectZipPackage,                1},  // 58
    {0x6A00, DetectTarga,                     0},  // 59
    {0x7300, DetectMacPaint,                  0},  // 60
    {0x1200, DetectNaplps,                    0},  // 61
}};

constexpr std::array<TypeCode, kDefaultRequestCount> DefaultRequestCodes = {
    // Images first, with FlashPix right after the bitmap.
    0x6100, 0x7000, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600, 0x6F00, 0x6700, 0x6800,
    0x6900, 0x7400, 0x7500, 0x6B00, 0x6C00, 0x6D00, 0x6E00, 0x7100, 0x7200,
    // From here on the order of the detector table, one record per variant.
    0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0200, 0x0305, 0x0307, 0x0400,
    0x2200, 0x0500, 0x0600, 0x1C00, 0x070A, 0x070C, 0x070D, 0x070E, 0x0800, 0x0900,
    0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0D00, 0x0E00, 0x0E00, 0x0F00, 0x2006, 0x1000,
    0x1100, 0x1300, 0x1400, 0x1500, 0x1600, 0x1800, 0x1800, 0x1900, 0x1A00, 0x1B01,
    0x1B02, 0x1B07, 0xE100, 0xE200, 0xE302, 0xE303, 0xE304, 0xE305, 0xE307, 0xE308,
    0x2100, 0xE400, 0xE500, 0xE600, 0x1D00, 0x1F00, 0x6A00, 0x7300,
    // Accepts nearly every non-empty head: the fallback.
    0x1200,
};
// clang-format on

namespace {

constexpr std::array<uint8_t, kDefaultRequestListLength> MakeRequestList(
    const std::array<TypeCode, kDefaultRequestCount>& codes) {
    std::array<uint8_t, kDefaultRequestListLength> list{};
    for (size_t k = 0; k < codes.size(); ++k) {
        list[4 * k + 0] = 4;
        list[4 * k + 1] = 0;
        list[4 * k + 2] = static_cast<uint8_t>(codes[k] & 0xFF);
        list[4 * k + 3] = static_cast<uint8_t>(codes[k] >> 8);
    }
    return list;
}

}  // namespace

constexpr std::array<uint8_t, kDefaultRequestListLength> DefaultRequestList =
    MakeRequestList(DefaultRequestCodes);

const DetectorEntry* DetectorTableLookup(std::span<const DetectorEntry> table, TypeCode code) {
    const auto family = static_cast<uint16_t>(code & 0xFF00);
    for (const DetectorEntry& entry : table) {
        if (entry.familyKey == family) return &entry;
    }
    return nullptr;
}

}  // namespace orv
