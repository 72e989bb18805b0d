// The detection loop: open the input as a Stream, copy its first bytes into
// the head buffer, then walk the request list and ask the detector of each
// record's family.
#include "api/detection.h"

#include <array>

#include "codec/byte_order.h"
#include "orvtype/orvtype.h"
#include "platform/platform.h"
#include "stream/stream.h"

namespace orv {

namespace {

// The first min(size, 2000) bytes of the input, zero-filled where a short
// read left them out; absent when the input is empty or has no known size.
struct HeadBuffer {
    HGLOBAL block = nullptr;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
};

HeadBuffer HeadBufferRead(Stream* stream) {
    HeadBuffer head;
    const int32_t size = StreamSeek(stream, 0, ORV_SEEK_END);
    if (size <= 0) return head;
    const int32_t n = size > kHeadLimit ? kHeadLimit : size;
    head.block = GlobalAlloc(kMovableZeroed, static_cast<size_t>(n));
    if (head.block == nullptr) return head;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(head.block));
    if (bytes == nullptr) {
        GlobalFree(head.block);
        head.block = nullptr;
        return head;
    }
    StreamSeek(stream, 0, ORV_SEEK_START);
    // Bytes that do not arrive stay zero; the head length is n all the same.
    StreamRead(stream, bytes, n);
    head.bytes = bytes;
    head.length = n;
    return head;
}

void HeadBufferRelease(HeadBuffer& head) {
    if (head.block == nullptr) return;
    GlobalUnlock(head.block);
    GlobalFree(head.block);
    head = HeadBuffer{};
}

// The first row of each family's key in the table, by the key's high byte:
// a constant for the library's own table, made once per walk for any other.
class FamilyRows {
public:
    explicit FamilyRows(std::span<const DetectorEntry> table) : table_(table) {
        if (table.data() == DetectorTable.data() && table.size() == DetectorTable.size()) {
            own_ = true;
            return;
        }
        built_.fill(kNone);
        // From the last row to the first, so that the first row of a key stays.
        for (size_t k = table.size(); k-- > 0;) {
            const uint16_t key = table[k].familyKey;
            if ((key & 0xFF) == 0 && k < kNone) built_[key >> 8] = static_cast<uint16_t>(k);
        }
        // A row past the index's reach is found by a search of the table.
        searched_ = table.size() > kNone;
    }

    const DetectorEntry* Row(unsigned family) const {
        if (own_) {
            const uint8_t slot = DetectorTableRows[family];
            return slot == kNoDetectorRow ? nullptr : &table_[slot];
        }
        if (searched_) return DetectorTableLookup(table_, static_cast<TypeCode>(family << 8));
        const uint16_t slot = built_[family];
        return slot == kNone ? nullptr : &table_[slot];
    }

private:
    static constexpr uint16_t kNone = 0xFFFF;
    std::span<const DetectorEntry> table_;
    bool own_ = false;
    bool searched_ = false;
    std::array<uint16_t, 256> built_;
};

// The detector's answer for the input, or 0 when the family has no row or
// the detector reads a head that the input has none of.
uint16_t FamilyAsk(const DetectorEntry* entry, const HeadBuffer& head, Stream* stream) {
    if (entry == nullptr) return 0;
    if (entry->needsStream != 0) return entry->detector(nullptr, 0, stream);
    if (head.length > 0) return entry->detector(head.bytes, head.length, nullptr);
    return 0;
}

// Walks the list and answers the request position of the first record that
// matches, or ORV_NO_MATCH.
//
// Each family's detector runs at most once per walk. A detector is a
// function of the input alone: of the head, or of the bytes that it reads
// through the stream (positioning the stream itself before it reads), and of
// read-only constants. The input does not change within a call, so asking the
// detector again for a later record of its family would answer the same: the
// list names some families several times, once per variant that it prefers
// (six records of the PowerPoint family, each of which would open the
// document anew). The later records reuse the first answer and judge it
// against their own variant. A client callback then sees the operations of
// each family's first run only: fewer than before, never others, and in the
// same order. The answers live in a fixed array of the walk, keyed by the
// family byte; nothing is kept beyond the call.
uint16_t RequestListWalk(std::span<const DetectorEntry> table, const uint8_t* list, int32_t length,
                         const HeadBuffer& head, Stream* stream) {
    const FamilyRows rows(table);
    std::array<uint8_t, 256> asked{};
    std::array<uint16_t, 256> answers;  // read only where asked
    const uint8_t* record = list;
    const uint8_t* const end = list + length;
    for (uint16_t position = 0;; ++position) {
        // A record that starts inside the list is tried whole, even when the
        // list length ends inside it: its first four bytes are the caller's.
        const uint16_t recordLength = Little16(record);
        const uint16_t code = Little16(record + 2);
        const unsigned family = code >> 8;
        if (asked[family] == 0) {
            answers[family] = FamilyAsk(rows.Row(family), head, stream);
            asked[family] = 1;
        }
        const uint16_t answer = answers[family];
        const uint16_t variant = code & 0xFF;
        if (answer != 0 && (variant == 0 || variant == answer)) return position;
        if (recordLength == 0) return ORV_NO_MATCH;
        // Positions are 16 bits and 0xFFFF means no match: the record at
        // ORV_MAX_POSITION is the last that can be answered, and so the last
        // tried. Going on would answer 0xFFFF for a match, then wrap to 0.
        if (position == ORV_MAX_POSITION) return ORV_NO_MATCH;
        if (recordLength >= end - record) return ORV_NO_MATCH;
        record += recordLength;
    }
}

// The same walk over the built-in list and the library's own table, whose
// records are all 4 bytes long and whose families' rows and first records
// are known before the call: the answer and the detectors run, in their
// order, are those of RequestListWalk over the same list.
static_assert(kDefaultRequestCount <= ORV_MAX_POSITION + 1, "every position can be answered");

uint16_t DefaultListWalk(const HeadBuffer& head, Stream* stream) {
    std::array<uint16_t, 256> answers;  // read only after the family's first record
    for (size_t position = 0; position < DefaultRequestSteps.size(); ++position) {
        const DefaultRequestStep& step = DefaultRequestSteps[position];
        const unsigned family = step.code >> 8;
        if (step.firstOfFamily) answers[family] = FamilyAsk(step.row, head, stream);
        const uint16_t answer = answers[family];
        const uint16_t variant = step.code & 0xFF;
        if (answer != 0 && (variant == 0 || variant == answer)) {
            return static_cast<uint16_t>(position);
        }
    }
    return ORV_NO_MATCH;
}

bool IsDefaultWalk(std::span<const DetectorEntry> table, const uint8_t* list, int32_t length) {
    return table.data() == DetectorTable.data() && table.size() == DetectorTable.size() &&
           list == DefaultRequestList.data() && length == kDefaultRequestListLength;
}

}  // namespace

uint16_t DetectionRun(std::span<const DetectorEntry> table, const char* path, const uint8_t* list,
                      int32_t length, intptr_t memory, ORVStreamCallback callback) {
    if (list == nullptr || length <= 0) return ORV_NO_MATCH;

    Stream* stream = nullptr;
    HGLOBAL lockedBlock = nullptr;
    uint8_t* blockAddress = nullptr;
    const bool emptyPath = path == nullptr || *path == '\0';
    if (callback != nullptr) {
        StreamSource source;
        source.handle = memory;
        source.callback = callback;
        stream = StreamOpen(path, &source);
    } else if (memory == 0 || !emptyPath) {
        stream = StreamOpen(path, nullptr);
    } else {
        lockedBlock = reinterpret_cast<HGLOBAL>(memory);
        blockAddress = static_cast<uint8_t*>(GlobalLock(lockedBlock));
        if (blockAddress == nullptr) return ORV_NO_MATCH;
        // The whole block: the stream finds its end byte before it cuts the
        // content to what 32-bit positions address.
        StreamSource source;
        source.handle = reinterpret_cast<intptr_t>(&blockAddress);
        source.size = GlobalSize(lockedBlock);
        stream = StreamOpen(nullptr, &source);
    }
    if (stream == nullptr) {
        if (lockedBlock != nullptr) GlobalUnlock(lockedBlock);
        return ORV_NO_MATCH;
    }

    HeadBuffer head = HeadBufferRead(stream);
    const uint16_t answer = IsDefaultWalk(table, list, length)
                                ? DefaultListWalk(head, stream)
                                : RequestListWalk(table, list, length, head, stream);

    HeadBufferRelease(head);
    StreamClose(stream);
    if (lockedBlock != nullptr) GlobalUnlock(lockedBlock);
    return answer;
}

}  // namespace orv
