/* Builds as C99 against the public headers, pins what a host relies on (the
 * record's size, the constants' values) and calls each service once. */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h> /* the system's global memory services */
#endif

#include "orvtype/orvtype.h"
#include "orvtype/types.h"

/* A request record is two 16-bit fields, nothing more. */
typedef char request_is_four_bytes[sizeof(ORVTypeRequest) == 4 ? 1 : -1];

/* Every type code by name, as hosts have compiled it in: a code never changes. */
static const struct {
    /* constant takes whatever value the header gives the name at build time, while code is the
       literal it must equal. The entries stand in the order of the library's own table, since
       check_constants compares the two index by index; a new type goes in at the same place in
       both. */
    unsigned constant;
    unsigned code;
    const char* name;
} pinned[] = {
    {ORV_TYPE_TAVIX_DRAWING, 0x0100, "TAVIX_DRAWING"},
    {ORV_TYPE_TAVIX_DRAWING_3, 0x0103, "TAVIX_DRAWING_3"},
    {ORV_TYPE_TAVIX_DRAWING_4, 0x0104, "TAVIX_DRAWING_4"},
    {ORV_TYPE_TAVIX_DRAWING_5, 0x0105, "TAVIX_DRAWING_5"},
    {ORV_TYPE_TAVIX_DRAWING_6, 0x0106, "TAVIX_DRAWING_6"},
    {ORV_TYPE_TAVIX_DRAWING_7, 0x0107, "TAVIX_DRAWING_7"},
    {ORV_TYPE_TAVIX_DRAWING_8, 0x0108, "TAVIX_DRAWING_8"},
    {ORV_TYPE_CGM, 0x0200, "CGM"},
    {ORV_TYPE_TAVIX_METAFILE, 0x0300, "TAVIX_METAFILE"},
    {ORV_TYPE_TAVIX_METAFILE_TYPE_2, 0x0305, "TAVIX_METAFILE_TYPE_2"},
    {ORV_TYPE_TAVIX_METAFILE_TYPE_4, 0x0307, "TAVIX_METAFILE_TYPE_4"},
    {ORV_TYPE_RESERVED, 0x0400, "RESERVED"},
    {ORV_TYPE_DRAWING_01FF, 0x0500, "DRAWING_01FF"},
    {ORV_TYPE_PLOTWISE, 0x0600, "PLOTWISE"},
    {ORV_TYPE_DWG, 0x0700, "DWG"},
    {ORV_TYPE_DWG_R10, 0x070A, "DWG_R10"},
    {ORV_TYPE_DWG_R11_12, 0x070C, "DWG_R11_12"},
    {ORV_TYPE_DWG_R13, 0x070D, "DWG_R13"},
    {ORV_TYPE_DWG_R14, 0x070E, "DWG_R14"},
    {ORV_TYPE_DXF, 0x0800, "DXF"},
    {ORV_TYPE_MAKERVECTOR, 0x0900, "MAKERVECTOR"},
    {ORV_TYPE_ESC_T1GW, 0x0A00, "ESC_T1GW"},
    {ORV_TYPE_DRAWING_0112, 0x0B00, "DRAWING_0112"},
    {ORV_TYPE_GEM_METAFILE, 0x0C00, "GEM_METAFILE"},
    {ORV_TYPE_FALC, 0x0D00, "FALC"},
    {ORV_TYPE_HGB3, 0x0E00, "HGB3"},
    {ORV_TYPE_HPGL, 0x0F00, "HPGL"},
    {ORV_TYPE_IGES, 0x1000, "IGES"},
    {ORV_TYPE_DRAWING_D3A8A8, 0x1100, "DRAWING_D3A8A8"},
    {ORV_TYPE_NAPLPS, 0x1200, "NAPLPS"},
    {ORV_TYPE_PICT, 0x1300, "PICT"},
    {ORV_TYPE_PDF, 0x1400, "PDF"},
    {ORV_TYPE_PDF_1_0, 0x1410, "PDF_1_0"},
    {ORV_TYPE_PDF_1_1, 0x1411, "PDF_1_1"},
    {ORV_TYPE_PDF_1_2, 0x1412, "PDF_1_2"},
    {ORV_TYPE_DRAWING_HEADER_17, 0x1500, "DRAWING_HEADER_17"},
    {ORV_TYPE_BYTE_RECORDS, 0x1600, "BYTE_RECORDS"},
    {ORV_TYPE_POSTSCRIPT, 0x1800, "POSTSCRIPT"},
    {ORV_TYPE_AUTOSHADE_SLIDE, 0x1900, "AUTOSHADE_SLIDE"},
    {ORV_TYPE_WINDOWS_METAFILE, 0x1A00, "WINDOWS_METAFILE"},
    {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS, 0x1B00, "BRAMBLESQUIRE_GRAPHICS"},
    {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_1, 0x1B01, "BRAMBLESQUIRE_GRAPHICS_1"},
    {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_2, 0x1B02, "BRAMBLESQUIRE_GRAPHICS_2"},
    {ORV_TYPE_BRAMBLESQUIRE_GRAPHICS_COMPOUND, 0x1B07, "BRAMBLESQUIRE_GRAPHICS_COMPOUND"},
    {ORV_TYPE_DWF, 0x1C00, "DWF"},
    {ORV_TYPE_VISIO, 0x1D00, "VISIO"},
    {ORV_TYPE_ZIP, 0x1F00, "ZIP"},
    {ORV_TYPE_INTERLEAF_MARKUP, 0x2000, "INTERLEAF_MARKUP"},
    {ORV_TYPE_INTERLEAF_MARKUP_8, 0x2006, "INTERLEAF_MARKUP_8"},
    {ORV_TYPE_INTERLEAF_MARKUP_OTHER, 0x20FF, "INTERLEAF_MARKUP_OTHER"},
    {ORV_TYPE_DIGITS_HEADER, 0x2100, "DIGITS_HEADER"},
    {ORV_TYPE_WORD_RECORDS, 0x2200, "WORD_RECORDS"},
    {ORV_TYPE_BMP, 0x6100, "BMP"},
    {ORV_TYPE_GIF, 0x6200, "GIF"},
    {ORV_TYPE_SRCDOCID, 0x6300, "SRCDOCID"},
    {ORV_TYPE_GEM_IMAGE, 0x6400, "GEM_IMAGE"},
    {ORV_TYPE_JPEG, 0x6500, "JPEG"},
    {ORV_TYPE_FF_LEADER, 0x6600, "FF_LEADER"},
    {ORV_TYPE_PCX, 0x6700, "PCX"},
    {ORV_TYPE_PNG, 0x6800, "PNG"},
    {ORV_TYPE_SUN_RASTER, 0x6900, "SUN_RASTER"},
    {ORV_TYPE_TARGA, 0x6A00, "TARGA"},
    {ORV_TYPE_TIFF, 0x6B00, "TIFF"},
    {ORV_TYPE_XBM, 0x6C00, "XBM"},
    {ORV_TYPE_XPM, 0x6D00, "XPM"},
    {ORV_TYPE_XWD, 0x6E00, "XWD"},
    {ORV_TYPE_PHOTOSHOP, 0x6F00, "PHOTOSHOP"},
    {ORV_TYPE_PHOTOSHOP_PSD, 0x6F01, "PHOTOSHOP_PSD"},
    {ORV_TYPE_PHOTOSHOP_PSB, 0x6F02, "PHOTOSHOP_PSB"},
    {ORV_TYPE_FLASHPIX, 0x7000, "FLASHPIX"},
    {ORV_TYPE_CLIPBOARD, 0x7100, "CLIPBOARD"},
    {ORV_TYPE_ICON, 0x7200, "ICON"},
    {ORV_TYPE_MACPAINT, 0x7300, "MACPAINT"},
    {ORV_TYPE_SCITEX_CT, 0x7400, "SCITEX_CT"},
    {ORV_TYPE_SGI, 0x7500, "SGI"},
    {ORV_TYPE_DEBR, 0xE100, "DEBR"},
    {ORV_TYPE_DCFE, 0xE200, "DCFE"},
    {ORV_TYPE_POWERPOINT, 0xE300, "POWERPOINT"},
    {ORV_TYPE_POWERPOINT_PLAIN, 0xE302, "POWERPOINT_PLAIN"},
    {ORV_TYPE_POWERPOINT_3, 0xE303, "POWERPOINT_3"},
    {ORV_TYPE_POWERPOINT_4, 0xE304, "POWERPOINT_4"},
    {ORV_TYPE_POWERPOINT_4_HEADER_4, 0xE305, "POWERPOINT_4_HEADER_4"},
    {ORV_TYPE_POWERPOINT_95, 0xE307, "POWERPOINT_95"},
    {ORV_TYPE_POWERPOINT_97, 0xE308, "POWERPOINT_97"},
    {ORV_TYPE_SHOW, 0xE400, "SHOW"},
    {ORV_TYPE_HGB1, 0xE500, "HGB1"},
    {ORV_TYPE_BRAMBLESQUIRE_PRESENTATION, 0xE600, "BRAMBLESQUIRE_PRESENTATION"},
    {ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_1, 0xE601, "BRAMBLESQUIRE_PRESENTATION_1"},
    {ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_2, 0xE602, "BRAMBLESQUIRE_PRESENTATION_2"},
    {ORV_TYPE_BRAMBLESQUIRE_PRESENTATION_COMPOUND, 0xE607, "BRAMBLESQUIRE_PRESENTATION_COMPOUND"},
};

static int failures = 0;

/* Reports a failed condition and goes on, so one run shows more than the first failure; main turns
   the count into the exit status. */
static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

/* Answers 0 to every operation, the open included, which is how a client turns a call away before
   anything is read. */
static intptr_t ORV_CALL refuse(intptr_t handle, int32_t op, void* buffer, int32_t count) {
    (void)handle, (void)op, (void)buffer, (void)count;
    return 0;
}

/* Walks the pinned entries beside the library's table. The count is compared first because the
   loop runs over the pinned entries alone: a row added at the end of the library's table would
   show only in that comparison. */
static void check_constants(void) {
    size_t count = 0;
    size_t k;
    char version[32];
    const ORVTypeInfo* rows = ORVGetTypeTable(&count);
    expect(count == sizeof pinned / sizeof pinned[0], "one pinned constant per row");
    for (k = 0; k < sizeof pinned / sizeof pinned[0]; ++k) {
        /* Reported without expect so that the message can show both values. */
        if (pinned[k].constant != pinned[k].code) {
            fprintf(stderr, "ORV_TYPE_%s is 0x%04X, not 0x%04X\n", pinned[k].name,
                    pinned[k].constant, pinned[k].code);
            ++failures;
        }
        /* k < count comes first, so a library table shorter than the pinned list is reported as a
           failure and not read past its end. */
        expect(k < count && rows[k].code == pinned[k].code, "the rows in code order");
        /* Compares addresses, not contents: a look-up must answer the row inside the table itself,
           so a host may hold on to the pointer and compare it. */
        expect(ORVGetTypeInfo((uint16_t)pinned[k].code) == &rows[k], "each code finds its row");
    }
    /* The last position lies one below the no-match value, so an answer of 0xFFFF cannot be
       mistaken for a position in a request list. */
    expect(ORV_NO_MATCH == 0xFFFF && ORV_MAX_POSITION == 0xFFFE, "no match and the last position");
    /* Client callbacks switch on these numbers, which are not consecutive: 3 is not among them. */
    expect(ORV_OP_OPEN == 1 && ORV_OP_READ == 2 && ORV_OP_SEEK == 4 && ORV_OP_CLOSE == 5,
           "the callback's operations");
    expect(ORV_SEEK_START == 0 && ORV_SEEK_CURRENT == 1 && ORV_SEEK_END == 2, "the seek origins");
    /* Rebuilds the string from its three parts, so raising one number without the string is
       caught: parts 1, 2 and 3 must go with "1.2.3". */
    sprintf(version, "%d.%d.%d", ORVTYPE_VERSION_MAJOR, ORVTYPE_VERSION_MINOR,
            ORVTYPE_VERSION_PATCH);
    expect(strcmp(version, ORVTYPE_VERSION_STRING) == 0, "the version macros agree");
}

/* Covers both kinds of look-up. ORVGetTypeInfo wants the exact code, so 0x0505 gives null, while
   ORVGetTypeDescription falls back to the row of the family, here 0x0500, which shares the high
   byte. */
static void check_lookups(void) {
    const ORVTypeInfo* row = ORVGetTypeInfo(ORV_TYPE_POWERPOINT_97);
    /* The null test stands first so that a missing row fails the check before its fields are read. */
    expect(row != NULL && strcmp(row->name, "PowerPoint 97 presentation") == 0 &&
               strcmp(row->variant, "PowerPoint 97") == 0 && row->position == 68,
           "the PowerPoint 97 row");
    expect(strcmp(ORVGetTypeName(ORV_TYPE_PNG), "PNG image") == 0, "the name of PNG");
    expect(strcmp(ORVGetTypeMime(ORV_TYPE_PNG), "image/png") == 0, "the MIME type of PNG");
    expect(strcmp(ORVGetTypeExtension(ORV_TYPE_PNG), "png") == 0, "the extension of PNG");
    /* A type without a MIME type answers null, not an empty string, so callers must test before
       they print or compare. */
    expect(ORVGetTypeMime(ORV_TYPE_DEBR) == NULL, "no MIME type for DEBR");
    expect(ORVGetTypeEvidence(ORV_TYPE_NAPLPS) == ORV_EVIDENCE_WEAK, "NAPLPS is weak evidence");
    expect(strcmp(ORVGetEvidenceName(ORVGetTypeEvidence(ORV_TYPE_PNG)), "signature") == 0,
           "PNG is a signature");
    expect(ORVGetTypeInfo(ORV_TYPE_PDF_1_0)->position == -1, "0x1410 is for requests only");
    /* A variant that the table does not name is described by its family. */
    expect(ORVGetTypeInfo(0x0505) == NULL &&
               ORVGetTypeDescription(0x0505) == ORVGetTypeInfo(ORV_TYPE_DRAWING_01FF),
           "an unnamed variant");
    /* The family of 0x070D is the row 0x0700, the same code with its low byte cleared. */
    expect(strcmp(ORVGetTypeFamily(ORV_TYPE_DWG_R13)->name, "DWG drawing") == 0, "a family");
    /* 0x1700 has no row, and with its low byte already zero there is no other family row to fall
       back on. Names come back null and the evidence is the none value, which has no name either. */
    expect(ORVGetTypeName(ORV_NO_MATCH) == NULL && ORVGetTypeName(0x1700) == NULL &&
               ORVGetTypeEvidence(0x1700) == ORV_EVIDENCE_NONE &&
               ORVGetEvidenceName(ORV_EVIDENCE_NONE) == NULL,
           "no such type");
}

/* Runs detection on a small PNG held in a global block, then the refused open and the two table
   checks. Failures add up across all of them. */
int main(void) {
    /* Eight signature bytes and four dots, with the terminating zero making 13 bytes in all. */
    static const unsigned char png[] = "\x89PNG\r\n\x1a\n....";
    /* One byte more than the array, zeroed by GHND: of the 14 bytes the last stays zero after the
       copy. */
    HGLOBAL block = GlobalAlloc(GHND, sizeof png + 1);
    unsigned char* bytes = (unsigned char*)GlobalLock(block);
    /* PNG stands second on purpose: the expected position is then 1, which a function that just
       answered 0 would not give. */
    ORVTypeRequest requests[2] = {{4, ORV_TYPE_GIF}, {4, ORV_TYPE_PNG}};
    uint16_t code, position;
    memcpy(bytes, png, sizeof png);
    /* Overwrites the string's terminating zero at index 12, so the end byte follows the content
       directly. */
    bytes[sizeof png - 1] = 0xFF; /* the end byte */
    GlobalUnlock(block);
    code = ORVGetFileType(0, NULL, (intptr_t)block, NULL);
    /* The request list's length is passed in bytes, 8 for the two records, not as a number of
       records. */
    position =
        ORVGetFileTypeInstalled(0, NULL, requests, (int32_t)sizeof requests, (intptr_t)block, NULL);
    /* Both calls read the same block, which stays the caller's to free, so it is released only
       after the second. */
    GlobalFree(block);
    if (code != ORV_TYPE_PNG || position != 1) {
        fprintf(stderr, "code 0x%04X position %u\n", code, position);
        ++failures;
    }
    expect(ORVGetFileType(0, NULL, 0, refuse) == ORV_NO_MATCH, "a refused open");
    check_constants();
    check_lookups();
    /* Answers 1 and not the count, since POSIX systems keep just the low 8 bits of an exit status
       and 256 failures would read as success. */
    return failures == 0 ? 0 : 1;
}
