// Drawing formats that need more than the head: the Plotwise drawing document
// and the Visio drawing inside a compound document (Visio also as a plain
// file), ZIP-packaged files found through their local and central-directory
// headers, and a drawing format built of 16-bit word records.
//
// Where a seek is followed by a read, a seek that fails delivers nothing: the
// read that would have followed it counts as short, so that no value is taken
// from wherever the stream happened to stand.
#include <cstdint>

#include "codec/byte_order.h"
#include "codec/record.h"
#include "compound/compound.h"
#include "detectors/detectors.h"
#include "stream/stream.h"

namespace orv {

namespace {

// "Visi", the first four bytes of a Visio drawing stream, read little-endian;
// the drawing's version word follows at offset 26.
constexpr uint32_t kVisioSignature = 0x69736956;
constexpr int32_t kVisioVersionOffset = 26;

uint16_t VisioVersion(Stream* stream) {
    uint8_t version[2];
    return StreamReadAt(stream, kVisioVersionOffset, version, 2) == 2 ? Little16(version) : 0;
}

// "PK" 3 4, the local file header of a ZIP entry, read little-endian.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
// Places where an archive's first local header is often found: at the start,
// behind a 12,784-byte loader and behind a 100-byte prefix.
constexpr int32_t kLocalHeaderPlaces[] = {0, 12784, 100};
// Without an archive comment the end-of-central-directory record closes the
// file, and its last six bytes are the central directory's offset and the
// comment length.
constexpr int32_t kCentralOffsetFromEnd = -6;
// The local header's offset inside a central-directory file header.
constexpr int64_t kLocalOffsetField = 42;

// The three record kinds that open a word-record drawing.
constexpr uint16_t kEndOfRecords = 0xFFFF;
constexpr uint16_t kFlagBit = 0x8000;
constexpr int kFirstKind = 8;
constexpr int kOpeningRecords = 3;

}  // namespace

uint16_t DetectPlotwiseDoc(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    CompoundFile* file = CompoundOpen(stream);
    if (file == nullptr) return 0;
    uint16_t answer = 0;
    if (Stream* inner = CompoundOpenStream(file, "PlotwiseDoc")) {
        // The bytes that a short stream cannot supply stay 0.
        uint8_t record[16] = {};
        RecordRead(inner, kSixteenBytesLayout, record);
        answer = record[13];
        StreamClose(inner);
    }
    CompoundClose(file);
    return answer;
}

uint16_t DetectVisio(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    uint8_t first[4];
    if (StreamReadAt(stream, 0, first, 4) != 4) return 0;
    if (Little32(first) == kVisioSignature) return VisioVersion(stream);
    if (Little32(first) != kCompoundStart) return 0;

    CompoundFile* file = CompoundOpen(stream);
    if (file == nullptr) return 0;
    uint16_t answer = 0;
    if (Stream* inner = CompoundOpenStream(file, "VisioDocument")) {
        uint8_t start[4];
        if (StreamReadAt(inner, kStreamPosition, start, 4) == 4 &&
            Little32(start) == kVisioSignature) {
            answer = VisioVersion(inner);
        }
        StreamClose(inner);
    }
    CompoundClose(file);
    return answer;
}

uint16_t DetectZipPackage(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    // Each fixed place is a probe of its own: a place beyond the end of a
    // small archive holds no local header, and the next one is tried.
    uint8_t signature[4];
    for (const int32_t place : kLocalHeaderPlaces) {
        if (StreamReadAt(stream, place, signature, 4) == 4 &&
            Little32(signature) == kLocalHeaderSignature) {
            return kFamilyMatch;
        }
    }
    // Then through the central directory of an archive without a comment.
    uint8_t directory[4];
    if (StreamSeek(stream, kCentralOffsetFromEnd, ORV_SEEK_END) == -1 ||
        StreamReadAt(stream, kStreamPosition, directory, 4) != 4) {
        return 0;
    }
    uint8_t local[4];
    if (StreamReadAt(stream, int64_t{Little32(directory)} + kLocalOffsetField, local, 4) != 4) {
        return 0;
    }
    if (StreamReadAt(stream, Little32(local), signature, 4) != 4) return 0;
    return Little32(signature) == kLocalHeaderSignature ? kFamilyMatch : 0;
}

uint16_t DetectWordRecords(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    if (StreamSeek(stream, 0, ORV_SEEK_START) == -1) return 0;
    bool marks[kOpeningRecords] = {};
    int marked = 0;
    int64_t offset = 0;
    for (int records = 1;; ++records) {
        uint8_t word[2];
        if (StreamRead(stream, word, 2) != 2) return 0;
        const uint16_t type = Little16(word);
        if (type == kEndOfRecords) return 0;
        const int kind = (type >> 8) & 0x7F;
        if ((type & kFlagBit) == 0 && kind >= kFirstKind && kind < kFirstKind + kOpeningRecords &&
            !marks[kind - kFirstKind]) {
            marks[kind - kFirstKind] = true;
            ++marked;
        }
        // Each opening record must bring a kind of its own. Once one brings
        // none, the three kinds can no longer all be there by the third
        // record, and nothing after it is read.
        if (marked < records) return 0;
        // Three records of the three kinds: what follows is not read.
        if (records == kOpeningRecords) return kFamilyMatch;
        if (StreamRead(stream, word, 2) != 2) return 0;
        offset += 4 + 2 * int64_t{Little16(word)};
        if (StreamSeek(stream, static_cast<int32_t>(offset), ORV_SEEK_START) == -1) return 0;
    }
}

}  // namespace orv
