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
    kFailed,  // an input already known to be unreadable (a folder that could not be walked)
};

struct Input {
    InputKind kind = InputKind::kPath;
    std::string path;   // as it is printed; "-" for standard input
    std::string error;  // kFailed: the reason
    // A walk has already seen a regular file of this size here, so the
    // path goes to the library without another look.
    bool regular = false;
    int64_t size = -1;
    // Hand the path to the library before any look at it: the look comes
    // only when the library answers 0xFFFF, to learn why.
    bool askFirst = false;
};

// What to ask: the built-in list (ORVGetFileType), or the caller's own list of
// 4-byte request records (ORVGetFileTypeInstalled).
struct Query {
    bool installed = false;
    std::vector<uint16_t> codes;       // the list's type codes in order (both lists)
    std::vector<uint8_t> requestList;  // installed: the records handed to the library
};

Query QueryMake(const Options& options);

// How the library answered each request of the list on its own, and what it
// asked of the input for the whole list.
struct Explanation {
    std::vector<uint16_t> matches;   // the positions whose one-record list matches
    uint16_t countedValue = 0xFFFF;  // the answer of the counted call
    int64_t reads = 0;               // read operations the library asked for
    int64_t bytesAsked = 0;          // bytes those reads asked for
    int64_t seeks = 0;               // seek operations
};

struct Answer {
    uint16_t value = 0xFFFF;  // the type code, or for an installed-types query the position
    InputMode mode = InputMode::kFile;  // how the input was handed to the library
    std::string error;                  // why the input could not be read; empty when it was read
    bool empty = false;                 // it was read and held no bytes
    int64_t size = -1;                  // the bytes the input holds, where known
    bool explained = false;
    Explanation explanation;
};

// Everything an identification and its report depend on besides the input.
struct Context {
    const Options* options = nullptr;
    Query query;
    InputMode mode = InputMode::kFile;
    bool explain = false;
};

// stat() of a path; also of a folder named with separators at its end, such
// as a shell's completion leaves, which the Windows C runtime reports missing.
int PathStat(const std::string& path, struct stat* info);

// Identifies one input. Never throws; every failure is in the answer.
Answer InputIdentify(const Input& input, const Context& context) noexcept;

}  // namespace orvtool
