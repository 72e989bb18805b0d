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

inline constexpr int32_t kHeadLimit = 2000;

// The first min(size, 2000) bytes of the input, zero-filled where a short
// read left them out; absent when the input is empty or has no known size.
struct HeadBuffer {
    HGLOBAL block = nullptr;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
};

HeadBuffer HeadBufferRead(Stream* stream) {
    HeadBuffer head;
    const int32_t size = StreamSeek(stream, 0, 2);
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
    StreamSeek(stream, 0, 0);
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

// The row of each family for a walk that goes past its first few records:
// the table is scanned once instead of once per record. The first row with
// a family's key is the one kept, as the lookup has it.
class FamilyIndex {
public:
    explicit FamilyIndex(std::span<const DetectorEntry> table) : table_(table) {}

    const DetectorEntry* Lookup(uint16_t code, uint16_t position) {
        // Most inputs are matched within the first records; a table too large
        // for the index is searched row by row.
        if (position < kLinearRecords || table_.size() >= kNone) {
            return DetectorTableLookup(table_, code);
        }
        if (!built_) {
            slots_.fill(kNone);
            for (size_t k = table_.size(); k-- > 0;) {
                const uint16_t key = table_[k].familyKey;
                if ((key & 0xFF) == 0) slots_[key >> 8] = static_cast<uint16_t>(k);
            }
            built_ = true;
        }
        const uint16_t slot = slots_[code >> 8];
        return slot == kNone ? nullptr : &table_[slot];
    }

private:
    static constexpr uint16_t kLinearRecords = 4;
    static constexpr uint16_t kNone = 0xFFFF;
    std::span<const DetectorEntry> table_;
    std::array<uint16_t, 256> slots_;
    bool built_ = false;
};

// The answer of each family's detector once it has run in this call.
//
// A detector is a function of the input alone: of the head, or of the bytes
// that it reads through the stream (positioning the stream itself before it
// reads), and of read-only constants. The input does not change within a
// call, so asking the detector again for a later record of its family would
// answer the same: the list names some families several times, once per
// variant that it prefers (six records of the PowerPoint family, each of
// which would open the document anew). The later records reuse the first
// answer and judge it against their own variant. A client callback then sees
// the operations of each family's first run only: fewer than before, never
// others, and in the same order. Nothing is kept beyond the call.
class FamilyAnswers {
public:
    // Sets answer and answers true when the family of code has answered.
    bool Find(uint16_t code, uint16_t& answer) const {
        const unsigned family = code >> 8;
        if ((known_[family / 64] >> (family % 64) & 1) == 0) return false;
        answer = answers_[family];
        return true;
    }
    void Keep(uint16_t code, uint16_t answer) {
        const unsigned family = code >> 8;
        known_[family / 64] |= uint64_t{1} << (family % 64);
        answers_[family] = answer;
    }

private:
    std::array<uint64_t, 4> known_{};
    std::array<uint16_t, 256> answers_;  // read only where known
};

// Walks the list and answers the request position of the first record that
// matches, or ORV_NO_MATCH.
uint16_t RequestListWalk(std::span<const DetectorEntry> table, const uint8_t* list, int32_t length,
                         const HeadBuffer& head, Stream* stream) {
    int64_t offset = 0;
    uint16_t position = 0;
    FamilyIndex families(table);
    FamilyAnswers answered;
    while (true) {
        // A record that starts inside the list is tried whole, even when the
        // list length ends inside it: its first four bytes are the caller's.
        const uint16_t recordLength = Little16(list + offset);
        const uint16_t code = Little16(list + offset + 2);
        uint16_t answer = 0;
        bool known = answered.Find(code, answer);
        if (!known) {
            if (const DetectorEntry* entry = families.Lookup(code, position)) {
                if (entry->needsStream != 0) {
                    answer = entry->detector(nullptr, 0, stream);
                } else if (head.length > 0) {
                    answer = entry->detector(head.bytes, head.length, nullptr);
                }
                answered.Keep(code, answer);
                known = true;
            }
        }
        if (known) {
            const uint16_t variant = code & 0xFF;
            if (answer != 0 && (variant == 0 || variant == answer)) return position;
        }
        if (recordLength == 0) return ORV_NO_MATCH;
        // Positions are 16 bits and 0xFFFF means no match: the record at
        // ORV_MAX_POSITION is the last that can be answered, and so the last
        // tried. Going on would answer 0xFFFF for a match, then wrap to 0.
        if (position == ORV_MAX_POSITION) return ORV_NO_MATCH;
        offset += recordLength;
        ++position;
        if (offset >= length) return ORV_NO_MATCH;
    }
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
    const uint16_t answer = RequestListWalk(table, list, length, head, stream);

    HeadBufferRelease(head);
    StreamClose(stream);
    if (lockedBlock != nullptr) GlobalUnlock(lockedBlock);
    return answer;
}

}  // namespace orv
