// The detection loop, driven with a detector table of the test's own: how
// requests are walked and matched, what detectors receive, and what every
// way out releases.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "api/detection.h"
#include "api/registry.h"
#include "stream/stream.h"
#include "support/cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;

// What the fake detectors saw, reset by each test.
struct Calls {
    std::vector<uint16_t> families;
    int32_t headLength = -1;
    std::vector<uint8_t> head;
    bool streamGiven = false;
    uint16_t answerA = 0;
    uint16_t answerB = 0;
    bool blockStillLocked = false;
    HGLOBAL block = nullptr;
};
Calls calls;

uint16_t FakeHeadA(const uint8_t* head, int32_t length, Stream* stream) {
    calls.families.push_back(0x4100);
    calls.headLength = length;
    calls.head.assign(head, head + length);
    calls.streamGiven = stream != nullptr;
    if (calls.block != nullptr) {
        GlobalLock(calls.block);
        calls.blockStillLocked = GlobalUnlock(calls.block) != 0;
    }
    return calls.answerA;
}

uint16_t FakeStreamB(const uint8_t* head, int32_t length, Stream* stream) {
    calls.families.push_back(0x4200);
    calls.streamGiven = stream != nullptr && head == nullptr && length == 0;
    // Reads as a stream detector does: positions the stream, then reads.
    uint8_t byte = 0;
    StreamSeek(stream, 0, 0);
    StreamRead(stream, &byte, 1);
    return calls.answerB;
}

uint16_t FakeNeverCalled(const uint8_t*, int32_t, Stream*) {
    calls.families.push_back(0x4300);
    return 1;
}

constexpr std::array<DetectorEntry, 4> kTable = {{
    {0x4100, FakeHeadA, 0},
    {0x4200, FakeStreamB, 1},
    {0x4300, FakeNeverCalled, 0},
    {0x4300, FakeNeverCalled, 0},
}};

class DetectionLoop : public testing::Test {
protected:
    void SetUp() override { calls = Calls{}; }

    uint16_t Run(const Bytes& list, const Bytes& content, int32_t length = -1) {
        orvtest::MemoryBlock block(content);
        calls.block = block.handle();
        const uint16_t answer = DetectionRun(
            kTable, nullptr, list.data(), length < 0 ? static_cast<int32_t>(list.size()) : length,
            block.value(), nullptr);
        // The call locked the block once and unlocked it on its way out.
        EXPECT_EQ(GlobalUnlock(block.handle()), 0);
        calls.block = nullptr;
        return answer;
    }
};

TEST_F(DetectionLoop, NoListMeansNoMatchWithoutTouchingTheInput) {
    orvtest::CallbackClient client(Bytes{1, 2, 3});
    const Bytes list = orvtest::RequestList({{4, 0x4100}});
    EXPECT_EQ(DetectionRun(kTable, nullptr, nullptr, 4, client.value(),
                           &orvtest::CallbackClient::Callback),
              ORV_NO_MATCH);
    EXPECT_EQ(DetectionRun(kTable, nullptr, list.data(), 0, client.value(),
                           &orvtest::CallbackClient::Callback),
              ORV_NO_MATCH);
    EXPECT_EQ(DetectionRun(kTable, nullptr, list.data(), -4, client.value(),
                           &orvtest::CallbackClient::Callback),
              ORV_NO_MATCH);
    EXPECT_TRUE(client.ops.empty());
}

struct MatchCase {
    const char* name;
    uint16_t request;
    uint16_t answer;
    bool matches;
};

class Matching : public DetectionLoop, public testing::WithParamInterface<MatchCase> {};

TEST_P(Matching, JudgesTheAnswerAgainstTheVariant) {
    const MatchCase& c = GetParam();
    calls.answerA = c.answer;
    const Bytes list = orvtest::RequestList({{4, c.request}});
    EXPECT_EQ(Run(list, Bytes{1, 2, 3}), c.matches ? 0 : ORV_NO_MATCH);
}

INSTANTIATE_TEST_SUITE_P(Cases, Matching,
                         testing::Values(MatchCase{"any variant", 0x4100, 5, true},
                                         MatchCase{"same variant", 0x4105, 5, true},
                                         MatchCase{"other variant", 0x4106, 5, false},
                                         MatchCase{"answer 0", 0x4100, 0, false},
                                         MatchCase{"fffe any", 0x4100, 0xFFFE, true},
                                         MatchCase{"fffe variant fe", 0x41FE, 0xFFFE, false},
                                         MatchCase{"ffff any", 0x4100, 0xFFFF, true},
                                         MatchCase{"ffff variant ff", 0x41FF, 0xFFFF, false}),
                         orvtest::CaseName());

TEST_F(DetectionLoop, PositionsCountRecordsNotBytes) {
    calls.answerB = 1;
    const Bytes list = orvtest::RequestList({{6, 0x4100}, {4, 0x4700}, {8, 0x4200}});
    EXPECT_EQ(Run(list, Bytes{9}), 2);
    // The family without a row was skipped without a call.
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4100, 0x4200}));
}

TEST_F(DetectionLoop, OnlyPositionsUpTo0xFFFEAreTried) {
    // 0xFFFF is no match, so position 0xFFFE is the last that can be
    // answered: a match there answers it, and the records after it are never
    // tried (once they answered 0xFFFF and, a record later, 0).
    calls.answerB = 1;
    std::vector<std::pair<uint16_t, uint16_t>> records(65537, {4, 0x4700});
    records[65536] = {4, 0x4200};
    EXPECT_EQ(Run(orvtest::RequestList(records), Bytes{9}), ORV_NO_MATCH);
    records[65535] = {4, 0x4200};
    EXPECT_EQ(Run(orvtest::RequestList(records), Bytes{9}), ORV_NO_MATCH);
    EXPECT_TRUE(calls.families.empty());
    records[65534] = {4, 0x4200};
    EXPECT_EQ(Run(orvtest::RequestList(records), Bytes{9}), 0xFFFE);
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4200}));
}

TEST_F(DetectionLoop, ARecordOfLengthZeroEndsTheWalkAfterBeingTried) {
    calls.answerB = 1;
    EXPECT_EQ(Run(orvtest::RequestList({{0, 0x4100}, {4, 0x4200}}), Bytes{9}), ORV_NO_MATCH);
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4100}));
    calls = Calls{};
    calls.answerA = 1;
    EXPECT_EQ(Run(orvtest::RequestList({{0, 0x4100}}), Bytes{9}), 0);
}

TEST_F(DetectionLoop, TheListLengthBoundsTheWalk) {
    // Family A answers 5: a record of it with variant 5 would match.
    calls.answerA = 5;
    const Bytes list = orvtest::RequestList({{4, 0x4106}, {4, 0x4200}, {4, 0x4105}});
    // Exactly two records: the third is never read.
    EXPECT_EQ(Run(list, Bytes{9}, 8), ORV_NO_MATCH);
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4100, 0x4200}));
    // A length that ends inside the third record still has it tried, and
    // nothing after it.
    calls = Calls{};
    calls.answerA = 5;
    const Bytes longer = orvtest::RequestList({{4, 0x4106}, {4, 0x4107}, {4, 0x4200}, {4, 0x4105}});
    EXPECT_EQ(Run(longer, Bytes{9}, 10), ORV_NO_MATCH);
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4100, 0x4200}));
}

// A family's detector runs once per call, for the first record that names
// it; the later records of the family judge its answer against their own
// variant. A client sees the operations of that one run only.
TEST_F(DetectionLoop, AFamilyNamedAgainReusesItsFirstAnswer) {
    calls.answerA = 5;
    calls.answerB = 3;
    const Bytes list = orvtest::RequestList(
        {{4, 0x4106}, {4, 0x4202}, {4, 0x4107}, {4, 0x4204}, {4, 0x4203}, {4, 0x4105}});
    EXPECT_EQ(Run(list, Bytes{9}), 4);
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4100, 0x4200}));

    calls = Calls{};
    calls.answerB = 3;
    orvtest::CallbackClient client(Bytes{5, 6, 7});
    const Bytes streams = orvtest::RequestList({{4, 0x4201}, {4, 0x4202}, {4, 0x4200}});
    EXPECT_EQ(DetectionRun(kTable, nullptr, streams.data(), 12, client.value(),
                           &orvtest::CallbackClient::Callback),
              2);
    EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4200}));
    // Open, the head (size, start, read), one run of B (seek, read), close.
    EXPECT_EQ(client.ops, (std::vector<int32_t>{1, 4, 4, 2, 4, 2, 5}));
}

TEST_F(DetectionLoop, TheFirstOfTwoRowsWithOneKeyServesTheFamily) {
    const Bytes list = orvtest::RequestList({{4, 0x4300}});
    EXPECT_EQ(Run(list, Bytes{9}), 0);
    EXPECT_EQ(calls.families.size(), 1u);
}

struct HeadCase {
    const char* name;
    size_t size;
    int32_t headLength;
};

class HeadLength : public DetectionLoop, public testing::WithParamInterface<HeadCase> {};

TEST_P(HeadLength, IsTheSizeCappedAt2000) {
    const HeadCase& c = GetParam();
    Bytes content(c.size);
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k % 251 + 1);
    orvtest::TempFile file(content);
    const Bytes list = orvtest::RequestList({{4, 0x4100}, {4, 0x4200}});
    EXPECT_EQ(DetectionRun(kTable, file.path().c_str(), list.data(), 8, 0, nullptr), ORV_NO_MATCH);
    if (c.headLength == 0) {
        // No head: the head detector is not called, the stream detector is.
        EXPECT_EQ(calls.families, (std::vector<uint16_t>{0x4200}));
        return;
    }
    EXPECT_EQ(calls.headLength, c.headLength);
    EXPECT_TRUE(std::equal(calls.head.begin(), calls.head.end(), content.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadLength,
                         testing::Values(HeadCase{"empty", 0, 0}, HeadCase{"one byte", 1, 1},
                                         HeadCase{"1999 bytes", 1999, 1999},
                                         HeadCase{"2000 bytes", 2000, 2000},
                                         HeadCase{"5000 bytes", 5000, 2000}),
                         orvtest::CaseName());

TEST_F(DetectionLoop, DetectorsGetTheHeadOrTheStreamNeverBoth) {
    calls.answerA = 0;
    Run(orvtest::RequestList({{4, 0x4100}}), Bytes{1, 2, 3});
    EXPECT_FALSE(calls.streamGiven);
    EXPECT_TRUE(calls.blockStillLocked);  // the block is locked while the walk runs
    calls = Calls{};
    Run(orvtest::RequestList({{4, 0x4200}}), Bytes{1, 2, 3});
    EXPECT_TRUE(calls.streamGiven);
}

TEST_F(DetectionLoop, APathWinsOverAMemoryBlock) {
    calls.answerA = 0;
    orvtest::TempFile file(Bytes{7, 7, 7, 7});
    orvtest::MemoryBlock block(Bytes{1, 2});
    const Bytes list = orvtest::RequestList({{4, 0x4100}});
    DetectionRun(kTable, file.path().c_str(), list.data(), 4, block.value(), nullptr);
    EXPECT_EQ(calls.head, (Bytes{7, 7, 7, 7}));
    EXPECT_EQ(GlobalUnlock(block.handle()), 0);  // never locked
}

TEST_F(DetectionLoop, TheCallbackReceivesPathAndMemoryUnchanged) {
    orvtest::CallbackClient client(Bytes{5, 6, 7});
    const Bytes list = orvtest::RequestList({{4, 0x4100}});
    DetectionRun(kTable, "named/path", list.data(), 4, client.value(),
                 &orvtest::CallbackClient::Callback);
    EXPECT_EQ(client.openPath, "named/path");
    EXPECT_EQ(client.openHandle, client.value());
    EXPECT_EQ(calls.head, (Bytes{5, 6, 7}));
    // Open, the size from the end, back to the start, the head, close.
    EXPECT_EQ(client.ops, (std::vector<int32_t>{1, 4, 4, 2, 5}));
}

TEST_F(DetectionLoop, CallbackFailures) {
    const Bytes list = orvtest::RequestList({{4, 0x4100}, {4, 0x4200}});
    {
        orvtest::CallbackClient client(Bytes{5, 6, 7});
        client.refuseOpen = true;
        EXPECT_EQ(DetectionRun(kTable, nullptr, list.data(), 8, client.value(),
                               &orvtest::CallbackClient::Callback),
                  ORV_NO_MATCH);
        EXPECT_EQ(client.ops, (std::vector<int32_t>{1}));
        EXPECT_TRUE(calls.families.empty());
    }
    {
        // Failing reads leave the head zero-filled at its full length.
        orvtest::CallbackClient client(Bytes{5, 6, 7});
        client.failReads = true;
        DetectionRun(kTable, nullptr, list.data(), 8, client.value(),
                     &orvtest::CallbackClient::Callback);
        EXPECT_EQ(calls.head, (Bytes{0, 0, 0}));
        EXPECT_EQ(client.closes, 1);
    }
}

TEST_F(DetectionLoop, InputsThatCannotBeOpenedAnswerNoMatch) {
    const Bytes list = orvtest::RequestList({{4, 0x4200}});
    calls.answerB = 1;
    EXPECT_EQ(DetectionRun(kTable, nullptr, list.data(), 4, 0, nullptr), ORV_NO_MATCH);
    EXPECT_EQ(DetectionRun(kTable, "", list.data(), 4, 0, nullptr), ORV_NO_MATCH);
    EXPECT_EQ(DetectionRun(kTable, "/nonexistent/orvtype", list.data(), 4, 0, nullptr),
              ORV_NO_MATCH);
    EXPECT_TRUE(calls.families.empty());
}

TEST(DefaultRequestList, IsTheTableOfCodesAsRecords) {
    // The order of preference, written out once more on its own: the table
    // of types makes the list, and this copy pins what it must make.
    constexpr std::array<uint16_t, 78> kOrder = {
        0x6100, 0x7000, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600, 0x6F00, 0x6700, 0x6800,
        0x6900, 0x7400, 0x7500, 0x6B00, 0x6C00, 0x6D00, 0x6E00, 0x7100, 0x7200, 0x0103,
        0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0200, 0x0305, 0x0307, 0x0400, 0x2200,
        0x0500, 0x0600, 0x1C00, 0x070A, 0x070C, 0x070D, 0x070E, 0x0800, 0x0900, 0x0A00,
        0x0B00, 0x0C00, 0x0D00, 0x0D00, 0x0E00, 0x0E00, 0x0F00, 0x2006, 0x1000, 0x1100,
        0x1300, 0x1400, 0x1500, 0x1600, 0x1800, 0x1800, 0x1900, 0x1A00, 0x1B01, 0x1B02,
        0x1B07, 0xE100, 0xE200, 0xE302, 0xE303, 0xE304, 0xE305, 0xE307, 0xE308, 0x2100,
        0xE400, 0xE500, 0xE600, 0x1D00, 0x1F00, 0x6A00, 0x7300, 0x1200,
    };
    EXPECT_EQ(DefaultRequestCodes, kOrder);
    ASSERT_EQ(DefaultRequestList.size(), 312u);
    for (size_t k = 0; k < DefaultRequestCodes.size(); ++k) {
        EXPECT_EQ(DefaultRequestList[4 * k], 4);
        EXPECT_EQ(DefaultRequestList[4 * k + 1], 0);
        EXPECT_EQ(DefaultRequestList[4 * k + 2] | (DefaultRequestList[4 * k + 3] << 8),
                  DefaultRequestCodes[k]);
        // Every default family has its row.
        EXPECT_NE(DetectorTableLookup(DetectorTable, DefaultRequestCodes[k]), nullptr);
    }
}

TEST(DefaultRequestList, StepsFollowTheListAndTheTable) {
    ASSERT_EQ(DefaultRequestSteps.size(), DefaultRequestCodes.size());
    for (size_t k = 0; k < DefaultRequestCodes.size(); ++k) {
        const uint16_t code = DefaultRequestCodes[k];
        EXPECT_EQ(DefaultRequestSteps[k].code, code) << k;
        EXPECT_EQ(DefaultRequestSteps[k].row, DetectorTableLookup(DetectorTable, code)) << k;
        bool earlier = false;
        for (size_t j = 0; j < k; ++j) earlier |= (DefaultRequestCodes[j] >> 8) == (code >> 8);
        EXPECT_EQ(DefaultRequestSteps[k].firstOfFamily, !earlier) << k;
    }
}

// ORVGetFileType walks its steps; a copy of the same list goes through the
// walk of any list. Both answer alike and issue the same operations.
TEST(DefaultRequestList, TheBuiltInWalkIsTheWalkOfItsCopy) {
    const Bytes list(DefaultRequestList.begin(), DefaultRequestList.end());
    const auto* requests = reinterpret_cast<const ORVTypeRequest*>(list.data());
    const auto length = static_cast<int32_t>(list.size());
    int inputs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(ORVTYPE_SOURCE_DIR) / "tests/fixtures")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        orvtest::CallbackClient builtIn(bytes);
        orvtest::CallbackClient copy(bytes);
        const uint16_t code =
            ORVGetFileType(0, nullptr, builtIn.value(), &orvtest::CallbackClient::Callback);
        const uint16_t position = ORVGetFileTypeInstalled(
            0, nullptr, requests, length, copy.value(), &orvtest::CallbackClient::Callback);
        const uint16_t expected =
            position == ORV_NO_MATCH ? ORV_NO_MATCH : DefaultRequestCodes[position];
        EXPECT_EQ(code, expected) << entry.path();
        EXPECT_EQ(builtIn.ops, copy.ops) << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 20);
}

TEST(DetectorTable, ServesFiftyNineFamiliesWithEightStreamRows) {
    std::vector<uint16_t> families;
    int streamRows = 0;
    for (const DetectorEntry& entry : DetectorTable) {
        EXPECT_EQ(entry.familyKey & 0xFF, 0);
        if (std::find(families.begin(), families.end(), entry.familyKey) == families.end()) {
            families.push_back(entry.familyKey);
        }
        streamRows += entry.needsStream != 0 ? 1 : 0;
    }
    EXPECT_EQ(families.size(), 59u);
    EXPECT_EQ(streamRows, 8);
    for (uint16_t missing : {0x1700, 0x1E00, 0x7600}) {
        EXPECT_EQ(DetectorTableLookup(DetectorTable, missing), nullptr);
    }
}

TEST(GetFileType, MapsTheAnsweredPositionToItsCode) {
    // A request for the reserved family never matches; a bitmap is its code.
    EXPECT_EQ(orvtest::GetInstalledType(orvtest::ToBytes("BM...."), {0x0400, 0x6100}), 1);
    const auto answers = orvtest::GetFileTypeInAllModes(orvtest::ToBytes("BM...."));
    EXPECT_EQ(answers.file, 0x6100);
    EXPECT_EQ(answers.memory, 0x6100);
    EXPECT_EQ(answers.callback, 0x6100);
    EXPECT_EQ(ORVGetFileType(0, "/nonexistent/orvtype", 0, nullptr), ORV_NO_MATCH);
    const auto empty = orvtest::GetFileTypeInAllModes(Bytes{});
    EXPECT_EQ(empty.file, ORV_NO_MATCH);
    EXPECT_EQ(empty.memory, ORV_NO_MATCH);
    EXPECT_EQ(empty.callback, ORV_NO_MATCH);
}

}  // namespace
}  // namespace orv
