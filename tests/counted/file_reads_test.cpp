// What the file back end asks of the system, seen through the platform
// layer's counting seam: a file is read in windows of 12,288 bytes, a window
// begins where a seek outside the one held lands, and moving inside what has
// been read reads nothing more.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/counting.h"
#include "stream/stream.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;

constexpr int64_t kWindow = 12288;
constexpr int64_t kPage = 4096;  // what the file's kept pages read at least

Bytes Counting(size_t size) {
    Bytes bytes(size);
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
    return bytes;
}

// The system reads and bytes since the object was made, on this thread.
class ReadsSince {
public:
    ReadsSince() : start_(PlatformCountsOfThread()) {}
    uint64_t reads() const { return PlatformCountsOfThread().reads - start_.reads; }
    uint64_t bytes() const { return PlatformCountsOfThread().bytesRead - start_.bytesRead; }

private:
    PlatformCounts start_;
};

class FileReads : public testing::Test {
protected:
    void SetUp() override {
        stream_ = StreamOpen(file_.path().c_str(), nullptr);
        ASSERT_NE(stream_, nullptr);
    }
    void TearDown() override { StreamClose(stream_); }

    Bytes Read(int32_t count) {
        Bytes got(static_cast<size_t>(count));
        const int32_t n = StreamRead(stream_, got.data(), count);
        got.resize(static_cast<size_t>(std::max(n, 0)));
        return got;
    }
    Bytes Expected(size_t at, size_t count) const {
        return Bytes(content_.begin() + at, content_.begin() + at + count);
    }

    const Bytes content_ = Counting(30000);
    orvtest::TempFile file_{content_};
    Stream* stream_ = nullptr;
};

TEST_F(FileReads, AReadAcrossWindowsFillsEachOnce) {
    ReadsSince first;
    EXPECT_EQ(Read(20000), Expected(0, 20000));
    // Two windows, at 0 and 12,288.
    EXPECT_EQ(first.reads(), 2u);
    EXPECT_EQ(first.bytes(), uint64_t{2 * kWindow});
    ReadsSince rest;
    EXPECT_EQ(Read(20000), Expected(20000, 10000));
    EXPECT_EQ(rest.reads(), 1u);
    EXPECT_EQ(rest.bytes(), uint64_t(30000 - 2 * kWindow));
    EXPECT_TRUE(Read(1).empty());
}

TEST_F(FileReads, SeeksInsideTheWindowReadNothingAndOthersStartAWindowThere) {
    EXPECT_EQ(Read(1), Expected(0, 1));
    {
        ReadsSince inside;
        EXPECT_EQ(StreamSeek(stream_, 12287, 0), 12287);
        EXPECT_EQ(Read(1), Expected(12287, 1));
        EXPECT_EQ(StreamSeek(stream_, 100, 0), 100);
        EXPECT_EQ(Read(100), Expected(100, 100));
        EXPECT_EQ(inside.reads(), 0u);
    }
    // A window from 20,000 holds the rest of the file: one read serves it.
    ReadsSince outside;
    EXPECT_EQ(StreamSeek(stream_, 20000, 0), 20000);
    EXPECT_EQ(Read(10000), Expected(20000, 10000));
    EXPECT_EQ(outside.reads(), 1u);
    EXPECT_LE(outside.bytes(), uint64_t(10000 + kPage));
}

TEST_F(FileReads, ASeekFromTheEndStartsTheWindowThere) {
    ReadsSince fromEnd;
    EXPECT_EQ(StreamSeek(stream_, -100, 2), 29900);
    EXPECT_EQ(Read(100), Expected(29900, 100));
    EXPECT_EQ(fromEnd.reads(), 1u);
    EXPECT_LE(fromEnd.bytes(), uint64_t(100 + kPage));
    // Past the end is kept, and reads there deliver nothing.
    EXPECT_EQ(StreamSeek(stream_, 50, 2), 30050);
    EXPECT_TRUE(Read(1).empty());
    EXPECT_EQ(StreamSeek(stream_, -30001, 2), -1);
}

}  // namespace
}  // namespace orv
