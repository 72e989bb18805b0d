// Helpers that the document reader and its inner streams share.
#pragma once

#include <cstdint>

#include "compound/compound.h"

namespace orv {

// The file offset of sector n, (n + 1) x 512, computed without wrapping.
inline uint64_t SectorOffset(uint32_t sector) { return (uint64_t{sector} + 1) * kSectorSize; }

// True when sector is a usable index of the table; a number that is not below
// the entry count (end of chain, free, or simply too large) ends a chain. A
// missing table has no entries.
inline bool TableHolds(const CompoundTable* table, uint32_t sector) {
    return table != nullptr && sector < table->count;
}

// Takes one step along a chain from a sector that the table holds. steps
// counts the steps of the walk so far: a walk may take no more steps than the
// table has entries, since only a cyclic chain gets further. Answers false
// when the walk ends or is refused.
inline bool ChainNext(const CompoundTable* table, uint32_t& sector, uint64_t& steps) {
    if (++steps > table->count) return false;
    sector = table->entries[sector];
    return sector < table->count;
}

// Follows the chain from sector (which must be held by the table itself)
// the given number of times; false when the walk ends or is refused first.
inline bool ChainFollow(const CompoundTable* table, uint32_t& sector, uint64_t times,
                        uint64_t& steps) {
    if (!TableHolds(table, sector)) return false;
    if (times > table->count) return false;  // refused at once
    for (uint64_t k = 0; k < times; ++k) {
        if (!ChainNext(table, sector, steps)) return false;
    }
    return true;
}

// Moves the record's back end to offset; false when the seek fails or lands
// anywhere else, or when no 32-bit position can hold the offset. The caller
// then reads nothing, so no byte is ever taken from the wrong place.
bool CompoundSeekTo(Stream* record, uint64_t offset);

// Seeks the back end to offset and reads count bytes; answers the bytes
// delivered, 0 after a failed seek or read.
int32_t CompoundReadAt(Stream* record, uint64_t offset, void* destination, int32_t count);

// A copy of the record that reaches the same back end with read state of its
// own: a file back end gets a fresh window buffer and starts empty. Null when
// memory runs out.
Stream* CompoundCopyRecord(const Stream& from);

// Frees a record made by CompoundCopyRecord, with its own window buffer.
void CompoundFreeRecord(Stream* record);

}  // namespace orv
