/*
 * The WebAssembly module's one addition to the library: a client callback
 * that hands every stream operation to the JavaScript side. JavaScript cannot
 * be given to the library as a function pointer, so the package passes this
 * function instead, with the number of one of its own readers as the client
 * value; the loader routes each call to Module.orvStream.
 */
#include <emscripten.h>

#include "orvtype/orvtype.h"

/* clang-format off */
EM_JS(intptr_t, orvjs_stream, (intptr_t handle, int32_t op, void* buffer, int32_t count), {
    return Module["orvStream"](handle, op, buffer, count);
})
/* clang-format on */

static intptr_t ORV_CALL ServeFromJavaScript(intptr_t handle, int32_t op, void* buffer,
                                             int32_t count) {
    return orvjs_stream(handle, op, buffer, count);
}

/* The callback to hand to ORVGetFileType and ORVGetFileTypeInstalled. */
EMSCRIPTEN_KEEPALIVE ORVStreamCallback orvjs_callback(void) { return ServeFromJavaScript; }
