// The byte stream's three back ends, with the quirks that callers rely on:
// a memory block's size field is the index of its last content byte and seeks
// from the end are unbounded. (How a file is read in 12,288-byte windows is
// seen through the system reads, in tests/counted.)
#include "stream/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "support/compound_builder.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;

// A memory-block stream over raw block bytes (no end byte added), as the
// detection loop opens it; the block stays locked until the object goes.
class MemoryStream {
public:
    explicit MemoryStream(const Bytes& raw) : block_(orvtest::MemoryBlock::Raw(raw)) {
        address_ = static_cast<uint8_t*>(GlobalLock(block_.handle()));
        StreamSource source;
        source.handle = reinterpret_cast<intptr_t>(&address_);
        source.size = GlobalSize(block_.handle());
        stream_ = StreamOpen(nullptr, &source);
    }
    ~MemoryStream() {
        if (stream_ != nullptr) StreamClose(stream_);
        GlobalUnlock(block_.handle());
    }
    Stream* get() const { return stream_; }

private:
    orvtest::MemoryBlock block_;
    uint8_t* address_ = nullptr;
    Stream* stream_ = nullptr;
};

Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
    return bytes;
}

TEST(MemoryStream, PresentsTheBytesBeforeTheEndByte) {
    MemoryStream memory({0x41, 0x42, 0x43, 0xFF, 0x00, 0x00});
    Stream* stream = memory.get();
    ASSERT_NE(stream, nullptr);
    uint8_t bytes[8] = {};
    EXPECT_EQ(StreamRead(stream, bytes, 8), 3);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[2], 0x43);
    EXPECT_EQ(StreamSeek(stream, 0, 2), 3);
    // The size field is the index of the last content byte, so position 3,
    // reachable from the end, is out of reach from the start.
    EXPECT_EQ(StreamSeek(stream, 3, 0), -1);
    EXPECT_EQ(StreamSeek(stream, 2, 0), 2);
}

TEST(MemoryStream, ALastNonzeroByteEndsTheContent) {
    MemoryStream memory({0x41, 0x42, 0x43});
    uint8_t bytes[8] = {};
    EXPECT_EQ(StreamRead(memory.get(), bytes, 8), 2);
    EXPECT_EQ(StreamSeek(memory.get(), 0, 2), 2);
}

TEST(MemoryStream, ZerosOnlyPresentNothing) {
    MemoryStream memory(Bytes(16, 0));
    uint8_t byte = 0;
    EXPECT_EQ(StreamRead(memory.get(), &byte, 1), 0);
    EXPECT_EQ(StreamSeek(memory.get(), 0, 2), -1);
    EXPECT_EQ(StreamSeek(memory.get(), 0, 0), -1);
}

// The slack is passed over a word at a time: whatever its length and however
// the end byte lies against a word, the content is every byte before it, zero
// bytes inside it included.
TEST(MemoryStream, TheEndByteIsFoundWhateverTheSlack) {
    for (size_t content = 0; content < 20; ++content) {
        for (size_t slack = 0; slack < 20; ++slack) {
            Bytes raw(content + 1 + slack, 0);
            if (content > 0) raw[0] = 0x41;  // zeros after it are content, not slack
            raw[content] = 0x5A;
            MemoryStream memory(raw);
            EXPECT_EQ(StreamSeek(memory.get(), 0, 2), static_cast<int32_t>(content))
                << content << " content bytes, " << slack << " of slack";
        }
    }
}

TEST(MemoryStream, SeeksFromTheEndAreUnboundedAndReadNothingThere) {
    MemoryStream memory({1, 2, 3, 4, 0xFF});
    Stream* stream = memory.get();
    EXPECT_EQ(StreamSeek(stream, 1000, 2), 1004);
    uint8_t byte = 0;
    EXPECT_EQ(StreamRead(stream, &byte, 1), 0);
    EXPECT_EQ(StreamSeek(stream, 0, 1), 1004);
    EXPECT_EQ(StreamSeek(stream, -4, 2), 0);
    EXPECT_EQ(StreamSeek(stream, -5, 2), -1);
    // A target that 32 bits cannot hold fails instead of wrapping.
    EXPECT_EQ(StreamSeek(stream, INT32_MAX, 2), -1);
}

TEST(MemoryStream, CloseLeavesTheCallersBlockLocked) {
    orvtest::MemoryBlock block(Bytes{1, 2, 3});
    void* address = GlobalLock(block.handle());
    GlobalLock(block.handle());
    StreamSource source;
    source.handle = reinterpret_cast<intptr_t>(&address);
    source.size = GlobalSize(block.handle());
    Stream* stream = StreamOpen(nullptr, &source);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamClose(stream), 0);
    EXPECT_NE(GlobalUnlock(block.handle()), 0);  // still locked once more
    EXPECT_EQ(GlobalUnlock(block.handle()), 0);
    EXPECT_EQ(static_cast<uint8_t*>(address)[0], 1);
}

TEST(FileStream, SeeksAreBoundedByTheSize) {
    orvtest::TempFile file(Counting(100));
    Stream* stream = StreamOpen(file.path().c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamSeek(stream, 0, 2), 100);
    EXPECT_EQ(StreamSeek(stream, 100, 0), 100);
    uint8_t byte = 0;
    EXPECT_EQ(StreamRead(stream, &byte, 1), 0);
    EXPECT_EQ(StreamSeek(stream, 101, 0), -1);
    EXPECT_EQ(StreamSeek(stream, -1, 0), -1);
    EXPECT_EQ(StreamSeek(stream, 10, 0), 10);
    EXPECT_EQ(StreamSeek(stream, 5, 1), 15);
    EXPECT_EQ(StreamSeek(stream, -20, 1), -1);
    EXPECT_EQ(StreamSeek(stream, 0, 1), 15);  // the failed seek did not move
    EXPECT_EQ(StreamSeek(stream, 0, 3), -1);  // unknown origin
    EXPECT_EQ(StreamClose(stream), 0);
}

// The records of a compound document read a file through pieces that they
// share once the file's own kept pages are full. Reads all over a file of
// 600 KB deliver its bytes, whichever serves them; and where the file has
// been cut short since the open, a piece that cannot be read whole is passed
// over and the reads deliver what the file still holds.
TEST(FileStream, ReadsThroughSharedPiecesDeliverTheFilesBytes) {
    const Bytes content = Counting(600 * 1024);
    orvtest::TempFile file(content);
    Stream* stream = StreamOpen(file.path().c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    // As a compound document's records share them.
    StreamPages* pages = StreamPagesNew(static_cast<int64_t>(content.size()));
    ASSERT_NE(pages, nullptr);
    stream->pages = pages;
    // Places far apart in the first 576 KB, each visited twice, in an order
    // that jumps about.
    Bytes got(700);
    constexpr size_t kTouched = 9 * 64 * 1024;
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < 200; ++k) {
            const size_t at = (k * 7919 * 113) % (kTouched - got.size());
            ASSERT_EQ(StreamSeek(stream, static_cast<int32_t>(at), 0), static_cast<int32_t>(at));
            ASSERT_EQ(StreamRead(stream, got.data(), 700), 700);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), content.begin() + at)) << at;
        }
    }
#if !defined(_WIN32)
    // The rest has not been read: cut short, it cannot be read whole, and
    // the bytes before the cut come all the same.
    std::filesystem::resize_file(file.path(), 590000);
    ASSERT_EQ(StreamSeek(stream, 589900, 0), 589900);
    EXPECT_EQ(StreamRead(stream, got.data(), 700), 100);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, content.begin() + 589900));
#endif
    stream->pages = nullptr;
    StreamPagesFree(pages);
    StreamClose(stream);
}

TEST(CallbackStream, HandsEveryOperationToTheClient) {
    orvtest::CallbackClient client(Counting(50));
    Stream* stream = orvtest::StreamThrough(client, "some/path");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(client.openPath, "some/path");
    EXPECT_EQ(StreamSeek(stream, 0, 2), 50);
    EXPECT_EQ(StreamSeek(stream, 10, 0), 10);
    uint8_t bytes[4] = {};
    EXPECT_EQ(StreamRead(stream, bytes, 4), 4);
    EXPECT_EQ(bytes[0], Counting(50)[10]);
    EXPECT_EQ(StreamClose(stream), 0);
    EXPECT_EQ(client.ops, (std::vector<int32_t>{1, 4, 4, 2, 5}));
}

TEST(CallbackStream, AClientThatRefusesTheOpenGetsNoFurtherCall) {
    orvtest::CallbackClient client(Counting(50));
    client.refuseOpen = true;
    EXPECT_EQ(orvtest::StreamThrough(client), nullptr);
    EXPECT_EQ(client.ops, (std::vector<int32_t>{1}));
}

TEST(Stream, NullStreamAndMissingInputs) {
    uint8_t byte = 0;
    EXPECT_EQ(StreamRead(nullptr, &byte, 1), 0);
    EXPECT_EQ(StreamSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(StreamClose(nullptr), -1);
    EXPECT_EQ(StreamOpen(nullptr, nullptr), nullptr);
    EXPECT_EQ(StreamOpen("", nullptr), nullptr);
    EXPECT_EQ(StreamOpen("/nonexistent/orvtype/file", nullptr), nullptr);
}

}  // namespace
}  // namespace orv
