// Compound documents (structured storage with 512-byte sectors): opening a
// Stream as a document, finding entries under the root by name, and reading
// an entry as a Stream of its own.
#pragma once

#include <cstdint>

#include "stream/stream.h"

namespace orv {

// A CompoundFile is a Stream record copied from the stream it was opened on,
// with its compound-stream state filled in.
using CompoundFile = Stream;

// Serves StreamRead for a record whose routing flag is set; answers the
// number of bytes delivered.
int32_t CompoundStreamRead(Stream* record, void* destination, uint32_t count);

// Serves StreamSeek for a record whose routing flag is set; answers the new
// position, or -1 for an unknown origin.
int32_t CompoundStreamSeek(Stream* record, int32_t offset, int32_t origin);

}  // namespace orv
