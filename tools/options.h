// The command line of the orvtype tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvtool {

// How a file is handed to the library.
enum class InputMode { kFile, kMemory, kCallback };

const char* InputModeName(InputMode mode);

struct Options {
    bool help = false;
    bool version = false;
    bool list = false;            // print the names table and stop
    bool json = false;            // one JSON object per input
    bool mime = false;            // MIME types instead of names
    bool explain = false;         // how each answer came about
    bool trustWeak = false;       // report answers of weak evidence as any other
    bool recursive = false;       // walk directories
    bool namesFromStdin = false;  // -0: NUL-separated paths on standard input
    unsigned jobs = 0;            // 0: one per core
    InputMode mode = InputMode::kFile;
    bool useRequests = false;        // ask the installed-types entry point
    std::vector<uint16_t> requests;  // its request list, in order of preference
    std::vector<std::string> paths;  // in the order given; "-" is standard input
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // empty when the command line is sound
};

ParsedCommandLine CommandLineParse(int argc, const char* const* argv);

// The --help text.
const char* UsageText();

}  // namespace orvtool
