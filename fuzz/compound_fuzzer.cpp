// Compound documents built from the fuzz bytes. Mutating a whole document byte
// by byte rarely gets past the header checks and the table loads, so the fuzz
// bytes here are read as the fields of a document instead: header fields,
// FAT and DIFAT entries, directory entries (names, types, sibling and child
// links, start sectors, sizes) and the bytes of the streams. The document is
// then identified by the whole default walk, whose stream detectors open it
// through the compound reader.
//
// The document made from empty fuzz bytes is well formed: a root entry, FAT
// and directory sectors in place, every chain linear. Each fuzz value then
// bends one field, mostly within what the format allows and sometimes far out
// of it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compound/compound.h"
#include "fuzz_input.h"
#include "stream/stream.h"

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;

// Names that the stream detectors look up, and a few near misses.
const std::array<std::string, 20> kNames = {
    "PowerPoint Document",
    "Current User",
    "VisioDocument",
    "visiodocument",
    "\005SummaryInformation",
    "\005DocumentSummaryInformation",
    "\005Global Info",
    "PlotwiseDoc",
    "PP40",
    "PP97_DUALSTORAGE",
    "Bramblesquire_MAIN",
    "WordDocument",
    "Root Entry",
    "Data Object Store 000001",
    "Contents",
    "CONTENTS",
    "Pictures",
    "PowerPoint Documen",
    "\001CompObj",
    "",
};

void Put16(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    if (at + 2 > file.size()) return;
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    if (at + 4 > file.size()) return;
    for (int k = 0; k < 4; ++k)
        file[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
}

size_t SectorOffset(uint32_t sector) { return (size_t{sector} + 1) * 512; }

// A sector number or link: mostly inside the document, sometimes one of the
// special values or far outside.
uint32_t PickSector(orvfuzz::FuzzInput& in, uint32_t count) {
    const uint8_t pick = in.U8();
    switch (pick) {
        case 0xFF: return kFree;
        case 0xFE: return kEndOfChain;
        case 0xFD: return kFatSector;
        case 0xFC: return kDifatSector;
        case 0xFB: return in.U32();
        default: return pick % (count + 2);  // a little past the end too
    }
}

uint32_t PickCount(orvfuzz::FuzzInput& in, uint32_t usual) {
    const uint8_t pick = in.U8();
    if (pick < 0xF0) return usual;
    static constexpr std::array<uint32_t, 16> kOdd = {
        0,          1,          2,          108,        109,        110,        236,  237,
        0x00800000, 0x01000000, 0x007FFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10, 0x08000001};
    return kOdd[pick & 15];
}

struct Document {
    std::vector<uint8_t> file;
    uint32_t sectors = 0;
};

Document Build(orvfuzz::FuzzInput& in) {
    Document doc;
    // Sectors: FAT, directory, mini FAT, mini stream, DIFAT, then data.
    const uint32_t fatSectors = 1 + in.U8() % 2;
    const uint32_t dirSectors = 1 + in.U8() % 4;
    const uint32_t miniFatSectors = in.U8() % 2;
    const uint32_t miniStreamSectors = miniFatSectors == 0 ? 0 : 1 + in.U8() % 4;
    const uint32_t difatSectors = in.U8() % 2;
    const uint32_t dataSectors = in.U8() % 24;
    const uint32_t fatStart = 0;
    const uint32_t dirStart = fatStart + fatSectors;
    const uint32_t miniFatStart = dirStart + dirSectors;
    const uint32_t miniStreamStart = miniFatStart + miniFatSectors;
    const uint32_t difatStart = miniStreamStart + miniStreamSectors;
    const uint32_t dataStart = difatStart + difatSectors;
    doc.sectors = dataStart + dataSectors;
    doc.file.assign(SectorOffset(doc.sectors), 0);
    std::vector<uint8_t>& f = doc.file;

    // The header.
    static constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                          0xA1, 0xB1, 0x1A, 0xE1};
    for (size_t k = 0; k < kSignature.size(); ++k) f[k] = kSignature[k];
    Put16(f, 24, 0x3E);
    Put16(f, 26, 3);
    Put16(f, 28, 0xFFFE);
    Put16(f, 30, 9);
    Put16(f, 32, 6);
    Put32(f, 44, PickCount(in, fatSectors));
    Put32(f, 48, in.U8() < 0xF0 ? dirStart : PickSector(in, doc.sectors));
    Put32(f, 56, 4096);
    Put32(f, 60,
          miniFatSectors == 0 ? kEndOfChain
          : in.U8() < 0xF0    ? miniFatStart
                              : PickSector(in, doc.sectors));
    Put32(f, 64, PickCount(in, miniFatSectors));
    Put32(f, 68, difatSectors == 0 ? kEndOfChain : difatStart);
    Put32(f, 72, PickCount(in, difatSectors));
    for (uint32_t k = 0; k < 109; ++k) Put32(f, 76 + 4 * size_t{k}, kFree);
    for (uint32_t k = 0; k < fatSectors; ++k) Put32(f, 76 + 4 * size_t{k}, fatStart + k);
    // A header check bent now and then, one at a time.
    const uint8_t bend = in.U8();
    if (bend >= 0xF8) {
        switch (bend & 7) {
            case 0: f[in.U8() % 8] ^= 0x01; break;
            case 1: Put16(f, 28, 0xFEFF); break;
            case 2: Put16(f, 30, 12); break;
            case 3: Put16(f, 32, in.U8()); break;
            case 4: Put32(f, 56, in.U32()); break;
            case 5:
                Put32(f, 76 + 4 * static_cast<size_t>(in.U8() % 109), PickSector(in, doc.sectors));
                break;
            case 6: Put32(f, 68, PickSector(in, doc.sectors)); break;
            default: f.resize(in.U16() % f.size()); return doc;
        }
    }

    // The DIFAT sector: its entries continue the header's, its last names the next.
    if (difatSectors != 0) {
        const size_t at = SectorOffset(difatStart);
        for (uint32_t k = 0; k < 127; ++k)
            Put32(f, at + 4 * size_t{k}, PickSector(in, doc.sectors));
        Put32(f, at + 508, in.U8() < 0xC0 ? kEndOfChain : PickSector(in, doc.sectors));
    }

    // The FAT: every run linear and ended; the table's own sectors marked.
    std::vector<uint32_t> fat(128 * size_t{fatSectors}, kFree);
    auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k)
            fat[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
    };
    for (uint32_t k = 0; k < fatSectors; ++k) fat[fatStart + k] = kFatSector;
    chain(dirStart, dirSectors);
    chain(miniFatStart, miniFatSectors);
    chain(miniStreamStart, miniStreamSectors);
    if (difatSectors != 0) fat[difatStart] = kDifatSector;
    chain(dataStart, dataSectors);
    const uint32_t fatBends = in.U8() % 8;
    for (uint32_t k = 0; k < fatBends; ++k) {
        fat[in.U16() % fat.size()] = PickSector(in, doc.sectors);
    }
    for (size_t k = 0; k < fat.size(); ++k) {
        Put32(f, SectorOffset(fatStart) + 4 * k, fat[k]);
    }

    // The mini FAT: one linear chain over the mini stream.
    if (miniFatSectors != 0) {
        const uint32_t miniSectors = miniStreamSectors * 8;
        const size_t at = SectorOffset(miniFatStart);
        for (uint32_t k = 0; k < 128; ++k) {
            Put32(f, at + 4 * size_t{k},
                  k + 1 < miniSectors ? k + 1
                  : k < miniSectors   ? kEndOfChain
                                      : kFree);
        }
        const uint32_t miniBends = in.U8() % 4;
        for (uint32_t k = 0; k < miniBends; ++k) {
            Put32(f, at + 4 * static_cast<size_t>(in.U8() % 128), PickSector(in, miniSectors));
        }
    }

    // The directory: the root, then entries whose fields come from the fuzz
    // bytes. By default entry k links to entry k + 1 as its right sibling, so
    // every entry is under the root.
    const uint32_t entries = dirSectors * 4;
    const uint32_t used = 1 + in.U8() % entries;
    auto entryAt = [&](uint32_t entry) {
        // Entry e lies in the (e div 4)-th sector of the directory chain.
        return SectorOffset(dirStart + entry / 4) + 128 * size_t{entry % 4};
    };
    for (uint32_t e = 0; e < used; ++e) {
        const size_t at = entryAt(e);
        std::string name;
        uint8_t type = 2;
        if (e == 0) {
            name = "Root Entry";
            type = 5;
        } else {
            const uint8_t pick = in.U8();
            if (pick < 0xE0) {
                name = kNames[pick % kNames.size()];
            } else {
                const std::vector<uint8_t> raw = in.Bytes(in.U8() % 40);
                name.assign(raw.begin(), raw.end());
            }
            static constexpr std::array<uint8_t, 8> kTypes = {2, 2, 2, 2, 1, 5, 0, 3};
            type = kTypes[in.U8() % kTypes.size()];
        }
        if (name.size() > 31) name.resize(31);
        for (size_t k = 0; k < name.size(); ++k) {
            f[at + 2 * k] = static_cast<uint8_t>(name[k]);
            f[at + 2 * k + 1] = static_cast<uint8_t>(in.U8() >= 0xFC ? in.U8() : 0);
        }
        const uint8_t lengthPick = in.U8();
        const uint32_t nameLength = lengthPick < 0xF0 ? 2 * static_cast<uint32_t>(name.size() + 1)
                                    : lengthPick == 0xFF ? in.U16()
                                                         : in.U8();
        Put16(f, at + 64, nameLength);
        f[at + 66] = type;
        f[at + 67] = 1;
        const uint8_t linkPick = in.U8();
        if (linkPick < 0xC0) {
            Put32(f, at + 68, kNoStream);
            Put32(f, at + 72, e == 0 || e + 1 >= used ? kNoStream : e + 1);
            Put32(f, at + 76, e == 0 ? (used > 1 ? 1 : kNoStream) : kNoStream);
        } else {
            Put32(f, at + 68, PickSector(in, entries));
            Put32(f, at + 72, PickSector(in, entries));
            Put32(f, at + 76, PickSector(in, entries));
        }
        uint32_t start = 0;
        uint32_t size = 0;
        if (e == 0) {
            start = miniStreamSectors == 0 ? kEndOfChain : miniStreamStart;
            size = miniStreamSectors * 512;
        } else {
            const uint8_t sizePick = in.U8();
            if (sizePick < 0x80) {
                // Small: in the mini stream.
                size = in.U16() % 4096;
                start = miniStreamSectors == 0 ? kEndOfChain : in.U8() % (miniStreamSectors * 8);
            } else if (sizePick < 0xF0) {
                size = 4096 + in.U16() % (dataSectors * 512 + 1);
                start = dataSectors == 0 ? kEndOfChain : dataStart + in.U8() % dataSectors;
            } else {
                size = in.U32();
                start = PickSector(in, doc.sectors);
            }
        }
        Put32(f, at + 116, start);
        Put32(f, at + 120, size);
    }

    // The streams' bytes: the rest of the fuzz input, over the mini stream
    // and the data sectors.
    const std::vector<uint8_t> rest = in.Rest();
    const size_t from = SectorOffset(miniStreamStart);
    const size_t span = size_t{miniStreamSectors} * 512;
    for (size_t k = 0; k < rest.size() && k < span; ++k) f[from + k] = rest[k];
    const size_t dataFrom = SectorOffset(dataStart);
    for (size_t k = span; k < rest.size() && dataFrom + k - span < f.size(); ++k) {
        f[dataFrom + k - span] = rest[k];
    }
    return doc;
}

// The reader on its own: open the document over a memory block, open each
// name that the detectors ask for, and read it in pieces of the fuzzed sizes
// with seeks between them; two streams stay open at once, as the detectors
// keep them. Whatever it answers must stay inside the entry.
void ReadDirectly(const std::vector<uint8_t>& file, orvfuzz::FuzzInput& in) {
    const orvfuzz::GlobalBlock block(file.data(), file.size());
    if (!block.valid()) return;
    auto* address = static_cast<uint8_t*>(GlobalLock(reinterpret_cast<HGLOBAL>(block.value())));
    orv::StreamSource source;
    source.handle = reinterpret_cast<intptr_t>(&address);
    source.size = file.size() + 1;
    orv::Stream* stream = orv::StreamOpen(nullptr, &source);
    orv::CompoundFile* document = orv::CompoundOpen(stream);
    if (document != nullptr) {
        std::vector<uint8_t> buffer(8192);
        for (size_t k = 0; k + 1 < kNames.size(); k += 2) {
            orv::Stream* first = orv::CompoundOpenStream(document, kNames[k].c_str());
            orv::Stream* second = orv::CompoundOpenStream(document, kNames[k + 1].c_str());
            for (orv::Stream* inner : {first, second}) {
                if (inner == nullptr) continue;
                // An entry may claim a size that no 32-bit position holds;
                // the end is then answered as a negative position.
                const int64_t size = static_cast<uint32_t>(orv::StreamSeek(inner, 0, 2));
                orv::StreamSeek(inner, static_cast<int32_t>(in.U16()) - 100, in.U8() % 3);
                for (int piece = 0; piece < 6; ++piece) {
                    const int32_t want = in.U16() % static_cast<int32_t>(buffer.size());
                    const int64_t before = static_cast<uint32_t>(orv::StreamSeek(inner, 0, 1));
                    const int32_t got = orv::StreamRead(inner, buffer.data(), want);
                    if (got < 0 || got > want || before + got > size) __builtin_trap();
                }
            }
            if (second != nullptr) orv::StreamClose(second);
            if (first != nullptr) orv::StreamClose(first);
        }
        orv::CompoundClose(document);
    }
    orv::StreamClose(stream);
    GlobalUnlock(reinterpret_cast<HGLOBAL>(block.value()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvfuzz::FuzzInput input(data, size);
    const uint8_t mode = input.U8();
    // How the reader is driven when it runs on its own: read before the
    // document takes the rest.
    const std::vector<uint8_t> plan = input.Bytes((mode & 2) != 0 ? 80 : 0);
    const Document doc = Build(input);
    if ((mode & 2) != 0) {
        orvfuzz::FuzzInput reads(plan.data(), plan.size());
        ReadDirectly(doc.file, reads);
        return 0;
    }
    if ((mode & 1) == 0) {
        const orvfuzz::GlobalBlock block(doc.file.data(), doc.file.size());
        if (block.valid()) ORVGetFileType(0, nullptr, block.value(), nullptr);
    } else {
        orvfuzz::PlainClient client;
        client.bytes = doc.file;
        ORVGetFileType(0, nullptr, client.value(), &orvfuzz::PlainClient::Callback);
    }
    return 0;
}
