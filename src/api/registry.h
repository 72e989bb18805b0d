// The constant tables that the detection loop runs on, made at compile time
// from the one table of types (orvtype/type_table.inc): which detector serves
// which format family, and the built-in list of acceptable types.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "api/request_list.h"
#include "detectors/detectors.h"

namespace orv {

struct DetectorEntry {
    uint16_t familyKey;  // a type code whose low byte is 0
    DetectorFn detector;
    uint32_t needsStream;  // 1: the detector reads the Stream; 0: only the head
};

// The detector table's rows: each family's `rows`.
inline constexpr size_t kDetectorCount = 0
#define ORV_FAMILY(code, constant, slot, rows, ...) +rows
#define ORV_VARIANT(...)
#include "orvtype/type_table.inc"
#undef ORV_FAMILY
#undef ORV_VARIANT
    ;

extern const std::array<DetectorEntry, kDetectorCount> DetectorTable;

// The slot of the first row of each family, by the high byte of its key;
// kNoDetectorRow for a family without one.
inline constexpr uint8_t kNoDetectorRow = 0xFF;
static_assert(kDetectorCount < kNoDetectorRow);
extern const std::array<uint8_t, 256> DetectorTableRows;

// The first row, in slot order, whose family key is the code with its low
// byte cleared; null when the family has no row.
const DetectorEntry* DetectorTableLookup(std::span<const DetectorEntry> table, TypeCode code);

inline constexpr int32_t kDefaultRequestListLength =
    static_cast<int32_t>(kRequestRecordLength * kDefaultRequestCount);

// The type codes of the built-in request list, in order of preference.
extern const std::array<TypeCode, kDefaultRequestCount> DefaultRequestCodes;

// The same list as request records (length 4, then the code, little-endian).
extern const std::array<uint8_t, kDefaultRequestListLength> DefaultRequestList;

// The built-in list as the detection loop walks it over the library's own
// table: for each record, its code, its family's first row (null for none),
// and whether it is the first record that names that family.
struct DefaultRequestStep {
    const DetectorEntry* row;
    TypeCode code;
    bool firstOfFamily;
};

extern const std::array<DefaultRequestStep, kDefaultRequestCount> DefaultRequestSteps;

}  // namespace orv
