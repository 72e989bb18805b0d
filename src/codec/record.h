// The layout-string record reader. A layout lists a record's fields as items
// of a count and a letter: C single bytes, S 16-bit, L 32-bit and D 64-bit
// values. The stream is read packed; the destination is laid out with the
// natural alignment of each item, as an in-memory record of those fields is,
// and padded at the end to its strictest alignment. Values are stored as read
// (little-endian data on a little-endian host).
#pragma once

#include <cstdint>

#include "stream/stream.h"

namespace orv {

// A terminated layout string such as "8c16c5s10c8l"; letters in either case.
using RecordLayout = const char*;

// The compound file header, a compound-file directory entry and the 16-byte
// record of the drawing-document detector.
inline constexpr RecordLayout kCompoundHeaderLayout = "8c16c5s10c8l";
inline constexpr RecordLayout kDirectoryEntryLayout = "64C1S2C3L16C1L2D2L2C";
inline constexpr RecordLayout kSixteenBytesLayout = "16C";

// Reads one record into destination, which must hold the whole aligned
// record. Answers 1 when it was read, 0 when an S, L or D item came up short
// or a C item delivered no byte, or the negative answer of a failed read of a
// C item. A short or failed item ends the record; the end padding is written
// at the offset reached.
int32_t RecordRead(Stream* stream, RecordLayout layout, void* destination);

// Reads count 16-bit values with one StreamRead; answers count, or 0 when fewer
// than 2 x count bytes arrived (those that did stay in the destination).
uint32_t RecordReadShorts(Stream* stream, void* destination, uint32_t count);

// As RecordReadShorts for 32-bit values and 4 x count bytes.
uint32_t RecordReadLongs(Stream* stream, void* destination, uint32_t count);

// The largest unit size among the layout's S (2), L (4) and D (8) items; 1
// when it has none.
int32_t LayoutAlignment(RecordLayout layout);

}  // namespace orv
