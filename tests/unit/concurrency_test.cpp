// Calls from many threads at once: the library keeps no state between calls,
// so every thread gets the answer that a lone call gets, in every input mode,
// whether the threads identify different inputs or the very same file or
// memory block. Built under ThreadSanitizer (the tsan preset) these tests also
// show that no two calls touch shared memory unsynchronised.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "api/registry.h"
#include "support/inputs.h"

namespace {

using orvtest::Bytes;

constexpr int kThreads = 8;

struct Input {
    std::string name;
    Bytes bytes;
};

Bytes ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The repository's samples and fuzz seeds, a few built inputs and, when it is
// there, a slice of the shared corpus: something for most detector families.
std::vector<Input> Inputs() {
    std::vector<Input> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one byte", {0x42}});
    inputs.push_back({"zeros", Bytes(3000, 0)});
    const std::filesystem::path source(ORVTYPE_SOURCE_DIR);
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"samples", "tests/fixtures", "fuzz/seeds"}) {
        if (!std::filesystem::is_directory(source / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::vector<std::filesystem::path> shared;
    if (const auto corpus = orvtest::SharedCorpus(); !corpus.empty()) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
            if (entry.is_regular_file() && entry.file_size() <= 256 * 1024) {
                shared.push_back(entry.path());
            }
        }
        std::sort(shared.begin(), shared.end());
        // Every fourth file keeps the test quick under ThreadSanitizer.
        for (size_t k = 0; k < shared.size(); k += 4) files.push_back(shared[k]);
    }
    for (const auto& file : files) inputs.push_back({file.string(), ReadWhole(file)});
    return inputs;
}

enum class Mode { kFile, kMemory, kCallback, kInstalled };

// One call on one input in one mode. File and memory inputs are shared by all
// threads; a callback client holds a position, so each call has its own.
struct Prepared {
    const Input* input;
    std::unique_ptr<orvtest::TempFile> file;
    std::unique_ptr<orvtest::MemoryBlock> block;
};

const Bytes& InstalledList() {
    static const Bytes list(orv::DefaultRequestList.begin(), orv::DefaultRequestList.end());
    return list;
}

uint16_t Identify(const Prepared& prepared, Mode mode) {
    switch (mode) {
        case Mode::kFile: return ORVGetFileType(0, prepared.file->path().c_str(), 0, nullptr);
        case Mode::kMemory: return ORVGetFileType(0, nullptr, prepared.block->value(), nullptr);
        case Mode::kCallback: {
            orvtest::CallbackClient client(prepared.input->bytes);
            return ORVGetFileType(0, nullptr, client.value(), &orvtest::CallbackClient::Callback);
        }
        case Mode::kInstalled: {
            const Bytes& list = InstalledList();
            return ORVGetFileTypeInstalled(
                0, nullptr, reinterpret_cast<const ORVTypeRequest*>(list.data()),
                static_cast<int32_t>(list.size()), prepared.block->value(), nullptr);
        }
    }
    return 0;
}

constexpr Mode kModes[] = {Mode::kFile, Mode::kMemory, Mode::kCallback, Mode::kInstalled};

struct Mismatch {
    size_t input;
    int mode;
    uint16_t expected;
    uint16_t got;
};

class ConcurrencyTest : public testing::Test {
protected:
    void SetUp() override {
        inputs_ = Inputs();
        for (const Input& input : inputs_) {
            Prepared prepared;
            prepared.input = &input;
            prepared.file = std::make_unique<orvtest::TempFile>(input.bytes);
            prepared.block = std::make_unique<orvtest::MemoryBlock>(input.bytes);
            prepared_.push_back(std::move(prepared));
        }
        // The answers of lone calls, one thread, before any other runs.
        for (const Prepared& prepared : prepared_) {
            std::array<uint16_t, 4> answers{};
            for (size_t m = 0; m < std::size(kModes); ++m)
                answers[m] = Identify(prepared, kModes[m]);
            expected_.push_back(answers);
        }
    }

    std::vector<Input> inputs_;
    std::vector<Prepared> prepared_;
    std::vector<std::array<uint16_t, 4>> expected_;
};

TEST_F(ConcurrencyTest, ThreadsIdentifyingDifferentAndSameInputsGetTheLoneAnswers) {
    ASSERT_GT(prepared_.size(), 3u);
    std::vector<std::vector<Mismatch>> mismatches(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that calls overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // Each thread walks the inputs from its own starting point and in
            // its own mode order: at any moment some threads are on the same
            // input and some on different ones.
            const size_t count = prepared_.size();
            for (size_t step = 0; step < 2 * count; ++step) {
                const size_t k = (step + static_cast<size_t>(t) * 7) % count;
                const int m = static_cast<int>((step + static_cast<size_t>(t)) % std::size(kModes));
                const uint16_t got = Identify(prepared_[k], kModes[m]);
                if (got != expected_[k][static_cast<size_t>(m)]) {
                    mismatches[static_cast<size_t>(t)].push_back(
                        {k, m, expected_[k][static_cast<size_t>(m)], got});
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& list : mismatches) {
        for (const Mismatch& mismatch : list) {
            ADD_FAILURE() << inputs_[mismatch.input].name << " mode " << mismatch.mode
                          << ": lone call answered " << mismatch.expected << ", got "
                          << mismatch.got;
        }
    }
}

TEST_F(ConcurrencyTest, OneMemoryBlockFromSeveralThreadsAtOnce) {
    // The inputs with most detectors at work on them, each block in use by
    // every thread at the same time.
    for (size_t k = 0; k < prepared_.size(); k += std::max<size_t>(1, prepared_.size() / 12)) {
        const Prepared& prepared = prepared_[k];
        std::atomic<int> ready{0};
        std::vector<int> wrong(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                for (int round = 0; round < 6; ++round) {
                    const Mode mode = round % 2 == 0 ? Mode::kMemory : Mode::kInstalled;
                    const size_t m = mode == Mode::kMemory ? 1 : 3;
                    if (Identify(prepared, mode) != expected_[k][m])
                        ++wrong[static_cast<size_t>(t)];
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << inputs_[k].name << " thread " << t;
        }
        // Every call unlocked what it locked, and nobody wrote to the block.
        HGLOBAL handle = prepared.block->handle();
        auto* bytes = static_cast<const uint8_t*>(GlobalLock(handle));
        EXPECT_EQ(GlobalUnlock(handle), 0) << inputs_[k].name << ": the block stays locked";
        const Bytes& original = inputs_[k].bytes;
        EXPECT_TRUE(std::equal(original.begin(), original.end(), bytes)) << inputs_[k].name;
        EXPECT_EQ(bytes[original.size()], 0xFF) << inputs_[k].name;
    }
}

}  // namespace
