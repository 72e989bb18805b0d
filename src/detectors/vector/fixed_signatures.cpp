// Drawing, metafile and page formats known by fixed bytes at fixed places in
// the first bytes of the file.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"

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
    // The family is reserved: nothing is ever of it.
    return 0;
}

uint16_t Detect01Ff(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 8) return 0;
    // Bytes 2, 5 and 6 vary from file to file.
    if (head[0] != 0x01 || head[1] != 0xFF || head[3] != 0x04 || head[4] != 0x03) return 0;
    // Byte 7 is the variant; 1 is a variant no request can name, 0 no file.
    const uint8_t variant = head[7];
    return variant == 0x01 ? kFamilyOnly : variant;
}

uint16_t DetectMakerVector(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // Byte 0 is not looked at; the name may be written in any case.
    return head.size() >= 20 && head.MatchesIgnoringCase(1, "MakerVector") ? kFamilyMatch : 0;
}

uint16_t DetectEscT1gW(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // ESC * t 1 g W, and at least one byte after it.
    return head.size() >= 7 && head.Matches(0, "\x1B*t1gW"sv) ? kFamilyMatch : 0;
}

uint16_t Detect0112(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 4 || head[0] != 0x01) return 0;
    // Byte 2 is not looked at; bytes 1 and 3 go in pairs.
    if (head[1] == 0x12 && head[3] == 0x04) return kFamilyMatch;
    if (head[1] == 0x0A && head[3] == 0x02) return kFamilyMatch;
    return 0;
}

uint16_t DetectGemMetafile(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 8) return 0;
    // The header marker -1, then the low byte of the transform-mode word:
    // 0 for normalised device coordinates, 2 for raster coordinates.
    if (head[0] != 0xFF || head[1] != 0xFF) return 0;
    return head[6] == 0x00 || head[6] == 0x02 ? kFamilyMatch : 0;
}

uint16_t DetectFalc(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    return head.Matches(0, "Falc") || head.Matches(0, "tplt") || head.Matches(0, "smbl")
               ? kFamilyMatch
               : 0;
}

uint16_t DetectHgb3(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "HGB3") ? kFamilyMatch : 0;
}

uint16_t DetectD3A8A8(const uint8_t* bytes, int32_t length, Stream*) {
    // Bytes 0-1 are not looked at.
    return HeadView(bytes, length).Matches(2, "\xD3\xA8\xA8"sv) ? kFamilyMatch : 0;
}

uint16_t DetectPdf(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // Only the first three versions; the minor version is the variant.
    if (!head.Matches(0, "%PDF-1.")) return 0;
    switch (head.At(7)) {
        case '0': return VariantOf(ORV_TYPE_PDF_1_0);
        case '1': return VariantOf(ORV_TYPE_PDF_1_1);
        case '2': return VariantOf(ORV_TYPE_PDF_1_2);
        default: return 0;
    }
}

uint16_t DetectFixedHeader17(const uint8_t* bytes, int32_t length, Stream*) {
    constexpr std::string_view kHeader =
        "\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\xF0\x09\x06"sv;
    return HeadView(bytes, length).Matches(0, kHeader) ? kFamilyMatch : 0;
}

uint16_t DetectWmfEmf(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 40) return 0;
    // The key of a placeable metafile, 0x9AC6CDD7.
    if (head.Matches(0, "\xD7\xCD\xC6\x9A"sv)) return kFamilyMatch;
    // The signature field of an enhanced metafile's header record.
    if (head.Matches(40, " EMF")) return kFamilyMatch;
    // A plain metafile header: type 1 (in memory) or 2 (on disk), then a
    // header size of 9 words.
    if ((head[0] == 0x01 || head[0] == 0x02) && head.Matches(1, "\x00\x09\x00"sv)) {
        return kFamilyMatch;
    }
    return 0;
}

uint16_t DetectDigitsHeader(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 5) return 0;
    if (!IsDigit(head[0]) || !IsDigit(head[1]) || !IsDigit(head[2])) return 0;
    if (head[3] != ' ' || !IsDigit(head[4])) return 0;
    // The three digits are the variant; leading zeros are allowed, and a value
    // above 255 matches only a request for any variant.
    return static_cast<uint16_t>((head[0] - '0') * 100 + (head[1] - '0') * 10 + (head[2] - '0'));
}

}  // namespace orv
