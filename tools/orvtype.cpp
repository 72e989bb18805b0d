// orvtype: tells what kind of file each input is, from its bytes alone.
#include "orvtype/orvtype.h"

#include <unistd.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "identify.h"
#include "options.h"
#include "text.h"
#include "type_names.h"
#include "walk.h"

namespace orvtool {

namespace {

constexpr const char* kUnidentified = "unidentified";
constexpr const char* kUnknownMime = "application/octet-stream";

std::string Hex4(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
}

std::string JsonOrNull(const char* text) { return text == nullptr ? "null" : JsonString(text); }

std::string JsonOrNull(const std::string& text, bool present) {
    return present ? JsonString(text) : "null";
}

// Every code of the table, one a line: the code, the usual extension, the
// MIME type, the evidence, whether the built-in list names it ("default") or
// only a host's request list can ("request"), and the name. With --json the
// table as types.json holds it.
void ListPrint(bool json) {
    if (json) {
        std::fputs(TypesJson().c_str(), stdout);
        return;
    }
    for (const TypeName& row : TypeNames()) {
        std::printf("%s  %-5s  %-30s  %-9s  %-7s  %s\n", Hex4(row.code).c_str(),
                    row.extension != nullptr ? row.extension : "-",
                    row.mime != nullptr ? row.mime : "-", ORVGetEvidenceName(row.evidence),
                    row.position >= 0 ? "default" : "request", row.name);
    }
}

// The type code that an answer stands for: the code itself, or for an
// installed-types query the code of the answered record.
uint16_t AnsweredCode(const Options& options, uint16_t value) {
    if (!options.useRequests || value == ORV_NO_MATCH) return value;
    return value < options.requests.size() ? options.requests[value] : ORV_NO_MATCH;
}

std::string TextLine(const Options& options, const Input& input, const Answer& answer) {
    std::string line = PrintablePath(input.path) + ": ";
    if (answer.value == ORV_NO_MATCH) {
        return line + "0xFFFF " + (options.mime ? kUnknownMime : kUnidentified) + "\n";
    }
    const uint16_t code = AnsweredCode(options, answer.value);
    if (options.useRequests) line += std::to_string(answer.value) + " ";
    const TypeDescription description = TypeDescribe(code);
    line += Hex4(code) + " ";
    if (options.mime) {
        line += description.mime != nullptr ? description.mime : kUnknownMime;
    } else {
        line += description.known ? description.name : "type " + Hex4(code);
    }
    return line + "\n";
}

std::string JsonLine(const Options& options, const Input& input, const Answer& answer) {
    std::string line = "{\"path\":" + JsonString(input.path);
    if (!IsUtf8(input.path)) line += ",\"path_hex\":\"" + HexBytes(input.path) + "\"";
    if (options.useRequests) {
        line += ",\"position\":";
        line += answer.value == ORV_NO_MATCH ? "null" : std::to_string(answer.value);
    }
    const uint16_t code = AnsweredCode(options, answer.value);
    const TypeDescription description = TypeDescribe(code);
    line += ",\"code\":\"" + Hex4(code) + "\"";
    line += ",\"family\":" + JsonOrNull(description.family, description.known);
    line += ",\"variant\":" +
            JsonOrNull(description.variant, description.known && !description.variant.empty());
    line += ",\"name\":" + JsonOrNull(description.name, description.known);
    line += ",\"mime\":" + JsonOrNull(description.mime);
    line += ",\"extension\":" + JsonOrNull(description.extension);
    line += ",\"mode\":\"" + std::string(InputModeName(answer.mode)) + "\"";
    line += ",\"error\":" + JsonOrNull(answer.error, !answer.error.empty());
    return line + "}\n";
}

// A line on standard error that counts the inputs done, for long runs whose
// results do not scroll past on the same terminal.
class Progress {
public:
    explicit Progress(size_t total) : total_(total), start_(Clock::now()) {
        enabled_ = total > 1 && ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 0;
        delay_ = std::chrono::milliseconds(1000);
        if (const char* after = std::getenv("ORVTYPE_PROGRESS_AFTER_MS")) {
            delay_ = std::chrono::milliseconds(std::strtol(after, nullptr, 10));
        }
    }

    void Show(size_t done) {
        if (!enabled_ || done >= total_) return;
        const auto now = Clock::now();
        if (now - start_ < delay_) return;
        if (written_ && now - last_ < std::chrono::milliseconds(100)) return;
        std::fprintf(stderr, "\rorvtype: %zu of %zu inputs\x1b[K", done, total_);
        std::fflush(stderr);
        shown_ = true;
        written_ = true;
        last_ = now;
    }

    // Removes the line before anything else is written to the terminal; the
    // next Show puts it back.
    void Clear() {
        if (!shown_) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    size_t total_;
    Clock::time_point start_;
    Clock::time_point last_{};
    std::chrono::milliseconds delay_{};
    bool enabled_ = false;
    bool shown_ = false;    // the line stands on the terminal
    bool written_ = false;  // it was written at least once, at last_
};

// Identifies the inputs on `jobs` threads and hands each answer to `emit` on
// the calling thread, in input order, as soon as it and all before it are in.
template <typename Emit>
void IdentifyAll(const std::vector<Input>& inputs, const Query& query, InputMode mode,
                 unsigned jobs, Progress& progress, Emit emit) {
    std::vector<Answer> answers(inputs.size());
    std::vector<char> ready(inputs.size(), 0);
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<size_t> next{0};
    size_t done = 0;

    const auto work = [&] {
        while (true) {
            const size_t k = next.fetch_add(1);
            if (k >= inputs.size()) return;
            Answer answer = InputIdentify(inputs[k], query, mode);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                answers[k] = std::move(answer);
                ready[k] = 1;
                ++done;
            }
            arrived.notify_one();
        }
    };

    if (jobs <= 1) {
        for (size_t k = 0; k < inputs.size(); ++k) {
            progress.Show(k);
            emit(k, InputIdentify(inputs[k], query, mode));
        }
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    try {
        for (unsigned k = 0; k < jobs; ++k) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // The system gave fewer threads than asked for: those it gave, or the
        // calling thread alone, do the work.
        if (workers.empty()) {
            work();
        }
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
        Answer answer;
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (ready[k] == 0) {
                const size_t count = done;
                lock.unlock();
                progress.Show(count);
                lock.lock();
                if (ready[k] == 0) arrived.wait_for(lock, std::chrono::milliseconds(100));
            }
            answer = std::move(answers[k]);
        }
        emit(k, std::move(answer));
    }
    for (std::thread& worker : workers) worker.join();
}

bool ReadNames(std::vector<std::string>& names) {
    std::string text;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, got);
    if (std::ferror(stdin)) return false;
    names = NamesSplit(text);
    return true;
}

// The tool reads and writes bytes on Windows as everywhere else. In text mode
// the C runtime would stop reading standard input at byte 0x1A and drop the
// carriage returns from it (inputs piped in through '-', names through -0),
// and would end every line written with CR LF, so that the same inputs gave
// other bytes than on other systems: JSON Lines ends its lines with LF, and
// every Windows reader of the output (PowerShell, cmd's for /f, findstr, the
// editors) takes LF as a line end. The console shows LF as a new line too.
void BinaryStandardStreams() {
#if defined(_WIN32)
    ::_setmode(_fileno(stdin), _O_BINARY);
    ::_setmode(_fileno(stdout), _O_BINARY);
    ::_setmode(_fileno(stderr), _O_BINARY);
#endif
}

int Run(int argc, char** argv) {
    BinaryStandardStreams();
    const ParsedCommandLine parsed = CommandLineParse(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "orvtype: %s\nTry 'orvtype --help' for more information.\n",
                     parsed.error.c_str());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orvtype %s\n", ORVTYPE_VERSION_STRING);
        return 0;
    }
    if (options.list) {
        ListPrint(options.json);
        return 0;
    }

    std::vector<Input> inputs;
    for (const std::string& path : options.paths) {
        InputsAdd(path, false, options.recursive, inputs);
    }
    if (options.namesFromStdin) {
        std::vector<std::string> names;
        if (!ReadNames(names)) {
            std::fprintf(stderr, "orvtype: cannot read the names on standard input\n");
            return 2;
        }
        for (const std::string& name : names) InputsAdd(name, true, options.recursive, inputs);
    }

    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(inputs.size())));

    const Query query = QueryMake(options);
    Progress progress(inputs.size());
    int status = 0;
    IdentifyAll(inputs, query, options.mode, jobs, progress, [&](size_t k, const Answer& answer) {
        progress.Clear();
        const Input& input = inputs[k];
        if (answer.value == ORV_NO_MATCH) status = 1;
        if (!answer.error.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "orvtype: %s: %s\n", PrintablePath(input.path).c_str(),
                         answer.error.c_str());
        }
        const std::string line =
            options.json ? JsonLine(options, input, answer) : TextLine(options, input, answer);
        std::fputs(line.c_str(), stdout);
    });
    progress.Clear();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "orvtype: cannot write the output\n");
        return 1;
    }
    return status;
}

}  // namespace

}  // namespace orvtool

int main(int argc, char** argv) { return orvtool::Run(argc, argv); }
