// Entries of a compound document presented as Streams: each is a callback
// stream whose handle block leads to an inner record that follows the
// entry's chain through the FAT, or for a stream below the cutoff its mini
// sector chain through the mini FAT and the mini stream.
#include <algorithm>
#include <cstring>

#include "compound/compound.h"
#include "compound/compound_internal.h"

namespace orv {

namespace {

// The handle block holds the inner record's address: eight bytes, enough on
// every host.
constexpr size_t kHandleBlockSize = 8;
static_assert(sizeof(Stream*) <= kHandleBlockSize);

// Delivers up to count bytes of the entry from the record's position, with
// its routing flag clear so that seeks and reads reach the back end (the
// table sectors that the chain steps need first are read through it too).
int32_t ReadEntry(Stream* record, uint8_t* out, uint32_t count) {
    CompoundStreamState& state = record->compound;
    if (state.position >= state.size) return 0;
    uint64_t wanted = std::min<uint64_t>(count, state.size - state.position);
    wanted = std::min<uint64_t>(wanted, INT32_MAX);

    const bool small = state.size < kMiniStreamCutoff;
    const uint32_t sectorSize = small ? kMiniSectorSize : kSectorSize;
    CompoundTable* chain = small ? state.miniFat : state.fat;

    // The sector that holds the position; when the walk to it fails, nothing
    // is delivered.
    uint32_t sector = state.startSector;
    uint64_t steps = 0;
    if (!ChainFollow(chain, record, sector, state.position / sectorSize, steps)) return 0;

    int32_t total = 0;
    while (wanted > 0) {
        const uint32_t off = state.position % sectorSize;
        const auto piece = static_cast<int32_t>(std::min<uint64_t>(sectorSize - off, wanted));
        uint64_t fileOffset = 0;
        if (small) {
            // The piece's place in the mini stream, whose own sectors are
            // chained in the FAT from the root entry's starting sector.
            const uint64_t inMiniStream = uint64_t{sector} * kMiniSectorSize + off;
            uint32_t holder = state.miniStreamFirstSector;
            uint64_t holderSteps = 0;
            if (!ChainFollow(state.fat, record, holder, inMiniStream / kSectorSize, holderSteps)) {
                break;
            }
            fileOffset = SectorOffset(holder) + inMiniStream % kSectorSize;
        } else {
            fileOffset = SectorOffset(sector) + off;
        }
        const int32_t got = CompoundReadAt(record, fileOffset, out, piece);
        out += got;
        state.position += static_cast<uint32_t>(got);
        total += got;
        wanted -= static_cast<uint64_t>(got);
        if (got < piece) break;
        if (wanted > 0 && !ChainNext(chain, record, sector, steps)) break;
    }
    return total;
}

}  // namespace

int32_t CompoundStreamRead(Stream* record, void* destination, uint32_t count) {
    if (record == nullptr) return 0;
    record->compound.routing = 0;
    const int32_t total = ReadEntry(record, static_cast<uint8_t*>(destination), count);
    record->compound.routing = 1;
    return total;
}

int32_t CompoundStreamSeek(Stream* record, int32_t offset, int32_t origin) {
    if (record == nullptr) return -1;
    CompoundStreamState& state = record->compound;
    int64_t target = 0;
    switch (origin) {
        case ORV_SEEK_START: target = offset; break;
        case ORV_SEEK_CURRENT: target = int64_t{state.position} + offset; break;
        // Counts back from the end: 4 lands four bytes before it.
        case ORV_SEEK_END: target = int64_t{state.size} - offset; break;
        default: return -1;
    }
    target = std::clamp<int64_t>(target, 0, state.size);
    // An entry may claim a size beyond what a signed 32-bit position holds;
    // such a position is never answered, and the seek changes nothing.
    if (target > INT32_MAX) return -1;
    state.position = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
}

Stream* CompoundOpenStream(CompoundFile* file, const char* name) {
    if (file == nullptr || file->compound.routing == 0 || file->compound.innerStream != 0) {
        return nullptr;
    }
    // The lookup reads through the inner record while it is still on the
    // stack: most lookups of a call find nothing, and only an entry that is
    // found gets its record on the heap.
    Stream probe;
    CompoundCopyInto(*file, probe);
    probe.compound.routing = 1;
    probe.compound.innerStream = 1;
    probe.compound.ownsTables = 0;
    probe.compound.position = 0;
    // Starts at the root's child, which the record has from the file: only
    // entries directly under the root are found.
    if (CompoundFindEntry(&probe, name, kKindStream) != kEntryFound) {
        CompoundReleaseRecord(probe);
        return nullptr;
    }
    auto* inner = new (std::nothrow) Stream(probe);
    if (inner == nullptr) {
        CompoundReleaseRecord(probe);
        return nullptr;
    }

    HGLOBAL block = GlobalAlloc(kMovableZeroed, kHandleBlockSize);
    void* slot = block == nullptr ? nullptr : GlobalLock(block);
    if (slot == nullptr) {
        if (block != nullptr) GlobalFree(block);
        CompoundFreeRecord(inner);
        return nullptr;
    }
    std::memcpy(slot, &inner, sizeof inner);
    GlobalUnlock(block);

    StreamSource source;
    source.handle = reinterpret_cast<intptr_t>(block);
    source.callback = CompoundStreamCallback;
    Stream* stream = StreamOpen(nullptr, &source);
    if (stream == nullptr) {
        GlobalFree(block);
        CompoundFreeRecord(inner);
    }
    return stream;
}

intptr_t ORV_CALL CompoundStreamCallback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    if (op == ORV_OP_OPEN) return handle;
    auto* block = reinterpret_cast<HGLOBAL>(handle);
    void* slot = GlobalLock(block);
    if (slot == nullptr) return op == ORV_OP_CLOSE ? 1 : -1;
    Stream* inner = nullptr;
    std::memcpy(&inner, slot, sizeof inner);
    intptr_t answer = -1;  // op 3 (write) and unknown codes
    switch (op) {
        case ORV_OP_READ:
            // A count below 0 names no buffer size: nothing is delivered.
            answer =
                count <= 0 ? 0 : CompoundStreamRead(inner, buffer, static_cast<uint32_t>(count));
            break;
        case ORV_OP_SEEK:
            answer = CompoundStreamSeek(inner, *static_cast<const int32_t*>(buffer), count);
            break;
        case ORV_OP_CLOSE:
            CompoundFreeRecord(inner);
            GlobalUnlock(block);
            GlobalFree(block);
            return 1;
        default: break;
    }
    GlobalUnlock(block);
    return answer;
}

}  // namespace orv
