// The read that the stream detectors take their values with: a seek from the
// start, unless the read is at the stream's position, then the bytes, with
// whatever does not arrive read as 0. A seek that fails reads nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream/stream.h"
#include "support/compound_builder.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;

TEST(StreamReadAt, ReadsAtTheOffsetOrThePositionAndZeroFillsTheRest) {
    const Bytes content = orvtest::PatternBytes(10, 1);
    for (const orvtest::InputMode mode : orvtest::kAllModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        const orvtest::StreamOver stream(content, mode);
        uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_EQ(StreamReadAt(stream.get(), 3, bytes, 4), 4);
        EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(content.begin() + 3, content.begin() + 7));
        // On from where the read left the stream.
        ASSERT_EQ(StreamReadAt(stream.get(), kStreamPosition, bytes, 2), 2);
        EXPECT_EQ(bytes[0], content[7]);
        EXPECT_EQ(bytes[2], content[5]);  // beyond the count: untouched
        // Short at the end.
        ASSERT_EQ(StreamReadAt(stream.get(), 8, bytes, 4), 2);
        EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{content[8], content[9], 0, 0}));
        EXPECT_EQ(StreamReadAt(stream.get(), 3, bytes, 0), 0);
    }
}

TEST(StreamReadAt, AFailedOrImpossibleSeekReadsNothing) {
    orvtest::CallbackClient client(orvtest::PatternBytes(10, 1));
    client.allowPastEnd = false;
    StreamSource source;
    source.handle = client.value();
    source.callback = &orvtest::CallbackClient::Callback;
    Stream* stream = StreamOpen(nullptr, &source);
    ASSERT_NE(stream, nullptr);
    const std::vector<int32_t> opened = client.ops;

    uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(StreamReadAt(stream, 100, bytes, 4), 0);  // the client refuses the seek
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(4, 0));
    std::vector<int32_t> expected = opened;
    expected.push_back(ORV_OP_SEEK);
    EXPECT_EQ(client.ops, expected);  // and nothing is read

    // No 32-bit position names these offsets: the client is not even asked.
    EXPECT_EQ(StreamReadAt(stream, int64_t{INT32_MAX} + 1, bytes, 4), 0);
    EXPECT_EQ(StreamReadAt(stream, -2, bytes, 4), 0);
    EXPECT_EQ(client.ops, expected);
    StreamClose(stream);
}

}  // namespace
}  // namespace orv
