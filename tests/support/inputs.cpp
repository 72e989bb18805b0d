/*
 * Hands one byte vector to the library as a file on disk, as a global memory block or through a
 * client callback, so that the answers of the three input modes can be compared. Each carrier
 * object owns what it lends, so a path or value taken from it holds only while the object lives.
 * The callback gets the client's own address as its handle and keeps the read position there
 * between calls. Request lists are built separately, as packed bytes, and go to the library
 * together with a block.
 */
#include "support/inputs.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "api/request_list.h"

namespace orvtest {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

unsigned long ProcessId() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

namespace {

// The process id keeps concurrent processes apart and the atomic counter keeps calls within one
// process apart: the first two calls in process 812 use orvtype-test-812-0 and orvtype-test-812-1.
// Each file gets a folder to itself, which lets ~TempFile remove the whole parent folder.
std::filesystem::path FreshTempPath(std::string_view name) {
    static std::atomic<unsigned> counter{0};
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvtype-test-" + std::to_string(ProcessId()) +
                                                  "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(folder);
    return folder / std::string(name);
}

}  // namespace

TempFile::TempFile(const Bytes& content, std::string_view name) {
    const auto path = FreshTempPath(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    // A failed open leaves the stream in a failed state too, so an unopened file is caught here.
    if (!out) throw std::runtime_error("cannot write " + path.string());
    path_ = path.string();
}

TempFile::~TempFile() {
    // With an error code, a file system failure is reported instead of thrown; an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ignored);
}

MemoryBlock::MemoryBlock(const Bytes& content, size_t slack) {
    // Three content bytes with the default slack of 7 ask for 11: content at 0 to 2, the end byte
    // at 3, and zeros from GMEM_ZEROINIT at 4 to 10.
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, content.size() + 1 + slack);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(handle_));
    // An empty vector's data() may be null, which memcpy must not be given even for a length of
    // zero.
    if (!content.empty()) std::memcpy(bytes, content.data(), content.size());
    bytes[content.size()] = 0xFF;  // the end byte
    GlobalUnlock(handle_);
}

MemoryBlock MemoryBlock::Raw(const Bytes& raw) {
    MemoryBlock block;
    block.handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, raw.size());
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block.handle_));
    if (!raw.empty()) std::memcpy(bytes, raw.data(), raw.size());
    GlobalUnlock(block.handle_);
    return block;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept : handle_(other.handle_) {
    // Without this both objects would free the same block.
    other.handle_ = nullptr;
}

MemoryBlock::~MemoryBlock() {
    if (handle_ != nullptr) GlobalFree(handle_);
}

size_t CallbackClient::ReadsAt(int64_t at) const {
    return static_cast<size_t>(std::count_if(reads.begin(), reads.end(),
                                             [at](const Read& read) { return read.at == at; }));
}

size_t CallbackClient::ReadsAt(int64_t at, int32_t count) const {
    return static_cast<size_t>(std::count(reads.begin(), reads.end(), Read{at, count}));
}

intptr_t ORV_CALL CallbackClient::Callback(intptr_t handle, int32_t op, void* buffer,
                                           int32_t count) {
    auto* client = reinterpret_cast<CallbackClient*>(handle);
    if (client->keepLog) client->ops.push_back(op);
    if (op == ORV_OP_OPEN) {
        client->openHandle = handle;
        if (client->keepLog) {
            client->openPath = buffer == nullptr ? "<null>" : static_cast<const char*>(buffer);
        }
        ++client->opens;
        return client->refuseOpen ? 0 : handle;
    }
    const auto size = static_cast<int64_t>(client->bytes.size());
    switch (op) {
        case ORV_OP_READ: {
            ++client->readCount;
            if (client->keepLog) client->reads.push_back({client->position, count});
            // Requests are counted before they are served, so failed and short reads count in
            // full. A negative count is left out because it would turn into a huge size_t.
            if (count > 0) client->bytesAsked += static_cast<size_t>(count);
            if (client->failReads) return -1;
            // A seek may have left the position beyond the end; stopping here keeps the remainder
            // below positive. With 10 bytes and position 8, a request for 4 then copies 2.
            if (count <= 0 || client->position >= size) return 0;
            const int64_t n = std::min<int64_t>(count, size - client->position);
            std::memcpy(buffer, client->bytes.data() + client->position, static_cast<size_t>(n));
            client->position += n;
            return static_cast<intptr_t>(n);
        }
        case ORV_OP_SEEK: {
            ++client->seekCount;
            // The buffer holds the offset and count names its origin: 0 the start, 1 the position,
            // 2 the end. For 10 bytes, offset -4 from origin 2 gives 6. A refused seek leaves the
            // position unchanged.
            const int32_t offset = *static_cast<const int32_t*>(buffer);
            int64_t base = 0;
            if (count == 1) base = client->position;
            if (count == 2) base = size;
            if (count < 0 || count > 2) return -1;
            const int64_t target = base + offset;
            if (target < 0 || (!client->allowPastEnd && target > size)) return -1;
            client->position = target;
            return static_cast<intptr_t>(target);
        }
        case ORV_OP_CLOSE: ++client->closes; return 0;
        default: return -1;
    }
}

ModeAnswers GetFileTypeInAllModes(const Bytes& content) {
    ModeAnswers answers{};
    {
        TempFile file(content);
        answers.file = ORVGetFileType(0, file.path().c_str(), 0, nullptr);
    }
    {
        MemoryBlock block(content);
        answers.memory = ORVGetFileType(0, nullptr, block.value(), nullptr);
    }
    {
        CallbackClient client(content);
        answers.callback = ORVGetFileType(0, nullptr, client.value(), &CallbackClient::Callback);
    }
    return answers;
}

Bytes RequestList(const std::vector<std::pair<uint16_t, uint16_t>>& records) {
    Bytes list;
    for (const auto& [length, code] : records) {
        const size_t start = list.size();
        // A record takes at least the header's size, even when a smaller length is asked for, so
        // the write below stays inside the list. The length written is still the one asked for.
        list.resize(start + std::max<size_t>(length, orv::kRequestRecordLength));
        orv::RequestRecordWrite(&list[start], length, code);
    }
    return list;
}

uint16_t GetInstalledType(const Bytes& content, const std::vector<uint16_t>& codes) {
    std::vector<std::pair<uint16_t, uint16_t>> records;
    for (uint16_t code : codes) records.emplace_back(orv::kRequestRecordLength, code);
    const Bytes list = RequestList(records);
    MemoryBlock block(content);
    return ORVGetFileTypeInstalled(0, nullptr, reinterpret_cast<const ORVTypeRequest*>(list.data()),
                                   static_cast<int32_t>(list.size()), block.value(), nullptr);
}

std::filesystem::path SharedCorpus() {
    for (const char* candidate : {"../shared/corpus", "../../shared/corpus"}) {
        const auto root = std::filesystem::path(ORVTYPE_SOURCE_DIR) / candidate;
        // The first candidate that exists wins. canonical fails on a missing path, so the
        // directory test has to come first.
        if (std::filesystem::is_directory(root)) return std::filesystem::canonical(root);
    }
    return {};
}

}  // namespace orvtest
