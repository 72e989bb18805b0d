// What the library allocates during a stretch of a test: the program that
// includes counting_allocator.cpp replaces the global operator new and delete
// with counting ones, so that every allocation the library makes (records,
// windows, tables) is seen with its size.
#pragma once

#include <cstddef>

namespace orvtest {

struct AllocationCounts {
    size_t allocations = 0;  // calls of operator new since the last reset
    size_t peakBytes = 0;    // most bytes live at once, above the level at the reset
    size_t liveBytes = 0;    // bytes live now, above the level at the reset
};

// Starts a new stretch: counts from zero and takes the bytes live now as the
// base level.
void AllocationCountsReset();
AllocationCounts AllocationCountsNow();

}  // namespace orvtest
