// The detection loop behind both entry points.
#pragma once

#include <cstdint>
#include <span>

#include "api/registry.h"
#include "orvtype/orvtype.h"

namespace orv {

// Opens the input (callback, file or memory-block mode, in that order of
// choice), reads its head and walks the request list against the table.
// Answers the request position of the first matching record, or ORV_NO_MATCH.
uint16_t DetectionRun(std::span<const DetectorEntry> table, const char* path, const uint8_t* list,
                      int32_t length, intptr_t memory, ORVStreamCallback callback);

}  // namespace orv
