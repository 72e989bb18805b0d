// Every detector of the library. A detector is a function without state:
// head detectors look at the head buffer only (head, length, null stream),
// stream detectors at the stream only (null, 0, stream). Each answers the
// variant it recognised, 0 when the input is not of its family, or a value
// above 255 for "of the family, in no variant a request can name".
//
// Which detector serves which family, and the codes of the variants, are in
// the table of types, orvtype/type_table.inc; each declaration below carries
// its family's code and name too, so that a detector named for its bytes
// (Detect0112, DetectDcFe) is found from its family code at once.
#pragma once

#include <cstdint>

#include "orvtype/orvtype.h"

namespace orv {

struct Stream;

using DetectorFn = uint16_t (*)(const uint8_t* head, int32_t length, Stream* stream);

// The most bytes of the input that the head holds: the detection loop copies
// the first min(size, kHeadLimit) bytes, and head detectors see no others.
inline constexpr int32_t kHeadLimit = 2000;

// The answer that names the variant of a code of the table of types
// (VariantOf(ORV_TYPE_POWERPOINT_97) is 8).
constexpr uint16_t VariantOf(uint16_t code) { return static_cast<uint16_t>(code & 0xFF); }

// The answer of a detector whose family tells no variants apart: the input
// is of the family. Like any answer it is a variant too, 1, which a request
// for variant 1 of the family would match.
inline constexpr uint16_t kFamilyMatch = 1;

#define ORV_DETECTOR(name) uint16_t name(const uint8_t* head, int32_t length, Stream* stream)

// Raster: fixed signatures.
ORV_DETECTOR(DetectBmp);        // 0x6100 BMP image
ORV_DETECTOR(DetectGif);        // 0x6200 GIF image
ORV_DETECTOR(DetectPhotoshop);  // 0x6F00 Photoshop image
ORV_DETECTOR(DetectSrcDocId);   // 0x6300 srcdocid raster image
ORV_DETECTOR(DetectJpeg);       // 0x6500 JPEG image
ORV_DETECTOR(DetectFfLeader);   // 0x6600 raster image with a 0xFF leader
ORV_DETECTOR(DetectPng);        // 0x6800 PNG image
ORV_DETECTOR(DetectSunRaster);  // 0x6900 Sun raster image
ORV_DETECTOR(DetectTiff);       // 0x6B00 TIFF image
ORV_DETECTOR(DetectClipboard);  // 0x7100 Windows clipboard file
ORV_DETECTOR(DetectIcon);       // 0x7200 Windows icon
ORV_DETECTOR(DetectScitexCt);   // 0x7400 Scitex CT image
ORV_DETECTOR(DetectSgi);        // 0x7500 SGI image
// Raster: text formats.
ORV_DETECTOR(DetectXbm);  // 0x6C00 X bitmap image
ORV_DETECTOR(DetectXpm);  // 0x6D00 X pixmap image
// Raster: header structure.
ORV_DETECTOR(DetectGemImg);    // 0x6400 GEM raster image
ORV_DETECTOR(DetectPcx);       // 0x6700 PCX image
ORV_DETECTOR(DetectTarga);     // 0x6A00 Targa image
ORV_DETECTOR(DetectXwd);       // 0x6E00 X Window dump image
ORV_DETECTOR(DetectMacPaint);  // 0x7300 MacPaint image
// Raster: compound document.
ORV_DETECTOR(DetectFlashPix);  // 0x7000 FlashPix image

// Vector and metafile: fixed signatures.
ORV_DETECTOR(DetectTvx);            // 0x0100 Tavix drawing
ORV_DETECTOR(DetectTavixMetafile);  // 0x0300 Tavix binary metafile
ORV_DETECTOR(DetectNever);          // 0x0400 reserved family (never matched)
ORV_DETECTOR(Detect01Ff);           // 0x0500 drawing with a 01 FF header
ORV_DETECTOR(DetectMakerVector);    // 0x0900 MakerVector drawing
ORV_DETECTOR(DetectEscT1gW);        // 0x0A00 ESC*t1gW escape-sequence file
ORV_DETECTOR(Detect0112);           // 0x0B00 drawing with a 01 12 or 01 0A header
ORV_DETECTOR(DetectGemMetafile);    // 0x0C00 GEM metafile
ORV_DETECTOR(DetectFalc);           // 0x0D00 Falc drawing, template or symbol
ORV_DETECTOR(DetectHgb3);           // 0x0E00 HGB3 chart
ORV_DETECTOR(DetectD3A8A8);         // 0x1100 drawing with D3 A8 A8 at offset 2
ORV_DETECTOR(DetectPdf);            // 0x1400 PDF document
ORV_DETECTOR(DetectFixedHeader17);  // 0x1500 drawing with a fixed 17-byte header
ORV_DETECTOR(DetectWmfEmf);         // 0x1A00 Windows or enhanced metafile
ORV_DETECTOR(DetectDigitsHeader);   // 0x2100 text with a three-digit number header
// CAD.
ORV_DETECTOR(DetectDwg);             // 0x0700 DWG drawing
ORV_DETECTOR(DetectDxf);             // 0x0800 DXF drawing
ORV_DETECTOR(DetectIges);            // 0x1000 IGES model
ORV_DETECTOR(DetectAutoShadeSlide);  // 0x1900 AutoShade rendering slide
ORV_DETECTOR(DetectDwf);             // 0x1C00 DWF drawing
// Command-stream walkers.
ORV_DETECTOR(DetectCgm);     // 0x0200 CGM metafile
ORV_DETECTOR(DetectHpgl);    // 0x0F00 HP-GL plot
ORV_DETECTOR(DetectNaplps);  // 0x1200 NAPLPS picture
// Scanned headers.
ORV_DETECTOR(DetectPict);         // 0x1300 Macintosh PICT image
ORV_DETECTOR(DetectByteRecords);  // 0x1600 drawing of type-length byte records
ORV_DETECTOR(DetectPostScript);   // 0x1800 PostScript or EPS document
ORV_DETECTOR(DetectOpsMarkup);    // 0x2000 Interleaf ASCII markup
// Stream and compound-document drawings.
ORV_DETECTOR(DetectPlotwiseDoc);  // 0x0600 Plotwise drawing document
ORV_DETECTOR(DetectVisio);        // 0x1D00 Visio drawing
ORV_DETECTOR(DetectZipPackage);   // 0x1F00 ZIP-packaged file
ORV_DETECTOR(DetectWordRecords);  // 0x2200 drawing of 16-bit word records

// Presentations.
ORV_DETECTOR(DetectDebr);                       // 0xE100 DEBR presentation
ORV_DETECTOR(DetectDcFe);                       // 0xE200 DC FE presentation
ORV_DETECTOR(DetectShow);                       // 0xE400 SHOW presentation
ORV_DETECTOR(DetectHgb1);                       // 0xE500 HGB1 presentation
ORV_DETECTOR(DetectPowerPoint);                 // 0xE300 PowerPoint presentation
ORV_DETECTOR(DetectBramblesquirePresentation);  // 0xE600 Bramblesquire presentation
ORV_DETECTOR(DetectBramblesquireGraphics);      // 0x1B00 Bramblesquire graphics document

#undef ORV_DETECTOR

}  // namespace orv
