// Presentation (slide show) formats known by a fixed signature near the start
// of the file. Those kept in compound documents are read from the stream.
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"
#include "detectors/signature.h"

namespace orv {

using namespace std::string_view_literals;

namespace {

// 0xE100: bytes 0-3 are not looked at; then DEBR, an at sign and the words
// 0 and 4.
constexpr auto kDebr = SignatureRows({
    {.offset = 4, .bytes = "DEBR@\x00\x04\x00"sv},
});

// 0xE200: the little-endian numbers 0x01D2FEDC and 0x0218FEDC, in this
// order. The two are told apart as variants 1 and 2, which the table of
// types does not name.
constexpr uint16_t kFirstNumber = 1;
constexpr uint16_t kSecondNumber = 2;
constexpr auto kDcFe = SignatureRows({
    {.offset = 0, .bytes = "\xDC\xFE\xD2\x01", .answer = kFirstNumber},
    {.offset = 0, .bytes = "\xDC\xFE\x18\x02", .answer = kSecondNumber},
});

// 0xE400, case as written.
constexpr auto kShow = SignatureRows({
    {.offset = 0, .bytes = "SHOW"},
});

// 0xE500.
constexpr auto kHgb1 = SignatureRows({
    {.offset = 0, .bytes = "HGB1"},
});

}  // namespace

uint16_t DetectDebr(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kDebr);
}

uint16_t DetectDcFe(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kDcFe);
}

uint16_t DetectShow(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kShow);
}

uint16_t DetectHgb1(const uint8_t* bytes, int32_t length, Stream*) {
    return MatchSignatures(HeadView(bytes, length), kHgb1);
}

}  // namespace orv
