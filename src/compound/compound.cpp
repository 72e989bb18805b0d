// Placeholder until the compound-document reader lands: no record is ever
// routed here, since nothing sets the routing flag yet.
#include "compound/compound.h"

namespace orv {

int32_t CompoundStreamRead(Stream*, void*, uint32_t) { return 0; }

int32_t CompoundStreamSeek(Stream*, int32_t, int32_t) { return -1; }

}  // namespace orv
