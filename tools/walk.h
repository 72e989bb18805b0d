// The inputs of a run, one at a time and in order: the paths of the command
// line, then the names of a -0 list, and with -r the files under each folder
// as the walk reaches them, so that identification starts at once and the
// tool holds no more of a long list than it is working on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "identify.h"
#include "options.h"

namespace orvtool {

// Names longer than this are reported, not opened: no system takes a path
// this long, and a name without end must not fill the memory.
constexpr size_t kMaxNameLength = 32 * 1024;

// NUL-separated names (as find -print0 writes them), read as they come;
// empty names are dropped.
class NamesReader {
public:
    explicit NamesReader(std::FILE* stream) : stream_(stream) {}

    // The next name; false at the end or on a read error (see error()).
    // `tooLong` says that the name was cut to kMaxNameLength bytes.
    bool Next(std::string& name, bool& tooLong);

    // Why reading stopped early; empty when the names ended.
    const std::string& error() const { return error_; }

private:
    bool Fill();

    std::FILE* stream_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    size_t start_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    std::string error_;
};

class InputProducer {
public:
    InputProducer(const Options& options, std::FILE* names);
    ~InputProducer();
    InputProducer(const InputProducer&) = delete;
    InputProducer& operator=(const InputProducer&) = delete;

    // The next input; false when there are no more.
    bool Next(Input& input);

    // How many inputs there are, once that is known; -1 before.
    int64_t KnownTotal() const;

    // Why the names of a -0 list could not all be read; empty otherwise.
    std::string NamesError() const;

private:
    struct Frame;
    bool Advance(Input& input);
    bool NextTopLevel(std::string& path, bool& literal, bool& tooLong);
    // Opens a folder for the walk; on failure makes `input` report it.
    bool Descend(const std::string& folder, const struct stat& info, Input& input);

    const Options& options_;
    size_t nextPath_ = 0;
    std::unique_ptr<NamesReader> names_;
    std::vector<std::unique_ptr<Frame>> frames_;
    int64_t produced_ = 0;
    bool exhausted_ = false;
};

}  // namespace orvtool
