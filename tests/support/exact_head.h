// Calls a head detector on a copy of the head in a heap block of exactly its
// length, so that the sanitizer reports any read at or beyond the head's end.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "detectors/detectors.h"

namespace orvtest {

inline uint16_t DetectOnExactHead(orv::DetectorFn detector, std::string_view head) {
    const auto block = std::make_unique<uint8_t[]>(head.size() == 0 ? 1 : head.size());
    if (!head.empty()) std::memcpy(block.get(), head.data(), head.size());
    return detector(block.get(), static_cast<int32_t>(head.size()), nullptr);
}

// Every prefix of the head, down to one byte: each must be read in bounds.
inline void DetectOnEveryPrefix(orv::DetectorFn detector, std::string_view head) {
    for (size_t size = head.size(); size >= 1; --size) {
        (void)DetectOnExactHead(detector, head.substr(0, size));
    }
}

}  // namespace orvtest
