// Small real files under tests/fixtures/, and a guard that runs a head
// detector on every prefix of a head, each in a buffer of exactly that
// size, so that the sanitizer sees any read at or beyond the head length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "detectors/detectors.h"
#include "support/inputs.h"

namespace orvtest {

// The bytes of tests/fixtures/<relative>; empty (and a test failure) when the
// file cannot be read.
inline Bytes ReadFixture(const std::string& relative) {
    const std::string path = std::string(ORVTYPE_SOURCE_DIR) + "/tests/fixtures/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The head that the detection loop hands to a detector: the first 2000 bytes.
inline Bytes HeadOf(const Bytes& content) {
    return Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min<size_t>(content.size(), 2000)));
}

inline uint16_t CallDetector(orv::DetectorFn detector, const Bytes& head) {
    return detector(head.data(), static_cast<int32_t>(head.size()), nullptr);
}

inline void CallOnEveryPrefix(orv::DetectorFn detector, const Bytes& head) {
    for (size_t length = 1; length <= head.size(); ++length) {
        const Bytes prefix(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(length));
        CallDetector(detector, prefix);
    }
}

}  // namespace orvtest
