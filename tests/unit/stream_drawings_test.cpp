// The drawing stream detectors: the Plotwise drawing document, Visio (plain
// and in a compound document), ZIP packages and the word-record drawing, on
// built inputs, on archives written by zip and an office suite, and on the
// shared corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

constexpr auto& kModes = orvtest::kAllModes;

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Little16(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

Bytes Little32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

void Put32(Bytes& bytes, size_t offset, uint32_t value) {
    const Bytes little = Little32(value);
    std::copy(little.begin(), little.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes InSubStorage(const std::string& name, const Bytes& data) {
    CompoundBuilder builder;
    builder.AddStream(name, data, builder.AddStorage("Inner"));
    return builder.Build().bytes;
}

// A stream of the given length whose byte 13 (when there is one) is byte13;
// the other bytes are a pattern, so that a wrong offset shows.
Bytes PlotwiseStream(size_t length, uint8_t byte13) {
    Bytes data = orvtest::PatternBytes(length, 0x40);
    if (length > 13) data[13] = byte13;
    return data;
}

// A Visio drawing stream: "Visi", a pattern with nonzero bytes, and the
// version word at 26 when the length holds it.
Bytes VisioStream(size_t length, uint16_t version) {
    Bytes data = orvtest::PatternBytes(length, 0x11);
    for (uint8_t& byte : data) byte |= 1;
    const Bytes visi = ToBytes("Visi");
    std::copy(visi.begin(), visi.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(4, length)),
              data.begin());
    if (length >= 28) {
        data[26] = static_cast<uint8_t>(version);
        data[27] = static_cast<uint8_t>(version >> 8);
    }
    return data;
}

// One word record: type, length word and 2 x length bytes of data.
Bytes Record(uint16_t type, uint16_t length) {
    return Join({Little16(type), Little16(length), Bytes(size_t{2} * length, 0x5A)});
}

Bytes Cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes Fixture(const std::string& name) { return orvtest::ReadFixture(name); }

using DetectorCase = orvtest::StreamCase;

class StreamDrawingDetectors : public testing::TestWithParam<DetectorCase> {};

// Every built input answers the same in the three modes. Where a mode differs
// in how far a seek may go (the memory block bounds seeks from the start by the
// index of its last content byte; the test client lets seeks pass the end, a
// file does not), the seek lands where nothing can be read, and a failed seek
// counts as such a read.
TEST_P(StreamDrawingDetectors, AnswerTheVariantInEveryMode) {
    orvtest::ExpectStreamCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    PlotwiseDoc, StreamDrawingDetectors,
    testing::Values(
        DetectorCase{"byte 13 is 7", DetectPlotwiseDoc,
                     Document({{"PlotwiseDoc", PlotwiseStream(40, 7)}}), 7},
        DetectorCase{"byte 13 is 0", DetectPlotwiseDoc,
                     Document({{"PlotwiseDoc", PlotwiseStream(40, 0)}}), 0},
        DetectorCase{"name folds case", DetectPlotwiseDoc,
                     Document({{"Other", ToBytes("x")}, {"PLOTWISEDOC", PlotwiseStream(16, 0xC3)}}),
                     0xC3},
        DetectorCase{"stream of 14 bytes", DetectPlotwiseDoc,
                     Document({{"PlotwiseDoc", PlotwiseStream(14, 9)}}), 9},
        DetectorCase{"stream of 10 bytes", DetectPlotwiseDoc,
                     Document({{"PlotwiseDoc", PlotwiseStream(10, 0)}}), 0},
        DetectorCase{"empty stream", DetectPlotwiseDoc, Document({{"PlotwiseDoc", {}}}), 0},
        DetectorCase{"in regular sectors", DetectPlotwiseDoc,
                     Document({{"PlotwiseDoc", PlotwiseStream(5000, 3)}}), 3},
        DetectorCase{"without the stream", DetectPlotwiseDoc,
                     Document({{"PlotwiseDocs", PlotwiseStream(40, 7)}}), 0},
        DetectorCase{"only in a sub-storage", DetectPlotwiseDoc,
                     InSubStorage("PlotwiseDoc", PlotwiseStream(40, 7)), 0},
        DetectorCase{"not a compound document", DetectPlotwiseDoc, PlotwiseStream(600, 7), 0},
        DetectorCase{"3 bytes", DetectPlotwiseDoc, ToBytes("\xD0\xCF\x11"s), 0}),
    orvtest::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    Visio, StreamDrawingDetectors,
    testing::Values(
        DetectorCase{"plain version 6", DetectVisio, VisioStream(64, 6), 6},
        DetectorCase{"plain 16-bit version", DetectVisio, VisioStream(64, 0x010B), 0x010B},
        DetectorCase{"plain 28 bytes", DetectVisio, VisioStream(28, 11), 11},
        DetectorCase{"plain 27 bytes", DetectVisio, VisioStream(27, 11), 0},
        DetectorCase{"plain 26 bytes", DetectVisio, VisioStream(26, 11), 0},
        // The seek to 26 fails; the bytes at 4 and 5 (nonzero) are never taken.
        DetectorCase{"plain 10 bytes", DetectVisio, VisioStream(10, 0), 0},
        DetectorCase{"plain 4 bytes", DetectVisio, ToBytes("Visi"), 0},
        DetectorCase{"3 bytes", DetectVisio, ToBytes("Vis"), 0},
        DetectorCase{"lower case", DetectVisio, Join({ToBytes("visi"), VisioStream(60, 6)}), 0},
        DetectorCase{"in a document", DetectVisio,
                     Document({{"VisioDocument", VisioStream(200, 11)}}), 11},
        DetectorCase{"in a document, regular sectors", DetectVisio,
                     Document({{"Other", ToBytes("x")}, {"VisioDocument", VisioStream(6000, 5)}}),
                     5},
        DetectorCase{"document stream of 27 bytes", DetectVisio,
                     Document({{"VisioDocument", VisioStream(27, 11)}}), 0},
        DetectorCase{"document stream of 10 bytes", DetectVisio,
                     Document({{"VisioDocument", VisioStream(10, 0)}}), 0},
        DetectorCase{"document stream not Visi", DetectVisio,
                     Document({{"VisioDocument", Join({ToBytes("Vizi"), VisioStream(60, 6)})}}), 0},
        DetectorCase{"document without the stream", DetectVisio,
                     Document({{"VisioInformation", VisioStream(60, 6)}}), 0},
        DetectorCase{"only in a sub-storage", DetectVisio,
                     InSubStorage("VisioDocument", VisioStream(60, 6)), 0},
        DetectorCase{"compound start only", DetectVisio,
                     ToBytes("\xD0\xCF\x11\xE0"s + std::string(600, '\0')), 0}),
    orvtest::CaseName{});

// A local header signature alone, and a 40-byte "archive" that is one
// local header and nothing that the central-directory walk could follow.
const Bytes kLocal = Little32(0x04034B50);
Bytes LocalOnly() { return Join({kLocal, Bytes(36, 0x33)}); }

// size bytes whose last six bytes are an end record without a comment that
// names the central directory at directory; the central-directory entry's
// local-header field (when it fits) names local, and a local header sits at
// header (when it fits).
Bytes CentralWalk(size_t size, uint32_t directory, uint32_t local, size_t header) {
    Bytes bytes(size, 0x2E);
    Put32(bytes, size - 6, directory);
    bytes[size - 2] = bytes[size - 1] = 0;
    // The field's place as 32 bits of arithmetic would have it.
    const uint32_t field = directory + 42U;
    if (uint64_t{field} + 4 <= size - 6) Put32(bytes, field, local);
    if (header + 4 <= size - 6) Put32(bytes, header, 0x04034B50);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    ZipPackage, StreamDrawingDetectors,
    testing::Values(DetectorCase{"local header at 0", DetectZipPackage, LocalOnly(), 1},
                    DetectorCase{"4 bytes", DetectZipPackage, kLocal, 1},
                    DetectorCase{"3 bytes", DetectZipPackage, Cut(kLocal, 3), 0},
                    DetectorCase{"5 bytes", DetectZipPackage, ToBytes("PK\x05\x06\x00"s), 0},
                    // The probes at 12,784 and 100 lie beyond the end of these; only a
                    // failed place, not a failed answer.
                    DetectorCase{"behind 100 bytes", DetectZipPackage,
                                 Join({Bytes(100, 0x50), LocalOnly()}), 1},
                    DetectorCase{"behind 100 bytes, 104 in all", DetectZipPackage,
                                 Join({Bytes(100, 0x50), kLocal}), 1},
                    DetectorCase{"behind 12784 bytes", DetectZipPackage,
                                 Join({Bytes(12784, 0x50), LocalOnly()}), 1},
                    DetectorCase{"behind 12783 bytes", DetectZipPackage,
                                 Join({Bytes(12783, 0x50), LocalOnly()}), 0},
                    DetectorCase{"through the central directory", DetectZipPackage,
                                 CentralWalk(400, 300, 200, 200), 1},
                    DetectorCase{"local field names no header", DetectZipPackage,
                                 CentralWalk(400, 300, 201, 200), 0},
                    DetectorCase{"directory beyond the end", DetectZipPackage,
                                 CentralWalk(400, 0x7FFF0000, 200, 200), 0},
                    DetectorCase{"local field beyond the end", DetectZipPackage,
                                 CentralWalk(400, 360, 200, 200), 0},
                    DetectorCase{"local header beyond the end", DetectZipPackage,
                                 CentralWalk(400, 300, 5000, 200), 0},
                    DetectorCase{"local offset above 31 bits", DetectZipPackage,
                                 CentralWalk(400, 300, 0x800000C8, 200), 0},
                    // 0xFFFFFFF0 + 42 wraps to 26 in 32 bits, where the field names the
                    // header at 200: a directory offset that no position can be is no
                    // place to read.
                    DetectorCase{"directory offset wraps", DetectZipPackage,
                                 CentralWalk(400, 0xFFFFFFF0, 200, 200), 0},
                    DetectorCase{"shorter than the end record", DetectZipPackage,
                                 ToBytes("PK\x05\x06\x00"s), 0}),
    orvtest::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    WordRecords, StreamDrawingDetectors,
    testing::Values(
        DetectorCase{"kinds 9 8 10", DetectWordRecords,
                     Join({Record(0x0900, 1), Record(0x0800, 0), Record(0x0A00, 3)}), 1},
        DetectorCase{"kinds 8 9 10, low bytes set", DetectWordRecords,
                     Join({Record(0x08FF, 2), Record(0x0912, 0), Record(0x0A01, 0)}), 1},
        DetectorCase{"kinds 8 8 10", DetectWordRecords,
                     Join({Record(0x0800, 1), Record(0x0800, 0), Record(0x0A00, 3)}), 0},
        DetectorCase{"third type word ends", DetectWordRecords,
                     Join({Record(0x0800, 1), Record(0x0900, 0), Record(0xFFFF, 3)}), 0},
        DetectorCase{"third record flagged", DetectWordRecords,
                     Join({Record(0x0800, 1), Record(0x0900, 0), Record(0x8A00, 3)}), 0},
        DetectorCase{"first record flagged", DetectWordRecords,
                     Join({Record(0x8800, 1), Record(0x0900, 0), Record(0x0A00, 3)}), 0},
        DetectorCase{"kinds 8 9 11", DetectWordRecords,
                     Join({Record(0x0800, 1), Record(0x0900, 0), Record(0x0B00, 3)}), 0},
        // The data of a record is skipped, not read: read as records, the first
        // record's ten data bytes would make the walk 9 8 8.
        DetectorCase{
            "length 5 skips 14 bytes", DetectWordRecords,
            Join({Little16(0x0900), Little16(5), Little16(0x0800), Little16(0), Little16(0x0800),
                  Little16(0), Little16(0x0800), Record(0x0800, 0), Record(0x0A00, 0)}),
            1},
        DetectorCase{"third record is its type word alone", DetectWordRecords,
                     Join({Record(0x0A00, 0), Record(0x0900, 2), Little16(0x0800)}), 1},
        DetectorCase{"third type word cut", DetectWordRecords,
                     Join({Record(0x0A00, 0), Record(0x0900, 2), Bytes{0x08}}), 0},
        // The second record would begin exactly at the end of the data.
        DetectorCase{"two records", DetectWordRecords, Join({Record(0x0800, 1), Record(0x0900, 0)}),
                     0},
        DetectorCase{"second length word missing", DetectWordRecords,
                     Join({Record(0x0800, 1), Little16(0x0900)}), 0},
        DetectorCase{
            "first length beyond the end", DetectWordRecords,
            Join({Little16(0x0800), Little16(0x4000), Record(0x0900, 0), Record(0x0A00, 0)}), 0},
        DetectorCase{"first type word ends", DetectWordRecords,
                     Join({Record(0xFFFF, 0), Record(0x0900, 0), Record(0x0A00, 0)}), 0},
        DetectorCase{"3 bytes", DetectWordRecords, Bytes{0x00, 0x08, 0x00}, 0}),
    orvtest::CaseName{});

TEST(StreamDrawingDetectors, NoStreamAnswersZero) {
    for (DetectorFn detector :
         {DetectPlotwiseDoc, DetectVisio, DetectZipPackage, DetectWordRecords, DetectFlashPix}) {
        const Bytes head = kLocal;
        EXPECT_EQ(detector(head.data(), static_cast<int32_t>(head.size()), nullptr), 0);
    }
}

TEST(StreamDrawingDetectors, ThreeByteStreamAnswersZeroEverywhere) {
    for (const Bytes& bytes :
         {ToBytes("PK\x03"s), ToBytes("Vis"), ToBytes("\xD0\xCF\x11"s), Bytes{0, 8, 0}}) {
        for (InputMode mode : kModes) {
            StreamOver input(bytes, mode);
            for (DetectorFn detector : {DetectPlotwiseDoc, DetectVisio, DetectZipPackage,
                                        DetectWordRecords, DetectFlashPix}) {
                EXPECT_EQ(detector(nullptr, 0, input.get()), 0) << orvtest::InputModeName(mode);
            }
        }
    }
}

// Whether the client lets a seek pass the end or refuses it, the places past
// the end deliver nothing: the answers agree.
TEST(StreamDrawingDetectors, SeeksPastTheEndAnswerAlikeForEveryClient) {
    struct Input {
        DetectorFn detector;
        Bytes bytes;
        uint16_t expected;
    };
    const std::vector<Input> inputs = {
        {DetectVisio, VisioStream(10, 0), 0},
        {DetectVisio, VisioStream(28, 6), 6},
        {DetectZipPackage, Join({Bytes(100, 0x50), LocalOnly()}), 1},
        {DetectZipPackage, CentralWalk(400, 300, 5000, 200), 0},
        {DetectZipPackage, Join({Bytes(3, 0x50)}), 0},
        {DetectWordRecords, Join({Little16(0x0800), Little16(0x4000), Record(0x0900, 0)}), 0},
    };
    for (const Input& in : inputs) {
        for (bool allowPastEnd : {true, false}) {
            orvtest::CallbackClient client(in.bytes);
            client.allowPastEnd = allowPastEnd;
            Stream* stream = orvtest::StreamThrough(client);
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(in.detector(nullptr, 0, stream), in.expected) << allowPastEnd;
            EXPECT_EQ(client.closes, 0);
            StreamClose(stream);
        }
    }
}

// The word-record walk reads no further than its answer needs: once an opening
// record brings no kind of its own, nothing more is read. A large text file
// then costs one read of its first two bytes, not jumps to wherever its
// "length words" point.
TEST(StreamDrawingDetectors, WordRecordsStopOnceTheAnswerIsSettled) {
    struct Walk {
        std::string name;
        Bytes bytes;
        uint16_t expected;
        std::vector<int32_t> ops;  // after the open
    };
    constexpr int32_t kSeek = ORV_OP_SEEK;
    constexpr int32_t kRead = ORV_OP_READ;
    const std::vector<Walk> walks = {
        {"text", ToBytes("archive of measurements, raw\n"), 0, {kSeek, kRead}},
        {"first record flagged",
         Join({Record(0x8800, 1), Record(0x0900, 0), Record(0x0A00, 3)}),
         0,
         {kSeek, kRead}},
        {"kinds 8 8 10",
         Join({Record(0x0800, 1), Record(0x0800, 0), Record(0x0A00, 3)}),
         0,
         {kSeek, kRead, kRead, kSeek, kRead}},
        {"kinds 8 9 11",
         Join({Record(0x0800, 1), Record(0x0900, 0), Record(0x0B00, 3)}),
         0,
         {kSeek, kRead, kRead, kSeek, kRead, kRead, kSeek, kRead}},
        {"kinds 9 8 10",
         Join({Record(0x0900, 1), Record(0x0800, 0), Record(0x0A00, 3)}),
         1,
         {kSeek, kRead, kRead, kSeek, kRead, kRead, kSeek, kRead}},
    };
    for (const Walk& walk : walks) {
        orvtest::CallbackClient client(walk.bytes);
        Stream* stream = orvtest::StreamThrough(client);
        ASSERT_NE(stream, nullptr);
        client.ops.clear();
        EXPECT_EQ(DetectWordRecords(nullptr, 0, stream), walk.expected) << walk.name;
        EXPECT_EQ(client.ops, walk.ops) << walk.name;
        StreamClose(stream);
    }
}

// What the detectors do to the stream they are given: they read it, and open
// compound documents on it, but never close it; on every path, the failing
// ones included, the compound file and its inner streams are released (the
// sanitizer build's leak checker sees anything left).
TEST(StreamDrawingDetectors, NeverCloseTheGivenStream) {
    const std::vector<Bytes> inputs = {
        Document({{"PlotwiseDoc", PlotwiseStream(10, 0)}}),
        Document({{"VisioDocument", VisioStream(10, 0)}}),
        Document({{"VisioDocument", VisioStream(64, 6)}, {"PlotwiseDoc", PlotwiseStream(20, 1)}}),
        Document({{"Other", ToBytes("x")}}),
        ToBytes("\xD0\xCF\x11\xE0"s + std::string(600, '\0')),
        CentralWalk(400, 0x7FFF0000, 200, 200),
        ToBytes("Vi"),
    };
    for (const Bytes& bytes : inputs) {
        orvtest::CallbackClient client(bytes);
        Stream* stream = orvtest::StreamThrough(client);
        ASSERT_NE(stream, nullptr);
        for (DetectorFn detector : {DetectPlotwiseDoc, DetectVisio, DetectZipPackage,
                                    DetectWordRecords, DetectFlashPix}) {
            detector(nullptr, 0, stream);
            EXPECT_EQ(client.closes, 0);
            EXPECT_TRUE(orvtest::PresentsFromTheStart(stream, bytes));
        }
        // Still the client's open stream.
        uint8_t first = 0;
        EXPECT_EQ(StreamSeek(stream, 0, 0), 0);
        EXPECT_EQ(StreamRead(stream, &first, 1), 1);
        EXPECT_EQ(first, bytes[0]);
        StreamClose(stream);
        EXPECT_EQ(client.closes, 1);
    }
}

TEST(StreamDrawingDetectors, RequestsMatchTheirVariants) {
    const Bytes plotwise = Document({{"PlotwiseDoc", PlotwiseStream(40, 7)}});
    EXPECT_EQ(orvtest::GetInstalledType(plotwise, {0x0600}), 0);
    EXPECT_EQ(orvtest::GetInstalledType(plotwise, {0x0601, 0x0607}), 1);
    EXPECT_EQ(orvtest::GetInstalledType(Document({{"PlotwiseDoc", PlotwiseStream(40, 0)}}),
                                        {0x0600, 0x0607, 0x0600}),
              ORV_NO_MATCH);
    const Bytes visio = Document({{"VisioDocument", VisioStream(64, 6)}});
    EXPECT_EQ(orvtest::GetInstalledType(visio, {0x1D05, 0x1D06}), 1);
    EXPECT_EQ(orvtest::GetInstalledType(VisioStream(64, 11), {0x1D00}), 0);
    EXPECT_EQ(orvtest::GetInstalledType(LocalOnly(), {0x1F02, 0x1F01}), 1);
    const Bytes words = Join({Record(0x0900, 1), Record(0x0800, 0), Record(0x0A00, 3)});
    EXPECT_EQ(orvtest::GetInstalledType(words, {0x2202, 0x2200}), 1);
}

// Archives written by zip, and office documents (ZIP packages) written by an
// office suite: the detector's answer and the whole default walk, in every mode.
struct FixtureCase {
    std::string name;
    std::string file;
    uint16_t zip;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class ZipFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(ZipFixtures, AnswerAlikeInEveryMode) {
    const FixtureCase& c = GetParam();
    const Bytes bytes = Fixture(c.file);
    ASSERT_FALSE(bytes.empty());
    for (InputMode mode : kModes) {
        StreamOver input(bytes, mode);
        EXPECT_EQ(DetectZipPackage(nullptr, 0, input.get()), c.zip) << orvtest::InputModeName(mode);
        EXPECT_EQ(DetectWordRecords(nullptr, 0, input.get()), 0);
        EXPECT_EQ(DetectVisio(nullptr, 0, input.get()), 0);
    }
    const orvtest::ModeAnswers answers = orvtest::GetFileTypeInAllModes(bytes);
    EXPECT_EQ(answers.memory, answers.file);
    EXPECT_EQ(answers.callback, answers.file);
    // Behind a prefix of text, an earlier request of the walk (a text format)
    // may take the file first; without one the walk reaches the ZIP request.
    if (c.file.find("prefix") == std::string::npos) {
        EXPECT_EQ(answers.file, 0x1F00);
    }
    if (c.zip == 0) {
        EXPECT_NE(answers.file, 0x1F00);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Real, ZipFixtures,
    testing::Values(FixtureCase{"tiny", "zip/tiny.zip", 1},
                    FixtureCase{"comment", "zip/comment.zip", 1},
                    // Found at the fixed place 100, though the comment hides the end record.
                    FixtureCase{"prefix 100 with comment", "zip/prefix100-comment.zip", 1},
                    // Offsets moved by the prefix: found through the central directory.
                    FixtureCase{"prefix 3000", "zip/prefix3000.zip", 1},
                    FixtureCase{"prefix 3000 with comment", "zip/prefix3000-comment.zip", 0},
                    // The archive's own offsets: the central directory is read 3000 bytes
                    // too early, in the prefix.
                    FixtureCase{"prefix 3000 unadjusted", "zip/prefix3000-unadjusted.zip", 0},
                    FixtureCase{"opendocument text", "office/tiny.odt", 1},
                    FixtureCase{"ooxml document", "office/tiny.docx", 1}),
    orvtest::CaseName{});

// The fixtures with a prefix of 12,784 bytes: found at the second fixed place,
// with or without a comment.
TEST(ZipFixturesBuilt, BehindTheLoaderPrefix) {
    for (const char* file : {"zip/tiny.zip", "zip/comment.zip"}) {
        const Bytes bytes = Join({Bytes(12784, 0x4C), Fixture(file)});
        for (InputMode mode : kModes) {
            StreamOver input(bytes, mode);
            EXPECT_EQ(DetectZipPackage(nullptr, 0, input.get()), 1) << file;
        }
        // One byte more, and a comment hides the end record.
        const Bytes shifted = Join({Bytes(12785, 0x4C), Fixture(file)});
        StreamOver input(shifted, InputMode::kFile);
        EXPECT_EQ(DetectZipPackage(nullptr, 0, input.get()), 0) << file;
    }
}

// The shared corpus: the answers that follow from the rules for each file,
// worked out from each file's bytes (and, for the compound documents, the
// streams that another reader lists in them).
struct CorpusExpectation {
    const char* file;
    uint16_t zip;
    uint16_t visio;
};

TEST(StreamDrawingCorpus, ArchivesAndVisioDrawings) {
    const auto corpus = orvtest::SharedCorpus();
    if (corpus.empty()) GTEST_SKIP() << "no shared corpus";
    const CorpusExpectation expectations[] = {
        {"zip/app-metadata.apk", 1, 0},
        {"zip/droste.zip", 1, 0},
        {"zip/filecomment.zip", 1, 0},
        // A header before the archive, and offsets counted from the archive's
        // start.
        {"zip/fixture.crx", 0, 0},
        {"zip/fixture.epub", 1, 0},
        {"zip/fixture.zip", 1, 0},
        {"zip/jar_in_zip.zip", 1, 0},
        // Opens with the spanning marker, not a local header.
        {"zip/test-documents-spanned.zip", 0, 0},
        {"zip/testZIP_corrupted_oom.zip", 1, 0},
        {"zip/testZipEncrypted.zip", 1, 0},
        {"zip/volumecomment.zip", 1, 0},
        {"zip/zip64.zip", 1, 0},
        {"zip/zipflinger.apk", 1, 0},
        {"docx/docx.docx", 1, 0},
        {"docx/fixture-office365.docx", 1, 0},
        {"docx/fixture.docx", 1, 0},
        {"pptx/fixture.ppsx", 1, 0},
        {"pptx/fixture.pptx", 1, 0},
        {"pptx/pptx.pptx", 1, 0},
        {"xlsx/fixture.xlsx", 1, 0},
        {"xlsx/xlsx.xlsx", 1, 0},
        {"odf/fixture.odg", 1, 0},
        {"odf/fixture.odt", 1, 0},
        {"vsdx/clusterfuzz-testcase-minimized-POIVisioFuzzer-4537225637134336.vsd", 1, 0},
        {"vsdx/fixture-vsdx.vsdx", 1, 0},
        {"vsdx/test.vsdx", 1, 0},
        {"vsd/44501.vsd", 0, 6},
        {"vsd/NegativeChunkLength2.vsd", 0, 11},
        {"vsd/ShortChunk1.vsd", 0, 11},
        {"vsd/SimpleMacro.vsd", 0, 11},
        {"vsd/Test_Visio-Some_Random_Text.vsd", 0, 11},
        {"vsd/v5_Connection_Types.vsd", 0, 5},
        {"vsd/v6-non-utf16le.vsd", 0, 6},
        {"vsd/visio_with_embeded.vsd", 0, 11},
        {"fpx/input_bw_one_band.fpx", 0, 0},
    };
    int checked = 0;
    for (const CorpusExpectation& e : expectations) {
        const auto path = corpus / e.file;
        if (!std::filesystem::exists(path)) continue;
        std::ifstream in(path, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (InputMode mode : kModes) {
            StreamOver input(bytes, mode);
            EXPECT_EQ(DetectZipPackage(nullptr, 0, input.get()), e.zip)
                << e.file << " " << orvtest::InputModeName(mode);
            EXPECT_EQ(DetectVisio(nullptr, 0, input.get()), e.visio)
                << e.file << " " << orvtest::InputModeName(mode);
            EXPECT_EQ(DetectPlotwiseDoc(nullptr, 0, input.get()), 0) << e.file;
            EXPECT_EQ(DetectWordRecords(nullptr, 0, input.get()), 0) << e.file;
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the corpus archives or drawings";
}

// Every file of the corpus, damaged compound documents included, gives each
// detector the same answer in the three modes, and leaves nothing open.
TEST(StreamDrawingCorpus, EveryFileAnswersAlikeInEveryMode) {
    const auto corpus = orvtest::SharedCorpus();
    if (corpus.empty()) GTEST_SKIP() << "no shared corpus";
    std::ifstream sources(corpus / "SOURCES.tsv");
    std::string line;
    std::getline(sources, line);  // the column names
    while (std::getline(sources, line)) {
        const std::string file = line.substr(0, line.find('\t'));
        std::ifstream in(corpus / file, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        for (DetectorFn detector : {DetectPlotwiseDoc, DetectVisio, DetectZipPackage,
                                    DetectWordRecords, DetectFlashPix}) {
            uint16_t answers[3] = {};
            for (int k = 0; k < 3; ++k) {
                StreamOver input(bytes, kModes[k]);
                answers[k] = detector(nullptr, 0, input.get());
            }
            EXPECT_EQ(answers[1], answers[0]) << file;
            EXPECT_EQ(answers[2], answers[0]) << file;
        }
    }
}

}  // namespace
}  // namespace orv
