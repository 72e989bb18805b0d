/*
 * Computes the request codes at compile time and hands out a view of that constant.
 */
#include "default_requests.h"

#include "api/request_list.h"

namespace orvtool {

namespace {

constexpr auto kDefaultRequestCodes = orv::DefaultRequestCodesMake();

}  // namespace

std::span<const uint16_t> DefaultRequestCodes() { return kDefaultRequestCodes; }

}  // namespace orvtool
