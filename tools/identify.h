// Handing one input to the library, in the input mode asked for, and
// learning why an input could not be identified.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace orvtool {

enum class InputKind {
    kPath,    // a path named on the command line, read from -0 input or found by -r
    kStdin,   // standard input
    kFailed,  // an input already known to be unreadable (a directory that could not be walked)
};

struct Input {
    InputKind kind = InputKind::kPath;
    std::string path;   // as it is printed; "-" for standard input
    std::string error;  // kFailed: the reason
};

// What to ask: the built-in list (ORVGetFileType), or the caller's own list of
// 4-byte request records (ORVGetFileTypeInstalled).
struct Query {
    bool installed = false;
    std::vector<uint8_t> requestList;
};

Query QueryMake(const Options& options);

struct Answer {
    uint16_t value = 0xFFFF;  // the type code, or for an installed-types query the position
    InputMode mode = InputMode::kFile;  // how the input was handed to the library
    std::string error;                  // why the input gave no answer; empty otherwise
};

// stat() of a path; also of a folder named with separators at its end, such
// as a shell's completion leaves, which the Windows C runtime reports missing.
int PathStat(const std::string& path, struct stat* info);

// Identifies one input. Never throws; every failure is in the answer.
Answer InputIdentify(const Input& input, const Query& query, InputMode mode);

}  // namespace orvtool
