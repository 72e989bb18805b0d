// Peak memory and work of whole calls on adversarial inputs of a few KB: heads
// crafted to make each command-stream and text walker take as many steps as
// the head allows, and compound documents whose counts, chains and links are
// hostile. A call may allocate what its input justifies and no more, free all
// of it, and ask the input for a bounded number of bytes. (How long the calls
// take is measured by the benchmark, bench/hostile_inputs_bench.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bounded/counting_allocator.h"
#include "detectors/detectors.h"
#include "support/compound_builder.h"
#include "support/inputs.h"

namespace {

using orvtest::Bytes;

// A client that serves the bytes honestly and counts what it is asked for.
struct CountingClient {
    Bytes bytes;
    int64_t position = 0;
    size_t reads = 0;
    size_t seeks = 0;
    size_t bytesRequested = 0;

    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* client = reinterpret_cast<CountingClient*>(handle);
        const auto size = static_cast<int64_t>(client->bytes.size());
        switch (op) {
            case ORV_OP_OPEN: return handle;
            case ORV_OP_READ: {
                ++client->reads;
                if (count <= 0) return 0;
                client->bytesRequested += static_cast<size_t>(count);
                if (client->position >= size) return 0;
                const int64_t n = std::min<int64_t>(count, size - client->position);
                std::memcpy(buffer, client->bytes.data() + client->position,
                            static_cast<size_t>(n));
                client->position += n;
                return static_cast<intptr_t>(n);
            }
            case ORV_OP_SEEK: {
                ++client->seeks;
                if (count < 0 || count > 2) return -1;
                const int64_t base = count == 1 ? client->position : count == 2 ? size : 0;
                const int64_t target = base + *static_cast<const int32_t*>(buffer);
                if (target < 0) return -1;
                client->position = target;
                return static_cast<intptr_t>(target);
            }
            default: return 0;
        }
    }
};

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
    CountingClient client;
    client.bytes = content;
    Measured measured;
    orvtest::AllocationCountsReset();
    measured.answer =
        ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(&client), &CountingClient::Callback);
    measured.memory = orvtest::AllocationCountsNow();
    measured.reads = client.reads;
    measured.seeks = client.seeks;
    measured.bytesRequested = client.bytesRequested;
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
    // The counts see the library's own allocations: a file stream's window.
    EXPECT_GE(file.memory.peakBytes, 12288u) << name;
    // Every detector of the default list together asks for no more than a
    // few dozen passes over the input.
    EXPECT_LE(callback.bytesRequested, 64 * content.size() + 256 * 1024) << name;
    EXPECT_LE(callback.reads + callback.seeks, OperationsAllowed(content.size())) << name;
}

// ---------------------------------------------------------------------------
// Heads that make the walkers take every step that 2000 bytes allow.

// The unit over and over, cut at total bytes.
std::string Repeat(const std::string& unit, size_t total) {
    std::string out;
    while (out.size() < total) out += unit;
    out.resize(total);
    return out;
}

struct WalkerCase {
    std::string name;
    orv::DetectorFn detector;
    std::string head;
};

std::vector<WalkerCase> WalkerCases() {
    std::vector<WalkerCase> cases;
    // DXF: comment pairs to the end, one group code converted per pair; and
    // lines of 133 characters, the longest that still count.
    cases.push_back({"dxf comment pairs", orv::DetectDxf, Repeat("999\r\nc\r\n", 2000)});
    cases.push_back(
        {"dxf longest lines", orv::DetectDxf, Repeat(std::string(132, ' ') + "0\r\n", 2000)});
    // IGES: a start section that runs to the end of the head.
    {
        std::string records;
        for (int k = 1; records.size() + 82 <= 2000; ++k) {
            char record[96];
            std::snprintf(record, sizeof record, "%-72sS%7d\r\n", "start", k);
            records += record;
        }
        cases.push_back({"iges start section", orv::DetectIges, Repeat(records, records.size())});
    }
    // Markup: white space up to the last bytes, then a header cut short.
    cases.push_back(
        {"markup blank lines", orv::DetectOpsMarkup, Repeat("\r\n \t", 1994) + "<!OPS,"});
    // XBM: a comment with no second slash, and fourteen overlong tokens.
    cases.push_back({"xbm open comment", orv::DetectXbm, "/" + Repeat("*", 1999)});
    cases.push_back(
        {"xbm long tokens", orv::DetectXbm, Repeat("#define" + std::string(130, 'x') + " ", 2000)});
    // CGM: BEGIN METAFILE and no-op elements to the end of the head.
    cases.push_back({"cgm no-op run", orv::DetectCgm,
                     std::string("\x00\x20", 2) + Repeat(std::string("\x00\x00", 2), 1998)});
    // HP-GL: commands with parameters, escapes that search ahead, and a label
    // that never ends.
    cases.push_back({"hpgl commands", orv::DetectHpgl, Repeat("PA1,2,3,4;PD;SM*;DT#;", 2000)});
    cases.push_back(
        {"hpgl escapes", orv::DetectHpgl, Repeat("\x1B*r1A\x1B.@123:\x1B%-1B\x1B.)", 2000)});
    cases.push_back({"hpgl endless label", orv::DetectHpgl, "LB" + Repeat("text ", 1998)});
    // NAPLPS: framed, then point lists and records that run to the end.
    cases.push_back({"naplps point lists", orv::DetectNaplps,
                     std::string("\x91\x01\x04\x00\x0E\x28", 6) + Repeat("\x40\x41\x42", 1994)});
    cases.push_back({"naplps records", orv::DetectNaplps,
                     Repeat(std::string("\x91\x01\x08\x00"
                                        "abcd\x1B\x38\x40\x40\x40",
                                        13),
                            2000)});
    // XPM: one token of 2000 bytes.
    cases.push_back({"xpm one token", orv::DetectXpm, Repeat("/*XPM", 2000)});
    return cases;
}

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

// ---------------------------------------------------------------------------
// Compound documents whose counts, chains and links are hostile.

using orvtest::CompoundBuilder;
using orvtest::CompoundImage;
using orvtest::kCfbEndOfChain;
using orvtest::kCfbFree;

// A document with the streams that the detectors of the default list look
// for, small ones in the mini stream and a large one in regular sectors.
CompoundBuilder DetectorStreams() {
    CompoundBuilder builder;
    builder.AddStream("PowerPoint Document", orvtest::PatternBytes(700, 1));
    builder.AddStream("VisioDocument", orvtest::PatternBytes(6000, 2));
    builder.AddStream("\x05SummaryInformation", orvtest::PatternBytes(300, 3));
    builder.AddStream("Current User", orvtest::PatternBytes(90, 4));
    return builder;
}

struct CompoundCase {
    std::string name;
    Bytes bytes;
};

std::vector<CompoundCase> CompoundCases() {
    std::vector<CompoundCase> cases;
    const auto damaged = [&](const std::string& name, auto damage,
                             CompoundBuilder builder = DetectorStreams()) {
        CompoundImage image = builder.Build();
        damage(image);
        cases.push_back({name, image.bytes});
    };
    damaged("fat sector count far beyond the file",
            [](CompoundImage& image) { image.SetHeader32(44, 0x00800000); });
    damaged("fat sector count of all ones",
            [](CompoundImage& image) { image.SetHeader32(44, 0xFFFFFFFF); });
    damaged("mini fat sector count far beyond the file",
            [](CompoundImage& image) { image.SetHeader32(64, 0x00800000); });
    damaged("difat count of all ones, chain to itself", [](CompoundImage& image) {
        image.SetHeader32(72, 0xFFFFFFFF);
        image.SetHeader32(68, image.fatSectors.front());
    });
    damaged("directory chain cycle", [](CompoundImage& image) {
        image.SetFat(image.directorySectors.back(), image.directorySectors.front());
    });
    damaged("directory chain through itself", [](CompoundImage& image) {
        image.SetFat(image.directorySectors.front(), image.directorySectors.front());
    });
    damaged("large stream chain cycle", [](CompoundImage& image) {
        for (const CompoundImage::Entry& entry : image.entries) {
            if (!entry.inMiniStream && entry.sectors.size() > 1) {
                image.SetFat(entry.sectors.back(), entry.sectors.front());
            }
        }
    });
    damaged("mini stream chain cycle", [](CompoundImage& image) {
        for (const CompoundImage::Entry& entry : image.entries) {
            if (entry.inMiniStream && entry.sectors.size() > 1) {
                image.SetMiniFat(entry.sectors.back(), entry.sectors.front());
            }
        }
        image.SetFat(image.miniStreamSectors.back(), image.miniStreamSectors.front());
    });
    damaged("sibling links in a cycle", [](CompoundImage& image) {
        for (uint32_t e = 1; e < image.entries.size(); ++e) {
            image.SetSiblings(e, e, e + 1 < image.entries.size() ? e + 1 : 1);
        }
    });
    damaged("start sectors at end of chain and free", [](CompoundImage& image) {
        image.SetEntry32(0, 116, kCfbFree);
        for (uint32_t e = 1; e < image.entries.size(); ++e) {
            image.SetEntry32(e, 116, e % 2 == 0 ? kCfbEndOfChain : kCfbFree);
        }
    });
    damaged("sizes of all ones", [](CompoundImage& image) {
        for (uint32_t e = 0; e < image.entries.size(); ++e) image.SetEntry32(e, 120, 0xFFFFFFFF);
    });
    {
        // A tree as deep as its entries are many: each entry the left
        // sibling of the one before.
        CompoundBuilder deep = DetectorStreams();
        deep.siblings = orvtest::CfbSiblings::kLeftChain;
        for (int k = 0; k < 2000; ++k) deep.AddStream("deep " + std::to_string(k), {});
        damaged(
            "a sibling tree 2000 deep", [](CompoundImage&) {}, deep);
    }
    return cases;
}

TEST(BoundedResources, HostileCompoundDocuments) {
    for (const CompoundCase& test : CompoundCases()) {
        ExpectBoundedInEveryMode(test.name, test.bytes);
    }
}

// A directory of 40,000 entries in one sibling chain, about 5 MB: every lookup
// of a name that is not there visits them all. Locating an entry no longer
// walks the directory chain from its first sector, so the work is linear in
// the entries (the benchmark shows the time).
TEST(BoundedResources, LongSiblingChainIsReadOnceOverPerLookup) {
    CompoundBuilder builder = DetectorStreams();
    builder.siblings = orvtest::CfbSiblings::kRightChain;
    for (int k = 0; k < 40000; ++k) builder.AddStream("entry " + std::to_string(k), {});
    const Bytes bytes = builder.Build().bytes;
    ASSERT_GT(bytes.size(), 5000000u);
    ExpectBoundedInEveryMode("40,000 entries in one chain", bytes);
}

}  // namespace
