// Fixed-signature raster detectors: each signature at its minimum head length
// and one byte short of it, and the near misses that the formats invite.
#include <gtest/gtest.h>

#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using namespace std::string_literals;

using SignatureCase = orvtest::HeadCase;

// Text shorter than size is extended with fill to exactly size bytes, and longer text comes back
// whole, not cut. Padded("BM", 64) is the two letters and 62 zeros. Text that holds a zero byte
// must come in as an s literal, because a plain literal becomes a std::string that ends at its
// first zero.
Bytes Padded(const std::string& text, size_t size, char fill = 0) {
    Bytes bytes(text.begin(), text.end());
    if (bytes.size() < size) bytes.resize(size, static_cast<uint8_t>(fill));
    return bytes;
}

// The fixture holds no state, since each case brings its own detector, head and expected answer.
// The plain TESTs below share the suite name but not this class, so they cannot call GetParam.
class RasterSignatures : public testing::TestWithParam<SignatureCase> {};

TEST_P(RasterSignatures, AnswersTheVariantReadingOnlyTheHead) {
    orvtest::ExpectHeadCase(GetParam());
}

// The round brackets select the count-and-character constructor. Braces would make a string of two
// characters, 32 and 0xFF.
const std::string kFf32(32, '\xFF');

// Accepted heads are paired with heads one byte short: 4 + 28 = 32 against 31 for sun, 2 + 12 + 2
// = 16 against 15 for the OS/2 array, 80 + 2 = 82 against 81 for scitex. The s suffix matters
// wherever a zero byte counts: kFf32 + "\x00" without it appends nothing and repeats the "32 only"
// head. The psd rows expect the version word itself as the answer, high byte first, so the bytes
// 01 02 give 0x0102 and a zero version cannot be told from no match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterSignatures,
    testing::Values(
        SignatureCase{"bmp BM", DetectBmp, "BM", 1}, SignatureCase{"bmp BA", DetectBmp, "BA", 1},
        SignatureCase{"bmp one byte", DetectBmp, "B", 0},
        SignatureCase{"bmp lower case", DetectBmp, "bm", 0},
        SignatureCase{"gif 9 bytes", DetectGif, "GIF89a\0\0\0"s, 1},
        SignatureCase{"gif any version", DetectGif, "GIFxyz123", 1},
        SignatureCase{"gif 8 bytes", DetectGif, "GIF89a\0\0"s, 0},
        SignatureCase{"srcdocid", DetectSrcDocId, "srcdocid:", 1},
        SignatureCase{"srcdocid case", DetectSrcDocId, "SRCDOCID:", 0},
        SignatureCase{"srcdocid short", DetectSrcDocId, "srcdocid", 0},
        SignatureCase{"jpeg", DetectJpeg, "\xFF\xD8", 1},
        SignatureCase{"jpeg one byte", DetectJpeg, "\xFF", 0},
        SignatureCase{"ff leader", DetectFfLeader, kFf32 + "\x00"s, 1},
        SignatureCase{"ff leader 33 ff", DetectFfLeader, kFf32 + "\xFF", 0},
        SignatureCase{"ff leader 32 only", DetectFfLeader, kFf32, 0},
        SignatureCase{"ff leader gap", DetectFfLeader, std::string(31, '\xFF') + "\x00\x00"s, 0},
        SignatureCase{"png", DetectPng, "\x89PNG\r\n\x1A\n", 1},
        SignatureCase{"png 7 bytes", DetectPng, "\x89PNG\r\n\x1A", 0},
        SignatureCase{"png altered", DetectPng, "\x89PNG\n\n\x1A\n", 0},
        SignatureCase{"sun 32", DetectSunRaster, "\x59\xA6\x6A\x95" + std::string(28, '\0'), 1},
        SignatureCase{"sun 31", DetectSunRaster, "\x59\xA6\x6A\x95" + std::string(27, '\0'), 0},
        SignatureCase{"tiff II 8", DetectTiff, "II\x2A\x00\x08\x00\x00\x00"s, 1},
        SignatureCase{"tiff MM 8", DetectTiff, "MM\x00\x2A\x00\x00\x00\x08"s, 1},
        SignatureCase{"tiff 7", DetectTiff, "II\x2A\x00\x08\x00\x00"s, 0},
        SignatureCase{"tiff II big 42", DetectTiff, "II\x00\x2A\x00\x00\x00\x08"s, 0},
        SignatureCase{"tiff MM little 42", DetectTiff, "MM\x2A\x00\x08\x00\x00\x00"s, 0},
        SignatureCase{"psd", DetectPhotoshop, "8BPS\x00\x01"s, 1},
        SignatureCase{"psb", DetectPhotoshop, "8BPS\x00\x02"s, 2},
        SignatureCase{"psd version 0", DetectPhotoshop, "8BPS\x00\x00"s, 0},
        SignatureCase{"psd version 0x0102", DetectPhotoshop, "8BPS\x01\x02"s, 0x0102},
        SignatureCase{"psd 5 bytes", DetectPhotoshop, "8BPS\x00"s, 0},
        SignatureCase{"clipboard", DetectClipboard, "\x50\xC3", 1},
        SignatureCase{"clipboard swapped", DetectClipboard, "\xC3\x50", 0},
        SignatureCase{"icon", DetectIcon, "\x00\x00\x01\x00"s, 1},
        SignatureCase{"cursor", DetectIcon, "\x00\x00\x02\x00"s, 0},
        SignatureCase{"icon 3 bytes", DetectIcon, "\x00\x00\x01"s, 0},
        SignatureCase{"os2 array IC", DetectIcon, "BA" + std::string(12, '\0') + "IC", 1},
        SignatureCase{"os2 array CI", DetectIcon, "BA" + std::string(12, '\0') + "CI", 1},
        SignatureCase{"os2 array BM", DetectIcon, "BA" + std::string(12, '\0') + "BM", 0},
        SignatureCase{"os2 array 15", DetectIcon, "BA" + std::string(12, '\0') + "I", 0},
        SignatureCase{"scitex 82", DetectScitexCt, std::string(80, ' ') + "CT", 1},
        SignatureCase{"scitex 81", DetectScitexCt, std::string(80, ' ') + "C", 0},
        SignatureCase{"sgi", DetectSgi, "\x01\xDA", 1},
        SignatureCase{"sgi swapped", DetectSgi, "\xDA\x01", 0}),
    orvtest::CaseName());

// The stream is null and the length is 1, so each detector must decide from the length and this
// single byte, whatever its value.
TEST(RasterSignatures, NoDetectorAcceptsAOneByteHead) {
    for (DetectorFn detector : {DetectBmp, DetectGif, DetectPhotoshop, DetectSrcDocId, DetectJpeg,
                                DetectFfLeader, DetectPng, DetectSunRaster, DetectTiff,
                                DetectClipboard, DetectIcon, DetectScitexCt, DetectSgi}) {
        // The counter is an int because a uint8_t wraps from 255 to 0 and would never end the
        // loop.
        for (int value = 0; value < 256; ++value) {
            const auto byte = static_cast<uint8_t>(value);
            EXPECT_EQ(detector(&byte, 1, nullptr), 0);
        }
    }
}

// These heads go through the whole type lookup instead of one chosen detector, so the order of the
// formats counts too. The code does not carry the variant: the psd head makes its detector answer
// 1, yet the type is 0x6F00.
TEST(RasterSignatures, HeadsGetTheirTypeCodeInEveryMode) {
    // The zero padding completes heads whose text is below the detector's minimum: "GIF89a" has 6
    // bytes where 9 are needed, and the sun magic has 4 where 32 are needed.
    const struct {
        Bytes bytes;
        uint16_t code;
    } cases[] = {
        {Padded("BM", 64), 0x6100},
        {Padded("GIF89a", 64), 0x6200},
        {Padded("\xFF\xD8\xFF\xE0", 64), 0x6500},
        {Padded("\x89PNG\r\n\x1A\n", 64), 0x6800},
        {Padded("II\x2A\x00\x08"s, 64), 0x6B00},
        {Padded("8BPS\x00\x01"s, 64), 0x6F00},
        {Padded("\x59\xA6\x6A\x95", 64), 0x6900},
        {Padded("\x01\xDA\x01\x01", 64), 0x7500},
        {Padded("\x00\x00\x01\x00\x01\x00"s, 64), 0x7200},
        {Padded("\x50\xC3", 64), 0x7100},
        // An OS/2 icon array is a bitmap too; the bitmap comes first in the list.
        {Padded("BA" + std::string(12, '\0') + "IC", 64), 0x6100},
    };
    for (const auto& c : cases) orvtest::ExpectTypeInEveryMode(c.bytes, c.code);
}

}  // namespace
}  // namespace orv
