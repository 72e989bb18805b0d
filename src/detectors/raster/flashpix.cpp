// FlashPix images: compound documents whose summary-information property set
// carries the summary-information format identifier as its class identifier,
// and which have a global-information property set beside it.
#include <cstdint>
#include <cstring>

#include "compound/compound.h"
#include "detectors/detectors.h"
#include "stream/stream.h"

namespace orv {

namespace {

// F29F85E0-4FF9-1068-AB91-08002B27B3D9 in its stored field order.
constexpr uint8_t kSummaryClassId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                         0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// The class identifier follows the byte-order mark, the format version and the
// system identifier of the property-set stream.
constexpr int32_t kClassIdOffset = 8;

bool SummaryClassIdMatches(CompoundFile* file) {
    Stream* summary = CompoundOpenStream(file, "\005SummaryInformation");
    if (summary == nullptr) return false;
    uint8_t classId[sizeof kSummaryClassId];
    // The stream opens at its start. A failed seek leaves nothing to compare.
    const bool read = StreamReadAt(summary, kClassIdOffset, classId, sizeof classId) ==
                      static_cast<int32_t>(sizeof classId);
    StreamClose(summary);
    return read && std::memcmp(classId, kSummaryClassId, sizeof classId) == 0;
}

}  // namespace

uint16_t DetectFlashPix(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    StreamSeek(stream, 0, ORV_SEEK_START);
    CompoundFile* file = CompoundOpen(stream);
    if (file == nullptr) return 0;
    uint16_t answer = 0;
    if (SummaryClassIdMatches(file)) {
        // Only the presence of the global information counts.
        if (Stream* global = CompoundOpenStream(file, "\005Global Info")) {
            StreamClose(global);
            answer = kFamilyMatch;
        }
    }
    CompoundClose(file);
    return answer;
}

}  // namespace orv
