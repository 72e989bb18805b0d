// The constant tables that the detection loop runs on: which detector serves
// which format family, and the built-in list of acceptable types.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "detectors/detectors.h"

namespace orv {

using TypeCode = uint16_t;

struct DetectorEntry {
    uint16_t familyKey;  // a type code whose low byte is 0
    DetectorFn detector;
    uint32_t needsStream;  // 1: the detector reads the Stream; 0: only the head
};

inline constexpr size_t kDetectorCount = 62;
extern const std::array<DetectorEntry, kDetectorCount> DetectorTable;

// The first row, in slot order, whose family key is the code with its low
// byte cleared; null when the family has no row.
const DetectorEntry* DetectorTableLookup(std::span<const DetectorEntry> table, TypeCode code);

inline constexpr size_t kDefaultRequestCount = 78;
inline constexpr int32_t kDefaultRequestListLength = 4 * kDefaultRequestCount;  // 312 bytes

// The type codes of the built-in request list, in order of preference.
extern const std::array<TypeCode, kDefaultRequestCount> DefaultRequestCodes;

// The same list as request records (length 4, then the code, little-endian).
extern const std::array<uint8_t, kDefaultRequestListLength> DefaultRequestList;

}  // namespace orv
