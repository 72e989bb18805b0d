// Opening a compound document: the header checks, the DIFAT, FAT and mini FAT
// loads, and the lookup of directory entries by name.
#include "compound/compound.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/ascii.h"
#include "codec/record.h"
#include "compound/compound_internal.h"

namespace orv {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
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
    if (stream->callback != nullptr) return StreamSeek(stream, 0, 2);
    if (StreamIsMemoryBlock(*stream)) return int64_t{stream->windowEnd} + 1;
    return stream->size;
}

// A table that the input cannot hold is refused before anything is allocated
// for it, so a small file never costs large tables.
bool InputHolds(int64_t inputSize, uint32_t sectors) {
    return uint64_t{sectors} * kSectorSize <=
           static_cast<uint64_t>(std::max<int64_t>(inputSize, 0));
}

CompoundTable* NewTable(uint64_t count) {
    auto* table = new (std::nothrow) CompoundTable;
    if (table == nullptr) return nullptr;
    table->entries = new (std::nothrow) uint32_t[count]();
    if (table->entries == nullptr) {
        delete table;
        return nullptr;
    }
    table->count = static_cast<uint32_t>(count);
    return table;
}

void FreeTable(CompoundTable* table) {
    if (table == nullptr) return;
    delete[] table->entries;
    delete table;
}

bool HeaderAccepted(const CompoundHeader& header, const Stream& stream) {
    return std::memcmp(header.signature, kSignature, sizeof kSignature) == 0 &&
           stream.compound.innerStream == 0 && header.byteOrder == kByteOrder &&
           header.sectorShift == kSectorShift && header.miniSectorShift == kMiniSectorShift &&
           header.miniStreamCutoff == kMiniStreamCutoff;
}

// Fills the DIFAT (one FAT sector number per FAT sector) from the header's
// 109 entries, which follow the header record, and then from the DIFAT chain,
// 127 entries per sector, the 128th linking to the next DIFAT sector.
bool LoadDifat(Stream* stream, const CompoundHeader& header, CompoundTable& difat) {
    const uint32_t total = difat.count;
    const uint32_t first = std::min(total, kHeaderDifatEntries);
    if (first > 0 && RecordReadLongs(stream, difat.entries, first) != first) return false;
    uint32_t filled = first;
    uint32_t sector = header.firstDifatSector;
    // Every sector fills at least one entry, so the walk ends after N sectors
    // at most.
    for (uint32_t k = 0; k < header.difatSectorCount && filled < total; ++k) {
        if (!CompoundSeekTo(stream, SectorOffset(sector))) return false;
        const uint32_t take = std::min(total - filled, kDifatEntriesPerSector);
        if (RecordReadLongs(stream, difat.entries + filled, take) != take) return false;
        filled += take;
        uint32_t next = kEndOfChain;
        if (RecordReadLongs(stream, &next, 1) != 1) next = kEndOfChain;
        sector = next;
    }
    return true;
}

bool LoadFat(Stream* stream, const CompoundTable& difat, CompoundTable& fat) {
    for (uint32_t i = 0; i < difat.count; ++i) {
        if (!CompoundSeekTo(stream, SectorOffset(difat.entries[i]))) return false;
        uint32_t* place = fat.entries + uint64_t{i} * kEntriesPerSector;
        if (RecordReadLongs(stream, place, kEntriesPerSector) != kEntriesPerSector) return false;
    }
    return true;
}

// Reads the mini FAT sectors along their chain in the FAT. False when a
// read comes up short or the chain ends early: the document then has no mini
// FAT.
bool LoadMiniFat(Stream* stream, const CompoundHeader& header, const CompoundTable* fat,
                 CompoundTable& miniFat) {
    const uint32_t sectors = header.miniFatSectorCount;
    uint32_t sector = header.firstMiniFatSector;
    uint64_t steps = 0;
    if (!TableHolds(fat, sector)) return false;
    for (uint32_t j = 0; j < sectors; ++j) {
        if (j > 0 && !ChainNext(fat, sector, steps)) return false;
        if (!CompoundSeekTo(stream, SectorOffset(sector))) return false;
        uint32_t* place = miniFat.entries + uint64_t{j} * kEntriesPerSector;
        if (RecordReadLongs(stream, place, kEntriesPerSector) != kEntriesPerSector) return false;
    }
    return true;
}

// Loads the tables of a document through the opened stream; false when the
// open must fail. The DIFAT lives only for the length of this call.
bool LoadTables(Stream* stream, const CompoundHeader& header, int64_t inputSize,
                CompoundFile* file) {
    const uint32_t fatSectors = header.fatSectorCount;
    if (!InputHolds(inputSize, fatSectors)) return false;

    CompoundTable* difat = NewTable(fatSectors);
    if (difat == nullptr) return false;
    file->compound.difat = difat;
    bool loaded = LoadDifat(stream, header, *difat);
    if (loaded) {
        file->compound.fat = NewTable(uint64_t{fatSectors} * kEntriesPerSector);
        loaded = file->compound.fat != nullptr && LoadFat(stream, *difat, *file->compound.fat);
    }
    const uint32_t miniSectors = header.miniFatSectorCount;
    if (loaded && miniSectors > 0 && InputHolds(inputSize, miniSectors)) {
        CompoundTable* miniFat = NewTable(uint64_t{miniSectors} * kEntriesPerSector);
        if (miniFat == nullptr) {
            loaded = false;
        } else if (LoadMiniFat(stream, header, file->compound.fat, *miniFat)) {
            file->compound.miniFat = miniFat;
        } else {
            FreeTable(miniFat);
        }
    }
    FreeTable(difat);
    file->compound.difat = nullptr;
    return loaded;
}

// The directory chain's sectors in chain order, as far as a walk through the
// FAT reaches from the first directory sector: the walk that locating an entry
// would take, taken once. Every lookup visits entries all over the chain, and
// walking it anew from its first sector for each entry made a lookup in a
// long sibling chain quadratic in the directory's size. Null when memory runs
// out.
CompoundTable* LoadDirectoryChain(const CompoundHeader& header, const CompoundTable* fat) {
    uint64_t length = 0;
    uint32_t sector = header.firstDirectorySector;
    uint64_t steps = 0;
    if (TableHolds(fat, sector)) {
        length = 1;
        while (ChainNext(fat, sector, steps)) ++length;
    }
    CompoundTable* chain = NewTable(length);
    if (chain == nullptr || length == 0) return chain;
    sector = header.firstDirectorySector;
    steps = 0;
    chain->entries[0] = sector;
    for (uint64_t k = 1; k < length; ++k) {
        ChainNext(fat, sector, steps);
        chain->entries[k] = sector;
    }
    return chain;
}

// Reads directory entry i: entry i lies at byte (i mod 4) x 128 of sector
// i div 4 of the directory chain.
bool ReadDirectoryEntry(Stream* record, uint32_t i, DirectoryEntry& entry) {
    const CompoundTable* chain = record->compound.directory;
    const uint32_t index = i / kEntriesPerDirectorySector;
    if (chain == nullptr || index >= chain->count) return false;
    const uint32_t sector = chain->entries[index];
    const uint64_t offset =
        SectorOffset(sector) + uint64_t{i % kEntriesPerDirectorySector} * kDirectoryEntrySize;
    return CompoundSeekTo(record, offset) && RecordRead(record, kDirectoryEntryLayout, &entry) == 1;
}

// Entries up to this number are kept once read; a document with more is
// rare, and its further entries are read anew.
constexpr uint32_t kMaxKeptEntries = 1024;

// Makes room for entry i; false when memory runs out.
bool DirectoryCacheHold(DirectoryCache& cache, uint32_t i) {
    if (i < cache.capacity) return true;
    uint32_t grown = cache.capacity == 0 ? 16 : cache.capacity;
    while (grown <= i) grown *= 2;
    auto* items = new (std::nothrow) DirectoryEntry[grown];
    auto* outcome = new (std::nothrow) uint8_t[grown]();
    if (items == nullptr || outcome == nullptr) {
        delete[] items;
        delete[] outcome;
        return false;
    }
    if (cache.capacity > 0) {
        std::memcpy(items, cache.items, cache.capacity * sizeof *items);
        std::memcpy(outcome, cache.outcome, cache.capacity);
    }
    delete[] cache.items;
    delete[] cache.outcome;
    cache.items = items;
    cache.outcome = outcome;
    cache.capacity = grown;
    return true;
}

void DirectoryCacheFree(DirectoryCache* cache) {
    if (cache == nullptr) return;
    delete[] cache->items;
    delete[] cache->outcome;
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

// Entry i as a lookup compares it: read into a zeroed entry, its name
// reduced. Null when the read fails or the name is longer than 64 bytes (such
// an entry never matches and hides its siblings). Where the record has the
// entries already read, each is read and reduced once; the answer then stays
// valid up to the next call.
const DirectoryEntry* LookupEntry(Stream* record, uint32_t i, DirectoryEntry& scratch) {
    DirectoryCache* cache = record->compound.entries;
    DirectoryEntry* entry = &scratch;
    uint8_t* outcome = nullptr;
    if (cache != nullptr && i < kMaxKeptEntries && DirectoryCacheHold(*cache, i)) {
        entry = &cache->items[i];
        outcome = &cache->outcome[i];
        if (*outcome != 0) return *outcome == 1 ? entry : nullptr;
    }
    *entry = DirectoryEntry{};
    const bool usable = ReadDirectoryEntry(record, i, *entry) && entry->nameLength <= kLongestName;
    if (usable) NameReduce(*entry);
    if (outcome != nullptr) *outcome = usable ? 1 : 2;
    return usable ? entry : nullptr;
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

// Searches the sibling tree from entry start, depth first: the entry itself,
// then its left subtree, then its right. The child link is never followed.
// An entry whose name is longer than 64 bytes, or that cannot be read, ends
// the search of its subtree without a match; an entry reached a second time
// (only damaged links get there) counts as no match, so cycles end. The
// stack lives on the heap, so deep trees cannot exhaust the call stack.
bool SearchSiblings(Stream* record, uint32_t start, const char* name, uint8_t kind,
                    DirectoryEntry& found) {
    // Only entries whose sector the directory walk can reach are ever read;
    // the visited marks cover exactly those.
    const uint64_t fatEntries = record->compound.fat == nullptr ? 0 : record->compound.fat->count;
    const uint64_t reachable = (fatEntries + 1) * kEntriesPerDirectorySector;
    // Marks for the first 1024 entries, which hold any common directory, lie
    // on the stack; an entry beyond them brings marks for all on the heap.
    uint8_t nearMarks[128] = {};
    uint8_t* visited = nearMarks;

    bool matched = false;
    DirectoryEntry scratch{};
    EntryStack pending;
    bool pushed = pending.Push(start);
    while (pushed && !matched && !pending.Empty()) {
        const uint32_t i = pending.Pop();
        if (i >= reachable) continue;  // its sector lies beyond any chain walk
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

}  // namespace

bool CompoundSeekTo(Stream* record, uint64_t offset) {
    if (offset > INT32_MAX) return false;
    const auto target = static_cast<int32_t>(offset);
    return StreamSeek(record, target, 0) == target;
}

int32_t CompoundReadAt(Stream* record, uint64_t offset, void* destination, int32_t count) {
    if (!CompoundSeekTo(record, offset)) return 0;
    const int32_t got = StreamRead(record, destination, count);
    return got < 0 ? 0 : got;
}

Stream* CompoundCopyRecord(const Stream& from) {
    auto* copy = new (std::nothrow) Stream(from);
    if (copy == nullptr) return nullptr;
    copy->compound.keptDocument = nullptr;  // stays with the record it was opened from
    if (!StreamIsMemoryBlock(from)) {
        // Starts empty, as a freshly opened file stream does; a memory block
        // is its own window.
        copy->windowPosition = 0;
        copy->windowEnd = -1;
        copy->windowBase = 0;
        copy->nextFileOffset = 0;
    }
    if (from.ownsWindow != 0) {
        // The window shows the file's kept pages; a buffer of its own is made
        // by the first fill that cannot show them.
        copy->buffer = nullptr;
        copy->window = nullptr;
        copy->windowSize = kWindowSize;
    }
    return copy;
}

void CompoundFreeRecord(Stream* record) {
    if (record == nullptr) return;
    CompoundClose(record->compound.keptDocument);
    if (record->ownsWindow != 0) delete[] record->buffer;
    delete record;
}

int32_t CompoundFindEntry(Stream* record, const char* name, uint8_t kind) {
    if (record == nullptr || name == nullptr || record->header == nullptr) return 1;
    CompoundStreamState& state = record->compound;
    state.routing = 0;
    int32_t answer = 1;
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
        answer = 0;
    }
    state.routing = 1;
    return answer;
}

namespace {

CompoundFile* OpenDocument(Stream* stream) {
    const int64_t inputSize = InputSize(stream);
    CompoundHeader header{};
    if (!CompoundSeekTo(stream, 0)) return nullptr;
    if (RecordRead(stream, kCompoundHeaderLayout, &header) != 1) return nullptr;
    if (!HeaderAccepted(header, *stream)) return nullptr;

    CompoundFile* file = CompoundCopyRecord(*stream);
    if (file == nullptr) return nullptr;
    file->compound = CompoundStreamState{};
    file->header = nullptr;
    file->compound.ownsTables = 1;  // from here on CompoundClose frees whatever was made
    file->compound.routing = 1;
    file->header = new (std::nothrow) CompoundHeader(header);
    file->compound.entries = new (std::nothrow) DirectoryCache;  // none: entries are read anew
    bool opened = file->header != nullptr && LoadTables(stream, header, inputSize, file);
    if (opened) {
        file->compound.directory = LoadDirectoryChain(header, file->compound.fat);
        opened = file->compound.directory != nullptr &&
                 CompoundFindEntry(file, "Root Entry", kKindRoot) == 0;
    }
    if (!opened) {
        CompoundClose(file);
        return nullptr;
    }
    return file;
}

// A CompoundFile as the open of the kept document made it, with a read window
// of its own that starts empty, and with the kept document's header and tables.
CompoundFile* ShareDocument(const CompoundFile& kept) {
    CompoundFile* file = CompoundCopyRecord(kept);
    if (file != nullptr) file->compound.sharedTables = 1;
    return file;
}

}  // namespace

// Every compound-document detector of a call opens the same stream again. Its
// bytes do not change within the call, so neither do the header, the tables
// and the root entry that an open finds: the first open's document is kept
// with the stream, and every open hands out a copy that shares its tables.
CompoundFile* CompoundOpen(Stream* stream) {
    if (stream == nullptr) return nullptr;
    if (stream->compound.keptDocument != nullptr && stream->compound.innerStream == 0) {
        return ShareDocument(*stream->compound.keptDocument);
    }
    const int32_t routing = stream->compound.routing;
    stream->compound.routing = 0;
    CompoundFile* file = OpenDocument(stream);
    stream->compound.routing = routing;
    if (file == nullptr) return nullptr;
    stream->compound.keptDocument = file;
    return ShareDocument(*file);
}

int32_t CompoundClose(CompoundFile* file) {
    if (file == nullptr) return 0;
    if (file->compound.ownsTables != 0 && file->compound.sharedTables == 0) {
        delete file->header;
        FreeTable(file->compound.miniFat);
        FreeTable(file->compound.fat);
        FreeTable(file->compound.difat);
        FreeTable(file->compound.directory);
        DirectoryCacheFree(file->compound.entries);
    }
    CompoundFreeRecord(file);
    return 0;
}

}  // namespace orv
