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

// The slot that holds table sector k of the table (k below count / 128).
inline uint32_t TableSlot(const CompoundTable& table, uint32_t k) {
    if (k < table.listed) return table.slotOf[k];
    if (table.loops == 0) return table.restSlot;
    const uint32_t loop = table.listed - table.loopStart;
    return table.slotOf[table.loopStart + (k - table.loopStart) % loop];
}

// Reads the 128 entries of the slot through reader, whose routing flag is
// clear; false when they cannot be read, then and for the rest of the open.
bool TableLoadSlot(CompoundTable* table, uint32_t slot, Stream* reader);

// The table's entry for sector (which the table holds): read from the table
// sector that holds it, through reader the first time a chain needs that
// sector. False when the sector cannot be read.
inline bool TableEntry(CompoundTable* table, Stream* reader, uint32_t sector, uint32_t& entry) {
    const uint32_t slot = TableSlot(*table, sector / kEntriesPerSector);
    if (table->slotEntries[slot] == nullptr && !TableLoadSlot(table, slot, reader)) return false;
    entry = table->slotEntries[slot][sector % kEntriesPerSector];
    return true;
}

// Takes one step along a chain from a sector that the table holds. steps
// counts the steps of the walk so far: a walk may take no more steps than the
// table has entries, since only a cyclic chain gets further. Answers false
// when the walk ends or is refused.
inline bool ChainNext(CompoundTable* table, Stream* reader, uint32_t& sector, uint64_t& steps) {
    if (++steps > table->count) return false;
    uint32_t next = 0;
    if (!TableEntry(table, reader, sector, next)) return false;
    sector = next;
    return sector < table->count;
}

// Follows the chain from sector (which must be held by the table itself)
// the given number of times; false when the walk ends or is refused first.
inline bool ChainFollow(CompoundTable* table, Stream* reader, uint32_t& sector, uint64_t times,
                        uint64_t& steps) {
    if (!TableHolds(table, sector)) return false;
    if (times > table->count) return false;  // refused at once
    for (uint64_t k = 0; k < times; ++k) {
        if (!ChainNext(table, reader, sector, steps)) return false;
    }
    return true;
}

// The index into chain.sectors of place p of the chain; false when the chain
// ends before it.
inline bool ChainPlace(const CompoundChain& chain, uint64_t p, uint32_t& index) {
    if (p < chain.length) {
        index = static_cast<uint32_t>(p);
        return true;
    }
    if (chain.loopStart >= chain.length) return false;
    index = chain.loopStart +
            static_cast<uint32_t>((p - chain.loopStart) % (chain.length - chain.loopStart));
    return true;
}

// The bytes of a directory entry that the record layout reads.
inline constexpr int32_t kDirectoryEntryBytes = 126;

// The entry as RecordRead lays out kDirectoryEntryLayout, from the 126
// bytes that it reads: the same record, without parsing the layout.
void DirectoryEntryDecode(const uint8_t* bytes, DirectoryEntry& entry);

// Moves the record's back end to offset; false when the seek fails or lands
// anywhere else, or when no 32-bit position can hold the offset. The caller
// then reads nothing, so no byte is ever taken from the wrong place.
bool CompoundSeekTo(Stream* record, uint64_t offset);

// Seeks the back end to offset and reads count bytes; answers the bytes
// delivered, 0 after a failed seek or read.
int32_t CompoundReadAt(Stream* record, uint64_t offset, void* destination, int32_t count);

// Makes copy a copy of the record that reaches the same back end with read
// state of its own: a file back end starts empty, without a window buffer.
void CompoundCopyInto(const Stream& from, Stream& copy);

// The same copy on the heap; null when memory runs out.
Stream* CompoundCopyRecord(const Stream& from);

// Releases what a copy made for itself (its window buffer), leaving the
// record itself; CompoundFreeRecord frees a record of CompoundCopyRecord too.
void CompoundReleaseRecord(Stream& record);
void CompoundFreeRecord(Stream* record);

}  // namespace orv
