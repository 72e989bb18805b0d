// The layer over the operating system: what file mode may open, large files,
// and the global memory services that hosts hand memory blocks through.
#include "platform/platform.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#else
#include <winioctl.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "stream/stream.h"
#include "support/inputs.h"

namespace orv {
namespace {

std::filesystem::path ScratchFolder() {
    auto folder = std::filesystem::temp_directory_path() /
                  ("orvtype-platform-" + std::to_string(orvtest::ProcessId()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A little-endian TIFF header, then a size of 4 GiB and some: a file of
// 2 GiB or more is presented as its first 0x7FFFFFFF bytes.
constexpr char kTiffHead[] = "II\x2A\x00\x08\x00\x00\x00";
constexpr int64_t kLargeSize = (int64_t{1} << 32) + 12345;

bool WriteContent(const std::filesystem::path& path, const std::vector<uint8_t>& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

void ExpectPresentedAsFirst2GiB(const std::filesystem::path& path) {
    Stream* stream = StreamOpen(path.string().c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(StreamSeek(stream, INT32_MAX, 0), INT32_MAX);
    EXPECT_EQ(StreamSeek(stream, 0, 2), INT32_MAX);
    EXPECT_EQ(StreamSeek(stream, 1, 2), -1);
    EXPECT_EQ(StreamSeek(stream, -1, 2), INT32_MAX - 1);
    uint8_t bytes[4] = {};
    EXPECT_EQ(StreamRead(stream, bytes, 4), 1);  // the last byte it presents
    EXPECT_EQ(StreamSeek(stream, 2, 0), 2);
    EXPECT_EQ(StreamRead(stream, bytes, 2), 2);
    EXPECT_EQ(bytes[0], 0x2A);
    EXPECT_EQ(StreamClose(stream), 0);
    EXPECT_EQ(ORVGetFileType(0, path.string().c_str(), 0, nullptr), 0x6B00);
}

TEST(FileOpen, ReadsAFileByteForByte) {
    // Every byte value, including 0x1A and line ends, which a text-mode read
    // would stop at or rewrite.
    orvtest::Bytes content(512);
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k);
    orvtest::TempFile file(content);
    PlatformFile* handle = FileOpenForReading(file.path().c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(FileSeek(handle, 0, 2), 512);
    EXPECT_EQ(FileSeek(handle, 0, 1), 512);
    EXPECT_EQ(FileSeek(handle, 0, 0), 0);
    orvtest::Bytes got(600);
    EXPECT_EQ(FileRead(handle, got.data(), 600), 512);
    got.resize(512);
    EXPECT_EQ(got, content);
    EXPECT_EQ(FileRead(handle, got.data(), 1), 0);
    EXPECT_EQ(FileSeek(handle, -2, 2), 510);
    EXPECT_EQ(FileRead(handle, got.data(), 4), 2);
    EXPECT_EQ(got[0], 254);
    EXPECT_EQ(FileSeek(handle, -1, 0), -1);
    EXPECT_EQ(FileSeek(handle, 0, 1), 512);  // the failed seek did not move
    EXPECT_TRUE(FileClose(handle));
    EXPECT_EQ(FileOpenForReading(""), nullptr);
    EXPECT_EQ(FileOpenForReading(nullptr), nullptr);
}

#if !defined(_WIN32)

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
    ASSERT_EQ(::write(fd, kTiffHead, 8), 8);
    // Sparse: costs no disk space.
    if (::ftruncate(fd, kLargeSize) != 0) {
        ::close(fd);
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "the file system cannot hold a sparse 4 GiB file";
    }
    ::close(fd);
    ExpectPresentedAsFirst2GiB(path);
    std::filesystem::remove_all(folder);
}

#else

TEST(FileOpen, RefusesAnythingButADiskFile) {
    const auto folder = ScratchFolder();
    const std::string pipeName =
        "\\\\.\\pipe\\orvtype-test-" + std::to_string(orvtest::ProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4,
                                         512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

    // None of these may be opened, and opening the pipe must not wait for a peer.
    for (const std::string& path : {folder.string(), pipeName, std::string("NUL"),
                                    std::string("CONIN$"), std::string("\\\\.\\NUL")}) {
        EXPECT_EQ(FileOpenForReading(path.c_str()), nullptr) << path;
        EXPECT_EQ(ORVGetFileType(0, path.c_str(), 0, nullptr), ORV_NO_MATCH) << path;
    }
    CloseHandle(pipe);
    std::filesystem::remove_all(folder);
}

TEST(FileOpen, SharesTheFileWithAWriter) {
    const auto folder = ScratchFolder();
    const auto path = (folder / "shared.gif").string();
    const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "GIF89a\x01\x00\x01\x00", 10, &written, nullptr));
    EXPECT_EQ(ORVGetFileType(0, path.c_str(), 0, nullptr), 0x6200);
    CloseHandle(writer);
    std::filesystem::remove_all(folder);
}

TEST(FileOpen, AFileOf2GiBOrMoreShowsItsFirst0x7FFFFFFFBytes) {
    const auto folder = ScratchFolder();
    const auto path = folder / "large.tif";
    const HANDLE file = CreateFileA(path.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, kTiffHead, 8, &written, nullptr));
    // Sparse where the file system allows it, so that it costs no disk space.
    DWORD ignored = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = kLargeSize;
    const bool grown = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!grown) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "the file system cannot hold a 4 GiB file";
    }
    ExpectPresentedAsFirst2GiB(path);
    std::filesystem::remove_all(folder);
}

#endif

// An open file keeps the pages it has read; whatever mix of places and
// lengths is read, in whatever order, the bytes are the file's, also once the
// pages kept have reached their limit and reads go to the system directly.
TEST(FileRead, KeptPagesGiveTheFilesBytesInAnyOrder) {
    const auto folder = ScratchFolder();
    const auto path = folder / "pages.bin";
    std::vector<uint8_t> content(300 * 1024 + 777);
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k * 7 + k / 4096);
    ASSERT_TRUE(WriteContent(path, content));
    const auto size = static_cast<int32_t>(content.size());
    // Rereads, reads that straddle kept and new pages, reads at and past the
    // end, and enough distinct places to pass the limit of kept pages.
    std::vector<std::pair<int32_t, int32_t>> reads = {
        {0, 12288},  {0, 2000},     {5000, 12288},    {4095, 2},          {66048, 12288},
        {1536, 512}, {60000, 9000}, {size - 10, 100}, {size, 4},          {size + 5, 4},
        {0, 12288},  {70000, 1},    {4096, 4096},     {size - 4096, 4096}};
    for (int32_t at = 100000; at < size; at += 9001) reads.emplace_back(at, 12288);
    for (int32_t at = 3; at < size; at += 20011) reads.emplace_back(at, 333);

    PlatformFile* file = FileOpenForReading(path.string().c_str());
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(12288);
    for (const auto& [at, count] : reads) {
        ASSERT_EQ(FileSeek(file, at, 0), at);
        const int32_t expected = std::max(0, std::min(count, size - at));
        ASSERT_EQ(FileRead(file, bytes.data(), count), expected) << at << " " << count;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + expected, content.begin() + at))
            << at << " " << count;
        EXPECT_EQ(FileSeek(file, 0, 1), at + expected);
    }
    // Views of the kept pages show the same bytes, at most as many as asked
    // for and at least one before the end, or answer -1 once no more pages
    // can be kept; what they show stays valid until the file is closed.
    std::vector<std::pair<const uint8_t*, int32_t>> shown;
    for (const auto& [at, count] : reads) {
        ASSERT_EQ(FileSeek(file, at, 0), at);
        const uint8_t* view = nullptr;
        const int32_t n = FileView(file, count, &view);
        if (n < 0) continue;
        EXPECT_LE(n, std::max(0, std::min(count, size - at))) << at;
        if (at < size) {
            EXPECT_GE(n, 1) << at;
        }
        EXPECT_TRUE(std::equal(view, view + n, content.begin() + at)) << at;
        EXPECT_EQ(FileSeek(file, 0, 1), at + n);
        shown.emplace_back(view, at);
    }
    for (const auto& [view, at] : shown) {
        if (at < size) {
            EXPECT_EQ(*view, content[static_cast<size_t>(at)]) << at;
        }
    }
    EXPECT_TRUE(FileClose(file));
    std::filesystem::remove_all(folder);
}

// A file cut short while it is open: pages that are not kept yet are read as
// the file now is, and a read delivers what is left of it.
TEST(FileRead, AFileCutShortWhileOpenDeliversWhatIsLeft) {
    const auto folder = ScratchFolder();
    const auto path = folder / "shrinks.bin";
    ASSERT_TRUE(WriteContent(path, std::vector<uint8_t>(40000, 0x5A)));
    PlatformFile* file = FileOpenForReading(path.string().c_str());
    ASSERT_NE(file, nullptr);
    uint8_t bytes[100] = {};
    ASSERT_EQ(FileRead(file, bytes, 100), 100);
    std::filesystem::resize_file(path, 30010);
    ASSERT_EQ(FileSeek(file, 30000, 0), 30000);
    EXPECT_EQ(FileRead(file, bytes, 100), 10);
    EXPECT_EQ(bytes[9], 0x5A);
    EXPECT_TRUE(FileClose(file));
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
