#include "type_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace orvtool {

namespace {

// clang-format off
constexpr TypeName kTypeNames[] = {
    // Vector drawings, metafiles, CAD and page formats.
    {0x0100, "Tavix drawing",                        nullptr,  nullptr,                   nullptr},
    {0x0103, "Tavix drawing, version 3",             "version 3", nullptr,                nullptr},
    {0x0104, "Tavix drawing, version 4",             "version 4", nullptr,                nullptr},
    {0x0105, "Tavix drawing, version 5",             "version 5", nullptr,                nullptr},
    {0x0106, "Tavix drawing, version 6",             "version 6", nullptr,                nullptr},
    {0x0107, "Tavix drawing, version 7",             "version 7", nullptr,                nullptr},
    {0x0108, "Tavix drawing, version 8",             "version 8", nullptr,                nullptr},
    {0x0200, "CGM metafile",                         nullptr,  "image/cgm",               "cgm"},
    {0x0300, "Tavix binary metafile",                nullptr,  nullptr,                   nullptr},
    {0x0305, "Tavix binary metafile, type 2",        "type 2", nullptr,                   nullptr},
    {0x0307, "Tavix binary metafile, type 4",        "type 4", nullptr,                   nullptr},
    {0x0400, "reserved family (never matched)",      nullptr,  nullptr,                   nullptr},
    {0x0500, "drawing with a 01 FF header",          nullptr,  nullptr,                   nullptr},
    {0x0600, "Plotwise drawing document",            nullptr,  nullptr,                   nullptr},
    {0x0700, "DWG drawing",                          nullptr,  "image/vnd.dwg",           "dwg"},
    {0x070A, "DWG drawing, release 10",              "release 10", "image/vnd.dwg",       "dwg"},
    {0x070C, "DWG drawing, release 11 or 12",        "release 11 or 12", "image/vnd.dwg", "dwg"},
    {0x070D, "DWG drawing, release 13",              "release 13", "image/vnd.dwg",       "dwg"},
    {0x070E, "DWG drawing, release 14",              "release 14", "image/vnd.dwg",       "dwg"},
    {0x0800, "DXF drawing",                          nullptr,  "image/vnd.dxf",           "dxf"},
    {0x0900, "MakerVector drawing",                  nullptr,  nullptr,                   nullptr},
    {0x0A00, "ESC*t1gW escape-sequence file",        nullptr,  nullptr,                   nullptr},
    {0x0B00, "drawing with a 01 12 or 01 0A header", nullptr,  nullptr,                   nullptr},
    {0x0C00, "GEM metafile",                         nullptr,  nullptr,                   "gem"},
    {0x0D00, "Falc drawing, template or symbol",     nullptr,  nullptr,                   nullptr},
    {0x0E00, "HGB3 chart",                           nullptr,  nullptr,                   nullptr},
    {0x0F00, "HP-GL plot",                           nullptr,  "application/vnd.hp-hpgl", "plt"},
    {0x1000, "IGES model",                           nullptr,  "model/iges",              "igs"},
    {0x1100, "drawing with D3 A8 A8 at offset 2",    nullptr,  nullptr,                   nullptr},
    {0x1200, "NAPLPS picture",                       nullptr,  nullptr,                   "nap"},
    {0x1300, "Macintosh PICT image",                 nullptr,  "image/x-pict",            "pct"},
    {0x1400, "PDF document",                         nullptr,  "application/pdf",         "pdf"},
    {0x1410, "PDF document, version 1.0",            "version 1.0", "application/pdf",    "pdf"},
    {0x1411, "PDF document, version 1.1",            "version 1.1", "application/pdf",    "pdf"},
    {0x1412, "PDF document, version 1.2",            "version 1.2", "application/pdf",    "pdf"},
    {0x1500, "drawing with a fixed 17-byte header",  nullptr,  nullptr,                   nullptr},
    {0x1600, "drawing of type-length byte records",  nullptr,  nullptr,                   nullptr},
    {0x1800, "PostScript or EPS document",           nullptr,  "application/postscript",  "ps"},
    {0x1900, "AutoShade rendering slide",            nullptr,  nullptr,                   nullptr},
    {0x1A00, "Windows or enhanced metafile",         nullptr,  nullptr,                   "wmf"},
    {0x1B00, "Bramblesquire graphics document",      nullptr,  nullptr,                   nullptr},
    {0x1B01, "Bramblesquire graphics document, version 1", "version 1", nullptr,          nullptr},
    {0x1B02, "Bramblesquire graphics document, version 2", "version 2", nullptr,          nullptr},
    {0x1B07, "Bramblesquire graphics document, compound document", "compound document",
                                                                      nullptr,            nullptr},
    {0x1C00, "DWF drawing",                          nullptr,  "model/vnd.dwf",           "dwf"},
    {0x1D00, "Visio drawing",                        nullptr,  "application/vnd.visio",   "vsd"},
    {0x1F00, "ZIP-packaged file",                    nullptr,  "application/zip",         "zip"},
    {0x2000, "Interleaf ASCII markup",               nullptr,  nullptr,                   nullptr},
    {0x2006, "Interleaf ASCII markup, version 8",    "version 8", nullptr,                nullptr},
    {0x20FF, "Interleaf ASCII markup, other version", "other version", nullptr,           nullptr},
    {0x2100, "text with a three-digit number header", nullptr, nullptr,                   nullptr},
    {0x2200, "drawing of 16-bit word records",       nullptr,  nullptr,                   nullptr},

    // Raster images.
    {0x6100, "BMP image",                            nullptr,  "image/bmp",               "bmp"},
    {0x6200, "GIF image",                            nullptr,  "image/gif",               "gif"},
    {0x6300, "srcdocid raster image",                nullptr,  nullptr,                   nullptr},
    {0x6400, "GEM raster image",                     nullptr,  nullptr,                   "img"},
    {0x6500, "JPEG image",                           nullptr,  "image/jpeg",              "jpg"},
    {0x6600, "raster image with a 0xFF leader",      nullptr,  nullptr,                   nullptr},
    {0x6700, "PCX image",                            nullptr,  "image/x-pcx",             "pcx"},
    {0x6800, "PNG image",                            nullptr,  "image/png",               "png"},
    {0x6900, "Sun raster image",                     nullptr,  "image/x-sun-raster",      "ras"},
    {0x6A00, "Targa image",                          nullptr,  "image/x-tga",             "tga"},
    {0x6B00, "TIFF image",                           nullptr,  "image/tiff",              "tif"},
    {0x6C00, "X bitmap image",                       nullptr,  "image/x-xbitmap",         "xbm"},
    {0x6D00, "X pixmap image",                       nullptr,  "image/x-xpixmap",         "xpm"},
    {0x6E00, "X Window dump image",                  nullptr,  "image/x-xwindowdump",     "xwd"},
    {0x6F00, "Photoshop image",                      nullptr,  "image/vnd.adobe.photoshop", "psd"},
    {0x6F01, "Photoshop image, PSD",                 "PSD",    "image/vnd.adobe.photoshop", "psd"},
    {0x6F02, "Photoshop image, PSB (large document)", "PSB (large document)",
                                                               "image/vnd.adobe.photoshop", "psb"},
    {0x7000, "FlashPix image",                       nullptr,  "image/vnd.fpx",           "fpx"},
    {0x7100, "Windows clipboard file",               nullptr,  nullptr,                   "clp"},
    {0x7200, "Windows icon",                         nullptr,  "image/vnd.microsoft.icon", "ico"},
    {0x7300, "MacPaint image",                       nullptr,  "image/x-macpaint",        "mac"},
    {0x7400, "Scitex CT image",                      nullptr,  nullptr,                   "sct"},
    {0x7500, "SGI image",                            nullptr,  "image/x-sgi",             "sgi"},

    // Presentations.
    {0xE100, "DEBR presentation",                    nullptr,  nullptr,                   nullptr},
    {0xE200, "DC FE presentation",                   nullptr,  nullptr,                   nullptr},
    {0xE300, "PowerPoint presentation",              nullptr,  "application/vnd.ms-powerpoint", "ppt"},
    {0xE302, "PowerPoint presentation, plain file",  "plain file",
                                                               "application/vnd.ms-powerpoint", "ppt"},
    {0xE303, "PowerPoint 3 presentation",            "PowerPoint 3",
                                                               "application/vnd.ms-powerpoint", "ppt"},
    {0xE304, "PowerPoint 4 presentation",            "PowerPoint 4",
                                                               "application/vnd.ms-powerpoint", "ppt"},
    {0xE305, "PowerPoint 4 presentation, version 4 header", "PowerPoint 4, version 4 header",
                                                               "application/vnd.ms-powerpoint", "ppt"},
    {0xE307, "PowerPoint 95 presentation",           "PowerPoint 95",
                                                               "application/vnd.ms-powerpoint", "ppt"},
    {0xE308, "PowerPoint 97 presentation",           "PowerPoint 97",
                                                               "application/vnd.ms-powerpoint", "ppt"},
    {0xE400, "SHOW presentation",                    nullptr,  nullptr,                   nullptr},
    {0xE500, "HGB1 presentation",                    nullptr,  nullptr,                   nullptr},
    {0xE600, "Bramblesquire presentation",           nullptr,  nullptr,                   nullptr},
    {0xE601, "Bramblesquire presentation, version 1", "version 1", nullptr,               nullptr},
    {0xE602, "Bramblesquire presentation, version 2", "version 2", nullptr,               nullptr},
    {0xE607, "Bramblesquire presentation, compound document", "compound document",
                                                               nullptr,                   nullptr},
};
// clang-format on

constexpr bool InCodeOrder() {
    for (size_t k = 1; k < std::size(kTypeNames); ++k) {
        if (kTypeNames[k - 1].code >= kTypeNames[k].code) return false;
    }
    return true;
}
static_assert(InCodeOrder(), "the rows must stay in code order: the lookup bisects");

}  // namespace

std::span<const TypeName> TypeNames() { return kTypeNames; }

const TypeName* TypeNameFind(uint16_t code) {
    const auto* end = std::end(kTypeNames);
    const auto* row = std::lower_bound(
        std::begin(kTypeNames), end, code,
        [](const TypeName& entry, uint16_t wanted) { return entry.code < wanted; });
    return row != end && row->code == code ? row : nullptr;
}

TypeDescription TypeDescribe(uint16_t code) {
    TypeDescription description{false, {}, {}, {}, nullptr, nullptr};
    if (code == 0xFFFF) return description;
    const TypeName* family = TypeNameFind(static_cast<uint16_t>(code & 0xFF00));
    if (family == nullptr) return description;
    description.known = true;
    description.family = family->name;
    description.mime = family->mime;
    description.extension = family->extension;
    if ((code & 0xFF) == 0) {
        description.name = family->name;
        return description;
    }
    if (const TypeName* row = TypeNameFind(code)) {
        description.variant = row->variant;
        description.name = row->name;
        description.mime = row->mime;
        description.extension = row->extension;
        return description;
    }
    // A variant that a request may name but that the table does not describe.
    char text[16];
    std::snprintf(text, sizeof text, "variant %u", static_cast<unsigned>(code & 0xFF));
    description.variant = text;
    description.name = description.family + ", " + text;
    return description;
}

}  // namespace orvtool
