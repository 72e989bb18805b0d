/*
 * OrvType: tells what kind of file a host has been handed, from its bytes.
 *
 * The library answers one question per call: which of a list of acceptable
 * file types an input is. An input is given in one of three ways:
 *
 *   - file mode:     a path (8-bit string in the system's ANSI code page);
 *   - memory mode:   a movable global memory block holding the file's bytes
 *                    followed by ONE nonzero end byte (any zero bytes after it
 *                    are allocation slack and are ignored), with a null or
 *                    empty path;
 *   - callback mode: a client callback that serves open, read, seek and close.
 *
 * The library keeps no state between calls, creates no threads, never writes
 * to the input and may be called from several threads at once.
 */
#ifndef ORVTYPE_ORVTYPE_H
#define ORVTYPE_ORVTYPE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ORV_CALL __stdcall
#if defined(ORVTYPE_BUILDING_LIBRARY)
#define ORV_API __declspec(dllexport)
#elif defined(ORVTYPE_STATIC)
#define ORV_API
#else
#define ORV_API __declspec(dllimport)
#endif
#else
#define ORV_CALL
#if defined(ORVTYPE_BUILDING_LIBRARY)
#define ORV_API __attribute__((visibility("default")))
#else
#define ORV_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Answer of both entry points when nothing matched or the input cannot be
 * opened (or is empty). */
#define ORV_NO_MATCH 0xFFFFu

/*
 * A file type code: the high byte is the format family, the low byte the
 * variant. In a request, variant 0 means "any variant of the family".
 */
typedef uint16_t ORVTypeCode;

/*
 * One record of a request list. Records lie back to back; each begins with
 * these two little-endian fields, followed by (length - 4) bytes of the
 * caller's own data, which the library does not read. A length of 0 ends the
 * list. Records need not be aligned: the library reads them byte-wise.
 */
typedef struct ORVTypeRequest {
    uint16_t length; /* whole record in bytes, these 4 included; 0 ends the list */
    uint16_t type;   /* the acceptable type code */
} ORVTypeRequest;

/* Operation codes of the client callback. */
#define ORV_OP_OPEN 1 /* buffer: the path (may be null); answer: non-null client handle */
#define ORV_OP_READ \
    2 /* buffer: destination, count: bytes wanted; answer: bytes delivered, <0 on failure */
#define ORV_OP_SEEK                                                                       \
    4                  /* buffer: int32_t* offset, count: origin 0 start/1 current/2 end; \
                          answer: new position from the start, or -1 */
#define ORV_OP_CLOSE 5 /* answer ignored */

/*
 * The client callback. For ORV_OP_OPEN, handle is the memory argument given to
 * the entry point; its answer becomes the handle of every later call. For
 * every op but ORV_OP_OPEN only the low 32 bits of the answer are used.
 */
typedef intptr_t(ORV_CALL* ORVStreamCallback)(intptr_t handle, int32_t op, void* buffer,
                                              int32_t count);

/*
 * Checks an input against the caller's request list, in the caller's order
 * of preference, and answers the 0-based position (in records, not bytes) of
 * the first record that the input matches, or ORV_NO_MATCH.
 *
 *   reserved  never read.
 *   path      file mode: the file to open; callback mode: handed to the
 *             callback's open; memory mode: null or empty.
 *   requests  the first record of the list.
 *   length    length of the list in bytes; 0 or below answers ORV_NO_MATCH.
 *   memory    memory mode: the global memory block (HGLOBAL); callback mode:
 *             the client value handed to the callback's open.
 *   callback  selects callback mode when not null.
 *
 * A callback selects callback mode; otherwise a non-empty path, or no memory
 * block, selects file mode; otherwise memory mode.
 */
ORV_API uint16_t ORV_CALL ORVGetFileTypeInstalled(intptr_t reserved, const char* path,
                                                  const ORVTypeRequest* requests, int32_t length,
                                                  intptr_t memory, ORVStreamCallback callback);

/*
 * Identifies an input against the library's own list of acceptable types and
 * answers the type code found, or ORV_NO_MATCH. Arguments as above.
 */
ORV_API uint16_t ORV_CALL ORVGetFileType(intptr_t reserved, const char* path, intptr_t memory,
                                         ORVStreamCallback callback);

#if !defined(_WIN32)
/*
 * Global memory services with the names and meaning of the Windows ones, so
 * that a host written for the Windows library builds unchanged and can hand
 * a memory block to the library. Every block is movable: its bytes are
 * reached through GlobalLock. The lock is counted and thread-safe.
 *
 *   GlobalAlloc   flags GMEM_MOVEABLE and GMEM_ZEROINIT (other bits are
 *                 ignored); answers the block's handle, or null.
 *   GlobalLock    answers the block's first byte and counts one lock, or null.
 *   GlobalUnlock  removes one lock; answers nonzero while the block stays
 *                 locked, 0 once it is unlocked (or was not locked).
 *   GlobalSize    the size given to GlobalAlloc, or 0 for a null handle.
 *   GlobalFree    frees the block (locked or not); answers null on success,
 *                 the handle on failure.
 */
#ifndef GMEM_MOVEABLE
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
typedef void* HGLOBAL;
#endif

ORV_API HGLOBAL GlobalAlloc(unsigned int flags, size_t bytes);
ORV_API void* GlobalLock(HGLOBAL block);
ORV_API int GlobalUnlock(HGLOBAL block);
ORV_API size_t GlobalSize(HGLOBAL block);
ORV_API HGLOBAL GlobalFree(HGLOBAL block);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ORVTYPE_ORVTYPE_H */
