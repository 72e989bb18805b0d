// A host as a Windows application is written: it loads orvtype.dll at run
// time, finds both entry points by name and hands it a file, a block from
// the system's GlobalAlloc and a callback.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvtype/orvtype.h"

namespace {

using GetFileTypeFn = uint16_t(ORV_CALL*)(intptr_t, const char*, intptr_t, ORVStreamCallback);
using GetFileTypeInstalledFn = uint16_t(ORV_CALL*)(intptr_t, const char*, const ORVTypeRequest*,
                                                   int32_t, intptr_t, ORVStreamCallback);

// A PNG signature and the start of its header chunk.
const std::vector<uint8_t> kPng = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n',
                                   0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R'};

// A source that only the host can read: a byte vector and a position.
struct Source {
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    int opens = 0;
    int closes = 0;
};

intptr_t ORV_CALL Serve(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    auto* source = reinterpret_cast<Source*>(handle);
    const auto size = static_cast<int64_t>(source->bytes.size());
    switch (op) {
        case ORV_OP_OPEN: ++source->opens; return handle;
        case ORV_OP_READ: {
            if (count <= 0 || source->position >= size) return 0;
            const int64_t n = count < size - source->position ? count : size - source->position;
            std::memcpy(buffer, source->bytes.data() + source->position, static_cast<size_t>(n));
            source->position += n;
            return static_cast<intptr_t>(n);
        }
        case ORV_OP_SEEK: {
            const int64_t base = count == 0 ? 0 : count == 1 ? source->position : size;
            const int64_t target = base + *static_cast<const int32_t*>(buffer);
            if (count < 0 || count > 2 || target < 0) return -1;
            source->position = target;
            return static_cast<intptr_t>(target);
        }
        case ORV_OP_CLOSE: ++source->closes; return 0;
        default: return -1;
    }
}

// GetProcAddress answers a generic function pointer; the entry point's own
// type is the host's knowledge. The detour through void (*)() says so.
template <typename Function>
Function Find(HMODULE module, const char* name) {
    using Generic = void (*)();
    return reinterpret_cast<Function>(reinterpret_cast<Generic>(GetProcAddress(module, name)));
}

class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("orvtype.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibraryA failed: " << GetLastError();
        getFileType_ = Find<GetFileTypeFn>(module_, "ORVGetFileType");
        getFileTypeInstalled_ = Find<GetFileTypeInstalledFn>(module_, "ORVGetFileTypeInstalled");
        ASSERT_NE(getFileType_, nullptr);
        ASSERT_NE(getFileTypeInstalled_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

    // A movable block from the system holding the bytes and one end byte.
    static HGLOBAL BlockOf(const std::vector<uint8_t>& content) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, content.size() + 8);
        auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
        std::memcpy(bytes, content.data(), content.size());
        bytes[content.size()] = 0xFF;  // the end byte
        GlobalUnlock(block);
        return block;
    }

    HMODULE module_ = nullptr;
    GetFileTypeFn getFileType_ = nullptr;
    GetFileTypeInstalledFn getFileTypeInstalled_ = nullptr;
};

TEST_F(LoadedLibrary, ExportsNothingButTheEntryPoints) {
    EXPECT_EQ(GetProcAddress(module_, "GlobalAlloc"), nullptr);
    EXPECT_EQ(GetProcAddress(module_, "DetectionRun"), nullptr);
}

TEST_F(LoadedLibrary, IdentifiesAFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("orvtype-load-" + std::to_string(GetCurrentProcessId()) + ".bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kPng.data()),
                  static_cast<std::streamsize>(kPng.size()));
    }
    EXPECT_EQ(getFileType_(0, path.string().c_str(), 0, nullptr), 0x6800);
    const ORVTypeRequest wanted[] = {{4, 0x6100}, {4, 0x6800}, {0, 0}};
    EXPECT_EQ(getFileTypeInstalled_(0, path.string().c_str(), wanted, sizeof wanted, 0, nullptr),
              1);
    std::filesystem::remove(path);
    EXPECT_EQ(getFileType_(0, path.string().c_str(), 0, nullptr), ORV_NO_MATCH);
}

TEST_F(LoadedLibrary, IdentifiesABlockFromGlobalAlloc) {
    HGLOBAL block = BlockOf(kPng);
    ASSERT_NE(block, nullptr);
    const auto memory = reinterpret_cast<intptr_t>(block);
    EXPECT_EQ(getFileType_(0, nullptr, memory, nullptr), 0x6800);
    EXPECT_EQ(getFileType_(0, "", memory, nullptr), 0x6800);
    const ORVTypeRequest wanted[] = {{4, 0x6800}};
    EXPECT_EQ(getFileTypeInstalled_(0, nullptr, wanted, sizeof wanted, memory, nullptr), 0);
    // Each call locks the block once and unlocks it again.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(LoadedLibrary, IdentifiesThroughACallback) {
    Source source{kPng};
    EXPECT_EQ(getFileType_(0, nullptr, reinterpret_cast<intptr_t>(&source), &Serve), 0x6800);
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(source.closes, 1);
    Source other{std::vector<uint8_t>(100, 0)};
    const ORVTypeRequest wanted[] = {{4, 0x6800}};
    EXPECT_EQ(getFileTypeInstalled_(0, nullptr, wanted, sizeof wanted,
                                    reinterpret_cast<intptr_t>(&other), &Serve),
              ORV_NO_MATCH);
}

}  // namespace
