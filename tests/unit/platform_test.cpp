// The layer over the operating system: what file mode may open, large files,
// and the global memory services that hosts hand memory blocks through.
#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "stream/stream.h"
#include "support/inputs.h"

namespace orv {
namespace {

std::filesystem::path ScratchFolder() {
    auto folder =
        std::filesystem::temp_directory_path() / ("orvtype-platform-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(FileOpen, RefusesAnythingButARegularFile) {
    const auto folder = ScratchFolder();
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto socketPath = folder / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // None of these may be opened, and opening the FIFO must not wait for a writer.
    for (const std::string& path : {folder.string(), fifo.string(), socketPath.string(),
                                    std::string("/dev/null"), std::string("/dev/zero")}) {
        EXPECT_EQ(FileOpenForReading(path.c_str()), nullptr) << path;
        EXPECT_EQ(ORVGetFileType(0, path.c_str(), 0, nullptr), ORV_NO_MATCH) << path;
    }
    ::close(listener);
    std::filesystem::remove_all(folder);
}

TEST(FileOpen, AFileOf2GiBOrMoreShowsItsFirst0x7FFFFFFFBytes) {
    const auto folder = ScratchFolder();
    const auto path = folder / "large.tif";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const char tiff[] = "II\x2A\x00\x08\x00\x00\x00";
    ASSERT_EQ(::write(fd, tiff, 8), 8);
    // Sparse: costs no disk space.
    if (::ftruncate(fd, (int64_t{1} << 32) + 12345) != 0) {
        ::close(fd);
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "the file system cannot hold a sparse 4 GiB file";
    }
    ::close(fd);

    Stream* stream = StreamOpen(path.c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size, INT32_MAX);
    EXPECT_EQ(StreamSeek(stream, 0, 2), INT32_MAX);
    EXPECT_EQ(StreamSeek(stream, 1, 2), -1);
    EXPECT_EQ(StreamSeek(stream, -1, 2), INT32_MAX - 1);
    uint8_t bytes[4] = {};
    EXPECT_EQ(StreamRead(stream, bytes, 4), 1);  // the last byte it presents
    StreamClose(stream);
    EXPECT_EQ(ORVGetFileType(0, path.c_str(), 0, nullptr), 0x6B00);
    std::filesystem::remove_all(folder);
}

TEST(GlobalMemory, CountsLocksAndFrees) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(bytes[k], 0);
    EXPECT_EQ(GlobalLock(block), bytes);  // the same bytes, a second lock
    EXPECT_NE(GlobalUnlock(block), 0);    // still locked
    EXPECT_EQ(GlobalUnlock(block), 0);    // now unlocked
    EXPECT_EQ(GlobalUnlock(block), 0);    // was not locked
    EXPECT_EQ(GlobalFree(block), nullptr);

    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalUnlock(nullptr), 0);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX), nullptr);

    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(GlobalMemory, TheLockCountIsSafeAcrossThreads) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                GlobalLock(block);
                GlobalUnlock(block);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(GlobalUnlock(block), 0);  // every lock was undone
    GlobalFree(block);
}

}  // namespace
}  // namespace orv
