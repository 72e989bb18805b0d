// ORVGetFileTypeInstalled with a fuzzed request list: records of any length
// (0 ends the list, lengths below 4 overlap the next record), any codes, and a
// list length that ends anywhere, even inside a record. The content follows
// the list in the fuzz bytes and is handed over as a memory block.
//
// Fuzz bytes: u16 list length L (taken modulo 1024), u8 flags (bit 0: pass the
// length as a negative number), then L + 3 bytes of list (a record that starts
// inside the list is read whole, so its caller owns the three bytes after the
// length too), then the content.
#include "fuzz_input.h"

namespace {

// The number of records that a walk of the list can reach: the largest
// position the call may answer, plus one.
int32_t ReachableRecords(const std::vector<uint8_t>& list, int32_t length) {
    int64_t offset = 0;
    int32_t position = 0;
    while (true) {
        ++position;
        const uint16_t recordLength = static_cast<uint16_t>(
            list[static_cast<size_t>(offset)] | (list[static_cast<size_t>(offset) + 1] << 8));
        if (recordLength == 0) return position;
        offset += recordLength;
        if (offset >= length) return position;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvfuzz::FuzzInput input(data, size);
    const int32_t length = input.U16() % 1024;
    const uint8_t flags = input.U8();
    std::vector<uint8_t> list = input.Bytes(static_cast<size_t>(length) + 3);
    list.resize(static_cast<size_t>(length) + 3, 0);
    const std::vector<uint8_t> content = input.Rest();

    // The list in a buffer of exactly its size, so that a read past the
    // caller's bytes is seen.
    std::vector<uint8_t> exact(list);
    exact.shrink_to_fit();
    const orvfuzz::GlobalBlock block(content.data(), content.size());
    if (!block.valid()) return 0;
    const int32_t passed = (flags & 1) != 0 ? -length : length;
    const uint16_t answer =
        ORVGetFileTypeInstalled(0, nullptr, reinterpret_cast<const ORVTypeRequest*>(exact.data()),
                                passed, block.value(), nullptr);
    if (answer == ORV_NO_MATCH) return 0;
    if (passed <= 0) __builtin_trap();  // an empty list matches nothing
    if (answer >= ReachableRecords(list, length)) __builtin_trap();
    return 0;
}
