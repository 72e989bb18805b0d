// The layout-string record reader: the three layouts the library reads, with
// their destination offsets and padding, and records cut short.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "codec/record.h"
#include "support/compound_builder.h"

namespace orv {
namespace {

using orvtest::Bytes;
using orvtest::InputMode;
using orvtest::PatternBytes;
using orvtest::StreamOver;

constexpr uint8_t kUntouched = 0xAA;

TEST(LayoutAlignment, IsTheLargestUnit) {
    EXPECT_EQ(LayoutAlignment(kCompoundHeaderLayout), 4);
    EXPECT_EQ(LayoutAlignment(kDirectoryEntryLayout), 8);
    EXPECT_EQ(LayoutAlignment(kSixteenBytesLayout), 1);
    EXPECT_EQ(LayoutAlignment("3c1s"), 2);
    EXPECT_EQ(LayoutAlignment("1D4L"), 8);
}

TEST(RecordRead, HeaderLayoutFills76BytesBackToBack) {
    const Bytes source = PatternBytes(100);
    StreamOver input(source, InputMode::kMemory);
    std::array<uint8_t, 80> record;
    record.fill(kUntouched);
    ASSERT_EQ(RecordRead(input.get(), kCompoundHeaderLayout, record.data()), 1);
    // 8C at 0, 16C at 8, 5S at 24, 10C at 34, 8L at 44: no gaps, no end pad.
    EXPECT_EQ(0, std::memcmp(record.data(), source.data(), 76));
    EXPECT_EQ(record[76], kUntouched);
    EXPECT_EQ(StreamSeek(input.get(), 0, 1), 76);
}

TEST(RecordRead, DirectoryEntryLayoutPadsTo136) {
    const Bytes source = PatternBytes(200, 1);
    StreamOver input(source, InputMode::kCallback);
    std::array<uint8_t, 136> record;
    record.fill(kUntouched);
    ASSERT_EQ(RecordRead(input.get(), kDirectoryEntryLayout, record.data()), 1);
    Bytes expected(136, 0);
    std::memcpy(expected.data(), source.data(), 100);             // up to the state bits
    std::memcpy(expected.data() + 104, source.data() + 100, 26);  // 2D 2L 2C after the pad
    EXPECT_EQ(Bytes(record.begin(), record.end()), expected);
    EXPECT_EQ(StreamSeek(input.get(), 0, 1), 126);
}

TEST(RecordRead, ShortCItemStillSucceeds) {
    StreamOver input(PatternBytes(5), InputMode::kFile);
    std::array<uint8_t, 16> record;
    record.fill(kUntouched);
    EXPECT_EQ(RecordRead(input.get(), kSixteenBytesLayout, record.data()), 1);
    EXPECT_EQ(0, std::memcmp(record.data(), PatternBytes(5).data(), 5));
    for (size_t k = 5; k < record.size(); ++k) EXPECT_EQ(record[k], kUntouched) << k;
}

TEST(RecordRead, ShortLongItemAnswersZero) {
    const Bytes source = PatternBytes(50);
    StreamOver input(source, InputMode::kMemory);
    std::array<uint8_t, 76> record;
    record.fill(kUntouched);
    EXPECT_EQ(RecordRead(input.get(), kCompoundHeaderLayout, record.data()), 0);
    // The 8C, 16C, 5S and 10C items are whole; the 8L item got 6 bytes.
    EXPECT_EQ(0, std::memcmp(record.data(), source.data(), 50));
    EXPECT_EQ(record[50], kUntouched);
}

TEST(RecordRead, PadsBeforeAlignedItemsAndAtTheEnd) {
    // "1C1S": the byte skipped before S is left alone. "3C1L1C": zeros before
    // L, then end padding to 4 after the last C.
    StreamOver input(PatternBytes(16, 9), InputMode::kMemory);
    std::array<uint8_t, 12> record;
    record.fill(kUntouched);
    ASSERT_EQ(RecordRead(input.get(), "1C1S", record.data()), 1);
    EXPECT_EQ(record[1], kUntouched);
    record.fill(kUntouched);
    ASSERT_EQ(RecordRead(input.get(), "3C1L1C", record.data()), 1);
    EXPECT_EQ(record[3], 0);
    for (int k = 9; k < 12; ++k) EXPECT_EQ(record[k], 0) << k;
}

TEST(RecordRead, FailedByteReadAnswersTheReadResult) {
    orvtest::CallbackClient client(PatternBytes(64));
    client.failReads = true;
    Stream* stream = orvtest::StreamThrough(client);
    ASSERT_NE(stream, nullptr);
    std::array<uint8_t, 136> record{};
    EXPECT_EQ(RecordRead(stream, kSixteenBytesLayout, record.data()), -1);
    EXPECT_EQ(RecordRead(stream, "1L", record.data()), 0);
    StreamClose(stream);
}

TEST(RecordReadArrays, ShortReadAnswersZeroAndKeepsTheBytes) {
    const Bytes source = PatternBytes(7, 3);
    StreamOver input(source, InputMode::kFile);
    std::array<uint8_t, 8> values;
    values.fill(kUntouched);
    EXPECT_EQ(RecordReadLongs(input.get(), values.data(), 2), 0u);
    EXPECT_EQ(0, std::memcmp(values.data(), source.data(), 7));
    EXPECT_EQ(values[7], kUntouched);

    StreamOver again(source, InputMode::kFile);
    EXPECT_EQ(RecordReadShorts(again.get(), values.data(), 3), 3u);
    EXPECT_EQ(RecordReadShorts(again.get(), values.data(), 1), 0u);  // one byte left
}

}  // namespace
}  // namespace orv
