#include "stream/stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "compound/compound.h"

namespace orv {

namespace {

// For every op but open only the low 32 bits of a callback's answer count.
int32_t Low32(intptr_t answer) { return static_cast<int32_t>(static_cast<uint32_t>(answer)); }

Stream* OpenCallback(Stream* stream, const char* path, const StreamSource& source) {
    stream->callback = source.callback;
    const intptr_t client = source.callback(source.handle, ORV_OP_OPEN, const_cast<char*>(path), 0);
    if (client == 0) {
        // A client that refuses the open gets no further call.
        delete stream;
        return nullptr;
    }
    stream->clientHandle = client;
    return stream;
}

Stream* OpenFile(Stream* stream, const char* path) {
    stream->file = FileOpenForReading(path);
    if (stream->file == nullptr) {
        delete stream;
        return nullptr;
    }
    // The window shows the file's kept pages; the buffer of its own is made
    // by the first fill that cannot show them, which most calls never make.
    stream->buffer = nullptr;
    stream->window = nullptr;
    stream->ownsWindow = 1;
    stream->windowSize = kWindowSize;
    stream->windowPosition = 0;
    stream->windowEnd = -1;
    stream->windowBase = 0;
    stream->nextFileOffset = 0;
    // The size is the end's position; the file pointer goes back where it was.
    const int32_t here = FileSeek(stream->file, 0, ORV_SEEK_CURRENT);
    stream->size = FileSeek(stream->file, 0, ORV_SEEK_END);
    FileSeek(stream->file, here, ORV_SEEK_START);
    return stream;
}

// The length of the block up to and including its last nonzero byte, 0 when
// it holds only zeros. Slack is passed over a word at a time.
uint64_t LastNonzeroEnd(const uint8_t* block, uint64_t n) {
    while (n % 8 != 0) {
        if (block[n - 1] != 0) return n;
        --n;
    }
    while (n >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, block + n - 8, sizeof word);
        if (word != 0) break;
        n -= 8;
    }
    while (n > 0 && block[n - 1] == 0) --n;
    return n;
}

Stream* OpenMemoryBlock(Stream* stream, const StreamSource& source) {
    auto* block = *reinterpret_cast<uint8_t* const*>(source.handle);
    // The content ends with one nonzero end byte; zeros after it are slack.
    // Both are found over the whole block; the content is then presented as
    // its first 0x7FFFFFFF bytes at most, as a file of 2 GiB or more is.
    const uint64_t end = block == nullptr ? 0 : LastNonzeroEnd(block, source.size);
    const int64_t content = std::min<int64_t>(static_cast<int64_t>(end) - 1, INT32_MAX);
    stream->window = block;
    stream->windowEnd = static_cast<int32_t>(content - 1);
    stream->size = static_cast<int32_t>(content - 1);  // the index of the last content byte
    stream->windowPosition = 0;
    stream->windowBase = 0;
    stream->nextFileOffset = -1;
    stream->file = nullptr;
    return stream;
}

// Pieces of 64 KiB, indexed in groups of 512: the index of a file of 2 GiB
// is 64 pointers until pieces are read. A directory spread over a whole
// document is read in a few dozen pieces; one read of 64 KiB costs the
// system little more than one of 512 bytes.
constexpr int64_t kPieceSize = 64 * 1024;
constexpr int64_t kGroupPieces = 512;

}  // namespace

struct StreamPages {
    int64_t size = 0;             // the file's, at the open
    uint8_t*** groups = nullptr;  // made at the first read
    int64_t groupCount = 0;
};

StreamPages* StreamPagesNew(int64_t fileSize) {
    auto* pages = new (std::nothrow) StreamPages;
    if (pages != nullptr) {
        pages->size = std::max<int64_t>(fileSize, 0);
        const int64_t pieces = (pages->size + kPieceSize - 1) / kPieceSize;
        pages->groupCount = (pieces + kGroupPieces - 1) / kGroupPieces;
    }
    return pages;
}

void StreamPagesFree(StreamPages* pages) {
    if (pages == nullptr) return;
    if (pages->groups != nullptr) {
        for (int64_t g = 0; g < pages->groupCount; ++g) {
            if (pages->groups[g] == nullptr) continue;
            for (int64_t k = 0; k < kGroupPieces; ++k) delete[] pages->groups[g][k];
            delete[] pages->groups[g];
        }
    }
    delete[] pages->groups;
    delete pages;
}

namespace {

// Where the bytes at offset lie among the pieces, reading their piece from
// the file first when load is set: sets bytes and answers how many lie there,
// at most count, and moves the file pointer past them. -1 when the piece is
// not held, or cannot be read or kept (then the caller reads elsewhere).
int32_t PagesView(StreamPages& pages, PlatformFile* file, int64_t offset, int32_t count, bool load,
                  const uint8_t** bytes) {
    if (offset < 0 || offset >= pages.size || count <= 0) return -1;
    const int64_t piece = offset / kPieceSize;
    if (!load && (pages.groups == nullptr || pages.groups[piece / kGroupPieces] == nullptr ||
                  pages.groups[piece / kGroupPieces][piece % kGroupPieces] == nullptr)) {
        return -1;
    }
    if (pages.groups == nullptr) {
        pages.groups = new (std::nothrow) uint8_t**[static_cast<size_t>(pages.groupCount)]();
        if (pages.groups == nullptr) return -1;
    }
    uint8_t**& group = pages.groups[piece / kGroupPieces];
    if (group == nullptr) {
        group = new (std::nothrow) uint8_t*[static_cast<size_t>(kGroupPieces)]();
        if (group == nullptr) return -1;
    }
    uint8_t*& held = group[piece % kGroupPieces];
    const int64_t start = piece * kPieceSize;
    const int64_t length = std::min(kPieceSize, pages.size - start);
    if (held == nullptr) {
        auto* read = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
        if (read == nullptr) return -1;
        // A file cut short since the open leaves its piece unread.
        if (FileSeek(file, static_cast<int32_t>(start), ORV_SEEK_START) != start ||
            FileRead(file, read, static_cast<int32_t>(length)) != length) {
            delete[] read;
            FileSeek(file, static_cast<int32_t>(offset), ORV_SEEK_START);
            return -1;
        }
        held = read;
    }
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, start + length - offset));
    *bytes = held + (offset - start);
    FileSeek(file, static_cast<int32_t>(offset + n), ORV_SEEK_START);
    return n;
}

}  // namespace

Stream* StreamOpen(const char* path, const StreamSource* source) {
    auto* stream = new (std::nothrow) Stream{};
    if (stream == nullptr) return nullptr;
    if (source != nullptr && source->callback != nullptr)
        return OpenCallback(stream, path, *source);
    if (path != nullptr && *path != '\0') return OpenFile(stream, path);
    if (source != nullptr) return OpenMemoryBlock(stream, *source);
    delete stream;
    return nullptr;
}

int32_t StreamFill(Stream* stream) {
    if (StreamIsMemoryBlock(*stream)) return 0;
    FileSeek(stream->file, stream->nextFileOffset, ORV_SEEK_START);
    // The window shows the pieces that a document's records keep where they
    // hold the bytes, else the file's kept pages, else a piece read now; it
    // is then no copy of them, and may end early, where a page run or a
    // piece ends. Else the bytes are read into the stream's own buffer. (A
    // piece is read only when the kept pages have no room, so the two hold
    // the same bytes only where they meet.)
    const uint8_t* kept = nullptr;
    int32_t n = -1;
    if (stream->pages != nullptr) {
        n = PagesView(*stream->pages, stream->file, stream->nextFileOffset, stream->windowSize,
                      false, &kept);
    }
    if (n < 0) n = FileView(stream->file, stream->windowSize, &kept);
    if (n < 0 && stream->pages != nullptr) {
        n = PagesView(*stream->pages, stream->file, stream->nextFileOffset, stream->windowSize,
                      true, &kept);
    }
    if (n >= 0) {
        stream->window = const_cast<uint8_t*>(kept);  // only ever read
    } else {
        // Only bytes that a fill has put there are ever read from the buffer,
        // so it needs no zeros first.
        if (stream->buffer == nullptr) {
            stream->buffer = new (std::nothrow) uint8_t[static_cast<size_t>(stream->windowSize)];
            if (stream->buffer == nullptr) return -1;
        }
        stream->window = stream->buffer;
        n = FileRead(stream->file, stream->buffer, stream->windowSize);
    }
    if (n < 0) return -1;
    stream->windowPosition = 0;
    stream->windowEnd = n - 1;
    stream->windowBase = stream->nextFileOffset;
    stream->nextFileOffset += n;
    return n;
}

int32_t StreamRead(Stream* stream, void* destination, int32_t count) {
    if (stream == nullptr) return 0;
    if (stream->callback != nullptr) {
        const int32_t answer =
            Low32(stream->callback(stream->clientHandle, ORV_OP_READ, destination, count));
        // A client that claims more bytes than it was asked for cannot have put
        // them in the destination: taken at its word, it would move every
        // reader past the end of its buffer.
        return answer > count ? std::max(count, 0) : answer;
    }
    if (stream->compound.routing != 0) {
        return CompoundStreamRead(stream, destination, static_cast<uint32_t>(count));
    }
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t copied = 0;
    while (copied < count) {
        if (stream->windowPosition > stream->windowEnd) {
            const int32_t filled = StreamFill(stream);
            if (filled == 0) return copied;
            if (filled < 0) return -1;
        }
        const int32_t available = stream->windowEnd - stream->windowPosition + 1;
        const int32_t piece = std::min(available, count - copied);
        std::memcpy(out + copied, stream->window + stream->windowPosition,
                    static_cast<size_t>(piece));
        stream->windowPosition += piece;
        copied += piece;
    }
    return count;
}

int32_t StreamSeek(Stream* stream, int32_t offset, int32_t origin) {
    if (stream == nullptr) return -1;
    if (stream->callback != nullptr) {
        int32_t moved = offset;
        return Low32(stream->callback(stream->clientHandle, ORV_OP_SEEK, &moved, origin));
    }
    if (stream->compound.routing != 0) return CompoundStreamSeek(stream, offset, origin);

    // Positions are computed in 64 bits: a target that 32 bits cannot hold is
    // out of range rather than wrapped.
    const int64_t here = int64_t{stream->windowBase} + stream->windowPosition;
    if (origin == ORV_SEEK_CURRENT && offset == 0) return static_cast<int32_t>(here);
    if (origin == ORV_SEEK_START || origin == ORV_SEEK_CURRENT) {
        const int64_t target = origin == ORV_SEEK_START ? int64_t{offset} : here + offset;
        if (target < 0 || target > stream->size) return -1;
        if (target >= stream->windowBase &&
            target <= int64_t{stream->windowBase} + stream->windowEnd) {
            stream->windowPosition = static_cast<int32_t>(target - stream->windowBase);
            return static_cast<int32_t>(target);
        }
        if (StreamIsMemoryBlock(*stream)) return -1;  // unreachable: the block is the window
        if (FileSeek(stream->file, static_cast<int32_t>(target), ORV_SEEK_START) == -1) return -1;
        stream->nextFileOffset = static_cast<int32_t>(target);
        if (StreamFill(stream) == -1) return -1;
        return static_cast<int32_t>(target);
    }
    if (origin == ORV_SEEK_END) {
        if (StreamIsMemoryBlock(*stream)) {
            // Unbounded above: reads past the data deliver nothing.
            const int64_t target = int64_t{stream->windowEnd} + 1 + offset;
            if (target < 0 || target > INT32_MAX) return -1;
            stream->windowPosition = static_cast<int32_t>(target);
            return static_cast<int32_t>(target);
        }
        const int32_t position = FileSeek(stream->file, offset, ORV_SEEK_END);
        if (position == -1) return -1;
        stream->nextFileOffset = position;
        if (StreamFill(stream) == -1) return -1;
        return position;
    }
    return -1;
}

int32_t StreamReadAt(Stream* stream, int64_t offset, void* destination, int32_t count) {
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    const bool placed = offset == kStreamPosition ||
                        (offset >= 0 && offset <= INT32_MAX &&
                         StreamSeek(stream, static_cast<int32_t>(offset), ORV_SEEK_START) != -1);
    const int32_t got = placed ? std::clamp(StreamRead(stream, out, count), 0, count) : 0;
    std::memset(out + got, 0, static_cast<size_t>(count - got));
    return got;
}

int32_t StreamClose(Stream* stream) {
    if (stream == nullptr) return -1;
    CompoundRelease(stream->compound.keptDocument);
    if (stream->callback != nullptr) {
        stream->callback(stream->clientHandle, ORV_OP_CLOSE, nullptr, 0);
        delete stream;
        return 0;
    }
    if (!StreamIsMemoryBlock(*stream)) {
        const bool closed = FileClose(stream->file);
        if (stream->ownsWindow != 0) delete[] stream->buffer;
        delete stream;
        return closed ? 0 : -1;
    }
    delete stream;  // the block stays the caller's, still locked
    return 0;
}

}  // namespace orv
