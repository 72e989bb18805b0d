// Every detector of the library. A detector is a function without state:
// head detectors look at the head buffer only (head, length, null stream),
// stream detectors at the stream only (null, 0, stream). Each answers the
// variant it recognised, 0 when the input is not of its family, or a value
// above 255 for "of the family, in no variant a request can name".
//
// Which detector serves which family, and the codes of the variants, are in
// the table of types, orvtype/type_table.inc.
#pragma once

#include <cstdint>

#include "orvtype/orvtype.h"

namespace orv {

struct Stream;

using DetectorFn = uint16_t (*)(const uint8_t* head, int32_t length, Stream* stream);

// The answer that names the variant of a code of the table of types
// (VariantOf(ORV_TYPE_POWERPOINT_97) is 8).
constexpr uint16_t VariantOf(uint16_t code) { return static_cast<uint16_t>(code & 0xFF); }

// The answer of a detector whose family tells no variants apart: the input
// is of the family. Like any answer it is a variant too, 1, which a request
// for variant 1 of the family would match.
inline constexpr uint16_t kFamilyMatch = 1;

#define ORV_DETECTOR(name) uint16_t name(const uint8_t* head, int32_t length, Stream* stream)

// Raster: fixed signatures.
ORV_DETECTOR(DetectBmp);
ORV_DETECTOR(DetectGif);
ORV_DETECTOR(DetectPhotoshop);
ORV_DETECTOR(DetectSrcDocId);
ORV_DETECTOR(DetectJpeg);
ORV_DETECTOR(DetectFfLeader);
ORV_DETECTOR(DetectPng);
ORV_DETECTOR(DetectSunRaster);
ORV_DETECTOR(DetectTiff);
ORV_DETECTOR(DetectClipboard);
ORV_DETECTOR(DetectIcon);
ORV_DETECTOR(DetectScitexCt);
ORV_DETECTOR(DetectSgi);
// Raster: text formats.
ORV_DETECTOR(DetectXbm);
ORV_DETECTOR(DetectXpm);
// Raster: header structure.
ORV_DETECTOR(DetectGemImg);
ORV_DETECTOR(DetectPcx);
ORV_DETECTOR(DetectTarga);
ORV_DETECTOR(DetectXwd);
ORV_DETECTOR(DetectMacPaint);
// Raster: compound document.
ORV_DETECTOR(DetectFlashPix);

// Vector and metafile: fixed signatures.
ORV_DETECTOR(DetectTvx);
ORV_DETECTOR(DetectTavixMetafile);
ORV_DETECTOR(DetectNever);
ORV_DETECTOR(Detect01Ff);
ORV_DETECTOR(DetectMakerVector);
ORV_DETECTOR(DetectEscT1gW);
ORV_DETECTOR(Detect0112);
ORV_DETECTOR(DetectGemMetafile);
ORV_DETECTOR(DetectFalc);
ORV_DETECTOR(DetectHgb3);
ORV_DETECTOR(DetectD3A8A8);
ORV_DETECTOR(DetectPdf);
ORV_DETECTOR(DetectFixedHeader17);
ORV_DETECTOR(DetectWmfEmf);
ORV_DETECTOR(DetectDigitsHeader);
// CAD.
ORV_DETECTOR(DetectDwg);
ORV_DETECTOR(DetectDxf);
ORV_DETECTOR(DetectIges);
ORV_DETECTOR(DetectAutoShadeSlide);
ORV_DETECTOR(DetectDwf);
// Command-stream walkers.
ORV_DETECTOR(DetectCgm);
ORV_DETECTOR(DetectHpgl);
ORV_DETECTOR(DetectNaplps);
// Scanned headers.
ORV_DETECTOR(DetectPict);
ORV_DETECTOR(DetectByteRecords);
ORV_DETECTOR(DetectPostScript);
ORV_DETECTOR(DetectOpsMarkup);
// Stream and compound-document drawings.
ORV_DETECTOR(DetectPlotwiseDoc);
ORV_DETECTOR(DetectVisio);
ORV_DETECTOR(DetectZipPackage);
ORV_DETECTOR(DetectWordRecords);

// Presentations.
ORV_DETECTOR(DetectDebr);
ORV_DETECTOR(DetectDcFe);
ORV_DETECTOR(DetectShow);
ORV_DETECTOR(DetectHgb1);
ORV_DETECTOR(DetectPowerPoint);
ORV_DETECTOR(DetectBramblesquirePresentation);
ORV_DETECTOR(DetectBramblesquireGraphics);

#undef ORV_DETECTOR

}  // namespace orv
