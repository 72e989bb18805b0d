// How long calls take on inputs crafted to cost the most: each walker on its
// longest head, whole calls on hostile compound documents, and documents
// whose directory is one long sibling chain, at three sizes, to show that a
// lookup's time grows with the directory's size and not with its square.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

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

const bool registered = [] {
    for (const orvtest::WalkerCase& test : orvtest::WalkerCases()) {
        benchmark::RegisterBenchmark(("Walker/" + test.name).c_str(), WalkerHead, test);
    }
    for (const orvtest::CompoundCase& test : orvtest::CompoundCases()) {
        benchmark::RegisterBenchmark(("HostileCompound/" + test.name).c_str(), WholeCall,
                                     test.bytes)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
