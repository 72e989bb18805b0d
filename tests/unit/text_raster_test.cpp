// X bitmap and X pixmap token readers: token positions, white space, the
// leading comment, slot sizes and the zero byte that ends a slot's text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "detectors/detectors.h"
#include "support/cases.h"
#include "support/detector_cases.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
using namespace std::string_literals;

using TextCase = orvtest::HeadCase;

const std::string kDefines = "#define a_width 16\n#define a_height 8\n";
const std::string kArray = "static char a_bits[] = {\n 0xaa,0xaa,0x55,0x55};\n";
const std::string kHotSpot = "#define a_x_hot 1\n#define a_y_hot 2\n";
// Exactly 42 bytes: the three tokens of each define and "static".
const std::string kSmallest = "#define a 1\n#define b 1\nstatic xxxxxxxxxxx";

std::vector<TextCase> Cases() {
    return {
        {"xbm width and height", DetectXbm, kDefines + kArray, 1},
        {"xbm with hot spot", DetectXbm, kDefines + kHotSpot + kArray, 1},
        {"xbm 42 bytes", DetectXbm, kSmallest, 1},
        {"xbm 41 bytes", DetectXbm, kSmallest.substr(0, 41), 0},
        {"xbm extra token on the width line", DetectXbm,
         "#define a_width 16 /*w*/\n#define a_height 8\n" + kArray, 0},
        {"xbm extra token on a hot spot line", DetectXbm,
         kDefines + "#define a_x_hot 1 /*x*/\n#define a_y_hot 2\n" + kArray, 0},
        {"xbm leading comment", DetectXbm, "/* a bitmap */\n" + kDefines + kArray, 1},
        {"xbm leading line comment", DetectXbm, "// a bitmap\n" + kDefines + kArray, 1},
        // The comment's own "/" is taken for its end, and its "#" for the
        // first define.
        {"xbm comment with slash and hash", DetectXbm, "/* see a/b #1 */\n" + kDefines + kArray, 0},
        {"xbm comment with slash only", DetectXbm, "/* a/b */\n" + kDefines + kArray, 1},
        {"xbm comment never closed", DetectXbm, "/* " + std::string(60, '*'), 0},
        {"xbm comment without define", DetectXbm, "/* a */ " + std::string(60, 'x'), 0},
        {"xbm leading space", DetectXbm, " " + kDefines + kArray, 0},
        {"xbm leading blank line", DetectXbm, "\n" + kDefines + kArray, 0},
        {"xbm upper case define", DetectXbm, "#DEFINE a_width 16\n#DEFINE a_height 8\n" + kArray,
         0},
        {"xbm capital static", DetectXbm, kDefines + "Static char a_bits[] = {0};\n", 0},
        {"xbm longer keyword", DetectXbm, kDefines + "statics char a_bits[] = {0};\n", 0},
        {"xbm tabs and carriage returns", DetectXbm,
         "#define\ta_width\t16\r\n#define\ta_height\t8\r\nstatic\tchar a[] = {0};\r\n", 1},
        {"xbm form feed joins tokens", DetectXbm,
         "#define\fa_width 16\n#define a_height 8\n" + kArray, 0},
        // A slot keeps 48 bytes of a token and passes over the rest.
        {"xbm name of 60 bytes", DetectXbm,
         "#define " + std::string(60, 'w') + " 16\n#define a_height 8\n" + kArray, 1},
        // A slot is a zero-terminated string: a zero byte ends its text.
        {"xbm zero byte ends a slot", DetectXbm,
         "#define\0junk a_width 16\n#define a_height 8\n"s + kArray, 1},
        {"xbm static at token 9", DetectXbm, kDefines + "#define a_x_hot 1\n" + kArray, 0},

        {"xpm spaces", DetectXpm, "/* XPM */\nstatic char *a[] = {", 1},
        {"xpm exactly the comment", DetectXpm, "/* XPM */", 1},
        {"xpm comment cut short", DetectXpm, "/* XPM *", 0},
        {"xpm no closing token", DetectXpm, "/* XPM", 0},
        {"xpm tabs", DetectXpm, "/*\tXPM\t*/", 1},
        {"xpm line breaks", DetectXpm, "/*\r\nXPM\r\n*/\r\n", 1},
        {"xpm lower case", DetectXpm, "/* xpm */", 1},
        {"xpm mixed case", DetectXpm, "/* XpM */", 1},
        {"xpm no white space", DetectXpm, "/*XPM*/", 0},
        {"xpm leading spaces", DetectXpm, "  /* XPM */", 0},
        {"xpm2", DetectXpm, "! XPM2\n16 8 3 1\n", 0},
        {"xpm form feed", DetectXpm, "/*\fXPM */", 0},
        {"xpm longer word", DetectXpm, "/* XPM3 */", 0},
        {"xpm zero byte ends a slot", DetectXpm, "/*\0x XPM */"s, 1},
        // A slot keeps 50 bytes; the rest of the token starts the next one.
        {"xpm token of 50 bytes", DetectXpm, "/* XPM\0"s + std::string(46, 'x') + "*/", 1},
        {"xpm token of 51 bytes", DetectXpm, "/* XPM\0"s + std::string(47, 'x') + "*/", 0},
    };
}

class TextRaster : public testing::TestWithParam<TextCase> {};

TEST_P(TextRaster, AnswersTheVariantReadingOnlyTheHead) { orvtest::ExpectHeadCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, TextRaster, testing::ValuesIn(Cases()), orvtest::CaseName());

TEST(TextRaster, RealFiles) {
    const orvtest::FixtureCase cases[] = {
        {"raster/pbmtoxbm.xbm", DetectXbm, 0x6C00, 1},
        {"raster/magick.xbm", DetectXbm, 0x6C00, 1},
        {"raster/ppmtoxpm.xpm", DetectXpm, 0x6D00, 1},
        {"raster/magick.xpm", DetectXpm, 0x6D00, 1},
    };
    for (const orvtest::FixtureCase& c : cases) orvtest::ExpectFixtureCase(c);
}

}  // namespace
}  // namespace orv
