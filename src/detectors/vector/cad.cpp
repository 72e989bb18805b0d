// Computer-aided-design exchange formats: drawings by release string, the
// drawing exchange format in its binary and text forms, the web format,
// rendering slides, and the 80-column card-image exchange format.
#include <cstdint>
#include <limits>
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {

namespace {

bool IsLineEnd(int byte) { return byte == '\r' || byte == '\n'; }

// The number that the C library's decimal conversion reads from the start of
// text: white space skipped, an optional sign, then digits up to the first
// other byte; no digits read as 0. Out of the 32-bit range the value stays at
// the nearest limit instead of wrapping.
int32_t DecimalPrefix(const HeadView& text) {
    const int32_t count = text.size();
    int32_t k = 0;
    while (k < count && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r'))) ++k;
    bool negative = false;
    if (k < count && (text[k] == '+' || text[k] == '-')) {
        negative = text[k] == '-';
        ++k;
    }
    // Accumulated as a negative number, whose range reaches the lower limit.
    constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; k < count && text[k] >= '0' && text[k] <= '9'; ++k) {
        value = value * 10 - (text[k] - '0');
        if (value < kLowest) value = kLowest;  // stays there: the rest only grows it
    }
    if (negative) return static_cast<int32_t>(value);
    return static_cast<int32_t>(-value > kHighest ? kHighest : -value);
}

// One line of the text form of the exchange format, read in place: its
// characters, without the line end, as a view of the head. A line holds at
// most 133 characters; one that does not end within them is invalid.
struct DxfLine {
    static constexpr int32_t kMaxCharacters = 133;
    HeadView text{nullptr, 0};
    bool valid = false;
};

// Reads the line at *position and moves *position past it and its line end.
// A line end is CR LF, LF CR, a lone CR or a lone LF; a pair counts only when
// both of its bytes are inside the head. After 134 characters without a line
// end the line is invalid and the next read goes on from the 135th; a line
// that the head cuts short is invalid too.
DxfLine DxfReadLine(const HeadView& head, int32_t* position) {
    // The line end, if any, lies among the 134 bytes from the line's start.
    const int32_t start = *position;
    const int64_t end = head.FindEither(start, DxfLine::kMaxCharacters + 1, '\r', '\n');
    if (end < 0) {
        // No line end: 134 characters were read, or the head ran out first.
        const int32_t past = start + DxfLine::kMaxCharacters + 1;
        *position = past < head.size() ? past : head.size();
        return {};
    }
    const auto at = static_cast<int32_t>(end);
    const DxfLine line{head.Slice(start, at - start), true};
    const int first = head[at];
    const int second = head.At(at + 1);
    *position = IsLineEnd(second) && second != first ? at + 2 : at + 1;
    return line;
}

int32_t DxfGroupCode(const DxfLine& line) { return DecimalPrefix(line.text); }

bool DxfOpensSection(const DxfLine& line) { return line.text.Matches(0, "SECTION"); }

// Whether the head holds "SECTION" just after a CR or an LF. A value line
// follows a valid group-code line, whose line end is the byte before it, so
// the text form can pass only where this holds; most text heads, whose lines
// all read as group code 0, are then refused without reading them line by
// line.
bool DxfMayOpenSection(const HeadView& head) {
    for (int64_t at = head.Find(1, head.size(), 'S'); at >= 0;
         at = head.Find(at + 1, head.size(), 'S')) {
        if (IsLineEnd(head[static_cast<int32_t>(at - 1)]) && head.Matches(at, "SECTION")) {
            return true;
        }
    }
    return false;
}

// One card image: the section letter in column 73 and the sequence number in
// columns 74-80. Columns 1-72 are not looked at.
struct IgesRecord {
    uint8_t letter = 0;
    int32_t sequence = 0;
};

constexpr int32_t kIgesRecordSize = 80;

IgesRecord IgesReadRecord(const HeadView& head, int32_t offset) {
    return {head[offset + 72], DecimalPrefix(head.Slice(offset + 73, 7))};
}

// Records may stand on lines or back to back: skips CR LF, LF CR, a lone CR
// or a lone LF at offset, or nothing.
int32_t IgesSkipLineEnd(const HeadView& head, int32_t offset) {
    const int first = head.At(offset);
    if (!IsLineEnd(first)) return offset;
    const int second = head.At(offset + 1);
    return IsLineEnd(second) && second != first ? offset + 2 : offset + 1;
}

}  // namespace

constexpr auto kCadSignatures = SignatureRows({
    // The release string, tried in this order; there is no variant 11.
    {.family = ORV_TYPE_DWG, .offset = 0, .bytes = "AC1006", .answer = VariantOf(ORV_TYPE_DWG_R10)},
    {.family = ORV_TYPE_DWG,
     .offset = 0,
     .bytes = "AC1009",
     .answer = VariantOf(ORV_TYPE_DWG_R11_12)},
    {.family = ORV_TYPE_DWG, .offset = 0, .bytes = "AC1012", .answer = VariantOf(ORV_TYPE_DWG_R13)},
    {.family = ORV_TYPE_DWG, .offset = 0, .bytes = "AC1013", .answer = VariantOf(ORV_TYPE_DWG_R14)},
    {.family = ORV_TYPE_DWG, .offset = 0, .bytes = "AC1014", .answer = VariantOf(ORV_TYPE_DWG_R14)},
    // The rendering slide's banner, in any case.
    {.family = ORV_TYPE_AUTOSHADE_SLIDE,
     .offset = 0,
     .bytes = "AUTOSHADE RENDERING SLIDE",
     .letters = LetterCase::kIgnoringCase},
    // The web format's opening; the version digits after it are not looked at.
    {.family = ORV_TYPE_DWF, .offset = 0, .bytes = "(DWF V"},
});

ORV_SIGNATURE_DETECTOR(DetectDwg, kCadSignatures, ORV_TYPE_DWG)
ORV_SIGNATURE_DETECTOR(DetectAutoShadeSlide, kCadSignatures, ORV_TYPE_AUTOSHADE_SLIDE)
ORV_SIGNATURE_DETECTOR(DetectDwf, kCadSignatures, ORV_TYPE_DWF)

uint16_t DetectDxf(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The start of the binary form's sentinel; what follows is not looked at.
    if (head.Matches(0, "AutoCAD Binary DXF")) return kFamilyMatch;

    if (!DxfMayOpenSection(head)) return 0;

    // The text form is a run of pairs: a group-code line and a value line.
    // Only group code 0 and comments (999) may come before 0 / SECTION.
    int32_t position = 0;
    DxfLine codeLine = DxfReadLine(head, &position);
    int32_t groupCode = codeLine.valid ? DxfGroupCode(codeLine) : 0;
    for (;;) {
        if (position >= head.size() || !codeLine.valid) return 0;
        if (groupCode != 0 && groupCode != 999) return 0;
        const DxfLine valueLine = DxfReadLine(head, &position);
        // A comment's text never counts, whatever it says.
        if (valueLine.valid && groupCode == 0 && DxfOpensSection(valueLine)) return kFamilyMatch;
        codeLine = DxfReadLine(head, &position);
        if (codeLine.valid) groupCode = DxfGroupCode(codeLine);
    }
}

uint16_t DetectIges(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < kIgesRecordSize) return 0;
    int32_t offset = 0;
    IgesRecord record = IgesReadRecord(head, offset);
    offset += kIgesRecordSize;
    if (!head.Holds(offset, 2)) return 0;
    offset = IgesSkipLineEnd(head, offset);

    // The start section numbers its records 1, 2, 3 and so on; a head used up
    // inside it passes.
    int32_t previous = 0;
    while (record.letter == 'S' && record.sequence == previous + 1) {
        previous = record.sequence;
        if (!head.Holds(offset, kIgesRecordSize)) return kFamilyMatch;
        record = IgesReadRecord(head, offset);
        offset += kIgesRecordSize;
        if (!head.Holds(offset, 2)) return kFamilyMatch;
        offset = IgesSkipLineEnd(head, offset);
    }
    // The global section opens with its record 1.
    return record.letter == 'G' && record.sequence == 1 ? kFamilyMatch : 0;
}

}  // namespace orv
