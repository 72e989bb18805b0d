/*
 * Turns the answer for one input into the text the tool prints: a plain line or a JSON object,
 * either of them with more detail under --explain. InputFinish runs the identification, then hands
 * its Answer to OutcomeOf for the exit status and to Report for the text. Report picks one of four
 * writers by the json and explain options. The writers get the code, position and table row from
 * FieldsOf, and each --explain form builds on the same TextLine or JsonFields as its short form,
 * so the two agree on the answer. Nothing is kept from one input to the next.
 */
#include "report.h"

#include <cstdio>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "default_requests.h"
#include "orvtype/orvtype.h"
#include "orvtype/types.h"
#include "text.h"
#include "type_names.h"

namespace orvtool {

namespace {

constexpr const char* kUnidentified = "unidentified";
// Printed under --mime for no match, for a type without a MIME type, and for a weak answer unless
// weak answers are trusted.
constexpr const char* kUnknownMime = "application/octet-stream";

// "0x" and four capital hex digits: one per line printed, so no formatter.
std::string Hex4(uint16_t code) {
    // For 0x0A1F the shifts pick 0, A, 1 and F in turn.
    constexpr char kDigits[] = "0123456789ABCDEF";
    const char text[6] = {'0',
                          'x',
                          kDigits[(code >> 12) & 0xF],
                          kDigits[(code >> 8) & 0xF],
                          kDigits[(code >> 4) & 0xF],
                          kDigits[code & 0xF]};
    // The array has no closing NUL, so its length must be passed along; a bare pointer would be
    // read past the sixth character.
    return std::string(text, sizeof text);
}

std::string JsonOrNull(const char* text) { return text == nullptr ? "null" : JsonString(text); }

// The caller says whether there is a value, because an empty string alone would come out as a
// quoted empty string and not as null.
std::string JsonOrNull(const std::string& text, bool present) {
    return present ? JsonString(text) : "null";
}

// The type code that an answer stands for: the code itself, or for an
// installed-types query the code of the answered record.
uint16_t AnsweredCode(const Query& query, uint16_t value) {
    // With an installed-types query the value is an index into query.codes: for codes {0x0100,
    // 0x0203} the value 1 gives 0x0203. ORV_NO_MATCH has to pass through untouched, and an index
    // past the end counts as no match.
    if (!query.installed || value == ORV_NO_MATCH) return value;
    return value < query.codes.size() ? query.codes[value] : ORV_NO_MATCH;
}

std::string NameOf(uint16_t code) {
    // Most answers have a row of their own, whose name is the name; only a
    // variant that the table does not describe needs the whole description.
    const ORVTypeInfo* row = code == ORV_NO_MATCH ? nullptr : ORVGetTypeDescription(code);
    // A row without a variant gives the name only when the low byte of the code is zero. If such a
    // row came back for 0x0105, its name would leave the variant out, so TypeDescribe is asked
    // instead.
    if (row != nullptr && ORVGetTypeFamily(code) != nullptr &&
        (row->variant != nullptr || (code & 0xFF) == 0)) {
        return row->name;
    }
    const TypeDescription description = TypeDescribe(code);
    return description.known ? description.name : "type " + Hex4(code);
}

// What the mark of a weak answer says: what the rule accepts, never that the
// input is something else, since a true file of the type passes the same rule.
std::string WeakMark(uint16_t code) {
    const std::span<const uint16_t> defaults = DefaultRequestCodes();
    // The last code of the default list is the one described as accepting nearly anything, so
    // reordering that list changes this wording. The empty check must come first, as back() needs
    // an element.
    const bool fallback = !defaults.empty() && code == defaults.back();
    return fallback ? " (weak: accepts nearly any bytes)" : " (weak: accepts much ordinary data)";
}

// What the printers say about an answer, worked out once for all of them.
struct AnswerFields {
    uint16_t code;           // the type code answered; ORV_NO_MATCH for none
    bool weak;               // its evidence is weak
    int64_t position;        // its place in the list asked; -1 for none
    const ORVTypeInfo* row;  // its row of the table of types, or null
};

AnswerFields FieldsOf(const Query& query, const Answer& answer) {
    AnswerFields fields{};
    fields.code = AnsweredCode(query, answer.value);
    // Evidence and row are looked up by the translated code; answer.value may be a position, which
    // would find an unrelated type.
    fields.weak = ORVGetTypeEvidence(fields.code) == ORV_EVIDENCE_WEAK;
    fields.position = -1;
    if (answer.value != ORV_NO_MATCH && query.installed) {
        fields.position = answer.value;
    } else if (answer.value != ORV_NO_MATCH) {
        // Without a list of its own the answer is a code: its first place in
        // the built-in list.
        for (size_t at = 0; at < query.codes.size() && fields.position < 0; ++at) {
            // The loop ends once a position is set, so a code listed twice reports its first
            // place. A code that is not in the list leaves -1.
            if (query.codes[at] == answer.value) fields.position = static_cast<int64_t>(at);
        }
    }
    fields.row = ORVGetTypeDescription(fields.code);
    return fields;
}

// Each request of the list asked, and whether it matched on its own.
struct RequestOutcome {
    uint16_t code;
    bool matched;
    bool answer;  // the first to match: the one the whole list answers
};

// Walks the list and the matched positions side by side, which needs explanation.matches to be
// ascending and without repeats: a position out of order or repeated would hold next back, and
// later matches would show as unmatched.
std::vector<RequestOutcome> RequestOutcomes(const Query& query, const Explanation& explanation) {
    std::vector<RequestOutcome> outcomes;
    outcomes.reserve(query.codes.size());
    size_t next = 0;  // into matches
    for (size_t position = 0; position < query.codes.size(); ++position) {
        const bool matched =
            next < explanation.matches.size() && explanation.matches[next] == position;
        if (matched) ++next;
        // next has already moved on, so it is 1 only at the first match. With matches {1, 3},
        // position 1 makes it 1 and is the answer; position 3 makes it 2 and merely matches.
        outcomes.push_back({query.codes[position], matched, matched && next == 1});
    }
    return outcomes;
}

std::string TextVerdict(const Options& options, const Query& query, const Answer& answer) {
    // The error goes first because an input that could not be read has no meaningful value to look
    // at.
    if (!answer.error.empty()) return "0xFFFF cannot read: " + answer.error;
    if (answer.value == ORV_NO_MATCH) {
        if (options.mime) return std::string("0xFFFF ") + kUnknownMime;
        return std::string("0xFFFF ") + kUnidentified + (answer.empty ? " (empty)" : "");
    }
    const AnswerFields fields = FieldsOf(query, answer);
    const bool marked = fields.weak && !options.trustWeak;
    std::string verdict;
    // Only a query with its own list prints the position, ahead of the code, as in "1 0x0203 ...".
    // The no-match lines above carry none.
    if (query.installed) verdict += std::to_string(fields.position) + " ";
    verdict += Hex4(fields.code) + " ";
    if (options.mime) {
        // A weak answer tells a program that looks only at the MIME type
        // nothing it can rely on.
        const char* mime = fields.row != nullptr ? fields.row->mime : nullptr;
        return verdict + (mime != nullptr && !marked ? mime : kUnknownMime);
    }
    verdict += NameOf(fields.code);
    if (marked) verdict += WeakMark(fields.code);
    return verdict;
}

std::string TextLine(const Options& options, const Query& query, const Input& input,
                     const Answer& answer) {
    std::string line = PrintablePath(input.path);
    line += ": ";
    line += TextVerdict(options, query, answer);
    line += '\n';
    return line;
}

// The keys of every JSON object, without the braces around them.
std::string JsonFields(const AnswerFields& fields, const Input& input, const Answer& answer,
                       bool position) {
    // For a code that is not known, family, variant and name become null, while the code itself is
    // still printed.
    const TypeDescription description = TypeDescribe(fields.code);
    std::string line = "\"path\":" + JsonString(input.path);
    // JSON text cannot carry arbitrary bytes, so a path that is not UTF-8 also gets its exact
    // bytes in hex, from which a reader can recover it.
    if (!IsUtf8(input.path)) line += ",\"path_hex\":\"" + HexBytes(input.path) + "\"";
    if (position) {
        line += ",\"position\":";
        line += fields.position >= 0 ? std::to_string(fields.position) : "null";
    }
    line += ",\"code\":\"" + Hex4(fields.code) + "\"";
    line += ",\"family\":" + JsonOrNull(description.family, description.known);
    line += ",\"variant\":" +
            JsonOrNull(description.variant, description.known && !description.variant.empty());
    line += ",\"name\":" + JsonOrNull(description.name, description.known);
    // Unlike the text form, a weak answer keeps its MIME type here; the evidence key beside it
    // lets the reader judge.
    line += ",\"mime\":" + JsonOrNull(description.mime);
    line += ",\"extension\":" + JsonOrNull(description.extension);
    line += ",\"evidence\":" + JsonOrNull(description.evidence);
    line += ",\"mode\":\"" + std::string(InputModeName(answer.mode)) + "\"";
    line += ",\"error\":" + JsonOrNull(answer.error, !answer.error.empty());
    return line;
}

std::string JsonLine(const Query& query, const Input& input, const Answer& answer) {
    std::string line = "{";
    line += JsonFields(FieldsOf(query, answer), input, answer, query.installed);
    return line + "}\n";
}

std::string ExplainJson(const Query& query, const Input& input, const Answer& answer) {
    std::string line = "{";
    const AnswerFields fields = FieldsOf(query, answer);
    // The position key is always present here, so without a request list it shows the place in the
    // built-in list, or null.
    line += JsonFields(fields, input, answer, true);
    line +=
        ",\"evidence_reason\":" + JsonOrNull(fields.row != nullptr ? fields.row->reason : nullptr);
    line += ",\"size\":" + (answer.size >= 0 ? std::to_string(answer.size) : "null");
    // Without an explanation the object closes here: requests is null, and the counters and
    // also_matched are absent.
    if (!answer.explained) return line + ",\"requests\":null}\n";
    const Explanation& explanation = answer.explanation;
    line += ",\"reads\":" + std::to_string(explanation.reads);
    line += ",\"bytes_asked\":" + std::to_string(explanation.bytesAsked);
    line += ",\"seeks\":" + std::to_string(explanation.seeks);
    // countedValue is in the same terms as answer.value, so with an installed-types query it is a
    // position and needs the same translation.
    line += ",\"callback_code\":\"" + Hex4(AnsweredCode(query, explanation.countedValue)) + "\"";
    line += ",\"requests\":[";
    bool first = true;
    for (const RequestOutcome& request : RequestOutcomes(query, explanation)) {
        if (!first) line += ",";
        first = false;
        line += "{\"code\":\"" + Hex4(request.code) +
                "\",\"matched\":" + (request.matched ? "true" : "false") + "}";
    }
    line += "],\"also_matched\":[";
    // Starts at 1 because the first match is the answer itself. The entries are positions in
    // requests, not codes; with no match or just one the array stays empty.
    for (size_t k = 1; k < explanation.matches.size(); ++k) {
        if (k > 1) line += ",";
        line += std::to_string(explanation.matches[k]);
    }
    return line + "]}\n";
}

std::string ExplainText(const Options& options, const Query& query, const Input& input,
                        const Answer& answer) {
    std::string text = TextLine(options, query, input, answer);
    // The extra line end leaves a blank line between inputs, here as at the end of the full story.
    if (!answer.explained) return text + "\n";
    const Explanation& explanation = answer.explanation;
    // Takes a position in query.codes and not a type code; it must lie within the list, as the
    // index is not checked.
    const auto describe = [&](size_t position) {
        return std::to_string(position) + " " + Hex4(query.codes[position]) + " " +
               NameOf(query.codes[position]);
    };
    const std::string list = query.installed ? "your list" : "the built-in list";
    if (explanation.matches.empty()) {
        text += "  no request of " + list + " matched\n";
    } else {
        text += "  answer: request " + describe(explanation.matches.front()) + ", the first of " +
                std::to_string(query.codes.size()) + " in " + list + " to match\n";
    }
    const AnswerFields fields = FieldsOf(query, answer);
    if (answer.value != ORV_NO_MATCH && fields.row != nullptr) {
        text += std::string("  evidence: ") + ORVGetEvidenceName(fields.row->evidence) + "; " +
                fields.row->reason + "\n";
    }
    if (explanation.matches.size() > 1) {
        text += "  would also match:";
        for (size_t k = 1; k < explanation.matches.size(); ++k) {
            text += (k > 1 ? ", " : " ") + describe(explanation.matches[k]);
        }
        text += "\n";
    }
    if (answer.size >= 0) text += "  size: " + std::to_string(answer.size) + " bytes\n";
    text += "  the library asked for " + std::to_string(explanation.reads) + " reads of " +
            std::to_string(explanation.bytesAsked) + " bytes and " +
            std::to_string(explanation.seeks) + " seeks\n";
    // Both values are compared untranslated, since they are in the same terms; only the printed
    // one is turned into a code.
    if (explanation.countedValue != answer.value) {
        text += "  through a callback over the same bytes the library answers " +
                Hex4(AnsweredCode(query, explanation.countedValue)) + " instead\n";
    }
    text += "  every request, in order:\n";
    size_t position = 0;
    for (const RequestOutcome& request : RequestOutcomes(query, explanation)) {
        char row[160];
        // A name of up to 50 characters is padded, so that the marks line up; with the longest
        // mark such a row takes 86 characters of the 160.
        std::snprintf(row, sizeof row, "  %5zu %s %-50s %s\n", position++,
                      Hex4(request.code).c_str(), NameOf(request.code).c_str(),
                      request.matched ? (request.answer ? "matches: the answer" : "matches") : "-");
        text += row;
    }
    return text + "\n";
}

}  // namespace

Outcome OutcomeOf(const Answer& answer) {
    // An error outranks the value, in the same order as TextVerdict, so the status and the printed
    // line agree.
    if (!answer.error.empty()) return Outcome::kUnreadable;
    return answer.value == ORV_NO_MATCH ? Outcome::kUnmatched : Outcome::kIdentified;
}

std::string Report(const Options& options, const Query& query, const Input& input,
                   const Answer& answer) {
    if (options.explain) {
        return options.json ? ExplainJson(query, input, answer)
                            : ExplainText(options, query, input, answer);
    }
    return options.json ? JsonLine(query, input, answer) : TextLine(options, query, input, answer);
}

Result InputFinish(const Input& input, const Context& context) noexcept {
    try {
        const Answer answer = InputIdentify(input, context);
        Result result;
        result.outcome = OutcomeOf(answer);
        result.error = answer.error;
        result.text = Report(*context.options, context.query, input, answer);
        // The text already holds any read error, formatted by Report; result.error repeats it for
        // the message on standard error.
        return result;
    } catch (const std::bad_alloc&) {
        // Whatever was built so far is dropped, so the text is empty, and IdentifyAll then writes
        // the report from the error. Other exceptions are not caught and would end the process, as
        // the function is noexcept.
        return ResultOfFailure("out of memory");
    }
}

Result ResultOfFailure(const char* error) noexcept {
    Result result;
    result.outcome = Outcome::kUnreadable;
    try {
        // Copying the message can itself run out of memory. The outcome is set before the copy, so
        // the input still counts as unreadable in the exit status.
        result.error = error;
    } catch (const std::bad_alloc&) {
    }
    return result;
}

}  // namespace orvtool
