// The two-letter commands that the plotter-file walk knows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

struct HpglMnemonic {
    char letters[4];  // two capital letters, zero-padded
    int16_t number;
};

inline constexpr std::size_t kHpglMnemonicCount = 121;

// Searched from the first row; the first row whose letters match wins.
extern const std::array<HpglMnemonic, kHpglMnemonicCount> HpglMnemonicTable;

// The number of the command spelt by the two bytes (already in capitals), or
// 0 when the table does not know it.
int16_t HpglMnemonicFind(uint8_t first, uint8_t second);

}  // namespace orv
