// A counting seam for the benchmark build: how many system calls and bytes
// the platform layer spends, and how many global blocks it hands out. Only a
// build with ORVTYPE_COUNT_SYSTEM_CALLS defined keeps the counts (per thread,
// so that concurrent calls do not share them); in every other build the hooks
// are empty and vanish.
#pragma once

#include <cstdint>

namespace orv {

struct PlatformCounts {
    uint64_t opens = 0;
    uint64_t stats = 0;
    uint64_t seeks = 0;  // moves of a system file pointer (Windows)
    uint64_t reads = 0;
    uint64_t closes = 0;
    uint64_t bytesRead = 0;
    uint64_t globalAllocs = 0;

    uint64_t SystemCalls() const { return opens + stats + seeks + reads + closes; }
};

#if defined(ORVTYPE_COUNT_SYSTEM_CALLS)

// The counts of the calling thread.
PlatformCounts& PlatformCountsOfThread();

inline void CountOpen() { ++PlatformCountsOfThread().opens; }
inline void CountStat() { ++PlatformCountsOfThread().stats; }
inline void CountSeek() { ++PlatformCountsOfThread().seeks; }
inline void CountRead(int64_t bytes) {
    PlatformCounts& counts = PlatformCountsOfThread();
    ++counts.reads;
    if (bytes > 0) counts.bytesRead += static_cast<uint64_t>(bytes);
}
inline void CountClose() { ++PlatformCountsOfThread().closes; }
inline void CountGlobalAlloc() { ++PlatformCountsOfThread().globalAllocs; }

#else

inline void CountOpen() {}
inline void CountStat() {}
inline void CountSeek() {}
inline void CountRead(int64_t) {}
inline void CountClose() {}
inline void CountGlobalAlloc() {}

#endif

}  // namespace orv
