// The two exported entry points.
#include "api/detection.h"
#include "orvtype/orvtype.h"

extern "C" {

ORV_API uint16_t ORV_CALL ORVGetFileTypeInstalled(intptr_t /*reserved*/, const char* path,
                                                  const ORVTypeRequest* requests, int32_t length,
                                                  intptr_t memory, ORVStreamCallback callback) {
    // The caller's records are read as raw bytes, and length counts those bytes, not records; the
    // answer is a position in the caller's own list.
    return orv::DetectionRun(orv::DetectorTable, path, reinterpret_cast<const uint8_t*>(requests),
                             length, memory, callback);
}

ORV_API uint16_t ORV_CALL ORVGetFileType(intptr_t /*reserved*/, const char* path, intptr_t memory,
                                         ORVStreamCallback callback) {
    // Counted in records, so it indexes the codes directly: position 2 is the record at bytes 8 to
    // 11.
    const uint16_t position =
        orv::DetectionRun(orv::DetectorTable, path, orv::DefaultRequestList.data(),
                          orv::kDefaultRequestListLength, memory, callback);
    // No match is not an index.
    if (position == ORV_NO_MATCH) return ORV_NO_MATCH;
    return orv::DefaultRequestCodes[position];
}

}  // extern "C"
