// Lays out compound documents for the tests: named streams (small ones in the
// mini stream, the others in regular sectors), storages, header fields to
// set, and an image whose tables and directory the tests can then damage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "support/inputs.h"

namespace orvtest {

inline constexpr uint32_t kCfbFree = 0xFFFFFFFF;        // free sector, or no directory entry
inline constexpr uint32_t kCfbEndOfChain = 0xFFFFFFFE;  // last sector of a chain
inline constexpr uint32_t kCfbFatSector = 0xFFFFFFFD;
inline constexpr uint32_t kCfbDifatSector = 0xFFFFFFFC;

// Header fields the builder writes. The sector shift also sets the layout:
// 9 gives 512-byte sectors, 12 gives 4096-byte sectors (a version-4 file).
struct CfbHeaderFields {
    uint16_t minorVersion = 0x003E;
    uint16_t majorVersion = 3;
    uint16_t byteOrder = 0xFFFE;
    uint16_t sectorShift = 9;
    uint16_t miniSectorShift = 6;
    uint32_t miniStreamCutoff = 4096;
};

// How the children of a storage are linked as siblings.
enum class CfbSiblings {
    kBalanced,    // a balanced tree over the children in name order
    kRightChain,  // the first child, each one's right sibling the next
    kLeftChain,   // the first child, each one's left sibling the next
};

// What Build laid out, and where, so that tests can damage it.
struct CompoundImage {
    struct Entry {
        uint32_t left = kCfbFree;
        uint32_t right = kCfbFree;
        uint32_t child = kCfbFree;
        uint32_t startSector = kCfbEndOfChain;
        bool inMiniStream = false;
        std::vector<uint32_t> sectors;  // the chain: mini sectors when inMiniStream
    };

    Bytes bytes;
    uint32_t sectorSize = 512;
    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    std::vector<uint32_t> miniFatSectors;
    std::vector<uint32_t> directorySectors;
    std::vector<uint32_t> miniStreamSectors;  // the root entry's chain
    std::vector<Entry> entries;               // by directory entry number; 0 is the root

    size_t SectorOffset(uint32_t sector) const { return (size_t{sector} + 1) * sectorSize; }
    // The file offset of directory entry number entry.
    size_t EntryOffset(uint32_t entry) const;

    void SetHeader16(size_t offset, uint16_t value);
    void SetHeader32(size_t offset, uint32_t value);
    // Entry sector of the FAT, or of the mini FAT.
    void SetFat(uint32_t sector, uint32_t value);
    void SetMiniFat(uint32_t miniSector, uint32_t value);
    // A field of a directory entry, at its offset inside the 128 bytes.
    void SetEntry16(uint32_t entry, size_t field, uint16_t value);
    void SetEntry32(uint32_t entry, size_t field, uint32_t value);
    void SetSiblings(uint32_t entry, uint32_t left, uint32_t right);
    void SetNameLength(uint32_t entry, uint16_t length) { SetEntry16(entry, 64, length); }
};

class CompoundBuilder {
public:
    static constexpr uint32_t kRoot = 0;

    CfbHeaderFields header;
    CfbSiblings siblings = CfbSiblings::kBalanced;
    // Number the sectors (and mini sectors) backwards, so that no chain runs
    // through consecutive sectors and a reader must follow the tables.
    bool reverseSectors = false;
    // Place the sectors in a fixed pseudo-random order instead, as in a
    // document rewritten over many saves: the directory and every chain are
    // spread over the whole file. (Mini sectors stay in order.)
    bool scatterSectors = false;
    // The FAT gets at least this many sectors; above 109 they need DIFAT sectors.
    uint32_t minFatSectors = 0;
    std::string rootName = "Root Entry";
    uint8_t rootType = 5;

    // Adds a stream under parent (the root or a storage) and answers its
    // directory entry number. Each byte of name is one UTF-16 code unit, so
    // "\x05SummaryInformation" starts with the code unit 0x0005.
    uint32_t AddStream(const std::string& name, const Bytes& data, uint32_t parent = kRoot);
    uint32_t AddStorage(const std::string& name, uint32_t parent = kRoot);
    void SetClassId(uint32_t entry, const std::array<uint8_t, 16>& classId);

    CompoundImage Build() const;

private:
    struct Node {
        std::string name;
        uint8_t type = 2;
        Bytes data;
        std::vector<uint32_t> children;
        std::array<uint8_t, 16> classId{};
    };
    uint32_t Add(const std::string& name, uint8_t type, const Bytes& data, uint32_t parent);
    std::vector<Node> nodes_ = {Node{"", 5, {}, {}, {}}};
};

// Bytes of the given length, each a function of its offset, so that a read
// from a wrong place shows.
Bytes PatternBytes(size_t length, uint8_t seed = 0);

enum class InputMode { kFile, kMemory, kCallback };

inline constexpr InputMode kAllModes[] = {InputMode::kFile, InputMode::kMemory,
                                          InputMode::kCallback};

const char* InputModeName(InputMode mode);

// A library Stream over bytes in one input mode, opened as the detection loop
// opens it; closed (and a memory block unlocked) when the object goes.
class StreamOver {
public:
    StreamOver(const Bytes& content, InputMode mode);
    ~StreamOver();
    StreamOver(const StreamOver&) = delete;
    StreamOver& operator=(const StreamOver&) = delete;
    orv::Stream* get() const { return stream_; }

private:
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<MemoryBlock> block_;
    std::unique_ptr<CallbackClient> client_;
    void* address_ = nullptr;
    orv::Stream* stream_ = nullptr;
};

// A library Stream through the client's callback, as the detection loop
// opens one; null when the client refuses the open.
orv::Stream* StreamThrough(CallbackClient& client, const char* path = nullptr);

// The bytes of a document with these streams under the root, in order.
Bytes Document(const std::vector<std::pair<std::string, Bytes>>& streams);

// Whether a read from the start of the stream delivers the first bytes of
// content: the stream still presents the input itself, as a caller left it,
// and not an entry of a compound document that a reader routed it to.
bool PresentsFromTheStart(orv::Stream* stream, const Bytes& content);

}  // namespace orvtest
