// Inputs crafted to cost the library as much as they can: heads that make
// each walker take every step that 2000 bytes allow, and compound documents
// whose counts, chains and links are hostile. The bounded-resource tests and
// the benchmark run the same inputs.
#pragma once

#include <string>
#include <vector>

#include "detectors/detectors.h"
#include "support/compound_builder.h"
#include "support/inputs.h"

namespace orvtest {

struct WalkerCase {
    std::string name;
    orv::DetectorFn detector;
    std::string head;  // at most 2000 bytes
};
std::vector<WalkerCase> WalkerCases();

struct CompoundCase {
    std::string name;
    Bytes bytes;
};
// A few KB each (one is a tree of 2000 entries, some 260 KB).
std::vector<CompoundCase> CompoundCases();

// A document with the streams that the detectors of the default list look
// for, small ones in the mini stream and a large one in regular sectors.
CompoundBuilder DetectorStreams();

// That document with that many more entries under the root, all in one chain of
// right siblings: every lookup of a name that is not there visits them all.
Bytes LongSiblingChain(int entries);

// Large documents that no family claims, about 3.8 MB with some 6,000
// directory entries in 1,517 directory sectors, their sectors scattered over
// the file as in a document rewritten over many saves. A message with many
// recipients: 40 property streams under the root, 650 recipient storages of
// eight small streams each and 35 attachments of 55,000 bytes; a lookup under
// the root visits some 725 entries spread over the whole directory.
CompoundImage ManyRecipientsMessage();
// 6,000 small streams and 30 of 50,000 bytes, all directly under the root in
// a balanced tree: a lookup of a name that is not there visits every entry.
CompoundImage ManyStreamsDocument();

// The sizes an input may claim: a sparse file's apparent size, the answer of a
// client to the seek to the end, or a memory block padded with zeros. The
// largest is the most that a 32-bit position presents.
inline constexpr uint32_t kClaimedSizes[] = {64u << 20, 1u << 30, 0x7FFFFFFF};

// Compound headers of 105 to 831 bytes whose counts are as large as an input of
// claimedSize bytes could hold: a FAT or a mini FAT of as many sectors as the
// input has, DIFAT entries that are missing or loop, a directory chain over a
// FAT of zeros. The bytes are the start of the input; everything after them
// reads as zeros (or, from a lying client, not at all).
std::vector<CompoundCase> ClaimingCases(uint32_t claimedSize);

// A client over bytes that answers claimedSize to the seek to the end. An
// honest one delivers zeros past the bytes (an input that holds little of what
// it is); a lying one delivers nothing there. It counts what it is asked, and
// how often the compound header's signature is read (8 bytes at offset 0).
struct ClaimingClient {
    Bytes bytes;
    int64_t claimed = 0;
    bool zeros = true;
    int64_t position = 0;
    size_t reads = 0;
    size_t seeks = 0;
    size_t signatureReads = 0;

    intptr_t value() { return reinterpret_cast<intptr_t>(this); }
    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count);
};

// A file holding bytes and then zeros up to size bytes, sparse where the
// system allows; removed when the object goes. valid() is false when the
// system could not make it.
class SparseFile {
public:
    SparseFile(const Bytes& bytes, uint64_t size);
    const std::string& path() const { return file_.path(); }
    bool valid() const { return valid_; }

private:
    TempFile file_;
    bool valid_ = false;
};

// A global block of size + 1 bytes holding bytes, zeros, and the end byte at
// index size: a large one commits only the pages written. Freed when the
// object goes; valid() is false when it could not be allocated.
class PaddedBlock {
public:
    PaddedBlock(const Bytes& bytes, uint64_t size);
    ~PaddedBlock();
    PaddedBlock(const PaddedBlock&) = delete;
    PaddedBlock& operator=(const PaddedBlock&) = delete;
    intptr_t value() const { return reinterpret_cast<intptr_t>(handle_); }
    bool valid() const { return handle_ != nullptr; }

private:
    HGLOBAL handle_ = nullptr;
};

}  // namespace orvtest
