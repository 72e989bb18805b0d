#include "support/hostile_inputs.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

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

}  // namespace orvtest
