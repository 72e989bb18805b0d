// Presentation (slide show) formats known by a fixed signature near the start
// of the file. Those kept in compound documents are read from the stream.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {

using namespace std::string_view_literals;

// The two numbers of the DC FE family are told apart as variants 1 and 2,
// which the table of types does not name.
constexpr uint16_t kFirstNumber = 1;
constexpr uint16_t kSecondNumber = 2;

constexpr auto kPresentationSignatures = SignatureRows({
    // Bytes 0-3 are not looked at; then DEBR, an at sign and the words 0 and 4.
    {.family = ORV_TYPE_DEBR, .offset = 4, .bytes = "DEBR@\x00\x04\x00"sv},
    // The little-endian numbers 0x01D2FEDC and 0x0218FEDC, in this order.
    {.family = ORV_TYPE_DCFE, .offset = 0, .bytes = "\xDC\xFE\xD2\x01", .answer = kFirstNumber},
    {.family = ORV_TYPE_DCFE, .offset = 0, .bytes = "\xDC\xFE\x18\x02", .answer = kSecondNumber},
    // Case as written.
    {.family = ORV_TYPE_SHOW, .offset = 0, .bytes = "SHOW"},
    {.family = ORV_TYPE_HGB1, .offset = 0, .bytes = "HGB1"},
});

ORV_SIGNATURE_DETECTOR(DetectDebr, kPresentationSignatures, ORV_TYPE_DEBR)
ORV_SIGNATURE_DETECTOR(DetectDcFe, kPresentationSignatures, ORV_TYPE_DCFE)
ORV_SIGNATURE_DETECTOR(DetectShow, kPresentationSignatures, ORV_TYPE_SHOW)
ORV_SIGNATURE_DETECTOR(DetectHgb1, kPresentationSignatures, ORV_TYPE_HGB1)

}  // namespace orv
