// NAPLPS picture data: a byte-coded stream of control codes, text and picture
// description instructions whose numeric operands travel in bytes with bit
// 0x40 set. Almost anything can be such a stream, so the detector rejects
// only a head that carries the record framing of a stored picture and whose
// instructions then leave an operand byte that no instruction took.
#include <climits>
#include <cstdint>

#include "detectors/detectors.h"
#include "detectors/head.h"

namespace orv {

namespace {

constexpr int kTerminator = 0xFF;

// What an operand reader met. END is the end of the head or a consumed
// terminator: it ends the instruction or parameter being read, and only the
// end of the head ends the walk.
enum class NaplpsOperand { kNone, kPoint, kEnd };

struct NaplpsWalk {
    HeadView head;
    int32_t position = 0;
    bool shifted = false;      // picture instructions shifted into GL (SO .. SI)
    int32_t operandBytes = 3;  // bytes in a multi-value operand, set by DOMAIN
};

// The next byte, or -1 at the end of the head. Nothing reads the head but
// this, and every reader below moves the position on by one byte per byte it
// takes, so no reader can read at or beyond the head or loop without taking.
int NaplpsPeek(const NaplpsWalk& w) { return w.head.At(w.position); }

bool NaplpsAtEnd(const NaplpsWalk& w) { return w.position >= w.head.size(); }

// Takes the next byte and answers it, or -1 (taking nothing) at the end.
int NaplpsTake(NaplpsWalk& w) {
    const int byte = NaplpsPeek(w);
    if (byte >= 0) ++w.position;
    return byte;
}

bool IsDataByte(int byte) { return byte >= 0 && (byte & 0x40) != 0 && byte != kTerminator; }

bool IsMarkedByte(int byte) { return byte >= 0 && (byte & 0x40) != 0; }

// Takes one byte of any value: false at the end of the head or when it was
// the terminator.
bool NaplpsTakeAny(NaplpsWalk& w) {
    const int byte = NaplpsTake(w);
    return byte >= 0 && byte != kTerminator;
}

// Up to count bytes of any value, stopping at the end or after a terminator.
bool NaplpsTakeBytes(NaplpsWalk& w, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (!NaplpsTakeAny(w)) return false;
    }
    return true;
}

// Extra bytes after the first three of a multi-value operand, by its length.
int32_t NaplpsPointTail(int32_t operandBytes) {
    switch (operandBytes) {
        case 4: return 1;
        case 5: return 2;
        case 8: return 5;
        default: return 0;
    }
}

// A point, absolute or relative; its value is not computed.
NaplpsOperand NaplpsPointRead(NaplpsWalk& w) {
    const int first = NaplpsPeek(w);
    if (first < 0) return NaplpsOperand::kEnd;
    if (first == kTerminator) {
        ++w.position;
        return NaplpsOperand::kEnd;
    }
    if (!IsDataByte(first)) return NaplpsOperand::kNone;
    ++w.position;
    if (!NaplpsTakeAny(w)) return NaplpsOperand::kEnd;  // the second, whatever it is
    const int third = NaplpsPeek(w);
    if (third < 0) return NaplpsOperand::kEnd;
    if (third == kTerminator) {
        ++w.position;
        return NaplpsOperand::kEnd;
    }
    if (IsDataByte(third)) ++w.position;
    if (!NaplpsTakeBytes(w, NaplpsPointTail(w.operandBytes))) return NaplpsOperand::kEnd;
    return NaplpsOperand::kPoint;
}

// Points until one is missing; a point takes at least one byte.
NaplpsOperand NaplpsPointListRead(NaplpsWalk& w) {
    NaplpsOperand result = NaplpsPointRead(w);
    while (result == NaplpsOperand::kPoint) result = NaplpsPointRead(w);
    return result;
}

// Two points, the second unless the first met END.
NaplpsOperand NaplpsTwoPointsRead(NaplpsWalk& w) {
    if (NaplpsPointRead(w) == NaplpsOperand::kEnd) return NaplpsOperand::kEnd;
    return NaplpsPointRead(w);
}

// Three points, each unless the one before met END.
NaplpsOperand NaplpsPathRead(NaplpsWalk& w) {
    if (NaplpsTwoPointsRead(w) == NaplpsOperand::kEnd) return NaplpsOperand::kEnd;
    return NaplpsPointRead(w);
}

// Up to three data bytes; false when it met END.
bool NaplpsColourRead(NaplpsWalk& w) {
    for (int k = 0; k < 3; ++k) {
        const int byte = NaplpsPeek(w);
        if (byte < 0) return false;
        if (byte == kTerminator) {
            ++w.position;
            return false;
        }
        if (!IsDataByte(byte)) return true;
        ++w.position;
    }
    return true;
}

// Data bytes up to the first other byte.
void NaplpsDataRunRead(NaplpsWalk& w) {
    while (true) {
        const int byte = NaplpsPeek(w);
        if (byte < 0) return;
        if (byte == kTerminator) {
            ++w.position;
            return;
        }
        if (!IsDataByte(byte)) return;
        ++w.position;
    }
}

// Up to count bytes with bit 0x40 set, the terminator among them.
void NaplpsMarkedRead(NaplpsWalk& w, int32_t count) {
    for (int32_t k = 0; k < count && IsMarkedByte(NaplpsPeek(w)); ++k) ++w.position;
}

// Bytes up to and including the first that is one of the two stop bytes, at
// most limit of them, or to the end of the head.
void NaplpsTakeThrough(NaplpsWalk& w, int stop, int otherStop, int32_t limit) {
    for (int32_t k = 0; k < limit; ++k) {
        const int byte = NaplpsTake(w);
        if (byte < 0 || byte == stop || byte == otherStop) return;
    }
}

constexpr int32_t kNaplpsNoLimit = INT32_MAX;

// The bytes that follow the parameter byte p of ESC, of 0x81, or of 0x91
// when p is at most 0x5D.
void NaplpsParametersRead(NaplpsWalk& w, int p) {
    switch (p) {
        case 0x01: {
            // A record: a 16-bit little-endian length that counts the
            // introducer, p and the length bytes themselves.
            const int low = NaplpsTake(w);
            if (low < 0 || low == kTerminator) return;
            const int high = NaplpsTake(w);
            if (high < 0 || high == kTerminator) return;
            const auto recordLength = static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
            NaplpsTakeBytes(w, static_cast<int32_t>(recordLength) - 4);
            return;
        }
        case 0x02: NaplpsTakeThrough(w, 0x00, 0x00, kNaplpsNoLimit); return;
        case 0x06: NaplpsTakeThrough(w, '.', kTerminator, 64); return;
        case 0x09:
            if (NaplpsPointRead(w) != NaplpsOperand::kEnd) NaplpsPointListRead(w);
            return;
        case 0x0E:
        case 0x20:
        case 0x47:
        case 0x48:
        case 0x49:
        case 0x4A: NaplpsPathRead(w); return;
        case 0x0F:
        case 0x14: NaplpsColourRead(w); return;
        case 0x10:
        case 0x15:
        case 0x3C: NaplpsTwoPointsRead(w); return;
        case 0x1E: NaplpsDataRunRead(w); return;
        case 0x23:
        case 0x24:
        case 0x2C:
        case 0x2D:
        case 0x36:
        case 0x50: NaplpsTake(w); return;
        case 0x25:
            if (NaplpsTakeAny(w)) NaplpsPointRead(w);
            return;
        case 0x27:
            // Up to three bytes; a terminator first or second ends them.
            if (NaplpsTakeAny(w) && NaplpsTakeAny(w)) NaplpsTake(w);
            return;
        case 0x2B: NaplpsMarkedRead(w, 2); return;
        case 0x2F:
            if (NaplpsColourRead(w)) NaplpsColourRead(w);
            return;
        case 0x38: NaplpsTakeBytes(w, 256 * 3); return;
        case 0x41: {
            const int first = NaplpsTake(w);
            if (first < 0 || first == kTerminator || first == '~') return;
            NaplpsTakeThrough(w, '~', kTerminator, kNaplpsNoLimit);
            return;
        }
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x08:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x1A:
        case 0x1B:
        case 0x1C:
        case 0x1D:
        case 0x1F:
        case 0x21:
        case 0x22:
        case 0x26:
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0x2E:
        case 0x30:
        case 0x3E:
        case 0x3F: return;
        default: NaplpsMarkedRead(w, 1); return;
    }
}

// A picture description instruction, by its opcode in GL form.
void NaplpsInstructionRead(NaplpsWalk& w, int opcode) {
    switch (opcode) {
        case 0x20: NaplpsDataRunRead(w); return;  // RESET
        case 0x21: {                              // DOMAIN
            const int c = NaplpsTake(w);
            if (c < 0 || c == kTerminator) return;
            w.operandBytes = ((c >> 2) & 0x0F) + 1;
            NaplpsPointRead(w);
            return;
        }
        case 0x22:  // TEXT
            if (NaplpsTakeBytes(w, 2) && w.shifted) NaplpsPointRead(w);
            return;
        case 0x23:  // TEXTURE
            if (IsDataByte(NaplpsTake(w))) NaplpsPointRead(w);
            return;
        case 0x24:  // POINT SET ABS, POINT SET REL, POINT ABS, POINT REL
        case 0x25:
        case 0x26:
        case 0x27:
        case 0x30:  // RECT OUTLINED, RECT FILLED
        case 0x31: NaplpsPointRead(w); return;
        case 0x28:  // LINE ABS, LINE REL
        case 0x29:
        case 0x34:  // POLY OUTLINED, POLY FILLED
        case 0x35: NaplpsPointListRead(w); return;
        case 0x2A:  // SET AND LINE ABS
            if (NaplpsTwoPointsRead(w) != NaplpsOperand::kEnd) NaplpsPointListRead(w);
            return;
        case 0x2B:  // SET AND LINE REL
        case 0x2C:  // ARC OUTLINED, ARC FILLED
        case 0x2D:
        case 0x32:  // SET AND RECT OUTLINED, SET AND RECT FILLED
        case 0x33: NaplpsTwoPointsRead(w); return;
        case 0x2E:  // SET AND ARC OUTLINED, SET AND ARC FILLED
        case 0x2F: NaplpsPathRead(w); return;
        case 0x36:  // SET AND POLY OUTLINED
            if (NaplpsPointRead(w) != NaplpsOperand::kEnd) NaplpsPointListRead(w);
            return;
        case 0x37:  // SET AND POLY FILLED: the list is read even after END
            NaplpsPointRead(w);
            NaplpsPointListRead(w);
            return;
        case 0x38:  // FIELD
            if (NaplpsPointRead(w) == NaplpsOperand::kPoint) NaplpsPointRead(w);
            return;
        case 0x39: return;  // INCREMENTAL POINT
        case 0x3A:          // INCREMENTAL LINE, INCREMENTAL POLY FILLED
        case 0x3B:
            if (NaplpsPointRead(w) != NaplpsOperand::kEnd) NaplpsDataRunRead(w);
            return;
        case 0x3C: NaplpsColourRead(w); return;     // SET COLOR
        case 0x3D: NaplpsMarkedRead(w, 2); return;  // WAIT
        case 0x3E: {                                // SELECT COLOR
            if (!NaplpsTakeAny(w)) return;
            const int c = NaplpsPeek(w);
            if (c == 0xBC) {
                ++w.position;
                NaplpsColourRead(w);
            } else if (c >= 0xC0) {
                // An operand byte, the terminator included, and one more.
                ++w.position;
                if (NaplpsPeek(w) >= 0xC0) ++w.position;
            }
            return;
        }
        case 0x3F: NaplpsMarkedRead(w, 4); return;  // BLINK
        default: return;
    }
}

// A byte after ESC or 0x81 that selects parameter rules.
void NaplpsParameterByteRead(NaplpsWalk& w) {
    const int p = NaplpsTake(w);
    if (p >= 0 && p != kTerminator) NaplpsParametersRead(w, p);
}

// Searches the whole head for the record framing 0x91 0x01 or 0x91 0x03.
bool NaplpsIsFramed(const HeadView& head) {
    for (int64_t at = head.Find(0, head.size(), 0x91); at >= 0;
         at = head.Find(at + 1, head.size(), 0x91)) {
        const int next = head.At(at + 1);
        if (next == 0x01 || next == 0x03) return true;
    }
    return false;
}

// Only a walk that has taken SO (0x0E) at its top level reads picture
// instructions in GL, and only there can a stray operand byte answer 0: a
// head without that byte anywhere is accepted without a walk.
bool NaplpsMayShiftIn(const HeadView& head) { return head.Find(0, head.size(), 0x0E) >= 0; }

}  // namespace

uint16_t DetectNaplps(const uint8_t* bytes, int32_t length, Stream*) {
    NaplpsWalk w{HeadView(bytes, length)};
    if (!NaplpsMayShiftIn(w.head) || !NaplpsIsFramed(w.head)) return kFamilyMatch;

    // Every pass takes the byte that selects its rule, and the rules only
    // take more, so the walk ends within one pass per head byte.
    while (!NaplpsAtEnd(w)) {
        const int e = NaplpsTake(w);
        if (e == kTerminator || (e >= 0xC0 && e <= 0xFE)) return kFamilyMatch;
        if (e >= 0x40 && e <= 0x7F && w.shifted) return 0;  // a stray operand byte

        if (e >= 0x20 && e <= 0x7F) {
            if (w.shifted) {
                NaplpsInstructionRead(w, e);
            } else {
                // Text runs on through the printable bytes.
                while (NaplpsPeek(w) >= 0x20 && NaplpsPeek(w) <= 0x7F) ++w.position;
                if (NaplpsPeek(w) == kTerminator) ++w.position;
            }
            continue;
        }
        if (e >= 0xA0 && e <= 0xBF) {
            NaplpsInstructionRead(w, e - 0x80);
            continue;
        }
        switch (e) {
            case 0x00:
                while (NaplpsPeek(w) == 0x00) ++w.position;
                if (NaplpsPeek(w) == kTerminator) ++w.position;
                break;
            case 0x0E: w.shifted = true; break;   // SO
            case 0x0F: w.shifted = false; break;  // SI
            case 0x19:                            // SS2
                if (!(NaplpsPeek(w) >= 0x20 && NaplpsPeek(w) <= 0x7F)) NaplpsTake(w);
                break;
            case 0x1B: NaplpsParameterByteRead(w); break;  // ESC
            case 0x1C:  // APS: a row and a column, whatever the bytes
                NaplpsTake(w);
                NaplpsTake(w);
                break;
            case 0x1D: NaplpsTake(w); break;         // SS3
            case 0x1F: NaplpsDataRunRead(w); break;  // NSR
            case 0x81: NaplpsParameterByteRead(w); break;
            case 0x91: {
                const int p = NaplpsTake(w);
                if (p < 0 || p == kTerminator) break;
                if (p <= 0x5D) {
                    NaplpsParametersRead(w, p);
                } else {
                    NaplpsMarkedRead(w, 2);
                }
                break;
            }
            default: break;  // other C0 and C1 codes
        }
    }
    return kFamilyMatch;
}

}  // namespace orv
