// Peak memory and work of whole calls on adversarial inputs of a few KB: heads
// crafted to make each command-stream and text walker take as many steps as
// the head allows, and compound documents whose counts, chains and links are
// hostile. A call may allocate what its input justifies and no more, free all
// of it, and ask the input for a bounded number of bytes. (How long the calls
// take is measured by the benchmark, bench/hostile_inputs_bench.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bounded/counting_allocator.h"
#include "detectors/detectors.h"
#include "support/hostile_inputs.h"
#include "support/inputs.h"

namespace {

using orvtest::Bytes;

struct Measured {
    uint16_t answer = 0;
    orvtest::AllocationCounts memory;
    size_t reads = 0;
    size_t seeks = 0;
    size_t bytesRequested = 0;
};

Measured MeasureMemoryBlock(const Bytes& content) {
    const orvtest::MemoryBlock block(content);
    Measured measured;
    orvtest::AllocationCountsReset();
    measured.answer = ORVGetFileType(0, nullptr, block.value(), nullptr);
    measured.memory = orvtest::AllocationCountsNow();
    return measured;
}

Measured MeasureCallback(const Bytes& content) {
    orvtest::CallbackClient client(content);
    client.keepLog = false;  // its own allocations are not the library's
    Measured measured;
    orvtest::AllocationCountsReset();
    measured.answer =
        ORVGetFileType(0, nullptr, client.value(), &orvtest::CallbackClient::Callback);
    measured.memory = orvtest::AllocationCountsNow();
    measured.reads = client.readCount;
    measured.seeks = client.seekCount;
    measured.bytesRequested = client.bytesAsked;
    return measured;
}

Measured MeasureFile(const Bytes& content) {
    const orvtest::TempFile file(content);
    Measured measured;
    orvtest::AllocationCountsReset();
    measured.answer = ORVGetFileType(0, file.path().c_str(), 0, nullptr);
    measured.memory = orvtest::AllocationCountsNow();
    return measured;
}

// What a call on a few KB may take: a few read windows of 12,288 bytes and
// records, plus tables no larger than the input, several times over.
size_t PeakAllowed(size_t inputSize) { return 64 * 1024 + 4 * inputSize; }

// Reads and seeks of a linear pass: every detector of the default list may
// read each 128-byte directory entry and each 64-byte piece a few times.
size_t OperationsAllowed(size_t inputSize) { return 64 * 1024 + 4 * inputSize; }

void ExpectBoundedInEveryMode(const std::string& name, const Bytes& content) {
    const size_t allowed = PeakAllowed(content.size());
    const Measured memory = MeasureMemoryBlock(content);
    const Measured file = MeasureFile(content);
    const Measured callback = MeasureCallback(content);
    for (const auto& [mode, measured] :
         {std::pair{"memory", memory}, std::pair{"file", file}, std::pair{"callback", callback}}) {
        EXPECT_LE(measured.memory.peakBytes, allowed) << name << " (" << mode << ")";
        EXPECT_EQ(measured.memory.liveBytes, 0u) << name << " (" << mode << "): not all freed";
    }
    // The counts see the library's own allocations: the pages that a file
    // stream's first window shows, the input's first 12,288 bytes at most.
    EXPECT_GE(file.memory.peakBytes, std::min<size_t>(content.size(), 12288)) << name;
    // Every detector of the default list together asks for no more than a
    // few dozen passes over the input.
    EXPECT_LE(callback.bytesRequested, 64 * content.size() + 256 * 1024) << name;
    EXPECT_LE(callback.reads + callback.seeks, OperationsAllowed(content.size())) << name;
}

using orvtest::CompoundCases;
using orvtest::WalkerCase;
using orvtest::WalkerCases;

TEST(BoundedResources, WalkersAllocateNothingOnTheirLongestWalks) {
    for (const WalkerCase& test : WalkerCases()) {
        ASSERT_EQ(test.head.size() <= 2000, true) << test.name;
        const auto head = std::make_unique<uint8_t[]>(test.head.size());
        std::memcpy(head.get(), test.head.data(), test.head.size());
        orvtest::AllocationCountsReset();
        (void)test.detector(head.get(), static_cast<int32_t>(test.head.size()), nullptr);
        EXPECT_EQ(orvtest::AllocationCountsNow().allocations, 0u) << test.name;
    }
}

TEST(BoundedResources, WholeCallsOnWalkerHeads) {
    for (const WalkerCase& test : WalkerCases())
        ExpectBoundedInEveryMode(test.name, orvtest::ToBytes(test.head));
}

TEST(BoundedResources, HostileCompoundDocuments) {
    for (const orvtest::CompoundCase& test : CompoundCases()) {
        ExpectBoundedInEveryMode(test.name, test.bytes);
    }
}

// Compound headers of a few hundred bytes at the start of inputs that claim
// 64 MiB to 2 GiB: a sparse file, a memory block padded with zeros (committed
// only where written), a client that delivers zeros up to the size it claims
// and one that delivers nothing past its bytes. A FAT or mini FAT as large as
// the claimed size allows, missing DIFAT entries and chains around a FAT of
// zeros once cost gigabytes and seconds: now what an input claims costs a
// small fraction of it at most, and a failed open is not tried again by the
// next detector.
TEST(BoundedResources, ClaimedSizesCostLittleOfWhatTheyClaim) {
    for (const uint32_t claimed : orvtest::kClaimedSizes) {
        for (const orvtest::CompoundCase& test : orvtest::ClaimingCases(claimed)) {
            const std::string name = test.name + " at " + std::to_string(claimed) + " bytes";
            // Tables sized by the input's sectors, a few read windows and the
            // file's kept pages.
            const size_t allowed = 128 * 1024 + 4 * test.bytes.size() + claimed / 4096;
            auto expectBounded = [&](const char* mode, const orvtest::AllocationCounts& counts) {
                EXPECT_LE(counts.peakBytes, allowed) << name << " (" << mode << ")";
                EXPECT_EQ(counts.liveBytes, 0u) << name << " (" << mode << "): not all freed";
            };

            const orvtest::SparseFile file(test.bytes, claimed);
            if (file.valid()) {
                orvtest::AllocationCountsReset();
                ORVGetFileType(0, file.path().c_str(), 0, nullptr);
                expectBounded("sparse file", orvtest::AllocationCountsNow());
            }
            {
                const orvtest::PaddedBlock block(test.bytes, claimed);
                if (block.valid()) {
                    orvtest::AllocationCountsReset();
                    ORVGetFileType(0, nullptr, block.value(), nullptr);
                    expectBounded("padded memory block", orvtest::AllocationCountsNow());
                }
            }
            for (const bool zeros : {true, false}) {
                orvtest::ClaimingClient client;
                client.bytes = test.bytes;
                client.claimed = claimed;
                client.zeros = zeros;
                orvtest::AllocationCountsReset();
                ORVGetFileType(0, nullptr, client.value(), &orvtest::ClaimingClient::Callback);
                const char* mode = zeros ? "client of zeros" : "lying client";
                expectBounded(mode, orvtest::AllocationCountsNow());
                EXPECT_LE(client.reads + client.seeks, 256 + claimed / (1u << 20))
                    << name << " (" << mode << ")";
                EXPECT_EQ(client.signatureReads, 1u) << name << " (" << mode << ")";
            }
        }
    }
}

// Every compound-document detector of the default list opens the input; the
// first open's outcome, a document or none, serves them all.
TEST(BoundedResources, ACallOpensTheDocumentOnce) {
    orvtest::CompoundImage refused = orvtest::DetectorStreams().Build();
    refused.SetHeader32(44, 0x00100000);  // more FAT sectors than the input holds
    const std::pair<const char*, Bytes> inputs[] = {
        {"a document", orvtest::DetectorStreams().Build().bytes},
        {"no document", refused.bytes},
    };
    for (const auto& [name, bytes] : inputs) {
        orvtest::ClaimingClient client;
        client.bytes = bytes;
        client.claimed = static_cast<int64_t>(bytes.size());
        ORVGetFileType(0, nullptr, client.value(), &orvtest::ClaimingClient::Callback);
        EXPECT_EQ(client.signatureReads, 1u) << name;
    }
}

// A directory of 40,000 entries in one sibling chain, about 5 MB: every lookup
// of a name that is not there visits them all. Locating an entry no longer
// walks the directory chain from its first sector, so the work is linear in
// the entries (the benchmark shows the time).
TEST(BoundedResources, LongSiblingChainIsReadOnceOverPerLookup) {
    const Bytes bytes = orvtest::LongSiblingChain(40000);
    ASSERT_GT(bytes.size(), 5000000u);
    ExpectBoundedInEveryMode("40,000 entries in one chain", bytes);
}

#if defined(__linux__)
// The system's count of the read calls that this process has made, and of the
// bytes that they delivered.
struct ReadCounts {
    uint64_t calls = 0;
    uint64_t bytes = 0;
};

ReadCounts ProcessReadCounts() {
    ReadCounts counts;
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") counts.calls = value;
        if (key == "rchar:") counts.bytes = value;
    }
    return counts;
}
#endif

// Documents of 3.8 MB whose 6,000 directory entries lie all over the file:
// the lookups of a call come back to the same entries again and again, and
// each entry is read once per call. In file mode the file is read from the
// system about once, in a few dozen reads, however the directory lies in it.
TEST(BoundedResources, ALargeDirectoryIsReadOncePerCall) {
    const std::pair<const char*, orvtest::CompoundImage> documents[] = {
        {"650 recipients", orvtest::ManyRecipientsMessage()},
        {"6,030 streams", orvtest::ManyStreamsDocument()},
    };
    for (const auto& [name, image] : documents) {
        orvtest::CallbackClient client(image.bytes);
        EXPECT_EQ(ORVGetFileType(0, nullptr, client.value(), &orvtest::CallbackClient::Callback),
                  ORV_TYPE_NAPLPS);
        size_t mostReads = 0;
        for (uint32_t e = 0; e < image.entries.size(); ++e) {
            mostReads = std::max(mostReads, client.ReadsAt(int64_t(image.EntryOffset(e))));
        }
        EXPECT_EQ(mostReads, 1u) << name;

        ExpectBoundedInEveryMode(name, image.bytes);
#if defined(__linux__)
        const orvtest::TempFile file(image.bytes);
        const ReadCounts idle = ProcessReadCounts();
        const ReadCounts before = ProcessReadCounts();
        EXPECT_EQ(ORVGetFileType(0, file.path().c_str(), 0, nullptr), ORV_TYPE_NAPLPS);
        const ReadCounts after = ProcessReadCounts();
        // What reading the counts costs, once before and once after.
        const uint64_t calls = after.calls - before.calls - (before.calls - idle.calls);
        const uint64_t bytes = after.bytes - before.bytes - (before.bytes - idle.bytes);
        // Pieces of 64 KiB once each, the head's pages and a few windows.
        EXPECT_LE(calls, image.bytes.size() / (32 * 1024) + 64) << name;
        EXPECT_LE(bytes, 2 * image.bytes.size()) << name;
#endif
    }
}

}  // namespace
