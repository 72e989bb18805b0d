// Header-structure raster detectors: the field limits of GEM, PCX, Targa and
// X Window dump headers at and around their edges, and the MacPaint row scan.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;

using HeaderCase = orvtest::HeadCase;

// Takes the bytes by value, so the shared kTarga and kXwd stay as they are for the next case. at()
// throws for an offset past the end, so a mistyped offset ends in an exception instead of a write
// outside the vector.
Bytes With(Bytes bytes, std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    for (const auto& [offset, value] : changes) bytes.at(offset) = value;
    return bytes;
}

// Cuts a head one byte short of what its detector needs: 7 of 8 for GEM, 3 of 4 for PCX, 17 of 18
// for Targa, 99 of 100 for X Window dumps. A larger size would append zeros.
Bytes Resized(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Colour-map type 0, true colour, no colour map, 24 bits, top-left origin.
const Bytes kTarga = [] {
    // The zero fill also clears the colour map's first entry, length and entry size. They must be
    // 0 when there is no map: the cases that set byte 3, 5, 6 or 7 alone expect 0.
    Bytes b(18, 0);
    b[2] = 2;
    // Width and height are little-endian 16-bit fields at 12 and 14, so the low bytes alone make
    // an image of 16 by 8 pixels.
    b[12] = 16;
    b[14] = 8;
    b[16] = 24;
    // Bit 5 puts the origin at the top. The cases accept 0x20 and 0 but refuse 0x21 and 0x28,
    // which set a bit in the low half of the byte.
    b[17] = 0x20;
    return b;
}();

// A colour-mapped Targa: 3 entries of `entrySize` bits from entry 0.
Bytes MappedTarga(uint8_t entrySize) {
    // Image type 1 goes with the map that byte 1 announces. Byte 5 is the low byte of the map's
    // length, and byte 16 is now the size of an index into the map, not of a colour.
    return With(kTarga, {{1, 1}, {2, 1}, {5, 3}, {7, entrySize}, {16, 8}});
}

// Version 7, Z pixmap, depth 24, unit 32, pad 32, true colour.
const Bytes kXwd = [] {
    // The fields are 32-bit big-endian words, so a small value goes into the last byte of its
    // word: version 7 at offset 4 is 00 00 00 07, hence b[7]. Width and height, at 16 and 20, stay
    // 0, and the expected answer is still 1.
    Bytes b(100, 0);
    b[3] = 100;  // header size
    b[7] = 7;
    b[11] = 2;
    b[15] = 24;
    b[35] = 32;
    b[43] = 32;
    // The visual class. The cases accept 0, 3 and 4 and refuse 1, 2 and 5.
    b[55] = 4;
    return b;
}();

// Appends bytes one at a time (GCC 12 at -O3 warns falsely on the
// range inserts of a vector that grows).
void Append(Bytes& bytes, const Bytes& more) {
    // `more` must not be the same vector as `bytes`: push_back may reallocate and leave this loop
    // with dangling iterators.
    for (uint8_t byte : more) bytes.push_back(byte);
}

void AppendCopies(Bytes& bytes, size_t count, uint8_t byte) {
    for (size_t k = 0; k < count; ++k) bytes.push_back(byte);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) Append(all, part);
    return all;
}

// A MacPaint file: `prefix` zero bytes (the header, and a MacBinary header
// in front of it), then the given run-coded bytes.
Bytes MacPaint(size_t prefix, const Bytes& rows) {
    // A prefix of 512 is the plain header, and 640 adds the 128 bytes of MacBinary. At 600 the
    // rows are refused: read from 512, the 88 zeros are 44 literal runs of one byte, and the next
    // run of 72 would bring that row to 116.
    Bytes b(prefix, 0);
    Append(b, rows);
    return b;
}

// `count` rows, each one run repeating a byte 72 times.
Bytes RepeatRows(int count) {
    Bytes rows;
    // Runs are coded as in PackBits: a header byte n above 0x80 repeats the next byte 257 - n
    // times. 0xB9 is 185, so two coded bytes give 72, a whole row.
    for (int k = 0; k < count; ++k) Append(rows, {0xB9, 0x00});
    return rows;
}

// A row of a 36-byte literal run and a 36-byte repeat run.
Bytes MixedRow() {
    // A header byte n below 0x80 announces n + 1 literal bytes: 0x23 is 35, so 36 follow. 0xDD is
    // 221, and 257 - 221 = 36 repeats fill the row to 72. The scan has to step over the literal
    // data and add up the runs of a row.
    Bytes row{0x23};
    AppendCopies(row, 36, 0x55);
    Append(row, {0xDD, 0xFF});
    return row;
}

// Each row gives a name, a detector, a head and the expected variant, with 0 for a refusal. The
// GEM, PCX, Targa and X Window rows start from an accepted head and change only what is under
// test, so that a 0 can be put down to that change.
std::vector<HeaderCase> Cases() {
    // Big-endian words, with the version in the first and the header length in the second. Only
    // their low bytes, at 1 and 3, decide.
    const Bytes gem{0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01};
    const Bytes pcx{0x0A, 0x05, 0x01, 0x08};
    // A literal run of 30 bytes and then one of 50: the row overflows.
    Bytes overflow = {0x1D};
    // 0x1D is 29, so 30 literal bytes follow; 0x31 below is 49, so 50 follow. The sum of 80 passes
    // the row's 72 by 8. The case adds five good rows behind, so the refusal cannot come from too
    // few rows.
    AppendCopies(overflow, 30, 0);
    overflow.push_back(0x31);
    AppendCopies(overflow, 50, 0);
    // In the MacPaint rows 0x80 counts as a run of 257 - 128 = 129, longer than a row: it is
    // refused at the start but makes no difference after five complete rows, where the scan has
    // ended. 0x47 is 71, a literal run of 72 that fills the fifth row.
    return {
        {"gem header of 8 words", DetectGemImg, gem, 1},
        {"gem header of 9 words", DetectGemImg, With(gem, {{3, 9}}), 1},
        {"gem header of 10 words", DetectGemImg, With(gem, {{3, 0x0A}}), 0},
        {"gem version 2", DetectGemImg, With(gem, {{1, 2}}), 0},
        {"gem high bytes not examined", DetectGemImg, With(gem, {{0, 0xFF}, {2, 0xFF}}), 1},
        {"gem 7 bytes", DetectGemImg, Resized(gem, 7), 0},

        {"pcx version 5", DetectPcx, pcx, 1},
        {"pcx version 0", DetectPcx, With(pcx, {{1, 0}}), 1},
        {"pcx version 2", DetectPcx, With(pcx, {{1, 2}}), 1},
        {"pcx version 3", DetectPcx, With(pcx, {{1, 3}}), 1},
        {"pcx version 4", DetectPcx, With(pcx, {{1, 4}}), 1},
        {"pcx version 1", DetectPcx, With(pcx, {{1, 1}}), 0},
        {"pcx version 6", DetectPcx, With(pcx, {{1, 6}}), 0},
        {"pcx manufacturer 11", DetectPcx, With(pcx, {{0, 0x0B}}), 0},
        {"pcx 3 bytes", DetectPcx, Resized(pcx, 3), 0},

        {"targa true colour", DetectTarga, kTarga, 1},
        {"targa 17 bytes", DetectTarga, Resized(kTarga, 17), 0},
        {"targa descriptor 0x21", DetectTarga, With(kTarga, {{17, 0x21}}), 0},
        {"targa descriptor 0x28", DetectTarga, With(kTarga, {{17, 0x28}}), 0},
        {"targa descriptor 0", DetectTarga, With(kTarga, {{17, 0}}), 1},
        {"targa depth 0", DetectTarga, With(kTarga, {{16, 0}}), 0},
        {"targa image type 0", DetectTarga, With(kTarga, {{2, 0}}), 1},
        {"targa image type 3", DetectTarga, With(kTarga, {{2, 3}}), 1},
        {"targa image type 4", DetectTarga, With(kTarga, {{2, 4}}), 0},
        {"targa image type 10", DetectTarga, With(kTarga, {{2, 10}}), 1},
        {"targa image type 11", DetectTarga, With(kTarga, {{2, 11}}), 1},
        {"targa image type 12", DetectTarga, With(kTarga, {{2, 12}}), 0},
        {"targa colour map type 2", DetectTarga, With(kTarga, {{1, 2}}), 0},
        {"targa no map but first entry", DetectTarga, With(kTarga, {{3, 1}}), 0},
        {"targa no map but a length", DetectTarga, With(kTarga, {{5, 3}}), 0},
        {"targa no map but a length high byte", DetectTarga, With(kTarga, {{6, 1}}), 0},
        {"targa no map but an entry size", DetectTarga, With(kTarga, {{7, 24}}), 0},
        {"targa map of 15 bit entries", DetectTarga, MappedTarga(15), 1},
        {"targa map of 16 bit entries", DetectTarga, MappedTarga(16), 1},
        {"targa map of 24 bit entries", DetectTarga, MappedTarga(24), 1},
        {"targa map of 32 bit entries", DetectTarga, MappedTarga(32), 1},
        {"targa map of 8 bit entries", DetectTarga, MappedTarga(8), 0},
        {"targa map of 0 bit entries", DetectTarga, MappedTarga(0), 0},
        {"targa map with depth 0", DetectTarga, With(MappedTarga(24), {{16, 0}}), 0},

        {"xwd true colour", DetectXwd, kXwd, 1},
        {"xwd 99 bytes", DetectXwd, Resized(kXwd, 99), 0},
        {"xwd version 6", DetectXwd, With(kXwd, {{7, 6}}), 0},
        {"xwd high bytes not examined", DetectXwd,
         With(kXwd, {{4, 0xFF}, {8, 0xFF}, {12, 0xFF}, {32, 0xFF}, {40, 0xFF}, {52, 0xFF}}), 1},
        {"xwd format 0", DetectXwd, With(kXwd, {{11, 0}}), 1},
        {"xwd format 3", DetectXwd, With(kXwd, {{11, 3}}), 0},
        {"xwd depth 1", DetectXwd, With(kXwd, {{15, 1}}), 1},
        {"xwd depth 3", DetectXwd, With(kXwd, {{15, 3}}), 0},
        {"xwd depth 0", DetectXwd, With(kXwd, {{15, 0}}), 0},
        {"xwd unit 8", DetectXwd, With(kXwd, {{35, 8}}), 1},
        {"xwd unit 24", DetectXwd, With(kXwd, {{35, 24}}), 0},
        {"xwd pad 16", DetectXwd, With(kXwd, {{43, 16}}), 1},
        {"xwd pad 24", DetectXwd, With(kXwd, {{43, 24}}), 0},
        {"xwd static grey", DetectXwd, With(kXwd, {{55, 0}}), 1},
        {"xwd grey scale", DetectXwd, With(kXwd, {{55, 1}}), 0},
        {"xwd static colour", DetectXwd, With(kXwd, {{55, 2}}), 0},
        {"xwd pseudo colour", DetectXwd, With(kXwd, {{55, 3}}), 1},
        {"xwd direct colour", DetectXwd, With(kXwd, {{55, 5}}), 0},

        {"macpaint five repeat rows", DetectMacPaint, MacPaint(512, RepeatRows(5)), 1},
        {"macpaint behind macbinary", DetectMacPaint, MacPaint(640, RepeatRows(5)), 1},
        {"macpaint behind macbinary with a name", DetectMacPaint,
         With(MacPaint(640, RepeatRows(5)), {{1, 9}, {2, 'p'}}), 1},
        {"macpaint mixed runs", DetectMacPaint,
         MacPaint(512, Concat({MixedRow(), MixedRow(), MixedRow(), MixedRow(), MixedRow()})), 1},
        {"macpaint four rows", DetectMacPaint, MacPaint(512, RepeatRows(4)), 0},
        {"macpaint runs after five rows unread", DetectMacPaint,
         MacPaint(512, Concat({RepeatRows(5), {0x80, 0x00}})), 1},
        // The fifth row's literal data lies beyond the head; its header counts.
        {"macpaint last run cut short", DetectMacPaint,
         MacPaint(512, Concat({RepeatRows(4), {0x47}})), 1},
        {"macpaint row overflow", DetectMacPaint, MacPaint(512, Concat({overflow, RepeatRows(5)})),
         0},
        {"macpaint run of 129", DetectMacPaint,
         MacPaint(512, Concat({{0x80, 0x00}, RepeatRows(5)})), 0},
        {"macpaint first byte 1", DetectMacPaint, With(MacPaint(512, RepeatRows(5)), {{0, 1}}), 0},
        {"macpaint compound document", DetectMacPaint,
         With(MacPaint(512, RepeatRows(5)), {{0, 0xD0}, {1, 0xCF}}), 0},
        {"macpaint rows at 600", DetectMacPaint, MacPaint(600, RepeatRows(5)), 0},
        {"macpaint no rows", DetectMacPaint, Bytes(512, 0), 0},
    };
}

class HeaderStructure : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderStructure, AnswersTheVariantReadingOnlyTheHead) {
    orvtest::ExpectHeadCase(GetParam());
}

// Google Test wants the generated names to be unique within an instantiation, so give each new row
// in Cases() a name of its own.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderStructure, testing::ValuesIn(Cases()), orvtest::CaseName());

// This plain test can share the suite name, because the parameterised tests are registered under
// the prefix Cases/.
TEST(HeaderStructure, RealFiles) {
    const orvtest::FixtureCase cases[] = {
        {"raster/pbmtogem.img", DetectGemImg, 0x6400, 1},
        {"raster/ppmtopcx.pcx", DetectPcx, 0x6700, 1},
        {"raster/magick.pcx", DetectPcx, 0x6700, 1},
        {"raster/pamtotga-mapped.tga", DetectTarga, 0x6A00, 1},
        {"raster/pamtotga-rgb.tga", DetectTarga, 0x6A00, 1},
        {"raster/magick-rle.tga", DetectTarga, 0x6A00, 1},
        {"raster/pnmtoxwd.xwd", DetectXwd, 0x6E00, 1},
        // Written with the direct-colour visual class (5), which the test of
        // the visual class refuses.
        {"raster/magick-directcolor.xwd", DetectXwd, 0x6E00, 0},
        {"raster/pbmtomacp.mac", DetectMacPaint, 0x7300, 1},
        {"raster/macbinary-pbmtomacp.bin", DetectMacPaint, 0x7300, 1},
    };
    // A fatal assertion inside the helper would return only from the helper, so the remaining
    // files are still checked.
    for (const orvtest::FixtureCase& c : cases) orvtest::ExpectFixtureCase(c);
}

}  // namespace
}  // namespace orv
