#include "default_requests.h"

#include <array>

#include "orvtype/types.h"

namespace orvtool {

namespace {

// The rows of the table of types in order, and how often each stands in the
// built-in list from its position on: a family with two rows in the
// detector table twice, every other code once.
struct Place {
    uint16_t code;
    int position;
    int uses;
};

constexpr Place kPlaces[] = {
#define ORV_FAMILY(code, constant, slot, rows, detector, reads, name, mime, extension, evidence, \
                   position, reason)                                                             \
    {code, position, rows},
#define ORV_VARIANT(code, constant, variant, name, mime, extension, evidence, position, reason) \
    {code, position, 1},
#include "orvtype/type_table.inc"
#undef ORV_FAMILY
#undef ORV_VARIANT
};

constexpr size_t ListLength() {
    size_t length = 0;
    for (const Place& place : kPlaces) {
        if (place.position >= 0) length += static_cast<size_t>(place.uses);
    }
    return length;
}

constexpr std::array<uint16_t, ListLength()> MakeList() {
    std::array<uint16_t, ListLength()> codes{};
    for (const Place& place : kPlaces) {
        for (int use = 0; place.position >= 0 && use < place.uses; ++use) {
            codes[static_cast<size_t>(place.position + use)] = place.code;
        }
    }
    return codes;
}

constexpr std::array<uint16_t, ListLength()> kDefaultRequestCodes = MakeList();

}  // namespace

std::span<const uint16_t> DefaultRequestCodes() { return kDefaultRequestCodes; }

}  // namespace orvtool
