// The CGM detector: the element that follows BEGIN METAFILE in a binary
// metafile, the clear-text keyword and the character-encoding opcode.
#include <gtest/gtest.h>

#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using namespace std::string_literals;

struct CgmCase {
    const char* name;
    std::string head;
    uint16_t expected;
};

uint16_t Detect(const std::string& text) {
    // An exact-size copy, so that a read past the head is a sanitizer error.
    const Bytes head(text.begin(), text.end());
    return DetectCgm(head.data(), static_cast<int32_t>(head.size()), nullptr);
}

// BEGIN METAFILE with a 2-byte parameter list, then its parameters.
const std::string kBegin = "\x00\x22"s + "ab";
// An element header of the class and id with no parameters.
std::string Element(int elementClass, int elementId) {
    const int word = elementClass << 12 | elementId << 5;
    return {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
}

class Cgm : public testing::TestWithParam<CgmCase> {};

TEST_P(Cgm, AnswersTheVariant) { EXPECT_EQ(Detect(GetParam().head), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Binary, Cgm,
    testing::Values(CgmCase{"metafile version", kBegin + "\x10\x22", 1},
                    CgmCase{"begin picture", kBegin + Element(0, 3), 1},
                    // Three parameter bytes and a pad byte; read unpadded, the header
                    // would be 0x22 0xFF, class 2 id 23.
                    CgmCase{"odd length padded", "\x00\x23"s + "abc" + "\x00"s + "\x10\x22", 1},
                    CgmCase{"odd length not padded", "\x00\x23"s + "abc" + "\x22\xFF", 0},
                    CgmCase{"no-ops skipped", kBegin + "\x00\x00\x00\x00"s + "\x10\x22", 1},
                    CgmCase{"no-op with parameters", kBegin + "\x00\x03xyz\x00"s + "\x10\x22", 1},
                    CgmCase{"delimiter 6", kBegin + Element(0, 6), 1},
                    CgmCase{"delimiter 7", kBegin + Element(0, 7), 0},
                    CgmCase{"begin metafile again", kBegin + Element(0, 1), 1},
                    CgmCase{"descriptor 23", kBegin + Element(1, 23), 1},
                    CgmCase{"descriptor 24", kBegin + Element(1, 24), 0},
                    CgmCase{"picture descriptor 19", kBegin + Element(2, 19), 1},
                    CgmCase{"picture descriptor 20", kBegin + Element(2, 20), 0},
                    CgmCase{"class 3", kBegin + Element(3, 0), 0},
                    CgmCase{"class 5", kBegin + Element(5, 1), 0},
                    CgmCase{"escape 1", kBegin + Element(6, 1), 1},
                    CgmCase{"escape 2", kBegin + Element(6, 2), 0},
                    CgmCase{"external 2", kBegin + Element(7, 2), 1},
                    CgmCase{"external 3", kBegin + Element(7, 3), 0},
                    CgmCase{"class 15", kBegin + Element(15, 0), 0},
                    CgmCase{"long form begin",
                            "\x00\x3F\x00\x10"s + std::string(16, 'p') + "\x10\x22", 1},
                    CgmCase{"long form begin odd",
                            "\x00\x3F\x00\x11"s + std::string(17, 'p') + "\x00"s + "\x10\x22", 1},
                    CgmCase{"long form next", kBegin + "\x10\x3F\x00\x02xy"s, 1},
                    // The partition flag makes the length 32768 or more: unusable.
                    CgmCase{"partition flag next", kBegin + "\x10\x3F\x80\x10"s, 0},
                    CgmCase{"long form 1999 begin",
                            "\x00\x3F\x07\xCF"s + std::string(1999, 'p') + "\x00"s + "\x10\x22", 1},
                    CgmCase{"long form 2000 begin",
                            "\x00\x3F\x07\xD0"s + std::string(2000, 'p') + "\x10\x22", 0},
                    CgmCase{"unusable no-op", kBegin + "\x00\x1F\x07\xD0"s + "\x10\x22", 0},
                    // The walk stops where the head ends; no evidence is no match.
                    CgmCase{"head ends in parameters", "\x00\x22\x01"s, 0},
                    CgmCase{"head ends after parameters", kBegin, 0},
                    CgmCase{"head ends in header", kBegin + "\x10", 0},
                    CgmCase{"head ends in long length", kBegin + "\x10\x3F\x00"s, 0},
                    CgmCase{"no-ops to the end", kBegin + "\x00\x00\x00\x00\x00\x00"s, 0},
                    CgmCase{"no-op past the end", kBegin + "\x00\x1E"s + "abc", 0},
                    CgmCase{"first element long form cut", "\x00\x3F\x00"s, 0},
                    CgmCase{"one byte", "\x00"s, 0}),
    orvtest::CaseName());

INSTANTIATE_TEST_SUITE_P(Text, Cgm,
                         testing::Values(CgmCase{"clear text", "BEGMF \"plot\";", 1},
                                         CgmCase{"clear text spaces small letters", "   begmf", 1},
                                         CgmCase{"clear text mixed case", "BeGmF", 1},
                                         CgmCase{"clear text sixth letter", "BEGMFX", 1},
                                         CgmCase{"clear text tab", "\tBEGMF", 0},
                                         CgmCase{"clear text line end", "\nBEGMF", 0},
                                         CgmCase{"clear text four letters", "BEGM", 0},
                                         CgmCase{"clear text spaces only", "      ", 0},
                                         CgmCase{"character ESC", "0 \x1B", 1},
                                         CgmCase{"character tilde", "0 ~", 1},
                                         CgmCase{"character 9C", "0 \x9C", 1},
                                         CgmCase{"character A", "0 A", 0},
                                         CgmCase{"character two bytes", "0 ", 0},
                                         CgmCase{"character not at start", " 0 \x1B", 0}),
                         orvtest::CaseName());

// Every prefix of a metafile is walked inside its head, and only a prefix that
// reaches the element after BEGIN METAFILE is taken as one.
TEST(Cgm, PrefixesOfAMetafile) {
    const std::string metafile = kBegin + "\x00\x00"s + "\x10\x22\x00\x03";
    for (size_t length = 0; length <= metafile.size(); ++length) {
        EXPECT_EQ(Detect(metafile.substr(0, length)), length >= 8 ? 1 : 0) << length;
    }
}

}  // namespace
}  // namespace orv
