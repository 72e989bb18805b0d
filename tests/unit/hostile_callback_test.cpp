// Client callbacks that answer wrongly. The callback is the host's code, but
// a wrong answer must not move the library outside its own buffers: a read
// that claims more bytes than it was asked for counts as the bytes asked for.
#include <gtest/gtest.h>

#include "stream/stream.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

// Serves the bytes honestly but claims 100 bytes more than each read delivered.
intptr_t ORV_CALL Overstating(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    const intptr_t answer = orvtest::CallbackClient::Callback(handle, op, buffer, count);
    return op == ORV_OP_READ && answer > 0 ? answer + 100 : answer;
}

TEST(HostileCallback, AReadThatClaimsMoreThanAskedCountsAsTheBytesAsked) {
    orvtest::CallbackClient client(orvtest::ToBytes("0123456789"));
    StreamSource source;
    source.handle = client.value();
    source.callback = &Overstating;
    Stream* stream = StreamOpen(nullptr, &source);
    ASSERT_NE(stream, nullptr);
    uint8_t bytes[4] = {};
    EXPECT_EQ(StreamRead(stream, bytes, 4), 4);
    EXPECT_EQ(StreamRead(stream, bytes, 0), 0);
    StreamClose(stream);
}

TEST(HostileCallback, ACompoundDocumentReadThroughAnOverstatingClient) {
    // The inner streams add up the bytes that each piece delivered; taken at
    // its word, the client made them write past the caller's buffer.
    const orvtest::Bytes presentation = orvtest::ReadFixture("office/tiny.ppt");
    orvtest::CallbackClient honest(presentation);
    const uint16_t expected =
        ORVGetFileType(0, nullptr, honest.value(), &orvtest::CallbackClient::Callback);
    orvtest::CallbackClient client(presentation);
    EXPECT_EQ(ORVGetFileType(0, nullptr, client.value(), &Overstating), expected);
    EXPECT_EQ(expected, 0xE308);
}

}  // namespace
}  // namespace orv
