/*
 * What OrvType knows of each type code, in the header alone: the readable
 * name, the MIME type, the usual extension, how far an answer can be trusted
 * and the code's place in the built-in request list. Everything here is
 * static inline over the rows of orvtype/type_table.inc; nothing is looked up
 * in the library, so a host prints what the orvtype tool prints without
 * linking anything more.
 *
 *   uint16_t code = ORVGetFileType(0, path, 0, NULL);
 *   if (code != ORV_NO_MATCH)
 *       printf("%s (%s)\n", ORVGetTypeName(code), ORVGetTypeMime(code));
 */
#ifndef ORVTYPE_TYPES_H
#define ORVTYPE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "orvtype/orvtype.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How far an answer can be trusted. */
typedef enum ORVTypeEvidence {
    ORV_EVIDENCE_NONE = 0,      /* no such type */
    ORV_EVIDENCE_SIGNATURE = 1, /* fixed bytes that ordinary data seldom has */
    ORV_EVIDENCE_STRUCTURE = 2, /* a header or a grammar whose fields are checked */
    ORV_EVIDENCE_WEAK = 3 /* rules that ordinary text, zeros or other common data often pass */
} ORVTypeEvidence;

/* One type code and what is known of it. */
typedef struct ORVTypeInfo {
    uint16_t code;            /* the type code */
    int16_t position;         /* first place in the built-in request list; -1: request only */
    ORVTypeEvidence evidence; /* how far an answer of this code can be trusted */
    const char* variant;      /* what the variant adds to the family's name; null for a family */
    const char* name;         /* the readable name, e.g. "PowerPoint 97 presentation" */
    const char* mime;         /* a registered or well-established MIME type, or null */
    const char* extension;    /* the usual extension without its dot, or null */
    const char* reason;       /* why the evidence is what it is, in one line */
} ORVTypeInfo;

/* Every row, in code order; *count receives their number. */
static inline const ORVTypeInfo* ORVGetTypeTable(size_t* count) {
    static const ORVTypeInfo table[] = {
#define ORV_FAMILY(code, constant, slot, rows, detector, reads, name, mime, extension, evidence, \
                   position, reason)                                                             \
    {code, position, ORV_EVIDENCE_##evidence, NULL, name, mime, extension, reason},
#define ORV_VARIANT(code, constant, variant, name, mime, extension, evidence, position, reason) \
    {code, position, ORV_EVIDENCE_##evidence, variant, name, mime, extension, reason},
#include "orvtype/type_table.inc"
#undef ORV_FAMILY
#undef ORV_VARIANT
    };
    if (count != NULL) *count = sizeof table / sizeof table[0];
    return table;
}

/* The row of exactly this code, or null. */
static inline const ORVTypeInfo* ORVGetTypeInfo(uint16_t code) {
    size_t count = 0;
    const ORVTypeInfo* rows = ORVGetTypeTable(&count);
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (rows[middle].code == code) return &rows[middle];
        if (rows[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return NULL;
}

/*
 * The row that describes a code: its own, or for a variant that the table
 * does not name (a host's request may name any) its family's; null for
 * ORV_NO_MATCH and for a family the library does not know.
 */
static inline const ORVTypeInfo* ORVGetTypeDescription(uint16_t code) {
    const ORVTypeInfo* row = ORVGetTypeInfo(code);
    return row != NULL ? row : ORVGetTypeInfo((uint16_t)(code & 0xFF00u));
}

/* The family's own row (variant 0) of a code, or null. */
static inline const ORVTypeInfo* ORVGetTypeFamily(uint16_t code) {
    return ORVGetTypeInfo((uint16_t)(code & 0xFF00u));
}

/* The readable name of a code, or null (see ORVGetTypeDescription). */
static inline const char* ORVGetTypeName(uint16_t code) {
    const ORVTypeInfo* row = ORVGetTypeDescription(code);
    return row != NULL ? row->name : NULL;
}

/* Its MIME type, or null where none is registered or well established. */
static inline const char* ORVGetTypeMime(uint16_t code) {
    const ORVTypeInfo* row = ORVGetTypeDescription(code);
    return row != NULL ? row->mime : NULL;
}

/* Its usual file extension without the dot, or null. */
static inline const char* ORVGetTypeExtension(uint16_t code) {
    const ORVTypeInfo* row = ORVGetTypeDescription(code);
    return row != NULL ? row->extension : NULL;
}

/* How far an answer of the code can be trusted; ORV_EVIDENCE_NONE for none. */
static inline ORVTypeEvidence ORVGetTypeEvidence(uint16_t code) {
    const ORVTypeInfo* row = ORVGetTypeDescription(code);
    return row != NULL ? row->evidence : ORV_EVIDENCE_NONE;
}

/* "signature", "structure" or "weak"; null for ORV_EVIDENCE_NONE. */
static inline const char* ORVGetEvidenceName(ORVTypeEvidence evidence) {
    switch (evidence) {
        case ORV_EVIDENCE_SIGNATURE: return "signature";
        case ORV_EVIDENCE_STRUCTURE: return "structure";
        case ORV_EVIDENCE_WEAK: return "weak";
        case ORV_EVIDENCE_NONE: break;
    }
    return NULL;
}

#ifdef __cplusplus
}
#endif

#endif /* ORVTYPE_TYPES_H */
