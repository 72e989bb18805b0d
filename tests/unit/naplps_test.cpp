// The NAPLPS detector: the framing test, then the walk that looks for an
// operand byte that no picture instruction took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using namespace std::string_literals;

// The head is a std::string so that it can hold zero bytes. A literal with a zero inside needs the
// s suffix, or it would end at that zero. An expected 1 means that the head is accepted, 0 that it
// is refused.
struct NaplpsCase {
    const char* name;
    std::string head;
    uint16_t expected;
};

// Runs the detector on the head alone, with no stream to read more from. Characters above 0x7F may
// be negative as char, but become the intended byte values in the copy.
uint16_t Detect(const std::string& text) {
    // An exact-size copy, so that a read past the head is a sanitizer error.
    const Bytes head(text.begin(), text.end());
    return DetectNaplps(head.data(), static_cast<int32_t>(head.size()), nullptr);
}

// An empty record (length 4, no body), which gives the head its framing,
// then SO: picture instructions and their operands are in GL from here on.
const std::string kFramed = "\x91\x01\x04\x00"s;
// The bytes are 91 01 04 00 0E. The definition has to follow kFramed, since namespace-scope
// strings in one file are initialised in order of definition.
const std::string kShifted = kFramed + "\x0E";

// Operand bytes for an instruction to take. Cases often come in pairs: the exact count gives 1,
// and one byte more leaves a stray operand and gives 0. A point takes three by default, so Data(3)
// passes after 0x24 and Data(4) does not.
std::string Data(size_t count) { return std::string(count, '\x40'); }

class Naplps : public testing::TestWithParam<NaplpsCase> {};

TEST_P(Naplps, AnswersTheVariant) { EXPECT_EQ(Detect(GetParam().head), GetParam().expected); }

// Without 91 01 or 91 03 the answer is 1 even with a stray operand after SO. In the cases at 1500,
// two bytes and 1498 spaces put the 0x91 at offset 1500, where it still counts. An SO inside a
// parameter starts the walk but shifts nothing, because ESC 02 takes the bytes up to the zero. A
// 0xFF met between instructions ends the walk with 1, while one that closes a run of text or zeros
// is consumed and the walk goes on to the stray byte.
INSTANTIATE_TEST_SUITE_P(
    Framing, Naplps,
    testing::Values(
        NaplpsCase{"plain text", "Hello, world\r\n", 1},
        NaplpsCase{"zeros", std::string(100, '\0'), 1}, NaplpsCase{"one byte", "\x41", 1},
        NaplpsCase{"stray operand unframed", "\x0E\x41", 1},
        NaplpsCase{"91 02 is no framing", "\x91\x02\x0E\x41", 1},
        NaplpsCase{"91 at the end", "\x0E\x41\x91", 1},
        NaplpsCase{"91 03 framing", "\x91\x03\x04\x00\x0E\x41"s, 0},
        NaplpsCase{"framing at 1500", "\x0E\x41" + std::string(1498, ' ') + "\x91\x01", 0},
        NaplpsCase{"no framing at 1500", "\x0E\x41" + std::string(1498, ' ') + "\x91\x02", 1},
        NaplpsCase{"stray operand", kShifted + "\x41", 0},
        // A head without SO is accepted before the walk; one with it is walked.
        NaplpsCase{"framed, no SO", kFramed + "\x24" + Data(8) + "\x41\x42", 1},
        NaplpsCase{"SO only inside a parameter", kFramed + "\x1B\x02\x0E\x41\x00Text"s, 1},
        NaplpsCase{"framing after another 91", "\x91\x02\x91\x01\x04\x00\x0E\x41"s, 0},
        NaplpsCase{"8-bit operand ends the walk", kShifted + "\xC1\x41", 1},
        NaplpsCase{"terminator ends the walk", kShifted + "\xFF\x41", 1},
        NaplpsCase{"SI makes text", kShifted + "\x0F\x41\x42", 1},
        NaplpsCase{"text unshifted", kFramed + "Hello", 1},
        NaplpsCase{"text run ends with terminator", kFramed + "AB\xFF\x0E\x41", 0},
        NaplpsCase{"zeros then terminator", kShifted + "\x00\x00\xFF\x41"s, 0}),
    orvtest::CaseName());

// The domain operand sets the size of later points: bits 2 to 4 plus one, so 0x4C gives 3 + 1 = 4.
// A 0x54 would give 6, but three bytes are read. The domain instruction also takes a point of the
// new size itself. A point's second byte may have any value: in 24 40 24 40 40 40 the second 24 is
// swallowed, and two operands are left over. Its third byte must be an operand: in 24 40 40 24 40
// 40 40 the second 24 starts a new point, and nothing is left.
INSTANTIATE_TEST_SUITE_P(
    Instructions, Naplps,
    testing::Values(
        NaplpsCase{"point", kShifted + "\x24" + Data(3), 1},
        NaplpsCase{"point takes three", kShifted + "\x24" + Data(4), 0},
        NaplpsCase{"8-bit point", kShifted + "\xA4" + Data(3), 1},
        NaplpsCase{"8-bit point takes three", kShifted + "\xA4" + Data(4), 0},
        NaplpsCase{"domain 4", kShifted + "\x21\x4C" + Data(4) + "\x24" + Data(4), 1},
        NaplpsCase{"domain 4 stray", kShifted + "\x21\x4C" + Data(4) + "\x24" + Data(5), 0},
        NaplpsCase{"domain 5", kShifted + "\x21\x50" + Data(5) + "\x24" + Data(5), 1},
        NaplpsCase{"domain 5 stray", kShifted + "\x21\x50" + Data(5) + "\x24" + Data(6), 0},
        NaplpsCase{"domain 8", kShifted + "\x21\x5C" + Data(8), 1},
        NaplpsCase{"domain 8 stray", kShifted + "\x21\x5C" + Data(9), 0},
        NaplpsCase{"domain 6 reads three", kShifted + "\x21\x54" + Data(4), 0},
        NaplpsCase{"domain terminator", kShifted + "\x21\xFF\x24" + Data(4), 0},
        // A consumed terminator ends the instruction, not the walk.
        NaplpsCase{"point first byte terminator", kShifted + "\x24\xFF\x41", 0},
        NaplpsCase{"point second byte terminator", kShifted + "\x24\x40\xFF\x41", 0},
        NaplpsCase{"point third byte terminator", kShifted + "\x24\x40\x40\xFF\x41", 0},
        NaplpsCase{"point tail terminator", kShifted + "\x21\x4C" + Data(3) + "\xFF\x41", 0},
        NaplpsCase{"head ends in point", kShifted + "\x24\x40\x40", 1},
        NaplpsCase{"head ends in domain", kShifted + "\x21", 1},
        NaplpsCase{"second byte of any value", kShifted + "\x24\x40\x24" + Data(3), 0},
        NaplpsCase{"third byte left", kShifted + "\x24\x40\x40\x24" + Data(3), 1},
        NaplpsCase{"point list", kShifted + "\x28" + Data(9) + "\x0F\x41", 1},
        NaplpsCase{"rect takes one point", kShifted + "\x30" + Data(4), 0},
        NaplpsCase{"set and line abs", kShifted + "\x2A" + Data(9), 1},
        NaplpsCase{"set and arc path", kShifted + "\x2E" + Data(9), 1},
        NaplpsCase{"set and arc path stray", kShifted + "\x2E" + Data(10), 0},
        NaplpsCase{"set and poly filled after END", kShifted + "\x37\xFF" + Data(3), 1},
        NaplpsCase{"set and poly outlined after END", kShifted + "\x36\xFF" + Data(3), 0},
        NaplpsCase{"field", kShifted + "\x38" + Data(6), 1},
        NaplpsCase{"field stray", kShifted + "\x38" + Data(7), 0},
        NaplpsCase{"text shifted", kShifted + "\x22\x41\x41" + Data(3), 1},
        NaplpsCase{"text shifted stray", kShifted + "\x22\x41\x41" + Data(4), 0},
        NaplpsCase{"text terminator", kShifted + "\x22\x41\xFF" + Data(3), 0},
        NaplpsCase{"texture data", kShifted + "\x23\x41" + Data(3), 1},
        NaplpsCase{"texture no data", kShifted + "\x23\x20\x40", 0},
        NaplpsCase{"reset", kShifted + "\x20\x41\x41", 1},
        NaplpsCase{"incremental point", kShifted + "\x39\x41", 0},
        NaplpsCase{"incremental line", kShifted + "\x3A" + Data(3) + "\x41\x41\x41", 1},
        NaplpsCase{"incremental line terminator", kShifted + "\x3A" + Data(3) + "\x41\xFF\x41", 0},
        NaplpsCase{"set color", kShifted + "\x3C" + Data(3), 1},
        NaplpsCase{"set color stray", kShifted + "\x3C" + Data(4), 0},
        NaplpsCase{"wait", kShifted + "\x3D\x40\x40", 1},
        NaplpsCase{"wait terminator marked", kShifted + "\x3D\x40\xFF\x41", 0},
        NaplpsCase{"wait stray", kShifted + "\x3D" + Data(3), 0},
        NaplpsCase{"blink", kShifted + "\x3F" + Data(4), 1},
        NaplpsCase{"blink stray", kShifted + "\x3F" + Data(5), 0},
        NaplpsCase{"select color left", kShifted + "\x3E\x40\x41", 0},
        NaplpsCase{"select color BC", kShifted + "\x3E\x40\xBC" + Data(3), 1},
        NaplpsCase{"select color BC stray", kShifted + "\x3E\x40\xBC" + Data(4), 0},
        NaplpsCase{"select color two operands", kShifted + "\x3E\x40\xC1\xC2\x41", 0},
        NaplpsCase{"select color terminator", kShifted + "\x3E\x40\xFF\x41", 0}),
    orvtest::CaseName());

// A record's length is little-endian and includes its four leading bytes: 06 00 skips a body of
// two, here 0E 41, so the SO in it has no effect. 00 10 is 4096 and runs past the head, which
// gives 1. 00 80 is negative as a signed 16-bit number and skips nothing, so the 0E 41 behind it
// is walked. Parameters with a limit are tested on both sides of it: ESC 06 takes 64 bytes and ESC
// 38 takes 768, and one more is stray.
INSTANTIATE_TEST_SUITE_P(
    Controls, Naplps,
    testing::Values(NaplpsCase{"SS2 leaves GL", kShifted + "\x19\x41", 0},
                    NaplpsCase{"SS2 takes terminator", kShifted + "\x19\xFF\x41", 0},
                    NaplpsCase{"APS takes two", kShifted + "\x1C\x41\x41", 1},
                    NaplpsCase{"APS takes terminators", kShifted + "\x1C\xFF\xFF\x41", 0},
                    NaplpsCase{"SS3 takes one", kShifted + "\x1D\x41", 1},
                    NaplpsCase{"SS3 stray", kShifted + "\x1D\x41\x41", 0},
                    NaplpsCase{"NSR data run", kShifted + "\x1F\x41\x41\x41", 1},
                    NaplpsCase{"NSR terminator", kShifted + "\x1F\x41\xFF\x41", 0},
                    NaplpsCase{"ESC terminator", kShifted + "\x1B\xFF\x41", 0},
                    NaplpsCase{"81 parameters", kShifted + "\x81\x23\x41", 1},
                    NaplpsCase{"81 terminator", kShifted + "\x81\xFF\x41", 0},
                    NaplpsCase{"91 parameters", kShifted + "\x91\x23\x41", 1},
                    NaplpsCase{"91 terminator", kShifted + "\x91\xFF\x41", 0},
                    NaplpsCase{"91 high marked two", kShifted + "\x91\x60\x41\x41", 1},
                    NaplpsCase{"91 high stray", kShifted + "\x91\x60\x41\x41\x41", 0},
                    NaplpsCase{"record body", "\x91\x01\x06\x00\x0E\x41\x0F\x41"s, 1},
                    NaplpsCase{"record body stray after", "\x91\x01\x06\x00\x41\x41\x0E\x41"s, 0},
                    NaplpsCase{"record body terminator", "\x91\x01\x10\x00\xFF\x0E\x41"s, 0},
                    NaplpsCase{"record length terminator", "\x91\x01\xFF\x0E\x41"s, 0},
                    NaplpsCase{"record negative length", "\x91\x01\x00\x80\x0E\x41"s, 0},
                    NaplpsCase{"record past the head", "\x91\x01\x00\x10\x0E\x41"s, 1},
                    NaplpsCase{"ESC 02 to the end", kShifted + "\x1B\x02\x41\x41\x41", 1},
                    NaplpsCase{"ESC 02 through NUL", kShifted + "\x1B\x02\x41\x00\x41"s, 0},
                    NaplpsCase{"ESC 06 through dot", kShifted + "\x1B\x06\x41\x41.\x41", 0},
                    NaplpsCase{"ESC 06 64 bytes", kShifted + "\x1B\x06" + std::string(64, 'A'), 1},
                    NaplpsCase{"ESC 06 65 bytes", kShifted + "\x1B\x06" + std::string(65, 'A'), 0},
                    NaplpsCase{"ESC 09 point list", kShifted + "\x1B\x09" + Data(9), 1},
                    NaplpsCase{"ESC 0E path", kShifted + "\x1B\x0E" + Data(9), 1},
                    NaplpsCase{"ESC 0E path stray", kShifted + "\x1B\x0E" + Data(10), 0},
                    NaplpsCase{"ESC 0F colour", kShifted + "\x1B\x0F" + Data(3), 1},
                    NaplpsCase{"ESC 0F colour stray", kShifted + "\x1B\x0F" + Data(4), 0},
                    NaplpsCase{"ESC 10 two points", kShifted + "\x1B\x10" + Data(6), 1},
                    NaplpsCase{"ESC 10 two points stray", kShifted + "\x1B\x10" + Data(7), 0},
                    NaplpsCase{"ESC 1E data run", kShifted + "\x1B\x1E" + Data(5), 1},
                    NaplpsCase{"ESC 23 any byte", kShifted + "\x1B\x23\xFF\x41", 0},
                    NaplpsCase{"ESC 25 byte and point", kShifted + "\x1B\x25\x41" + Data(3), 1},
                    NaplpsCase{"ESC 25 terminator", kShifted + "\x1B\x25\xFF\x40", 0},
                    NaplpsCase{"ESC 27 three bytes", kShifted + "\x1B\x27\x41\x41\x41", 1},
                    NaplpsCase{"ESC 27 stray", kShifted + "\x1B\x27\x41\x41\x41\x41", 0},
                    NaplpsCase{"ESC 27 terminator", kShifted + "\x1B\x27\xFF\x41", 0},
                    NaplpsCase{"ESC 2B marked two", kShifted + "\x1B\x2B\x41\x41", 1},
                    NaplpsCase{"ESC 2B stray", kShifted + "\x1B\x2B\x41\x41\x41", 0},
                    NaplpsCase{"ESC 2F two colours", kShifted + "\x1B\x2F" + Data(6), 1},
                    NaplpsCase{"ESC 2F stray", kShifted + "\x1B\x2F" + Data(7), 0},
                    // The first colour met a terminator: the second is not read.
                    NaplpsCase{"ESC 2F terminator", kShifted + "\x1B\x2F\xFF\x41", 0},
                    NaplpsCase{"ESC 38 768 bytes", kShifted + "\x1B\x38" + Data(768), 1},
                    NaplpsCase{"ESC 38 769 bytes", kShifted + "\x1B\x38" + Data(769), 0},
                    NaplpsCase{"ESC 38 terminator", kShifted + "\x1B\x38\x41\xFF\x41", 0},
                    NaplpsCase{"ESC 41 through tilde", kShifted + "\x1B\x41\x41\x41~\x41", 0},
                    NaplpsCase{"ESC 41 tilde first", kShifted + "\x1B\x41~\x41", 0},
                    NaplpsCase{"ESC 41 to the end", kShifted + "\x1B\x41\x41\x41\x41", 1}),
    orvtest::CaseName());

// The parameter bytes that take nothing, and those that take one marked byte.
TEST(Naplps, ParameterBytesWithoutRulesOfTheirOwn) {
    // Some of these values take operands when they stand alone: 0x1C takes two bytes and 0x1D one
    // in the table above. As parameters after ESC they take none.
    const std::vector<int> nothing = {0x03, 0x04, 0x05, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x11,
                                      0x12, 0x13, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F, 0x21, 0x22,
                                      0x26, 0x28, 0x29, 0x2A, 0x2E, 0x30, 0x3E, 0x3F};
    for (const int p : nothing) {
        // The 0x41 is left for the walk as a stray operand, hence 0. Had the parameter taken it,
        // the answer would be 1.
        EXPECT_EQ(Detect(kShifted + "\x1B" + static_cast<char>(p) + "\x41"), 0) << p;
    }
    // Not const, because the loop below appends the upper range.
    std::vector<int> oneMarked = {0x00, 0x07, 0x16, 0x17, 0x18, 0x19, 0x31, 0x32, 0x33,
                                  0x34, 0x35, 0x37, 0x39, 0x3A, 0x3B, 0x3D, 0x40, 0x42,
                                  0x43, 0x44, 0x45, 0x46, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
    // The range stops before 0xFF, which is the terminator and has its own case, "ESC terminator".
    for (int p = 0x51; p <= 0xFE; ++p) oneMarked.push_back(p);
    for (const int p : oneMarked) {
        // Two checks pin the count: with one operand the answer is 1, so it was taken, and with a
        // second it is 0, so no more than one was.
        const std::string head = kShifted + "\x1B" + static_cast<char>(p) + "\x41";
        EXPECT_EQ(Detect(head), 1) << p;
        EXPECT_EQ(Detect(head + "\x41"), 0) << p;
    }
    // After 0x91, bytes above 0x5D take two marked bytes instead.
    for (int p = 0x5E; p <= 0xFE; ++p) {
        // The same two checks, one operand later. The first would fail if 0x91 shared the rule of
        // ESC, under which these parameters take one byte.
        const std::string head = kShifted + "\x91" + static_cast<char>(p) + "\x41\x41";
        EXPECT_EQ(Detect(head), 1) << p;
        EXPECT_EQ(Detect(head + "\x41"), 0) << p;
    }
}

// Heads of every length and mix of the bytes the rules care about, framed so
// that the walk runs: each is walked inside its head (the sanitizers see any
// read beyond it) and answers 0 or 1. The CGM and HP-GL walks get them too.
TEST(Naplps, AnyHeadIsWalkedInsideItself) {
    // Drawing from a short list makes instructions, shifts, terminators and operands meet often.
    // Evenly random bytes would seldom form such sequences.
    const uint8_t alphabet[] = {0x00, 0x01, 0x02, 0x06, 0x0E, 0x0F, 0x19, 0x1B, 0x1C, 0x1F,
                                0x21, 0x24, 0x28, 0x2E, 0x37, 0x38, 0x3E, 0x40, 0x41, 0x7E,
                                0x81, 0x91, 0xA4, 0xBC, 0xC0, 0xFF, ';',  'L',  'B',  'P'};
    // A fixed seed gives the same 3000 heads in each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        // A linear congruential generator. The unsigned product wraps modulo 2^32, which is well
        // defined. The upper 16 bits are returned because the low bits of such a generator repeat
        // after short periods.
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        const size_t length = 1 + next() % 200;
        Bytes head(length);
        for (uint8_t& byte : head) byte = alphabet[next() % sizeof alphabet];
        // One byte has no room for the framing pair, and the remainder below would divide by zero.
        if (length >= 2) {
            // The position runs from 0 to length - 2, so the second byte of the pair stays inside
            // the head. The pair is written after the random fill, which would otherwise overwrite
            // it.
            const size_t at = next() % (length - 1);
            head[at] = 0x91;
            head[at + 1] = 0x01;
        }
        const auto n = static_cast<int32_t>(head.size());
        // Which of the two answers a random head gets is not predicted, so the test just sets the
        // upper bound.
        EXPECT_LE(DetectNaplps(head.data(), n, nullptr), 1);
        EXPECT_LE(DetectHpgl(head.data(), n, nullptr), 1);
        EXPECT_LE(DetectCgm(head.data(), n, nullptr), 1);
    }
}

// The fallback of the built-in list: a non-empty input that nothing else
// claims is NAPLPS; a framed head with a stray operand byte is nothing.
TEST(Naplps, IsTheFallbackOfTheBuiltInList) {
    // These go through the whole list, so its order matters: DetectNaplps by itself answers 1 for
    // the single byte 0x41, yet an earlier detector claims it here. The two framed heads differ by
    // one operand: three fill the point and give 0x1200, the fourth is stray and gives 0xFFFF.
    // Empty input also gives 0xFFFF.
    const struct {
        Bytes bytes;
        uint16_t code;
    } cases[] = {
        {orvtest::ToBytes("just some words\n"), 0x1200},
        {Bytes{0x80, 0x81, 0x82}, 0x1200},
        // Earlier in the list, the plotter walk takes every head of one or
        // two bytes.
        {Bytes{0x41}, 0x0F00},
        {orvtest::ToBytes(kShifted + "\x24" + Data(3)), 0x1200},
        {orvtest::ToBytes(kShifted + "\x24" + Data(4)), 0xFFFF},
        {Bytes{}, 0xFFFF},
    };
    for (const auto& c : cases) {
        // The three modes are compared one by one, so a failure shows which of them differs.
        const auto answers = orvtest::GetFileTypeInAllModes(c.bytes);
        EXPECT_EQ(answers.file, c.code);
        EXPECT_EQ(answers.memory, c.code);
        EXPECT_EQ(answers.callback, c.code);
    }
}

}  // namespace
}  // namespace orv
