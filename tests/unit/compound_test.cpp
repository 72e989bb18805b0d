// The compound-document reader: header checks, the root and the lookup by
// name, reads and seeks of inner streams, and documents whose counts and
// sector numbers are hostile.
#include "compound/compound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "compound/compound_internal.h"
#include "support/cases.h"
#include "support/compound_builder.h"

namespace orv {
namespace {

using orvtest::Bytes;
using orvtest::CompoundBuilder;
using orvtest::CompoundImage;
using orvtest::InputMode;
using orvtest::PatternBytes;
using orvtest::StreamOver;

constexpr auto& kModes = orvtest::kAllModes;

// Reads up to count bytes of an inner stream and answers what arrived.
Bytes ReadSome(Stream* stream, int32_t count) {
    Bytes out(static_cast<size_t>(count));
    const int32_t got = StreamRead(stream, out.data(), count);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Whether the document opened and the name was found, and the bytes of the
// named stream as the reader delivers them in one mode.
struct Opened {
    bool opened = false;
    bool found = false;
    Bytes bytes;
};

Opened ReadNamed(const Bytes& document, InputMode mode, const char* name, int32_t chunk = 1000) {
    Opened result;
    StreamOver input(document, mode);
    CompoundFile* file = CompoundOpen(input.get());
    if (file == nullptr) return result;
    result.opened = true;
    if (Stream* stream = CompoundOpenStream(file, name)) {
        result.found = true;
        for (;;) {
            const Bytes piece = ReadSome(stream, chunk);
            result.bytes.insert(result.bytes.end(), piece.begin(), piece.end());
            if (piece.empty()) break;
        }
        StreamClose(stream);
    }
    CompoundClose(file);
    return result;
}

bool Opens(const Bytes& document, InputMode mode) {
    StreamOver input(document, mode);
    CompoundFile* file = CompoundOpen(input.get());
    CompoundClose(file);
    return file != nullptr;
}

// "S" and the number (appended, which keeps g++ 12's overlap warning quiet).
std::string Numbered(int k) {
    std::string name = "S";
    name.append(std::to_string(k));
    return name;
}

CompoundImage OneStream(const Bytes& data, bool reverse = false) {
    CompoundBuilder builder;
    builder.reverseSectors = reverse;
    builder.AddStream("Data", data);
    return builder.Build();
}

// ---------------------------------------------------------------------------
// Header checks

struct HeaderCase {
    const char* name;
    void (*damage)(CompoundImage&);
    bool opens;
};

class CompoundHeaderChecks : public testing::TestWithParam<HeaderCase> {};

TEST_P(CompoundHeaderChecks, OpenOrRefuse) {
    CompoundImage image = OneStream(PatternBytes(300));
    GetParam().damage(image);
    for (InputMode mode : kModes) {
        StreamOver input(image.bytes, mode);
        CompoundFile* file = CompoundOpen(input.get());
        EXPECT_EQ(file != nullptr, GetParam().opens) << orvtest::InputModeName(mode);
        // The input still reads as itself, either way.
        EXPECT_TRUE(orvtest::PresentsFromTheStart(input.get(), image.bytes))
            << orvtest::InputModeName(mode);
        CompoundClose(file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompoundHeaderChecks,
    testing::Values(
        HeaderCase{"valid", [](CompoundImage&) {}, true},
        HeaderCase{"75 bytes", [](CompoundImage& i) { i.bytes.resize(75); }, false},
        HeaderCase{"signature", [](CompoundImage& i) { i.bytes[7] = 0xE0; }, false},
        HeaderCase{"byte order FF FE", [](CompoundImage& i) { i.SetHeader16(28, 0xFEFF); }, false},
        HeaderCase{"sector shift 12", [](CompoundImage& i) { i.SetHeader16(30, 12); }, false},
        HeaderCase{"mini sector shift 7", [](CompoundImage& i) { i.SetHeader16(32, 7); }, false},
        HeaderCase{"cutoff 2048", [](CompoundImage& i) { i.SetHeader32(56, 2048); }, false},
        HeaderCase{"versions unchecked",
                   [](CompoundImage& i) {
                       i.SetHeader16(24, 0x1234);
                       i.SetHeader16(26, 0x0099);
                   },
                   true},
        HeaderCase{"no mini FAT sectors",
                   [](CompoundImage& i) {
                       i.SetHeader32(60, orvtest::kCfbEndOfChain);
                       i.SetHeader32(64, 0);
                   },
                   true},
        HeaderCase{"no root",
                   [](CompoundImage& i) {
                       i.SetEntry16(0, 66, 1);
                       i.SetEntry16(0, 0, 'X');
                   },
                   false}),
    orvtest::CaseName{});

TEST(CompoundOpen, RefusesVersion4WithItsLargeSectors) {
    CompoundBuilder builder;
    builder.header.majorVersion = 4;
    builder.header.sectorShift = 12;
    builder.AddStream("Data", PatternBytes(5000));
    const CompoundImage image = builder.Build();
    ASSERT_EQ(image.sectorSize, 4096u);
    for (InputMode mode : kModes) EXPECT_FALSE(Opens(image.bytes, mode));
}

TEST(CompoundOpen, RefusesAnInnerRecordAndRestoresRouting) {
    const CompoundImage image = OneStream(PatternBytes(300));
    StreamOver input(image.bytes, InputMode::kMemory);
    input.get()->compound.innerStream = 1;
    EXPECT_EQ(CompoundOpen(input.get()), nullptr);
    input.get()->compound.innerStream = 0;

    // A stream of a document opens as a document of its own.
    CompoundBuilder outer;
    outer.AddStream("Nested", image.bytes);
    StreamOver wrapper(outer.Build().bytes, InputMode::kFile);
    CompoundFile* file = CompoundOpen(wrapper.get());
    ASSERT_NE(file, nullptr);
    Stream* nested = CompoundOpenStream(file, "Nested");
    ASSERT_NE(nested, nullptr);
    CompoundFile* inner = CompoundOpen(nested);
    ASSERT_NE(inner, nullptr);
    Stream* data = CompoundOpenStream(inner, "Data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadSome(data, 1000), PatternBytes(300));
    StreamClose(data);
    CompoundClose(inner);
    StreamClose(nested);
    CompoundClose(file);
}

// Every compound-document detector of a call opens the input anew; the later
// opens answer the first one's document, which lives until the input stream
// is closed, however often it is closed before.
TEST(CompoundOpen, LaterOpensOfAStreamAnswerTheFirstOpensDocument) {
    CompoundBuilder builder;
    builder.AddStream("Data", PatternBytes(5000, 3));
    builder.AddStream("Small", PatternBytes(70, 4));
    const Bytes document = builder.Build().bytes;
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        StreamOver input(document, mode);
        CompoundFile* first = CompoundOpen(input.get());
        ASSERT_NE(first, nullptr);
        CompoundFile* second = CompoundOpen(input.get());
        EXPECT_EQ(first, second);
        Stream* small = CompoundOpenStream(first, "Small");
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(ReadSome(small, 100), PatternBytes(70, 4));
        StreamClose(small);
        CompoundClose(first);

        Stream* data = CompoundOpenStream(second, "Data");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(ReadSome(data, 6000), PatternBytes(5000, 3));
        StreamClose(data);
        EXPECT_EQ(CompoundOpenStream(second, "Missing"), nullptr);
        CompoundClose(second);

        // An inner record is still refused, kept document or not.
        input.get()->compound.innerStream = 1;
        EXPECT_EQ(CompoundOpen(input.get()), nullptr);
        input.get()->compound.innerStream = 0;
        CompoundFile* third = CompoundOpen(input.get());
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(ReadNamed(document, mode, "Small").bytes, PatternBytes(70, 4));
        CompoundClose(third);
    }
}

// Every entry that the directory chain holds is kept once read, however many
// there are: round after round, the lookups find the same entries.
TEST(CompoundLookup, ADirectoryOfManyEntriesIsSearchedWhole) {
    auto name = [](const char* prefix, int k) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%d", prefix, k);
        return std::string(text);
    };
    CompoundBuilder builder;
    for (int k = 0; k < 1100; ++k) {
        builder.AddStream(name("S", k), PatternBytes(8, static_cast<uint8_t>(k)));
    }
    const Bytes document = builder.Build().bytes;
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        StreamOver input(document, mode);
        CompoundFile* file = CompoundOpen(input.get());
        ASSERT_NE(file, nullptr);
        for (int round = 0; round < 2; ++round) {
            for (int k : {0, 511, 1022, 1023, 1024, 1099}) {
                Stream* stream = CompoundOpenStream(file, name("s", k).c_str());
                ASSERT_NE(stream, nullptr) << k;
                EXPECT_EQ(ReadSome(stream, 100), PatternBytes(8, static_cast<uint8_t>(k))) << k;
                StreamClose(stream);
            }
            EXPECT_EQ(CompoundOpenStream(file, "S1100"), nullptr);
        }
        CompoundClose(file);
    }
}

// ---------------------------------------------------------------------------
// The root and the lookup by name

TEST(CompoundRoot, Entry0ByTypeOrByName) {
    struct Root {
        std::string name;
        uint8_t type;
        bool opens;
    };
    for (const Root& root : {Root{"Anything", 5, true}, Root{"rOOT eNTRY", 1, true},
                             Root{"Root Entry", 5, true}, Root{"Other", 1, false}}) {
        CompoundBuilder builder;
        builder.rootName = root.name;
        builder.rootType = root.type;
        builder.AddStream("Data", PatternBytes(10));
        EXPECT_EQ(Opens(builder.Build().bytes, InputMode::kMemory), root.opens) << root.name;
    }
}

TEST(CompoundLookup, NamesUnderTheRootOnly) {
    CompoundBuilder builder;
    builder.AddStream("VisioDocument", PatternBytes(20, 1));
    builder.AddStream("\x05SummaryInformation", PatternBytes(30, 2));
    const uint32_t storage = builder.AddStorage("Storage");
    builder.AddStream("Hidden", PatternBytes(40, 3), storage);
    builder.AddStream(std::string(31, 'L'), PatternBytes(50, 4));  // name length 64
    const Bytes document = builder.Build().bytes;

    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        EXPECT_EQ(ReadNamed(document, mode, "visiodocument").bytes, PatternBytes(20, 1));
        EXPECT_EQ(ReadNamed(document, mode, "\x05summaryinformation").bytes, PatternBytes(30, 2));
        EXPECT_EQ(ReadNamed(document, mode, std::string(31, 'l').c_str()).bytes,
                  PatternBytes(50, 4));
        EXPECT_FALSE(ReadNamed(document, mode, "Hidden").found);  // inside a sub-storage
        EXPECT_FALSE(ReadNamed(document, mode, "SummaryInformation").found);
        EXPECT_FALSE(ReadNamed(document, mode, "Visio").found);
        EXPECT_FALSE(ReadNamed(document, mode, "Root Entry").found);
        // A storage is found by its name, and reads as empty.
        const Opened found = ReadNamed(document, mode, "STORAGE");
        EXPECT_TRUE(found.found);
        EXPECT_TRUE(found.bytes.empty());
    }
}

TEST(CompoundLookup, RootWithoutChildrenFindsNothing) {
    const Bytes document = CompoundBuilder().Build().bytes;
    const Opened result = ReadNamed(document, InputMode::kMemory, "Anything");
    EXPECT_TRUE(result.opened);
    EXPECT_FALSE(result.found);
}

TEST(CompoundLookup, NameLengthAbove64HidesTheEntryAndItsSiblings) {
    CompoundBuilder builder;
    builder.siblings = orvtest::CfbSiblings::kRightChain;
    const uint32_t first = builder.AddStream("First", PatternBytes(10));
    builder.AddStream("Second", PatternBytes(20));
    CompoundImage image = builder.Build();
    EXPECT_TRUE(ReadNamed(image.bytes, InputMode::kMemory, "Second").found);
    image.SetNameLength(first, 66);
    EXPECT_FALSE(ReadNamed(image.bytes, InputMode::kMemory, "First").found);
    EXPECT_FALSE(ReadNamed(image.bytes, InputMode::kMemory, "Second").found);
}

TEST(CompoundLookup, LeftSubtreeBeforeRightAndDeepTrees) {
    // Two entries of one name: the one in the left subtree is found.
    CompoundBuilder builder;
    const uint32_t top = builder.AddStream("Top", PatternBytes(10, 1));
    const uint32_t left = builder.AddStream("Twin", PatternBytes(10, 2));
    const uint32_t right = builder.AddStream("Twin", PatternBytes(10, 3));
    CompoundImage image = builder.Build();
    image.SetEntry32(0, 76, top);
    image.SetSiblings(top, left, right);
    image.SetSiblings(left, orvtest::kCfbFree, orvtest::kCfbFree);
    image.SetSiblings(right, orvtest::kCfbFree, orvtest::kCfbFree);
    EXPECT_EQ(ReadNamed(image.bytes, InputMode::kMemory, "Twin").bytes, PatternBytes(10, 2));

    // A sibling chain thousands of entries deep.
    CompoundBuilder deep;
    deep.siblings = orvtest::CfbSiblings::kLeftChain;
    for (int k = 0; k < 3000; ++k) deep.AddStream(Numbered(k), PatternBytes(1));
    const Bytes document = deep.Build().bytes;
    EXPECT_TRUE(ReadNamed(document, InputMode::kFile, "S2999").found);
    EXPECT_FALSE(ReadNamed(document, InputMode::kFile, "S3000").found);
}

// The lookups of a call go on with the search where the one before stopped.
// In whatever order a document is asked for names, each lookup finds what
// the same lookup on a freshly opened document finds: the first of two
// entries of one name, names in other letter case, nothing for a name that
// is not there or lies in a sub-storage, and nothing behind an entry whose
// name is too long, in trees of every shape and with sibling links in a cycle.
// (K258499 and K1124650 have the same key, the hash by which the entries
// already visited are looked through first.)
TEST(CompoundLookup, LookupsInAnyOrderFindWhatAFreshLookupFinds) {
    struct Shape {
        const char* name;
        orvtest::CfbSiblings siblings;
        int damage;  // 0 none, 1 a cycle of sibling links, 2 a name length of 66
    };
    const Shape shapes[] = {{"balanced", orvtest::CfbSiblings::kBalanced, 0},
                            {"right chain", orvtest::CfbSiblings::kRightChain, 0},
                            {"left chain", orvtest::CfbSiblings::kLeftChain, 0},
                            {"cycle", orvtest::CfbSiblings::kRightChain, 1},
                            {"long name", orvtest::CfbSiblings::kBalanced, 2}};
    std::vector<std::string> names;
    for (int k = 0; k < 40; k += 3) names.push_back(Numbered(k));
    for (const char* name : {"s7", "S7", "Twin", "TWIN", "Hidden", "Storage", "Missing", "S40",
                             "K258499", "k1124650"}) {
        names.push_back(name);
    }
    for (const Shape& shape : shapes) {
        CompoundBuilder builder;
        builder.siblings = shape.siblings;
        for (int k = 0; k < 40; ++k) {
            builder.AddStream(Numbered(k), PatternBytes(10 + static_cast<size_t>(k), 1));
            if (k == 20) builder.AddStream("Twin", PatternBytes(5, 2));
        }
        builder.AddStream("Twin", PatternBytes(6, 3));
        builder.AddStream("S7", PatternBytes(7, 4));
        builder.AddStream("K258499", PatternBytes(9, 6));
        builder.AddStream("K1124650", PatternBytes(11, 7));
        builder.AddStream("Hidden", PatternBytes(8, 5), builder.AddStorage("Storage"));
        CompoundImage image = builder.Build();
        if (shape.damage == 1) image.SetSiblings(30, 10, 5);
        if (shape.damage == 2) image.SetNameLength(image.entries[0].child, 66);

        std::vector<Opened> fresh;
        for (const std::string& name : names) {
            fresh.push_back(ReadNamed(image.bytes, InputMode::kMemory, name.c_str()));
        }
        std::vector<size_t> forward(names.size());
        for (size_t k = 0; k < forward.size(); ++k) forward[k] = k;
        std::vector<size_t> backward(forward.rbegin(), forward.rend());
        std::vector<size_t> mixed;
        for (size_t k = 0; k < forward.size(); ++k) mixed.push_back(k * 7 % forward.size());
        for (InputMode mode : kModes) {
            for (const auto& order : {forward, backward, mixed}) {
                SCOPED_TRACE(std::string(shape.name) + ", " + orvtest::InputModeName(mode));
                StreamOver input(image.bytes, mode);
                CompoundFile* file = CompoundOpen(input.get());
                ASSERT_NE(file, nullptr);
                for (const size_t k : order) {
                    Stream* stream = CompoundOpenStream(file, names[k].c_str());
                    EXPECT_EQ(stream != nullptr, fresh[k].found) << names[k];
                    if (stream == nullptr) continue;
                    EXPECT_EQ(ReadSome(stream, 100), fresh[k].bytes) << names[k];
                    StreamClose(stream);
                }
                CompoundClose(file);
            }
        }
    }
}

// Where the stream reads from a window, a directory entry's 126 bytes are
// decoded in one piece: the record is the one that the record codec reads.
TEST(CompoundLookup, AnEntryDecodedFromItsBytesIsTheCodecsRecord) {
    for (const uint8_t seed : {0, 1, 0x80, 0xFF}) {
        Bytes bytes(kDirectoryEntryBytes);
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<uint8_t>(seed ^ (k * 37 + 11));
        StreamOver input(bytes, InputMode::kMemory);
        DirectoryEntry read{};
        ASSERT_EQ(RecordRead(input.get(), kDirectoryEntryLayout, &read), 1);
        DirectoryEntry decoded;
        std::memset(&decoded, 0xA5, sizeof decoded);
        DirectoryEntryDecode(bytes.data(), decoded);
        EXPECT_EQ(std::memcmp(&read, &decoded, sizeof read), 0) << int{seed};
    }
}

TEST(CompoundLookup, SiblingCyclesEnd) {
    CompoundBuilder builder;
    builder.siblings = orvtest::CfbSiblings::kRightChain;
    const uint32_t a = builder.AddStream("A", PatternBytes(10));
    const uint32_t b = builder.AddStream("B", PatternBytes(10));
    const uint32_t c = builder.AddStream("C", PatternBytes(10));
    CompoundImage image = builder.Build();
    image.SetSiblings(a, a, b);  // a is its own left sibling
    image.SetSiblings(c, b, a);  // and c leads back to both
    for (InputMode mode : kModes) {
        EXPECT_TRUE(ReadNamed(image.bytes, mode, "C").found);
        EXPECT_FALSE(ReadNamed(image.bytes, mode, "Missing").found);
    }
}

TEST(CompoundLookup, CyclicDirectoryChainEnds) {
    CompoundBuilder builder;
    builder.siblings = orvtest::CfbSiblings::kRightChain;
    for (int k = 0; k < 10; ++k) builder.AddStream(Numbered(k), PatternBytes(1));
    CompoundImage image = builder.Build();
    ASSERT_GE(image.directorySectors.size(), 3u);
    image.SetFat(image.directorySectors[1], image.directorySectors[0]);
    for (InputMode mode : kModes) {
        EXPECT_TRUE(ReadNamed(image.bytes, mode, "S2").found);  // in the first sector
        EXPECT_FALSE(ReadNamed(image.bytes, mode, "S9").found);
    }
}

// ---------------------------------------------------------------------------
// Reads and seeks

struct ReadCase {
    const char* name;
    size_t size;
    bool inMiniStream;
};

class CompoundReads : public testing::TestWithParam<ReadCase> {};

TEST_P(CompoundReads, DeliverTheStreamInEveryMode) {
    const ReadCase& c = GetParam();
    const Bytes data = PatternBytes(c.size, 5);
    for (bool reverse : {false, true}) {
        CompoundBuilder builder;
        builder.reverseSectors = reverse;
        builder.AddStream("Before", PatternBytes(700, 1));  // other chains around it
        const uint32_t id = builder.AddStream("Data", data);
        builder.AddStream("After", PatternBytes(5000, 2));
        const CompoundImage image = builder.Build();
        ASSERT_EQ(image.entries[id].inMiniStream, c.inMiniStream);
        for (InputMode mode : kModes) {
            SCOPED_TRACE(std::string(orvtest::InputModeName(mode)) + (reverse ? " reversed" : ""));
            for (int32_t chunk : {1000, 37, 4096}) {
                const Opened result = ReadNamed(image.bytes, mode, "Data", chunk);
                ASSERT_TRUE(result.found);
                EXPECT_EQ(result.bytes, data) << "chunk " << chunk;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompoundReads,
                         testing::Values(ReadCase{"empty", 0, false}, ReadCase{"one byte", 1, true},
                                         ReadCase{"one mini sector", 64, true},
                                         ReadCase{"mini 700", 700, true},
                                         ReadCase{"mini 4095", 4095, true},
                                         ReadCase{"regular 4096", 4096, false},
                                         ReadCase{"regular 30000", 30000, false}),
                         orvtest::CaseName{});

TEST(CompoundRead, PiecesAcrossSectorBoundaries) {
    // Reversed numbering: no two consecutive sectors of a chain are adjacent.
    CompoundBuilder builder;
    builder.reverseSectors = true;
    const Bytes large = PatternBytes(5000, 7);
    const Bytes small = PatternBytes(4000, 8);
    builder.AddStream("Large", large);
    builder.AddStream("Small", small);
    const CompoundImage image = builder.Build();
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        StreamOver input(image.bytes, mode);
        CompoundFile* file = CompoundOpen(input.get());
        ASSERT_NE(file, nullptr);
        Stream* a = CompoundOpenStream(file, "Large");
        Stream* b = CompoundOpenStream(file, "Small");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Two streams of one file open at once, each with its own position.
        EXPECT_EQ(StreamSeek(a, 504, 0), 504);
        EXPECT_EQ(StreamSeek(b, 56, 0), 56);
        EXPECT_EQ(ReadSome(a, 16), Slice(large, 504, 16));
        EXPECT_EQ(ReadSome(b, 16), Slice(small, 56, 16));
        // 504 in the mini stream: the next mini sector lies in another sector.
        EXPECT_EQ(StreamSeek(b, 504, 0), 504);
        EXPECT_EQ(ReadSome(b, 16), Slice(small, 504, 16));
        EXPECT_EQ(ReadSome(a, 16), Slice(large, 520, 16));
        StreamClose(b);
        StreamClose(a);
        CompoundClose(file);
    }
}

TEST(CompoundSeek, ClampsToTheStream) {
    const Bytes data = PatternBytes(100, 4);
    const CompoundImage image = OneStream(data);
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        StreamOver input(image.bytes, mode);
        CompoundFile* file = CompoundOpen(input.get());
        ASSERT_NE(file, nullptr);
        Stream* s = CompoundOpenStream(file, "Data");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(StreamSeek(s, 4, 2), 96);
        EXPECT_EQ(StreamSeek(s, -4, 2), 100);
        EXPECT_EQ(StreamSeek(s, 10, 0), 10);
        EXPECT_EQ(StreamSeek(s, -20, 1), 0);
        EXPECT_EQ(StreamSeek(s, 200, 0), 100);
        EXPECT_TRUE(ReadSome(s, 10).empty());
        EXPECT_EQ(StreamSeek(s, 90, 0), 90);
        EXPECT_EQ(ReadSome(s, 50), Slice(data, 90, 10));  // more than remains
        EXPECT_EQ(StreamSeek(s, 0, 1), 100);
        EXPECT_EQ(StreamSeek(s, 20, 0), 20);
        EXPECT_EQ(ReadSome(s, 5), Slice(data, 20, 5));
        EXPECT_EQ(StreamSeek(s, 0, 3), -1);
        EXPECT_EQ(ReadSome(s, 5), Slice(data, 25, 5));  // where the last read ended
        StreamClose(s);
        CompoundClose(file);
    }
}

TEST(CompoundSeek, NeverAnswersAPositionBeyond32Bits) {
    // An entry may claim any 32-bit size. A position that a signed 32-bit
    // answer cannot hold is never answered: such a seek fails and leaves the
    // position where it was (once the end of a stream that claims 0xFFFFFFF0
    // bytes answered -16).
    const Bytes data = PatternBytes(5000, 6);
    for (const uint32_t claimed : {0x80000000u, 0x80000010u, 0xFFFFFFF0u}) {
        CompoundImage image = OneStream(data);
        image.SetEntry32(1, 120, claimed);
        for (InputMode mode : kModes) {
            SCOPED_TRACE(std::to_string(claimed) + " " + orvtest::InputModeName(mode));
            StreamOver input(image.bytes, mode);
            CompoundFile* file = CompoundOpen(input.get());
            ASSERT_NE(file, nullptr);
            Stream* s = CompoundOpenStream(file, "Data");
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(StreamSeek(s, 100, 0), 100);
            EXPECT_EQ(StreamSeek(s, 0, 2), -1);
            EXPECT_EQ(StreamSeek(s, -5, 2), -1);
            EXPECT_EQ(ReadSome(s, 8), Slice(data, 100, 8));  // from where it was
            EXPECT_EQ(StreamSeek(s, INT32_MAX, 0), INT32_MAX);
            EXPECT_EQ(StreamSeek(s, 1, 1), -1);
            EXPECT_EQ(StreamSeek(s, 0, 1), INT32_MAX);
            // Back from the end to the last position that 32 bits hold.
            const auto back = static_cast<int32_t>(claimed - uint32_t{INT32_MAX});
            EXPECT_EQ(StreamSeek(s, back - 1, 2), -1);
            EXPECT_EQ(StreamSeek(s, back, 2), INT32_MAX);
            StreamClose(s);
            CompoundClose(file);
        }
    }
}

TEST(CompoundOpenStream, RefusesRecordsThatAreNotUsable) {
    const CompoundImage image = OneStream(PatternBytes(10));
    StreamOver input(image.bytes, InputMode::kMemory);
    CompoundFile* file = CompoundOpen(input.get());
    ASSERT_NE(file, nullptr);
    // The record that a lookup reads through is no document.
    file->compound.innerStream = 1;
    EXPECT_EQ(CompoundOpenStream(file, "Data"), nullptr);
    file->compound.innerStream = 0;
    // Neither is the input itself, nor a stream of the document.
    EXPECT_EQ(CompoundOpenStream(input.get(), "Data"), nullptr);
    Stream* s = CompoundOpenStream(file, "Data");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CompoundOpenStream(s, "Data"), nullptr);
    EXPECT_EQ(ReadSome(s, 100), PatternBytes(10));
    StreamClose(s);
    CompoundClose(file);
}

TEST(CompoundOpen, MoreThan109FatSectorsUseTheDifat) {
    // The filler pushes the directory and the last stream past the sectors
    // that the header's 109 FAT sector numbers cover.
    CompoundBuilder builder;
    builder.AddStream("Filler", Bytes(110 * 128 * 512, 0x11));
    const Bytes tail = PatternBytes(6000, 6);
    const uint32_t id = builder.AddStream("Tail", tail);
    CompoundImage image = builder.Build();
    ASSERT_EQ(image.fatSectors.size(), 111u);
    ASSERT_EQ(image.difatSectors.size(), 1u);
    ASSERT_GT(image.entries[id].startSector, 109u * 128);
    for (InputMode mode : kModes) {
        EXPECT_EQ(ReadNamed(image.bytes, mode, "Tail", 4096).bytes, tail)
            << orvtest::InputModeName(mode);
    }
    // Without the DIFAT sector the rest of the FAT cannot be loaded.
    image.SetHeader32(68, orvtest::kCfbEndOfChain);
    EXPECT_FALSE(Opens(image.bytes, InputMode::kMemory));
}

// ---------------------------------------------------------------------------
// Hostile counts and sector numbers

TEST(CompoundHostile, TablesLargerThanTheInputAreRefused) {
    CompoundImage image = OneStream(PatternBytes(5000, 1));
    image.SetHeader32(44, 0x00100000);  // a FAT of 512 MB for a file of a few KB
    for (InputMode mode : kModes) EXPECT_FALSE(Opens(image.bytes, mode));
    image.SetHeader32(44, 0xFFFFFFFF);  // 512 x N wraps in 32 bits
    for (InputMode mode : kModes) EXPECT_FALSE(Opens(image.bytes, mode));
}

TEST(CompoundHostile, OversizedMiniFatLeavesSmallStreamsEmpty) {
    CompoundBuilder builder;
    builder.AddStream("Small", PatternBytes(100, 1));
    builder.AddStream("Large", PatternBytes(5000, 2));
    CompoundImage image = builder.Build();
    image.SetHeader32(64, 0x01000000);
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        const Opened small = ReadNamed(image.bytes, mode, "Small");
        EXPECT_TRUE(small.found);
        EXPECT_TRUE(small.bytes.empty());
        EXPECT_EQ(ReadNamed(image.bytes, mode, "Large").bytes, PatternBytes(5000, 2));
    }
}

TEST(CompoundHostile, BrokenMiniFatChainLeavesSmallStreamsEmpty) {
    CompoundBuilder builder;
    builder.AddStream("Small", PatternBytes(100, 1));
    CompoundImage image = builder.Build();
    image.SetHeader32(60, orvtest::kCfbEndOfChain);  // the count still says 1
    const Opened small = ReadNamed(image.bytes, InputMode::kFile, "Small");
    EXPECT_TRUE(small.found);
    EXPECT_TRUE(small.bytes.empty());
}

TEST(CompoundHostile, ChainEndsAtAnyNumberOutsideItsTable) {
    const Bytes data = PatternBytes(3000, 3);  // 47 mini sectors
    const Bytes large = PatternBytes(2000 + 4096, 4);
    for (uint32_t end : {orvtest::kCfbFree, orvtest::kCfbEndOfChain, 0x00100000u}) {
        CompoundBuilder builder;
        const uint32_t small = builder.AddStream("Small", data);
        const uint32_t big = builder.AddStream("Large", large);
        CompoundImage image = builder.Build();
        image.SetMiniFat(image.entries[small].sectors[1], end);
        image.SetFat(image.entries[big].sectors[2], end);
        for (InputMode mode : kModes) {
            SCOPED_TRACE(std::string(orvtest::InputModeName(mode)) + " " + std::to_string(end));
            EXPECT_EQ(ReadNamed(image.bytes, mode, "Small").bytes, Slice(data, 0, 128));
            EXPECT_EQ(ReadNamed(image.bytes, mode, "Large").bytes, Slice(large, 0, 1536));
        }
    }
}

TEST(CompoundHostile, StartSectorOutsideTheTableDeliversNothing) {
    // A free start sector would otherwise be read at file offset 0, the header.
    for (uint32_t start : {orvtest::kCfbFree, orvtest::kCfbEndOfChain}) {
        CompoundBuilder builder;
        const uint32_t small = builder.AddStream("Small", PatternBytes(100));
        const uint32_t large = builder.AddStream("Large", PatternBytes(5000));
        CompoundImage image = builder.Build();
        image.SetEntry32(small, 116, start);
        image.SetEntry32(large, 116, start);
        for (InputMode mode : kModes) {
            EXPECT_TRUE(ReadNamed(image.bytes, mode, "Small").bytes.empty());
            EXPECT_TRUE(ReadNamed(image.bytes, mode, "Large").bytes.empty());
        }
        // Nor may the root's mini stream chain.
        CompoundImage rootless = OneStream(PatternBytes(100));
        rootless.SetEntry32(0, 116, start);
        EXPECT_TRUE(ReadNamed(rootless.bytes, InputMode::kMemory, "Data").bytes.empty());
    }
}

TEST(CompoundHostile, CyclicChainsEndAfterAsManyStepsAsEntries) {
    CompoundBuilder builder;
    const uint32_t large = builder.AddStream("Large", PatternBytes(1024 + 4096, 1));
    const uint32_t small = builder.AddStream("Small", PatternBytes(128, 2));
    CompoundImage image = builder.Build();
    // Two sectors that lead to each other, and a size that asks for far more.
    image.SetFat(image.entries[large].sectors[1], image.entries[large].sectors[0]);
    image.SetEntry32(large, 120, 0x7FFFFFF0);
    image.SetMiniFat(image.entries[small].sectors[1], image.entries[small].sectors[0]);
    image.SetEntry32(small, 120, 4000);
    const uint32_t fatEntries = static_cast<uint32_t>(image.fatSectors.size()) * 128;
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        StreamOver input(image.bytes, mode);
        CompoundFile* file = CompoundOpen(input.get());
        ASSERT_NE(file, nullptr);
        Stream* s = CompoundOpenStream(file, "Large");
        ASSERT_NE(s, nullptr);
        const Bytes got = ReadSome(s, 4 << 20);
        EXPECT_EQ(got.size(), (fatEntries + 1) * 512u);
        // A position beyond what the walk may reach delivers nothing at once.
        EXPECT_EQ(StreamSeek(s, 0x10000000, 0), 0x10000000);
        EXPECT_TRUE(ReadSome(s, 16).empty());
        StreamClose(s);
        Stream* t = CompoundOpenStream(file, "Small");
        ASSERT_NE(t, nullptr);
        EXPECT_LE(ReadSome(t, 4000).size(), 4000u);
        StreamClose(t);
        CompoundClose(file);
    }
}

TEST(CompoundHostile, SectorBeyondTheInputIsNeverReadFromElsewhere) {
    // The second sector of the chain lies past the end of the file: the seek
    // there fails, and the read ends instead of taking bytes from wherever
    // the back end happened to be.
    const Bytes data = PatternBytes(5000, 9);
    CompoundImage image = OneStream(data);
    const uint32_t beyond = static_cast<uint32_t>(image.bytes.size() / 512) + 10;
    ASSERT_LT(beyond, image.fatSectors.size() * 128);
    image.SetFat(image.entries[1].sectors[0], beyond);
    for (InputMode mode : kModes) {
        EXPECT_EQ(ReadNamed(image.bytes, mode, "Data").bytes, Slice(data, 0, 512))
            << orvtest::InputModeName(mode);
    }
}

// ---------------------------------------------------------------------------
// Work bounded by what the input holds

// The FAT sector that the DIFAT lists twice holds the entries of both places,
// read once; a stream read across both places costs no more reads of it.
TEST(CompoundTables, AFatSectorListedTwiceIsReadOnce) {
    CompoundImage image = OneStream(PatternBytes(80 * 1024, 5));
    ASSERT_EQ(image.fatSectors.size(), 2u);
    image.SetHeader32(80, image.fatSectors[0]);  // the second DIFAT entry
    orvtest::CallbackClient log(image.bytes);
    Stream* input = orvtest::StreamThrough(log);
    CompoundFile* file = CompoundOpen(input);
    ASSERT_NE(file, nullptr);
    Stream* data = CompoundOpenStream(file, "Data");
    ASSERT_NE(data, nullptr);
    ReadSome(data, 100 * 1024);
    StreamClose(data);
    CompoundClose(file);
    StreamClose(input);
    const int64_t fatOffset = (int64_t{image.fatSectors[0]} + 1) * 512;
    EXPECT_EQ(log.ReadsAt(fatOffset, 512), 1u);
    EXPECT_EQ(log.ReadsAt((int64_t{image.fatSectors[1]} + 1) * 512, 512), 0u);
}

// A FAT sector that the DIFAT lists must lie in the input, as its read had to
// succeed, even where the input's sectors need fewer FAT sectors; the entries
// of those further FAT sectors are never read.
TEST(CompoundTables, FatSectorsBeyondWhatTheInputNeedsMustStillLieInIt) {
    CompoundImage image = OneStream(PatternBytes(5000, 6));
    ASSERT_EQ(image.fatSectors.size(), 1u);
    image.SetHeader32(44, 3);
    image.SetHeader32(80, image.fatSectors[0]);
    image.SetHeader32(84, image.directorySectors[0]);
    for (InputMode mode : kModes) {
        EXPECT_EQ(ReadNamed(image.bytes, mode, "Data").bytes, PatternBytes(5000, 6))
            << orvtest::InputModeName(mode);
    }
    image.SetHeader32(84, static_cast<uint32_t>(image.bytes.size() / 512));  // past the end
    for (InputMode mode : kModes) EXPECT_FALSE(Opens(image.bytes, mode));
}

// A document whose open fails is no document for the rest of the call: the
// later opens answer at once, without reading the input again. An inner
// record's refusal is not remembered.
TEST(CompoundOpen, AFailedOpenIsRemembered) {
    CompoundImage image = OneStream(PatternBytes(100, 7));
    image.SetHeader32(44, 0x00100000);  // more FAT sectors than the input holds
    orvtest::CallbackClient log(image.bytes);
    Stream* input = orvtest::StreamThrough(log);
    input->compound.innerStream = 1;
    EXPECT_EQ(CompoundOpen(input), nullptr);
    input->compound.innerStream = 0;
    EXPECT_EQ(CompoundOpen(input), nullptr);
    const size_t reads = log.reads.size();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(CompoundOpen(input), nullptr);
    EXPECT_EQ(log.reads.size(), reads);
    StreamClose(input);
}

// Every entry of a directory chain that comes back to its first sector lies
// on the loop: an entry number past the chain's sectors is the entry that its
// place repeats, found as that one.
TEST(CompoundLookup, EntriesOnALoopingDirectoryChainAreTheEntriesTheyRepeat) {
    CompoundBuilder builder;
    for (int k = 0; k < 6; ++k) builder.AddStream(Numbered(k), PatternBytes(40, uint8_t(k)));
    CompoundImage image = builder.Build();
    ASSERT_EQ(image.directorySectors.size(), 2u);
    image.SetFat(image.directorySectors[1], image.directorySectors[0]);
    // The root's child moves two sectors on along the loop: the same place.
    const uint32_t firstChild = image.entries[0].child;
    image.SetEntry32(0, 76, firstChild + 8);
    for (InputMode mode : kModes) {
        SCOPED_TRACE(orvtest::InputModeName(mode));
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(ReadNamed(image.bytes, mode, Numbered(k).c_str()).bytes,
                      PatternBytes(40, uint8_t(k)))
                << k;
        }
    }
}

}  // namespace
}  // namespace orv
