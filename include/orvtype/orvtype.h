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
 *                    empty path. On Windows the block comes from the system's
 *                    GlobalAlloc; on every other system it must come from this
 *                    library's own GlobalAlloc (below): no other pointer is a
 *                    block;
 *   - callback mode: a client callback that serves open, read, seek and close.
 *
 * The library keeps no state between calls, creates no threads, never writes
 * to the input and may be called from several threads at once.
 *
 * orvtype/types.h adds, in the header alone, the name, MIME type, usual
 * extension and strength of evidence of every type code.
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

#include "orvtype/version.h"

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
 * The type codes by name, one for every code that the library can answer or
 * that a request can name (orvtype/type_table.inc lists them with their
 * names, MIME types and evidence; orvtype/types.h looks them up). A family's
 * own code, with variant 0, is named for the format (ORV_TYPE_POWERPOINT); a
 * variant's adds what tells it apart (ORV_TYPE_POWERPOINT_97).
 */
enum {
#define ORV_FAMILY(code, constant, ...) ORV_TYPE_##constant = code,
#define ORV_VARIANT(code, constant, ...) ORV_TYPE_##constant = code,
#include "orvtype/type_table.inc"
#undef ORV_FAMILY
#undef ORV_VARIANT
};

/*
 * One record of a request list. Records lie back to back; each begins with
 * these two fields, followed by (length - 4) bytes of the caller's own data,
 * which the library does not read. A length of 0 ends the list.
 *
 *   - Both fields are little-endian on every system, and records need not be
 *     aligned: the library reads them byte by byte.
 *   - A record that begins before the list length is read whole, even when
 *     the length ends inside it: the library may read up to 3 bytes past the
 *     length, which must therefore be readable.
 *   - Positions are 16-bit and 0xFFFF is no match, so at most 65,535 records
 *     can be answered, positions 0 to 0xFFFE: the records after them are never
 *     tried.
 */
typedef struct ORVTypeRequest {
    uint16_t length; /* whole record in bytes, these 4 included; 0 ends the list */
    uint16_t type;   /* the acceptable type code */
} ORVTypeRequest;

/* The highest position that ORVGetFileTypeInstalled can answer. */
#define ORV_MAX_POSITION 0xFFFEu

/*
 * The client callback's operations.
 *
 *   ORV_OP_OPEN   buffer: the path given to the entry point (may be null; the
 *                 client must not write to it); count: 0; handle: the memory
 *                 argument given to the entry point. Answer a non-null client
 *                 handle, which every later call receives, or 0 to refuse the
 *                 input: the entry point then answers ORV_NO_MATCH and makes
 *                 no further call.
 *   ORV_OP_READ   buffer: the destination; count: the bytes wanted. Answer the
 *                 bytes delivered: 0 at the end, below 0 on failure. A count
 *                 of 0 asks for nothing and is answered with 0. A read may
 *                 deliver fewer bytes than asked for before the end, but the
 *                 library does not ask again: what was not delivered counts
 *                 as missing (a head cut short, a record not read), so a
 *                 client should deliver all it can. An answer above count
 *                 counts as count.
 *   3             reserved: never issued. Answer -1, as to any other op.
 *   ORV_OP_SEEK   buffer: an int32_t, the offset (a copy: the client may
 *                 change it); count: the origin, ORV_SEEK_START,
 *                 ORV_SEEK_CURRENT or ORV_SEEK_END. Answer the new position
 *                 from the start, or -1 when the seek fails. The library
 *                 learns the input's size from a seek by 0 from the end.
 *                 Positions are signed 32-bit and never negative: a client
 *                 presents an input beyond 0x7FFFFFFF bytes as its first
 *                 0x7FFFFFFF, as the file and memory modes do.
 *   ORV_OP_CLOSE  buffer: null; count: 0. The answer is ignored.
 *
 * For ORV_OP_OPEN the whole pointer-sized answer is the handle; for every
 * other op only its low 32 bits count, taken as signed.
 *
 * Within one call of an entry point the callback is called on the calling
 * thread, in the order open, seeks and reads, close. CLOSE comes exactly once
 * after an OPEN that answered a handle, before the entry point returns, and
 * never after an OPEN that refused. The callback must return to the library:
 * it must not throw an exception through it or leave it with longjmp, which
 * would leak what the call holds.
 */
#define ORV_OP_OPEN 1
#define ORV_OP_READ 2
#define ORV_OP_SEEK 4
#define ORV_OP_CLOSE 5

/* The origins of ORV_OP_SEEK. */
#define ORV_SEEK_START 0   /* the offset counts from the start */
#define ORV_SEEK_CURRENT 1 /* from the current position */
#define ORV_SEEK_END 2     /* from the end: the new position is the size plus the offset */

/*
 * The client callback. For ORV_OP_OPEN, handle is the memory argument given to
 * the entry point; its answer becomes the handle of every later call.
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
 *   requests  the first record of the list (see ORVTypeRequest for its form
 *             and limits).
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
 * Identifies an input against the library's own list of acceptable types, in
 * the library's order of preference, and answers the type code found (one of
 * the ORV_TYPE_ codes that the list names), or ORV_NO_MATCH. Arguments as
 * above. Its last request accepts nearly every non-empty input
 * (ORV_TYPE_NAPLPS): ORV_NO_MATCH mostly means an empty input or one that
 * cannot be opened.
 */
ORV_API uint16_t ORV_CALL ORVGetFileType(intptr_t reserved, const char* path, intptr_t memory,
                                         ORVStreamCallback callback);

#if !defined(_WIN32)
/*
 * Global memory services with the names and meaning of the Windows ones, so
 * that a host written for the Windows library builds unchanged and can hand
 * a memory block to the library: a memory-mode input is a block from this
 * GlobalAlloc, and only such a block. Every block is movable: its bytes are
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
