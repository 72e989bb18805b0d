/*
 * Counts heap use by routing the replaced forms of operator new into Allocate and those of
 * operator delete into Release. Allocate stores the size ahead of the block, and Release reads it
 * back, so the live total falls by exactly what it rose. A reset leaves that total running and
 * only records it as the base, from which the later snapshot measures.
 */
#include "bounded/counting_allocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front of the bytes it hands out.
constexpr size_t kPrefix = alignof(std::max_align_t);

std::atomic<size_t> allocations{0};
std::atomic<int64_t> live{0};
std::atomic<int64_t> base{0};
std::atomic<int64_t> peak{0};

void* Allocate(size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kPrefix));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    allocations.fetch_add(1, std::memory_order_relaxed);
    // fetch_add answers the total before the addition, so the size is added again to get the new
    // level.
    const int64_t now = live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once another thread has stored a higher
    // peak: 500 gives way to 600.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block + kPrefix;
}

void Release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    auto* block = static_cast<unsigned char*>(pointer) - kPrefix;
    live.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(block)));
    std::free(block);
}

void* AllocateOrThrow(size_t size) {
    void* pointer = Allocate(size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
// The size passed in is ignored, as the prefix already holds it.
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

namespace orvtest {

void AllocationCountsReset() {
    allocations.store(0);
    base.store(live.load());
    peak.store(live.load());
}

AllocationCounts AllocationCountsNow() {
    AllocationCounts counts;
    counts.allocations = allocations.load();
    const int64_t level = base.load();
    // Clamped because a negative difference would become a huge size_t: freeing a block older than
    // the reset can take live from 1,000 to 900.
    counts.peakBytes = static_cast<size_t>(peak.load() > level ? peak.load() - level : 0);
    counts.liveBytes = static_cast<size_t>(live.load() > level ? live.load() - level : 0);
    return counts;
}

}  // namespace orvtest
