// The tool's view of the table of types (orvtype/types.h): what it says about
// a code, and the table written out as JSON for other languages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "orvtype/types.h"

namespace orvtool {

using TypeName = ORVTypeInfo;

// Every row, in code order: each family of the library and each variant that
// the built-in request list or a host's request can name.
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
    const char* evidence;  // "signature", "structure" or "weak"; null when not known
};

TypeDescription TypeDescribe(uint16_t code);

// The table as one JSON document: {"version": ..., "types": [one object per
// code, in code order]}, one type a line. share/orvtype/types.json holds it,
// and `orvtype --list --json` prints it.
std::string TypesJson();

}  // namespace orvtool
