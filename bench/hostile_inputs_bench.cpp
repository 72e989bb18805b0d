// How long calls take on inputs crafted to cost the most: each walker on its
// longest head, whole calls on hostile compound documents, documents whose
// directory is one long sibling chain, at three sizes, to show that a
// lookup's time grows with the directory's size and not with its square, and
// compound headers at the start of inputs that claim up to 2 GiB (a sparse
// file, a padded memory block, clients that claim the size), to show that the
// time does not grow with the claim.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/hostile_inputs.h"
#include "support/inputs.h"

namespace {

void WalkerHead(benchmark::State& state, const orvtest::WalkerCase& test) {
    const auto head = std::make_unique<uint8_t[]>(test.head.size());
    std::memcpy(head.get(), test.head.data(), test.head.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            test.detector(head.get(), static_cast<int32_t>(test.head.size()), nullptr));
    }
}

void WholeCall(benchmark::State& state, const orvtest::Bytes& bytes) {
    const orvtest::MemoryBlock block(bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ORVGetFileType(0, nullptr, block.value(), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

void LongSiblingChain(benchmark::State& state) {
    const orvtest::Bytes bytes = orvtest::LongSiblingChain(static_cast<int>(state.range(0)));
    WholeCall(state, bytes);
}
BENCHMARK(LongSiblingChain)->Arg(400)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// One call on a claiming input in one mode: "file" (sparse), "memory" (a
// padded block), "zeros" (a client that delivers zeros up to the claimed
// size) or "lying" (a client that delivers nothing past its bytes).
void ClaimedCall(benchmark::State& state, const orvtest::Bytes& bytes, uint32_t claimed,
                 const std::string& mode) {
    if (mode == "file") {
        const orvtest::SparseFile file(bytes, claimed);
        if (!file.valid()) {
            state.SkipWithError("no sparse file");
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(ORVGetFileType(0, file.path().c_str(), 0, nullptr));
        }
    } else if (mode == "memory") {
        const orvtest::PaddedBlock block(bytes, claimed);
        if (!block.valid()) {
            state.SkipWithError("no memory block");
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(ORVGetFileType(0, nullptr, block.value(), nullptr));
        }
    } else {
        orvtest::ClaimingClient client;
        client.bytes = bytes;
        client.claimed = claimed;
        client.zeros = mode == "zeros";
        for (auto _ : state) {
            client.position = 0;
            benchmark::DoNotOptimize(
                ORVGetFileType(0, nullptr, client.value(), &orvtest::ClaimingClient::Callback));
        }
    }
}

const bool registered = [] {
    for (const orvtest::WalkerCase& test : orvtest::WalkerCases()) {
        benchmark::RegisterBenchmark(("Walker/" + test.name).c_str(), WalkerHead, test);
    }
    for (const orvtest::CompoundCase& test : orvtest::CompoundCases()) {
        benchmark::RegisterBenchmark(("HostileCompound/" + test.name).c_str(), WholeCall,
                                     test.bytes)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const uint32_t claimed : orvtest::kClaimedSizes) {
        for (const orvtest::CompoundCase& test : orvtest::ClaimingCases(claimed)) {
            for (const char* mode : {"file", "memory", "zeros", "lying"}) {
                const std::string name =
                    "Claimed/" + std::to_string(claimed >> 20) + "MiB/" + test.name + "/" + mode;
                benchmark::RegisterBenchmark(name.c_str(), ClaimedCall, test.bytes, claimed,
                                             std::string(mode))
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
