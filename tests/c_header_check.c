/* Builds as C99 against the public header and calls each service once. */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h> /* the system's global memory services */
#endif

#include "orvtype/orvtype.h"

static intptr_t ORV_CALL refuse(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    (void)handle, (void)op, (void)buffer, (void)count;
    return 0;
}

int main(void) {
    static const unsigned char png[] = "\x89PNG\r\n\x1a\n....";
    HGLOBAL block = GlobalAlloc(GHND, sizeof png + 1);
    unsigned char* bytes = (unsigned char*)GlobalLock(block);
    ORVTypeRequest requests[2] = {{4, 0x6200}, {4, 0x6800}};
    uint16_t code, position;
    memcpy(bytes, png, sizeof png);
    bytes[sizeof png - 1] = 0xFF; /* the end byte */
    GlobalUnlock(block);
    code = ORVGetFileType(0, NULL, (intptr_t)block, NULL);
    position =
        ORVGetFileTypeInstalled(0, NULL, requests, (int32_t)sizeof requests, (intptr_t)block, NULL);
    GlobalFree(block);
    if (code != 0x6800 || position != 1) {
        fprintf(stderr, "code 0x%04X position %u\n", code, position);
        return 1;
    }
    return ORVGetFileType(0, NULL, 0, refuse) == ORV_NO_MATCH ? 0 : 1;
}
