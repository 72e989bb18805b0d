// Runs ORVGetFileType on each file named on the command line in all three
// input modes (file, memory block, client callback) and prints the three
// answers. Made for running the library under a memory checker over a corpus
// (.ci/valgrind); exits 0 whatever the answers.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(_WIN32)
#include <windows.h>  // the system's global memory services
#endif

#include "orvtype/orvtype.h"

namespace {

// Each file gets a fresh Client, so its callback pass starts at position 0. A seek may leave
// position beyond the last byte; a read there delivers nothing.
struct Client {
    std::vector<char> bytes;
    long long position = 0;
};

// The handle is the address of the Client, handed back unchanged on open, so later operations find
// the same position. Unhandled operations, the close among them, answer 0.
intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    auto* client = reinterpret_cast<Client*>(handle);
    const auto size = static_cast<long long>(client->bytes.size());
    switch (op) {
        case ORV_OP_OPEN: return handle;
        case ORV_OP_READ: {
            if (count <= 0 || client->position >= size) return 0;
            // Cuts the count at the end of the data: with 100 bytes, position 90 and count 20, it
            // copies 10.
            const long long n = count < size - client->position ? count : size - client->position;
            std::memcpy(buffer, client->bytes.data() + client->position, static_cast<size_t>(n));
            client->position += n;
            return static_cast<intptr_t>(n);
        }
        // A seek carries its origin in count and its offset behind buffer. With 100 bytes, origin
        // 2 and offset -10 the target is 90; a target below 0 fails and leaves position alone.
        case ORV_OP_SEEK: {
            if (count < 0 || count > 2) return -1;
            const long long base = count == 1 ? client->position : count == 2 ? size : 0;
            const long long target = base + *static_cast<const int32_t*>(buffer);
            if (target < 0) return -1;
            client->position = target;
            return static_cast<intptr_t>(target);
        }
        default: return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int disagreements = 0;
    for (int k = 1; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        Client client;
        client.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const uint16_t file = ORVGetFileType(0, argv[k], 0, nullptr);

        // The extra byte holds the end mark, and keeps the request above zero for an empty file.
        // Zero filling keeps 0xFF the last non-zero byte even when the block is rounded up: 3
        // bytes of content put it at index 3.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, client.bytes.size() + 1);
        auto* bytes = static_cast<char*>(GlobalLock(block));
        if (!client.bytes.empty()) std::memcpy(bytes, client.bytes.data(), client.bytes.size());
        bytes[client.bytes.size()] = '\xFF';  // the end byte
        GlobalUnlock(block);
        const uint16_t memory =
            ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(block), nullptr);
        GlobalFree(block);

        const uint16_t callback =
            ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(&client), &Callback);
        const bool agree = file == memory && memory == callback;
        if (!agree) ++disagreements;
        std::printf("%04X %04X %04X%s %s\n", file, memory, callback, agree ? "  " : " *", argv[k]);
    }
    std::printf("%d files, %d with answers that differ between modes\n", argc - 1, disagreements);
    return 0;
}
