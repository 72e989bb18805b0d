// The HP-GL walk: the command table, separators, escape sequences, labels and
// their terminator, the commands with data of their own, and parameters.
#include "detectors/vector/hpgl.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using namespace std::string_literals;

// `head` can carry a NUL, but a plain literal converts only up to its first one. The NUL
// terminator case therefore needs its s suffix: without it the head would be just DT, and two
// bytes alone answer 1 instead of 0.
struct HpglCase {
    const char* name;
    std::string head;
    uint16_t expected;
};

// Each char is converted to uint8_t, so \x80 arrives as 128 whether char is signed or not. An
// empty text gives length 0, perhaps with a null pointer, and the prefix test below expects 1 for
// it.
uint16_t Detect(const std::string& text) {
    // An exact-size copy, so that a read past the head is a sanitizer error.
    const Bytes head(text.begin(), text.end());
    return DetectHpgl(head.data(), static_cast<int32_t>(head.size()), nullptr);
}

class Hpgl : public testing::TestWithParam<HpglCase> {};

// An answer of 1 means that the walk met nothing unknown, not that it found a command: separators
// alone also give 1. To show that the walk resumes after a construct, a case puts ZZ; behind it
// and expects 0.
TEST_P(Hpgl, AnswersTheVariant) { EXPECT_EQ(Detect(GetParam().head), GetParam().expected); }

// A pair is looked up only while at least three bytes are left. In PA0,0;ZZ two remain at ZZ and
// the answer is 1; one more semicolon makes three, and ZZ gives 0. The handshake case skips 0x11
// together with the byte after it, while 0x12 gets no such treatment.
INSTANTIATE_TEST_SUITE_P(
    Commands, Hpgl,
    testing::Values(HpglCase{"plain", "IN;SP1;PU0,0;PD100,100;", 1},
                    HpglCase{"small letters", "in;sp1;pu0,0;pd100,100;", 1},
                    HpglCase{"line ends and spaces", "IN;\r\n SP1,\x1A PA 0 , 0 ;\n", 1},
                    HpglCase{"unknown pair", "PA0,0;ZZ;", 0},
                    HpglCase{"unknown pair first", "ZZ;PA0,0;", 0},
                    HpglCase{"two at signs", "PA0,0;@@;", 1},
                    HpglCase{"one at sign", "PA0,0;@A;", 0}, HpglCase{"one byte", "Z", 1},
                    HpglCase{"two bytes", "ZZ", 1},
                    HpglCase{"separators only", ";;, \r\n\x03;;", 1},
                    HpglCase{"pair cut by the end", "PA0,0;ZZ", 1},
                    HpglCase{"three bytes left", "PA0,0;ZZ;", 0},
                    HpglCase{"handshake skipped", "\x11ZIN;PA0,0;", 1},
                    HpglCase{"no handshake", "\x12ZIN;PA0,0;", 0},
                    // The parameter skip stops at a letter, which is then a command.
                    HpglCase{"letter in parameters", "BP1,\"ZZ\";", 0},
                    HpglCase{"known letters in parameters", "BP1,\"PA\";", 1},
                    HpglCase{"no semicolon", "PA0,0PD1,1PU", 1},
                    HpglCase{"parameters to the end", "PA0,0,10,10", 1},
                    HpglCase{"every new command",
                             "RP1;AT1;RT1;AC1;LA1;RF1;WU1;AD1;CF1;SD1;TD1;MC1;MG1;"
                             "MT1;QL1;ST1;CR1;NP1;PC1;SV1;TR1;FI1;FN1;SB1;UL1;PW1;",
                             1}),
    orvtest::CaseName());

// Many cases tell by the answer which byte ended the label. In DT#;SP1;LBA, ETX, ZZ; the
// terminator is still #, so the label runs to the end and hides ZZ: 1. With IN in place of SP1, or
// with a refused terminator such as LF, ETX ends the label and ZZ is looked up: 0. The cases with
// 0x80 need the terminator compared as an unsigned byte.
INSTANTIATE_TEST_SUITE_P(
    Labels, Hpgl,
    testing::Values(HpglCase{"label ends at ETX", "LBHELLO\x03PA0,0;", 1},
                    HpglCase{"walk goes on after label", "LBHELLO\x03ZZ;", 0},
                    HpglCase{"label text not looked up", "LBZZ ZZ\x03PA0,0;", 1},
                    HpglCase{"label runs off the end", "LBZZZZZZ", 1},
                    HpglCase{"defined terminator", "DT#;LBHELLO#PA0,0;", 1},
                    HpglCase{"defined terminator ends label", "DT#;LBHELLO#ZZ;", 0},
                    HpglCase{"ETX is text after DT", "DT#;LBHE\x03ZZ#PA0,0;", 1},
                    HpglCase{"DT semicolon restores ETX", "DT#;DT;LBHE\x03ZZ;", 0},
                    HpglCase{"DT terminator at the end", "PA;DT#", 1},
                    HpglCase{"high terminator", "DT\x80;LBA\x03ZZ\x80PA;", 1},
                    HpglCase{"high terminator ends label", "DT\x80;LBAB\x80ZZ;", 0},
                    HpglCase{"refused terminator LF", "DT\x0A;LBA\x03ZZ;", 0},
                    HpglCase{"refused terminator NUL", "DT\x00;LBA\x03ZZ;"s, 0},
                    HpglCase{"refused terminator ESC", "DT\x1B;LBA\x03ZZ;", 0},
                    HpglCase{"terminator kept", "DT#;SP1;LBA\x03ZZ;", 1},
                    HpglCase{"IN restores ETX", "DT#;IN;LBA\x03ZZ;", 0},
                    HpglCase{"DF restores ETX", "DT#;DF;LBA\x03ZZ;", 0},
                    HpglCase{"encoded polyline", "PEzzqq?@ZZ;PA0,0;", 1},
                    HpglCase{"walk goes on after PE", "PEabc;ZZ;", 0},
                    HpglCase{"encoded polyline to the end", "PEzzzzzz", 1},
                    HpglCase{"symbol mode", "SM*;PA0,0;", 1},
                    HpglCase{"symbol mode letter", "SMQPA0,0;", 1},
                    HpglCase{"symbol mode letter and semicolon", "SMQ;ZZ;", 0},
                    HpglCase{"symbol mode off", "SM;ZZ;", 0},
                    HpglCase{"symbol mode at the end", "PA;SMx", 1}),
    orvtest::CaseName());

// An escape whose terminator is missing takes the rest of the head, so the ZZ behind it goes
// unseen and the answer is 1. With *r1AZZYZZ; the skip ends at Y, and the second ZZ gives 0. Two
// cases split their literal after \x1B because a hex escape takes in every hex digit that follows,
// here the 9.
INSTANTIATE_TEST_SUITE_P(
    Escapes, Hpgl,
    testing::Values(HpglCase{"device control paren", "\x1B.(PA0,0;", 1},
                    HpglCase{"device control paren colon", "\x1B.(:PA0,0;", 1},
                    HpglCase{"device control paren then unknown", "\x1B.(ZZ;", 0},
                    HpglCase{"device control R", "\x1B.R;PA0,0;", 1},
                    HpglCase{"device control at", "\x1B.@1234:PA0,0;", 1},
                    HpglCase{"device control M", "\x1B.M10;11;12:PA0,0;", 1},
                    HpglCase{"device control M then unknown", "\x1B.M10:ZZ;", 0},
                    HpglCase{"device control I without colon", "\x1B.I81;ZZ;", 1},
                    HpglCase{"output off", "\x1B.)not HP-GL at all", 1},
                    HpglCase{"output off to next escape", "\x1B.)text\x1B.(PA0,0;", 1},
                    HpglCase{"output off then unknown", "\x1B.)text\x1B.(ZZ;", 0},
                    HpglCase{"device control P", "\x1B.P123;PA0,0;", 1},
                    HpglCase{"device control S colon", "\x1B.S12:ZZ;", 0},
                    HpglCase{"device control P no terminator", "\x1B.P12PA;", 1},
                    HpglCase{"device control Q at the end", "\x1B.Q12", 1},
                    HpglCase{"PCL enter HP-GL/2", "\x1B%0BIN;", 1},
                    HpglCase{"PCL enter HP-GL/2 unknown", "\x1B%0BZZ;", 0},
                    HpglCase{"PCL enter from PCL", "\x1B%-1BIN;", 1},
                    HpglCase{"PCL ampersand", "\x1B&l0OIN;", 1},
                    HpglCase{"PCL star Y", "\x1B*c100YIN;", 1},
                    HpglCase{"PCL star without T or Y", "\x1B*r1AZZ;", 1},
                    HpglCase{"PCL star up to Y", "\x1B*r1AZZYZZ;", 0},
                    HpglCase{"PCL universal exit", "\x1B%-12345XIN;", 0},
                    HpglCase{"two-byte escape",
                             "\x1B"
                             "9;;PA0,0;",
                             1},
                    HpglCase{"two-byte escape then unknown",
                             "\x1B"
                             "9;ZZ;",
                             0},
                    HpglCase{"escape at the end", "PA;\x1B.", 1},
                    HpglCase{"escape in parameters", "PA0,0\x1B.(ZZ;", 0},
                    HpglCase{"escape ends parameters", "PA0,0\x1B.(PU;", 1}),
    orvtest::CaseName());

// The table by number, as the commands were numbered: alphabetical up to 91,
// then in the order they were added.
const char kByNumber[] =
    "AA AF AH AP AR AS BL CA CC CI CM CP CS CT CV DC DF DI DL DP DR DS DT DV EA EC EP ER ES EW "
    "FP FR FS FT GC GM GP IM IN IP IV IW KY LB LO LT NR OA OC OD OE OF OG OH OI OK OL OO OP OS "
    "OT OW PA PB PD PG PM PR PS PT PU RA RO RR SA SC SG SI SL SM SP SR SS TL UC UF VS WD WG XT "
    "YT BP IR RP AT PE RT AC LA RF WU AD CF SD TD MC MG MT QL ST CR NP PC SV TR FI FN SB UL";

// PW is missing from the list because it shares number 70 with PT, and one position can stand for
// only one pair. It is looked up separately after the loop.
TEST(HpglMnemonicTable, HoldsEveryCommandUnderItsNumber) {
    std::istringstream words(kByNumber);
    std::string word;
    int16_t number = 0;
    while (words >> word) {
        // Counting starts at 1, as 0 is the lookup's answer for an unknown pair. A word put in the
        // middle of the list would shift the numbers of all words after it, so a new command goes
        // at the end.
        ++number;
        EXPECT_EQ(HpglMnemonicFind(static_cast<uint8_t>(word[0]), static_cast<uint8_t>(word[1])),
                  number)
            << word;
    }
    // Guards the list itself: if words were lost from its end, the loop would simply check fewer
    // commands and still pass.
    EXPECT_EQ(number, 119);
    EXPECT_EQ(HpglMnemonicFind('P', 'W'), 70);

    // The sets drop repeats, so their sizes count distinct values. The 119 words of the list and
    // PW make 120 mnemonics.
    std::set<std::string> mnemonics;
    std::set<int16_t> numbers;
    for (const HpglMnemonic& row : HpglMnemonicTable) {
        // The two letters must be followed by NULs, since insert() below reads the field as a C
        // string. EXPECT_EQ does not stop the loop, so a bad row is still inserted after its
        // failure is reported.
        EXPECT_EQ(row.letters[2], '\0');
        EXPECT_EQ(row.letters[3], '\0');
        mnemonics.insert(row.letters);
        numbers.insert(row.number);
    }
    EXPECT_EQ(mnemonics.size(), 120u);  // BP stands twice
    EXPECT_EQ(numbers.size(), 119u);    // PT and PW share 70
    // Row positions are checked apart from the numbers, which follow a different order: PA is row
    // 0 but number 63, and UL is row 120 but number 119. Moving one of these rows fails here even
    // if the lookups still succeed.
    EXPECT_EQ(std::string(HpglMnemonicTable[0].letters), "PA");
    EXPECT_EQ(std::string(HpglMnemonicTable[10].letters), "BP");
    EXPECT_EQ(std::string(HpglMnemonicTable[15].letters), "BP");
    EXPECT_EQ(std::string(HpglMnemonicTable[120].letters), "UL");
}

// The walk accepts small letters, as the small letters case shows, so it has to deal with them
// itself and cannot leave that to this lookup.
TEST(HpglMnemonicTable, KnowsOnlyCapitals) {
    EXPECT_EQ(HpglMnemonicFind('p', 'a'), 0);
    EXPECT_EQ(HpglMnemonicFind('Z', 'Z'), 0);
    EXPECT_EQ(HpglMnemonicFind(0, 0), 0);
}

// Heads cut anywhere, in the middle of a command, an escape or a label, are
// walked inside the head; with nothing unknown in them the answer is 1.
TEST(Hpgl, EveryPrefixIsWalkedInsideTheHead) {
    // Strings together the constructs that look ahead for an end of their own: escapes, DT with
    // its terminator, a label, SM, and PE data. Each is complete and known here, so a 0 or a read
    // past the end can come only from how a cut is handled.
    const std::string plot =
        "\x1B%-1B\x1B.(\x1B.I81;;17:\x1B.P1:IN;DT#;LBlabel#SM*;PEabc;SP1;"
        "\x1B*c100Y\x1B&l0O\x1B.@1234:\x1B.)";
    // The bounds take in both the empty head and the whole plot. At length 0 there is nothing to
    // walk, and the answer is still 1.
    for (size_t length = 0; length <= plot.size(); ++length) {
        EXPECT_EQ(Detect(plot.substr(0, length)), 1) << length;
    }
}

}  // namespace
}  // namespace orv
