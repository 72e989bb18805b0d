// Raster formats stored as C source text: the X bitmap (a run of #define
// lines and a static array) and the X pixmap (a /* XPM */ comment first).
// Both read the head as white-space-separated tokens into fixed slots on the
// stack and compare the slots as zero-terminated strings, so a zero byte
// inside a token ends its text for the comparison.
#include <array>
#include <cstddef>
#include <string_view>

#include "codec/ascii.h"
#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

namespace {

bool IsTokenByteAt(const HeadView& head, int32_t position) {
    return head.Holds(position, 1) && !IsWhiteSpace(head[position]);
}

// A token slot: its text, closed with a zero byte.
template <size_t Size>
struct TokenSlot {
    static constexpr size_t kCapacity = Size - 1;
    std::array<uint8_t, Size> text{};
};

// Copies at most capacity token bytes from position into the slot, closes
// it and answers the position after the copied bytes.
template <size_t Size>
int32_t CopyToken(const HeadView& head, int32_t position, TokenSlot<Size>& slot, size_t capacity) {
    size_t count = 0;
    while (count < capacity && IsTokenByteAt(head, position)) {
        slot.text[count++] = head[position++];
    }
    slot.text[count] = 0;
    return position;
}

// The slot's zero-terminated text equals word.
template <size_t Size>
bool SlotEquals(const TokenSlot<Size>& slot, std::string_view word, bool ignoreCase) {
    size_t k = 0;
    for (; k < word.size(); ++k) {
        uint8_t have = slot.text[k];
        auto want = static_cast<uint8_t>(word[k]);
        if (have == 0) return false;
        if (ignoreCase) {
            have = FoldAscii(have);
            want = FoldAscii(want);
        }
        if (have != want) return false;
    }
    return slot.text[k] == 0;
}

}  // namespace

uint16_t DetectXbm(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    if (head.size() < 42) return 0;

    int32_t position = 0;
    if (head[0] == '/') {
        // A leading comment: go to the next "/" (the one that closes a
        // comment holding no "/" of its own), then to the first "#".
        position = 1;
        while (head.Holds(position, 1) && head[position] != '/') ++position;
        if (!head.Holds(position, 1)) return 0;
        while (head.Holds(position, 1) && head[position] != '#') ++position;
        if (!head.Holds(position, 1)) return 0;
    }
    // Both forms open with the token "#define", which begins with these
    // bytes: without them no token needs to be read.
    if (!head.Matches(position, "#define")) return 0;

    // Fourteen tokens in slots of 50 bytes; a slot keeps 48 characters of its
    // token and the rest of a longer token is passed over. No white space is
    // skipped before the first token.
    constexpr size_t kTokenCount = 14;
    constexpr size_t kSlotSize = 50;
    constexpr size_t kKept = 48;
    std::array<TokenSlot<kSlotSize>, kTokenCount> tokens;
    for (TokenSlot<kSlotSize>& slot : tokens) {
        position = CopyToken(head, position, slot, kKept);
        while (IsTokenByteAt(head, position)) ++position;
        position = head.PastWhiteSpace(position);
    }

    // Each define is three tokens, the keyword, the name and the value; the
    // array's declaration follows the defines.
    constexpr size_t kDefineTokens = 3;
    auto definesThenArray = [&](size_t defines) {
        for (size_t k = 0; k < defines; ++k) {
            if (!SlotEquals(tokens[k * kDefineTokens], "#define", false)) return false;
        }
        return SlotEquals(tokens[defines * kDefineTokens], "static", false);
    };
    // "#define name_width 16", "#define name_height 16", "static ...", and
    // the same with the hot-spot defines "name_x_hot" and "name_y_hot".
    static_assert(4 * kDefineTokens < kTokenCount);
    return definesThenArray(2) || definesThenArray(4) ? kFamilyMatch : 0;
}

uint16_t DetectXpm(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    // The first token, "/*", begins with these bytes: without them no token
    // needs to be read.
    if (!head.Matches(0, "/*")) return 0;

    // Three tokens in slots of 51 bytes, the first from offset 0 with no
    // white space skipped. A copy stops after 50 bytes and the rest of a
    // longer token starts the next one.
    constexpr size_t kSlotSize = 51;
    std::array<TokenSlot<kSlotSize>, 3> tokens;
    int32_t position = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (k > 0) position = head.PastWhiteSpace(position);
        position = CopyToken(head, position, tokens[k], TokenSlot<kSlotSize>::kCapacity);
    }
    return SlotEquals(tokens[0], "/*", true) && SlotEquals(tokens[1], "XPM", true) &&
                   SlotEquals(tokens[2], "*/", true)
               ? kFamilyMatch
               : 0;
}

}  // namespace orv
