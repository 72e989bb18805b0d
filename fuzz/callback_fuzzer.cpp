// ORVGetFileType in callback mode, with a client whose behaviour the fuzz
// bytes choose: it may refuse the open, deliver fewer bytes than asked, fail
// reads, answer seeks with positions it did not move to, claim more bytes
// than a read delivered, put junk in the high bits of its answers, change
// the file between reads (bytes flipped, the file growing or shrinking), and
// claim a size far beyond its bytes. The library must stay inside its buffers
// and end, whatever the client says.
//
// Fuzz bytes: 9 bytes of behaviour (all zero is an honest client), then the
// file's content.
#include <cstdint>

#include "fuzz_input.h"

namespace {

struct Behaviour {
    uint8_t flags = 0;         // the bits below
    uint8_t shortLimit = 0;    // short reads deliver at most shortLimit + 1 bytes
    uint8_t failPeriod = 0;    // every (failPeriod % 8 + 1)-th read fails
    uint8_t liePeriod = 0;     // every (liePeriod % 8 + 1)-th seek answers a wrong position
    int8_t lieDelta = 0;       // how far off a lying seek answers (0: a random-looking value)
    uint8_t changePeriod = 0;  // every (changePeriod % 8 + 1)-th read changes the file
    uint8_t changeXor = 0;     // what a change flips a byte with
    // Bit 0: changes also grow or shrink the file by changeSize / 4; bit 1:
    // reads claim more bytes than they delivered.
    uint8_t changeSize = 0;
    // Above 0: the end lies at 2^claim bytes (0x7FFFFFFF from 31 on), or at the
    // file's end if that is further; seeks from the end count from there, and
    // reads past the file's bytes deliver nothing.
    uint8_t claim = 0;
};

enum : uint8_t {
    kRefuseOpen = 1 << 0,
    kShortReads = 1 << 1,
    kFailReads = 1 << 2,
    kLyingSeeks = 1 << 3,
    kChangingFile = 1 << 4,
    kJunkHighBits = 1 << 5,
    kOddFailures = 1 << 6,  // failures answer a negative number other than -1
    kRefuseSeeks = 1 << 7,  // seeks that lie answer -1 instead
};

struct HostileClient {
    Behaviour behaviour;
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    uint32_t reads = 0;
    uint32_t seeks = 0;
    uint32_t opens = 0;
    uint32_t closes = 0;

    intptr_t Answer(int64_t value) const {
        auto answer = static_cast<intptr_t>(static_cast<int32_t>(value));
        if ((behaviour.flags & kJunkHighBits) != 0 && sizeof(intptr_t) > 4) {
            // Only the low 32 bits of an answer count.
            answer = static_cast<intptr_t>((static_cast<uint64_t>(0x5A5A0000u | reads) << 32) |
                                           static_cast<uint32_t>(answer));
        }
        return answer;
    }

    void Change() {
        if (!bytes.empty()) {
            const size_t at = (reads * 2654435761u) % bytes.size();
            bytes[at] ^= behaviour.changeXor == 0 ? 0x55 : behaviour.changeXor;
        }
        if ((behaviour.changeSize & 1) != 0) {
            const size_t delta = behaviour.changeSize / 4;
            if ((reads & 1) != 0) {
                bytes.resize(bytes.size() + delta, static_cast<uint8_t>(reads));
            } else {
                bytes.resize(bytes.size() > delta ? bytes.size() - delta : 0);
            }
        }
    }

    intptr_t Read(void* buffer, int32_t count) {
        ++reads;
        if ((behaviour.flags & kFailReads) != 0 && reads % (behaviour.failPeriod % 8 + 1) == 0) {
            return Answer((behaviour.flags & kOddFailures) != 0 ? -1 - int64_t{reads % 1000} : -1);
        }
        if ((behaviour.flags & kChangingFile) != 0 &&
            reads % (behaviour.changePeriod % 8 + 1) == 0) {
            Change();
        }
        const auto size = static_cast<int64_t>(bytes.size());
        if (count <= 0 || position >= size || position < 0) return Answer(0);
        int64_t n = count < size - position ? count : size - position;
        if ((behaviour.flags & kShortReads) != 0 && n > behaviour.shortLimit + 1) {
            n = behaviour.shortLimit + 1;
        }
        std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        // A client that overstates what it delivered.
        if ((behaviour.changeSize & 2) != 0) return Answer(n + 1 + reads % 64);
        return Answer(n);
    }

    // Where the client says its end is.
    int64_t End() const {
        const auto size = static_cast<int64_t>(bytes.size());
        if (behaviour.claim == 0) return size;
        const int64_t claimed = behaviour.claim >= 31 ? 0x7FFFFFFF : int64_t{1} << behaviour.claim;
        return claimed > size ? claimed : size;
    }

    intptr_t Seek(const int32_t* offset, int32_t origin) {
        ++seeks;
        if (origin < 0 || origin > 2) return Answer(-1);
        const int64_t base = origin == 1 ? position : origin == 2 ? End() : 0;
        const int64_t target = base + *offset;
        if (target < 0) return Answer(-1);
        position = target;
        if ((behaviour.flags & kLyingSeeks) != 0 && seeks % (behaviour.liePeriod % 8 + 1) == 0) {
            if ((behaviour.flags & kRefuseSeeks) != 0) return Answer(-1);
            if (behaviour.lieDelta == 0) return Answer(int64_t{seeks} * 0x9E3779B1);
            return Answer(target + behaviour.lieDelta);
        }
        return Answer(target);
    }

    static intptr_t ORV_CALL Callback(intptr_t handle, int32_t op, void* buffer, int32_t count) {
        auto* client = reinterpret_cast<HostileClient*>(handle);
        switch (op) {
            case ORV_OP_OPEN:
                ++client->opens;
                return (client->behaviour.flags & kRefuseOpen) != 0 ? 0 : handle;
            case ORV_OP_READ: return client->Read(buffer, count);
            case ORV_OP_SEEK: return client->Seek(static_cast<const int32_t*>(buffer), count);
            case ORV_OP_CLOSE: ++client->closes; return client->Answer(0);
            default: __builtin_trap();  // the library issues no other operation
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvfuzz::FuzzInput input(data, size);
    HostileClient client;
    client.behaviour.flags = input.U8();
    client.behaviour.shortLimit = input.U8();
    client.behaviour.failPeriod = input.U8();
    client.behaviour.liePeriod = input.U8();
    client.behaviour.lieDelta = static_cast<int8_t>(input.U8());
    client.behaviour.changePeriod = input.U8();
    client.behaviour.changeXor = input.U8();
    client.behaviour.changeSize = input.U8();
    client.behaviour.claim = input.U8();
    client.bytes = input.Rest();

    const uint16_t answer =
        ORVGetFileType(0, nullptr, reinterpret_cast<intptr_t>(&client), &HostileClient::Callback);
    // One open per call, and a close exactly when the open was granted.
    if (client.opens != 1) __builtin_trap();
    const bool refused = (client.behaviour.flags & kRefuseOpen) != 0;
    if (client.closes != (refused ? 0u : 1u)) __builtin_trap();
    if (refused && answer != ORV_NO_MATCH) __builtin_trap();
    return 0;
}
