// Identifying inputs and writing their reports on the calling thread, on
// threads of their own, or in worker processes. Inputs go in numbered;
// results come back in any order, each with its number, and the caller puts
// them back in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "identify.h"
#include "report.h"

namespace orvtool {

enum class WorkerKind {
    kInline,     // the calling thread identifies each input as it is collected
    kThreads,    // threads of this process
    kProcesses,  // processes forked at the start, one thread each
};

// A result with the number of its input.
using Numbered = std::pair<uint64_t, Result>;

class Workers {
public:
    virtual ~Workers() = default;

    // How many more inputs can be submitted now.
    virtual size_t Room() const = 0;

    // Hands over an input; it must stay where it is until its answer is
    // collected. The workers may not start on it before Send.
    virtual void Submit(uint64_t number, const Input& input) = 0;

    // Starts the workers on what was submitted: on all of it, or on what
    // keeps them busy (the rest waits to go in larger pieces).
    virtual void Send(bool all) = 0;

    // Adds every result that is in to `results`, waiting at most `wait` for
    // the first.
    virtual void Collect(std::deque<Numbered>& results, std::chrono::milliseconds wait) = 0;
};

// Whether this system can run worker processes.
bool WorkerProcessesAvailable();

// Starts `jobs` workers of the kind asked for (kInline ignores `jobs`).
// Where the system cannot give processes or threads, fewer are used, down to
// identifying on the calling thread.
std::unique_ptr<Workers> WorkersStart(WorkerKind kind, unsigned jobs, const Context& context);

}  // namespace orvtool
