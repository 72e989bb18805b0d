// The tool's own names for the library's type codes: a readable name, a MIME
// type where a registered or well-established one exists, and the usual file
// extension. The library itself knows only numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvtool {

struct TypeName {
    uint16_t code;          // a family (low byte 0) or one of its variants
    const char* name;       // the whole readable name, e.g. "DWG drawing, release 13"
    const char* variant;    // what the variant adds ("release 13"); null for a family row
    const char* mime;       // null where no registered or well-established type exists
    const char* extension;  // without the dot; null where no usual one is known
};

// Every row, in code order: each family of the detector table and each
// variant that the built-in request list names (and a few more that a
// request can name).
std::span<const TypeName> TypeNames();

// The row of exactly this code, or null.
const TypeName* TypeNameFind(uint16_t code);

// What the tool says about a code.
struct TypeDescription {
    bool known;           // false for ORV_NO_MATCH and codes of families the library lacks
    std::string family;   // the family's name
    std::string variant;  // empty when the variant says nothing more
    std::string name;     // family and variant together
    const char* mime;     // may be null
    const char* extension;
};

TypeDescription TypeDescribe(uint16_t code);

}  // namespace orvtool
