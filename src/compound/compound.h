// Compound documents (structured storage with 512-byte sectors): opening a
// Stream as a document, finding entries under the root by name, and reading
// an entry as a Stream of its own.
//
// The file is a 512-byte header sector followed by 512-byte sectors; sector n
// begins at file offset (n + 1) x 512. The FAT chains the sectors, the mini FAT
// chains the 64-byte mini sectors of the mini stream (the root entry's data),
// and the directory is a chain of 128-byte entries whose siblings form a
// tree under each storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/byte_order.h"
#include "stream/stream.h"

namespace orv {

// The eight bytes that open every compound document.
inline constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Its first four bytes as a little-endian number, 0xE011CFD0: what a
// detector that reads a file's first four bytes as a number finds at the
// start of a document.
inline constexpr uint32_t kCompoundStart = Little32(kCompoundSignature);
static_assert(kCompoundStart == 0xE011CFD0);

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr uint32_t kEntriesPerSector = kSectorSize / 4;
inline constexpr uint32_t kNoEntry = 0xFFFFFFFF;  // a directory link to nothing
inline constexpr uint8_t kKindStream = 2;
inline constexpr uint8_t kKindRoot = 5;

// The first 76 bytes of the file, as the record codec lays out the layout
// "8c16c5s10c8l". The rest of the header sector holds the first 109 DIFAT
// entries, which are not part of the record.
struct CompoundHeader {
    uint8_t signature[8];
    uint8_t classId[16];
    uint16_t minorVersion;
    uint16_t majorVersion;
    uint16_t byteOrder;
    uint16_t sectorShift;
    uint16_t miniSectorShift;
    uint8_t reserved[6];
    uint8_t directorySectorCount[4];  // read as single bytes, not used
    uint32_t fatSectorCount;
    uint32_t firstDirectorySector;
    uint32_t transactionSignature;
    uint32_t miniStreamCutoff;
    uint32_t firstMiniFatSector;
    uint32_t miniFatSectorCount;
    uint32_t firstDifatSector;
    uint32_t difatSectorCount;
};
static_assert(sizeof(CompoundHeader) == 76);
static_assert(offsetof(CompoundHeader, minorVersion) == 24);
static_assert(offsetof(CompoundHeader, reserved) == 34);
static_assert(offsetof(CompoundHeader, fatSectorCount) == 44);

// One 128-byte directory entry as the record codec lays out the layout
// "64C1S2C3L16C1L2D2L2C": 126 bytes read, 136 in memory.
struct DirectoryEntry {
    uint8_t name[64];     // UTF-16 little-endian; reduced to 8 bits in place
    uint16_t nameLength;  // in bytes, terminator included
    uint8_t objectType;   // 1 storage, 2 stream, 5 root storage
    uint8_t colour;
    uint32_t leftSibling;
    uint32_t rightSibling;
    uint32_t child;
    uint8_t classId[16];
    uint32_t stateBits;
    uint64_t creationTime;  // after 4 bytes of padding
    uint64_t modificationTime;
    uint32_t startSector;
    uint32_t sizeLow;
    uint8_t sizeHigh[2];  // the first two bytes of the size's high half
};
static_assert(sizeof(DirectoryEntry) == 136);
static_assert(offsetof(DirectoryEntry, nameLength) == 64);
static_assert(offsetof(DirectoryEntry, leftSibling) == 68);
static_assert(offsetof(DirectoryEntry, classId) == 80);
static_assert(offsetof(DirectoryEntry, creationTime) == 104);
static_assert(offsetof(DirectoryEntry, startSector) == 120);
static_assert(offsetof(DirectoryEntry, sizeHigh) == 128);

// The sectors of a chain in chain order, as a walk through the FAT reaches
// them: each sector once, and where the chain comes back to one of them, the
// place of the loop's first sector. Place p of the chain is sectors[p] below
// length; past it, a chain that loops repeats its places from loopStart on,
// and a chain that ends has no more places.
struct CompoundChain {
    uint32_t* sectors = nullptr;
    uint32_t length = 0;
    uint32_t loopStart = 0;  // equal to length when the chain ends
};

// An allocation table: 128 entries for each of its table sectors, which lie
// where the DIFAT lists them (the FAT) or along a chain in the FAT (the mini
// FAT). A table sector is read when a chain first steps into it, and a sector
// of the file that holds several table sectors is read once: each distinct
// sector is one slot. Every chain step checks the sector number against the
// count before it uses it.
struct CompoundTable {
    uint32_t count = 0;  // entries
    // Table sector k lies in slot slotOf[k] below listed. Past those, the
    // FAT's lie in restSlot (sector 0: a DIFAT that lists fewer sectors than
    // the header claims leaves the rest zero), and the mini FAT's repeat the
    // slots from loopStart on, as its chain loops.
    uint32_t* slotOf = nullptr;
    uint32_t listed = 0;
    uint32_t restSlot = 0;
    uint32_t loops = 0;
    uint32_t loopStart = 0;
    uint32_t slots = 0;
    uint32_t* slotSector = nullptr;    // where each slot lies in the file
    uint32_t** slotEntries = nullptr;  // its 128 entries once read; null before
    uint8_t* slotState = nullptr;      // 0 not read yet, 1 read, 2 cannot be read
};

// The directory entries that lookups have read, by entry number, with the
// outcome of each read: the bytes of a document do not change within a call,
// so an entry read once reads the same every time. It holds as many entries
// as the directory chain does, in blocks made as lookups first reach them,
// and the search of the root's children, which each lookup resumes where the
// one before it stopped (compound.cpp).
struct DirectoryBlock;
struct DirectorySearch;
struct DirectoryCache {
    uint32_t capacity = 0;             // the entries that the directory chain holds
    DirectoryBlock* blocks = nullptr;  // one per 256 entries, made by the first lookup
    DirectorySearch* search = nullptr;
};

// A CompoundFile is a Stream record copied from the stream it was opened on,
// with its compound-stream state filled in.
using CompoundFile = Stream;

// Opens stream as a compound document; null when it is not one this reader
// accepts or anything fails. The stream stays the caller's and must stay open
// until the CompoundFile is closed; its routing flag is as it was.
CompoundFile* CompoundOpen(Stream* stream);

// Releases a CompoundFile whose inner streams are all closed; answers 0. The
// document that CompoundOpen keeps with its stream is released with the
// stream instead (CompoundRelease).
int32_t CompoundClose(CompoundFile* file);

// Releases the document kept with a stream, when the stream goes.
void CompoundRelease(CompoundFile* file);

// The answers of CompoundFindEntry: 0 for an entry found, as a lookup that
// succeeds answers in this reader, and 1 for none.
inline constexpr int32_t kEntryFound = 0;
inline constexpr int32_t kEntryNotFound = 1;

// Looks up the entry named name (compared folding ASCII letters), or for kind 5
// also any root storage, in the sibling tree that begins at the record's
// search start. Answers kEntryFound and updates the record's compound-stream
// state when found, kEntryNotFound when not.
int32_t CompoundFindEntry(Stream* record, const char* name, uint8_t kind);

// Answers a Stream at position 0 over the bytes of the entry named name
// directly under the root, or null. Closed with StreamClose, before its file.
Stream* CompoundOpenStream(CompoundFile* file, const char* name);

// The client callback of the streams that CompoundOpenStream answers; the
// handle is the handle block that holds the inner record's address.
intptr_t ORV_CALL CompoundStreamCallback(intptr_t handle, int32_t op, void* buffer, int32_t count);

// Serves StreamRead for a record whose routing flag is set; answers the
// number of bytes delivered.
int32_t CompoundStreamRead(Stream* record, void* destination, uint32_t count);

// Serves StreamSeek for a record whose routing flag is set, and the seeks of
// the streams that CompoundOpenStream answers. The target is clamped to the
// entry, from 0 to its size; ORV_SEEK_END counts backwards from the end (the
// size minus offset). Answers the new position; -1, with nothing changed,
// for an unknown origin or for a position beyond INT32_MAX, which an entry
// that claims a size of 2 GiB or more may reach.
int32_t CompoundStreamSeek(Stream* record, int32_t offset, int32_t origin);

}  // namespace orv
