#include "workers.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvtool {

namespace {

// Every input is identified on the calling thread when it is collected.
class InlineWorkers final : public Workers {
public:
    explicit InlineWorkers(const Context& context) : context_(context) {}

    size_t Room() const override { return waiting_ == nullptr ? 1 : 0; }

    void Submit(uint64_t number, const Input& input) override {
        number_ = number;
        waiting_ = &input;
    }

    void Send(bool) override {}

    void Collect(std::deque<Numbered>& answers, std::chrono::milliseconds) override {
        if (waiting_ == nullptr) return;
        answers.emplace_back(number_, InputFinish(*waiting_, context_));
        waiting_ = nullptr;
    }

private:
    const Context& context_;
    uint64_t number_ = 0;
    const Input* waiting_ = nullptr;
};

class ThreadWorkers final : public Workers {
public:
    ThreadWorkers(unsigned jobs, const Context& context) : context_(context) {
        try {
            for (unsigned k = 0; k < jobs; ++k) threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The system gave fewer threads than asked for; those do the work.
        }
        capacity_ = kDepth * threads_.size();
    }

    ~ThreadWorkers() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    bool started() const { return !threads_.empty(); }

    size_t Room() const override { return capacity_ - inFlight_; }

    void Submit(uint64_t number, const Input& input) override {
        submitted_.emplace_back(number, &input);
        ++inFlight_;
    }

    void Send(bool all) override {
        // While every thread is busy, inputs wait here and go over in one
        // piece: each hand-over takes the lock that the threads take.
        if (submitted_.empty() || (!all && idle_.load(std::memory_order_relaxed) == 0)) return;
        size_t wakes;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            todo_.insert(todo_.end(), submitted_.begin(), submitted_.end());
            // Only threads that sleep need waking, one per input at most.
            wakes = std::min(submitted_.size(), idle_.load(std::memory_order_relaxed));
        }
        for (size_t k = 0; k < wakes; ++k) work_.notify_one();
        submitted_.clear();
    }

    void Collect(std::deque<Numbered>& answers, std::chrono::milliseconds wait) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_.wait_for(lock, wait, [this] { return !answers_.empty(); })) return;
        inFlight_ -= answers_.size();
        while (!answers_.empty()) {
            answers.push_back(std::move(answers_.front()));
            answers_.pop_front();
        }
    }

private:
    static constexpr size_t kDepth = 16;  // inputs in hand per thread

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            if (!stop_ && todo_.empty()) {
                idle_.fetch_add(1, std::memory_order_relaxed);
                work_.wait(lock, [this] { return stop_ || !todo_.empty(); });
                idle_.fetch_sub(1, std::memory_order_relaxed);
            }
            if (stop_) return;
            const auto [number, input] = todo_.front();
            todo_.pop_front();
            lock.unlock();
            Result result = InputFinish(*input, context_);
            lock.lock();
            const bool first = answers_.empty();
            try {
                answers_.emplace_back(number, std::move(result));
            } catch (const std::bad_alloc&) {
                answers_.emplace_back(number, ResultOfFailure("out of memory"));
            }
            // The collector sleeps only while nothing is in.
            if (first) done_.notify_one();
        }
    }

    const Context& context_;
    std::vector<std::thread> threads_;
    size_t capacity_ = 0;
    // The caller's thread only: submitted and not yet collected, and not yet sent.
    size_t inFlight_ = 0;
    std::vector<std::pair<uint64_t, const Input*>> submitted_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::pair<uint64_t, const Input*>> todo_;
    std::deque<Numbered> answers_;
    std::atomic<size_t> idle_{0};  // threads waiting for inputs; changed under the lock
    bool stop_ = false;
};

#if !defined(_WIN32)

// Records between the tool and its worker processes: a 32-bit length, then
// the fields in order, numbers little-endian.
// Appends one record to the end of a buffer; the length goes in front once
// the fields are in.
class Writer {
public:
    explicit Writer(std::string& buffer) : bytes_(buffer), start_(buffer.size()) {
        bytes_.append(4, '\0');
    }
    ~Writer() {
        const uint64_t length = bytes_.size() - start_ - 4;
        for (int k = 0; k < 4; ++k) bytes_[start_ + k] = static_cast<char>(length >> (8 * k));
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void U8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void U16(uint16_t value) { Number(value, 2); }
    void U64(uint64_t value) { Number(value, 8); }
    void I64(int64_t value) { Number(static_cast<uint64_t>(value), 8); }
    void Text(const std::string& text) {
        Number(text.size(), 4);
        bytes_ += text;
    }

private:
    void Number(uint64_t value, int width) {
        char digits[8];
        for (int k = 0; k < width; ++k) digits[k] = static_cast<char>(value >> (8 * k));
        bytes_.append(digits, static_cast<size_t>(width));
    }
    std::string& bytes_;
    size_t start_;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
    uint64_t U64() { return Number(8); }
    int64_t I64() { return static_cast<int64_t>(Number(8)); }
    std::string Text() {
        const uint64_t length = Number(4);
        if (!ok_ || length > bytes_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string text = bytes_.substr(at_, length);
        at_ += length;
        return text;
    }

private:
    uint64_t Number(int width) {
        if (!ok_ || bytes_.size() - at_ < static_cast<size_t>(width)) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (int k = 0; k < width; ++k) {
            value |= uint64_t{static_cast<uint8_t>(bytes_[at_ + k])} << (8 * k);
        }
        at_ += width;
        return value;
    }
    const std::string& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

void InputRecordAppend(std::string& buffer, uint64_t number, const Input& input) {
    Writer out(buffer);
    out.U64(number);
    out.U8(static_cast<uint8_t>(input.kind));
    out.U8((input.regular ? 1 : 0) | (input.askFirst ? 2 : 0));
    out.I64(input.size);
    out.Text(input.path);
    out.Text(input.error);
}

bool InputParse(const std::string& payload, uint64_t& number, Input& input) {
    Reader in(payload);
    number = in.U64();
    input.kind = static_cast<InputKind>(in.U8());
    const uint8_t flags = in.U8();
    input.regular = (flags & 1) != 0;
    input.askFirst = (flags & 2) != 0;
    input.size = in.I64();
    input.path = in.Text();
    input.error = in.Text();
    return in.ok();
}

void ResultRecordAppend(std::string& buffer, uint64_t number, const Result& result) {
    Writer out(buffer);
    out.U64(number);
    out.U8(static_cast<uint8_t>(result.outcome));
    out.Text(result.error);
    out.Text(result.text);
}

bool ResultParse(const std::string& payload, uint64_t& number, Result& result) {
    Reader in(payload);
    number = in.U64();
    result.outcome = static_cast<Outcome>(in.U8());
    result.error = in.Text();
    result.text = in.Text();
    return in.ok();
}

// Bytes received, from which whole records are taken as they complete.
class Inbox {
public:
    void Append(const char* bytes, size_t count) {
        if (at_ > 0 && at_ == bytes_.size()) {
            bytes_.clear();
            at_ = 0;
        } else if (at_ > 65536) {
            bytes_.erase(0, at_);
            at_ = 0;
        }
        bytes_.append(bytes, count);
    }

    // Takes the next whole record's payload; false when none is complete.
    bool Take(std::string& payload) {
        const size_t left = bytes_.size() - at_;
        if (left < 4) return false;
        uint32_t length = 0;
        for (int k = 0; k < 4; ++k) {
            length |= uint32_t{static_cast<uint8_t>(bytes_[at_ + k])} << (8 * k);
        }
        if (left - 4 < length) return false;
        payload.assign(bytes_, at_ + 4, length);
        at_ += 4 + size_t{length};
        return true;
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

bool WriteExactly(int fd, const char* source, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t wrote = ::send(fd, source + done, count - done, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// A worker process: identifies the inputs that come on its socket, one at a
// time, and sends each answer back, until the tool closes its end.
[[noreturn]] void WorkerProcessRun(int connection, const Context& context) {
    // Answers go back in pieces, and at once when no input is waiting: each
    // send wakes the tool, and on a virtual machine a wake-up costs some
    // microseconds, as much as identifying a file.
    constexpr size_t kAnswersPerSend = 64;
    Inbox inbox;
    std::string payload;
    std::string outbox;
    size_t answers = 0;
    while (true) {
        try {
            while (!inbox.Take(payload)) {
                if (answers > 0) {
                    if (!WriteExactly(connection, outbox.data(), outbox.size())) ::_exit(0);
                    outbox.clear();
                    answers = 0;
                }
                char buffer[65536];
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) ::_exit(0);
                inbox.Append(buffer, static_cast<size_t>(got));
            }
        } catch (const std::bad_alloc&) {
            ::_exit(1);  // the tool reports what this worker had in hand
        }
        uint64_t number = 0;
        try {
            Input input;
            const Result result = InputParse(payload, number, input)
                                      ? InputFinish(input, context)
                                      : ResultOfFailure("internal error");
            ResultRecordAppend(outbox, number, result);
        } catch (const std::bad_alloc&) {
            ::_exit(1);  // the tool reports what this worker had in hand
        }
        if (++answers == kAnswersPerSend) {
            if (!WriteExactly(connection, outbox.data(), outbox.size())) ::_exit(0);
            outbox.clear();
            answers = 0;
        }
    }
}

class ProcessWorkers final : public Workers {
public:
    // One worker to begin with; more as the inputs keep those busy.
    ProcessWorkers(unsigned jobs, const Context& context) : context_(context), jobs_(jobs) {
        Fork();
    }

    ~ProcessWorkers() override {
        // Closing our end lets every worker see the end, even one that is
        // sending an answer nobody will read.
        for (Child& child : children_) Close(child);
        for (Child& child : children_) {
            if (child.pid <= 0) continue;
            int status;
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    bool started() const { return !children_.empty(); }

    size_t Room() const override {
        size_t room = 0;
        for (const Child& child : children_) {
            if (child.connection >= 0) room += kDepth - child.inFlight.size();
        }
        // Without workers, one input at a time on the tool's own thread.
        if (Alive() == nullptr) return answers_.empty() ? 1 : 0;
        // A worker not yet started counts as room too.
        return room + (children_.size() < jobs_ ? kDepth : 0);
    }

    void Submit(uint64_t number, const Input& input) override {
        Child* child = Least();
        if (child != nullptr && !child->inFlight.empty() && children_.size() < jobs_ && Fork()) {
            child = &children_.back();
        }
        if (input.kind != InputKind::kPath || child == nullptr) {
            // Standard input and what is already known to have failed are
            // the tool's own business.
            answers_.emplace_back(number, InputFinish(input, context_));
            return;
        }
        InputRecordAppend(child->outbox, number, input);
        child->inFlight.push_back(number);
        ++child->unsent;
    }

    void Send(bool all) override {
        for (Child& child : children_) {
            if (child.connection < 0 || child.unsent == 0) continue;
            // Each send wakes a worker: one that still has plenty in hand
            // gets its next inputs in a larger piece.
            const size_t inHand = child.inFlight.size() - child.unsent;
            if (all || child.unsent >= kPiece || inHand < kPiece) Flush(child);
        }
    }

    void Collect(std::deque<Numbered>& answers, std::chrono::milliseconds wait) override {
        Poll(answers_.empty() ? static_cast<int>(wait.count()) : 0);
        while (!answers_.empty()) {
            answers.push_back(std::move(answers_.front()));
            answers_.pop_front();
        }
    }

private:
    // Pieces of 64 inputs each way: with 15 workers, pieces of 16 left the
    // tool's own process a quarter of its time in waking them.
    static constexpr size_t kDepth = 256;  // inputs handed to one worker at a time
    static constexpr size_t kPiece = 64;   // inputs sent at once, where they can wait

    struct Child {
        pid_t pid = -1;
        int connection = -1;  // our end of the socket pair; -1 once the worker is gone
        std::string outbox;
        size_t unsent = 0;     // the inputs in the outbox
        bool blocked = false;  // the socket took only part of the outbox
        Inbox inbox;
        std::deque<uint64_t> inFlight;
    };

    // A socket pair rather than pipes: a write to a worker that has ended
    // then fails with EPIPE instead of raising SIGPIPE in the tool.
    bool Fork() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        if (pid == 0) {
            // The worker keeps only its own end.
            for (const Child& other : children_) ::close(other.connection);
            ::close(ends[0]);
            WorkerProcessRun(ends[1], context_);
        }
        ::close(ends[1]);
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        Child child;
        child.pid = pid;
        child.connection = ends[0];
        children_.push_back(std::move(child));
        return true;
    }

    static void Close(Child& child) {
        if (child.connection >= 0) ::close(child.connection);
        child.connection = -1;
    }

    const Child* Alive() const {
        for (const Child& child : children_) {
            if (child.connection >= 0) return &child;
        }
        return nullptr;
    }

    // The living worker with the fewest inputs in hand.
    Child* Least() {
        Child* best = nullptr;
        for (Child& child : children_) {
            if (child.connection < 0) continue;
            if (best == nullptr || child.inFlight.size() < best->inFlight.size()) best = &child;
        }
        return best;
    }

    void Flush(Child& child) {
        while (!child.outbox.empty()) {
            const ssize_t wrote =
                ::send(child.connection, child.outbox.data(), child.outbox.size(), MSG_NOSIGNAL);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0 && errno == EAGAIN) {
                child.blocked = true;  // the rest when the socket has room
                return;
            }
            if (wrote <= 0) {
                Lost(child);
                return;
            }
            child.outbox.erase(0, static_cast<size_t>(wrote));
        }
        child.unsent = 0;
        child.blocked = false;
    }

    // A worker that ended: what it had in hand gets an error line of its own.
    void Lost(Child& child) {
        Close(child);
        int status = 0;
        std::string why = "the worker process identifying it ended";
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.pid = -1;
        if (WIFSIGNALED(status)) {
            why += std::string(" (") + ::strsignal(WTERMSIG(status)) + ")";
        }
        for (const uint64_t number : child.inFlight) {
            answers_.emplace_back(number, ResultOfFailure(why.c_str()));
        }
        child.inFlight.clear();
        child.outbox.clear();
        child.unsent = 0;
        child.blocked = false;
    }

    void Poll(int waitMs) {
        std::vector<pollfd> wanted;
        std::vector<Child*> owners;
        for (Child& child : children_) {
            if (child.connection < 0) continue;
            const short events = child.blocked ? POLLIN | POLLOUT : POLLIN;
            wanted.push_back({child.connection, events, 0});
            owners.push_back(&child);
        }
        if (wanted.empty()) return;
        if (::poll(wanted.data(), wanted.size(), waitMs) <= 0) return;
        for (size_t k = 0; k < wanted.size(); ++k) {
            Child& child = *owners[k];
            if ((wanted[k].revents & POLLOUT) != 0) Flush(child);
            if ((wanted[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || child.connection < 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(child.connection, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                Lost(child);
                continue;
            }
            child.inbox.Append(buffer, static_cast<size_t>(got));
            std::string payload;
            while (child.inbox.Take(payload)) {
                uint64_t number = 0;
                Result result;
                if (!ResultParse(payload, number, result) || child.inFlight.empty() ||
                    child.inFlight.front() != number) {
                    Lost(child);
                    break;
                }
                child.inFlight.pop_front();
                answers_.emplace_back(number, std::move(result));
            }
        }
    }

    const Context& context_;
    size_t jobs_;
    std::vector<Child> children_;
    std::deque<Numbered> answers_;  // collected, not yet handed out
};

#endif  // !_WIN32

}  // namespace

bool WorkerProcessesAvailable() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
}

std::unique_ptr<Workers> WorkersStart(WorkerKind kind, unsigned jobs, const Context& context) {
#if !defined(_WIN32)
    if (kind == WorkerKind::kProcesses) {
        auto processes = std::make_unique<ProcessWorkers>(jobs, context);
        if (processes->started()) return processes;
        kind = WorkerKind::kThreads;
    }
#endif
    if (kind != WorkerKind::kInline && jobs > 1) {
        auto threads = std::make_unique<ThreadWorkers>(jobs, context);
        if (threads->started()) return threads;
    }
    return std::make_unique<InlineWorkers>(context);
}

}  // namespace orvtool
