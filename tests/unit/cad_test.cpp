// CAD detectors: the release strings, the fixed openings, the text scanner of
// the drawing exchange format with its line rules and group codes, and the
// card-image walk of the 80-column exchange format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using namespace std::string_literals;

using CadCase = orvtest::HeadCase;

// Serves the three instantiations below, which register as Fixed/Cad, Dxf/Cad and Iges/Cad. The
// plain TEST(Cad, ...) cases share the name but not this fixture.
class Cad : public testing::TestWithParam<CadCase> {};

TEST_P(Cad, AnswersReadingOnlyTheHead) { orvtest::ExpectHeadCase(GetParam()); }

// The last column is the detector's own answer, with 0 for no match. For a drawing it tells the
// release: AC1012 gives 0x0D, while AC1013 and AC1014 share 0x0E. AC1010 lies between known
// strings and still gets 0, so a comparison by range would be wrong. Letter case matters for the
// drawing and DWF openings but not for the slide, whose text must be there in all its 25 bytes.
// Heads with a zero byte inside need the s suffix, since a plain literal would be cut at the first
// zero.
INSTANTIATE_TEST_SUITE_P(
    Fixed, Cad,
    testing::Values(
        CadCase{"dwg AC1006", DetectDwg, "AC1006", 0x0A},
        CadCase{"dwg AC1009", DetectDwg, "AC1009\0\0"s, 0x0C},
        CadCase{"dwg AC1012", DetectDwg, "AC1012", 0x0D},
        CadCase{"dwg AC1013", DetectDwg, "AC1013", 0x0E},
        CadCase{"dwg AC1014", DetectDwg, "AC1014", 0x0E},
        CadCase{"dwg AC1015", DetectDwg, "AC1015", 0},
        CadCase{"dwg AC1010", DetectDwg, "AC1010", 0},
        CadCase{"dwg small letters", DetectDwg, "ac1009", 0},
        CadCase{"dwg 5 bytes", DetectDwg, "AC100", 0},
        CadCase{"dwf 6 bytes", DetectDwf, "(DWF V", 1},
        CadCase{"dwf version", DetectDwf, "(DWF V06.00)", 1},
        CadCase{"dwf 5 bytes", DetectDwf, "(DWF ", 0},
        CadCase{"dwf small letters", DetectDwf, "(dwf V", 0},
        CadCase{"slide", DetectAutoShadeSlide, "AUTOSHADE RENDERING SLIDE\r\n\x1A", 1},
        CadCase{"slide mixed case", DetectAutoShadeSlide, "AutoShade Rendering Slide", 1},
        CadCase{"slide 24 bytes", DetectAutoShadeSlide, "AutoShade Rendering Slid", 0},
        CadCase{"slide zero byte", DetectAutoShadeSlide, "AutoShade\0Rendering Slide"s, 0}),
    orvtest::CaseName());

// Lines of text, each ended by CR LF.
std::string Lines(std::initializer_list<std::string> lines, const std::string& end = "\r\n") {
    std::string text;
    // The last line gets its end as well. A head that must stop without one is written as a plain
    // literal instead, because SECTION counts only when a line end follows it.
    for (const std::string& line : lines) text += line + end;
    return text;
}

// The longest line the scanner takes whole. As the value of a 0 pair it is passed over, and the 0
// and SECTION after it still match.
const std::string kLong133(133, 'x');
// One character too long: reading stops after the 134th and the next line starts right there. With
// "999" appended, those three characters become a code line of their own, the following "text" is
// its comment, and the 0 and SECTION after that match.
const std::string kLong134(134, 'x');

// Lines are taken in pairs, a group code and then its value, and the answer is 1 once code 0 is
// followed by a value starting with SECTION. Other values of code 0 and comments under code 999
// are passed over; a different code ends the search with 0. So 0, EOF, 0, SECTION matches and 0,
// EOF, 5, SECTION does not. A code line without digits reads as 0, which is why an empty first
// line or SECTION itself can stand as the code. The binary form is known by its 18-byte sentinel
// alone.
INSTANTIATE_TEST_SUITE_P(
    Dxf, Cad,
    testing::Values(
        CadCase{"section header", DetectDxf, Lines({"0", "SECTION", "2", "HEADER"}), 1},
        CadCase{"spaces before the code", DetectDxf, Lines({"  0", "SECTION"}), 1},
        CadCase{"tab before the code", DetectDxf, Lines({"\t0", "SECTION"}), 1},
        CadCase{"signed codes", DetectDxf, Lines({"+0", "EOF", "-0", "SECTION"}), 1},
        CadCase{"text after the code", DetectDxf, Lines({"0 zero", "SECTION"}), 1},
        CadCase{"anything after SECTION", DetectDxf, Lines({"0", "SECTIONS"}), 1},
        CadCase{"space before SECTION", DetectDxf, Lines({"0", " SECTION"}), 0},
        CadCase{"section small letters", DetectDxf, Lines({"0", "section"}), 0},
        CadCase{"comment first", DetectDxf, Lines({"999", "any comment text", "0", "SECTION"}), 1},
        CadCase{"comment saying SECTION", DetectDxf, Lines({"999", "SECTION"}), 0},
        CadCase{"other zero pair first", DetectDxf, Lines({"0", "EOF", "0", "SECTION"}), 1},
        CadCase{"group code 5", DetectDxf, Lines({"0", "EOF", "5", "SECTION"}), 0},
        CadCase{"first code 2", DetectDxf, Lines({"2", "HEADER", "0", "SECTION"}), 0},
        CadCase{"code line of 133", DetectDxf,
                Lines({std::string(132, ' ') + "0", "SECTION"}), 1},
        CadCase{"code line of 134", DetectDxf,
                Lines({std::string(133, ' ') + "0", "SECTION"}), 0},
        CadCase{"value line of 133", DetectDxf, Lines({"0", kLong133, "0", "SECTION"}), 1},
        // The long line stops after 134 characters; its line end is then read
        // as an empty line, the group code 0.
        CadCase{"value line of 134", DetectDxf, Lines({"0", kLong134, "0", "SECTION"}), 0},
        CadCase{"read goes on at the 135th", DetectDxf, Lines({"0", kLong134, "SECTION"}), 1},
        CadCase{"135th opens a comment", DetectDxf,
                Lines({"0", kLong134 + "999", "text", "0", "SECTION"}), 1},
        CadCase{"SECTION line of 133", DetectDxf, Lines({"0", "SECTION" + std::string(126, 'x')}),
                1},
        CadCase{"SECTION line of 134", DetectDxf, Lines({"0", "SECTION" + std::string(127, 'x')}),
                0},
        CadCase{"lf cr pairs", DetectDxf, Lines({"0", "SECTION", "2", "HEADER"}, "\n\r"), 1},
        CadCase{"lf cr code 5", DetectDxf, Lines({"0", "EOF", "5", "SECTION"}, "\n\r"), 0},
        CadCase{"lone lf", DetectDxf, Lines({"999", "ezdxf", "0", "SECTION"}, "\n"), 1},
        CadCase{"lone cr", DetectDxf, Lines({"0", "SECTION"}, "\r"), 1},
        // Two equal line-end bytes are two line ends: an empty value line,
        // then SECTION read as a group code.
        CadCase{"lf lf", DetectDxf, "0\n\nSECTION\n", 0},
        CadCase{"cr cr", DetectDxf, "0\r\rSECTION\r", 0},
        CadCase{"cr at the head's end", DetectDxf, "0\r\nSECTION\r", 1},
        CadCase{"no line end after SECTION", DetectDxf, "0\r\nSECTION", 0},
        CadCase{"empty first line", DetectDxf, "\r\nSECTION\r\n", 1},
        // Heads are refused early unless SECTION follows a line end: these
        // pass or fail by the line rules alone.
        CadCase{"SECTION as the first code", DetectDxf, "SECTION\r\nSECTION\r\n", 1},
        CadCase{"SECTION only at the start", DetectDxf, "SECTION\r\n", 0},
        CadCase{"capitals before SECTION", DetectDxf,
                Lines({"999", "See Sections", "0", "EOF S", "0", "SECTION"}), 1},
        CadCase{"SECTION inside a value", DetectDxf, Lines({"0", "xSECTION", "0", "ySECTION"}),
                0},
        CadCase{"code line alone", DetectDxf, "0\r\n", 0},
        CadCase{"one line end", DetectDxf, "\n", 0},
        CadCase{"no line end at all", DetectDxf, std::string(2000, '0'), 0},
        CadCase{"comments to the end", DetectDxf, [] {
                    // Each round adds 11 bytes, so the loop stops after 182 rounds at 2002.
                    // Cutting to 2000 drops the final CR LF and leaves the last comment without a
                    // line end. The scanner meets nothing but comments, and running out of head
                    // must give 0.
                    std::string head;
                    while (head.size() < 2000) head += "999\r\nnote\r\n";
                    return head.substr(0, 2000);
                }(),
                0},
        // Out of the 32-bit range a code stays at the limit: 2^32 does not
        // wrap to 0, 2^32 + 999 not to 999.
        CadCase{"code 2 to the 32", DetectDxf, Lines({"4294967296", "SECTION"}), 0},
        CadCase{"code minus 2 to the 32", DetectDxf, Lines({"-4294967296", "SECTION"}), 0},
        CadCase{"code 2 to the 32 plus 999", DetectDxf,
                Lines({"4294968295", "text", "0", "SECTION"}), 0},
        CadCase{"binary sentinel", DetectDxf, "AutoCAD Binary DXF", 1},
        CadCase{"binary sentinel 17 bytes", DetectDxf, "AutoCAD Binary DX", 0},
        CadCase{"binary sentinel small letters", DetectDxf, "autocad binary dxf\r\n\x1A"s, 0}),
    orvtest::CaseName());

// One card image: columns 1-72 of text, the section letter, then the 7-column
// sequence number as written.
std::string Card(char letter, const std::string& sequence) {
    // The replaced range and the new text are both 9 characters, so the text part stays at 72
    // columns and the section letter falls in column 73.
    std::string card(72, ' ');
    card.replace(0, 9, "IGES FILE");
    // Pads on the left to 7 columns, making 80 in all: "2" gets six spaces before it. The sequence
    // must not exceed 7 characters, or the unsigned subtraction wraps and the string constructor
    // throws. A left-aligned number is passed with its own trailing spaces, 7 characters long.
    return card + letter + std::string(7 - sequence.size(), ' ') + sequence;
}

std::string Cards(std::initializer_list<std::string> cards, const std::string& end = "\r\n") {
    std::string text;
    // With CR LF each record takes 82 bytes, so a single card gives the shortest head that the
    // cases below accept. Cards without line ends between them are joined by hand instead.
    for (const std::string& card : cards) text += card + end;
    return text;
}

// Start cards must count up from 1, and a global card numbered 1 completes the match: S1, S2, G1
// gives 1, while S1, S3 breaks the count and gives 0. A head that ends within the start section
// also matches. In "last record cut close" the D card ends at byte 162 of 163, so it is left
// unexamined and S1 decides; one more byte brings it into view and the answer turns to 0. In "lf
// lf" the second record begins with the extra LF, so its column 73 holds a space instead of G.
INSTANTIATE_TEST_SUITE_P(
    Iges, Cad,
    testing::Values(
        CadCase{"start then global", DetectIges,
                Cards({Card('S', "1"), Card('S', "2"), Card('G', "1")}), 1},
        CadCase{"zero filled", DetectIges,
                Cards({Card('S', "0000001"), Card('S', "0000002"), Card('G', "0000001")}), 1},
        CadCase{"number left aligned", DetectIges,
                Cards({Card('S', "1      "), Card('G', "+1     ")}), 1},
        CadCase{"global first", DetectIges, Cards({Card('G', "1")}), 1},
        CadCase{"gap in the start section", DetectIges,
                Cards({Card('S', "1"), Card('S', "3"), Card('G', "1")}), 0},
        CadCase{"start section from 0", DetectIges, Cards({Card('S', "0"), Card('G', "1")}), 0},
        CadCase{"directory after start", DetectIges, Cards({Card('S', "1"), Card('D', "1")}), 0},
        CadCase{"global 2", DetectIges, Cards({Card('S', "1"), Card('G', "2")}), 0},
        CadCase{"small s", DetectIges, Cards({Card('s', "1"), Card('G', "1")}), 0},
        CadCase{"small g", DetectIges, Cards({Card('S', "1"), Card('g', "1")}), 0},
        CadCase{"80 bytes", DetectIges, Card('G', "1"), 0},
        CadCase{"81 bytes", DetectIges, Card('S', "1") + "\r", 0},
        CadCase{"82 bytes", DetectIges, Cards({Card('S', "1")}), 1},
        CadCase{"head ends in the start section", DetectIges,
                Cards({Card('S', "1"), Card('S', "2"), Card('S', "3")}) + std::string(40, ' '), 1},
        // A last record with fewer than two bytes after it is not examined.
        CadCase{"last record cut close", DetectIges, Cards({Card('S', "1")}) + Card('D', "1") + " ",
                1},
        CadCase{"last record examined", DetectIges, Cards({Card('S', "1")}) + Card('D', "1") + "  ",
                0},
        CadCase{"back to back", DetectIges, Card('S', "1") + Card('S', "2") + Card('G', "1") + "  ",
                1},
        CadCase{"back to back gap", DetectIges,
                Card('S', "1") + Card('S', "2") + Card('S', "4") + "  ", 0},
        CadCase{"lone lf", DetectIges, Cards({Card('S', "1"), Card('G', "1")}, "\n"), 1},
        CadCase{"lone cr", DetectIges, Cards({Card('S', "1"), Card('G', "1")}, "\r"), 1},
        CadCase{"lf cr", DetectIges, Cards({Card('S', "1"), Card('G', "1")}, "\n\r"), 1},
        // Only one line end is skipped: the second LF shifts the next record.
        CadCase{"lf lf", DetectIges, Cards({Card('S', "1"), Card('G', "1")}, "\n\n"), 0}),
    orvtest::CaseName());

TEST(Cad, NoDetectorAcceptsAOneByteHead) {
    // One byte is too short for any of the openings, so the answer has to be 0 whatever its value.
    for (DetectorFn detector :
         {DetectDwg, DetectDxf, DetectIges, DetectAutoShadeSlide, DetectDwf}) {
        // The counter is an int because a byte-sized one would wrap before reaching 256 and the
        // loop would not end.
        for (int value = 0; value < 256; ++value) {
            const std::string head(1, static_cast<char>(value));
            EXPECT_EQ(orvtest::DetectOnExactHead(detector, head), 0);
        }
    }
}

TEST(Cad, ReleasesMatchTheirOwnVariantRequestsOnly) {
    // The detector's answer for a drawing is the low byte of its type code: AC1009 gives 0x0C,
    // hence 0x070C, the last code in the first list.
    const Bytes r12 = orvtest::ToBytes("AC1009");
    EXPECT_EQ(orvtest::GetInstalledType(r12, {0x070A, 0x070B, 0x070C}), 2);
    // 0x0700 has the same high byte but no release in the low one, and a request for it must not
    // pick up an AC1009 drawing.
    EXPECT_EQ(orvtest::GetInstalledType(r12, {0x0700}), 0);
    EXPECT_EQ(orvtest::GetInstalledType(orvtest::ToBytes("AC1014"), {0x070D, 0x070E}), 1);
    // The suffix keeps the four zero bytes, so each mode receives 10 bytes and not 6.
    const auto answers = orvtest::GetFileTypeInAllModes(orvtest::ToBytes("AC1012\0\0\0\0"s));
    EXPECT_EQ(answers.memory, 0x070D);
}

TEST(Cad, DxfFilesFromARealWriterAreDxfInEveryMode) {
    for (const char* name : {"line_r12.dxf", "line_r12_crlf_comment.dxf", "line_r2000.dxf",
                             "circle_r2010_binary.dxf"}) {
        // The checks run inside a helper shared by the fixtures; the trace adds the file's name to
        // a failure reported from there.
        SCOPED_TRACE(name);
        // DetectDxf answers 1 for text and binary alike, and the library's code for both is
        // 0x0800, with nothing in the low byte to tell them apart.
        orvtest::ExpectTypeInEveryMode(orvtest::ReadFixture(std::string("cad/") + name), 0x0800);
    }
}

TEST(Cad, CorpusDrawingsAnswerTheirRelease) {
    const auto corpus = orvtest::SharedCorpus();
    // SharedCorpus returns an empty path when neither candidate folder exists. That skips the
    // test, so a checkout without the corpus still passes.
    if (corpus.empty()) GTEST_SKIP() << "the shared real-file corpus is not beside the checkout";
    const struct {
        const char* file;
        DetectorFn detector;
        // What the detector itself returns, not a full type code: 0x0C here, where the library's
        // code would be 0x070C. A 0 says only that this one detector declines the file.
        uint16_t expected;
    } cases[] = {
        {"dwg/r10-tmp_line.dwg", DetectDwg, 0x0A},     // AC1006
        {"dwg/r11-entities-2d.dwg", DetectDwg, 0x0C},  // AC1009
        {"dwg/example_r13.dwg", DetectDwg, 0x0D},      // AC1012
        {"dwg/r14-v.dwg", DetectDwg, 0x0E},            // AC1014
        {"dwg/r9-entities.dwg", DetectDwg, 0},         // AC1004: older than the table
        {"dwg/r2.10-block.dwg", DetectDwg, 0},
        {"dwg/sample_2000.dwg", DetectDwg, 0},  // AC1015 and later: newer than the table
        {"dwg/2004-HatchG.dwg", DetectDwg, 0},
        {"dwg/sample_2018.dwg", DetectDwg, 0},
        {"dxf/r10-tmp_line.dxf", DetectDxf, 1},
        {"dxf/r11-entities-2d.dxf", DetectDxf, 1},
        {"dxf/r12-Constraints.dxf", DetectDxf, 1},
        {"dxf/r13-v.dxf", DetectDxf, 1},
        {"dxf/sample_r14.dxf", DetectDxf, 1},
        {"dxf/2000-entities-2d.dxf", DetectDxf, 1},
        {"dxf/sample_2018.dxf", DetectDxf, 1},
        {"dxf/testDXF_ascii_no_header.dxf", DetectDxf, 1},
        {"dxf/testDXF_ascii_win_newlines.dxf", DetectDxf, 1},
        {"dxf/example_2018.dxfb", DetectDxf, 1},  // binary
        // Release 1.4 wrote no sections; its line "255,255,..." reads as group code 255.
        {"dxf/r1.4-entities.dxf", DetectDxf, 0},
        {"dwf/testDWF2010.dwf", DetectDwf, 1},
    };
    for (const auto& c : cases) {
        const auto path = corpus / c.file;
        // Once the corpus is there, a missing file is a failure and not a skip, so a renamed
        // sample cannot drop out unnoticed. The failure is not fatal, and the loop goes on to the
        // remaining files.
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << c.file << " is missing from the corpus";
            continue;
        }
        EXPECT_EQ(orvtest::DetectOnExactHead(c.detector, orvtest::ReadHead(path)), c.expected)
            << c.file;
    }
}

}  // namespace
}  // namespace orv
