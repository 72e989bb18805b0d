// An input of 3 GiB in each mode: a sparse file, a memory block whose pages
// the system commits only where they are written, and a client that presents
// the input's first 0x7FFFFFFF bytes, as the file layer presents a large file.
// The memory block's end byte lies past 2 GiB: it is found over the whole
// block, and then the content is cut as a large file's is. (These tests run
// alone: each maps 3 GiB of address space.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/inputs.h"

namespace {

constexpr uint64_t kSize = uint64_t{3} << 30;
constexpr int64_t kPresented = 0x7FFFFFFF;

// Serves a head and then zeros, up to the first 0x7FFFFFFF bytes of kSize.
struct LargeClient {
    std::string head;
    int64_t position = 0;

    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* client = reinterpret_cast<LargeClient*>(handle);
        const int64_t size = std::min<int64_t>(static_cast<int64_t>(kSize), kPresented);
        switch (op) {
            case ORV_OP_OPEN: return handle;
            case ORV_OP_READ: {
                if (count <= 0 || client->position >= size) return 0;
                const int64_t n = std::min<int64_t>(count, size - client->position);
                std::memset(buffer, 0, static_cast<size_t>(n));
                const auto held = static_cast<int64_t>(client->head.size());
                if (client->position < held) {
                    std::memcpy(buffer, client->head.data() + client->position,
                                static_cast<size_t>(std::min(n, held - client->position)));
                }
                client->position += n;
                return static_cast<intptr_t>(n);
            }
            case ORV_OP_SEEK: {
                const int64_t base = count == 1 ? client->position : count == 2 ? size : 0;
                const int64_t target = base + *static_cast<const int32_t*>(buffer);
                if (count < 0 || count > 2 || target < 0 || target > kPresented) return -1;
                client->position = target;
                return static_cast<intptr_t>(target);
            }
            default: return 0;
        }
    }
};

TEST(LargeInput, ThreeModesAgreeOnThreeGiB) {
    struct Case {
        std::string head;
        uint16_t expected;
    };
    const Case cases[] = {
        {"BM", 0x6100},
        {std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13), 0x6200},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.head.substr(0, 3));
        const orvtest::TempFile file(orvtest::ToBytes(test.head));
        std::error_code error;
        std::filesystem::resize_file(file.path(), kSize, error);
        if (error) GTEST_SKIP() << "no sparse file of 3 GiB here: " << error.message();
        EXPECT_EQ(ORVGetFileType(0, file.path().c_str(), 0, nullptr), test.expected);

        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(kSize) + 1);
        if (block == nullptr) GTEST_SKIP() << "no memory block of 3 GiB here";
        auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
        std::memcpy(bytes, test.head.data(), test.head.size());
        bytes[kSize] = 0x5A;  // the end byte, past 2 GiB
        GlobalUnlock(block);
        EXPECT_EQ(ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(block), nullptr),
                  test.expected);
        GlobalFree(block);

        LargeClient client{test.head};
        EXPECT_EQ(
            ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(&client), &LargeClient::Callback),
            test.expected);
    }
}

}  // namespace
