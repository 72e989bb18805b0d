// The whole default walk of ORVGetFileType over a memory block that holds the
// fuzz bytes: every detector of the built-in request list sees them, the head
// detectors through the head buffer and the stream detectors through the block.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orvfuzz::GlobalBlock block(data, size);
    if (!block.valid()) return 0;
    const uint16_t answer = ORVGetFileType(0, nullptr, block.value(), nullptr);
    // An answer is a code of the built-in list or no match; a code's family
    // byte is never 0.
    if (answer != ORV_NO_MATCH && (answer >> 8) == 0) __builtin_trap();
    return 0;
}
