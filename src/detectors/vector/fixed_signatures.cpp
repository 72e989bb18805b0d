// Drawing, metafile and page formats known by fixed bytes at fixed places in
// the first bytes of the file. Most of them are signature rows alone; the
// Tavix formats and the digits header also read a version in code.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {

using namespace std::string_view_literals;

namespace {

// Answers for "of the family, in no variant a request can name": they match
// only a request for any variant of the family.
constexpr uint16_t kFamilyOnly = 0xFFFF;    // -1
constexpr uint16_t kFamilyOnlyWl = 0xFFFE;  // -2

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

uint16_t DetectTvx(const uint8_t* bytes, int32_t length, Stream*) {
    // 0x0100.
    const HeadView head(bytes, length);
    // The whole RIFF header and form type; the short "WL" header needs as much.
    if (head.size() < 12) return 0;
    if (!head.Matches(0, "RIFF")) return head.Matches(0, "WL") ? kFamilyOnlyWl : 0;
    // Bytes 4-7, the RIFF size, are not looked at. The form type is written
    // either all in capitals or all in small letters.
    if (!head.Matches(8, "TVX") && !head.Matches(8, "tvx")) return 0;
    // Its fourth character is the version.
    switch (head[11]) {
        case ' ': return VariantOf(ORV_TYPE_TAVIX_DRAWING_3);
        case '4': return VariantOf(ORV_TYPE_TAVIX_DRAWING_4);
        case '5': return VariantOf(ORV_TYPE_TAVIX_DRAWING_5);
        case '6': return VariantOf(ORV_TYPE_TAVIX_DRAWING_6);
        case '7': return VariantOf(ORV_TYPE_TAVIX_DRAWING_7);
        case '8': return VariantOf(ORV_TYPE_TAVIX_DRAWING_8);
        default: return 0;
    }
}

uint16_t DetectTavixMetafile(const uint8_t* bytes, int32_t length, Stream*) {
    // 0x0300.
    const HeadView head(bytes, length);
    if (head.size() < 80) return 0;
    // The "cont" chunk, then the 32-byte banner: its text padded with zeros.
    if (!head.Matches(12, "cont")) return 0;
    if (!head.Matches(20, "{Tavix Binary Meta File}\0\0\0\0\0\0\0\0"sv)) return 0;
    switch (head[72]) {
        case '2': return VariantOf(ORV_TYPE_TAVIX_METAFILE_TYPE_2);
        case '4': return VariantOf(ORV_TYPE_TAVIX_METAFILE_TYPE_4);
        default: return 0;
    }
}

uint16_t DetectNever(const uint8_t*, int32_t, Stream*) {
    // 0x0400: the family is reserved, and nothing is ever of it.
    return 0;
}

constexpr auto kVectorSignatures = SignatureRows({
    // Bytes 2, 5 and 6 vary from file to file; byte 7 is the variant.
    {.family = ORV_TYPE_DRAWING_01FF,
     .offset = 0,
     .bytes = "\x01\xFF?\x04\x03",
     .mask = "xx.xx",
     .minimum = 8},
    // Byte 0 is not looked at; the name may be written in any case.
    {.family = ORV_TYPE_MAKERVECTOR,
     .offset = 1,
     .bytes = "MakerVector",
     .letters = LetterCase::kIgnoringCase,
     .minimum = 20},
    // ESC * t 1 g W, and at least one byte after it.
    {.family = ORV_TYPE_ESC_T1GW, .offset = 0, .bytes = "\x1B*t1gW", .minimum = 7},
    // Byte 2 is not looked at; bytes 1 and 3 go in pairs.
    {.family = ORV_TYPE_DRAWING_0112, .offset = 0, .bytes = "\x01\x12?\x04", .mask = "xx.x"},
    {.family = ORV_TYPE_DRAWING_0112, .offset = 0, .bytes = "\x01\x0A?\x02", .mask = "xx.x"},
    // The header marker -1, then the low byte of the transform-mode word: 0
    // for normalised device coordinates, 2 for raster coordinates.
    {.family = ORV_TYPE_GEM_METAFILE,
     .offset = 0,
     .bytes = "\xFF\xFF????\x00"sv,
     .mask = "xx....x",
     .minimum = 8},
    {.family = ORV_TYPE_GEM_METAFILE,
     .offset = 0,
     .bytes = "\xFF\xFF????\x02"sv,
     .mask = "xx....x",
     .minimum = 8},
    // Three tags, case as written.
    {.family = ORV_TYPE_FALC, .offset = 0, .bytes = "Falc"},
    {.family = ORV_TYPE_FALC, .offset = 0, .bytes = "tplt"},
    {.family = ORV_TYPE_FALC, .offset = 0, .bytes = "smbl"},
    {.family = ORV_TYPE_HGB3, .offset = 0, .bytes = "HGB3"},
    // Bytes 0-1 are not looked at.
    {.family = ORV_TYPE_DRAWING_D3A8A8, .offset = 2, .bytes = "\xD3\xA8\xA8"},
    // Only the first three versions; the minor version is the variant.
    {.family = ORV_TYPE_PDF,
     .offset = 0,
     .bytes = "%PDF-1.0",
     .answer = VariantOf(ORV_TYPE_PDF_1_0)},
    {.family = ORV_TYPE_PDF,
     .offset = 0,
     .bytes = "%PDF-1.1",
     .answer = VariantOf(ORV_TYPE_PDF_1_1)},
    {.family = ORV_TYPE_PDF,
     .offset = 0,
     .bytes = "%PDF-1.2",
     .answer = VariantOf(ORV_TYPE_PDF_1_2)},
    {.family = ORV_TYPE_DRAWING_HEADER_17,
     .offset = 0,
     .bytes = "\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\xF0\x09\x06"sv},
    // In a head of 40 bytes or more: the key of a placeable metafile,
    // 0x9AC6CDD7; the signature field of an enhanced metafile's header
    // record; a plain metafile header, type 1 (in memory) or 2 (on disk),
    // then a header size of 9 words.
    {.family = ORV_TYPE_WINDOWS_METAFILE, .offset = 0, .bytes = "\xD7\xCD\xC6\x9A", .minimum = 40},
    {.family = ORV_TYPE_WINDOWS_METAFILE, .offset = 40, .bytes = " EMF"},
    {.family = ORV_TYPE_WINDOWS_METAFILE,
     .offset = 0,
     .bytes = "\x01\x00\x09\x00"sv,
     .minimum = 40},
    {.family = ORV_TYPE_WINDOWS_METAFILE,
     .offset = 0,
     .bytes = "\x02\x00\x09\x00"sv,
     .minimum = 40},
});

ORV_SIGNATURE_DETECTOR(DetectMakerVector, kVectorSignatures, ORV_TYPE_MAKERVECTOR)
ORV_SIGNATURE_DETECTOR(DetectEscT1gW, kVectorSignatures, ORV_TYPE_ESC_T1GW)
ORV_SIGNATURE_DETECTOR(Detect0112, kVectorSignatures, ORV_TYPE_DRAWING_0112)
ORV_SIGNATURE_DETECTOR(DetectGemMetafile, kVectorSignatures, ORV_TYPE_GEM_METAFILE)
ORV_SIGNATURE_DETECTOR(DetectFalc, kVectorSignatures, ORV_TYPE_FALC)
ORV_SIGNATURE_DETECTOR(DetectHgb3, kVectorSignatures, ORV_TYPE_HGB3)
ORV_SIGNATURE_DETECTOR(DetectD3A8A8, kVectorSignatures, ORV_TYPE_DRAWING_D3A8A8)
ORV_SIGNATURE_DETECTOR(DetectPdf, kVectorSignatures, ORV_TYPE_PDF)
ORV_SIGNATURE_DETECTOR(DetectFixedHeader17, kVectorSignatures, ORV_TYPE_DRAWING_HEADER_17)
ORV_SIGNATURE_DETECTOR(DetectWmfEmf, kVectorSignatures, ORV_TYPE_WINDOWS_METAFILE)

uint16_t Detect01Ff(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (MatchSignatures(head, kVectorSignatures, ORV_TYPE_DRAWING_01FF) == 0 || !head.Holds(7, 1)) {
        return 0;
    }
    // 1 is a variant no request can name, 0 no file.
    const uint8_t variant = head[7];
    return variant == 0x01 ? kFamilyOnly : variant;
}

uint16_t DetectDigitsHeader(const uint8_t* bytes, int32_t length, Stream*) {
    // 0x2100: three digits, a space and a digit.
    const HeadView head(bytes, length);
    if (head.size() < 5) return 0;
    if (!IsDigit(head[0]) || !IsDigit(head[1]) || !IsDigit(head[2])) return 0;
    if (head[3] != ' ' || !IsDigit(head[4])) return 0;
    // The three digits are the variant; leading zeros are allowed, and a value
    // above 255 matches only a request for any variant.
    return static_cast<uint16_t>((head[0] - '0') * 100 + (head[1] - '0') * 10 + (head[2] - '0'));
}

}  // namespace orv
