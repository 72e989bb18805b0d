// Presentation (slide show) formats known by a fixed signature near the start
// of the file. Those kept in compound documents are read from the stream.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

using namespace std::string_view_literals;

uint16_t DetectDebr(const uint8_t* bytes, int32_t length, Stream*) {
    // Bytes 0-3 are not looked at; then DEBR, an at sign and the words 0 and 4.
    return HeadView(bytes, length).Matches(4, "DEBR@\x00\x04\x00"sv) ? kFamilyMatch : 0;
}

uint16_t DetectDcFe(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The little-endian numbers 0x01D2FEDC and 0x0218FEDC, in this order. The
    // two are told apart as variants 1 and 2, which the table of types does
    // not name.
    constexpr uint16_t kFirstNumber = 1;
    constexpr uint16_t kSecondNumber = 2;
    if (head.Matches(0, "\xDC\xFE\xD2\x01"sv)) return kFirstNumber;
    if (head.Matches(0, "\xDC\xFE\x18\x02"sv)) return kSecondNumber;
    return 0;
}

uint16_t DetectShow(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "SHOW") ? kFamilyMatch : 0;
}

uint16_t DetectHgb1(const uint8_t* bytes, int32_t length, Stream*) {
    return HeadView(bytes, length).Matches(0, "HGB1") ? kFamilyMatch : 0;
}

}  // namespace orv
