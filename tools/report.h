// What the tool prints for one input: a line of text, a JSON object, or with
// --explain the whole story of the identification.
#pragma once

#include <string>

#include "identify.h"
#include "options.h"

namespace orvtool {

// How an input ended, for the exit status: identified, read but matched by
// nothing, or not read at all.
enum class Outcome { kIdentified, kUnmatched, kUnreadable };

Outcome OutcomeOf(const Answer& answer);

// The output for one input, ending in a line end.
std::string Report(const Options& options, const Query& query, const Input& input,
                   const Answer& answer);

// An input done: what to print for it, and what the exit status and the
// message on standard error need to know.
struct Result {
    Outcome outcome = Outcome::kUnreadable;
    std::string error;  // why it could not be read
    std::string text;   // empty when the identification itself failed: see error
};

// Identifies an input and writes its report. Never throws.
Result InputFinish(const Input& input, const Context& context) noexcept;

// A result for an input whose identification failed before it was reported.
Result ResultOfFailure(const char* error) noexcept;

}  // namespace orvtool
