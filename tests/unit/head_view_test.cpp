// The bounds-checked view that head detectors read the head through: a slice
// and a search never reach past the head, whatever range they are asked for;
// and the signature rows that the fixed-signature detectors are made of.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {
namespace {

// The head in a buffer of exactly its length, so that a read past its end is
// seen under AddressSanitizer.
struct ExactHead {
    explicit ExactHead(std::string_view text)
        : bytes(new uint8_t[text.size()]), view(bytes.get(), static_cast<int32_t>(text.size())) {
        for (size_t k = 0; k < text.size(); ++k) bytes[k] = static_cast<uint8_t>(text[k]);
    }
    std::unique_ptr<uint8_t[]> bytes;
    HeadView view;
};

TEST(HeadView, FindEitherSearchesOnlyWhatTheHeadHolds) {
    const ExactHead head("ab\ncd\r\nef");
    struct Case {
        int64_t offset;
        int64_t count;
        int64_t expected;
    };
    const Case cases[] = {
        {0, 9, 2},     // the first of the two, LF
        {3, 9, 5},     // CR before LF
        {3, 2, -1},    // neither among the bytes asked for
        {3, 3, 5},     // the last byte asked for
        {7, 100, -1},  // a count past the end is cut at the head's end
        {6, 100, 6},   //
        {9, 1, -1},    // at the end: nothing
        {-1, 5, -1},   // before the start: nothing
        {0, 0, -1},    // no bytes
        {0, -4, -1},   //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(head.view.FindEither(c.offset, c.count, '\r', '\n'), c.expected)
            << c.offset << " " << c.count;
    }
    EXPECT_EQ(HeadView(nullptr, 5).FindEither(0, 5, '\r', '\n'), -1);
}

TEST(HeadView, SliceIsEmptyUnlessTheHeadHoldsItAll) {
    const ExactHead head("SECTION");
    EXPECT_TRUE(head.view.Slice(0, 7).Matches(0, "SECTION"));
    EXPECT_EQ(head.view.Slice(2, 3).size(), 3);
    EXPECT_EQ(head.view.Slice(2, 3)[0], 'C');
    EXPECT_EQ(head.view.Slice(7, 0).size(), 0);
    EXPECT_EQ(head.view.Slice(5, 3).size(), 0);
    EXPECT_EQ(head.view.Slice(-1, 2).size(), 0);
    EXPECT_EQ(head.view.Slice(0, 8).At(0), HeadView::kOutside);
}

TEST(HeadView, PastWhiteSpaceStopsAtATokenByteOrTheEnd) {
    const ExactHead head(" \t\r\n\va \n");
    EXPECT_EQ(head.view.PastWhiteSpace(0), 4);  // a vertical tab belongs to a token
    EXPECT_EQ(head.view.PastWhiteSpace(5), 5);
    EXPECT_EQ(head.view.PastWhiteSpace(6), 8);  // white space to the end
    EXPECT_EQ(head.view.PastWhiteSpace(8), 8);
    EXPECT_EQ(HeadView(nullptr, 3).PastWhiteSpace(0), 0);
}

// Rows tried in order: a masked byte is never compared, a minimum refuses a
// shorter head, letters fold only where the row says so, and only the rows
// of the family asked for count.
constexpr uint16_t kFamily = 0x4100;
constexpr uint16_t kOther = 0x4200;
constexpr auto kRows = SignatureRows({
    {.family = kFamily, .offset = 1, .bytes = "AB?D", .mask = "xx.x", .answer = 7},
    {.family = kFamily,
     .offset = 0,
     .bytes = "xabc",
     .letters = LetterCase::kIgnoringCase,
     .minimum = 6,
     .answer = 9},
    {.family = kFamily, .offset = 0, .bytes = "X", .answer = 3},
    {.family = kOther, .offset = 0, .bytes = "y", .answer = 5},
});

TEST(SignatureRows, EveryPrefixGetsTheFirstRowThatItHolds) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view head;
        std::vector<uint16_t> answers;  // by prefix length, 0 to the whole head
    };
    const Case cases[] = {
        {"XAB\0D"sv, {0, 3, 3, 3, 3, 7}},   // byte 3 is not looked at
        {"XAbCD", {0, 3, 3, 3, 3, 3}},      // no folding in the first row
        {"xABCzz", {0, 0, 0, 0, 0, 0, 9}},  // the second row needs six bytes
        {"XaBcQz", {0, 3, 3, 3, 3, 3, 9}},  // folded, in a head of six bytes
        {"yAB?D", {0, 0, 0, 0, 0, 7}},      // not the other family's row
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.answers.size(), c.head.size() + 1);
        for (size_t n = 0; n <= c.head.size(); ++n) {
            const ExactHead head(c.head.substr(0, n));
            EXPECT_EQ(MatchSignatures(head.view, kRows, kFamily), c.answers[n])
                << c.head << " " << n;
        }
    }
}

}  // namespace
}  // namespace orv
