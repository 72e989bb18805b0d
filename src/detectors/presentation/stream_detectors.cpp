// Presentation formats that come as a plain file or as a compound document:
// PowerPoint, and the twin detectors of the office suite's presentation and
// graphics documents, which open with a 16-byte prefix.
#include <cstring>

#include "codec/byte_order.h"
#include "compound/compound.h"
#include "detectors/detectors.h"
#include "stream/stream.h"

namespace orv {

namespace {

// The plain PowerPoint file opens with this number in either byte order; its
// version number follows.
constexpr uint32_t kPowerPointSignature = 0x0BADDEED;
constexpr uint32_t kPowerPointSignatureSwapped = 0xEDDEAD0B;
constexpr uint32_t kPowerPointVersion3 = 3;
constexpr uint32_t kPowerPointVersion3Swapped = 0x03000000;
// The first four bytes of a compound document read high byte first, as a
// document written in the other byte order would open.
constexpr uint32_t kCompoundStartSwapped = Big32(kCompoundSignature);
static_assert(kCompoundStartSwapped == 0xD0CF11E0);
// The document container that opens a PowerPoint 97 "PowerPoint Document";
// a PowerPoint 95 one opens with the word 3 and a record type of 0.
constexpr uint16_t kDocumentContainer = 1000;
constexpr uint16_t kPowerPoint95First = 3;
constexpr uint16_t kPowerPoint95RecordType = 0;
// The version of a PowerPoint 4 "PP40" stream, behind its first four bytes.
constexpr int32_t kPp40VersionOffset = 4;
constexpr uint32_t kPp40Version4 = 0x04000000;

uint16_t DetectPowerPointDocument(CompoundFile* file) {
    if (Stream* inner = CompoundOpenStream(file, "PP97_DUALSTORAGE")) {
        StreamClose(inner);
        return VariantOf(ORV_TYPE_POWERPOINT_97);
    }
    if (Stream* inner = CompoundOpenStream(file, "PowerPoint Document")) {
        // The bytes that the stream cannot supply read as 0.
        uint8_t start[4];
        StreamReadAt(inner, kStreamPosition, start, 4);
        StreamClose(inner);
        const uint16_t first = Little16(start);
        const uint16_t recordType = Little16(start + 2);
        if (first == kPowerPoint95First && recordType == kPowerPoint95RecordType) {
            return VariantOf(ORV_TYPE_POWERPOINT_95);
        }
        return recordType == kDocumentContainer ? VariantOf(ORV_TYPE_POWERPOINT_97) : 0;
    }
    if (Stream* inner = CompoundOpenStream(file, "PP40")) {
        uint8_t bytes[4];
        StreamReadAt(inner, kPp40VersionOffset, bytes, 4);
        StreamClose(inner);
        return Little32(bytes) == kPp40Version4 ? VariantOf(ORV_TYPE_POWERPOINT_4_HEADER_4)
                                                : VariantOf(ORV_TYPE_POWERPOINT_4);
    }
    return 0;
}

// The suite's 16-byte prefix: the byte 0xFF and "KVL", four other bytes, the
// product type and the file type, the major version.
constexpr int32_t kPrefixLength = 16;
// The product and file types of the presentation and the graphics document.
constexpr uint8_t kPresentationProduct = 0x0F;
constexpr uint8_t kPresentationFile = 0x0F;
constexpr uint8_t kGraphicsProduct = 0x01;
constexpr uint8_t kGraphicsFile = 0x16;
constexpr uint8_t kPrefixTag[4] = {0xFF, 'K', 'V', 'L'};

bool PrefixMatches(const uint8_t* prefix, uint8_t productType, uint8_t fileType) {
    return std::memcmp(prefix, kPrefixTag, sizeof kPrefixTag) == 0 && prefix[8] == productType &&
           prefix[9] == fileType;
}

// The twins answer the same variants for their two families.
static_assert(VariantOf(ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_1) ==
                  VariantOf(ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_1) &&
              VariantOf(ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_2) ==
                  VariantOf(ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_2) &&
              VariantOf(ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_COMPOUND) ==
                  VariantOf(ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_COMPOUND));

uint16_t DetectBramblesquire(Stream* stream, uint8_t productType, uint8_t fileType) {
    uint8_t prefix[kPrefixLength];
    StreamSeek(stream, 0, ORV_SEEK_START);
    if (StreamRead(stream, prefix, kPrefixLength) < kPrefixLength) return 0;
    if (PrefixMatches(prefix, productType, fileType)) {
        switch (prefix[10]) {  // the major version
            case 1: return VariantOf(ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_1);
            case 2: return VariantOf(ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_2);
            default: return 0;
        }
    }
    // A document: its signature's first four bytes.
    if (std::memcmp(prefix, kCompoundSignature, 4) != 0) return 0;

    CompoundFile* file = CompoundOpen(stream);
    if (file == nullptr) return 0;
    uint16_t answer = 0;
    if (Stream* inner = CompoundOpenStream(file, "Bramblesquire_MAIN")) {
        // Inside a document the version byte does not matter.
        uint8_t inside[kPrefixLength];
        if (StreamRead(inner, inside, kPrefixLength) == kPrefixLength &&
            PrefixMatches(inside, productType, fileType)) {
            answer = VariantOf(ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_COMPOUND);
        }
        StreamClose(inner);
    }
    CompoundClose(file);
    return answer;
}

}  // namespace

uint16_t DetectPowerPoint(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    // The first seek only positions the stream.
    StreamSeek(stream, 0, ORV_SEEK_END);
    StreamSeek(stream, 0, ORV_SEEK_START);
    // The bytes that the stream cannot supply read as 0.
    uint8_t bytes[4];
    StreamReadAt(stream, kStreamPosition, bytes, 4);
    const uint32_t signature = Little32(bytes);
    if (signature == kPowerPointSignature || signature == kPowerPointSignatureSwapped) {
        StreamReadAt(stream, kStreamPosition, bytes, 4);
        const uint32_t version = Little32(bytes);
        return version == kPowerPointVersion3 || version == kPowerPointVersion3Swapped
                   ? VariantOf(ORV_TYPE_POWERPOINT_3)
                   : VariantOf(ORV_TYPE_POWERPOINT_PLAIN);
    }
    if (signature != kCompoundStart && signature != kCompoundStartSwapped) return 0;
    CompoundFile* file = CompoundOpen(stream);
    if (file == nullptr) return 0;
    const uint16_t answer = DetectPowerPointDocument(file);
    CompoundClose(file);
    return answer;
}

uint16_t DetectBramblesquirePresentation(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    return DetectBramblesquire(stream, kPresentationProduct, kPresentationFile);
}

uint16_t DetectBramblesquireGraphics(const uint8_t*, int32_t, Stream* stream) {
    if (stream == nullptr) return 0;
    return DetectBramblesquire(stream, kGraphicsProduct, kGraphicsFile);
}

}  // namespace orv
