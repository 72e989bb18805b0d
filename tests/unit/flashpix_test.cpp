// The FlashPix detector on built compound documents, on documents written by
// a real office suite and on the shared corpus.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/compound_builder.h"
#include "support/detector_cases.h"

namespace orv {
namespace {

using orvtest::Bytes;
using orvtest::CompoundBuilder;
using orvtest::Document;
using orvtest::InputMode;
using orvtest::StreamOver;

// A reference binds to the shared array without copying it, so the loops below follow along when a
// mode is added there.
constexpr auto& kModes = orvtest::kAllModes;

// These bytes stand in stream order: PropertySet copies them unchanged to offset 8.
constexpr std::array<uint8_t, 16> kSummaryFormat = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                    0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// The leading 0x05 belongs to the name, and the table has a case that leaves it out. The escape
// ends there because S is no hexadecimal digit; a name starting with A to F would be drawn into
// it.
const std::string kSummary = "\x05SummaryInformation";
const std::string kGlobal = "\x05Global Info";

// A property-set stream of the given length: byte-order mark, format version,
// system identifier, then the class identifier, then a pattern.
Bytes PropertySet(const std::array<uint8_t, 16>& classId, size_t length = 48) {
    // The buffer holds at least 24 bytes, so the 8 bytes of start and the 16 of the identifier fit
    // even when a shorter stream is asked for.
    Bytes data = orvtest::PatternBytes(std::max<size_t>(length, 24), 0x21);
    const uint8_t start[8] = {0xFE, 0xFF, 0x00, 0x00, 0x05, 0x01, 0x02, 0x00};
    std::copy(std::begin(start), std::end(start), data.begin());
    std::copy(classId.begin(), classId.end(), data.begin() + 8);
    // Cutting comes last. A length of 23 loses just the identifier's last byte, and a length of 5
    // keeps the byte-order mark, the version and one byte more.
    data.resize(length);
    return data;
}

// Flips the lowest bit of one byte, so Changed(0) starts with 0xE1 instead of 0xE0. The index must
// be below 16, as it is not checked.
std::array<uint8_t, 16> Changed(size_t index) {
    std::array<uint8_t, 16> classId = kSummaryFormat;
    classId[index] ^= 0x01;
    return classId;
}

struct FlashPixCase {
    std::string name;
    Bytes input;
    uint16_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FlashPixCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const FlashPixCase& c, std::ostream* os) { *os << c.name; }

class FlashPix : public testing::TestWithParam<FlashPixCase> {};

TEST_P(FlashPix, AnswersAlikeInEveryMode) {
    orvtest::ExpectStreamAnswerInEveryMode(DetectFlashPix, GetParam().input, GetParam().expected);
}

// Puts the global information one level down, inside a storage, while the summary stays at the
// root. The expected answer is 0, so a match on the name anywhere in the document is not enough.
Bytes GlobalOnlyInStorage() {
    CompoundBuilder builder;
    builder.AddStream(kSummary, PropertySet(kSummaryFormat));
    builder.AddStream(kGlobal, Bytes(40, 1), builder.AddStorage("Data Object Store 000001"));
    return builder.Build().bytes;
}

// The cases vary the first one, mostly in a single respect. An empty global information stream is
// enough there, so its presence counts and not its content. The 5000-byte summary exceeds the
// 4096-byte limit below which compound documents keep streams in the mini stream, so it is read by
// the other route.
INSTANTIATE_TEST_SUITE_P(
    Built, FlashPix,
    testing::Values(
        FlashPixCase{"image", Document({{kSummary, PropertySet(kSummaryFormat)}, {kGlobal, {}}}),
                     1},
        FlashPixCase{"names fold case",
                     Document({{"\x05summaryinformation", PropertySet(kSummaryFormat)},
                               {"\x05GLOBAL INFO", Bytes(8, 2)}}),
                     1},
        FlashPixCase{"summary in regular sectors",
                     Document({{kSummary, PropertySet(kSummaryFormat, 5000)}, {kGlobal, {}}}), 1},
        FlashPixCase{"summary of 24 bytes",
                     Document({{kSummary, PropertySet(kSummaryFormat, 24)}, {kGlobal, {}}}), 1},
        FlashPixCase{"summary of 23 bytes",
                     Document({{kSummary, PropertySet(kSummaryFormat, 23)}, {kGlobal, {}}}), 0},
        FlashPixCase{"summary of 5 bytes",
                     Document({{kSummary, PropertySet(kSummaryFormat, 5)}, {kGlobal, {}}}), 0},
        FlashPixCase{"zero class identifier",
                     Document({{kSummary, PropertySet({})}, {kGlobal, Bytes(40, 1)}}), 0},
        FlashPixCase{"last byte differs",
                     Document({{kSummary, PropertySet(Changed(15))}, {kGlobal, {}}}), 0},
        FlashPixCase{"byte 12 differs",
                     Document({{kSummary, PropertySet(Changed(12))}, {kGlobal, {}}}), 0},
        FlashPixCase{"first byte differs",
                     Document({{kSummary, PropertySet(Changed(0))}, {kGlobal, {}}}), 0},
        FlashPixCase{"without global info", Document({{kSummary, PropertySet(kSummaryFormat)}}), 0},
        FlashPixCase{"global info in a storage", GlobalOnlyInStorage(), 0},
        FlashPixCase{"without summary", Document({{kGlobal, PropertySet(kSummaryFormat)}}), 0},
        FlashPixCase{"summary without its 0x05",
                     Document({{"SummaryInformation", PropertySet(kSummaryFormat)}, {kGlobal, {}}}),
                     0},
        FlashPixCase{"not a compound document", PropertySet(kSummaryFormat, 1024), 0},
        FlashPixCase{"3 bytes", Bytes{0xD0, 0xCF, 0x11}, 0}),
    orvtest::CaseName{});

// A file that is not a compound document is refused after the header read:
// the client sees no read beyond it.
TEST(FlashPixReads, NotACompoundDocumentEndsAtTheHeader) {
    // The input is far longer than the 512-byte header, so a detector that read on would move the
    // position past the limit checked below.
    orvtest::CallbackClient client(Bytes(4096, 0x41));
    Stream* stream = orvtest::StreamThrough(client);
    ASSERT_NE(stream, nullptr);
    // The head is null with length 0, so the detector has to get its bytes from the stream.
    EXPECT_EQ(DetectFlashPix(nullptr, 0, stream), 0);
    EXPECT_LE(client.position, 512);
    // The detector borrows the stream, and closing it is left to the caller. This is checked
    // before StreamClose.
    EXPECT_EQ(client.closes, 0);
    StreamClose(stream);
}

// Documents of a real office suite carry a zero class identifier.
TEST(FlashPixReads, OfficeDocumentsAreNoImages) {
    for (const char* name : {"office/tiny.doc", "office/tiny.ppt", "office/tiny.xls"}) {
        const Bytes bytes = orvtest::ReadFixture(name);
        // An unreadable fixture has to fail here, because input too short to be a document is also
        // expected to give 0 and would pass unnoticed.
        ASSERT_FALSE(bytes.empty());
        for (InputMode mode : kModes) {
            StreamOver input(bytes, mode);
            EXPECT_EQ(DetectFlashPix(nullptr, 0, input.get()), 0) << name;
        }
    }
}

// The shared corpus: the FlashPix image answers 1 in every mode and through
// the whole default walk; documents whose summary information carries the
// identifier but that have no global information answer 0.
TEST(FlashPixReads, SharedCorpus) {
    const auto corpus = orvtest::SharedCorpus();
    if (corpus.empty()) GTEST_SKIP() << "no shared corpus";
    struct Expectation {
        const char* file;
        uint16_t answer;
    };
    // Counts the files that were found. A missing file is passed over, but a run that found none
    // is reported as skipped, not as passed.
    int checked = 0;
    for (const Expectation& e :
         {Expectation{"fpx/input_bw_one_band.fpx", 1}, Expectation{"ppt/ecdl_paris.ppt", 0},
          Expectation{"cfb-other/TestSolidWorks.sldprt", 0}, Expectation{"vsd/44501.vsd", 0}}) {
        const auto path = corpus / e.file;
        if (!std::filesystem::exists(path)) continue;
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. Stream buffer iterators also keep white space bytes.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (InputMode mode : kModes) {
            StreamOver input(bytes, mode);
            EXPECT_EQ(DetectFlashPix(nullptr, 0, input.get()), e.answer) << e.file;
        }
        // The detector alone answers 1, while the whole walk reports 0x7000. The walk's codes for
        // the other files are not checked.
        if (e.answer == 1) {
            const orvtest::ModeAnswers answers = orvtest::GetFileTypeInAllModes(bytes);
            EXPECT_EQ(answers.file, 0x7000) << e.file;
            EXPECT_EQ(answers.memory, 0x7000) << e.file;
            EXPECT_EQ(answers.callback, 0x7000) << e.file;
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the corpus files";
}

}  // namespace
}  // namespace orv
