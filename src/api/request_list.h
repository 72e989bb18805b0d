// The built-in request list and the request record, made at compile time
// from the one table of types (orvtype/type_table.inc). Header-only and free
// of the library's internals, so that the tool, which reaches only the
// library's entry points, builds the same list with the same code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

using TypeCode = uint16_t;

// A request record: its length (16 bits, little-endian, at least 4 and
// counting itself), the type code (16 bits, little-endian), then data of the
// caller's that the library skips.
inline constexpr size_t kRequestRecordLength = 4;

// Writes a record's length and code at record[0..3]; the caller's data after
// them is left as it is.
constexpr void RequestRecordWrite(uint8_t* record, uint16_t length, TypeCode code) {
    record[0] = static_cast<uint8_t>(length & 0xFF);
    record[1] = static_cast<uint8_t>(length >> 8);
    record[2] = static_cast<uint8_t>(code & 0xFF);
    record[3] = static_cast<uint8_t>(code >> 8);
}

// Every code of the table and its place in the built-in list: at `position`
// and, for a family with two rows in the detector table, the next position
// too; -1 for none.
struct RequestPlace {
    TypeCode code;
    int position;
    size_t records;
};

inline constexpr RequestPlace kRequestPlaces[] = {
#define ORV_FAMILY(code, constant, slot, rows, detector, reads, name, mime, extension, evidence, \
                   position, reason)                                                             \
    {code, position, rows},
#define ORV_VARIANT(code, constant, variant, name, mime, extension, evidence, position, reason) \
    {code, position, 1},
#include "orvtype/type_table.inc"
#undef ORV_FAMILY
#undef ORV_VARIANT
};

// The built-in list's records: one per variant that it names, and a family
// named with variant 0 as often as it has rows in the detector table.
inline constexpr size_t kDefaultRequestCount = [] {
    size_t count = 0;
    for (const RequestPlace& place : kRequestPlaces) {
        if (place.position >= 0) count += place.records;
    }
    return count;
}();

// The type codes of the built-in list, in order of preference. The table's
// positions must fill the list once each (the registry checks that).
constexpr std::array<TypeCode, kDefaultRequestCount> DefaultRequestCodesMake() {
    std::array<TypeCode, kDefaultRequestCount> codes{};
    for (const RequestPlace& place : kRequestPlaces) {
        if (place.position < 0) continue;
        for (size_t r = 0; r < place.records; ++r) {
            codes[static_cast<size_t>(place.position) + r] = place.code;
        }
    }
    return codes;
}

}  // namespace orv
