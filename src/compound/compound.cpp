// Opening a compound document: the header checks, the DIFAT, the FAT and mini
// FAT (whose sectors are read as chains first need them), the directory chain,
// and the lookup of directory entries by name. Nothing that an open makes
// grows with what the header claims beyond what the input can hold.
#include "compound/compound.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/ascii.h"
#include "codec/record.h"
#include "compound/compound_internal.h"

namespace orv {

namespace {

// The header's layout "8c16c5s10c8l" in two parts: the signature, and the
// rest, which starts at offset 8, a multiple of every unit's alignment, and
// so lays out its fields where the whole layout does.
constexpr RecordLayout kSignatureLayout = "8c";
constexpr RecordLayout kHeaderRestLayout = "16c5s10c8l";
static_assert(offsetof(CompoundHeader, classId) == 8);
constexpr uint16_t kByteOrder = 0xFFFE;
constexpr uint16_t kSectorShift = 9;
constexpr uint16_t kMiniSectorShift = 6;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDifatEntriesPerSector = kEntriesPerSector - 1;  // the last links on
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kDirectoryEntrySize = 128;
constexpr uint32_t kEntriesPerDirectorySector = kSectorSize / kDirectoryEntrySize;
constexpr uint16_t kLongestName = 64;

// The bytes that the input holds: the file's size, the memory block's content
// length, or what a seek to the end answers for a callback (-1 when unknown).
int64_t InputSize(Stream* stream) {
    if (stream->callback != nullptr) return StreamSeek(stream, 0, ORV_SEEK_END);
    if (StreamIsMemoryBlock(*stream)) return int64_t{stream->windowEnd} + 1;
    return stream->size;
}

// A table that the input cannot hold is refused before anything is allocated
// for it, so a small file never costs large tables.
bool InputHolds(int64_t inputSize, uint32_t sectors) {
    return uint64_t{sectors} * kSectorSize <=
           static_cast<uint64_t>(std::max<int64_t>(inputSize, 0));
}

// The sectors that the input holds, a partly held last one included.
uint64_t SectorsHeld(int64_t inputSize) {
    if (inputSize <= static_cast<int64_t>(kSectorSize)) return 0;
    return (static_cast<uint64_t>(inputSize) - 1) / kSectorSize;
}

// True when the input holds all 512 bytes of the sector. A table sector is
// judged so when it is listed, and read only when a chain first needs it.
bool SectorHeld(int64_t inputSize, uint32_t sector) {
    return inputSize > 0 && SectorOffset(sector) + kSectorSize <= static_cast<uint64_t>(inputSize);
}

// A growing array of 32-bit numbers that answers false where memory runs out
// instead of throwing.
class NumberList {
public:
    NumberList() = default;
    NumberList(const NumberList&) = delete;
    NumberList& operator=(const NumberList&) = delete;
    ~NumberList() { delete[] items_; }

    // Room for more numbers at the end, to be written through End().
    bool Reserve(uint32_t more) {
        const uint64_t wanted = uint64_t{size_} + more;
        if (wanted <= capacity_) return true;
        if (wanted > UINT32_MAX) return false;
        uint64_t grown = capacity_ == 0 ? 16 : capacity_;
        while (grown < wanted) grown *= 2;
        grown = std::min<uint64_t>(grown, UINT32_MAX);
        auto* items = new (std::nothrow) uint32_t[grown];
        if (items == nullptr) return false;
        if (size_ > 0) std::memcpy(items, items_, size_ * sizeof *items);
        delete[] items_;
        items_ = items;
        capacity_ = static_cast<uint32_t>(grown);
        return true;
    }
    bool Push(uint32_t value) {
        if (!Reserve(1)) return false;
        items_[size_++] = value;
        return true;
    }
    uint32_t* End() { return items_ + size_; }
    void Grow(uint32_t by) { size_ += by; }
    void Cut(uint32_t size) { size_ = std::min(size_, size); }
    uint32_t size() const { return size_; }
    const uint32_t* data() const { return items_; }
    // Hands the numbers over to the caller, who frees them with delete[].
    uint32_t* Release() {
        uint32_t* items = items_;
        items_ = nullptr;
        size_ = capacity_ = 0;
        return items;
    }

private:
    uint32_t* items_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

void FreeTable(CompoundTable* table) {
    if (table == nullptr) return;
    if (table->slotEntries != nullptr) {
        for (uint32_t s = 0; s < table->slots; ++s) delete[] table->slotEntries[s];
    }
    delete[] table->slotEntries;
    delete[] table->slotState;
    delete[] table->slotSector;
    delete[] table->slotOf;
    delete table;
}

void FreeChain(CompoundChain* chain) {
    if (chain == nullptr) return;
    delete[] chain->sectors;
    delete chain;
}

// Gives the table room for the entries of its slots, none read yet.
bool TableHoldSlots(CompoundTable& table) {
    table.slotEntries = new (std::nothrow) uint32_t*[table.slots == 0 ? 1 : table.slots]();
    table.slotState = new (std::nothrow) uint8_t[table.slots == 0 ? 1 : table.slots]();
    return table.slotEntries != nullptr && table.slotState != nullptr;
}

// True when the input holds every sector of the table's slots.
bool TableSlotsHeld(const CompoundTable& table, int64_t inputSize) {
    for (uint32_t s = 0; s < table.slots; ++s) {
        if (!SectorHeld(inputSize, table.slotSector[s])) return false;
    }
    return true;
}

bool HeaderAccepted(const CompoundHeader& header, const Stream& stream) {
    return std::memcmp(header.signature, kCompoundSignature, sizeof kCompoundSignature) == 0 &&
           stream.compound.innerStream == 0 && header.byteOrder == kByteOrder &&
           header.sectorShift == kSectorShift && header.miniSectorShift == kMiniSectorShift &&
           header.miniStreamCutoff == kMiniStreamCutoff;
}

// Reads the DIFAT: the sector of each of the first `wanted` FAT sectors, from
// the header's 109 entries, which follow the header record, and then from the
// DIFAT chain, 127 entries per sector, the 128th linking to the next DIFAT
// sector. The entries that the header holds for further FAT sectors are read
// too, and each must name a sector that the input holds, as the FAT sectors
// wanted must. A chain that ends (by the header's count) before all are
// filled leaves the rest zero: those FAT sectors lie at sector 0.
bool LoadDifat(Stream* stream, const CompoundHeader& header, int64_t inputSize, uint32_t wanted,
               NumberList& difat) {
    const uint32_t inHeader = std::min(header.fatSectorCount, kHeaderDifatEntries);
    uint32_t entries[kHeaderDifatEntries];
    if (inHeader > 0 && RecordReadLongs(stream, entries, inHeader) != inHeader) return false;
    const uint32_t first = std::min(wanted, inHeader);
    for (uint32_t i = first; i < inHeader; ++i) {
        if (!SectorHeld(inputSize, entries[i])) return false;
    }
    if (!difat.Reserve(first)) return false;
    if (first > 0) std::memcpy(difat.End(), entries, first * sizeof entries[0]);
    difat.Grow(first);
    uint32_t sector = header.firstDifatSector;
    // Every sector fills at least one entry, so the walk ends after `wanted`
    // sectors at most.
    for (uint32_t k = 0; k < header.difatSectorCount && difat.size() < wanted; ++k) {
        if (!CompoundSeekTo(stream, SectorOffset(sector))) return false;
        const uint32_t take = std::min(wanted - difat.size(), kDifatEntriesPerSector);
        if (!difat.Reserve(take)) return false;
        if (RecordReadLongs(stream, difat.End(), take) != take) return false;
        difat.Grow(take);
        uint32_t next = kEndOfChain;
        if (RecordReadLongs(stream, &next, 1) != 1) next = kEndOfChain;
        sector = next;
    }
    return true;
}

// Makes the FAT's slots: one for each distinct sector that the DIFAT lists,
// and one for sector 0 where FAT sectors lie past the listed ones.
bool FatMakeSlots(CompoundTable& fat, const NumberList& difat, uint32_t fatSectors) {
    // Entries of 0 at the end say what the zeros past them say.
    uint32_t listed = difat.size();
    while (listed > 0 && difat.data()[listed - 1] == 0) --listed;
    const bool rest = listed < fatSectors;
    auto* order = new (std::nothrow) uint64_t[listed == 0 ? 1 : listed];
    fat.slotOf = new (std::nothrow) uint32_t[listed == 0 ? 1 : listed];
    fat.slotSector = new (std::nothrow) uint32_t[listed + 1];
    if (order == nullptr || fat.slotOf == nullptr || fat.slotSector == nullptr) {
        delete[] order;
        return false;
    }
    for (uint32_t k = 0; k < listed; ++k) order[k] = (uint64_t{difat.data()[k]} << 32) | k;
    std::sort(order, order + listed);
    uint32_t slots = 0;
    for (uint32_t j = 0; j < listed; ++j) {
        const auto sector = static_cast<uint32_t>(order[j] >> 32);
        if (slots == 0 || fat.slotSector[slots - 1] != sector) fat.slotSector[slots++] = sector;
        fat.slotOf[static_cast<uint32_t>(order[j])] = slots - 1;
    }
    delete[] order;
    fat.listed = listed;
    if (rest) {
        // Sorted first, sector 0 has slot 0 when the DIFAT lists it.
        if (slots > 0 && fat.slotSector[0] == 0) {
            fat.restSlot = 0;
        } else {
            fat.restSlot = slots;
            fat.slotSector[slots++] = 0;
        }
    }
    fat.slots = slots;
    return TableHoldSlots(fat);
}

// Makes the FAT of a document: as many FAT sectors as the header gives, but
// no more than the input's sectors need (each holds the entries of 128
// sectors; the entries of sectors that the input does not hold could only
// link sectors that cannot be read). Every FAT sector listed must lie in the
// input; each is read when a chain first steps into it. False when the open
// must fail.
bool LoadFat(Stream* stream, const CompoundHeader& header, int64_t inputSize, CompoundFile* file) {
    const uint32_t claimed = header.fatSectorCount;
    if (!InputHolds(inputSize, claimed)) return false;
    const uint64_t needed = (SectorsHeld(inputSize) + kEntriesPerSector - 1) / kEntriesPerSector;
    const auto fatSectors = static_cast<uint32_t>(std::min<uint64_t>(claimed, needed));

    NumberList difat;
    if (!LoadDifat(stream, header, inputSize, fatSectors, difat)) return false;
    auto* fat = new (std::nothrow) CompoundTable;
    if (fat == nullptr) return false;
    file->compound.fat = fat;
    fat->count = fatSectors * kEntriesPerSector;
    return FatMakeSlots(*fat, difat, fatSectors) && TableSlotsHeld(*fat, inputSize);
}

// Walks the chain from first through the FAT, reading FAT sectors through
// reader as it needs them, for at most `limit` places: the chain's sectors in
// chain order, each once, and where it comes back to one of them, the place
// where its loop begins. A FAT whose chains loop (a FAT of zeros links every
// sector to sector 0) so costs no more than the sectors it links. False when
// memory runs out.
bool ChainWalk(CompoundTable* fat, Stream* reader, uint32_t first, uint64_t limit,
               CompoundChain& chain) {
    chain = CompoundChain{};
    if (limit == 0 || !TableHolds(fat, first)) return true;
    // Short chains are searched for a sector seen before; a long one gets a
    // mark for each entry of the FAT.
    constexpr uint32_t kSearched = 64;
    NumberList sectors;
    uint8_t* seen = nullptr;
    auto mark = [&](uint32_t sector) {
        seen[sector / 8] |= static_cast<uint8_t>(1u << (sector % 8));
    };
    auto place = [&](uint32_t sector) {
        for (uint32_t p = 0; p < sectors.size(); ++p) {
            if (sectors.data()[p] == sector) return p;
        }
        return sectors.size();
    };
    bool made = true;
    uint32_t loopStart = kNoEntry;
    uint32_t sector = first;
    while (true) {
        if (!sectors.Push(sector)) {
            made = false;
            break;
        }
        if (seen != nullptr) {
            mark(sector);
        } else if (sectors.size() > kSearched) {
            seen = new (std::nothrow) uint8_t[fat->count / 8 + 1]();
            if (seen == nullptr) {
                made = false;
                break;
            }
            for (uint32_t p = 0; p < sectors.size(); ++p) mark(sectors.data()[p]);
        }
        if (sectors.size() >= limit) break;
        uint32_t next = 0;
        if (!TableEntry(fat, reader, sector, next) || next >= fat->count) break;
        const bool again = seen != nullptr ? (seen[next / 8] >> (next % 8) & 1) != 0
                                           : place(next) < sectors.size();
        if (again) {
            loopStart = place(next);
            break;
        }
        sector = next;
    }
    delete[] seen;
    if (!made) return false;
    chain.length = sectors.size();
    chain.loopStart = loopStart == kNoEntry ? chain.length : loopStart;
    chain.sectors = sectors.Release();
    return true;
}

// Makes the mini FAT of an opened document: its sectors along their chain in
// the FAT, as many as the header gives but no more than the mini stream
// needs (one entry per 64 bytes of the root's data, which the input must
// hold), and one more. When the chain ends early or the input does not hold
// one of its sectors, the document has no mini FAT. False only when memory
// runs out.
bool LoadMiniFat(Stream* stream, const CompoundHeader& header, int64_t inputSize,
                 CompoundFile* file) {
    const uint32_t claimed = header.miniFatSectorCount;
    if (claimed == 0 || !InputHolds(inputSize, claimed)) return true;
    const uint64_t miniStream =
        std::min<uint64_t>(file->compound.miniStreamSize, static_cast<uint64_t>(inputSize));
    const uint64_t bytesPerSector = uint64_t{kEntriesPerSector} * kMiniSectorSize;
    const auto sectors = static_cast<uint32_t>(
        std::min<uint64_t>(claimed, (miniStream + bytesPerSector - 1) / bytesPerSector + 1));

    CompoundChain chain;
    if (!ChainWalk(file->compound.fat, stream, header.firstMiniFatSector, sectors, chain)) {
        return false;
    }
    const bool loops = chain.loopStart < chain.length;
    if (!loops && chain.length < sectors) {
        delete[] chain.sectors;
        return true;
    }
    auto* miniFat = new (std::nothrow) CompoundTable;
    if (miniFat == nullptr) {
        delete[] chain.sectors;
        return false;
    }
    miniFat->count = sectors * kEntriesPerSector;
    miniFat->slotSector = chain.sectors;
    miniFat->slots = chain.length;
    miniFat->listed = chain.length;
    miniFat->loops = loops ? 1 : 0;
    miniFat->loopStart = chain.loopStart;
    miniFat->slotOf = new (std::nothrow) uint32_t[chain.length];
    if (miniFat->slotOf == nullptr || !TableHoldSlots(*miniFat)) {
        FreeTable(miniFat);
        return false;
    }
    for (uint32_t s = 0; s < chain.length; ++s) miniFat->slotOf[s] = s;
    if (TableSlotsHeld(*miniFat, inputSize)) {
        file->compound.miniFat = miniFat;
    } else {
        FreeTable(miniFat);
    }
    return true;
}

// Reads directory entry i: entry i lies at byte (i mod 4) x 128 of the
// sector at place i div 4 of the directory chain. The entry number is one
// that DirectoryEntryNumber has answered, so the chain holds its place.
bool ReadDirectoryEntry(Stream* record, uint32_t i, DirectoryEntry& entry) {
    const CompoundChain* chain = record->compound.directory;
    const uint32_t index = i / kEntriesPerDirectorySector;
    if (chain == nullptr || index >= chain->length) return false;
    const uint32_t sector = chain->sectors[index];
    const uint64_t offset =
        SectorOffset(sector) + uint64_t{i % kEntriesPerDirectorySector} * kDirectoryEntrySize;
    if (!CompoundSeekTo(record, offset)) return false;
    // A stream that reads from a window hands over the entry's bytes in one
    // read as its items would have come one by one. A client is asked item by
    // item, as the codec reads a record; so is any stream where the entry is
    // cut short, which the codec judges item by item.
    if (record->callback == nullptr) {
        uint8_t bytes[kDirectoryEntryBytes];
        if (StreamRead(record, bytes, sizeof bytes) == sizeof bytes) {
            DirectoryEntryDecode(bytes, entry);
            return true;
        }
        if (!CompoundSeekTo(record, offset)) return false;
    }
    entry = DirectoryEntry{};
    return RecordRead(record, kDirectoryEntryLayout, &entry) == 1;
}

// The number under which entry i is read and marked: i itself, unless its
// place lies past the chain's sectors on a loop, whose places repeat sectors
// that come earlier in the chain. The entry there is the same 128 bytes as the
// one at the earlier place, and is that entry reached a second time. False
// when the chain ends before the entry's place.
bool DirectoryEntryNumber(const CompoundChain* chain, uint32_t i, uint32_t& number) {
    uint32_t index = 0;
    if (chain == nullptr || !ChainPlace(*chain, i / kEntriesPerDirectorySector, index))
        return false;
    number = index * kEntriesPerDirectorySector + i % kEntriesPerDirectorySector;
    return true;
}

}  // namespace

// A block of the directory cache: the entries from a multiple of 256 on, each
// with the outcome of its read (0 not read yet, 1 read, 2 unusable).
struct DirectoryBlock {
    DirectoryEntry* items = nullptr;
    uint8_t* outcome = nullptr;
};

// The search of one sibling tree, kept across the lookups of a call. A
// depth-first search visits the same entries in the same order whatever name
// it looks for, and stops at the first whose name matches. So the entries
// that it has visited are kept in their order, each with a key of its name
// (a hash of the name as compared, letters folded), and a lookup first looks
// among them, in that order, for the first whose name matches; only when none
// does is the search resumed, from where the last lookup stopped. It answers
// what a search from the start would, and reads each entry once per call.
struct DirectorySearch {
    uint32_t start = kNoEntry;        // the entry it starts from
    NumberList order;                 // the usable entries visited, in order
    NumberList keys;                  // the key of each one's name
    NumberList pending;               // entries still to visit; the top first
    uint8_t* marks = nullptr;         // one bit per entry of the chain: visited
    uint32_t matchedLast = kNoEntry;  // its siblings are still to be pushed
    bool begun = false;
    bool finished = false;  // every entry of the tree visited
    bool broken = false;    // memory ran out: lookups search from the start again

    DirectorySearch() = default;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;
    ~DirectorySearch() { delete[] marks; }
};

namespace {

constexpr uint32_t kBlockEntries = 256;

// Makes room for entry i, which the directory chain holds; false when it
// holds no such entry or memory runs out.
bool DirectoryCacheHold(DirectoryCache& cache, uint32_t i) {
    if (i >= cache.capacity) return false;
    const uint32_t blocks = (cache.capacity + kBlockEntries - 1) / kBlockEntries;
    if (cache.blocks == nullptr) {
        cache.blocks = new (std::nothrow) DirectoryBlock[blocks]();
        if (cache.blocks == nullptr) return false;
    }
    DirectoryBlock& block = cache.blocks[i / kBlockEntries];
    if (block.items != nullptr) return true;
    const uint32_t first = i / kBlockEntries * kBlockEntries;
    const uint32_t n = std::min(kBlockEntries, cache.capacity - first);
    auto* items = new (std::nothrow) DirectoryEntry[n];
    auto* outcome = new (std::nothrow) uint8_t[n]();
    if (items == nullptr || outcome == nullptr) {
        delete[] items;
        delete[] outcome;
        return false;
    }
    block.items = items;
    block.outcome = outcome;
    return true;
}

void DirectoryCacheFree(DirectoryCache* cache) {
    if (cache == nullptr) return;
    if (cache->blocks != nullptr) {
        const uint32_t blocks = (cache->capacity + kBlockEntries - 1) / kBlockEntries;
        for (uint32_t b = 0; b < blocks; ++b) {
            delete[] cache->blocks[b].items;
            delete[] cache->blocks[b].outcome;
        }
    }
    delete[] cache->blocks;
    delete cache->search;
    delete cache;
}

// Reduces the UTF-16 name in place to its low bytes: for every k with 2k
// below the name length, byte k becomes byte 2k.
void NameReduce(DirectoryEntry& entry) {
    for (uint32_t k = 0; 2 * k < entry.nameLength; ++k) entry.name[k] = entry.name[2 * k];
}

// Compares the reduced name with name, folding ASCII letters. The reduced
// name runs to its first zero byte; with a length of at most 64 that is at the
// latest the high byte of the name length, right after the name field.
bool NameMatches(const DirectoryEntry& entry, const char* name) {
    const auto* stored = reinterpret_cast<const uint8_t*>(&entry);
    const auto* wanted = reinterpret_cast<const uint8_t*>(name);
    for (size_t k = 0; k < sizeof entry; ++k) {
        if (FoldAscii(stored[k]) != FoldAscii(wanted[k])) return false;
        if (stored[k] == 0) return true;
    }
    return false;
}

// The key of a name as NameMatches compares it: a hash of its bytes up to the
// first zero, with bit 5 cleared, which folds ASCII letters (and merges a few
// other bytes, which only makes two keys alike more often). Names that match
// have the same key.
uint32_t NameKey(const uint8_t* bytes) {
    uint32_t key = 2166136261u;
    for (; *bytes != 0; ++bytes) key = (key ^ (*bytes & 0xDFu)) * 16777619u;
    return key;
}

// The key of a usable entry: its name length is at most 64, so the high byte
// of the length, right after the name field, ends the name at the latest.
uint32_t EntryKey(const DirectoryEntry& entry) {
    static_assert(offsetof(DirectoryEntry, nameLength) + 1 < sizeof entry);
    return NameKey(reinterpret_cast<const uint8_t*>(&entry));
}

// Entry i as a lookup compares it: read as the record codec lays it out,
// its name reduced. Null when the read fails or the name is longer than 64 bytes (such
// an entry never matches and hides its siblings). Where the record has the
// entries already read, each is read and reduced once, and the answer points
// into the cache; otherwise it is scratch, valid up to the next call.
const DirectoryEntry* LookupEntry(Stream* record, uint32_t i, DirectoryEntry& scratch) {
    DirectoryCache* cache = record->compound.entries;
    DirectoryEntry* entry = &scratch;
    uint8_t* outcome = nullptr;
    if (cache != nullptr && DirectoryCacheHold(*cache, i)) {
        DirectoryBlock& block = cache->blocks[i / kBlockEntries];
        entry = &block.items[i % kBlockEntries];
        outcome = &block.outcome[i % kBlockEntries];
        if (*outcome != 0) return *outcome == 1 ? entry : nullptr;
    }
    const bool usable = ReadDirectoryEntry(record, i, *entry) && entry->nameLength <= kLongestName;
    if (usable) NameReduce(*entry);
    if (outcome != nullptr) *outcome = usable ? 1 : 2;
    return usable ? entry : nullptr;
}

// An entry that the cache holds, read and usable.
const DirectoryEntry& CachedEntry(const DirectoryCache& cache, uint32_t i) {
    return cache.blocks[i / kBlockEntries].items[i % kBlockEntries];
}

// A stack of entry numbers that grows without throwing.
class EntryStack {
public:
    EntryStack() = default;
    EntryStack(const EntryStack&) = delete;
    EntryStack& operator=(const EntryStack&) = delete;
    ~EntryStack() {
        if (items_ != near_) delete[] items_;
    }

    bool Push(uint32_t entry) {
        if (size_ == capacity_) {
            const size_t grown = capacity_ * 2;
            auto* items = new (std::nothrow) uint32_t[grown];
            if (items == nullptr) return false;
            std::memcpy(items, items_, size_ * sizeof *items);
            if (items_ != near_) delete[] items_;
            items_ = items;
            capacity_ = grown;
        }
        items_[size_++] = entry;
        return true;
    }
    bool Empty() const { return size_ == 0; }
    uint32_t Pop() { return items_[--size_]; }

private:
    // A common tree never needs more than these: no allocation for it.
    uint32_t near_[32];
    uint32_t* items_ = near_;
    size_t size_ = 0;
    size_t capacity_ = 32;
};

// The entries whose sectors the directory chain holds: only those are ever
// read, and the visited marks cover exactly those.
uint64_t ReachableEntries(const Stream* record) {
    const CompoundChain* chain = record->compound.directory;
    return chain == nullptr ? 0 : uint64_t{chain->length} * kEntriesPerDirectorySector;
}

// Searches the sibling tree from entry start, depth first: the entry itself,
// then its left subtree, then its right. The child link is never followed.
// An entry whose name is longer than 64 bytes, or that cannot be read, ends
// the search of its subtree without a match; an entry reached a second time
// (only damaged links get there) counts as no match, so cycles end. The
// stack lives on the heap, so deep trees cannot exhaust the call stack.
bool SearchFromStart(Stream* record, uint32_t start, const char* name, uint8_t kind,
                     DirectoryEntry& found) {
    const CompoundChain* chain = record->compound.directory;
    const uint64_t reachable = ReachableEntries(record);
    // Marks for the first 1024 entries, which hold any common directory, lie
    // on the stack; an entry beyond them brings marks for all on the heap.
    uint8_t nearMarks[128] = {};
    uint8_t* visited = nearMarks;

    bool matched = false;
    DirectoryEntry scratch{};
    EntryStack pending;
    bool pushed = pending.Push(start);
    while (pushed && !matched && !pending.Empty()) {
        uint32_t i = 0;
        // Its sector lies beyond the end of the chain: no entry there.
        if (!DirectoryEntryNumber(chain, pending.Pop(), i) || i >= reachable) continue;
        if (visited == nearMarks && i / 8 >= sizeof nearMarks) {
            visited = new (std::nothrow) uint8_t[reachable / 8 + 1]();
            if (visited == nullptr) return false;
            std::memcpy(visited, nearMarks, sizeof nearMarks);
        }
        uint8_t& mark = visited[i / 8];
        const auto bit = static_cast<uint8_t>(1u << (i % 8));
        if ((mark & bit) != 0) continue;
        mark = static_cast<uint8_t>(mark | bit);

        const DirectoryEntry* entry = LookupEntry(record, i, scratch);
        if (entry == nullptr) continue;
        const bool typeMatches = kind == kKindRoot && entry->objectType == kKindRoot;
        if (NameMatches(*entry, name) || typeMatches) {
            found = *entry;
            matched = true;
            break;
        }
        // The right sibling waits below the left, which is searched first.
        if (entry->rightSibling != kNoEntry) pushed = pending.Push(entry->rightSibling);
        if (pushed && entry->leftSibling != kNoEntry) pushed = pending.Push(entry->leftSibling);
    }
    if (visited != nearMarks) delete[] visited;
    return matched;
}

// Pushes the siblings of entry as the search does: the right one below the
// left, which is visited first. False when memory runs out.
bool PushSiblings(NumberList& pending, const DirectoryEntry& entry) {
    if (entry.rightSibling != kNoEntry && !pending.Push(entry.rightSibling)) return false;
    return entry.leftSibling == kNoEntry || pending.Push(entry.leftSibling);
}

// A lookup by name through the kept search (see DirectorySearch): 1 when
// found, 0 when the tree has no entry of that name, -1 when memory ran out,
// which leaves the search unusable.
int SearchResume(Stream* record, DirectoryCache& cache, DirectorySearch& search, const char* name,
                 DirectoryEntry& found) {
    const uint32_t key = NameKey(reinterpret_cast<const uint8_t*>(name));
    const uint32_t* keys = search.keys.data();
    for (uint32_t p = 0; p < search.keys.size(); ++p) {
        if (keys[p] != key) continue;
        const DirectoryEntry& entry = CachedEntry(cache, search.order.data()[p]);
        if (NameMatches(entry, name)) {
            found = entry;
            return 1;
        }
    }
    if (search.finished) return 0;

    const CompoundChain* chain = record->compound.directory;
    const uint64_t reachable = ReachableEntries(record);
    if (!search.begun) {
        search.marks = new (std::nothrow) uint8_t[reachable / 8 + 1]();
        if (search.marks == nullptr || !search.pending.Push(search.start)) return -1;
        search.begun = true;
    }
    if (search.matchedLast != kNoEntry) {
        if (!PushSiblings(search.pending, CachedEntry(cache, search.matchedLast))) return -1;
        search.matchedLast = kNoEntry;
    }
    DirectoryEntry scratch{};
    while (search.pending.size() > 0) {
        const uint32_t next = search.pending.data()[search.pending.size() - 1];
        search.pending.Cut(search.pending.size() - 1);
        uint32_t i = 0;
        if (!DirectoryEntryNumber(chain, next, i) || i >= reachable) continue;
        uint8_t& mark = search.marks[i / 8];
        const auto bit = static_cast<uint8_t>(1u << (i % 8));
        if ((mark & bit) != 0) continue;
        mark = static_cast<uint8_t>(mark | bit);

        const DirectoryEntry* entry = LookupEntry(record, i, scratch);
        if (entry == nullptr) continue;
        // Kept entries only: the later lookups compare them again.
        if (entry == &scratch || !search.order.Push(i) || !search.keys.Push(EntryKey(*entry))) {
            return -1;
        }
        if (NameMatches(*entry, name)) {
            search.matchedLast = i;
            found = *entry;
            return 1;
        }
        if (!PushSiblings(search.pending, *entry)) return -1;
    }
    search.finished = true;
    return 0;
}

// Looks up name in the sibling tree from entry start (see SearchFromStart).
// The lookups by name of a call all start at the root's child: they go
// through the search that the document keeps. The root's lookup, which also
// matches by type, searches anew.
bool SearchSiblings(Stream* record, uint32_t start, const char* name, uint8_t kind,
                    DirectoryEntry& found) {
    DirectoryCache* cache = record->compound.entries;
    if (kind != kKindRoot && cache != nullptr) {
        if (cache->search == nullptr) {
            cache->search = new (std::nothrow) DirectorySearch;
            if (cache->search != nullptr) cache->search->start = start;
        }
        DirectorySearch* search = cache->search;
        if (search != nullptr && !search->broken && search->start == start) {
            const int answer = SearchResume(record, *cache, *search, name, found);
            if (answer >= 0) return answer == 1;
            search->broken = true;
        }
    }
    return SearchFromStart(record, start, name, kind, found);
}

}  // namespace

void DirectoryEntryDecode(const uint8_t* bytes, DirectoryEntry& entry) {
    // Up to the state bits the record is the bytes as they stand; the two
    // times are aligned to 8, behind 4 bytes of padding; the start sector and
    // the size follow them, then the two bytes of the size's high half, and
    // the record's end is padded to 8.
    constexpr size_t kBeforeTimes = offsetof(DirectoryEntry, stateBits) + 4;
    constexpr size_t kTimes = 16;
    constexpr size_t kSectorAndSize = 8;
    auto* record = reinterpret_cast<uint8_t*>(&entry);
    std::memset(record, 0, sizeof entry);
    std::memcpy(record, bytes, kBeforeTimes);
    std::memcpy(record + offsetof(DirectoryEntry, creationTime), bytes + kBeforeTimes, kTimes);
    std::memcpy(record + offsetof(DirectoryEntry, startSector), bytes + kBeforeTimes + kTimes,
                kSectorAndSize);
    std::memcpy(record + offsetof(DirectoryEntry, sizeHigh),
                bytes + kBeforeTimes + kTimes + kSectorAndSize, sizeof entry.sizeHigh);
    static_assert(kBeforeTimes + kTimes + kSectorAndSize + sizeof entry.sizeHigh ==
                  kDirectoryEntryBytes);
}

bool CompoundSeekTo(Stream* record, uint64_t offset) {
    if (offset > INT32_MAX) return false;
    const auto target = static_cast<int32_t>(offset);
    return StreamSeek(record, target, ORV_SEEK_START) == target;
}

int32_t CompoundReadAt(Stream* record, uint64_t offset, void* destination, int32_t count) {
    if (!CompoundSeekTo(record, offset)) return 0;
    const int32_t got = StreamRead(record, destination, count);
    return got < 0 ? 0 : got;
}

void CompoundCopyInto(const Stream& from, Stream& copy) {
    copy = from;
    // A document kept with a record stays with it.
    copy.compound.keptDocument = nullptr;
    copy.compound.kept = 0;
    if (!StreamIsMemoryBlock(from)) {
        // Starts empty, as a freshly opened file stream does; a memory block
        // is its own window.
        copy.windowPosition = 0;
        copy.windowEnd = -1;
        copy.windowBase = 0;
        copy.nextFileOffset = 0;
    }
    if (from.ownsWindow != 0) {
        // The window shows the file's kept pages; a buffer of its own is made
        // by the first fill that cannot show them.
        copy.buffer = nullptr;
        copy.window = nullptr;
        copy.windowSize = kWindowSize;
    }
}

Stream* CompoundCopyRecord(const Stream& from) {
    auto* copy = new (std::nothrow) Stream;
    if (copy != nullptr) CompoundCopyInto(from, *copy);
    return copy;
}

void CompoundReleaseRecord(Stream& record) {
    CompoundRelease(record.compound.keptDocument);
    record.compound.keptDocument = nullptr;
    if (record.ownsWindow != 0) delete[] record.buffer;
    record.buffer = nullptr;
}

void CompoundFreeRecord(Stream* record) {
    if (record == nullptr) return;
    CompoundReleaseRecord(*record);
    delete record;
}

int32_t CompoundFindEntry(Stream* record, const char* name, uint8_t kind) {
    if (record == nullptr || name == nullptr || record->header == nullptr) return kEntryNotFound;
    CompoundStreamState& state = record->compound;
    state.routing = 0;
    int32_t answer = kEntryNotFound;
    DirectoryEntry entry{};
    if (state.searchStart != kNoEntry &&
        SearchSiblings(record, state.searchStart, name, kind, entry)) {
        if (state.ownsTables != 0) {
            state.miniStreamFirstSector = entry.startSector;
            state.miniStreamSize = entry.sizeLow;
        }
        state.searchStart = entry.child;
        state.startSector = entry.startSector;
        state.size = entry.sizeLow;
        answer = kEntryFound;
    }
    state.routing = 1;
    return answer;
}

namespace {

CompoundFile* OpenDocument(Stream* stream) {
    const int64_t inputSize = InputSize(stream);
    CompoundHeader header{};
    if (!CompoundSeekTo(stream, 0)) return nullptr;
    // The header record is read as its layout has it, in two parts: most
    // inputs are no compound document, and their first 8 bytes say so.
    if (RecordRead(stream, kSignatureLayout, header.signature) != 1 ||
        std::memcmp(header.signature, kCompoundSignature, sizeof kCompoundSignature) != 0) {
        return nullptr;
    }
    auto* record = reinterpret_cast<uint8_t*>(&header);
    if (RecordRead(stream, kHeaderRestLayout, record + offsetof(CompoundHeader, classId)) != 1) {
        return nullptr;
    }
    if (!HeaderAccepted(header, *stream)) return nullptr;

    CompoundFile* file = CompoundCopyRecord(*stream);
    if (file == nullptr) return nullptr;
    file->compound = CompoundStreamState{};
    file->header = nullptr;
    file->compound.ownsTables = 1;  // from here on CompoundClose frees whatever was made
    file->compound.routing = 1;
    file->header = new (std::nothrow) CompoundHeader(header);
    // The document's records read a file through pieces that they share
    // (without them, through read windows of their own).
    if (!StreamIsMemoryBlock(*stream) && stream->callback == nullptr) {
        file->pages = StreamPagesNew(stream->size);
    }
    bool opened = file->header != nullptr && LoadFat(stream, header, inputSize, file);
    if (opened) {
        file->compound.directory = new (std::nothrow) CompoundChain;
        opened = file->compound.directory != nullptr &&
                 ChainWalk(file->compound.fat, stream, header.firstDirectorySector, UINT64_MAX,
                           *file->compound.directory);
    }
    if (opened) {
        // Room for every entry that the chain holds, made as lookups reach
        // them; without it, entries are read anew.
        file->compound.entries = new (std::nothrow) DirectoryCache;
        if (file->compound.entries != nullptr) {
            file->compound.entries->capacity = static_cast<uint32_t>(std::min<uint64_t>(
                uint64_t{file->compound.directory->length} * kEntriesPerDirectorySector,
                UINT32_MAX));
        }
    }
    // The root gives the mini stream, which bounds the mini FAT: it is loaded
    // once the root is found. (Neither the lookup nor its failure depends on it.)
    opened = opened && CompoundFindEntry(file, "Root Entry", kKindRoot) == kEntryFound &&
             LoadMiniFat(stream, header, inputSize, file);
    if (!opened) {
        CompoundClose(file);
        return nullptr;
    }
    return file;
}

}  // namespace

// Every compound-document detector of a call opens the same stream again. Its
// bytes do not change within the call, so neither do the header, the tables
// and the root entry that an open finds: the first open's document is kept
// with the stream, and every later open answers it again. Each access through
// it seeks before it reads, so no detector depends on where another left it;
// its close waits for the stream's. An open that fails is remembered as well.
CompoundFile* CompoundOpen(Stream* stream) {
    if (stream == nullptr) return nullptr;
    if (stream->compound.innerStream == 0) {
        if (stream->compound.keptDocument != nullptr) return stream->compound.keptDocument;
        // A stream that is no document stays none for the rest of the call.
        if (stream->compound.openFailed != 0) return nullptr;
    }
    const int32_t routing = stream->compound.routing;
    stream->compound.routing = 0;
    CompoundFile* file = OpenDocument(stream);
    stream->compound.routing = routing;
    if (file == nullptr) {
        if (stream->compound.innerStream == 0) stream->compound.openFailed = 1;
        return nullptr;
    }
    stream->compound.keptDocument = file;
    file->compound.kept = 1;
    return file;
}

int32_t CompoundClose(CompoundFile* file) {
    if (file == nullptr || file->compound.kept != 0) return 0;
    if (file->compound.ownsTables != 0) {
        delete file->header;
        FreeTable(file->compound.miniFat);
        FreeTable(file->compound.fat);
        FreeChain(file->compound.directory);
        DirectoryCacheFree(file->compound.entries);
        StreamPagesFree(file->pages);
    }
    CompoundFreeRecord(file);
    return 0;
}

void CompoundRelease(CompoundFile* file) {
    if (file == nullptr) return;
    file->compound.kept = 0;
    CompoundClose(file);
}

bool TableLoadSlot(CompoundTable* table, uint32_t slot, Stream* reader) {
    if (table->slotState[slot] != 0) return false;  // read before, and it could not be
    auto* entries = new (std::nothrow) uint32_t[kEntriesPerSector];
    const bool read = entries != nullptr &&
                      CompoundSeekTo(reader, SectorOffset(table->slotSector[slot])) &&
                      RecordReadLongs(reader, entries, kEntriesPerSector) == kEntriesPerSector;
    if (!read) {
        delete[] entries;
        table->slotState[slot] = 2;
        return false;
    }
    table->slotEntries[slot] = entries;
    table->slotState[slot] = 1;
    return true;
}

}  // namespace orv
