// Benchmarks of ORVGetFileType against the system-call floor and against
// libmagic, on the same files in the same run.
//
// Per call, for six input classes (a file matched early, a file whose head
// falls through the whole walk, a PowerPoint 97 document, a large file, and
// two compound documents of 3.8 MB with some 6,000 directory entries that no
// family claims), and in file mode only for a sparse file of 1 GiB:
//   call/<class>/orvtype_file, orvtype_memory, orvtype_callback
//       the library in each of its three input modes;
//   call/<class>/floor
//       the least any identifier that reads the file must do: open, read
//       2000 bytes, close;
//   call/<class>/magic_file, magic_buffer
//       libmagic with its default database, on the path and on the bytes.
// In batch, over a mixed corpus (the shared real-file corpus when it is
// there, and the repository's test fixtures), one thread and one thread per
// core:
//   batch/orvtype_file, batch/magic_file, batch/orvtype_memory, batch/magic_buffer.
//
// The library benchmarks carry counters per call: system calls and bytes read
// by the platform layer, and allocations (operator new and global blocks).
// bench/ratios.py runs this program and prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <magic.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "allocation_count.h"
#include "orvtype/orvtype.h"
#include "platform/counting.h"
#include "support/hostile_inputs.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Inputs.

// A movable block holding the bytes, the nonzero end byte and some zero
// slack, as a host prepares it.
struct Block {
    HGLOBAL handle = nullptr;
    explicit Block(const Bytes& bytes) {
        handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 8);
        auto* at = static_cast<uint8_t*>(GlobalLock(handle));
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        at[bytes.size()] = 0xFF;
        GlobalUnlock(handle);
    }
    ~Block() { GlobalFree(handle); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    intptr_t value() const { return reinterpret_cast<intptr_t>(handle); }
};

// A host's client over bytes it holds in memory; every open starts at 0.
struct Source {
    const Bytes* bytes = nullptr;
    int64_t position = 0;
};

intptr_t ORV_CALL ServeBytes(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    auto* source = reinterpret_cast<Source*>(handle);
    const int64_t size = static_cast<int64_t>(source->bytes->size());
    switch (op) {
        case ORV_OP_OPEN: source->position = 0; return handle;
        case ORV_OP_READ: {
            const int64_t left = std::max<int64_t>(0, size - source->position);
            const int64_t n = std::min<int64_t>(left, std::max(count, 0));
            if (n > 0) {
                std::memcpy(buffer, source->bytes->data() + source->position,
                            static_cast<size_t>(n));
            }
            source->position += n;
            return static_cast<intptr_t>(n);
        }
        case ORV_OP_SEEK: {
            const int64_t offset = *static_cast<int32_t*>(buffer);
            const int64_t base = count == 0   ? 0
                                 : count == 1 ? source->position
                                 : count == 2 ? size
                                              : -1;
            if (base < 0 || base + offset < 0 || base + offset > INT32_MAX) return -1;
            source->position = base + offset;
            return static_cast<intptr_t>(source->position);
        }
        case ORV_OP_CLOSE: return 0;
        default: return -1;
    }
}

// One input class of the per-call benchmarks.
struct InputClass {
    std::string name;
    uint16_t expected = ORV_NO_MATCH;  // what ORVGetFileType must answer for it
    fs::path path;
    Bytes bytes;
    std::unique_ptr<Block> block;
    Source source{};
};

// A 24-bit bitmap of width x height pixels with a smooth gradient.
Bytes MakeBitmap(int32_t width, int32_t height) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    Bytes out(54 + pixels, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, pixels);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &out[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
        }
    }
    return out;
}

// Plain prose: no format's signature, so the walk runs to its end.
Bytes MakeText(size_t size) {
    static const char* const words[] = {
        "the", "library", "reads", "only",  "bytes",  "and",   "never", "names", "of",   "files",
        "a",   "host",    "asks",  "which", "filter", "opens", "this",  "input", "today"};
    std::string text;
    uint32_t state = 12345;
    size_t line = 0;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % (sizeof words / sizeof *words)];
        text += ++line % 12 == 0 ? '\n' : ' ';
    }
    text.resize(size);
    text.back() = '\n';
    return Bytes(text.begin(), text.end());
}

// Bytes from a fixed pseudo-random sequence behind a short text line.
Bytes MakeLarge(size_t size) {
    Bytes out(size);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (size_t k = 0; k < 8 && i + k < size; ++k)
            out[i + k] = static_cast<uint8_t>(state >> (8 * k));
    }
    const char lead[] = "archive of measurements, raw\n";
    std::memcpy(out.data(), lead, sizeof lead - 1);
    return out;
}

fs::path SourceDir() { return fs::path(ORVTYPE_SOURCE_DIR); }

fs::path SharedCorpus() {
    if (const char* given = std::getenv("ORVTYPE_CORPUS")) {
        if (*given != '\0' && fs::is_directory(given)) return fs::canonical(given);
        return {};
    }
    for (const char* candidate : {"../shared/corpus", "../../shared/corpus"}) {
        const fs::path root = SourceDir() / candidate;
        if (fs::is_directory(root)) return fs::canonical(root);
    }
    return {};
}

// Every regular file under root, in a fixed order; the notes that describe a
// folder are not part of it.
std::vector<fs::path> FilesUnder(const fs::path& root) {
    std::vector<fs::path> files;
    if (root.empty() || !fs::is_directory(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name == "README.md" || name == "SOURCES.tsv") continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Where the generated inputs live for the length of the run.
struct Scratch {
    fs::path dir;
    Scratch() {
        char templ[] = "/tmp/orvtype-bench-XXXXXX";
        if (mkdtemp(templ) != nullptr) dir = templ;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
};

// ---------------------------------------------------------------------------
// Counters.

void ReportCounts(benchmark::State& state, const orv::PlatformCounts& before, uint64_t newsBefore,
                  uint16_t answer) {
    const orv::PlatformCounts& after = orv::PlatformCountsOfThread();
    const auto perCall = benchmark::Counter::kAvgIterations;
    state.counters["syscalls"] = benchmark::Counter(
        static_cast<double>(after.SystemCalls() - before.SystemCalls()), perCall);
    state.counters["bytes_read"] =
        benchmark::Counter(static_cast<double>(after.bytesRead - before.bytesRead), perCall);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(AllocationsOfThread() - newsBefore +
                                               after.globalAllocs - before.globalAllocs),
                           perCall);
    state.counters["answer"] = answer;
}

// ---------------------------------------------------------------------------
// Per-call benchmarks.

template <typename Call>
void RunLibrary(benchmark::State& state, const InputClass* input, Call call) {
    const orv::PlatformCounts before = orv::PlatformCountsOfThread();
    const uint64_t newsBefore = AllocationsOfThread();
    uint16_t answer = 0;
    for (auto _ : state) {
        answer = call();
        benchmark::DoNotOptimize(answer);
    }
    ReportCounts(state, before, newsBefore, answer);
    state.counters["expected"] = input->expected;
}

void OrvFile(benchmark::State& state, const InputClass* input) {
    const std::string path = input->path.string();
    RunLibrary(state, input, [&] { return ORVGetFileType(0, path.c_str(), 0, nullptr); });
}

void OrvMemory(benchmark::State& state, const InputClass* input) {
    RunLibrary(state, input,
               [&] { return ORVGetFileType(0, nullptr, input->block->value(), nullptr); });
}

void OrvCallback(benchmark::State& state, InputClass* input) {
    const intptr_t client = reinterpret_cast<intptr_t>(&input->source);
    RunLibrary(state, input, [&] { return ORVGetFileType(0, nullptr, client, ServeBytes); });
}

// The system-call floor: open the file, read its first 2000 bytes, close it.
void Floor(benchmark::State& state, const InputClass* input) {
    const std::string path = input->path.string();
    uint8_t head[2000];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(fd, head, sizeof head);
        ::close(fd);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(head);
    }
    state.counters["syscalls"] = 3;
    state.counters["bytes_read"] = static_cast<double>(std::min<size_t>(input->bytes.size(), 2000));
}

// A libmagic cookie with the default database, one per thread.
struct Magic {
    magic_t cookie = magic_open(MAGIC_NONE);
    Magic() {
        if (cookie != nullptr && magic_load(cookie, nullptr) != 0) {
            magic_close(cookie);
            cookie = nullptr;
        }
    }
    ~Magic() {
        if (cookie != nullptr) magic_close(cookie);
    }
    Magic(const Magic&) = delete;
    Magic& operator=(const Magic&) = delete;
};

void MagicFile(benchmark::State& state, const InputClass* input) {
    Magic magic;
    if (magic.cookie == nullptr) {
        state.SkipWithError("libmagic cannot load its default database");
        return;
    }
    const std::string path = input->path.string();
    for (auto _ : state) benchmark::DoNotOptimize(magic_file(magic.cookie, path.c_str()));
}

void MagicBuffer(benchmark::State& state, const InputClass* input) {
    Magic magic;
    if (magic.cookie == nullptr) {
        state.SkipWithError("libmagic cannot load its default database");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            magic_buffer(magic.cookie, input->bytes.data(), input->bytes.size()));
    }
}

// ---------------------------------------------------------------------------
// Batch benchmarks: every file of the mixed corpus once per iteration.

struct Corpus {
    std::vector<std::string> paths;
    std::vector<Bytes> contents;
    std::vector<std::unique_ptr<Block>> blocks;
};

void SetBatchCounters(benchmark::State& state, size_t files) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files));
    state.counters["files"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgThreads);
}

// Each thread starts at its own place in the list, as the threads of a
// batch work on different files at any one time.
size_t FirstOf(const benchmark::State& state, size_t files) {
    return files == 0 ? 0
                      : static_cast<size_t>(state.thread_index()) * files /
                            static_cast<size_t>(state.threads()) % files;
}

template <typename Each>
void BatchRun(benchmark::State& state, size_t files, Each each) {
    const size_t first = FirstOf(state, files);
    for (auto _ : state) {
        for (size_t k = 0; k < files; ++k) each((first + k) % files);
    }
    SetBatchCounters(state, files);
}

void BatchOrvFile(benchmark::State& state, const Corpus* corpus) {
    BatchRun(state, corpus->paths.size(), [&](size_t k) {
        benchmark::DoNotOptimize(ORVGetFileType(0, corpus->paths[k].c_str(), 0, nullptr));
    });
}

void BatchOrvMemory(benchmark::State& state, const Corpus* corpus) {
    BatchRun(state, corpus->blocks.size(), [&](size_t k) {
        benchmark::DoNotOptimize(ORVGetFileType(0, nullptr, corpus->blocks[k]->value(), nullptr));
    });
}

// The system-call floor over the corpus: open, read 2000 bytes, close.
void BatchFloor(benchmark::State& state, const Corpus* corpus) {
    uint8_t head[2000];
    BatchRun(state, corpus->paths.size(), [&](size_t k) {
        const int fd = ::open(corpus->paths[k].c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, head, sizeof head));
        ::close(fd);
    });
}

void BatchMagicFile(benchmark::State& state, const Corpus* corpus) {
    Magic magic;
    if (magic.cookie == nullptr) {
        state.SkipWithError("libmagic cannot load its default database");
        return;
    }
    BatchRun(state, corpus->paths.size(), [&](size_t k) {
        benchmark::DoNotOptimize(magic_file(magic.cookie, corpus->paths[k].c_str()));
    });
}

void BatchMagicBuffer(benchmark::State& state, const Corpus* corpus) {
    Magic magic;
    if (magic.cookie == nullptr) {
        state.SkipWithError("libmagic cannot load its default database");
        return;
    }
    BatchRun(state, corpus->contents.size(), [&](size_t k) {
        const Bytes& bytes = corpus->contents[k];
        benchmark::DoNotOptimize(magic_buffer(magic.cookie, bytes.data(), bytes.size()));
    });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Scratch scratch;
    if (scratch.dir.empty()) {
        std::fprintf(stderr, "orvtype_bench: cannot make a scratch folder\n");
        return 1;
    }
    const fs::path corpusRoot = SharedCorpus();

    // The four input classes.
    std::vector<std::unique_ptr<InputClass>> classes;
    auto addClass = [&](const std::string& name, uint16_t expected, const fs::path& path,
                        Bytes bytes) {
        auto input = std::make_unique<InputClass>();
        input->name = name;
        input->expected = expected;
        input->path = path;
        input->bytes = std::move(bytes);
        input->block = std::make_unique<Block>(input->bytes);
        input->source.bytes = &input->bytes;
        classes.push_back(std::move(input));
    };
    auto addGenerated = [&](const std::string& name, uint16_t expected, const std::string& file,
                            Bytes bytes) {
        const fs::path path = scratch.dir / file;
        WriteWhole(path, bytes);
        addClass(name, expected, path, std::move(bytes));
    };
    // Text falls through every request to the last, the fallback.
    addGenerated("early_bmp", ORV_TYPE_BMP, "photo.bmp", MakeBitmap(640, 480));
    addGenerated("late_text", ORV_TYPE_NAPLPS, "letter.txt", MakeText(24 * 1024));
    // A PowerPoint 97 document: the repository's own, else one of the corpus.
    fs::path ppt = SourceDir() / "tests/fixtures/office/tiny.ppt";
    if (!fs::is_regular_file(ppt) && !corpusRoot.empty()) ppt = corpusRoot / "ppt/sample.ppt";
    if (fs::is_regular_file(ppt)) {
        addClass("ppt97", ORV_TYPE_POWERPOINT_97, ppt, ReadWhole(ppt));
    } else {
        std::fprintf(stderr, "orvtype_bench: no PowerPoint 97 document; its class is left out\n");
    }
    addGenerated("large_40mb", ORV_TYPE_NAPLPS, "large.bin", MakeLarge(40u << 20));
    // Built by the tests' compound-document builder, the same bytes every run.
    addGenerated("message_3_8mb", ORV_TYPE_NAPLPS, "message.bin",
                 orvtest::ManyRecipientsMessage().bytes);
    addGenerated("flat_3_8mb", ORV_TYPE_NAPLPS, "flat.bin", orvtest::ManyStreamsDocument().bytes);
    // A sparse file of 1 GiB that begins with a line of text: what reaches
    // far into a large file shows in its system calls and bytes read. File
    // mode and the floor only: its bytes are never held in memory.
    const size_t perCallClasses = classes.size();
    {
        const fs::path path = scratch.dir / "sparse.bin";
        Bytes head = MakeText(2000);
        WriteWhole(path, head);
        std::error_code failed;
        fs::resize_file(path, uintmax_t{1} << 30, failed);
        if (failed) {
            std::fprintf(stderr,
                         "orvtype_bench: no sparse 1 GiB file (%s); its class is left out\n",
                         failed.message().c_str());
        } else {
            addClass("sparse_1gib", ORV_TYPE_NAPLPS, path, std::move(head));
        }
    }

    for (size_t k = 0; k < classes.size(); ++k) {
        InputClass* input = classes[k].get();
        const std::string prefix = "call/" + input->name + "/";
        if (k >= perCallClasses) {
            benchmark::RegisterBenchmark((prefix + "orvtype_file").c_str(), OrvFile, input);
            benchmark::RegisterBenchmark((prefix + "floor").c_str(), Floor, input);
            continue;
        }
        benchmark::RegisterBenchmark((prefix + "orvtype_file").c_str(), OrvFile, input);
        benchmark::RegisterBenchmark((prefix + "orvtype_memory").c_str(), OrvMemory, input);
        benchmark::RegisterBenchmark((prefix + "orvtype_callback").c_str(), OrvCallback, input);
        benchmark::RegisterBenchmark((prefix + "floor").c_str(), Floor, input);
        benchmark::RegisterBenchmark((prefix + "magic_file").c_str(), MagicFile, input);
        benchmark::RegisterBenchmark((prefix + "magic_buffer").c_str(), MagicBuffer, input);
    }

    // The mixed corpus: the shared real files and the repository's fixtures.
    Corpus corpus;
    for (const fs::path& root : {corpusRoot, SourceDir() / "tests/fixtures"}) {
        for (const fs::path& path : FilesUnder(root)) {
            corpus.paths.push_back(path.string());
            corpus.contents.push_back(ReadWhole(path));
        }
    }
    for (const Bytes& bytes : corpus.contents)
        corpus.blocks.push_back(std::make_unique<Block>(bytes));
    std::fprintf(stderr, "orvtype_bench: mixed corpus of %zu files (%s)\n", corpus.paths.size(),
                 corpusRoot.empty() ? "fixtures only" : corpusRoot.c_str());

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> threadCounts{1};
    if (cores > 1) threadCounts.push_back(cores);
    for (int threads : threadCounts) {
        benchmark::RegisterBenchmark("batch/orvtype_file", BatchOrvFile, &corpus)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("batch/magic_file", BatchMagicFile, &corpus)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("batch/orvtype_memory", BatchOrvMemory, &corpus)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("batch/floor", BatchFloor, &corpus)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("batch/magic_buffer", BatchMagicBuffer, &corpus)
            ->Threads(threads)
            ->UseRealTime();
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
