#include "codec/record.h"

#include <cstring>

#include "codec/ascii.h"

namespace orv {

namespace {

// Reads unit x count bytes with one StreamRead and answers count, or 0 when
// fewer arrived. A byte count beyond what one read can ask for is refused
// without reading.
uint32_t ReadArray(Stream* stream, void* destination, uint32_t count, uint32_t unit) {
    const uint64_t bytes = uint64_t{count} * unit;
    if (bytes > INT32_MAX) return 0;
    const int32_t wanted = static_cast<int32_t>(bytes);
    const int32_t got = StreamRead(stream, destination, wanted);
    return got >= wanted ? count : 0;
}

uint8_t Upper(char letter) { return FoldAscii(static_cast<uint8_t>(letter)); }

// Writes zeros from offset up to the next multiple of alignment; answers the
// new offset.
uint32_t PadWithZeros(uint8_t* record, uint32_t offset, uint32_t alignment) {
    while (offset % alignment != 0) record[offset++] = 0;
    return offset;
}

}  // namespace

int32_t LayoutAlignment(RecordLayout layout) {
    int32_t alignment = 1;
    for (const char* p = layout; *p != '\0'; ++p) {
        switch (Upper(*p)) {
            case 'D': return 8;  // nothing is larger
            case 'L': alignment = alignment < 4 ? 4 : alignment; break;
            case 'S': alignment = alignment < 2 ? 2 : alignment; break;
            default: break;
        }
    }
    return alignment;
}

int32_t RecordRead(Stream* stream, RecordLayout layout, void* destination) {
    auto* record = static_cast<uint8_t*>(destination);
    const auto alignment = static_cast<uint32_t>(LayoutAlignment(layout));
    uint32_t offset = 0;
    int32_t last = 1;
    const char* p = layout;
    while (*p != '\0' && last > 0) {
        uint32_t count = 0;
        bool digits = false;
        while (*p >= '0' && *p <= '9') {
            count = count * 10 + static_cast<uint32_t>(*p - '0');
            digits = true;
            ++p;
        }
        if (*p == '\0') break;  // trailing digits name no item
        if (!digits) count = 1;
        switch (Upper(*p++)) {
            case 'C':
                // Any delivered byte counts as success: a short C item lets
                // the record go on.
                last = StreamRead(stream, record + offset, static_cast<int32_t>(count));
                offset += count;
                break;
            case 'S':
                // The skipped byte of an odd offset is left as it was.
                if (offset % 2 != 0) ++offset;
                last = static_cast<int32_t>(RecordReadShorts(stream, record + offset, count));
                offset += 2 * count;
                break;
            case 'L':
                offset = PadWithZeros(record, offset, 4);
                last = static_cast<int32_t>(RecordReadLongs(stream, record + offset, count));
                offset += 4 * count;
                break;
            case 'D':
                offset = PadWithZeros(record, offset, 8);
                last = static_cast<int32_t>(ReadArray(stream, record + offset, count, 8));
                offset += 8 * count;
                break;
            default: break;  // not a letter of the codec: skipped
        }
    }
    // A record cut short is padded too, from the offset reached.
    PadWithZeros(record, offset, alignment);
    return last > 0 ? 1 : last;
}

uint32_t RecordReadShorts(Stream* stream, void* destination, uint32_t count) {
    return ReadArray(stream, destination, count, 2);
}

uint32_t RecordReadLongs(Stream* stream, void* destination, uint32_t count) {
    return ReadArray(stream, destination, count, 4);
}

}  // namespace orv
