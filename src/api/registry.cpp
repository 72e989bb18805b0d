/*
 * Turns the type table into family rows and lays them out by slot as the detector table, while
 * kRequestPlaces supplies the codes and positions of the built-in list. The static_asserts check
 * the raw rows, so a misplaced row stops the build instead of leaving a zeroed entry. The default
 * steps come last because they join both sides: each code of the list is resolved through the
 * high-byte index to a pointer into the detector table. Only DetectorTableLookup takes its table
 * from the caller.
 */
#include "api/registry.h"

#include <utility>

namespace orv {

namespace {

// A family of the table of types, as the detector table needs it.
struct FamilyRow {
    uint16_t familyKey;
    DetectorFn detector;
    uint32_t needsStream;
    size_t slot;  // its first row in the detector table
    size_t rows;  // how many identical rows it has there
};

// ORV_FAMILY pastes the table's word onto kReads, so HEAD gives 0 and STREAM gives 1; any other
// word needs a constant here.
constexpr uint32_t kReadsHEAD = 0;
constexpr uint32_t kReadsSTREAM = 1;

constexpr FamilyRow kFamilies[] = {
#define ORV_FAMILY(code, constant, slot, rows, detector, reads, ...) \
    {code, detector, kReads##reads, slot, rows},
#define ORV_VARIANT(...)
#include "orvtype/type_table.inc"
#undef ORV_FAMILY
#undef ORV_VARIANT
};

constexpr bool CodesInOrder() {
    for (size_t k = 1; k < std::size(kRequestPlaces); ++k) {
        // Comparing neighbours with >= refuses duplicates as well as codes out of order.
        if (kRequestPlaces[k - 1].code >= kRequestPlaces[k].code) return false;
    }
    return true;
}
static_assert(CodesInOrder(), "the table of types lists its codes in code order, once each");

constexpr bool FamiliesAreFamilies() {
    for (const FamilyRow& family : kFamilies) {
        // Lookups clear a code's low byte, so a key such as 0x0301 could never be matched.
        if ((family.familyKey & 0xFF) != 0 || family.rows < 1) return false;
    }
    return true;
}
static_assert(FamiliesAreFamilies(), "a family's code has variant 0, and it has rows");

constexpr bool VariantsHaveFamilies() {
    for (const RequestPlace& row : kRequestPlaces) {
        bool found = false;
        for (const FamilyRow& family : kFamilies) {
            found = found || family.familyKey == (row.code & 0xFF00);
        }
        if (!found) return false;
    }
    return true;
}
static_assert(VariantsHaveFamilies(), "every code's family has its row");

// Whether the rows' runs of places (a first place, or none when negative,
// and a count) cover places 0 to places - 1 once each.
template <size_t places, typename Rows, typename Run>
constexpr bool RunsFillOnceEach(const Rows& rows, Run run) {
    std::array<int, places> uses{};
    for (const auto& row : rows) {
        const auto [first, count] = run(row);
        if (first < 0) continue;
        for (size_t r = 0; r < count; ++r) {
            const size_t at = static_cast<size_t>(first) + r;
            // Tested before the count, so a run past the end fails the check rather than indexing
            // outside uses. With 3 places, runs (0, 2) and (2, 1) count 1, 1, 1 and pass; (0, 2)
            // and (1, 1) count 1, 2, 0 and fail.
            if (at >= places) return false;
            ++uses[at];
        }
    }
    for (const int use : uses) {
        if (use != 1) return false;
    }
    return true;
}

constexpr bool SlotsFillTheTable() {
    return RunsFillOnceEach<kDetectorCount>(kFamilies, [](const FamilyRow& family) {
        return std::pair{static_cast<long>(family.slot), family.rows};
    });
}
static_assert(SlotsFillTheTable(), "the families' slots fill the detector table, once each");

constexpr std::array<DetectorEntry, kDetectorCount> MakeDetectorTable() {
    std::array<DetectorEntry, kDetectorCount> table{};
    for (const FamilyRow& family : kFamilies) {
        for (size_t r = 0; r < family.rows; ++r) {
            table[family.slot + r] = {family.familyKey, family.detector, family.needsStream};
        }
    }
    return table;
}

constexpr std::array<uint8_t, 256> MakeDetectorRows(
    const std::array<DetectorEntry, kDetectorCount>& table) {
    std::array<uint8_t, 256> rows{};
    for (uint8_t& row : rows) row = kNoDetectorRow;
    // Runs from the last slot down so that a family's lowest slot is written last and stays: with
    // rows in slots 4 and 5, 5 is stored, then replaced by 4. This agrees with the first match of
    // DetectorTableLookup.
    for (size_t k = table.size(); k-- > 0;) rows[table[k].familyKey >> 8] = static_cast<uint8_t>(k);
    return rows;
}

constexpr bool PositionsFillTheList() {
    return RunsFillOnceEach<kDefaultRequestCount>(kRequestPlaces, [](const RequestPlace& place) {
        return std::pair{static_cast<long>(place.position), place.records};
    });
}
static_assert(PositionsFillTheList(), "the codes' positions fill the built-in list, once each");

constexpr std::array<uint8_t, kDefaultRequestListLength> MakeRequestList(
    const std::array<TypeCode, kDefaultRequestCount>& codes) {
    std::array<uint8_t, kDefaultRequestListLength> list{};
    for (size_t k = 0; k < codes.size(); ++k) {
        // Record k starts at byte 4k; code 0x0302 becomes the bytes 04 00 02 03.
        RequestRecordWrite(&list[kRequestRecordLength * k], kRequestRecordLength, codes[k]);
    }
    return list;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; constexpr alone would
// keep it local to this source.
constexpr std::array<DetectorEntry, kDetectorCount> DetectorTable = MakeDetectorTable();

constexpr std::array<uint8_t, 256> DetectorTableRows = MakeDetectorRows(DetectorTable);

constexpr std::array<TypeCode, kDefaultRequestCount> DefaultRequestCodes =
    DefaultRequestCodesMake();

constexpr std::array<uint8_t, kDefaultRequestListLength> DefaultRequestList =
    MakeRequestList(DefaultRequestCodes);

namespace {

constexpr std::array<DefaultRequestStep, kDefaultRequestCount> MakeDefaultSteps() {
    std::array<DefaultRequestStep, kDefaultRequestCount> steps{};
    std::array<bool, 256> named{};
    for (size_t k = 0; k < steps.size(); ++k) {
        const TypeCode code = DefaultRequestCodes[k];
        const unsigned family = code >> 8;
        const uint8_t slot = DetectorTableRows[family];
        // The flag is taken before the family is marked: codes 0x0301 and 0x0302 in that order
        // give true, then false.
        steps[k] = {slot == kNoDetectorRow ? nullptr : &DetectorTable[slot], code, !named[family]};
        named[family] = true;
    }
    return steps;
}

}  // namespace

constexpr std::array<DefaultRequestStep, kDefaultRequestCount> DefaultRequestSteps =
    MakeDefaultSteps();

const DetectorEntry* DetectorTableLookup(std::span<const DetectorEntry> table, TypeCode code) {
    const auto family = static_cast<uint16_t>(code & 0xFF00);
    // Scans the rows because DetectorTableRows describes DetectorTable only. The answer points
    // into the caller's table and is valid only as long as that is.
    for (const DetectorEntry& entry : table) {
        if (entry.familyKey == family) return &entry;
    }
    return nullptr;
}

}  // namespace orv
