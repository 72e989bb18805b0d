// The three input modes must agree: the same bytes as a file, as a memory
// block (with its end byte) and through an honest client callback give the
// same answer of ORVGetFileType, or the target traps.
//
// Fuzz bytes: the input as it stands, so that any real file is a seed. An
// input that ends with the 8-byte trailer "ORVZ" and a 32-bit little-endian
// size is padded instead: the bytes before the trailer, then zeros up to that
// size (a sparse file, a memory block whose pages are committed only where
// written, a client that delivers the zeros). A size of 2 GiB or more is
// presented as its first 0x7FFFFFFF bytes in every mode.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_input.h"

namespace {

constexpr uint8_t kTrailer[4] = {'O', 'R', 'V', 'Z'};
constexpr int64_t kMaxPosition = 0x7FFFFFFF;

const std::string& InputPath() {
    static const std::string path = [] {
        const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                                 ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path();
        return (folder / ("orvtype-modes-" + std::to_string(::getpid()))).string();
    }();
    return path;
}

// An honest client over the bytes and zeros up to size, presenting at most the
// first 0x7FFFFFFF bytes; like a file it can be positioned beyond its end,
// where reads deliver nothing.
struct PaddedClient {
    const uint8_t* bytes = nullptr;
    int64_t held = 0;
    int64_t size = 0;
    int64_t position = 0;

    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* client = reinterpret_cast<PaddedClient*>(handle);
        switch (op) {
            case ORV_OP_OPEN: return handle;
            case ORV_OP_READ: {
                if (count <= 0 || client->position >= client->size) return 0;
                const int64_t n = count < client->size - client->position
                                      ? count
                                      : client->size - client->position;
                std::memset(buffer, 0, static_cast<size_t>(n));
                if (client->position < client->held) {
                    const int64_t from = client->held - client->position;
                    std::memcpy(buffer, client->bytes + client->position,
                                static_cast<size_t>(n < from ? n : from));
                }
                client->position += n;
                return static_cast<intptr_t>(n);
            }
            case ORV_OP_SEEK: {
                if (count < 0 || count > 2) return -1;
                const int64_t base = count == 1 ? client->position : count == 2 ? client->size : 0;
                const int64_t target = base + *static_cast<const int32_t*>(buffer);
                if (target < 0 || target > kMaxPosition) return -1;
                client->position = target;
                return static_cast<intptr_t>(target);
            }
            default: return 0;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t held = size;
    uint64_t total = size;
    if (size >= 8 && std::memcmp(data + size - 8, kTrailer, sizeof kTrailer) == 0) {
        held = size - 8;
        const uint8_t* field = data + size - 4;
        total = field[0] | uint32_t{field[1]} << 8 | uint32_t{field[2]} << 16 |
                uint32_t{field[3]} << 24;
        if (total < held) total = held;
    }

    const std::string& path = InputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = held == 0 || std::fwrite(data, 1, held, file) == held;
    std::fclose(file);
    std::error_code error;
    if (written && total > held) std::filesystem::resize_file(path, total, error);
    if (!written || error) {
        std::remove(path.c_str());
        return 0;
    }
    const uint16_t inFile = ORVGetFileType(0, path.c_str(), 0, nullptr);
    std::remove(path.c_str());

    // The block: the bytes, zeros, and the end byte at index total.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(total) + 1);
    if (block == nullptr) return 0;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (held > 0) std::memcpy(bytes, data, held);
    bytes[total] = 0xFF;
    GlobalUnlock(block);
    const uint16_t inMemory =
        ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(block), nullptr);
    GlobalFree(block);

    PaddedClient client;
    client.bytes = data;
    client.held = static_cast<int64_t>(held);
    client.size = static_cast<int64_t>(total < uint64_t{kMaxPosition} ? total : kMaxPosition);
    const uint16_t inCallback =
        ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(&client), &PaddedClient::Callback);

    if (inFile != inMemory || inFile != inCallback) {
        std::fprintf(stderr, "modes disagree: file 0x%04X, memory 0x%04X, callback 0x%04X\n",
                     inFile, inMemory, inCallback);
        __builtin_trap();
    }
    return 0;
}
