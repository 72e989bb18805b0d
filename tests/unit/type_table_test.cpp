// The table of types held against the library's behaviour: every row's family
// has its detector and every detector its family, each code's place is its
// first in the built-in list, and every code of that list is answered by some
// input, a real file of the corpus or the fixtures or a small built one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/registry.h"
#include "orvtype/types.h"
#include "support/compound_builder.h"
#include "support/inputs.h"

namespace {

using orvtest::Bytes;
using orvtest::Document;
using orvtest::ToBytes;
using namespace std::string_literals;

// Wraps the pointer and count that the library returns in a span, so nothing is copied and the
// rows stay the library's own.
std::span<const ORVTypeInfo> Rows() {
    size_t count = 0;
    const ORVTypeInfo* rows = ORVGetTypeTable(&count);
    return {rows, count};
}

// Checks both directions. Rows without a variant name are gathered as families, and each
// detector's key must then be among them, so a detector whose family has only variant rows fails.
TEST(TypeTable, EveryRowHasItsDetectorAndEveryDetectorItsRow) {
    std::set<uint16_t> families;
    for (const ORVTypeInfo& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(orv::DetectorTableLookup(orv::DetectorTable, row.code), nullptr);
        // A variant name is missing exactly when the low byte is zero: 0x6C00 must have none,
        // while 0x6C01 would need one.
        EXPECT_EQ(row.variant == nullptr, (row.code & 0xFF) == 0);
        if (row.variant == nullptr) families.insert(row.code);
    }
    for (const orv::DetectorEntry& entry : orv::DetectorTable) {
        EXPECT_EQ(families.count(entry.familyKey), 1u) << std::hex << entry.familyKey;
    }
    // The set holds distinct family codes, so a repeated family row would leave 59 as it is and
    // show only in the row count of 90. A new type changes the second figure, a new family both.
    EXPECT_EQ(families.size(), 59u);
    EXPECT_EQ(Rows().size(), 90u);
}

TEST(TypeTable, PositionsAreFirstPlacesInTheBuiltInList) {
    const auto& codes = orv::DefaultRequestCodes;
    for (const ORVTypeInfo& row : Rows()) {
        SCOPED_TRACE(row.name);
        const auto first = std::find(codes.begin(), codes.end(), row.code);
        // A negative position marks a code that the built-in list does not hold. Any other
        // position must be the first match, even if the code occurs again later.
        if (row.position < 0) {
            EXPECT_EQ(first, codes.end());
        } else {
            EXPECT_EQ(first - codes.begin(), row.position);
        }
    }
    // The other direction: a code in the list needs a row with a real position. The row is
    // asserted because the line after it dereferences the pointer.
    for (const uint16_t code : codes) {
        const ORVTypeInfo* row = ORVGetTypeInfo(code);
        ASSERT_NE(row, nullptr) << std::hex << code;
        EXPECT_GE(row->position, 0);
    }
}

// Pads but never cuts: "AC1006" at length 40 gets 34 dots, while text longer than the length keeps
// its own size.
Bytes Padded(const std::string& text, size_t length, char pad = '.') {
    std::string padded = text;
    padded.resize(std::max(length, text.size()), pad);
    return ToBytes(padded);
}

// The office suite's 16-byte prefix.
Bytes SuitePrefix(uint8_t product, uint8_t file, uint8_t version) {
    // Eight fixed bytes put the product at index 8, the file at 9 and the version at 10; five
    // spaces fill up the 16.
    std::string prefix = "\xFFKVL\x01\x02\x03\x04"s;
    prefix += static_cast<char>(product);
    prefix += static_cast<char>(file);
    prefix += static_cast<char>(version);
    return Padded(prefix, 16, ' ');
}

Bytes TavixMetafile(char type) {
    std::string head(80, '\0');
    head.replace(12, 4, "cont");
    // The text is 24 characters and eight zeros, 32 bytes for 32, so the head stays 80 bytes long.
    // Without the s suffix the zeros would be lost, the head would shrink to 72 bytes and index 72
    // would lie past its last byte.
    head.replace(20, 32, "{Tavix Binary Meta File}\0\0\0\0\0\0\0\0"s);
    head[72] = type;
    return ToBytes(head);
}

// 72 blanks, the section letter and a seven-character number make 80 columns; with the line end a
// record takes 81 bytes, so a second one starts at offset 81.
Bytes IgesRecord(char section, char ends = '\n') {
    return ToBytes(std::string(72, ' ') + section + "      1" + ends);
}

// Takes the first argument by value and appends to that copy, so a caller's own vector is
// unchanged.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes FlashPix() {
    Bytes summary = {0xFE, 0xFF, 0x00, 0x00, 0x05, 0x01, 0x02, 0x00, 0xE0, 0x85, 0x9F, 0xF2,
                     0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
    // The 24 bytes above are filled up to 48 with 0x21.
    summary.resize(48, 0x21);
    return Document({{"\x05SummaryInformation", summary}, {"\x05Global Info", Bytes(40, 1)}});
}

Bytes VisioPlain() {
    Bytes data = Padded("Visi", 40, 'v');
    // Both bytes are set, since the padding would otherwise leave a 'v' in one half of the word.
    data[26] = 6;  // the version word
    data[27] = 0;
    return data;
}

// Small inputs for the codes that no real file of the repository has.
const std::vector<std::pair<uint16_t, Bytes>>& BuiltInputs() {
    // Built on the first call and then shared by both tests that walk it. Literals with zero bytes
    // inside need the s suffix: "RIFF\0\0\0\0TVX " is 12 bytes with it, but would end after "RIFF"
    // without it.
    static const std::vector<std::pair<uint16_t, Bytes>> inputs = {
        {ORV_TYPE_TAVIX_DRAWING_3, ToBytes("RIFF\0\0\0\0TVX "s)},
        {ORV_TYPE_TAVIX_DRAWING_4, ToBytes("RIFF\0\0\0\0TVX4"s)},
        {ORV_TYPE_TAVIX_DRAWING_5, ToBytes("RIFF\0\0\0\0tvx5"s)},
        {ORV_TYPE_TAVIX_DRAWING_6, ToBytes("RIFF\0\0\0\0TVX6"s)},
        {ORV_TYPE_TAVIX_DRAWING_7, ToBytes("RIFF\0\0\0\0TVX7"s)},
        {ORV_TYPE_TAVIX_DRAWING_8, ToBytes("RIFF\0\0\0\0TVX8"s)},
        {ORV_TYPE_TAVIX_METAFILE_TYPE_2, TavixMetafile('2')},
        {ORV_TYPE_TAVIX_METAFILE_TYPE_4, TavixMetafile('4')},
        {ORV_TYPE_WORD_RECORDS,
         Bytes{0x00, 0x08, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00}},
        {ORV_TYPE_DRAWING_01FF, ToBytes("\x01\xFF\x00\x04\x03\x00\x00\x02"s)},
        {ORV_TYPE_PLOTWISE, Document({{"PlotwiseDoc", Padded("plotwise document", 40)}})},
        {ORV_TYPE_DWF, Padded("(DWF V06.00)", 40)},
        {ORV_TYPE_DWG_R10, Padded("AC1006", 40)},
        {ORV_TYPE_DWG_R11_12, Padded("AC1009", 40)},
        {ORV_TYPE_DWG_R13, Padded("AC1012", 40)},
        {ORV_TYPE_DWG_R14, Padded("AC1014", 40)},
        {ORV_TYPE_MAKERVECTOR, Padded("xMakerVector", 20)},
        {ORV_TYPE_ESC_T1GW, ToBytes("\x1B*t1gW."s)},
        {ORV_TYPE_DRAWING_0112, ToBytes("\x01\x12\x00\x04...."s)},
        {ORV_TYPE_GEM_METAFILE, ToBytes("\xFF\xFF\x00\x00\x00\x00\x00\x00"s)},
        {ORV_TYPE_FALC, Padded("Falc", 16)},
        {ORV_TYPE_HGB3, Padded("HGB3", 16)},
        {ORV_TYPE_INTERLEAF_MARKUP_8, ToBytes("<!OPS, Version = 8.0>\n\n<!Class, para>\n")},
        {ORV_TYPE_IGES, Concat(IgesRecord('S'), IgesRecord('G'))},
        {ORV_TYPE_DRAWING_D3A8A8, ToBytes("..\xD3\xA8\xA8..."s)},
        {ORV_TYPE_DRAWING_HEADER_17,
         ToBytes("\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\xF0\x09\x06...."s)},
        {ORV_TYPE_BYTE_RECORDS, ToBytes("\x01\x05\x61\x62\x63\x64\x65\x02\x02\x02\x7E"s)},
        {ORV_TYPE_AUTOSHADE_SLIDE, ToBytes("AUTOSHADE RENDERING SLIDE\r\n")},
        {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_1, SuitePrefix(0x01, 0x16, 1)},
        {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_2, SuitePrefix(0x01, 0x16, 2)},
        {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_COMPOUND,
         Document({{"Bramblesquire_MAIN", SuitePrefix(0x01, 0x16, 9)}})},
        {ORV_TYPE_DEBR, ToBytes("\0\0\0\0DEBR@\0\x04\0...."s)},
        {ORV_TYPE_DCFE, ToBytes("\xDC\xFE\xD2\x01...."s)},
        {ORV_TYPE_POWERPOINT_PLAIN, ToBytes("\xED\xDE\xAD\x0B\x01\x00\x00\x00"s)},
        {ORV_TYPE_POWERPOINT_3, ToBytes("\xED\xDE\xAD\x0B\x03\x00\x00\x00"s)},
        {ORV_TYPE_POWERPOINT_4, Document({{"PP40", ToBytes("PP40\x00\x00\x00\x03"s)}})},
        {ORV_TYPE_POWERPOINT_4_HEADER_4, Document({{"PP40", ToBytes("PP40\x00\x00\x00\x04"s)}})},
        {ORV_TYPE_POWERPOINT_95,
         Document({{"PowerPoint Document", Padded("\x03\x00\x00\x00"s, 40)}})},
        {ORV_TYPE_SHOW, Padded("SHOW", 16)},
        {ORV_TYPE_HGB1, Padded("HGB1", 16)},
        {ORV_TYPE_BRAMBLESQUIRE_PRESENTATION, SuitePrefix(0x0F, 0x0F, 1)},
        {ORV_TYPE_VISIO, VisioPlain()},
        {ORV_TYPE_SRCDOCID, Padded("srcdocid: x", 40)},
        {ORV_TYPE_FF_LEADER, Concat(Bytes(32, 0xFF), Padded("leader", 16))},
        {ORV_TYPE_FLASHPIX, FlashPix()},
        {ORV_TYPE_CLIPBOARD, Padded("\x50\xC3"s, 16)},
        {ORV_TYPE_SCITEX_CT, Padded(std::string(80, ' ') + "CT", 100)},
    };
    return inputs;
}

// Each input goes in as a file, a memory block and a callback, and each way must give the same
// code. The checks do not stop the loop, so one run names every input that fails.
TEST(TypeTable, BuiltInputsAnswerTheirCodes) {
    for (const auto& [code, bytes] : BuiltInputs()) {
        SCOPED_TRACE(ORVGetTypeName(code));
        const orvtest::ModeAnswers answers = orvtest::GetFileTypeInAllModes(bytes);
        EXPECT_EQ(answers.file, code);
        EXPECT_EQ(answers.memory, code);
        EXPECT_EQ(answers.callback, code);
    }
}

TEST(TypeTable, EveryCodeOfTheBuiltInListIsAnsweredBySomeInput) {
    std::set<uint16_t> answered;
    for (const auto& [code, bytes] : BuiltInputs()) {
        // The memory answer is enough here, because the test above holds the three ways to the
        // same code.
        answered.insert(orvtest::GetFileTypeInAllModes(bytes).memory);
    }
    const std::filesystem::path source(ORVTYPE_SOURCE_DIR);
    for (const char* folder : {"tests/corpus/files", "tests/fixtures"}) {
        // The folders are found from the source directory, not the working directory. A missing
        // folder makes the iterator throw, which fails the test.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
            if (!entry.is_regular_file()) continue;
            // With no memory handle and no callback the library opens the path itself. The answer
            // is only collected: this test does not check which file gave which code.
            answered.insert(ORVGetFileType(0, entry.path().string().c_str(), 0, nullptr));
        }
    }
    for (const uint16_t code : orv::DefaultRequestCodes) {
        // The reserved family's detector accepts nothing.
        if (code == ORV_TYPE_RESERVED) continue;
        EXPECT_EQ(answered.count(code), 1u) << ORVGetTypeName(code);
    }
    // The loop skipped the reserved code, so this is where an input answered with it would show.
    EXPECT_EQ(answered.count(ORV_TYPE_RESERVED), 0u);
}

}  // namespace
