// The library's built-in request list: the codes that ORVGetFileType tries,
// in its order of preference.
#pragma once

#include <cstdint>
#include <span>

namespace orvtool {

std::span<const uint16_t> DefaultRequestCodes();

}  // namespace orvtool
