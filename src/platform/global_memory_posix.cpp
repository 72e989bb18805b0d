// Movable global memory with the meaning of the Windows services, for hosts
// written against the Windows library. A handle is the address of a control
// block that the bytes follow; the lock count is atomic, so one block may be
// locked by several threads at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "orvtype/orvtype.h"
#include "platform/counting.h"

namespace {

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
    std::atomic<int32_t> locks;
};

BlockHeader* HeaderOf(HGLOBAL block) { return static_cast<BlockHeader*>(block); }

unsigned char* BytesOf(BlockHeader* header) {
    return reinterpret_cast<unsigned char*>(header) + sizeof(BlockHeader);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(unsigned int flags, size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    orv::CountGlobalAlloc();
    void* memory = std::malloc(sizeof(BlockHeader) + (bytes == 0 ? 1 : bytes));
    if (memory == nullptr) return nullptr;
    auto* header = new (memory) BlockHeader{bytes, {0}};
    if ((flags & GMEM_ZEROINIT) != 0) std::memset(BytesOf(header), 0, bytes);
    return header;
}

void* GlobalLock(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    BlockHeader* header = HeaderOf(block);
    header->locks.fetch_add(1, std::memory_order_acq_rel);
    return BytesOf(header);
}

int GlobalUnlock(HGLOBAL block) {
    if (block == nullptr) return 0;
    std::atomic<int32_t>& locks = HeaderOf(block)->locks;
    int32_t current = locks.load(std::memory_order_acquire);
    while (current > 0) {
        if (locks.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
            return current - 1 > 0 ? 1 : 0;
        }
    }
    return 0;
}

size_t GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : HeaderOf(block)->size; }

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    BlockHeader* header = HeaderOf(block);
    header->~BlockHeader();
    std::free(header);
    return nullptr;
}

}  // extern "C"
