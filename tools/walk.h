// Turning the paths of the command line into the list of inputs: standard
// input, the names of a -0 list, and with -r the files under each directory.
#pragma once

#include <string>
#include <vector>

#include "identify.h"

namespace orvtool {

// Adds the inputs that one path names, in order. `literal` keeps "-" a file
// name (names read from a -0 list are never standard input). With
// `recursive`, a directory gives the regular files under it, each folder's
// entries in byte order of their names; symbolic links to files are
// identified, symbolic links to directories are not followed. A folder that
// cannot be read is an input of its own that reports why.
void InputsAdd(const std::string& path, bool literal, bool recursive, std::vector<Input>& inputs);

// Splits NUL-separated names (as find -print0 writes them); empty names are
// dropped.
std::vector<std::string> NamesSplit(const std::string& text);

}  // namespace orvtool
