// Movable global memory with the meaning of the Windows services, for hosts
// written against the Windows library. A handle is the address of a control
// block that the bytes follow; the lock count is atomic, so one block may be
// locked by several threads at once. A large block is mapped from the system,
// as the Windows services take it from virtual memory: its pages, zero to
// begin with, are committed only when they are written, so a host may hand
// over a block of gigabytes of which it has filled a little.
#include <sys/mman.h>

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
    bool mapped;  // from mmap rather than malloc
};

// Blocks of this size or more are mapped.
constexpr size_t kMappedBlock = size_t{16} << 20;

BlockHeader* HeaderOf(HGLOBAL block) { return static_cast<BlockHeader*>(block); }

unsigned char* BytesOf(BlockHeader* header) {
    return reinterpret_cast<unsigned char*>(header) + sizeof(BlockHeader);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(unsigned int flags, size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    orv::CountGlobalAlloc();
    const size_t total = sizeof(BlockHeader) + (bytes == 0 ? 1 : bytes);
    void* memory = nullptr;
    const bool mapped = bytes >= kMappedBlock;
    if (mapped) {
        // Zero-filled by the system, whatever the flags ask.
        memory = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
    } else {
        memory = std::malloc(total);
        if (memory == nullptr) return nullptr;
    }
    auto* header = new (memory) BlockHeader{bytes, {0}, mapped};
    if (!mapped && (flags & GMEM_ZEROINIT) != 0) std::memset(BytesOf(header), 0, bytes);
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
    const bool mapped = header->mapped;
    const size_t total = sizeof(BlockHeader) + (header->size == 0 ? 1 : header->size);
    header->~BlockHeader();
    if (mapped) {
        ::munmap(header, total);
    } else {
        std::free(header);
    }
    return nullptr;
}

}  // extern "C"
