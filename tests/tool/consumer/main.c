/* A host built against the installed library: identifies a PNG signature
 * handed over in a memory block and says what it is, as the tool would. */
#if defined(_WIN32)
#include <windows.h> /* the memory services are the system's own */
#endif
#include <orvtype/orvtype.h>
#include <orvtype/types.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof png + 1);
    unsigned char* bytes = (unsigned char*)GlobalLock(block);
    const char* name;
    const char* mime;
    memcpy(bytes, png, sizeof png);
    bytes[sizeof png] = 0xFF; /* the end byte */
    GlobalUnlock(block);
    const uint16_t code = ORVGetFileType(0, NULL, (intptr_t)block, NULL);
    GlobalFree(block);
    name = ORVGetTypeName(code);
    mime = ORVGetTypeMime(code);
    printf("0x%04X %s (%s), OrvType %s\n", (unsigned)code, name != NULL ? name : "unidentified",
           mime != NULL ? mime : "no MIME type", ORVTYPE_VERSION_STRING);
    return code == ORV_TYPE_PNG && mime != NULL && strcmp(mime, "image/png") == 0 ? 0 : 1;
}
