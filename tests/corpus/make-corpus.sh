#!/bin/bash
# Regenerates the real-file corpus under tests/corpus/files from widely
# available tools, and the manifest that lists what each file is and which
# type code the library must answer for it.
#
#   tests/corpus/make-corpus.sh            install the tools, rebuild everything
#   tests/corpus/make-corpus.sh --no-apt   rebuild with the tools already there
#
# Every file is made by one `make_file` call that records the command, what
# the file really is, and (in notes.tsv) why a rule gives a surprising answer.
# The expected answers are worked out by expected_answers.py from the
# detection rules and the order of the built-in list in a build's
# share/orvtype/types.json (build the project first); the committed files are
# what the tests read, so CI needs none of these tools. Timestamps are pinned
# where the tools allow it.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
export OUT="$HERE/files"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
LOG="$WORK/made.tsv"
: >"$LOG"

export SOURCE_DATE_EPOCH=946684800   # 2000-01-01
export TZ=UTC LC_ALL=C.UTF-8
# The system's Python, with ezdxf and the modules that Inkscape's exporters use.
export PATH="/usr/bin:/bin:$PATH"
export HOME="$WORK/home"             # a fresh LibreOffice and Inkscape profile
mkdir -p "$HOME"

if [[ "${1:-}" != "--no-apt" ]]; then
    apt-get update
    apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends \
        netpbm imagemagick ghostscript plotutils python3-ezdxf zip macutils \
        libreoffice-impress libreoffice-writer libreoffice-calc libreoffice-draw \
        inkscape python3-lxml python3-numpy python3-cssselect gzip tar
fi

rm -rf "$OUT"
mkdir -p "$OUT"

# make_file RELATIVE-PATH "what it really is" command...
# The command writes the file; "$F" stands for its path inside the command.
make_file() {
    local rel="$1" what="$2"
    shift 2
    local F="$OUT/$rel"
    mkdir -p "$(dirname "$F")"
    local cmd="$*"
    if ! (cd "$WORK" && F="$F" bash -c "$cmd") >/dev/null 2>>"$WORK/errors.log"; then
        echo "FAILED: $rel: $cmd" >&2
        rm -f "$F"
        return 0
    fi
    [[ -f "$F" ]] || { echo "NOT MADE: $rel" >&2; return 0; }
    touch -d "@$SOURCE_DATE_EPOCH" "$F"
    printf '%s\t%s\t%s\n' "$rel" "${cmd//$'\t'/ }" "$what" >>"$LOG"
}

# Keep only the first N bytes of an already made corpus file.
truncated() {  # truncated SOURCE-REL DEST-REL N "what"
    make_file "$2" "$4" "head -c $3 \"\$OUT/$1\" > \"\$F\""
}

cd "$WORK"

# ------------------------------------------------------------ base pictures
convert -size 24x16 gradient:red-blue -depth 8 base.ppm
convert -size 24x16 pattern:checkerboard -monochrome base.pbm
convert -size 24x16 gradient:white-black -depth 8 base.pgm
convert -size 16x16 xc:none -fill red -draw 'circle 8,8 8,2' -depth 8 alpha.png

# ------------------------------------------------------------------ netpbm
make_file netpbm/plain.pbm "plain PBM (P1)" 'pnmtoplainpnm base.pbm > "$F"'
make_file netpbm/raw.pbm "raw PBM (P4)" 'cp base.pbm "$F"'
make_file netpbm/raw.pgm "raw PGM (P5)" 'cp base.pgm "$F"'
make_file netpbm/raw.ppm "raw PPM (P6)" 'cp base.ppm "$F"'
make_file netpbm/plain.ppm "plain PPM (P3)" 'pnmtoplainpnm base.ppm > "$F"'
make_file netpbm/win-1bit.bmp "Windows BMP, 1 bit" 'ppmtobmp -windows -bpp 1 base.pbm > "$F"'
make_file netpbm/win-4bit.bmp "Windows BMP, 4 bits" 'pnmquant 16 base.ppm | ppmtobmp -windows -bpp 4 > "$F"'
make_file netpbm/win-8bit.bmp "Windows BMP, 8 bits" 'pnmquant 200 base.ppm | ppmtobmp -windows -bpp 8 > "$F"'
make_file netpbm/win-24bit.bmp "Windows BMP, 24 bits" 'ppmtobmp -windows -bpp 24 base.ppm > "$F"'
make_file netpbm/os2-24bit.bmp "OS/2 1.x BMP, 24 bits" 'ppmtobmp -os2 -bpp 24 base.ppm > "$F"'
make_file netpbm/gif.gif "GIF 89a" 'pamtogif base.ppm > "$F"'
make_file netpbm/jpeg.jpg "JPEG (JFIF)" 'pnmtojpeg base.ppm > "$F"'
make_file netpbm/jpeg-progressive.jpg "JPEG, progressive" 'pnmtojpeg -progressive base.ppm > "$F"'
make_file netpbm/png.png "PNG" 'pnmtopng base.ppm > "$F"'
make_file netpbm/tiff-none.tif "TIFF, uncompressed, big-endian (netpbm writes MM)" 'pnmtotiff -none base.ppm > "$F"'
make_file netpbm/tiff-lzw.tif "TIFF, LZW" 'pnmtotiff -lzw base.ppm > "$F"'
make_file netpbm/tiff-g4.tif "TIFF, CCITT group 4, 1 bit" 'pnmtotiff -g4 base.pbm > "$F"'
make_file netpbm/pcx-8bit.pcx "PCX, 8 bits, palette" 'pnmquant 200 base.ppm | ppmtopcx > "$F"'
make_file netpbm/pcx-24bit.pcx "PCX, 24 bits (3 planes)" 'ppmtopcx -24bit base.ppm > "$F"'
make_file netpbm/pcx-1bit.pcx "PCX, 1 bit" 'ppmtopcx base.pbm > "$F"'
make_file netpbm/sun.ras "Sun raster, standard" 'pnmtorast -standard base.ppm > "$F"'
make_file netpbm/sun-rle.ras "Sun raster, byte-encoded" 'pnmtorast -rle base.ppm > "$F"'
make_file netpbm/sgi.sgi "SGI image, uncompressed" 'pnmtosgi -verbatim base.ppm > "$F"'
make_file netpbm/sgi-rle.sgi "SGI image, RLE" 'pnmtosgi -rle base.ppm > "$F"'
make_file netpbm/xwd-24.xwd "X Window dump, 24 bits TrueColor" 'pnmtoxwd base.ppm > "$F"'
make_file netpbm/xwd-8.xwd "X Window dump, 8 bits" 'pnmtoxwd -pseudodepth 8 base.pgm > "$F"'
make_file netpbm/xwd-1.xwd "X Window dump, 1 bit" 'pnmtoxwd base.pbm > "$F"'
make_file netpbm/x11.xbm "X bitmap, X11 form" 'pbmtoxbm base.pbm > "$F"'
make_file netpbm/x10.xbm "X bitmap, X10 form" 'pbmtoxbm -x10 base.pbm > "$F"'
make_file netpbm/xpm.xpm "X pixmap (XPM3)" 'pnmquant 16 base.ppm | ppmtoxpm > "$F"'
make_file netpbm/tga-raw.tga "Targa, true colour, uncompressed" 'pamtotga -rgb -norle base.ppm > "$F"'
make_file netpbm/tga-rle.tga "Targa, true colour, RLE" 'pamtotga -rgb base.ppm > "$F"'
make_file netpbm/tga-cmap.tga "Targa, colour-mapped, RLE" 'pnmquant 16 base.ppm | pamtotga -cmap > "$F"'
make_file netpbm/tga-mono.tga "Targa, grey, uncompressed" 'pamtotga -mono -norle base.pgm > "$F"'
make_file netpbm/macpaint.mac "MacPaint (576x720, PackBits rows)" 'pbmtomacp base.pbm > "$F"'
make_file netpbm/macpaint-macbinary.bin "MacPaint behind a MacBinary header" 'pbmtomacp base.pbm > pnt && touch -d @$SOURCE_DATE_EPOCH pnt && macstream -d -t PNTG -c MPNT pnt > "$F"'
make_file netpbm/pict.pict "PICT version 2 with 512-byte header" 'pnmquant 200 base.ppm | ppmtopict > "$F"'
make_file netpbm/pict-macbinary.bin "PICT behind a MacBinary header" 'pnmquant 200 base.ppm | ppmtopict > pct && touch -d @$SOURCE_DATE_EPOCH pct && macstream -d -t PICT -c ttxt pct > "$F"'
make_file netpbm/gem.img "GEM raster image (IMG)" 'pbmtogem base.pbm > "$F"'
make_file netpbm/icon.ico "Windows icon (pamtowinicon)" 'pamtowinicon base.ppm > "$F"'
make_file netpbm/ps.ps "PostScript (pnmtops)" 'pnmtops -nocenter base.ppm > "$F"'
make_file netpbm/epsi.eps "EPSI (pbmtoepsi)" 'pbmtoepsi base.pbm > "$F"'
make_file netpbm/pcl.pcl "PCL raster (pbmtolj), begins ESC E" 'pbmtolj -resolution 75 base.pbm > "$F"'
make_file netpbm/leaf.leaf "Interleaf image (ppmtoleaf), not the ASCII markup" 'ppmtoleaf base.ppm > "$F"'
make_file netpbm/ilbm.iff "IFF ILBM, a format the library does not know" 'ppmtoilbm base.ppm > "$F"'
make_file netpbm/fits.fits "FITS, a format the library does not know" 'pamtofits base.pgm > "$F"'
make_file netpbm/pam.pam "PAM (P7)" 'pamtopam < base.ppm > "$F"'

# ------------------------------------------------------------ ImageMagick
make_file magick/bmp3.bmp "Windows BMP version 3" 'convert base.ppm BMP3:"$F"'
make_file magick/bmp2.bmp "OS/2 BMP version 2" 'convert base.ppm BMP2:"$F"'
make_file magick/bmp5-alpha.bmp "Windows BMP v5 with alpha" 'convert alpha.png BMP:"$F"'
make_file magick/gif87.gif "GIF 87a" 'convert base.ppm GIF87:"$F"'
make_file magick/gif-anim.gif "animated GIF" 'convert -delay 10 base.ppm base.pgm -loop 0 GIF:"$F"'
make_file magick/jpeg-gray.jpg "JPEG, grey" 'convert base.pgm -quality 50 JPEG:"$F"'
make_file magick/png-alpha.png "PNG with alpha" 'convert alpha.png -define png:exclude-chunks=date,time PNG32:"$F"'
make_file magick/png-gray16.png "PNG, 16-bit grey" 'convert base.pgm -depth 16 -define png:exclude-chunks=date,time PNG:"$F"'
make_file magick/tiff-lsb.tif "TIFF, little-endian (II)" 'convert base.ppm -endian LSB -compress none TIFF:"$F"'
make_file magick/tiff-msb.tif "TIFF, big-endian (MM)" 'convert base.ppm -endian MSB -compress none TIFF:"$F"'
make_file magick/tiff-zip.tif "TIFF, deflate" 'convert base.ppm -compress zip TIFF:"$F"'
make_file magick/tiff-jpeg.tif "TIFF, JPEG-compressed" 'convert base.ppm -compress jpeg TIFF:"$F"'
make_file magick/bigtiff.tif "BigTIFF (version 43), not classic TIFF" 'convert base.ppm TIFF64:"$F"'
make_file magick/psd.psd "Photoshop PSD (version 1)" 'convert base.ppm PSD:"$F"'
make_file magick/psb.psb "Photoshop PSB (large document, version 2)" 'convert base.ppm PSB:"$F"'
make_file magick/pcx.pcx "PCX (ImageMagick)" 'convert base.ppm PCX:"$F"'
make_file magick/dcx.dcx "DCX multi-page PCX container" 'convert base.ppm base.pgm DCX:"$F"'
make_file magick/sun.ras "Sun raster (ImageMagick)" 'convert base.ppm SUN:"$F"'
make_file magick/sgi.sgi "SGI (ImageMagick)" 'convert base.ppm SGI:"$F"'
make_file magick/xbm.xbm "X bitmap (ImageMagick)" 'convert base.pbm XBM:"$F"'
make_file magick/xpm.xpm "X pixmap (ImageMagick)" 'convert base.ppm -colors 8 XPM:"$F"'
make_file magick/xwd.xwd "X Window dump (ImageMagick)" 'convert base.ppm XWD:"$F"'
make_file magick/tga.tga "Targa (ImageMagick)" 'convert base.ppm TGA:"$F"'
make_file magick/tga-rle.tga "Targa, RLE (ImageMagick)" 'convert base.ppm -compress RLE TGA:"$F"'
make_file magick/tga-alpha.tga "Targa with 8 alpha bits (descriptor 0x08)" 'convert alpha.png TGA:"$F"'
make_file magick/ico.ico "Windows icon (ImageMagick)" 'convert base.ppm ICO:"$F"'
make_file magick/cur.cur "ImageMagick CUR output (its header says resource type 1, as an icon does)" 'convert base.ppm CUR:"$F"'
make_file magick/pict.pict "PICT (ImageMagick)" 'convert base.ppm PICT:"$F"'
make_file magick/wbmp.wbmp "WBMP, a format the library does not know" 'convert base.pbm WBMP:"$F"'
make_file magick/miff.miff "MIFF, a format the library does not know" 'convert base.ppm MIFF:"$F"'
make_file magick/webp.webp "WebP (RIFF), a format the library does not know" 'convert base.ppm WEBP:"$F"'
make_file magick/eps3.eps "EPS level 3 (ImageMagick)" 'convert base.ppm EPS3:"$F"'

# ------------------------------------------------------------- Ghostscript
cat >page.ps <<'EOF'
%!PS-Adobe-3.0
%%BoundingBox: 0 0 144 72
%%EndComments
newpath 10 10 moveto 130 60 lineto 2 setlinewidth stroke
/Helvetica findfont 12 scalefont setfont 20 40 moveto (Corpus) show
showpage
%%EOF
EOF
GS="gs -q -dSAFER -dBATCH -dNOPAUSE -dDEVICEWIDTHPOINTS=144 -dDEVICEHEIGHTPOINTS=72 -dFIXEDMEDIA"
for level in 1.2 1.3 1.4 1.7; do
    make_file "ghostscript/pdf-$level.pdf" "PDF $level (Ghostscript pdfwrite)" \
        "$GS -sDEVICE=pdfwrite -dCompatibilityLevel=$level -o \"\$F\" page.ps"
done
make_file ghostscript/ps2write.ps "PostScript (Ghostscript ps2write)" "$GS -sDEVICE=ps2write -o \"\$F\" page.ps"
make_file ghostscript/eps2write.eps "EPS (Ghostscript eps2write)" "$GS -sDEVICE=eps2write -o \"\$F\" page.ps"
make_file ghostscript/pcx256.pcx "PCX, 256 colours (Ghostscript)" "$GS -r36 -sDEVICE=pcx256 -o \"\$F\" page.ps"
make_file ghostscript/bmp16m.bmp "BMP, 24 bits (Ghostscript)" "$GS -r36 -sDEVICE=bmp16m -o \"\$F\" page.ps"
make_file ghostscript/tiffg4.tif "TIFF G4 (Ghostscript)" "$GS -r36 -sDEVICE=tiffg4 -o \"\$F\" page.ps"
make_file ghostscript/psdcmyk.psd "Photoshop PSD, CMYK (Ghostscript)" "$GS -r36 -sDEVICE=psdcmyk -o \"\$F\" page.ps"
make_file ghostscript/ljet4.pcl "PCL 5 printer data (Ghostscript ljet4)" "$GS -r75 -sDEVICE=ljet4 -o \"\$F\" page.ps"
make_file ghostscript/pxlmono.pxl "PCL XL printer data (Ghostscript pxlmono)" "$GS -r75 -sDEVICE=pxlmono -o \"\$F\" page.ps"
make_file ghostscript/png16m.png "PNG (Ghostscript)" "$GS -r36 -sDEVICE=png16m -o \"\$F\" page.ps"
make_file ghostscript/jpeg.jpg "JPEG (Ghostscript)" "$GS -r36 -sDEVICE=jpeg -o \"\$F\" page.ps"

# ---------------------------------------------------------- GNU plotutils
printf '0 0\n1 1\n2 0.5\n3 2\n' >points.txt
make_file plotutils/cgm-binary.cgm "CGM, binary encoding (plotutils)" 'graph -T cgm points.txt > "$F"'
make_file plotutils/cgm-v1.cgm "CGM version 1, binary (plotutils)" 'CGM_MAX_VERSION=1 graph -T cgm points.txt > "$F"'
make_file plotutils/cgm-cleartext.cgm "CGM, clear-text encoding (plotutils)" 'CGM_ENCODING=clear_text graph -T cgm points.txt > "$F"'
make_file plotutils/hpgl2.hpgl "HP-GL/2 (plotutils)" 'graph -T hpgl points.txt > "$F"'
make_file plotutils/hpgl1.hpgl "HP-GL, version 1 (plotutils)" 'HPGL_VERSION=1 graph -T hpgl points.txt > "$F"'
make_file plotutils/hpgl15.hpgl "HP-GL, version 1.5 (plotutils)" 'HPGL_VERSION=1.5 graph -T hpgl points.txt > "$F"'
make_file plotutils/pcl5.pcl "PCL 5 with embedded HP-GL/2 (plotutils)" 'graph -T pcl points.txt > "$F"'
make_file plotutils/ps.ps "PostScript (plotutils)" 'graph -T ps points.txt > "$F"'
make_file plotutils/ai.ai "Adobe Illustrator (plotutils)" 'graph -T ai points.txt > "$F"'
make_file plotutils/fig.fig "xfig (plotutils), a format the library does not know" 'graph -T fig points.txt > "$F"'
make_file plotutils/gnu-meta.meta "GNU graphics metafile (plotutils)" 'graph -T meta points.txt > "$F"'
make_file plotutils/tek.tek "Tektronix 4014 (plotutils)" 'graph -T tek points.txt > "$F"'
make_file plotutils/regis.regis "ReGIS (plotutils)" 'graph -T regis points.txt > "$F"'
make_file plotutils/svg.svg "SVG (plotutils)" 'graph -T svg points.txt > "$F"'
make_file plotutils/gif.gif "GIF (plotutils)" 'graph -T gif --bitmap-size 64x64 points.txt > "$F"'
make_file plotutils/pnm.pnm "PNM (plotutils)" 'graph -T pnm --bitmap-size 32x32 points.txt > "$F"'

# ------------------------------------------------------------------ ezdxf
for version in R12 R2000 R2004 R2007 R2010 R2013 R2018; do
    make_file "ezdxf/$version.dxf" "ASCII DXF $version (ezdxf)" \
        "python3 -c 'import ezdxf,sys; d=ezdxf.new(\"$version\"); m=d.modelspace(); m.add_line((0,0),(10,5)); m.add_circle((5,5),2); d.saveas(sys.argv[1])' \"\$F\""
done
make_file ezdxf/R2010-binary.dxf "binary DXF R2010 (ezdxf)" \
    "python3 -c 'import ezdxf,sys; d=ezdxf.new(\"R2010\"); d.modelspace().add_line((0,0),(1,1)); d.saveas(sys.argv[1], fmt=\"bin\")' \"\$F\""
# -------------------------------------------------------------------- zip
mkdir -p ztree/sub
printf 'hello corpus\n' >ztree/a.txt
printf 'second member\n' >ztree/sub/b.txt
touch -d "@$SOURCE_DATE_EPOCH" ztree/a.txt ztree/sub/b.txt ztree/sub
make_file zip/plain.zip "ZIP archive" 'cd ztree && zip -X -q -r "$F" a.txt sub'
make_file zip/stored.zip "ZIP archive, stored members" 'cd ztree && zip -X -q -0 -r "$F" a.txt sub'
make_file zip/comment.zip "ZIP archive with an archive comment" 'cd ztree && zip -X -q -r "$F" a.txt sub && echo "an archive comment" | zip -q -z "$F"'
make_file zip/prefix100.zip "ZIP behind a 100-byte prefix, offsets not adjusted" 'cd ztree && zip -X -q -r ../z.zip a.txt && head -c 100 /dev/zero | tr "\0" "P" > "$F" && cat ../z.zip >> "$F"'
make_file zip/prefix100-comment.zip "ZIP with a comment behind a 100-byte prefix" 'cd ztree && zip -X -q -r ../zc.zip a.txt && echo comment | zip -q -z ../zc.zip && head -c 100 /dev/zero > "$F" && cat ../zc.zip >> "$F"'
make_file zip/prefix12784.zip "ZIP behind a 12784-byte prefix" 'cd ztree && zip -X -q -r ../z2.zip a.txt && head -c 12784 /dev/zero | tr "\0" "#" > "$F" && cat ../z2.zip >> "$F"'
make_file zip/prefix37-adjusted.zip "ZIP behind a 37-byte prefix, offsets adjusted (zip -A)" 'cd ztree && zip -X -q -r ../z3.zip a.txt && printf "%037d" 0 > "$F" && cat ../z3.zip >> "$F" && zip -q -A "$F"'
make_file zip/prefix37-unadjusted.zip "ZIP behind a 37-byte prefix, offsets not adjusted" 'cd ztree && zip -X -q -r ../z4.zip a.txt && printf "%037d" 0 > "$F" && cat ../z4.zip >> "$F"'
make_file zip/prefix37-comment.zip "ZIP with a comment behind a 37-byte adjusted prefix" 'cd ztree && zip -X -q -r ../z5.zip a.txt && echo comment | zip -q -z ../z5.zip && printf "%037d" 0 > "$F" && cat ../z5.zip >> "$F" && zip -q -A "$F"'
make_file zip/sfx-shell.zip "self-extracting shell stub + ZIP (zip -A)" 'cd ztree && zip -X -q -r ../z6.zip a.txt && { printf "#!/bin/sh\necho self-extracting\nexit 0\n"; cat ../z6.zip; } > "$F" && zip -q -A "$F"'
head -c 13000 /dev/zero | tr "\0" "z" >ztree/big.txt
touch -d "@$SOURCE_DATE_EPOCH" ztree/big.txt
make_file zip/prefix100-large.zip "ZIP behind a 100-byte prefix, longer than 12788 bytes" 'cd ztree && zip -X -q -0 ../zl1.zip big.txt && head -c 100 /dev/zero | tr "\0" "P" > "$F" && cat ../zl1.zip >> "$F"'
make_file zip/prefix37-adjusted-large.zip "ZIP behind a 37-byte prefix, offsets adjusted, longer than 12788 bytes" 'cd ztree && zip -X -q -0 ../zl2.zip big.txt && printf "%037d" 0 > "$F" && cat ../zl2.zip >> "$F" && zip -q -A "$F"'
make_file zip/prefix37-unadjusted-large.zip "ZIP behind a 37-byte prefix, offsets not adjusted, longer than 12788 bytes" 'cd ztree && zip -X -q -0 ../zl3.zip big.txt && printf "%037d" 0 > "$F" && cat ../zl3.zip >> "$F"'
make_file zip/prefix37-comment-large.zip "ZIP with a comment behind a 37-byte adjusted prefix, longer than 12788 bytes" 'cd ztree && zip -X -q -0 ../zl4.zip big.txt && echo comment | zip -q -z ../zl4.zip && printf "%037d" 0 > "$F" && cat ../zl4.zip >> "$F" && zip -q -A "$F"'
make_file zip/empty.zip "empty ZIP archive (end record only)" 'printf "PK\005\006\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" > "$F"'

# ------------------------------------------------------------ LibreOffice
cat >deck.fodp <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="one">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="12cm" svg:height="3cm"><draw:text-box><text:p>Corpus slide</text:p></draw:text-box></draw:frame>
   <draw:rect svg:x="3cm" svg:y="8cm" svg:width="6cm" svg:height="4cm"/>
  </draw:page>
 </office:presentation></office:body></office:document>
EOF
cat >drawing.fodg <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.graphics">
 <office:body><office:drawing>
  <draw:page draw:name="one">
   <draw:rect svg:x="1cm" svg:y="1cm" svg:width="4cm" svg:height="2cm"/>
   <draw:ellipse svg:x="6cm" svg:y="1cm" svg:width="3cm" svg:height="3cm"/>
   <draw:line svg:x1="1cm" svg:y1="5cm" svg:x2="9cm" svg:y2="6cm"/>
  </draw:page>
 </office:drawing></office:body></office:document>
EOF
cat >sheet.fods <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="Sheet1">
  <table:table-row><table:table-cell office:value-type="string"><text:p>corpus</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body></office:document>
EOF
cat >letter.fodt <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>A short letter for the corpus.</text:p></office:text></office:body></office:document>
EOF
# Expanded when each command runs, so the manifest shows no temporary path.
export SOFFICE="soffice --headless --norestore -env:UserInstallation=file://$HOME/lo"
mkdir -p lo-out
office() {  # office REL WHAT TARGET INPUT EXT
    make_file "$1" "$2" "rm -f lo-out/*; \$SOFFICE --convert-to '$3' --outdir lo-out $4 && mv lo-out/*.$5 \"\$F\""
}
office libreoffice/impress.ppt "PowerPoint 97-2003 presentation (LibreOffice)" 'ppt:MS PowerPoint 97' deck.fodp ppt
office libreoffice/impress.pps "PowerPoint 97-2003 slide show (LibreOffice)" 'pps:MS PowerPoint 97 AutoPlay' deck.fodp pps
office libreoffice/impress.pptx "PowerPoint 2007+ presentation, OOXML (LibreOffice)" 'pptx:Impress MS PowerPoint 2007 XML' deck.fodp pptx
office libreoffice/impress.odp "OpenDocument presentation (LibreOffice)" odp deck.fodp odp
office libreoffice/impress.pdf "PDF from Impress (LibreOffice)" pdf deck.fodp pdf
office libreoffice/writer.doc "Word 97-2003 document (LibreOffice)" 'doc:MS Word 97' letter.fodt doc
office libreoffice/writer.docx "Word 2007+ document, OOXML (LibreOffice)" 'docx:MS Word 2007 XML' letter.fodt docx
office libreoffice/writer.odt "OpenDocument text (LibreOffice)" odt letter.fodt odt
office libreoffice/writer.rtf "RTF (LibreOffice)" rtf letter.fodt rtf
office libreoffice/calc.xls "Excel 97-2003 workbook (LibreOffice)" 'xls:MS Excel 97' sheet.fods xls
office libreoffice/calc.xlsx "Excel 2007+ workbook, OOXML (LibreOffice)" 'xlsx:Calc MS Excel 2007 XML' sheet.fods xlsx
office libreoffice/calc.ods "OpenDocument spreadsheet (LibreOffice)" ods sheet.fods ods
office libreoffice/calc.csv "CSV (LibreOffice)" csv sheet.fods csv
office libreoffice/draw.odg "OpenDocument drawing (LibreOffice)" odg drawing.fodg odg
office libreoffice/draw.wmf "Windows metafile, placeable (LibreOffice)" wmf drawing.fodg wmf
office libreoffice/draw.emf "Enhanced metafile (LibreOffice)" emf drawing.fodg emf
office libreoffice/draw.eps "EPS with a TIFF preview (DOS EPS binary header) (LibreOffice)" eps drawing.fodg eps
office libreoffice/draw.svg "SVG (LibreOffice)" svg drawing.fodg svg
office libreoffice/draw.tif "TIFF (LibreOffice)" tif drawing.fodg tif

# --------------------------------------------------------------- Inkscape
cat >shape.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="60mm" height="40mm" viewBox="0 0 60 40">
 <rect x="5" y="5" width="30" height="20" fill="none" stroke="black" stroke-width="0.5"/>
 <path d="M 40 30 L 55 10" fill="none" stroke="black" stroke-width="0.5"/>
</svg>
EOF
ink() {  # ink REL WHAT EXT
    make_file "$1" "$2" "inkscape shape.svg --export-type=$3 --export-filename=out.$3 && mv out.$3 \"\$F\""
}
ink inkscape/shape.emf "Enhanced metafile (Inkscape)" emf
ink inkscape/shape.wmf "Windows metafile (Inkscape)" wmf
ink inkscape/shape.ps "PostScript (Inkscape)" ps
ink inkscape/shape.eps "EPS (Inkscape)" eps
ink inkscape/shape.pdf "PDF (Inkscape)" pdf
ink inkscape/shape.dxf "DXF R14 (Inkscape desktop cutting plotter)" dxf
ink inkscape/shape.hpgl "HP-GL (Inkscape)" hpgl
make_file inkscape/shape-r12.dxf "DXF R12 (Inkscape)" 'inkscape shape.svg --export-extension=org.inkscape.output.dxf_twelve --export-filename=out.dxf && mv out.dxf "$F"'

# --------------------------------------------- formats the library does not know
make_file unknown/text.txt "plain ASCII text" 'printf "The quick brown fox jumps over the lazy dog.\n" > "$F"'
make_file unknown/lorem.txt "plain ASCII text that opens with Lorem" 'printf "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n" > "$F"'
make_file unknown/utf8-bom.txt "UTF-8 text with a byte-order mark" 'printf "\xef\xbb\xbfZw\xc3\xb6lf Boxk\xc3\xa4mpfer\n" > "$F"'
make_file unknown/script.sh "shell script" 'printf "#!/bin/sh\necho hello\n" > "$F"'
make_file unknown/script.py "Python script" 'printf "import sys\nprint(sys.argv)\n" > "$F"'
make_file unknown/data.json "JSON" 'printf "{\"name\": \"corpus\", \"size\": [1, 2, 3]}\n" > "$F"'
make_file unknown/page.html "HTML" 'printf "<!DOCTYPE html>\n<html><head><title>x</title></head><body><p>hi</p></body></html>\n" > "$F"'
make_file unknown/data.xml "XML" 'printf "<?xml version=\"1.0\"?>\n<root a=\"1\"/>\n" > "$F"'
make_file unknown/numbers.txt "text that opens with a three-digit number, a space and a digit" 'printf "100 2 3\n4 5 6\n" > "$F"'
make_file unknown/empty.bin "empty file" ': > "$F"'
make_file unknown/one-byte.bin "one byte" 'printf "x" > "$F"'
make_file unknown/two-bytes.bin "two bytes" 'printf "ab" > "$F"'
make_file unknown/zeros.bin "4096 zero bytes" 'head -c 4096 /dev/zero > "$F"'
make_file unknown/text.gz "gzip" 'printf "hello corpus\n" > t.txt && gzip -n -9 -c t.txt > "$F"'
make_file unknown/tree.tar "tar (ustar)" 'tar --format=ustar --mtime=@$SOURCE_DATE_EPOCH --owner=0 --group=0 --numeric-owner -cf "$F" -C ztree a.txt'
make_file unknown/elf.bin "ELF executable (first 2048 bytes of /bin/true)" 'head -c 2048 /bin/true > "$F"'
make_file unknown/sound.wav "WAVE audio (python3 wave)" "python3 -c 'import wave,sys; w=wave.open(sys.argv[1],\"wb\"); w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000); w.writeframes(bytes(range(0,256,4))*4); w.close()' \"\$F\""
make_file unknown/sound.au "Sun/NeXT audio (python3 sunau-style header)" "python3 -c 'import struct,sys; open(sys.argv[1],\"wb\").write(b\".snd\"+struct.pack(\">5I\",24,64,2,8000,1)+bytes(64))' \"\$F\""

# ------------------------------------------------------ truncated real files
truncated netpbm/gif.gif truncated/gif-8.gif 8 "GIF cut to 8 bytes"
truncated netpbm/png.png truncated/png-7.png 7 "PNG cut to 7 bytes"
truncated netpbm/sun.ras truncated/sun-31.ras 31 "Sun raster cut to 31 bytes"
truncated netpbm/xwd-24.xwd truncated/xwd-99.xwd 99 "X Window dump cut to 99 bytes"
truncated netpbm/tga-raw.tga truncated/tga-17.tga 17 "Targa cut to 17 bytes"
truncated netpbm/pict.pict truncated/pict-522.pict 522 "PICT cut to 522 bytes"
truncated netpbm/macpaint.mac truncated/macpaint-514.mac 514 "MacPaint cut inside its first row (514 bytes)"
truncated netpbm/x11.xbm truncated/xbm-41.xbm 41 "X bitmap cut to 41 bytes"
truncated ezdxf/R12.dxf truncated/dxf-10.dxf 10 "DXF cut inside its first value line"
truncated zip/plain.zip truncated/zip-3.zip 3 "ZIP cut to 3 bytes"
truncated zip/prefix37-adjusted.zip truncated/zip-prefixed-half.zip 120 "prefixed ZIP cut before its central directory"
truncated libreoffice/impress.ppt truncated/ppt-1024.ppt 1024 "PowerPoint 97 compound document cut to 1024 bytes"
truncated libreoffice/draw.wmf truncated/wmf-39.wmf 39 "placeable metafile cut to 39 bytes"
truncated libreoffice/draw.emf truncated/emf-43.emf 43 "enhanced metafile cut to 43 bytes"
truncated ghostscript/pdf-1.2.pdf truncated/pdf-7.pdf 7 "PDF 1.2 cut to 7 bytes"
truncated plotutils/cgm-binary.cgm truncated/cgm-3.cgm 3 "binary CGM cut to 3 bytes"
truncated magick/psd.psd truncated/psd-5.psd 5 "Photoshop cut to 5 bytes"

cp "$LOG" "$HERE/made.tsv.tmp"
python3 "$HERE/expected_answers.py" --manifest "$HERE/made.tsv.tmp" "$HERE/notes.tsv" "$OUT" >"$HERE/manifest.tsv"
rm -f "$HERE/made.tsv.tmp"
du -sh "$OUT"
if [[ -s "$WORK/errors.log" ]]; then
    echo "tool messages:" >&2
    sort -u "$WORK/errors.log" | head -40 >&2
fi

# The expected answers for the shared corpus beside the project, when it is there.
SHARED="$HERE/../../../shared/corpus"
[[ -d "$SHARED" ]] || SHARED="$HERE/../../../../shared/corpus"
if [[ -f "$SHARED/SOURCES.tsv" ]]; then
    python3 "$HERE/expected_answers.py" --shared "$SHARED/SOURCES.tsv" "$HERE/shared-notes.tsv" "$SHARED" \
        >"$HERE/shared-expected.tsv"
fi
