// Fixed-signature vector and metafile detectors: each signature at its
// minimum head length and one byte short of it, the variants, the case rules
// and the near misses; then how the variants meet requests, and real files.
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

using SignatureCase = orvtest::HeadCase;

// Only lengthens: a text already at the size or over it comes back whole. The default fill is
// zero, so Padded("WL", 12) is two letters and ten zero bytes.
std::string Padded(std::string text, size_t size, char fill = '\0') {
    if (text.size() < size) text.resize(size, fill);
    return text;
}

// A metafile head whose bytes that are not looked at hold 0xFF.
std::string TavixMetafile(char version, size_t size = 80, char afterBanner = '\0') {
    // Starting from 0xFF instead of zero shows that the detector does not count on the unused
    // bytes being clear.
    std::string head(80, '\xFF');
    head.replace(12, 4, "cont");
    head.replace(20, 24, "{Tavix Binary Meta File}");
    // The banner's 24 characters fill offsets 20 to 43, and these eight zeros go on to offset 51.
    head.replace(44, 8, std::string(8, '\0'));
    // The last byte of that zero run. A case that passes a space here breaks the padding while the
    // banner text stays right.
    head[51] = afterBanner;
    head[72] = version;
    // Cuts at the very end, so a size of 79 loses only the last byte and keeps the version at
    // offset 72. A size above 80 adds nothing.
    return head.substr(0, size);
}

// Eight bytes, so four more letters make the 12-byte minimum. The s suffix keeps the zero byte
// inside, which would otherwise end the string after RIFF and one byte.
const std::string kRiff = "RIFF\xFF\x00\x12\x34"s;  // the size is not looked at
const std::string kPlaceable = "\xD7\xCD\xC6\x9A";
// All 17 bytes of the header. The cases cut it to 16 to be one byte short, or swap the last byte
// for a near miss.
const std::string kFixed17 =
    "\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\xF0\x09\x06"s;

class VectorSignatures : public testing::TestWithParam<SignatureCase> {};

// A case gives a name, the detector, the head and the expected answer, where 0 stands for a
// refusal.
TEST_P(VectorSignatures, AnswersTheVariantReadingOnlyTheHead) {
    orvtest::ExpectHeadCase(GetParam());
}

// The answer is a variant number or plain 1, depending on the detector. TVX gives its digit, with
// a space counting as 3. Metafile '2' gives 5 and '4' gives 7. PDF gives 16 times the major
// version plus the minor, so 1.2 is 18. The digits header gives its three digits as a number: "007
// 9" is 7, and "000 1" is 0, the same as a refusal. WL gives 0xFFFE, and 01ff with a last byte of
// 1 gives 0xFFFF; both are too large for the variant byte of a code.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorSignatures,
    testing::Values(
        SignatureCase{"tvx space", DetectTvx, kRiff + "TVX ", 3},
        SignatureCase{"tvx 4", DetectTvx, kRiff + "TVX4", 4},
        SignatureCase{"tvx 5", DetectTvx, kRiff + "TVX5", 5},
        SignatureCase{"tvx 8", DetectTvx, kRiff + "TVX8", 8},
        SignatureCase{"tvx small letters", DetectTvx, kRiff + "tvx ", 3},
        SignatureCase{"tvx longer head", DetectTvx, Padded(kRiff + "tvx7", 2000, 'x'), 7},
        SignatureCase{"tvx mixed Tvx", DetectTvx, kRiff + "Tvx5", 0},
        SignatureCase{"tvx mixed TVx", DetectTvx, kRiff + "TVx5", 0},
        SignatureCase{"tvx 3", DetectTvx, kRiff + "TVX3", 0},
        SignatureCase{"tvx 9", DetectTvx, kRiff + "TVX9", 0},
        SignatureCase{"tvx 11 bytes", DetectTvx, kRiff + "TVX", 0},
        SignatureCase{"tvx RIFX", DetectTvx, "RIFX\0\0\0\0TVX5"s, 0},
        SignatureCase{"wl 12 bytes", DetectTvx, Padded("WL", 12), 0xFFFE},
        SignatureCase{"wl 11 bytes", DetectTvx, Padded("WL", 11), 0},
        SignatureCase{"wl small letters", DetectTvx, Padded("wl", 12), 0},

        SignatureCase{"metafile 2", DetectTavixMetafile, TavixMetafile('2'), 5},
        SignatureCase{"metafile 4", DetectTavixMetafile, TavixMetafile('4'), 7},
        SignatureCase{"metafile 3", DetectTavixMetafile, TavixMetafile('3'), 0},
        SignatureCase{"metafile 79 bytes", DetectTavixMetafile, TavixMetafile('2', 79), 0},
        SignatureCase{"metafile banner not zero padded", DetectTavixMetafile,
                      TavixMetafile('2', 80, ' '), 0},
        SignatureCase{"metafile no cont", DetectTavixMetafile,
                      TavixMetafile('2').replace(12, 4, "CONT"), 0},

        SignatureCase{"never one byte", DetectNever, "\x00"s, 0},
        SignatureCase{"never metafile", DetectNever, TavixMetafile('2'), 0},

        SignatureCase{"01ff 5", Detect01Ff, "\x01\xFF\xAA\x04\x03\xBB\xCC\x05"s, 5},
        SignatureCase{"01ff 255", Detect01Ff, "\x01\xFF\x00\x04\x03\x00\x00\xFF"s, 255},
        SignatureCase{"01ff 1", Detect01Ff, "\x01\xFF\x00\x04\x03\x00\x00\x01"s, 0xFFFF},
        SignatureCase{"01ff 0", Detect01Ff, "\x01\xFF\x00\x04\x03\x00\x00\x00"s, 0},
        SignatureCase{"01ff 7 bytes", Detect01Ff, "\x01\xFF\x00\x04\x03\x00\x00"s, 0},
        SignatureCase{"01ff byte 4", Detect01Ff, "\x01\xFF\x00\x04\x04\x00\x00\x05"s, 0},

        SignatureCase{"makervector mixed case", DetectMakerVector, Padded("?makerVECTOR", 20), 1},
        SignatureCase{"makervector 19 bytes", DetectMakerVector, Padded("?makerVECTOR", 19), 0},
        SignatureCase{"makervector zero byte", DetectMakerVector, Padded("?Maker\0ector"s, 20), 0},
        SignatureCase{"makervector at 0", DetectMakerVector, Padded("MakerVector", 20), 0},

        SignatureCase{"esc 7 bytes", DetectEscT1gW, "\x1B*t1gW\x00"s, 1},
        SignatureCase{"esc 6 bytes", DetectEscT1gW, "\x1B*t1gW", 0},
        SignatureCase{"esc capital T", DetectEscT1gW, "\x1B*T1gW\x00"s, 0},

        SignatureCase{"0112 12 04", Detect0112, "\x01\x12\xEE\x04", 1},
        SignatureCase{"0112 0a 02", Detect0112, "\x01\x0A\xEE\x02", 1},
        SignatureCase{"0112 crossed 12 02", Detect0112, "\x01\x12\x00\x02"s, 0},
        SignatureCase{"0112 crossed 0a 04", Detect0112, "\x01\x0A\x00\x04"s, 0},
        SignatureCase{"0112 byte 0", Detect0112, "\x02\x12\x00\x04"s, 0},
        SignatureCase{"0112 3 bytes", Detect0112, "\x01\x12\x00"s, 0},

        SignatureCase{"gem raster coordinates", DetectGemMetafile,
                      "\xFF\xFF\x18\x00\x65\x00\x02\x05"s, 1},
        SignatureCase{"gem device coordinates", DetectGemMetafile,
                      "\xFF\xFF\x18\x00\x65\x00\x00\x05"s, 1},
        SignatureCase{"gem mode 1", DetectGemMetafile, "\xFF\xFF\x18\x00\x65\x00\x01\x05"s, 0},
        SignatureCase{"gem 7 bytes", DetectGemMetafile, "\xFF\xFF\x18\x00\x65\x00\x02"s, 0},
        SignatureCase{"gem marker", DetectGemMetafile, "\xFF\xFE\x18\x00\x65\x00\x02\x05"s, 0},

        SignatureCase{"falc", DetectFalc, "Falc", 1}, SignatureCase{"tplt", DetectFalc, "tplt", 1},
        SignatureCase{"smbl", DetectFalc, "smbl", 1},
        SignatureCase{"falc small letters", DetectFalc, "falc", 0},
        SignatureCase{"tplt capitals", DetectFalc, "TPLT", 0},
        SignatureCase{"falc 3 bytes", DetectFalc, "Fal", 0},

        SignatureCase{"hgb3", DetectHgb3, "HGB3", 1},
        SignatureCase{"hgb3 small letters", DetectHgb3, "hgb3", 0},
        SignatureCase{"hgb1 is not hgb3", DetectHgb3, "HGB1", 0},

        SignatureCase{"d3a8a8", DetectD3A8A8, "\xFF\xFF\xD3\xA8\xA8", 1},
        SignatureCase{"d3a8a8 4 bytes", DetectD3A8A8, "\xFF\xFF\xD3\xA8", 0},
        SignatureCase{"d3a8a8 1 byte", DetectD3A8A8, "\xD3", 0},
        SignatureCase{"d3a8a8 at 0", DetectD3A8A8, "\xD3\xA8\xA8\x00\x00"s, 0},

        SignatureCase{"pdf 1.0", DetectPdf, "%PDF-1.0", 16},
        SignatureCase{"pdf 1.1", DetectPdf, "%PDF-1.1", 17},
        SignatureCase{"pdf 1.2", DetectPdf, "%PDF-1.2\n%", 18},
        SignatureCase{"pdf 1.3", DetectPdf, "%PDF-1.3", 0},
        SignatureCase{"pdf 2.0", DetectPdf, "%PDF-2.0", 0},
        SignatureCase{"pdf small letters", DetectPdf, "%pdf-1.2", 0},
        SignatureCase{"pdf 7 bytes", DetectPdf, "%PDF-1.", 0},

        SignatureCase{"fixed 17", DetectFixedHeader17, kFixed17, 1},
        SignatureCase{"fixed 16", DetectFixedHeader17, kFixed17.substr(0, 16), 0},
        SignatureCase{"fixed last byte", DetectFixedHeader17, kFixed17.substr(0, 16) + "\x07", 0},

        SignatureCase{"wmf placeable 40", DetectWmfEmf, Padded(kPlaceable, 40), 1},
        SignatureCase{"wmf placeable 39", DetectWmfEmf, Padded(kPlaceable, 39), 0},
        SignatureCase{"emf 44", DetectWmfEmf, Padded("", 40) + " EMF", 1},
        SignatureCase{"emf 43", DetectWmfEmf, Padded("", 40) + " EM", 0},
        SignatureCase{"emf 42", DetectWmfEmf, Padded("", 40) + " E", 0},
        SignatureCase{"emf small letters", DetectWmfEmf, Padded("", 40) + " emf", 0},
        SignatureCase{"wmf memory", DetectWmfEmf, Padded("\x01\x00\x09\x00"s, 40), 1},
        SignatureCase{"wmf disk", DetectWmfEmf, Padded("\x02\x00\x09\x00"s, 40), 1},
        SignatureCase{"wmf disk 39", DetectWmfEmf, Padded("\x02\x00\x09\x00"s, 39), 0},
        SignatureCase{"wmf type 3", DetectWmfEmf, Padded("\x03\x00\x09\x00"s, 40), 0},
        SignatureCase{"wmf header 10 words", DetectWmfEmf, Padded("\x01\x00\x0A\x00"s, 40), 0},
        SignatureCase{"wmf header high byte", DetectWmfEmf, Padded("\x01\x00\x09\x01"s, 40), 0},

        SignatureCase{"digits 123", DetectDigitsHeader, "123 4", 123},
        SignatureCase{"digits 300", DetectDigitsHeader, "300 1 2 3", 300},
        SignatureCase{"digits 999", DetectDigitsHeader, "999 9", 999},
        SignatureCase{"digits 007", DetectDigitsHeader, "007 9", 7},
        SignatureCase{"digits 000", DetectDigitsHeader, "000 1", 0},
        SignatureCase{"digits space at 2", DetectDigitsHeader, "12 34", 0},
        SignatureCase{"digits 4 bytes", DetectDigitsHeader, "123 ", 0},
        SignatureCase{"digits tab", DetectDigitsHeader, "123\t4", 0},
        SignatureCase{"digits letter", DetectDigitsHeader, "1a3 4", 0},
        SignatureCase{"digits no digit after", DetectDigitsHeader, "123 x", 0}),
    orvtest::CaseName());

// The detectors of the table above, listed by hand. A new one has to be added here as well, or the
// one-byte test below does not reach it.
const DetectorFn kDetectors[] = {
    DetectTvx,     DetectTavixMetafile, DetectNever,         Detect01Ff,   DetectMakerVector,
    DetectEscT1gW, Detect0112,          DetectGemMetafile,   DetectFalc,   DetectHgb3,
    DetectD3A8A8,  DetectPdf,           DetectFixedHeader17, DetectWmfEmf, DetectDigitsHeader,
};

// Many of the signatures look at fixed offsets well past the first byte, so a detector has to
// check the length before it compares. One byte is too short for all of them, whatever its value.
TEST(VectorSignatures, NoDetectorAcceptsAOneByteHead) {
    for (DetectorFn detector : kDetectors) {
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the
        // loop.
        for (int value = 0; value < 256; ++value) {
            // Built from a count and a character, so the value 0 still makes a head of one byte
            // and not an empty one.
            const std::string head(1, static_cast<char>(value));
            EXPECT_EQ(orvtest::DetectOnExactHead(detector, head), 0);
        }
    }
}

// One request against one head. The high byte of the code names the family and the low byte the
// variant, with 0 in the low byte asking for any variant.
struct RequestCase {
    const char* name;
    std::string head;
    uint16_t code;
    bool accepted;

    // googletest finds this function through the type of its argument and prints the case by name.
    // Without it, a failure would show the raw bytes of the struct.
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

// A suite of its own, since a parameterized fixture has one parameter type and VectorSignatures
// already uses SignatureCase.
class VectorRequests : public testing::TestWithParam<RequestCase> {};

// Answers above 255 belong to the family but to no variant a request can
// name; 0 belongs to nothing.
TEST_P(VectorRequests, MatchOnlyTheVariantsTheyAnswer) {
    const RequestCase& c = GetParam();
    // Copied by length, so heads with zero bytes inside arrive whole.
    const Bytes bytes(c.head.begin(), c.head.end());
    // The meaning of 0 turns round here. A detector answers 0 to refuse, but this call gives 0
    // when the single requested code matches and 0xFFFF when it does not.
    EXPECT_EQ(orvtest::GetInstalledType(bytes, {c.code}), c.accepted ? 0 : 0xFFFF);
}

// The variant must equal the whole answer, not just its low byte. PDF 1.2 answers 18, which is
// 0x12, so 0x1412 matches and 0x1402 does not. Digits 123 is 0x7B and matches 0x217B. Digits 300
// is 0x12C: its low byte is 0x2C, yet 0x212C must be refused, and only the family code 0x2100
// takes it. In the same way WL, which answers 0xFFFE, matches 0x0100 but no numbered variant.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorRequests,
    testing::Values(RequestCase{"wl any variant", Padded("WL", 12), 0x0100, true},
                    RequestCase{"wl variant 3", Padded("WL", 12), 0x0103, false},
                    RequestCase{"wl variant 8", Padded("WL", 12), 0x0108, false},
                    RequestCase{"tvx 5 as 5", kRiff + "TVX5", 0x0105, true},
                    RequestCase{"tvx 5 as 4", kRiff + "TVX5", 0x0104, false},
                    RequestCase{"metafile 3 any", TavixMetafile('3'), 0x0300, false},
                    RequestCase{"metafile 2 any", TavixMetafile('2'), 0x0300, true},
                    RequestCase{"metafile 2 as 5", TavixMetafile('2'), 0x0305, true},
                    RequestCase{"metafile 2 as 7", TavixMetafile('2'), 0x0307, false},
                    RequestCase{"metafile 4 as 7", TavixMetafile('4'), 0x0307, true},
                    RequestCase{"reserved family", TavixMetafile('2'), 0x0400, false},
                    RequestCase{"01ff 5 as 5", "\x01\xFF\x00\x04\x03\x00\x00\x05"s, 0x0505, true},
                    RequestCase{"01ff 1 any", "\x01\xFF\x00\x04\x03\x00\x00\x01"s, 0x0500, true},
                    RequestCase{"01ff 1 as 1", "\x01\xFF\x00\x04\x03\x00\x00\x01"s, 0x0501, false},
                    RequestCase{"pdf 1.2 any", "%PDF-1.2\n", 0x1400, true},
                    RequestCase{"pdf 1.2 as 18", "%PDF-1.2\n", 0x1412, true},
                    RequestCase{"pdf 1.2 as 2", "%PDF-1.2\n", 0x1402, false},
                    RequestCase{"digits 300 any", "300 1", 0x2100, true},
                    RequestCase{"digits 300 as low byte", "300 1", 0x212C, false},
                    RequestCase{"digits 123 as 123", "123 4", 0x217B, true},
                    RequestCase{"falc", "Falc", 0x0D00, true},
                    RequestCase{"hgb3", "HGB3", 0x0E00, true}),
    orvtest::CaseName());

// Runs whole files through the library instead of calling a detector on a head.
TEST(VectorSignatures, RealFilesGetTheirTypeCodeInEveryMode) {
    // The codes end in a zero byte: the expected type is the family, even for the PDF, whose
    // detector answers variant 18.
    const struct {
        const char* name;
        uint16_t code;
    } cases[] = {
        {"metafile/square.emf", 0x1A00},    // enhanced metafile
        {"metafile/square.wmf", 0x1A00},    // placeable Windows metafile
        {"metafile/page_1_2.pdf", 0x1400},  // PDF 1.2
    };
    for (const auto& c : cases) {
        // The comparison happens inside a helper, so without the trace a failure would not name
        // the file.
        SCOPED_TRACE(c.name);
        orvtest::ExpectTypeInEveryMode(orvtest::ReadFixture(c.name), c.code);
    }
    // The same file must also match when a request names its exact variant: 0x12 is 18, for
    // version 1.2.
    EXPECT_EQ(orvtest::GetInstalledType(orvtest::ReadFixture("metafile/page_1_2.pdf"), {0x1412}),
              0);
}

// Calls the detectors directly on the heads of files found in practice, whose bytes nobody
// arranged for the test.
TEST(VectorSignatures, CorpusMetafilesAndPdfFilesAnswerTheirVariant) {
    const auto corpus = orvtest::SharedCorpus();
    // The skip leaves the test at once, so nothing below builds a path from an empty corpus
    // folder.
    if (corpus.empty()) GTEST_SKIP() << "the shared real-file corpus is not beside the checkout";
    // Every Windows and enhanced metafile of the corpus, in all three layouts.
    for (const char* folder : {"wmf", "emf"}) {
        // A corpus may lack either folder. Listing one that is not there would throw and end the
        // test before the PDF files.
        if (!std::filesystem::is_directory(corpus / folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
            // Both kinds share one detector and the same answer, 1, so the folder makes no
            // difference to what is expected.
            EXPECT_EQ(orvtest::DetectOnExactHead(DetectWmfEmf, orvtest::ReadHead(entry.path())), 1)
                << entry.path();
        }
    }
    // Only versions 1.0 to 1.2 are variants, so newer files are expected to give 0 although they
    // are real PDF files. The last two rows show that the signature has to stand at the very
    // start: anything in front of it, even a byte-order mark, leads to 0.
    const struct {
        const char* file;
        uint16_t expected;
    } pdfs[] = {
        {"pdf/225188.pdf", 18},                               // %PDF-1.2 and CR
        {"pdf/testPDF_bad_page_303226.pdf", 18},              // %PDF-1.2
        {"pdf/fixture-minimal.pdf", 17},                      // %PDF-1.1
        {"pdf/javascript.pdf", 17},                           // %PDF-1.1
        {"pdf/pdf.pdf", 0},                                   // %PDF-1.3
        {"pdf/fixture-printed.pdf", 0},                       // %PDF-1.7
        {"pdf/T01_001_header-invalid-major-version.pdf", 0},  // %PDF-2.4
        {"pdf/T01_003_header-no-minor-version.pdf", 0},       // %PDF-14
        {"pdf/testPDF_bom.pdf", 0},                           // a byte-order mark first
        {"pdf/test-pdf-with-print-ticket-header.pdf", 0},     // a job header first
    };
    for (const auto& c : pdfs) {
        const auto path = corpus / c.file;
        // These files are named one by one, so a missing one counts as a failure. The loop then
        // moves on, which keeps the other files checked and avoids reading a head that does not
        // exist.
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << c.file << " is missing from the corpus";
            continue;
        }
        EXPECT_EQ(orvtest::DetectOnExactHead(DetectPdf, orvtest::ReadHead(path)), c.expected)
            << c.file;
    }
}

}  // namespace
}  // namespace orv
