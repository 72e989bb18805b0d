#include "support/hostile_inputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <system_error>

namespace orvtest {

namespace {

// The pieces one after another. (Built by appending: g++ 12 at -O3 warns
// falsely about a string literal added to a string.)
std::string Cat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

std::string Numbered(std::string_view stem, int k) { return Cat({stem, std::to_string(k)}); }

// The unit over and over, cut at total bytes.
std::string Repeat(const std::string& unit, size_t total) {
    std::string out;
    while (out.size() < total) out += unit;
    out.resize(total);
    return out;
}

}  // namespace

std::vector<WalkerCase> WalkerCases() {
    std::vector<WalkerCase> cases;
    // DXF: comment pairs to the end, one group code converted per pair; and
    // lines of 133 characters, the longest that still count.
    cases.push_back({"dxf comment pairs", orv::DetectDxf, Repeat("999\r\nc\r\n", 2000)});
    cases.push_back(
        {"dxf longest lines", orv::DetectDxf, Repeat(Cat({std::string(132, ' '), "0\r\n"}), 2000)});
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
        {"markup blank lines", orv::DetectOpsMarkup, Cat({Repeat("\r\n \t", 1994), "<!OPS,"})});
    // XBM: a comment with no second slash, and fourteen overlong tokens.
    cases.push_back({"xbm open comment", orv::DetectXbm, Cat({"/", Repeat("*", 1999)})});
    cases.push_back({"xbm long tokens", orv::DetectXbm,
                     Repeat(Cat({"#define", std::string(130, 'x'), " "}), 2000)});
    // CGM: BEGIN METAFILE and no-op elements to the end of the head.
    cases.push_back(
        {"cgm no-op run", orv::DetectCgm,
         Cat({std::string_view("\x00\x20", 2), Repeat(std::string("\x00\x00", 2), 1998)})});
    // HP-GL: commands with parameters, escapes that search ahead, and a label
    // that never ends.
    cases.push_back({"hpgl commands", orv::DetectHpgl, Repeat("PA1,2,3,4;PD;SM*;DT#;", 2000)});
    cases.push_back(
        {"hpgl escapes", orv::DetectHpgl, Repeat("\x1B*r1A\x1B.@123:\x1B%-1B\x1B.)", 2000)});
    cases.push_back({"hpgl endless label", orv::DetectHpgl, Cat({"LB", Repeat("text ", 1998)})});
    // NAPLPS: framed, then point lists and records that run to the end.
    cases.push_back(
        {"naplps point lists", orv::DetectNaplps,
         Cat({std::string_view("\x91\x01\x04\x00\x0E\x28", 6), Repeat("\x40\x41\x42", 1994)})});
    cases.push_back({"naplps records", orv::DetectNaplps,
                     Repeat(std::string("\x91\x01\x08\x00"
                                        "abcd\x1B\x38\x40\x40\x40",
                                        13),
                            2000)});
    // XPM: one token of 2000 bytes.
    cases.push_back({"xpm one token", orv::DetectXpm, Repeat("/*XPM", 2000)});
    return cases;
}

// A document with the streams that the detectors of the default list look
// for, small ones in the mini stream and a large one in regular sectors.
CompoundBuilder DetectorStreams() {
    CompoundBuilder builder;
    builder.AddStream("PowerPoint Document", PatternBytes(700, 1));
    builder.AddStream("VisioDocument", PatternBytes(6000, 2));
    builder.AddStream("\x05SummaryInformation", PatternBytes(300, 3));
    builder.AddStream("Current User", PatternBytes(90, 4));
    return builder;
}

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
        deep.siblings = CfbSiblings::kLeftChain;
        for (int k = 0; k < 2000; ++k) deep.AddStream(Numbered("deep ", k), {});
        damaged(
            "a sibling tree 2000 deep", [](CompoundImage&) {}, deep);
    }
    return cases;
}

Bytes LongSiblingChain(int entries) {
    CompoundBuilder builder = DetectorStreams();
    builder.siblings = CfbSiblings::kRightChain;
    for (int k = 0; k < entries; ++k) builder.AddStream(Numbered("entry ", k), {});
    return builder.Build().bytes;
}

CompoundImage ManyRecipientsMessage() {
    CompoundBuilder builder;
    builder.scatterSectors = true;
    auto small = [](int k) { return PatternBytes(40 + static_cast<size_t>(k * 37 % 240), 1); };
    for (int k = 0; k < 40; ++k) builder.AddStream(Numbered("property ", k), small(k));
    for (int r = 0; r < 650; ++r) {
        const uint32_t recipient = builder.AddStorage(Numbered("recipient ", r));
        for (int k = 0; k < 8; ++k) {
            builder.AddStream(Numbered("property ", k), small(r * 8 + k), recipient);
        }
    }
    for (int a = 0; a < 35; ++a) {
        const uint32_t attachment = builder.AddStorage(Numbered("attachment ", a));
        builder.AddStream("data", PatternBytes(55000, static_cast<uint8_t>(a)), attachment);
        for (int k = 0; k < 3; ++k) {
            builder.AddStream(Numbered("property ", k), small(a * 3 + k), attachment);
        }
    }
    return builder.Build();
}

CompoundImage ManyStreamsDocument() {
    CompoundBuilder builder;
    builder.scatterSectors = true;
    for (int k = 0; k < 6000; ++k) {
        builder.AddStream(Numbered("stream ", k), PatternBytes(100 + static_cast<size_t>(k % 200)));
    }
    for (int k = 0; k < 30; ++k) {
        builder.AddStream(Numbered("large ", k), PatternBytes(50000, static_cast<uint8_t>(k)));
    }
    return builder.Build();
}

namespace {

// The 76-byte header record with the checks passed, and the counts given.
struct ClaimHeader {
    uint32_t fatSectors = 0;
    uint32_t firstDirectory = 0;
    uint32_t firstMiniFat = kCfbEndOfChain;
    uint32_t miniFatSectors = 0;
    uint32_t firstDifat = kCfbEndOfChain;
    uint32_t difatSectors = 0;
};

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = static_cast<uint8_t>(value >> (8 * k));
}

Bytes ClaimBytes(const ClaimHeader& fields, size_t length) {
    Bytes bytes(length, 0);
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), bytes.begin());
    bytes[24] = 0x3E;
    bytes[26] = 3;
    bytes[28] = 0xFE;
    bytes[29] = 0xFF;
    bytes[30] = 9;
    bytes[32] = 6;
    Put32(bytes, 44, fields.fatSectors);
    Put32(bytes, 48, fields.firstDirectory);
    Put32(bytes, 56, 4096);
    Put32(bytes, 60, fields.firstMiniFat);
    Put32(bytes, 64, fields.miniFatSectors);
    Put32(bytes, 68, fields.firstDifat);
    Put32(bytes, 72, fields.difatSectors);
    bytes.resize(length);
    return bytes;
}

// A directory entry of the root storage at offset at, with its data's start
// and size.
void PutRoot(Bytes& bytes, size_t at, uint32_t start, uint32_t size) {
    const std::string name = "Root Entry";
    if (bytes.size() < at + 128) bytes.resize(at + 128, 0);
    for (size_t k = 0; k < name.size(); ++k) bytes[at + 2 * k] = static_cast<uint8_t>(name[k]);
    bytes[at + 64] = static_cast<uint8_t>(2 * (name.size() + 1));
    bytes[at + 66] = 5;
    Put32(bytes, at + 68, kCfbFree);
    Put32(bytes, at + 72, kCfbFree);
    Put32(bytes, at + 76, kCfbFree);
    Put32(bytes, at + 116, start);
    Put32(bytes, at + 120, size);
}

}  // namespace

std::vector<CompoundCase> ClaimingCases(uint32_t claimedSize) {
    // As many sectors as the input claims to have: the most FAT (or mini FAT)
    // sectors that a count bounded by the input's size lets through.
    const uint32_t sectors = claimedSize / 512;
    std::vector<CompoundCase> cases;
    {
        // The header alone, cut short inside the DIFAT entries: the FAT
        // sectors all lie at sector 0, which the input does not hold.
        ClaimHeader fields;
        fields.fatSectors = sectors;
        cases.push_back({"fat of the claimed size in the header alone", ClaimBytes(fields, 105)});
    }
    {
        // 109 distinct FAT sectors listed, the rest missing (read as sector 0).
        ClaimHeader fields;
        fields.fatSectors = sectors;
        Bytes bytes = ClaimBytes(fields, 520);
        for (uint32_t k = 0; k < 109; ++k) Put32(bytes, 76 + 4 * size_t{k}, 2 + k);
        cases.push_back({"fat of the claimed size with 109 sectors listed", bytes});
    }
    {
        // A DIFAT chain that starts at sector 0 and links to itself.
        ClaimHeader fields;
        fields.fatSectors = sectors;
        fields.firstDifat = 0;
        fields.difatSectors = 0xFFFFFFFF;
        cases.push_back(
            {"fat of the claimed size with a difat chain to itself", ClaimBytes(fields, 512)});
    }
    {
        // One FAT sector, at sector 0; a mini FAT of the claimed size from
        // there, along a chain of zeros.
        ClaimHeader fields;
        fields.fatSectors = 1;
        fields.firstMiniFat = 0;
        fields.miniFatSectors = sectors;
        cases.push_back({"mini fat of the claimed size", ClaimBytes(fields, 600)});
    }
    {
        // Both tables at half the claimed size.
        ClaimHeader fields;
        fields.fatSectors = sectors / 2;
        fields.firstMiniFat = 0;
        fields.miniFatSectors = sectors / 2;
        cases.push_back(
            {"fat and mini fat of half the claimed size each", ClaimBytes(fields, 300)});
    }
    {
        // The directory starts at sector 1, whose FAT entry links to itself;
        // the rest of the FAT is zeros, so every chain loops.
        ClaimHeader fields;
        fields.fatSectors = sectors;
        fields.firstDirectory = 1;
        Bytes bytes = ClaimBytes(fields, 516 + 4);
        Put32(bytes, 512 + 4, 1);
        cases.push_back({"directory chain around a cyclic fat", bytes});
    }
    {
        // A root entry that the open finds (the directory and the FAT share
        // sector 0), whose mini stream is as large as the input, with a mini
        // FAT of the claimed size.
        ClaimHeader fields;
        fields.fatSectors = 1;
        fields.firstDirectory = 0;
        fields.firstMiniFat = 0;
        fields.miniFatSectors = sectors;
        Bytes bytes = ClaimBytes(fields, 512);
        PutRoot(bytes, 512, 0, claimedSize);
        bytes.resize(831, 0);
        cases.push_back({"root and mini fat of the claimed size", bytes});
    }
    return cases;
}

intptr_t ORV_CALL ClaimingClient::Callback(intptr_t handle, int32_t op, void* buffer,
                                           int32_t count) {
    auto* client = reinterpret_cast<ClaimingClient*>(handle);
    const auto held = static_cast<int64_t>(client->bytes.size());
    switch (op) {
        case ORV_OP_OPEN: return handle;
        case ORV_OP_READ: {
            ++client->reads;
            if (client->position == 0 && count == 8) ++client->signatureReads;
            const int64_t end = client->zeros ? client->claimed : held;
            if (count <= 0 || client->position >= end) return 0;
            const int64_t n = std::min<int64_t>(count, end - client->position);
            std::memset(buffer, 0, static_cast<size_t>(n));
            if (client->position < held) {
                std::memcpy(buffer, client->bytes.data() + client->position,
                            static_cast<size_t>(std::min(n, held - client->position)));
            }
            client->position += n;
            return static_cast<intptr_t>(n);
        }
        case ORV_OP_SEEK: {
            ++client->seeks;
            const int64_t base = count == 1 ? client->position : count == 2 ? client->claimed : 0;
            const int64_t target = base + *static_cast<const int32_t*>(buffer);
            if (count < 0 || count > 2 || target < 0 || target > INT32_MAX) return -1;
            client->position = target;
            return static_cast<intptr_t>(target);
        }
        default: return 0;
    }
}

SparseFile::SparseFile(const Bytes& bytes, uint64_t size) : file_(bytes) {
    std::error_code error;
    std::filesystem::resize_file(file_.path(), size, error);
    valid_ = !error;
}

PaddedBlock::PaddedBlock(const Bytes& bytes, uint64_t size) {
    if (size < bytes.size() || size >= SIZE_MAX) return;
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(size) + 1);
    if (handle_ == nullptr) return;
    auto* block = static_cast<uint8_t*>(GlobalLock(handle_));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    block[size] = 0xFF;
    GlobalUnlock(handle_);
}

PaddedBlock::~PaddedBlock() {
    if (handle_ != nullptr) GlobalFree(handle_);
}

}  // namespace orvtest
