// One head detector on its own, called directly with the fuzz bytes as the
// head, as the detection loop calls it: at most 2000 bytes, no stream. The
// head lies in a buffer of exactly its length, so a read at or past its end is
// seen. ORV_FUZZ_DETECTOR names the detector; the build makes one target per
// walker.
#include <cstdint>
#include <memory>

#include "detectors/detectors.h"
#include "fuzz_input.h"

#ifndef ORV_FUZZ_DETECTOR
#error "ORV_FUZZ_DETECTOR names the detector under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr auto kHeadLimit = static_cast<size_t>(orv::kHeadLimit);
    const size_t n = size < kHeadLimit ? size : kHeadLimit;
    if (n == 0) return 0;  // the loop calls no head detector on an empty head
    const std::unique_ptr<uint8_t[]> head(new uint8_t[n]);
    std::memcpy(head.get(), data, n);
    const uint16_t answer = orv::ORV_FUZZ_DETECTOR(head.get(), static_cast<int32_t>(n), nullptr);
    // Head detectors answer a variant (1 to 255), 0, or a value above 255.
    static_cast<void>(answer);
    return 0;
}
