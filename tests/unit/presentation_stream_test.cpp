// The presentation stream detectors on plain files, on built compound
// documents and on documents written by a real office suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "compound/compound.h"
#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/compound_builder.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using orvtest::CompoundBuilder;
using orvtest::Document;
using orvtest::InputMode;
using orvtest::StreamOver;
using orvtest::ToBytes;
using namespace std::string_literals;

// A reference to the shared list, not a copy, so a mode added there is also run by the loops
// below.
constexpr auto& kModes = orvtest::kAllModes;

// The call must stay qualified: a bare ReadFixture here would find this wrapper itself and recurse
// without end.
Bytes ReadFixture(const std::string& name) { return orvtest::ReadFixture("office/" + name); }

// The suite's 16-byte prefix with a product type, file type and version.
Bytes Prefix(uint8_t product, uint8_t file, uint8_t version) {
    // Eight fixed bytes come first, so the product lands at offset 8, the file type at 9 and the
    // version at 10. The resize then pads offsets 11 to 15 with 0x20; it fills only the new places
    // and leaves the bytes already written alone.
    Bytes prefix = ToBytes("\xFFKVL"s + "\x01\x02\x03\x04"s);
    prefix.push_back(product);
    prefix.push_back(file);
    prefix.push_back(version);
    prefix.resize(16, 0x20);
    return prefix;
}

// Takes its argument by value, so the caller's bytes stay whole. It is meant for shortening: a
// length above the current size would append zeros instead.
Bytes Cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

using DetectorCase = orvtest::StreamCase;

// Holds no state of its own. Each parameter carries a label, the detector to call, the input bytes
// and the expected answer, so a new case needs only another entry in one of the two lists below.
class PresentationStreamDetectors : public testing::TestWithParam<DetectorCase> {};

TEST_P(PresentationStreamDetectors, AnswerTheVariantInEveryMode) {
    orvtest::ExpectStreamCase(GetParam());
}

// The streams are added without naming the new storage as their parent, so they stand beside it,
// not inside it. InSubStorage is the counterpart that does nest its stream.
Bytes WithStorage(const std::string& storage,
                  const std::vector<std::pair<std::string, Bytes>>& streams) {
    CompoundBuilder builder;
    builder.AddStorage(storage);
    for (const auto& [name, data] : streams) builder.AddStream(name, data);
    return builder.Build().bytes;
}

// AddStorage runs first, as an argument, and its result tells AddStream which storage to put the
// stream in.
Bytes InSubStorage(const std::string& name, const Bytes& data) {
    CompoundBuilder builder;
    builder.AddStream(name, data, builder.AddStorage("Inner"));
    return builder.Build().bytes;
}

// Bytes 2 and 3 are E8 03, which read little-endian give 0x03E8, or 1000, the record type the case
// names mention. The s suffix matters: without it the literal would end at its first zero byte and
// leave only 0x0F before the 20 zeros.
const Bytes kDocumentRecord = ToBytes("\x0F\x00\xE8\x03"s + std::string(20, '\0'));

// Plain files answer their version in either byte order, and 2 when only the four signature bytes
// are there. In compound documents the document stream takes precedence over PP40: "document
// zeros" expects 0 although a PP40 stream is present, while PP40 on its own gives 4 or 5. The same
// zero bytes answer 8 once the PP97_DUALSTORAGE storage stands beside them. Names are tried in
// different letter case on purpose, and a stream inside a sub-storage must not count.
INSTANTIATE_TEST_SUITE_P(
    PowerPoint, PresentationStreamDetectors,
    testing::Values(
        DetectorCase{"plain version 3", DetectPowerPoint,
                     ToBytes("\xED\xDE\xAD\x0B\x03\x00\x00\x00"s), 3},
        DetectorCase{"plain version 2", DetectPowerPoint,
                     ToBytes("\xED\xDE\xAD\x0B\x02\x00\x00\x00"s), 2},
        DetectorCase{"plain swapped 3", DetectPowerPoint,
                     ToBytes("\x0B\xAD\xDE\xED\x00\x00\x00\x03"s), 3},
        DetectorCase{"plain 4 bytes", DetectPowerPoint, ToBytes("\xED\xDE\xAD\x0B"s), 2},
        DetectorCase{"plain 3 bytes", DetectPowerPoint, ToBytes("\xED\xDE\xAD"s), 0},
        DetectorCase{"dual storage", DetectPowerPoint,
                     WithStorage("PP97_DUALSTORAGE", {{"PowerPoint Document", ToBytes("\0\0\0\0"s)},
                                                      {"PP40", ToBytes("x")}}),
                     8},
        DetectorCase{"document record 1000", DetectPowerPoint,
                     Document({{"PowerPoint Document", kDocumentRecord}}), 8},
        DetectorCase{"document 3 0", DetectPowerPoint,
                     Document({{"PowerPoint Document", ToBytes("\x03\x00\x00\x00"s)}}), 7},
        DetectorCase{
            "document zeros", DetectPowerPoint,
            Document({{"powerpoint document", ToBytes("\0\0\0\0"s)}, {"PP40", ToBytes("x")}}), 0},
        DetectorCase{"document 2 bytes", DetectPowerPoint,
                     Document({{"PowerPoint Document", ToBytes("\x03\x00"s)}}), 7},
        DetectorCase{"pp40 version 4", DetectPowerPoint,
                     Document({{"PP40", ToBytes("abcd\x00\x00\x00\x04"s)}}), 5},
        DetectorCase{"pp40 other", DetectPowerPoint,
                     Document({{"PP40", ToBytes("abcd\x00\x00\x00\x03"s)}}), 4},
        DetectorCase{"pp40 7 bytes", DetectPowerPoint,
                     Document({{"PP40", ToBytes("abcd\x00\x00\x00"s)}}), 4},
        DetectorCase{"none of the names", DetectPowerPoint,
                     Document({{"WordDocument", kDocumentRecord}}), 0},
        DetectorCase{"only in a sub-storage", DetectPowerPoint,
                     InSubStorage("PowerPoint Document", kDocumentRecord), 0},
        DetectorCase{"compound start only", DetectPowerPoint,
                     ToBytes("\xD0\xCF\x11\xE0"s + std::string(600, '\0')), 0},
        DetectorCase{"reversed compound start", DetectPowerPoint,
                     ToBytes("\xE0\x11\xCF\xD0"s + std::string(600, '\0')), 0}),
    orvtest::CaseName{});

// The two detectors differ in the product and file type bytes they accept, 0F 0F against 01 16, so
// each is also given the other's prefix and must answer 0. A plain file answers its version, 1 or
// 2, and 0 for version 3. Inside a compound document the answer is 7 even with version byte 9, so
// the version does not matter there. A prefix of 15 bytes is one short and answers 0 in both
// forms.
INSTANTIATE_TEST_SUITE_P(
    Twins, PresentationStreamDetectors,
    testing::Values(
        DetectorCase{"presentation plain 2", DetectBramblesquirePresentation, Prefix(0x0F, 0x0F, 2),
                     2},
        DetectorCase{"presentation plain 1", DetectBramblesquirePresentation, Prefix(0x0F, 0x0F, 1),
                     1},
        DetectorCase{"presentation plain 3", DetectBramblesquirePresentation, Prefix(0x0F, 0x0F, 3),
                     0},
        DetectorCase{"graphics prefix to presentation", DetectBramblesquirePresentation,
                     Prefix(0x01, 0x16, 2), 0},
        DetectorCase{"graphics plain 2", DetectBramblesquireGraphics, Prefix(0x01, 0x16, 2), 2},
        DetectorCase{"graphics plain 1", DetectBramblesquireGraphics, Prefix(0x01, 0x16, 1), 1},
        DetectorCase{"presentation prefix to graphics", DetectBramblesquireGraphics,
                     Prefix(0x0F, 0x0F, 1), 0},
        DetectorCase{"presentation 15 bytes", DetectBramblesquirePresentation,
                     Cut(Prefix(0x0F, 0x0F, 2), 15), 0},
        DetectorCase{"presentation compound", DetectBramblesquirePresentation,
                     Document({{"Bramblesquire_MAIN", Prefix(0x0F, 0x0F, 9)}}), 7},
        DetectorCase{"graphics compound", DetectBramblesquireGraphics,
                     Document({{"BRAMBLESQUIRE_MAIN", Prefix(0x01, 0x16, 9)}}), 7},
        DetectorCase{"presentation compound of graphics", DetectBramblesquirePresentation,
                     Document({{"Bramblesquire_MAIN", Prefix(0x01, 0x16, 1)}}), 0},
        DetectorCase{"compound main 15 bytes", DetectBramblesquirePresentation,
                     Document({{"Bramblesquire_MAIN", Cut(Prefix(0x0F, 0x0F, 2), 15)}}), 0},
        DetectorCase{"compound without main", DetectBramblesquireGraphics,
                     Document({{"Other", Prefix(0x01, 0x16, 1)}}), 0}),
    orvtest::CaseName{});

// The result is an index into the requested list, not a type. The high byte of a request picks the
// detector and the low byte the variant, with 00 accepting the variant found: version 2 matches
// 0xE600 at index 0, and 0xE602 at index 1 after 0xE601 fails. The graphics document has version
// byte 2 but is compound, so 0x1B02 is passed over and 0x1B07 at index 2 matches.
TEST(PresentationStreamDetectors, RequestsMatchTheirVariants) {
    const Bytes presentation = Prefix(0x0F, 0x0F, 2);
    EXPECT_EQ(orvtest::GetInstalledType(presentation, {0xE600}), 0);
    EXPECT_EQ(orvtest::GetInstalledType(presentation, {0xE601, 0xE602}), 1);
    EXPECT_EQ(orvtest::GetInstalledType(presentation, {0xE601, 0xE607, 0x1B00}), ORV_NO_MATCH);
    const Bytes graphics = Document({{"Bramblesquire_MAIN", Prefix(0x01, 0x16, 2)}});
    EXPECT_EQ(orvtest::GetInstalledType(graphics, {0xE600, 0x1B02, 0x1B07}), 2);
    const Bytes powerpoint = Document({{"PowerPoint Document", kDocumentRecord}});
    EXPECT_EQ(orvtest::GetInstalledType(powerpoint, {0xE302, 0xE307, 0xE308}), 2);
}

// Real documents. The PowerPoint file is recognised through the whole default
// walk in every input mode.
TEST(OfficeFixtures, PowerPointIsRecognisedInEveryMode) {
    const Bytes ppt = ReadFixture("tiny.ppt");
    ASSERT_FALSE(ppt.empty());
    const orvtest::ModeAnswers answers = orvtest::GetFileTypeInAllModes(ppt);
    // 0xE3 in the high byte is the PowerPoint type and 08 the variant DetectPowerPoint returns.
    EXPECT_EQ(answers.file, 0xE308);
    EXPECT_EQ(answers.memory, 0xE308);
    EXPECT_EQ(answers.callback, 0xE308);
}

TEST(OfficeFixtures, OtherDocumentsAreNoPresentations) {
    for (const char* name : {"tiny.doc", "tiny.xls"}) {
        const Bytes bytes = ReadFixture(name);
        // Checked first because the detectors are expected to answer 0 below, and empty input
        // could give the same answer without testing anything.
        ASSERT_FALSE(bytes.empty()) << name;
        for (InputMode mode : kModes) {
            // One stream serves all three detectors in turn, so the later ones start from whatever
            // position the earlier ones left.
            StreamOver input(bytes, mode);
            EXPECT_EQ(DetectPowerPoint(nullptr, 0, input.get()), 0) << name;
            EXPECT_EQ(DetectBramblesquirePresentation(nullptr, 0, input.get()), 0) << name;
            EXPECT_EQ(DetectBramblesquireGraphics(nullptr, 0, input.get()), 0) << name;
        }
    }
}

TEST(OfficeFixtures, StreamsOfRealDocumentsRead) {
    struct Expectation {
        const char* file;
        const char* stream;
        // Its length also sets how many bytes are read for the comparison, two or four here.
        Bytes start;
    };
    // A Word document opens with its file information block's identifier,
    // a workbook with a BIFF8 beginning-of-file record.
    for (const Expectation& e :
         {Expectation{"tiny.doc", "WordDocument", ToBytes("\xEC\xA5"s)},
          Expectation{"tiny.xls", "Workbook", ToBytes("\x09\x08"s)},
          Expectation{"tiny.ppt", "PowerPoint Document", ToBytes("\x0F\x00\xE8\x03"s)}}) {
        for (InputMode mode : kModes) {
            StreamOver input(ReadFixture(e.file), mode);
            // The stream comes from the compound file, which in turn reads from input, so they are
            // closed in the reverse order, before input goes out of scope.
            CompoundFile* file = CompoundOpen(input.get());
            ASSERT_NE(file, nullptr) << e.file;
            Stream* stream = CompoundOpenStream(file, e.stream);
            ASSERT_NE(stream, nullptr) << e.file;
            Bytes start(e.start.size());
            EXPECT_EQ(StreamRead(stream, start.data(), static_cast<int32_t>(start.size())),
                      static_cast<int32_t>(start.size()));
            EXPECT_EQ(start, e.start) << e.file;
            // The whole stream reads up to its size.
            const int32_t size = StreamSeek(stream, 0, 2);
            EXPECT_GT(size, 0);
            // Measuring the size left the position at the end, so it has to go back before the
            // full read.
            StreamSeek(stream, 0, 0);
            // Ten bytes more than the stream holds: the read must return exactly size, which shows
            // that it stops at the stream's end and does not run on into what follows in the
            // container.
            Bytes all(static_cast<size_t>(size) + 10);
            EXPECT_EQ(StreamRead(stream, all.data(), size + 10), size) << e.file;
            StreamClose(stream);
            CompoundClose(file);
        }
    }
}

// The shared corpus: every PowerPoint 97-2003 presentation answers 8, and no
// compound document, damaged ones included, upsets the reader.
TEST(OfficeFixtures, SharedCorpusDocuments) {
    const auto corpus = orvtest::SharedCorpus();
    if (corpus.empty()) GTEST_SKIP() << "no shared corpus";
    std::ifstream sources(corpus / "SOURCES.tsv");
    std::string line;
    int presentations = 0;
    while (std::getline(sources, line)) {
        // The file name is the first tab-separated column; a line without a tab is taken whole.
        const std::string file = line.substr(0, line.find('\t'));
        std::ifstream in(corpus / file, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Passes over files that do not start like a compound document, and also those that could
        // not be opened, since they read as empty.
        if (bytes.size() < 4 || bytes[0] != 0xD0 || bytes[1] != 0xCF) continue;
        StreamOver input(bytes, InputMode::kMemory);
        const uint16_t answer = DetectPowerPoint(nullptr, 0, input.get());
        // The answer is dropped on purpose: the call only has to get through the document, damaged
        // or not.
        DetectBramblesquirePresentation(nullptr, 0, input.get());
        // The tabs on both sides make this match a whole column, not a longer description that
        // contains the same words.
        if (line.find("\tPowerPoint 97-2003 presentation\t") != std::string::npos) {
            EXPECT_EQ(answer, 8) << file;
            ++presentations;
        }
    }
    // Without this, an unreadable list or a changed description would let the test pass with no
    // presentation checked.
    EXPECT_GT(presentations, 0);
}

}  // namespace
}  // namespace orv
