/*
 * Turns the command line into a set of options and builds the help text, both from one table. The
 * parser walks the arguments left to right, looks each option up by name or letter, and either
 * sets the field its row points to or hands the value to the row's apply function, which checks
 * and stores it. The first option that cannot be used ends the walk with a message in the result;
 * rules that span several options are checked after the walk. The help is laid out from the same
 * rows, so a new row reaches parser and help together.
 */
#include "options.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace orvtool {

namespace {

constexpr unsigned kMaxJobs = 1024;
// Positions are 16-bit and 0xFFFF means no match, so a list holds at most
// 0xFFFF records.
constexpr size_t kMaxRequests = 0xFFFF;

// Writes jobs on success alone, so a refused value leaves the earlier setting. Leading zeros are
// accepted; an empty text, zero and signs are refused.
bool ParseJobs(std::string_view text, unsigned& jobs, std::string& error) {
    unsigned value = 0;
    bool any = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            // Digits before the bad character must not count: "4x" has set any to true by now and
            // would otherwise pass as 4.
            any = false;
            break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        any = true;
        // Stopping here keeps the sum from overflowing on a long run of digits: value is at most
        // 1024 before each step, so it stays below 10250. The unread rest does not matter, as the
        // value is refused anyway.
        if (value > kMaxJobs) break;
    }
    if (!any || value == 0 || value > kMaxJobs) {
        error = "-j wants a number of threads from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                std::string(text) + "'";
        return false;
    }
    jobs = value;
    return true;
}

bool ParseMode(std::string_view text, InputMode& mode, std::string& error) {
    if (text == "file") {
        mode = InputMode::kFile;
    } else if (text == "memory") {
        mode = InputMode::kMemory;
    } else if (text == "callback") {
        mode = InputMode::kCallback;
    } else {
        error = "--mode wants file, memory or callback, not '" + std::string(text) + "'";
        return false;
    }
    return true;
}

// A type code in hexadecimal, with or without 0x: "0xE300", "e300", "6100".
bool ParseCode(std::string_view text, uint16_t& code) {
    // A bare "0x" is too short to lose its prefix and is refused at the 'x' below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // Four digits at most keep the value within 0xFFFF, so the cast at the end loses nothing.
    // Leading zeros count too: "0x0E300" is refused.
    if (text.empty() || text.size() > 4) return false;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // "E300" grows as 14, 227, 3632, 58112, which is 0xE300.
        value = value * 16 + digit;
    }
    code = static_cast<uint16_t>(value);
    return true;
}

// Replaces the list rather than adding to it, so the last --requests wins. Order and duplicates
// are kept, since an answer is a position in this list. On failure the codes read so far stay in
// requests, and the caller must go by the returned false.
bool ParseRequests(std::string_view text, std::vector<uint16_t>& requests, std::string& error) {
    requests.clear();
    while (true) {
        const size_t comma = text.find(',');
        // Without a comma, find gives npos and substr takes the whole rest as the last item.
        const std::string_view item = text.substr(0, comma);
        uint16_t code = 0;
        if (!ParseCode(item, code)) {
            error = "--requests wants type codes such as 0xE300,0x6100, and '" + std::string(item) +
                    "' is not one";
            return false;
        }
        requests.push_back(code);
        if (requests.size() > kMaxRequests) {
            error = "--requests takes at most 65535 type codes";
            return false;
        }
        if (comma == std::string_view::npos) break;
        // After a trailing comma the rest is empty, and the next pass refuses it: "E300," is an
        // error, as are an empty list and ",,".
        text.remove_prefix(comma + 1);
    }
    return true;
}

bool ApplyJobs(std::string_view value, Options& options, std::string& error) {
    return ParseJobs(value, options.jobs, error);
}

bool ApplyMode(std::string_view value, Options& options, std::string& error) {
    return ParseMode(value, options.mode, error);
}

bool ApplyRequests(std::string_view value, Options& options, std::string& error) {
    options.useRequests = true;
    return ParseRequests(value, options.requests, error);
}

// One option of the command line: a switch sets its field, an option with a
// value hands the value to its parser.
struct OptionRow {
    char letter;             // the short form, '\0' for none
    std::string_view name;   // the long form, without its "--"
    std::string_view value;  // the value's name in the help, empty for a switch
    const char* help;        // the help's lines, each but the last ending in '\n'
    // Null for an option with a value.
    bool Options::*field;    // a switch's field
    // Null for a switch, which is how the parser tells the two kinds apart. Answers false with
    // error set when the value is refused.
    bool (*apply)(std::string_view value, Options& options, std::string& error);
    const char* wants;  // what the short form says it wants when its value is missing
};

// The order here is the order of the help.
constexpr OptionRow kOptionRows[] = {
    {'r', "recursive", "",
     "walk directories (symbolic links to directories are\n"
     "not followed)",
     &Options::recursive, nullptr, nullptr},
    {'j', "jobs", "N",
     "identify N inputs at once (default: one per core); the\n"
     "output stays in input order",
     nullptr, ApplyJobs, "a number of threads"},
    {'0', "null", "",
     "read NUL-separated paths from standard input, as\n"
     "'find -print0' writes them",
     &Options::namesFromStdin, nullptr, nullptr},
    {'\0', "mode", "MODE",
     "hand files to the library as a path (file, the\n"
     "default), a memory block (memory) or through a\n"
     "callback (callback)",
     nullptr, ApplyMode, nullptr},
    {'\0', "requests", "LIST",
     "check against these type codes, in order of\n"
     "preference (e.g. 0xE300,0x6100), and print the\n"
     "position of the first that matches",
     nullptr, ApplyRequests, nullptr},
    {'\0', "explain", "",
     "show how each answer came about: every request of the\n"
     "list, in order, and whether it matches on its own, and\n"
     "what the library read",
     &Options::explain, nullptr, nullptr},
    {'\0', "mime", "",
     "print MIME types instead of names; an answer of weak\n"
     "evidence prints application/octet-stream",
     &Options::mime, nullptr, nullptr},
    {'\0', "trust-weak", "",
     "report answers of weak evidence as any other: no mark\n"
     "on their lines, and their own MIME type",
     &Options::trustWeak, nullptr, nullptr},
    {'\0', "json", "", "print one JSON object per input", &Options::json, nullptr, nullptr},
    {'\0', "list", "",
     "print every type code with its evidence, marked\n"
     "'default' when the library's own list answers it\n"
     "and 'request' when only a request list can; with\n"
     "--json the table of types as JSON; then stop",
     &Options::list, nullptr, nullptr},
    {'h', "help", "", "print this help, and stop", &Options::help, nullptr, nullptr},
    {'\0', "version", "", "print the version, and stop", &Options::version, nullptr, nullptr},
};

// Checked at compile time because the parser relies on it without looking: it follows field
// whenever apply is null, and appends wants to a message for a short option whose value is
// missing. A null pointer in either place would be undefined behaviour.
constexpr bool RowsAreWhole() {
    for (const OptionRow& row : kOptionRows) {
        // Equal means both are set or neither is; a row needs exactly one.
        if ((row.field == nullptr) == (row.apply == nullptr)) return false;
        if (row.value.empty() != (row.apply == nullptr)) return false;
        if (row.letter != '\0' && row.apply != nullptr && row.wants == nullptr) return false;
    }
    return true;
}
static_assert(RowsAreWhole(), "an option sets a field or parses a value, and says what it wants");

// The name must match in full; abbreviations are not recognised. Null when no row has it.
const OptionRow* OptionByName(std::string_view name) {
    for (const OptionRow& row : kOptionRows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

const OptionRow* OptionByLetter(char letter) {
    for (const OptionRow& row : kOptionRows) {
        if (row.letter != '\0' && row.letter == letter) return &row;
    }
    return nullptr;
}

constexpr const char* kUsageHead =
    "Usage: orvtype [OPTION]... PATH...\n"
    "Tell which of the formats that OrvType knows each PATH is in, from its bytes\n"
    "alone, as a program does to pick the filter that reads it.\n"
    "\n"
    "Each input gets one line, in the order given: the path, the type code and a\n"
    "readable name, marked '(weak: ...)' where the type's rule accepts much other\n"
    "data, so that the answer says little. An input that matched nothing says\n"
    "'unidentified'; one that could not be read says 'cannot read' and why.\n"
    "PATH '-' reads standard input.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "Exit status, the highest that applies:\n"
    "  0  every input was identified\n"
    "  1  some input was read and matched nothing (0xFFFF unidentified)\n"
    "  2  the command line was not understood\n"
    "  3  some input could not be read (0xFFFF cannot read)\n"
    "  4  the output could not be written\n";

// The help's lines of the options: the forms, then the help from column 23 on.
std::string OptionsHelp() {
    constexpr size_t kHelpColumn = 23;
    std::string text;
    for (const OptionRow& row : kOptionRows) {
        std::string line = "  ";
        if (row.letter != '\0') {
            line += '-';
            line += row.letter;
            line += ", ";
        } else {
            line += "    ";
        }
        line += "--";
        line += row.name;
        if (!row.value.empty()) {
            line += ' ';
            line += row.value;
        }
        // Pads the forms to the help column with at least two spaces between. "  -r, --recursive"
        // is 17 characters and grows to 23; "      --requests LIST" is 21 and just fits. A longer
        // form would push its first help line to the right.
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        for (const char c : std::string_view(row.help)) {
            line += c;
            // Indents the line that follows; the last help line has no '\n' of its own and gets it
            // below.
            if (c == '\n') line.append(kHelpColumn, ' ');
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

const char* InputModeName(InputMode mode) {
    switch (mode) {
        case InputMode::kFile: return "file";
        case InputMode::kMemory: return "memory";
        case InputMode::kCallback: return "callback";
    }
    return "file";
}

// A non-empty error marks failure, and the options may then be partly filled. Since the walk stops
// at the first error, a bad option is reported even when --help is also given.
ParsedCommandLine CommandLineParse(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    std::string& error = parsed.error;
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        // After "--" everything is a path, even "-r". A lone "-" and an empty argument are paths
        // as well.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            options.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.substr(0, 2) == "--") {
            // --name, --name=value or --name value
            const size_t equals = arg.find('=');
            // For "--jobs=4" the '=' is at 6, so four characters from 2 on give "jobs".
            const std::string_view name = arg.substr(
                2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
            const OptionRow* row = OptionByName(name);
            if (row == nullptr) {
                error = "unknown option '" + std::string(arg) + "'";
                return parsed;
            }
            if (row->apply == nullptr) {
                if (equals != std::string_view::npos) {
                    error = "option '--" + std::string(name) + "' takes no value";
                    return parsed;
                }
                options.*row->field = true;
                continue;
            }
            std::string_view value;
            if (equals != std::string_view::npos) {
                // Splits at the first '=', so later ones belong to the value. An empty value, as
                // in "--mode=", goes on to the parser, which refuses it.
                value = arg.substr(equals + 1);
            } else if (k + 1 < argc) {
                // The next argument is taken whatever it looks like, and the increment keeps the
                // loop from reading it again as an option or path.
                value = argv[++k];
            } else {
                error = "option '--" + std::string(name) + "' wants a value";
                return parsed;
            }
            if (!row->apply(value, options, error)) return parsed;
            continue;
        }
        // A cluster of short options: -r0 -j4 -rj 4
        for (size_t at = 1; at < arg.size(); ++at) {
            const OptionRow* row = OptionByLetter(arg[at]);
            if (row == nullptr) {
                error = std::string("unknown option '-") + arg[at] + "'";
                return parsed;
            }
            if (row->apply == nullptr) {
                options.*row->field = true;
                continue;
            }
            // The rest of the cluster is the value: "-rj4" sets r, then gives "4" to j. When the
            // letter is the last one, the rest is empty and the next argument serves instead.
            std::string_view value = arg.substr(at + 1);
            if (value.empty()) {
                if (k + 1 >= argc) {
                    error = std::string("option '-") + row->letter + "' wants " + row->wants;
                    return parsed;
                }
                value = argv[++k];
            }
            if (!row->apply(value, options, error)) return parsed;
            // The value used up the cluster, so its characters must not be read as letters.
            break;
        }
    }
    // Comes before the checks on inputs, so that help and version work without a path.
    if (options.help || options.version) return parsed;
    if (options.list) {
        if (!options.paths.empty() || options.namesFromStdin) {
            error = "--list takes no inputs";
        }
        return parsed;
    }
    // With -0 the paths may be absent, as the names come later from standard input; other paths
    // beside it are accepted.
    if (options.namesFromStdin) {
        for (const std::string& path : options.paths) {
            if (path == "-") {
                error = "with -0 standard input holds the names, so '-' cannot be an input too";
                return parsed;
            }
        }
    } else if (options.paths.empty()) {
        error = "no input given";
    }
    return parsed;
}

// The text is built on the first call and kept in a static, so the pointer stays valid after the
// return and the caller must not free it.
const char* UsageText() {
    static const std::string text = std::string(kUsageHead) + OptionsHelp() + kUsageTail;
    return text.c_str();
}

}  // namespace orvtool
