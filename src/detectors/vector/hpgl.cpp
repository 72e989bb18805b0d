// Plotter files in HP-GL and HP-GL/2, with device-control escapes and PCL
// escape sequences mixed in. There is no signature: the head is walked as a
// command stream and accepted unless it spells a two-letter command that the
// table does not know.
#include "detectors/vector/hpgl.h"

#include <string_view>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

// Numbers 1 to 91 follow the alphabet; from 92 on they were added as new
// commands came along. BP stands twice and PT and PW share a number.
// clang-format off
constexpr std::array<HpglMnemonic, kHpglMnemonicCount> HpglMnemonicTable = {{
    {"PA", 63}, {"PU", 71}, {"PD", 65}, {"PM", 67}, {"PR", 68}, {"PT", 70}, {"PB", 64}, {"AA", 1},
    {"AR", 5}, {"BL", 7}, {"BP", 92}, {"CA", 8}, {"CC", 9}, {"CI", 10}, {"CM", 11}, {"BP", 92},
    {"IR", 93}, {"RP", 94}, {"AT", 95}, {"PE", 96}, {"RT", 97}, {"AC", 98}, {"LA", 99},
    {"RF", 100}, {"WU", 101}, {"AD", 102}, {"CF", 103}, {"SD", 104}, {"TD", 105}, {"MC", 106},
    {"MG", 107}, {"MT", 108}, {"QL", 109}, {"ST", 110}, {"CR", 111}, {"NP", 112}, {"PC", 113},
    {"SV", 114}, {"TR", 115}, {"FI", 116}, {"FN", 117}, {"SB", 118}, {"PW", 70}, {"CP", 12},
    {"CS", 13}, {"CT", 14}, {"CV", 15}, {"DC", 16}, {"DF", 17}, {"DI", 18}, {"DL", 19}, {"DP", 20},
    {"DR", 21}, {"DS", 22}, {"DT", 23}, {"DV", 24}, {"EA", 25}, {"EC", 26}, {"EP", 27}, {"ER", 28},
    {"ES", 29}, {"EW", 30}, {"FP", 31}, {"FT", 34}, {"GC", 35}, {"GP", 37}, {"IN", 39}, {"IP", 40},
    {"IV", 41}, {"IW", 42}, {"KY", 43}, {"LB", 44}, {"LO", 45}, {"LT", 46}, {"RA", 72}, {"RO", 73},
    {"RR", 74}, {"SA", 75}, {"SC", 76}, {"SG", 77}, {"SI", 78}, {"SL", 79}, {"SM", 80}, {"SP", 81},
    {"SR", 82}, {"SS", 83}, {"UC", 85}, {"UF", 86}, {"WD", 88}, {"WG", 89}, {"AF", 2}, {"AH", 3},
    {"AP", 4}, {"AS", 6}, {"FR", 32}, {"FS", 33}, {"GM", 36}, {"IM", 38}, {"NR", 47}, {"OA", 48},
    {"OC", 49}, {"OD", 50}, {"OE", 51}, {"OF", 52}, {"OG", 53}, {"OH", 54}, {"OI", 55}, {"OK", 56},
    {"OL", 57}, {"OO", 58}, {"OP", 59}, {"OS", 60}, {"OT", 61}, {"OW", 62}, {"PG", 66}, {"PS", 69},
    {"TL", 84}, {"VS", 87}, {"XT", 90}, {"YT", 91}, {"UL", 119},
}};
// clang-format on

namespace {

constexpr bool IsCapital(char letter) { return letter >= 'A' && letter <= 'Z'; }

// The table by its pair of capitals, made from it at compile time: each pair
// holds the number of its first row, which is what a search of the table
// from its first row finds, and 0 when no row spells it. A walk looks up
// every command it meets, so one look-up instead of a search of 121 rows.
constexpr std::array<int16_t, 26 * 26> MnemonicIndexMake() {
    std::array<int16_t, 26 * 26> index{};
    for (size_t k = HpglMnemonicTable.size(); k-- > 0;) {
        const HpglMnemonic& row = HpglMnemonicTable[k];
        index[static_cast<size_t>(row.letters[0] - 'A') * 26 +
              static_cast<size_t>(row.letters[1] - 'A')] = row.number;
    }
    return index;
}

constexpr bool EveryRowIsTwoCapitals() {
    for (const HpglMnemonic& row : HpglMnemonicTable) {
        if (!IsCapital(row.letters[0]) || !IsCapital(row.letters[1])) return false;
    }
    return true;
}
static_assert(EveryRowIsTwoCapitals(), "the index holds pairs of capitals only");

constexpr std::array<int16_t, 26 * 26> kMnemonicIndex = MnemonicIndexMake();

}  // namespace

int16_t HpglMnemonicFind(uint8_t first, uint8_t second) {
    // Every row is spelt in two capitals, so nothing else is known.
    if (!IsCapital(static_cast<char>(first)) || !IsCapital(static_cast<char>(second))) return 0;
    return kMnemonicIndex[static_cast<size_t>(first - 'A') * 26 +
                          static_cast<size_t>(second - 'A')];
}

namespace {

using namespace std::string_view_literals;

// The commands that the walk acts on; every other known one only has its
// parameters skipped.
constexpr int16_t kHpglDefaults = 17;          // DF
constexpr int16_t kHpglDefineTerminator = 23;  // DT
constexpr int16_t kHpglInitialize = 39;        // IN
constexpr int16_t kHpglLabel = 44;             // LB
constexpr int16_t kHpglSymbolMode = 80;        // SM
constexpr int16_t kHpglEncodedPolyline = 96;   // PE

constexpr int kEtx = 0x03;
constexpr int kEsc = 0x1B;

bool HpglIsSeparator(uint8_t byte) {
    return byte == 0x03 || byte == 0x0A || byte == 0x0D || byte == 0x1A || byte == ' ' ||
           byte == ',' || byte == ';';
}

bool HpglIsLetter(int byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

bool HpglIsDigit(int byte) { return byte >= '0' && byte <= '9'; }

bool OneOf(int byte, std::string_view set) {
    return byte >= 0 && set.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The first offset from `from` on whose byte is in `set`, or the head length.
int32_t HpglFind(const HeadView& head, int32_t from, std::string_view set) {
    int32_t at = from;
    while (at < head.size() && !OneOf(head[at], set)) ++at;
    return at;
}

// Where the walk goes on after the escape sequence at `start`; the caller has
// checked that the head holds its first three bytes. The answer is always at
// least start + 2, or the head length.
int32_t HpglEscapeSkip(const HeadView& head, int32_t start) {
    const int32_t n = head.size();
    const uint8_t kind = head[start + 1];
    const uint8_t c = head[start + 2];

    // Device-control instructions ESC . c: those without parameters, with an
    // optional terminator; output off, which hides everything up to the next
    // escape; those with parameters up to a colon; and those with a number.
    if (OneOf(c, "(ABEJKLORUYZ"sv)) return start + (OneOf(head.At(start + 3), ":;"sv) ? 4 : 3);
    if (c == ')') return HpglFind(head, start + 3, "\x1B"sv);
    if (c == 0x40 || OneOf(c, "HIMNT"sv)) {
        const int32_t colon = HpglFind(head, start + 3, ":"sv);
        return colon < n ? colon + 1 : n;
    }
    if (OneOf(c, "PQS"sv)) {
        int32_t at = start + 3;
        while (HpglIsDigit(head.At(at))) ++at;
        if (OneOf(head.At(at), ":;"sv)) ++at;
        return at;
    }

    // PCL: ESC % and ESC & sequences of fixed length, ESC * up to the capital
    // that ends a parameterised sequence, and two-byte escapes.
    if (kind == '%') return start + (c == '-' ? 5 : 4);
    if (kind == '&') return start + 5;
    if (kind == '*') {
        const int32_t end = HpglFind(head, start + 2, "TY"sv);
        return end < n ? end + 1 : n;
    }
    return start + 2;
}

// Steps over the parameters of a command up to the next letter or escape, or
// up to a semicolon, which the walk then skips as a separator. Answers false
// when the head ends first.
bool HpglParametersSkip(const HeadView& head, int32_t& i) {
    while (true) {
        if (i >= head.size()) return false;
        const uint8_t byte = head[i];
        if (HpglIsLetter(byte) || byte == kEsc) return true;
        ++i;
        if (head.At(i) == ';') return true;
    }
}

}  // namespace

uint16_t DetectHpgl(const uint8_t* bytes, int32_t length, Stream*) {
    const HeadView head(bytes, length);
    const int32_t n = head.size();
    int labelTerminator = kEtx;
    // A leading DC1 and the byte after it are a handshake, not commands.
    int32_t i = head.At(0) == 0x11 ? 2 : 0;

    // Every pass moves i on by at least two bytes, and every search inside
    // a pass starts at i and leaves i where it stopped, so the walk visits
    // each head byte a bounded number of times.
    while (i < n) {
        while (i < n - 2 && HpglIsSeparator(head[i])) ++i;
        if (i > n - 3) return kFamilyMatch;  // too little left to be a command

        if (head[i] == kEsc) {
            i = HpglEscapeSkip(head, i);
            continue;
        }

        const uint8_t first = head[i];
        const uint8_t second = head[i + 1];
        const int16_t number = HpglMnemonicFind(FoldAscii(first), FoldAscii(second));
        if (number == 0) return first == 0x40 && second == 0x40 ? kFamilyMatch : 0;
        i += 2;

        switch (number) {
            case kHpglLabel: {
                // The label text runs to the terminator, whatever the bytes;
                // the label ends the walk with the head when there is none.
                int32_t at = i;
                while (at < n && head[at] != labelTerminator) ++at;
                if (at >= n) return kFamilyMatch;
                i = at + 1;
                continue;
            }
            case kHpglSymbolMode:
                // The symbol character may be any byte, a letter included.
                if (head.At(i) == ';') {
                    i += 1;
                } else if (head.At(i + 1) == ';') {
                    i += 2;
                } else {
                    i += 1;
                }
                continue;
            case kHpglEncodedPolyline:
                // Encoded coordinates use letters; they run to the semicolon.
                i = HpglFind(head, i, ";"sv);
                continue;
            case kHpglDefineTerminator: {
                const int terminator = head.At(i);
                if (terminator == ';') {
                    labelTerminator = kEtx;
                } else {
                    ++i;
                    // Bytes that a plotter will not take as a terminator
                    // leave the default in force.
                    const bool refused = terminator == 0x00 || terminator == 0x05 ||
                                         terminator == 0x0A || terminator == 0x0D ||
                                         terminator == 0x10 || terminator == 0x1B;
                    labelTerminator = refused ? kEtx : terminator;
                }
                break;
            }
            case kHpglInitialize:
            case kHpglDefaults: labelTerminator = kEtx; break;
            default: break;
        }
        if (!HpglParametersSkip(head, i)) return kFamilyMatch;
    }
    return kFamilyMatch;
}

}  // namespace orv
