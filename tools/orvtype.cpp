// orvtype: tells what kind of file each input is, from its bytes alone.
#include "orvtype/orvtype.h"

#include <unistd.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "identify.h"
#include "options.h"
#include "report.h"
#include "text.h"
#include "type_names.h"
#include "walk.h"
#include "workers.h"

namespace orvtool {

namespace {

// Exit statuses, the highest that applies.
constexpr int kStatusIdentified = 0;
constexpr int kStatusUnmatched = 1;    // some input was read and matched nothing
constexpr int kStatusUsage = 2;        // the command line was not understood
constexpr int kStatusUnreadable = 3;   // some input could not be read
constexpr int kStatusWriteFailed = 4;  // the output could not be written

// Inputs between the one printed last and the newest handed to a worker: a
// slow input holds back the printing of those after it, not their work.
constexpr size_t kWindow = 4096;
constexpr size_t kSendEvery = 16;  // inputs between looks at the clock
constexpr std::chrono::microseconds kSendAfter(250);

std::string Hex4(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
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

// A line on standard error that counts the inputs done, for long runs whose
// results do not scroll past on the same terminal.
class Progress {
public:
    Progress() : start_(Clock::now()) {
        enabled_ = ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 0;
        delay_ = std::chrono::milliseconds(1000);
        if (const char* after = std::getenv("ORVTYPE_PROGRESS_AFTER_MS")) {
            delay_ = std::chrono::milliseconds(std::strtol(after, nullptr, 10));
        }
    }

    // `total` is -1 while the number of inputs is not known yet.
    void Show(uint64_t done, int64_t total) {
        if (!enabled_ || total == 1 || (total >= 0 && done >= static_cast<uint64_t>(total))) {
            return;
        }
        const auto now = Clock::now();
        if (now - start_ < delay_) return;
        if (written_ && now - last_ < std::chrono::milliseconds(100)) return;
        if (total >= 0) {
            std::fprintf(stderr, "\rorvtype: %llu of %lld inputs\x1b[K",
                         static_cast<unsigned long long>(done), static_cast<long long>(total));
        } else {
            std::fprintf(stderr, "\rorvtype: %llu inputs\x1b[K",
                         static_cast<unsigned long long>(done));
        }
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
    Clock::time_point start_;
    Clock::time_point last_{};
    std::chrono::milliseconds delay_{};
    bool enabled_ = false;
    bool shown_ = false;    // the line stands on the terminal
    bool written_ = false;  // it was written at least once, at last_
};

// Threads share one table of file descriptors, whose lock every open and
// close takes; worker processes have one each, so they scale further where
// the system has them.
WorkerKind WorkerKindChoose(unsigned jobs) {
    if (jobs <= 1) return WorkerKind::kInline;
    if (const char* asked = std::getenv("ORVTYPE_WORKERS")) {
        if (std::strcmp(asked, "threads") == 0) return WorkerKind::kThreads;
        if (std::strcmp(asked, "processes") == 0 && WorkerProcessesAvailable()) {
            return WorkerKind::kProcesses;
        }
    }
    return WorkerProcessesAvailable() ? WorkerKind::kProcesses : WorkerKind::kThreads;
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

struct Slot {
    Input input;
    Result result;
    bool ready = false;
};

// Identifies every input, printing each answer in input order as soon as it
// and all before it are in. Answers the exit status.
int IdentifyAll(const Options& options, InputProducer& producer, const Context& context,
                WorkerKind kind, unsigned jobs) {
    const Query& query = context.query;
    Progress progress;
    std::vector<Slot> window(kWindow);
    // After the window: the workers stop before the inputs they were given go.
    const std::unique_ptr<Workers> started = WorkersStart(kind, jobs, context);
    Workers& workers = *started;
    uint64_t submitted = 0;
    uint64_t printed = 0;
    bool more = true;
    int status = kStatusIdentified;
    std::deque<Numbered> answers;
    while (true) {
        // A walk produces its inputs slowly: what it has produced goes to the
        // workers every fraction of a millisecond, so that no worker waits for
        // the whole batch. A list fills the batch sooner than that, and goes
        // in one piece: every hand-over wakes workers.
        size_t unsent = 0;
        auto sent = std::chrono::steady_clock::now();
        for (size_t room = workers.Room(); more && room > 0 && submitted - printed < kWindow;
             --room) {
            Slot& slot = window[submitted % kWindow];
            if (!producer.Next(slot.input)) {
                more = false;
                break;
            }
            workers.Submit(submitted, slot.input);
            ++submitted;
            if (++unsent == kSendEvery) {
                unsent = 0;
                const auto now = std::chrono::steady_clock::now();
                if (now - sent >= kSendAfter) {
                    workers.Send(false);
                    sent = now;
                }
            }
        }
        workers.Send(true);
        if (printed == submitted && !more) break;
        progress.Show(printed, producer.KnownTotal());
        workers.Collect(answers, std::chrono::milliseconds(100));
        for (Numbered& numbered : answers) {
            Slot& slot = window[numbered.first % kWindow];
            slot.result = std::move(numbered.second);
            slot.ready = true;
        }
        answers.clear();
        while (printed < submitted && window[printed % kWindow].ready) {
            Slot& slot = window[printed % kWindow];
            progress.Clear();
            Result& result = slot.result;
            if (result.outcome == Outcome::kUnreadable) {
                status = std::max(status, kStatusUnreadable);
                std::fflush(stdout);
                std::fprintf(stderr, "orvtype: %s: %s\n", PrintablePath(slot.input.path).c_str(),
                             result.error.c_str());
            } else if (result.outcome == Outcome::kUnmatched) {
                status = std::max(status, kStatusUnmatched);
            }
            if (result.text.empty()) {
                // The identification failed before its report was written.
                Answer failed;
                failed.mode = options.mode;
                failed.error = result.error;
                result.text = Report(options, query, slot.input, failed);
            }
            std::fwrite(result.text.data(), 1, result.text.size(), stdout);
            if (std::ferror(stdout)) return kStatusWriteFailed;
            slot = Slot{};
            ++printed;
        }
        progress.Show(printed, producer.KnownTotal());
    }
    progress.Clear();
    return status;
}

int Run(int argc, char** argv) {
    BinaryStandardStreams();
    const ParsedCommandLine parsed = CommandLineParse(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "orvtype: %s\nTry 'orvtype --help' for more information.\n",
                     parsed.error.c_str());
        return kStatusUsage;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return kStatusIdentified;
    }
    if (options.version) {
        std::printf("orvtype %s\n", ORVTYPE_VERSION_STRING);
        return kStatusIdentified;
    }
    if (options.list) {
        ListPrint(options.json);
        return kStatusIdentified;
    }

    Context context;
    context.options = &options;
    context.query = QueryMake(options);
    context.mode = options.mode;
    context.explain = options.explain;

    // Output for a pipe or a file goes out in large writes.
    if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
    InputProducer producer(options, stdin);
    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    if (const int64_t total = producer.KnownTotal(); total >= 0) {
        jobs = static_cast<unsigned>(std::min<int64_t>(jobs, total));
    }
    jobs = std::max(1u, jobs);
    int status = IdentifyAll(options, producer, context, WorkerKindChoose(jobs), jobs);
    if (status != kStatusWriteFailed && !producer.NamesError().empty()) {
        std::fprintf(stderr, "orvtype: %s\n", producer.NamesError().c_str());
        status = std::max(status, kStatusUnreadable);
    }
    if (status == kStatusWriteFailed || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "orvtype: cannot write the output: %s\n", std::strerror(errno));
        return kStatusWriteFailed;
    }
    return status;
}

}  // namespace

}  // namespace orvtool

int main(int argc, char** argv) { return orvtool::Run(argc, argv); }
