// Scanned-header detectors: the PICT version opcode with and without a
// MacBinary header, the byte-record walk, PostScript and DOS EPS, and the
// markup header token reader.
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
using namespace std::string_literals;

using ScanCase = orvtest::HeadCase;

// `size` zero bytes with `text` at each given offset.
Bytes Placed(size_t size, std::initializer_list<std::pair<size_t, std::string>> placements) {
    Bytes bytes(size, 0);
    // Placements are written in order, so a later one overwrites an earlier one where they
    // overlap. The at() call throws when text would pass size, so a wrongly sized case cannot
    // write outside the buffer.
    for (const auto& [offset, text] : placements) {
        for (size_t k = 0; k < text.size(); ++k)
            bytes.at(offset + k) = static_cast<uint8_t>(text[k]);
    }
    return bytes;
}

// The leading zero is there to be skipped: the scan passes over zeros until it meets 0x11, and
// version 2 then needs both 02 and FF.
const std::string kVersion2 = "\x00\x11\x02\xFF"s;
// Version 1 is complete after two bytes, so it may end the head, as in the case of 524 bytes.
const std::string kVersion1 = "\x11\x01"s;
const std::string kMacBinary = "\x00\x0A"s;  // byte 0 zero, a name of 10 bytes
const std::string kEpsHeader = "\xC5\xD0\xD3\xC6"s;

// Zero bytes survive only when the caller passes an s literal. B("\x01\xFF\x00") without the
// suffix would yield two bytes instead of three.
Bytes B(const std::string& text) { return orvtest::ToBytes(text); }

// The scan starts at 522 and skips zeros; if it runs out, the answer is 0 even behind a MacBinary
// header. With byte 0 zero and byte 1 nonzero, a second scan starts at 522 + 128 = 650, even when
// the first one found a version. Running out there also gives 0: in the head of 651 bytes the only
// byte left is a zero, so the version at 522 is lost. A second scan that stops at some other byte
// leaves the first result standing.
std::vector<ScanCase> PictCases() {
    return {
        {"pict version 2", DetectPict, Placed(600, {{522, kVersion2}}), 1},
        {"pict version 1", DetectPict, Placed(600, {{522, kVersion1}}), 1},
        {"pict 522 bytes", DetectPict, Placed(522, {}), 0},
        {"pict version 1 ends the head", DetectPict, Placed(524, {{522, kVersion1}}), 1},
        {"pict one byte left", DetectPict, Placed(523, {{522, "\x11"}}), 0},
        {"pict zeros to the end", DetectPict, Placed(600, {}), 0},
        {"pict version 2 cut short", DetectPict, Placed(524, {{522, "\x11\x02"s}}), 0},
        {"pict version 2 wrong third byte", DetectPict, Placed(600, {{522, "\x11\x02\x00"s}}), 0},
        {"pict other opcode", DetectPict, Placed(600, {{522, "\x11\x03"s}}), 0},
        {"pict behind macbinary", DetectPict,
         Placed(700, {{0, kMacBinary}, {522, "\x05"}, {650, kVersion2}}), 1},
        {"pict behind macbinary without name", DetectPict,
         Placed(700, {{0, "\x00\x00"s}, {522, "\x05"}, {650, kVersion2}}), 0},
        {"pict macbinary scan runs out", DetectPict,
         Placed(651, {{0, kMacBinary}, {522, kVersion2}}), 0},
        {"pict macbinary scan finds nothing", DetectPict,
         Placed(700, {{0, kMacBinary}, {522, kVersion2}, {650, "\x05"}}), 1},
        {"pict first scan runs out", DetectPict, Placed(700, {{0, kMacBinary}}), 0},
        {"pict macbinary needs byte 0 zero", DetectPict,
         Placed(700, {{0, "\x01\x0A"s}, {522, "\x05"}, {650, kVersion2}}), 0},
    };
}

// A type 1 record is skipped by its length byte. In a type 2 record the length also counts the
// subtype byte, so "used up" splits into 01 01 00, 02 02 00 00, 02 01 01 and 02 03 04 00 00.
// Subtype 2 settles the answer: length 2 and then 7E give 1. Running off the head counts as a
// match, but a wrong marker length is refused before the missing 7E matters.
std::vector<ScanCase> ByteRecordCases() {
    // The first literal is split around "abc" because a hex escape takes every hex digit that
    // follows, and "\x03abc" would be read as one escape.
    return {
        {"records skip then marker", DetectByteRecords,
         B("\x01\x03"
           "abc"
           "\x02\x02\x02\x7E"s),
         1},
        {"records marker of wrong length", DetectByteRecords, B("\x02\x03\x02\x7E"s), 0},
        {"records marker without 7E", DetectByteRecords, B("\x02\x02\x02\x7F"s), 0},
        {"records subtype 3", DetectByteRecords, B("\x02\x02\x03\x00\x00"s), 0},
        {"records type 3", DetectByteRecords, B("\x03\x01\x00"s), 0},
        {"records type 0", DetectByteRecords, B("\x00\x00"s), 0},
        {"records used up", DetectByteRecords,
         B("\x01\x01\x00\x02\x02\x00\x00\x02\x01\x01\x02\x03\x04\x00\x00"s), 1},
        {"records skip past the head", DetectByteRecords, B("\x01\xFF\x00"s), 1},
        {"records type 1 alone", DetectByteRecords, B("\x01"), 1},
        {"records type 2 alone", DetectByteRecords, B("\x02"), 1},
        {"records subtype beyond the head", DetectByteRecords, B("\x01\x00\x02\x01"s), 1},
        {"records marker data beyond the head", DetectByteRecords, B("\x02\x02\x02"s), 1},
        {"records marker of wrong length cut short", DetectByteRecords, B("\x02\x03\x02"s), 0},
        {"records bad record after skips", DetectByteRecords, B("\x01\x00\x01\x00\x05"s), 0},
    };
}

// The percent sign may stand at offsets 0 to 3, so a byte order mark of three bytes passes and
// four letters do not. When byte 0 is zero, offset 128 is tried as well. Unlike the PICT cases,
// this needs no name length in byte 1: "eps behind macbinary" leaves it zero. The bang must lie
// inside the head, so 129 bytes ending in a percent sign give 0.
std::vector<ScanCase> PostScriptCases() {
    return {
        {"ps adobe 3", DetectPostScript, B("%!PS-Adobe-3.0\n"), 1},
        {"ps two bytes", DetectPostScript, B("%!"), 1},
        {"ps percent only", DetectPostScript, B("%"), 0},
        {"ps after ctrl-d", DetectPostScript, B("\x04%!PS\n"), 1},
        {"ps after byte order mark", DetectPostScript, B("\xEF\xBB\xBF%!PS\n"), 1},
        {"ps after four bytes", DetectPostScript, B("abcd%!PS\n"), 0},
        {"ps bang beyond the head", DetectPostScript, B("ab%"), 0},
        {"ps double percent", DetectPostScript, B("%%Title\n"), 0},
        {"ps pdf", DetectPostScript, B("%PDF-1.4\n"), 0},
        {"ps zero then percent bang", DetectPostScript, B("\x00%!PS\n"s), 1},
        {"eps binary header", DetectPostScript, B(kEpsHeader), 1},
        {"eps binary header cut short", DetectPostScript, B(kEpsHeader.substr(0, 3)), 0},
        {"eps header byte swapped", DetectPostScript, B("\xC6\xD3\xD0\xC5"), 0},
        {"ps behind macbinary", DetectPostScript, Placed(200, {{1, "\x05ps.ps"}, {128, "%!"}}), 1},
        {"eps behind macbinary", DetectPostScript, Placed(200, {{128, kEpsHeader}}), 1},
        {"macbinary percent without bang", DetectPostScript, Placed(200, {{128, "%x"}}), 0},
        {"macbinary head of 100 bytes", DetectPostScript, Placed(100, {}), 0},
        {"macbinary head ends at 129", DetectPostScript, Placed(129, {{128, "%"}}), 0},
    };
}

// Three answers are told apart: 0 when the header tokens do not fit, 6 for versions 8.0 to 8.3,
// and 255 for a good header with any other version. Keywords are compared without regard to case.
std::vector<ScanCase> MarkupCases() {
    // The text parameter is a std::string, so the cases with a zero byte must pass an s literal to
    // keep what follows it.
    auto m = [](const char* name, const std::string& text, uint16_t expected) {
        return ScanCase{name, DetectOpsMarkup, B(text), expected};
    };
    // This tail puts white space after the version and more bytes behind that, which keeps the
    // version away from the end of the head. The cases about the end of the head leave it off.
    const std::string more = "\r\n<!Class, \"para\">\r\n";
    // Tokens are split at white space, so "Version=8.0>" is one token and fails as a keyword. One
    // closing bracket is taken off the version: "8.0>>" becomes "8.0>" and gives 255, and a lone
    // ">" becomes an empty version, also 255.
    return {
        m("markup 8.0", "<!OPS, Version = 8.0>" + more, 6),
        m("markup 8.1", "<!OPS, Version = 8.1>" + more, 6),
        m("markup 8.2", "<!OPS, Version = 8.2>" + more, 6),
        m("markup 8.3", "<!OPS, Version = 8.3>" + more, 6),
        m("markup 7.0", "<!OPS, Version = 7.0>" + more, 255),
        m("markup 8.4", "<!OPS, Version = 8.4>" + more, 255),
        m("markup 8", "<!OPS, Version = 8>" + more, 255),
        m("markup small letters", "<!ops, version = 8.3>" + more, 6),
        m("markup capitals", "<!OPS, VERSION = 8.0>" + more, 6),
        m("markup comma apart", "<!OPS , Version = 8.1>" + more, 6),
        m("markup comma apart wrong", "<!OPS ; Version = 8.1>" + more, 0),
        m("markup no space after comma", "<!OPS,Version = 8.0>" + more, 0),
        m("markup no space around equals", "<!OPS, Version=8.0>" + more, 0),
        m("markup space before bracket", "<!OPS, Version = 8.0 >" + more, 6),
        m("markup space after angle", "< !OPS, Version = 8.0>" + more, 6),
        m("markup only one bracket dropped", "<!OPS, Version = 8.0>>" + more, 255),
        m("markup empty version", "<!OPS, Version = >" + more, 255),
        m("markup blank lines first", "\r\n\r\n \t<!OPS, Version = 8.0>" + more, 6),
        m("markup other keyword", "<!OPX, Version = 8.0>" + more, 0),
        m("markup longer keyword", "<!OPS, Versions = 8.0>" + more, 0),
        m("markup no angle", "!OPS, Version = 8.0>" + more, 0),
        m("markup angle is last", "\n\n<", 0),
        m("markup white space only", "\r\n \t", 0),
        // The white space that ends the version must not be the head's last byte.
        m("markup ends in lf", "<!OPS, Version = 8.0>\n", 0),
        m("markup ends in cr lf", "<!OPS, Version = 8.0>\r\n", 6),
        m("markup ends in the version", "<!OPS, Version = 8.0>", 0),
        m("markup ends after the equals", "<!OPS, Version = ", 0),
        // A zero byte is a token byte like any other.
        m("markup zero in a keyword", "<!OPS,\0 Version = 8.0>"s + more, 0),
        m("markup zero in the version", "<!OPS, Version = 8.0\0>"s + more, 255),
        // After 25 token bytes the read stops and the token equals nothing;
        // the byte after them, the head's last, is then never read.
        m("markup version of 25 bytes", "<!OPS, Version = " + std::string(25, '8') + "x", 255),
        m("markup version of 24 bytes", "<!OPS, Version = " + std::string(24, '8') + "x", 0),
        m("markup keyword of 25 bytes", "<!OPS, " + std::string(25, 'V') + " = 8.0>" + more, 0),
    };
}

// One fixture serves all four case lists, and the instantiation prefix keeps equal case names in
// different lists apart.
class ScannedHeaders : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannedHeaders, AnswersTheVariantReadingOnlyTheHead) { orvtest::ExpectHeadCase(GetParam()); }

// ValuesIn copies the elements, so passing the temporary vector is fine.
INSTANTIATE_TEST_SUITE_P(Pict, ScannedHeaders, testing::ValuesIn(PictCases()), orvtest::CaseName());
INSTANTIATE_TEST_SUITE_P(ByteRecords, ScannedHeaders, testing::ValuesIn(ByteRecordCases()),
                         orvtest::CaseName());
INSTANTIATE_TEST_SUITE_P(PostScript, ScannedHeaders, testing::ValuesIn(PostScriptCases()),
                         orvtest::CaseName());
INSTANTIATE_TEST_SUITE_P(Markup, ScannedHeaders, testing::ValuesIn(MarkupCases()),
                         orvtest::CaseName());

// The result is the index of the first request that matches, or 0xFFFF for none. The detector
// answers 255 for version 7.0, so 0x2006 is passed over. 0x2000 takes any variant, and 0x20FF
// matches because its low byte is 255.
TEST(ScannedHeaders, MarkupOfAnotherVersionMatchesOnlyAnyVariant) {
    const Bytes head = B("<!OPS, Version = 7.0>\r\n<!Class, \"para\">\r\n");
    EXPECT_EQ(orvtest::GetInstalledType(head, {0x2006, 0x2000}), 1);
    EXPECT_EQ(orvtest::GetInstalledType(head, {0x2006, 0x20FF}), 1);
    EXPECT_EQ(orvtest::GetInstalledType(head, {0x2006}), 0xFFFF);
}

// The PDF is the near miss here: it opens with a percent sign too, but no bang follows.
TEST(ScannedHeaders, RealFiles) {
    const orvtest::FixtureCase cases[] = {
        {"vector/ppmtopict.pict", DetectPict, 0x1300, 1},
        {"vector/macbinary-ppmtopict.bin", DetectPict, 0x1300, 1},
        {"vector/pnmtops.ps", DetectPostScript, 0x1800, 1},
        {"vector/pbmtoepsi.epsi", DetectPostScript, 0x1800, 1},
        {"vector/epstool-tiff4.eps", DetectPostScript, 0x1800, 1},
        {"vector/ps2pdf.pdf", DetectPostScript, 0x1800, 0},
    };
    for (const orvtest::FixtureCase& c : cases) orvtest::ExpectFixtureCase(c);
}

}  // namespace
}  // namespace orv
