// The tool names every family of the detector table and every code of the
// built-in request list, and names nothing the library does not know.
#include "type_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>

#include "api/registry.h"

namespace {

TEST(TypeNames, NameEveryFamilyOfTheDetectorTable) {
    for (const orv::DetectorEntry& entry : orv::DetectorTable) {
        const orvtool::TypeName* row = orvtool::TypeNameFind(entry.familyKey);
        ASSERT_NE(row, nullptr) << std::hex << entry.familyKey;
        // A family key must find the row of the family itself, not that of one of its variants.
        EXPECT_EQ(row->variant, nullptr) << std::hex << entry.familyKey;
    }
}

TEST(TypeNames, NameEveryCodeThatTheBuiltInListCanAnswer) {
    for (const orv::TypeCode code : orv::DefaultRequestCodes) {
        const orvtool::TypeName* row = orvtool::TypeNameFind(code);
        // An assertion, not an expectation, because the row is dereferenced below.
        ASSERT_NE(row, nullptr) << std::hex << code;
        const orvtool::TypeDescription description = orvtool::TypeDescribe(code);
        EXPECT_TRUE(description.known);
        EXPECT_EQ(description.name, row->name);
        // The low byte of a code is its variant and the high byte its family; 0x0505 is variant 5
        // of family 0x0500. Only codes with a variant must describe one.
        if ((code & 0xFF) != 0) {
            EXPECT_FALSE(description.variant.empty()) << std::hex << code;
        }
    }
}

TEST(TypeNames, RowsAreWellFormedAndBelongToKnownFamilies) {
    std::set<uint16_t> families;
    for (const orv::DetectorEntry& entry : orv::DetectorTable) families.insert(entry.familyKey);
    for (const orvtool::TypeName& row : orvtool::TypeNames()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(families.count(static_cast<uint16_t>(row.code & 0xFF00)) == 1);
        // Checks both directions: a family row has no variant text, and a row with a nonzero low
        // byte must have one.
        EXPECT_EQ(row.variant == nullptr, (row.code & 0xFF) == 0);
        ASSERT_NE(row.name, nullptr);
        EXPECT_GT(std::strlen(row.name), 0u);
        if (row.mime != nullptr) {
            const char* slash = std::strchr(row.mime, '/');
            ASSERT_NE(slash, nullptr);
            EXPECT_EQ(std::strchr(row.mime, ' '), nullptr);
        }
        if (row.extension != nullptr) {
            // Lowercase letters and digits only, so "jpg" passes while ".jpg" and "JPG" fail. The
            // casts matter because the character tests are undefined for negative values.
            for (const char* c = row.extension; *c != '\0'; ++c) {
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(*c)) ||
                            std::isdigit(static_cast<unsigned char>(*c)));
            }
        }
    }
}

TEST(TypeNames, DescribeTheUnknown) {
    EXPECT_FALSE(orvtool::TypeDescribe(0xFFFF).known);
    EXPECT_FALSE(orvtool::TypeDescribe(0x1700).known);  // no such family
    // A variant that a request may name but the table does not describe.
    const orvtool::TypeDescription odd = orvtool::TypeDescribe(0x0505);
    EXPECT_TRUE(odd.known);
    EXPECT_EQ(odd.variant, "variant 5");
    // The name is put together from the family's row and the variant number. One operand has to be
    // a std::string, since a plain pointer and a literal cannot be added.
    EXPECT_EQ(odd.name, std::string(orvtool::TypeNameFind(0x0500)->name) + ", variant 5");
}

}  // namespace
