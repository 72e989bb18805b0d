/*
 * Looks up type codes in the library's table and puts the result in the form the tool prints.
 * TypeDescribe builds a description for one code, filling in text for variants the table does not
 * describe, while TypesJson writes out the rows that TypeNames exposes, just as they stand.
 */
#include "type_names.h"

#include <cstdio>

#include "text.h"

namespace orvtool {

namespace {

std::string Hex4(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
}

std::string JsonOrNull(const char* text) { return text == nullptr ? "null" : JsonString(text); }

}  // namespace

// The span refers to the library's own rows; nothing is copied, so callers must treat them as
// borrowed.
std::span<const TypeName> TypeNames() {
    size_t count = 0;
    const ORVTypeInfo* rows = ORVGetTypeTable(&count);
    return {rows, count};
}

const TypeName* TypeNameFind(uint16_t code) { return ORVGetTypeInfo(code); }

TypeDescription TypeDescribe(uint16_t code) {
    // Each early return hands this back as it is: not known, empty strings and null pointers.
    TypeDescription description{false, {}, {}, {}, nullptr, nullptr, nullptr};
    if (code == ORV_NO_MATCH) return description;
    const ORVTypeInfo* family = ORVGetTypeFamily(code);
    if (family == nullptr) return description;
    // The row is used without a null test, so this relies on a description being found for every
    // code whose family is.
    const ORVTypeInfo* row = ORVGetTypeDescription(code);
    description.known = true;
    description.family = family->name;
    description.name = row->name;
    description.mime = row->mime;
    description.extension = row->extension;
    description.evidence = ORVGetEvidenceName(row->evidence);
    // The low byte of a code holds the variant. If the row has no variant text, a low byte of 7
    // gives "variant 7" and the name "family, variant 7", with the family's real name in front; a
    // low byte of 0 leaves the variant empty and the row's name unchanged.
    if (row->variant != nullptr) {
        description.variant = row->variant;
    } else if ((code & 0xFF) != 0) {
        // A variant that a request may name but that the table does not describe.
        description.variant = "variant " + std::to_string(code & 0xFF);
        description.name = description.family + ", " + description.variant;
    }
    return description;
}

std::string TypesJson() {
    std::string out = "{\"version\":\"" ORVTYPE_VERSION_STRING "\",\"types\":[\n";
    const std::span<const TypeName> rows = TypeNames();
    for (size_t k = 0; k < rows.size(); ++k) {
        const TypeName& row = rows[k];
        out += "{\"code\":\"" + Hex4(row.code) + "\"";
        out += ",\"family\":" + JsonString(ORVGetTypeFamily(row.code)->name);
        out += ",\"variant\":" + JsonOrNull(row.variant);
        out += ",\"name\":" + JsonString(row.name);
        out += ",\"mime\":" + JsonOrNull(row.mime);
        out += ",\"extension\":" + JsonOrNull(row.extension);
        out += ",\"evidence\":" + JsonOrNull(ORVGetEvidenceName(row.evidence));
        out += ",\"position\":";
        // A negative position means that the type has no place in the list, and is written as
        // null.
        out += row.position < 0 ? "null" : std::to_string(row.position);
        // JSON allows no comma after the last element, so the final row ends without one.
        out += k + 1 < rows.size() ? "},\n" : "}\n";
    }
    return out + "]}\n";
}

}  // namespace orvtool
