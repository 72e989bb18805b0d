// Signatures as data. Many formats are known by nothing more than a fixed
// byte string at a fixed offset of the head: the detectors of such formats
// keep their signatures as rows of one table per source file, tried in order
// by one matcher, so that what each compares, what it passes over and which
// row wins read at a glance, as in the format's own description.
//
//   family   the family whose detector the row serves (a type code whose
//            low byte is 0); the rows of a family stand together.
//   offset   where the bytes stand, counted from the start of the head.
//   bytes    the bytes as they stand in the file.
//   mask     empty when every byte is compared; else one character per byte,
//            'x' for a byte that is compared and '.' for one that is not
//            looked at, which bytes writes as '?'.
//   letters  kIgnoringCase folds ASCII letters on both sides.
//   minimum  the shortest head that the row accepts, when it must be longer
//            than the row's bytes reach; 0 when it need not.
//   answer   the variant that a match answers.
//
// The matcher reads the head through HeadView only: a row whose bytes the
// head does not hold fails before any of them is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

enum class LetterCase { kExact, kIgnoringCase };

struct Signature {
    uint16_t family = 0;
    int32_t offset = 0;
    std::string_view bytes;
    std::string_view mask = {};
    LetterCase letters = LetterCase::kExact;
    int32_t minimum = 0;
    uint16_t answer = kFamilyMatch;
};

// A row whose family, mask and minimum agree with its bytes.
constexpr bool SignatureIsSound(const Signature& row) {
    if (row.family == 0 || VariantOf(row.family) != 0) return false;
    if (row.offset < 0 || row.bytes.empty() || row.minimum < 0) return false;
    if (row.minimum != 0 && row.minimum <= row.offset + static_cast<int64_t>(row.bytes.size())) {
        return false;  // a minimum says more than the bytes do, or nothing
    }
    if (row.mask.empty()) return true;
    if (row.mask.size() != row.bytes.size()) return false;
    for (size_t k = 0; k < row.mask.size(); ++k) {
        if (row.mask[k] == '.' ? row.bytes[k] != '?' : row.mask[k] != 'x') return false;
    }
    return true;
}

// A table of rows, checked as the library is compiled: a row that is not
// sound, or a family whose rows do not stand together, is no constant
// expression.
template <size_t N>
consteval std::array<Signature, N> SignatureRows(const Signature (&rows)[N]) {
    std::array<Signature, N> table{};
    for (size_t k = 0; k < N; ++k) {
        if (!SignatureIsSound(rows[k])) throw "a signature row whose mask or minimum is wrong";
        for (size_t earlier = 0; k > 0 && earlier + 1 < k; ++earlier) {
            if (rows[earlier].family == rows[k].family && rows[k - 1].family != rows[k].family) {
                throw "a family whose signature rows do not stand together";
            }
        }
        table[k] = rows[k];
    }
    return table;
}

constexpr bool SignatureMatches(const HeadView& head, const Signature& row) {
    if (head.size() < row.minimum) return false;
    if (!head.Holds(row.offset, static_cast<int64_t>(row.bytes.size()))) return false;
    for (size_t k = 0; k < row.bytes.size(); ++k) {
        if (!row.mask.empty() && row.mask[k] == '.') continue;
        uint8_t have = head[row.offset + static_cast<int32_t>(k)];
        auto want = static_cast<uint8_t>(row.bytes[k]);
        if (row.letters == LetterCase::kIgnoringCase) {
            have = FoldAscii(have);
            want = FoldAscii(want);
        }
        if (have != want) return false;
    }
    return true;
}

// The answer of the family's first row that the head matches, 0 when none
// does.
template <size_t N>
constexpr uint16_t MatchSignatures(const HeadView& head, const std::array<Signature, N>& rows,
                                   uint16_t family) {
    for (const Signature& row : rows) {
        if (row.family == family && SignatureMatches(head, row)) return row.answer;
    }
    return 0;
}

// Defines the head detector name, declared in detectors.h, as the family's
// signature rows alone: it answers what MatchSignatures answers for them.
#define ORV_SIGNATURE_DETECTOR(name, rows, family)                     \
    uint16_t name(const uint8_t* bytes, int32_t length, Stream*) {     \
        return MatchSignatures(HeadView(bytes, length), rows, family); \
    }

}  // namespace orv
