/*
 * Turns a list of named nodes into the bytes of a compound document, and opens library streams
 * over bytes in the different input modes. Adding a node only records it; Build does the layout,
 * first handing out logical sector numbers, then mapping them to physical ones, and only then
 * writing tables, data, header and directory. The resulting image keeps the physical numbers,
 * which the setters use to overwrite single fields in the finished bytes. The setters change the
 * bytes alone, so the recorded lists and entries still describe what was built.
 */
#include "support/compound_builder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace orvtest {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kCutoff = 4096;  // where the builder places streams, whatever the header says
constexpr uint32_t kMiniSector = 64;
constexpr uint32_t kEntrySize = 128;
// DIFAT entries held in the header itself: they start at offset 76, and 76 + 4 * 109 = 512 fills
// it exactly.
constexpr uint32_t kHeaderDifat = 109;

// Low byte first, whatever the host's order: 0xFFFE is stored as FE FF. The checked at() makes an
// offset outside the image throw instead of writing past it.
void Put16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, size_t offset, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<uint8_t>(value >> (8 * k));
}

// Rounds up: 4097 bytes in sectors of 512 give 9, and 0 gives 0, so empty data gets no sectors.
// The operands are 64 bits wide so that the sum does not wrap.
uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes from 0x80 up may be in a char.
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

Bytes PatternBytes(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t k = 0; k < length; ++k) {
        // The shifted terms keep the pattern from repeating every 256 bytes: with seed 0, offset 0
        // gives 0, offset 64 gives 64 + 31 = 95, and offset 256 gives 124 (380 modulo 256).
        bytes[k] = static_cast<uint8_t>(k + (k >> 6) * 31 + (k >> 9) * 7 + (k >> 16) * 3 + seed);
    }
    return bytes;
}

uint32_t CompoundBuilder::Add(const std::string& name, uint8_t type, const Bytes& data,
                              uint32_t parent) {
    // Type 2 is a stream, which cannot have children. The check comes before any change, so a
    // refused call leaves the builder as it was.
    if (parent >= nodes_.size() || nodes_[parent].type == 2) {
        throw std::invalid_argument("parent must be the root or a storage");
    }
    // The index in nodes_ is the directory entry number, so entries are numbered in the order they
    // are added, after the root at 0. Nodes must not be reordered or removed once a number has
    // been handed out.
    const auto entry = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(Node{name, type, data, {}, {}});
    nodes_[parent].children.push_back(entry);
    return entry;
}

uint32_t CompoundBuilder::AddStream(const std::string& name, const Bytes& data, uint32_t parent) {
    return Add(name, 2, data, parent);
}

uint32_t CompoundBuilder::AddStorage(const std::string& name, uint32_t parent) {
    return Add(name, 1, {}, parent);
}

void CompoundBuilder::SetClassId(uint32_t entry, const std::array<uint8_t, 16>& classId) {
    nodes_.at(entry).classId = classId;
}

CompoundImage CompoundBuilder::Build() const {
    CompoundImage image;
    // Any shift other than 12 is laid out in 512-byte sectors, while the header still gets the
    // shift as set. A test can thus declare an odd shift over an otherwise regular layout.
    const uint32_t sectorSize = header.sectorShift == 12 ? 4096 : 512;
    const uint32_t perSector = sectorSize / 4;
    const uint32_t entriesPerSector = sectorSize / kEntrySize;
    image.sectorSize = sectorSize;
    image.entries.resize(nodes_.size());

    // Small streams go to the mini stream, one run of mini sectors each.
    std::vector<std::vector<uint32_t>> miniChains(nodes_.size());
    uint32_t miniCount = 0;
    for (size_t i = 1; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        // Empty streams get no chain at all, and streams of 4096 bytes or more are left for the
        // regular sectors below.
        if (node.type != 2 || node.data.empty() || node.data.size() >= kCutoff) continue;
        for (uint32_t k = 0; k < CeilDiv(node.data.size(), kMiniSector); ++k) {
            // Numbers run on from stream to stream: a first stream of 100 bytes takes mini sectors
            // 0 and 1, and the next one starts at 2.
            miniChains[i].push_back(miniCount++);
        }
    }
    // Reads miniCount by reference, so it may be used only once the count is final. With 3 mini
    // sectors reversed, 0 becomes 2 and 2 becomes 0.
    auto miniPhysical = [&](uint32_t m) { return reverseSectors ? miniCount - 1 - m : m; };
    Bytes miniStream(size_t{miniCount} * kMiniSector);
    for (size_t i = 1; i < nodes_.size(); ++i) {
        for (size_t k = 0; k < miniChains[i].size(); ++k) {
            const Bytes& data = nodes_[i].data;
            const size_t from = k * kMiniSector;
            // The last piece may be short: 100 bytes are copied as 64 and then 36.
            const size_t n = std::min<size_t>(kMiniSector, data.size() - from);
            std::memcpy(miniStream.data() + size_t{miniPhysical(miniChains[i][k])} * kMiniSector,
                        data.data() + from, n);
        }
    }

    // Regular sectors in logical order: large streams, the mini stream, the
    // directory, the mini FAT, then the FAT and the DIFAT.
    uint32_t logical = 0;
    // Hands out the next consecutive logical numbers, so the order of the calls is the order of
    // the layout. A count of 0 gives an empty chain.
    auto allocate = [&](uint32_t count) {
        std::vector<uint32_t> chain;
        for (uint32_t k = 0; k < count; ++k) chain.push_back(logical++);
        return chain;
    };
    std::vector<std::vector<uint32_t>> chains(nodes_.size());
    for (size_t i = 1; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        if (node.type == 2 && node.data.size() >= kCutoff) {
            chains[i] = allocate(CeilDiv(node.data.size(), sectorSize));
        }
    }
    const std::vector<uint32_t> miniStreamChain = allocate(CeilDiv(miniStream.size(), sectorSize));
    // The root is always present, so the directory has at least one sector and taking its front()
    // below is valid.
    const std::vector<uint32_t> directoryChain = allocate(CeilDiv(nodes_.size(), entriesPerSector));
    const std::vector<uint32_t> miniFatChain = allocate(CeilDiv(miniCount, perSector));
    uint32_t fatCount = std::max<uint32_t>(minFatSectors, 1);
    uint32_t difatCount = 0;
    // The FAT must also cover its own sectors and those of the DIFAT, so its size depends on
    // itself and is raised until it suffices. With 512-byte sectors and 128 sectors allocated so
    // far, one FAT sector would need 129 entries; the count goes to 2, and the 130 entries then
    // needed fit.
    for (;;) {
        // A DIFAT sector gives its last entry to the link to the next one, hence perSector - 1.
        // With 512-byte sectors, 110 to 236 FAT sectors need one DIFAT sector, and 237 need two.
        difatCount = fatCount > kHeaderDifat ? CeilDiv(fatCount - kHeaderDifat, perSector - 1) : 0;
        const uint32_t needed = CeilDiv(uint64_t{logical} + fatCount + difatCount, perSector);
        if (needed <= fatCount) break;
        fatCount = needed;
    }
    const std::vector<uint32_t> fatChain = allocate(fatCount);
    const std::vector<uint32_t> difatChain = allocate(difatCount);
    // No sector may be allocated after this point: both the reversed and the scattered numbering
    // are permutations of 0 to total - 1.
    const uint32_t total = logical;
    std::vector<uint32_t> scattered;
    if (scatterSectors) {
        // A Fisher-Yates shuffle driven by a fixed generator: the same
        // document every time.
        scattered.resize(total);
        for (uint32_t l = 0; l < total; ++l) scattered[l] = l;
        uint64_t state = 0x2545F4914F6CDD1Dull;
        for (uint32_t l = total; l > 1; --l) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Takes the high bits of the state, since the low bits of such a generator repeat
            // after short periods. The index stays below l, so each swap is within the part not
            // yet settled.
            std::swap(scattered[l - 1], scattered[(state >> 33) % l]);
        }
    }
    auto physical = [&](uint32_t l) {
        // Scattering takes precedence over reversing for regular sectors; the mini sectors follow
        // reverseSectors alone.
        if (scatterSectors) return scattered[l];
        return reverseSectors ? total - 1 - l : l;
    };
    // Maps the numbers but keeps the chain's order, so the front is still the sector where the
    // data begins.
    auto toPhysical = [&](const std::vector<uint32_t>& chain) {
        std::vector<uint32_t> out;
        for (uint32_t l : chain) out.push_back(physical(l));
        return out;
    };

    // One sector more than the total, because the header takes up a whole sector ahead of sector
    // 0. This matches the + 1 in SectorOffset.
    image.bytes.assign(size_t{sectorSize} * (size_t{total} + 1), 0);
    image.fatSectors = toPhysical(fatChain);
    image.difatSectors = toPhysical(difatChain);
    image.miniFatSectors = toPhysical(miniFatChain);
    image.directorySectors = toPhysical(directoryChain);
    image.miniStreamSectors = toPhysical(miniStreamChain);

    // The FAT.
    std::vector<uint32_t> fat(size_t{fatCount} * perSector, kCfbFree);
    // Expects physical numbers, as the FAT is indexed by them. The chain 7, 3 sets fat[7] to 3 and
    // fat[3] to the end mark; an empty chain sets nothing.
    auto link = [&](const std::vector<uint32_t>& chain) {
        for (size_t k = 0; k < chain.size(); ++k) {
            fat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : kCfbEndOfChain;
        }
    };
    for (size_t i = 1; i < nodes_.size(); ++i) link(toPhysical(chains[i]));
    link(image.miniStreamSectors);
    link(image.directorySectors);
    link(image.miniFatSectors);
    // Sectors of the FAT and the DIFAT are marked by kind, not chained: they are found through the
    // DIFAT and the header.
    for (uint32_t s : image.fatSectors) fat[s] = kCfbFatSector;
    for (uint32_t s : image.difatSectors) fat[s] = kCfbDifatSector;
    // The k-th sector in fatSectors holds the entries from k * perSector on, wherever in the file
    // that sector lies.
    for (uint32_t k = 0; k < fatCount; ++k) {
        for (uint32_t e = 0; e < perSector; ++e) {
            Put32(image.bytes, image.SectorOffset(image.fatSectors[k]) + 4 * e,
                  fat[size_t{k} * perSector + e]);
        }
    }

    // The mini FAT.
    std::vector<uint32_t> miniFat(size_t{miniFatChain.size()} * perSector, kCfbFree);
    for (size_t i = 1; i < nodes_.size(); ++i) {
        const std::vector<uint32_t>& chain = miniChains[i];
        for (size_t k = 0; k < chain.size(); ++k) {
            // Both the index and the value are mapped. For a lone 100-byte stream with mini
            // sectors reversed, entry 1 points to 0 and entry 0 ends the chain.
            miniFat[miniPhysical(chain[k])] =
                k + 1 < chain.size() ? miniPhysical(chain[k + 1]) : kCfbEndOfChain;
        }
    }
    for (size_t e = 0; e < miniFat.size(); ++e) {
        Put32(image.bytes,
              image.SectorOffset(image.miniFatSectors[e / perSector]) + 4 * (e % perSector),
              miniFat[e]);
    }

    // Stream data and the mini stream.
    auto write = [&](const std::vector<uint32_t>& chain, const Bytes& data) {
        // The chain's length was derived from the same data size, so the subtraction cannot wrap.
        // Storages, empty streams and small streams have empty chains here and write nothing; the
        // small ones arrive with the mini stream.
        for (size_t k = 0; k < chain.size(); ++k) {
            const size_t from = k * sectorSize;
            const size_t n = std::min<size_t>(sectorSize, data.size() - from);
            std::memcpy(image.bytes.data() + image.SectorOffset(chain[k]), data.data() + from, n);
        }
    };
    for (size_t i = 1; i < nodes_.size(); ++i) write(toPhysical(chains[i]), nodes_[i].data);
    write(image.miniStreamSectors, miniStream);

    // The header and the DIFAT.
    Bytes& b = image.bytes;
    std::memcpy(b.data(), kSignature, sizeof kSignature);
    // These fields are copied as the test set them, without a check against the layout.
    Put16(b, 24, header.minorVersion);
    Put16(b, 26, header.majorVersion);
    Put16(b, 28, header.byteOrder);
    Put16(b, 30, header.sectorShift);
    Put16(b, 32, header.miniSectorShift);
    // The count of directory sectors is given only with 4096-byte sectors; the format requires 0
    // here for 512-byte ones.
    Put32(b, 40, sectorSize == 4096 ? static_cast<uint32_t>(directoryChain.size()) : 0);
    Put32(b, 44, fatCount);
    Put32(b, 48, image.directorySectors.front());
    Put32(b, 56, header.miniStreamCutoff);
    Put32(b, 60, image.miniFatSectors.empty() ? kCfbEndOfChain : image.miniFatSectors.front());
    Put32(b, 64, static_cast<uint32_t>(image.miniFatSectors.size()));
    Put32(b, 68, image.difatSectors.empty() ? kCfbEndOfChain : image.difatSectors.front());
    Put32(b, 72, difatCount);
    // The whole list of FAT sectors as one table, whose first 109 entries go to the header and the
    // rest to the DIFAT sectors in slices. Unused entries stay marked free. With 512-byte sectors
    // the second DIFAT sector starts at entry 109 + 127 = 236.
    std::vector<uint32_t> difat(kHeaderDifat + size_t{difatCount} * (perSector - 1), kCfbFree);
    std::copy(image.fatSectors.begin(), image.fatSectors.end(), difat.begin());
    for (uint32_t k = 0; k < kHeaderDifat; ++k) Put32(b, 76 + 4 * k, difat[k]);
    for (uint32_t d = 0; d < difatCount; ++d) {
        const size_t at = image.SectorOffset(image.difatSectors[d]);
        for (uint32_t e = 0; e + 1 < perSector; ++e) {
            Put32(b, at + 4 * e, difat[kHeaderDifat + size_t{d} * (perSector - 1) + e]);
        }
        Put32(b, at + 4 * (perSector - 1),
              d + 1 < difatCount ? image.difatSectors[d + 1] : kCfbEndOfChain);
    }

    // Sibling trees.
    auto linkChildren = [&](uint32_t parent) {
        // A copy, so that sorting leaves the builder's own order of children alone and Build can
        // be called again.
        std::vector<uint32_t> children = nodes_[parent].children;
        if (children.empty()) return;
        if (siblings == CfbSiblings::kBalanced) {
            std::sort(children.begin(), children.end(), [&](uint32_t a, uint32_t c) {
                const std::string& x = nodes_[a].name;
                const std::string& y = nodes_[c].name;
                // The directory order of the format: shorter names first, then by upper-cased
                // text, so "Z" comes before "AA". A reader that searches the tree by name depends
                // on it.
                if (x.size() != y.size()) return x.size() < y.size();
                return Upper(x) < Upper(y);
            });
            // Takes the middle of the half-open range as the subtree's root and recurses on both
            // sides; an empty range gives the mark for no entry. Of four children, number 2 is on
            // top, with 1 to its left (and 0 below that) and 3 to its right.
            std::function<uint32_t(size_t, size_t)> tree = [&](size_t lo, size_t hi) -> uint32_t {
                if (lo >= hi) return kCfbFree;
                const size_t mid = lo + (hi - lo) / 2;
                image.entries[children[mid]].left = tree(lo, mid);
                image.entries[children[mid]].right = tree(mid + 1, hi);
                return children[mid];
            };
            image.entries[parent].child = tree(0, children.size());
            return;
        }
        // The two chain shapes keep the order in which children were added, without sorting by
        // name.
        image.entries[parent].child = children.front();
        for (size_t k = 0; k + 1 < children.size(); ++k) {
            CompoundImage::Entry& entry = image.entries[children[k]];
            (siblings == CfbSiblings::kRightChain ? entry.right : entry.left) = children[k + 1];
        }
    };
    // Has to run before the directory is written, which copies the links from image.entries.
    for (uint32_t i = 0; i < nodes_.size(); ++i) linkChildren(i);

    // The directory.
    const uint32_t slots = static_cast<uint32_t>(directoryChain.size()) * entriesPerSector;
    for (uint32_t i = 0; i < slots; ++i) {
        const size_t at = image.EntryOffset(i);
        if (i >= nodes_.size()) {
            // Unused slots in the last directory sector need explicit marks, since a link left at
            // 0 would name the root entry.
            Put32(b, at + 68, kCfbFree);
            Put32(b, at + 72, kCfbFree);
            Put32(b, at + 76, kCfbFree);
            continue;
        }
        const Node& node = nodes_[i];
        CompoundImage::Entry& entry = image.entries[i];
        const std::string& name = i == 0 ? rootName : node.name;
        // The name field has 64 bytes: 31 code units and a terminating zero. Longer names are cut.
        const size_t units = std::min<size_t>(name.size(), 31);
        for (size_t k = 0; k < units; ++k) b[at + 2 * k] = static_cast<uint8_t>(name[k]);
        // The length is in bytes and includes the terminator: "Root Entry" has 10 units and gives
        // 22.
        Put16(b, at + 64, static_cast<uint16_t>(2 * (units + 1)));
        b[at + 66] = i == 0 ? rootType : node.type;
        b[at + 67] = 1;  // black
        std::memcpy(b.data() + at + 80, node.classId.data(), node.classId.size());
        uint32_t size = static_cast<uint32_t>(node.data.size());
        if (i == 0) {
            entry.sectors = image.miniStreamSectors;
            // The root's size and chain are those of the mini stream, which is where a reader
            // finds the small streams.
            size = static_cast<uint32_t>(miniStream.size());
        } else if (!miniChains[i].empty()) {
            entry.inMiniStream = true;
            // For a small stream these are mini sector numbers, and so is the start sector taken
            // from them below.
            for (uint32_t m : miniChains[i]) entry.sectors.push_back(miniPhysical(m));
        } else {
            entry.sectors = toPhysical(chains[i]);
        }
        if (node.type == 1) {
            // A storage has no data and gets 0 here, while an empty stream, or a root without a
            // mini stream, keeps the end-of-chain mark.
            entry.startSector = 0;
        } else if (!entry.sectors.empty()) {
            entry.startSector = entry.sectors.front();
        }
        Put32(b, at + 68, entry.left);
        Put32(b, at + 72, entry.right);
        Put32(b, at + 76, entry.child);
        Put32(b, at + 116, entry.startSector);
        Put32(b, at + 120, size);
    }
    return image;
}

size_t CompoundImage::EntryOffset(uint32_t entry) const {
    const uint32_t perSector = sectorSize / kEntrySize;
    // Goes through the list of directory sectors because they need not be adjacent. With 512-byte
    // sectors, entry 5 is in the second one, 128 bytes in. An entry beyond the directory throws.
    return SectorOffset(directorySectors.at(entry / perSector)) +
           size_t{entry % perSector} * kEntrySize;
}

void CompoundImage::SetHeader16(size_t offset, uint16_t value) { Put16(bytes, offset, value); }
void CompoundImage::SetHeader32(size_t offset, uint32_t value) { Put32(bytes, offset, value); }

void CompoundImage::SetFat(uint32_t sector, uint32_t value) {
    const uint32_t perSector = sectorSize / 4;
    // Finds the FAT sector that covers the entry: with 512-byte sectors, entry 130 is the third
    // one in the second FAT sector. An index past the table throws.
    Put32(bytes, SectorOffset(fatSectors.at(sector / perSector)) + 4 * size_t{sector % perSector},
          value);
}

// Takes the physical mini sector number, as recorded in an entry's sectors. It throws when the
// document has no mini FAT.
void CompoundImage::SetMiniFat(uint32_t miniSector, uint32_t value) {
    const uint32_t perSector = sectorSize / 4;
    Put32(bytes,
          SectorOffset(miniFatSectors.at(miniSector / perSector)) +
              4 * size_t{miniSector % perSector},
          value);
}

void CompoundImage::SetEntry16(uint32_t entry, size_t field, uint16_t value) {
    Put16(bytes, EntryOffset(entry) + field, value);
}

void CompoundImage::SetEntry32(uint32_t entry, size_t field, uint32_t value) {
    Put32(bytes, EntryOffset(entry) + field, value);
}

void CompoundImage::SetSiblings(uint32_t entry, uint32_t left, uint32_t right) {
    SetEntry32(entry, 68, left);
    SetEntry32(entry, 72, right);
}

const char* InputModeName(InputMode mode) {
    switch (mode) {
        case InputMode::kFile: return "file";
        case InputMode::kMemory: return "memory";
        case InputMode::kCallback: return "callback";
    }
    return "?";
}

StreamOver::StreamOver(const Bytes& content, InputMode mode) {
    orv::StreamSource source;
    switch (mode) {
        case InputMode::kFile:
            file_ = std::make_unique<TempFile>(content, "compound.bin");
            stream_ = orv::StreamOpen(file_->path().c_str(), nullptr);
            break;
        case InputMode::kMemory:
            block_ = std::make_unique<MemoryBlock>(content);
            // Kept in a member because the stream is given a pointer to this variable, not the
            // address itself; a local would be gone once the constructor returns.
            address_ = GlobalLock(block_->handle());
            source.handle = reinterpret_cast<intptr_t>(&address_);
            source.size = GlobalSize(block_->handle());
            stream_ = orv::StreamOpen(nullptr, &source);
            break;
        case InputMode::kCallback:
            client_ = std::make_unique<CallbackClient>(content);
            stream_ = StreamThrough(*client_);
            break;
    }
}

StreamOver::~StreamOver() {
    // The stream is closed first, while the block is still locked; the file, block or client is
    // released after this body, when the members are destroyed.
    if (stream_ != nullptr) orv::StreamClose(stream_);
    if (block_ != nullptr) GlobalUnlock(block_->handle());
}

orv::Stream* StreamThrough(CallbackClient& client, const char* path) {
    orv::StreamSource source;
    source.handle = client.value();
    source.callback = &CallbackClient::Callback;
    return orv::StreamOpen(path, &source);
}

Bytes Document(const std::vector<std::pair<std::string, Bytes>>& streams) {
    CompoundBuilder builder;
    for (const auto& [name, data] : streams) builder.AddStream(name, data);
    return builder.Build().bytes;
}

// Compares at most 16 bytes and leaves the stream positioned after them. A short read counts as a
// failure; for empty content, a successful seek and a read that returns 0 are enough.
bool PresentsFromTheStart(orv::Stream* stream, const Bytes& content) {
    const size_t count = std::min<size_t>(content.size(), 16);
    uint8_t got[16] = {};
    if (orv::StreamSeek(stream, 0, 0) != 0) return false;
    if (orv::StreamRead(stream, got, static_cast<int32_t>(count)) != static_cast<int32_t>(count)) {
        return false;
    }
    return std::equal(got, got + count, content.begin());
}

}  // namespace orvtest
