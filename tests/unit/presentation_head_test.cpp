// Presentation head detectors: each signature at its minimum head length and
// one byte short of it, the order of the two DcFe signatures, and the case rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using namespace std::string_literals;

using PresentationCase = orvtest::HeadCase;

// Runs four signature detectors over short heads, first from a table of heads that just fit, fall
// one byte short or differ in one detail, then over all 256 one-byte heads. The last two tests go
// through the lookup functions instead, one with a list of requested codes and one with the
// default list, to show how a detector's variant becomes an answer.
class PresentationHeads : public testing::TestWithParam<PresentationCase> {};

TEST_P(PresentationHeads, AnswersTheVariantReadingOnlyTheHead) {
    orvtest::ExpectHeadCase(GetParam());
}

// Eight bytes that have to start at offset 4, so the shortest match is 4 + 8 = 12 bytes. The 0x04
// then lies at offset 10, the byte that one row changes to 3.
const std::string kDebr = "DEBR@\x00\x04\x00"s;

// The "dcfe mixed" row joins the third byte of one signature to the fourth of the other, so it
// fails if the two bytes are tested separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentationHeads,
    testing::Values(PresentationCase{"debr 12 bytes", DetectDebr, "\xFF\x00\x7F\x01"s + kDebr, 1},
                    PresentationCase{"debr longer head", DetectDebr, "abcd" + kDebr + "more", 1},
                    PresentationCase{"debr 11 bytes", DetectDebr, "abcd" + kDebr.substr(0, 7), 0},
                    PresentationCase{"debr 3 at byte 10", DetectDebr, "abcdDEBR@\x00\x03\x00"s, 0},
                    PresentationCase{"debr at 0", DetectDebr, kDebr + "abcd", 0},
                    PresentationCase{"debr small letters", DetectDebr, "abcddebr@\x00\x04\x00"s, 0},
                    PresentationCase{"dcfe first", DetectDcFe, "\xDC\xFE\xD2\x01", 1},
                    PresentationCase{"dcfe second", DetectDcFe, "\xDC\xFE\x18\x02more", 2},
                    PresentationCase{"dcfe neither", DetectDcFe, "\xDC\xFE\x00\x00"s, 0},
                    PresentationCase{"dcfe mixed", DetectDcFe, "\xDC\xFE\xD2\x02", 0},
                    PresentationCase{"dcfe 3 bytes", DetectDcFe, "\xDC\xFE\xD2", 0},
                    PresentationCase{"show", DetectShow, "SHOW", 1},
                    PresentationCase{"show small letters", DetectShow, "show", 0},
                    PresentationCase{"show 3 bytes", DetectShow, "SHO", 0},
                    PresentationCase{"hgb1", DetectHgb1, "HGB1", 1},
                    PresentationCase{"hgb3 is not hgb1", DetectHgb1, "HGB3", 0},
                    PresentationCase{"hgb1 3 bytes", DetectHgb1, "HGB", 0}),
    orvtest::CaseName());

TEST(PresentationHeads, NoDetectorAcceptsAOneByteHead) {
    for (DetectorFn detector : {DetectDebr, DetectDcFe, DetectShow, DetectHgb1}) {
        for (int value = 0; value < 256; ++value) {
            EXPECT_EQ(
                orvtest::DetectOnExactHead(detector, std::string(1, static_cast<char>(value))), 0);
        }
    }
}

// The answer is a position in the request list. A code ending in 00 accepts either variant, so
// variant 1 meets 0xE200 and 0xE201 but not 0xE202.
TEST(PresentationHeads, DcFeVariantsMeetTheirRequests) {
    const auto first = orvtest::ToBytes("\xDC\xFE\xD2\x01");
    EXPECT_EQ(orvtest::GetInstalledType(first, {0xE200}), 0);
    EXPECT_EQ(orvtest::GetInstalledType(first, {0xE201}), 0);
    EXPECT_EQ(orvtest::GetInstalledType(first, {0xE202}), 0xFFFF);
    const auto second = orvtest::ToBytes("\xDC\xFE\x18\x02");
    EXPECT_EQ(orvtest::GetInstalledType(second, {0xE201, 0xE202}), 1);
}

TEST(PresentationHeads, DefaultListAnswersTheFamilies) {
    EXPECT_EQ(orvtest::GetFileTypeInAllModes(orvtest::ToBytes("\0\0\0\0DEBR@\0\4\0"s)).memory,
              0xE100);
    // These bytes are variant 2, yet the default list answers the family code 0xE200 and not
    // 0xE202.
    EXPECT_EQ(orvtest::GetFileTypeInAllModes(orvtest::ToBytes("\xDC\xFE\x18\x02")).file, 0xE200);
    EXPECT_EQ(orvtest::GetFileTypeInAllModes(orvtest::ToBytes("SHOW")).callback, 0xE400);
    EXPECT_EQ(orvtest::GetFileTypeInAllModes(orvtest::ToBytes("HGB1")).memory, 0xE500);
}

}  // namespace
}  // namespace orv
