// The read-only byte stream that every detector, the record codec and the
// compound-document reader read the input through. Three back ends: a file
// read through a 12,288-byte window, a caller's memory block (the block is
// the window) and a client callback that serves every operation.
#pragma once

#include <cstdint>

#include "orvtype/orvtype.h"
#include "platform/platform.h"

namespace orv {

inline constexpr int32_t kWindowSize = 12288;

struct CompoundChain;   // compound/compound.h
struct CompoundHeader;  // compound/compound.h
struct CompoundTable;   // compound/compound.h
struct DirectoryCache;  // compound/compound.h
struct Stream;
struct StreamPages;

// State that only the compound-document reader uses. Every Stream that
// StreamOpen makes has it all zero; the records that the compound reader copies
// from a Stream carry their own.
struct CompoundStreamState {
    uint32_t position = 0;             // position inside the entry that the record presents
    uint32_t ownsTables = 0;           // set in a CompoundFile: closing it frees header and tables
    int32_t routing = 0;               // reads and seeks go to the compound reader while set
    uint32_t innerStream = 0;          // set in the records that CompoundOpenStream makes
    CompoundTable* fat = nullptr;      // shared by a CompoundFile and its inner records
    CompoundTable* miniFat = nullptr;  // null when the document has none
    // The root entry's: where the mini stream begins, and its size, which
    // bounds the mini FAT that the open loads.
    uint32_t miniStreamFirstSector = 0;
    uint32_t miniStreamSize = 0;
    uint32_t startSector = 0;  // of the entry found last
    uint32_t size = 0;         // of the entry found last
    uint32_t searchStart = 0;  // directory entry where the next lookup begins
    // The document that CompoundOpen made from this stream, kept until the
    // stream is closed: the later opens of the same call answer it again
    // instead of reading and loading its header and tables anew.
    Stream* keptDocument = nullptr;
    // Directory entries as read, shared like the FAT: the lookups of one call
    // visit the same entries many times over.
    DirectoryCache* entries = nullptr;
    uint32_t kept = 0;  // set in the CompoundFile kept with its stream: closed with it
    // The sectors of the directory chain in chain order, found once at the
    // open and shared like the FAT, so that locating an entry is one look-up
    // rather than a walk of the chain from its first sector.
    CompoundChain* directory = nullptr;
    // Set when CompoundOpen has failed on this stream: the later opens of the
    // call fail at once, as the first one's document is kept when it opens.
    uint32_t openFailed = 0;
};

struct Stream {
    PlatformFile* file = nullptr;  // file back end
    uint8_t* window = nullptr;     // where the window's bytes lie: the own buffer or the file's
                                   // kept pages (file), the caller's block (memory), or null
    int32_t windowPosition = 0;    // index of the next byte to read
    int32_t windowEnd = 0;         // index of the last byte held; -1 when empty
    int32_t windowBase = 0;        // stream offset of window index 0
    int32_t nextFileOffset = 0;    // where the next fill reads; -1 marks a memory block
    int32_t size = 0;              // bound of seeks from the start or current position
    ORVStreamCallback callback = nullptr;
    intptr_t clientHandle = 0;
    CompoundHeader* header = nullptr;  // the compound header copy of a CompoundFile
    uint32_t ownsWindow = 0;           // the stream allocated its window buffer itself
    int32_t windowSize = 0;            // bytes of its own window buffer, read by each fill
    uint8_t* buffer = nullptr;         // its own window buffer (file back end)
    // File back end: where a fill looks when the file's kept pages cannot
    // hold what it reads; set, and shared, in the records of a compound
    // document, whose owner frees it.
    StreamPages* pages = nullptr;
    CompoundStreamState compound;
};

// What StreamOpen needs for the memory-block and callback back ends.
struct StreamSource {
    intptr_t handle =
        0;  // callback: the client value; memory: address of a variable holding the block
    // memory: the block's size in bytes, whatever it is: the end byte is looked
    // for over the whole block before the content is cut to what 32-bit
    // positions address
    uint64_t size = 0;
    ORVStreamCallback callback = nullptr;
};

// Answers a new stream, or null. A callback in the source selects the callback
// back end; else a non-empty path the file back end; else a source the memory
// back end.
Stream* StreamOpen(const char* path, const StreamSource* source);

// Answers the number of bytes delivered (fewer at the end of the data), -1 on
// a read failure, 0 for a null stream or a count of 0 or below.
int32_t StreamRead(Stream* stream, void* destination, int32_t count);

// Moves the stream by offset from its start (ORV_SEEK_START), its position
// (ORV_SEEK_CURRENT) or its end (ORV_SEEK_END), and answers the new position
// counted from the start, or -1 (always for a null stream). What bounds a
// seek depends on the back end:
//  - a file: from the start or the position, a target from 0 to the file's
//    size at the open; from the end, any position that the file layer can
//    reach, past the end included (reads there deliver nothing). A target
//    out of range answers -1 and leaves the stream as it was. A seek outside
//    the window refills it at the target; when that fill fails, the answer
//    is -1 and the next fill reads from the target.
//  - a memory block: from the start or the position, a target from 0 to the
//    index of the last content byte, so not the content length itself that a
//    file would allow; from the end, the content length plus offset,
//    unbounded above up to INT32_MAX (reads past the data deliver nothing).
//  - either of them: ORV_SEEK_CURRENT with offset 0 answers the position
//    without moving, and any other origin answers -1.
//  - a client callback: whatever the client's seek answers, in its low 32
//    bits; nothing is checked.
//  - a stream inside a compound document (the callback streams that
//    CompoundOpenStream answers, whose client is the compound reader, and
//    the reader's own records): the target is clamped to the entry, from 0
//    to its size, and ORV_SEEK_END counts backwards, the size minus offset,
//    so that 4 lands four bytes before the end. Only an unknown origin, or a
//    position beyond INT32_MAX in an entry that claims 2 GiB or more, answers
//    -1 (CompoundStreamSeek).
int32_t StreamSeek(Stream* stream, int32_t offset, int32_t origin);

// Where StreamReadAt reads when it is not to seek first: at the stream's
// position.
inline constexpr int64_t kStreamPosition = -1;

// Seeks to offset from the start, unless offset is kStreamPosition, and
// reads count bytes into destination. Answers how many arrived, from 0 to
// count; the rest of the count bytes of destination read as 0. A seek that
// fails, or an offset that no 32-bit position names, delivers nothing, so
// that no value is taken from wherever the stream happened to stand.
int32_t StreamReadAt(Stream* stream, int64_t offset, void* destination, int32_t count);

// Releases the stream; answers 0, or -1 for a null stream or a failed close.
int32_t StreamClose(Stream* stream);

// Refills the window of a file stream at the next file offset; answers the
// bytes now in it (0 at the end of the file, and always for a memory block), or -1.
int32_t StreamFill(Stream* stream);

// The pieces of a file that the records of one document read, for the reads
// that the file's own kept pages have no room for. A large document's
// directory and tables may lie anywhere in it: each piece is read from the
// file once, however often the lookups of a call come back to it. Pieces are
// read as reads first reach them, and the index of the file's pieces grows
// with them, so what is kept is bounded by the file's size and by what the
// call reads. Null when memory runs out.
StreamPages* StreamPagesNew(int64_t fileSize);
void StreamPagesFree(StreamPages* pages);

// The back end of a record follows from its fields.
inline bool StreamIsMemoryBlock(const Stream& stream) {
    return stream.callback == nullptr && stream.nextFileOffset == -1;
}

}  // namespace orv
