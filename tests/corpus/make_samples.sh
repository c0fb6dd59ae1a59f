#!/usr/bin/env bash
# Makes the decoder's own test corpus: small real files for the orientation, colour and
# new-format cases, each made with Debian 12's encoders, and writes MANIFEST.md (one line a
# file: what it shows and what a correct decoder draws) and README.md (what made them, with
# each tool's version). Run it again at any time: it removes what it made before and makes
# the same files again.
#
# Tools (Debian 12 packages): imagemagick (convert, identify), libimage-exiftool-perl
# (exiftool), webp (cwebp, img2webp, webpmux, webpinfo), libavif-bin (avifenc, avifdec),
# libheif-examples (heif-enc, heif-info, heif-convert), libheif1 and libx265-199 (used
# through make_heic.py), libjxl-tools (cjxl, djxl), libtiff-tools (tiffcp, tiffset,
# tiffinfo), liblcms2-2 (used through make_display_p3_icc.py), icc-profiles-free and
# colord-data (the ICC profiles), python3, gzip.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
export LC_ALL=C

for tool in convert identify compare exiftool cwebp img2webp webpmux webpinfo avifenc avifdec \
    heif-enc heif-info heif-convert cjxl djxl jxlinfo tiffcp tiffset tiffinfo python3 gzip; do
  command -v "$tool" >/dev/null || { echo "make_samples.sh: $tool is missing" >&2; exit 1; }
done
adobe_icc=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc   # icc-profiles-free
prophoto_icc=/usr/share/color/icc/colord/ProPhotoRGB.icc         # colord-data
srgb_icc=/usr/share/color/icc/sRGB.icc                           # icc-profiles-free
gray_icc=/usr/share/color/icc/Gray.icc                           # icc-profiles-free
for f in "$adobe_icc" "$prophoto_icc" "$srgb_icc" "$gray_icc"; do
  [ -r "$f" ] || { echo "make_samples.sh: $f is missing (icc-profiles-free, colord-data)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
folders=(orient colour hbd webp avif heic jxl tiff svg)
rm -rf "${folders[@]}"
mkdir -p "${folders[@]}"
: >"$tmp/manifest"

# note FILE CLASS "what it is and what a correct decoder draws"
note() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$tmp/manifest"; }
# exif FILE N: writes the EXIF Orientation tag N into FILE (JPEG APP1, PNG eXIf, WebP EXIF, TIFF IFD0)
exif() { exiftool -q -q -overwrite_original -n "-Orientation=$2" "$1"; }

# ---------------------------------------------------------------------------------------------
# The upright picture: 48x32, four quadrants (top left red, top right green, bottom left blue,
# bottom right yellow) and an 8x8 white square with a black centre at the top-left corner, so
# each of the eight rotations/mirrors gives a different picture.
convert -size 48x32 xc:'#ff0000' \
  -fill '#00ff00' -draw 'rectangle 24,0 47,15' \
  -fill '#0000ff' -draw 'rectangle 0,16 23,31' \
  -fill '#ffff00' -draw 'rectangle 24,16 47,31' \
  -fill '#ffffff' -draw 'rectangle 0,0 7,7' -fill '#000000' -draw 'rectangle 3,3 4,4' \
  -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD PNG24:orient/upright.png
note orient/upright.png good "the upright reference (no tag): red top left, green top right, blue bottom left, yellow bottom right, white square with a black dot in the top-left corner; every orientation file draws exactly this, 48x32"

# EXIF orientation k means "to show it, transform the stored pixels by T(k)"; so the stored
# pixels are T(k)^-1 of the upright picture (ImageMagick operators):
inverse=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 270" "-transverse" "-rotate 90")
meaning=("" "as stored" "mirrored left-right" "turned 180°" "mirrored top-bottom"
  "transposed (mirrored about the top-left/bottom-right diagonal)"
  "turned 90° counter-clockwise (shown turned 90° clockwise)"
  "transversed (mirrored about the top-right/bottom-left diagonal)"
  "turned 90° clockwise (shown turned 90° counter-clockwise)")
for k in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  convert orient/upright.png ${inverse[$k]} -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD \
    "PNG24:$tmp/stored$k.png"
  convert "$tmp/stored$k.png" "rgb:$tmp/stored$k.rgb"
  if [ "$k" -ge 5 ]; then dims="stored 32x48, reported and drawn 48x32 (width and height exchanged)"; else dims="48x32"; fi
  what="EXIF orientation $k: pixels stored ${meaning[$k]}; drawn upright exactly as orient/upright.png; $dims"
  # JPEG: quality 95, no chroma subsampling; every edge falls on an 8x8 block edge
  convert "$tmp/stored$k.png" -strip -sampling-factor 1x1 -quality 95 "orient/jpeg-$k.jpg"
  exif "orient/jpeg-$k.jpg" "$k"
  note "orient/jpeg-$k.jpg" good "$what (JPEG, APP1 Exif)"
  # PNG with an eXIf chunk (before IDAT)
  cp "$tmp/stored$k.png" "orient/png-$k.png"
  exif "orient/png-$k.png" "$k"
  note "orient/png-$k.png" good "$what (PNG, eXIf chunk)"
  # WebP lossless with an EXIF chunk (extended format, VP8X)
  cwebp -quiet -lossless -exact "$tmp/stored$k.png" -o "orient/webp-$k.webp"
  exif "orient/webp-$k.webp" "$k"
  note "orient/webp-$k.webp" good "$what (WebP lossless, EXIF chunk)"
  # TIFF, uncompressed RGB; exiftool writes tag 0x0112 into IFD0
  convert "$tmp/stored$k.png" -strip -compress none "orient/tiff-$k.tif"
  exif "orient/tiff-$k.tif" "$k"
  note "orient/tiff-$k.tif" good "$what (TIFF, tag 0x0112)"
done

# AVIF: the same stored pixels with irot/imir (lossless, so the colours are exact). irot is a
# counter-clockwise turn in steps of 90°, imir mode 0 exchanges top and bottom, mode 1 left
# and right; the mirror applies after the turn.
avif_props=("" "" "--imir 1" "--irot 2" "--imir 0" "--irot 3 --imir 1" "--irot 3" "--irot 3 --imir 0" "--irot 1")
for k in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  avifenc -l -s 8 ${avif_props[$k]} "$tmp/stored$k.png" "orient/avif-$k.avif" >/dev/null
  if [ "$k" = 1 ]; then props="no irot/imir"; else props="${avif_props[$k]#--}"; props=${props//--/}; fi
  if [ "$k" -ge 5 ]; then dims="stored 32x48, drawn 48x32"; else dims="48x32"; fi
  note "orient/avif-$k.avif" good "AVIF lossless (4:4:4, identity matrix) with $props (= EXIF orientation $k): pixels stored ${meaning[$k]}; libavif 0.11 only reports irot/imir, the decoder applies them; drawn upright exactly as orient/upright.png; $dims"
done
# HEIC: the same stored pixels, irot/imir written by libheif (image_orientation option). Like
# every HEIC that libheif 1.15 writes of a size that is not a multiple of 64, each is a 'grid'
# item of one 64x64 tile cropped to the picture (its macOS workaround).
for k in 1 2 3 4 5 6 7 8; do
  w=48 h=32
  if [ "$k" -ge 5 ]; then w=32 h=48; fi
  python3 make_heic.py "$tmp/stored$k.rgb" "$w" "$h" "$k" "orient/heic-$k.heic"
  if [ "$k" -ge 5 ]; then dims="stored 32x48, drawn 48x32"; else dims="48x32"; fi
  note "orient/heic-$k.heic" good "HEIC (x265, 4:4:4, quality 92) with irot/imir for EXIF orientation $k: pixels stored ${meaning[$k]}; libheif applies irot/imir by default; drawn upright as orient/upright.png (lossy: small tolerance); $dims"
done

# The odd ones: a tag that is out of range, and a malformed Exif block, mean "as stored"
convert "$tmp/stored6.png" -strip -sampling-factor 1x1 -quality 95 orient/jpeg-orientation-9.jpg
exif orient/jpeg-orientation-9.jpg 9
note orient/jpeg-orientation-9.jpg odd "EXIF orientation 9 (out of range): drawn as stored, 32x48 (red bottom left, green top left, blue bottom right, yellow top right); never a failure"
convert "$tmp/stored6.png" -strip -sampling-factor 1x1 -quality 95 orient/jpeg-orientation-0.jpg
exif orient/jpeg-orientation-0.jpg 0
note orient/jpeg-orientation-0.jpg odd "EXIF orientation 0 (out of range): drawn as stored, 32x48; never a failure"
# An APP1 Exif whose IFD0 offset points past the end of the block (the segment itself is sound)
cp orient/jpeg-6.jpg orient/jpeg-exif-malformed.jpg
python3 - orient/jpeg-exif-malformed.jpg <<'EOF'
import struct, sys
path = sys.argv[1]
d = bytearray(open(path, "rb").read())
i = d.find(b"Exif\0\0")
assert i > 0
tiff = i + 6
order = "<" if d[tiff:tiff + 2] == b"II" else ">"
struct.pack_into(order + "I", d, tiff + 4, 0x7FFFFFF0)  # IFD0 offset far past the block
open(path, "wb").write(d)
EOF
note orient/jpeg-exif-malformed.jpg odd "pixels as orient/jpeg-6.jpg, but the Exif IFD0 offset points past the APP1 block (malformed): orientation unknown, drawn as stored 32x48; never a failure"
# HEIF/AVIF: an Exif orientation without irot/imir is not a transformation (HEIF draws irot/imir only)
convert orient/upright.png -strip -sampling-factor 1x1 -quality 95 "$tmp/upright6.jpg"
exif "$tmp/upright6.jpg" 6
heif-enc -q 92 -p chroma=444 "$tmp/upright6.jpg" -o orient/heic-exif6-no-irot.heic >/dev/null
note orient/heic-exif6-no-irot.heic odd "HEIC with an Exif block saying orientation 6 but no irot/imir (upright pixels): HEIF transformations come from irot/imir only, so drawn upright 48x32 as orient/upright.png; a decoder that also applies the Exif tag draws it on its side"
cp orient/heic-6.heic orient/heic-irot-and-exif6.heic
exif orient/heic-irot-and-exif6.heic 6
note orient/heic-irot-and-exif6.heic odd "orient/heic-6.heic (irot for orientation 6) with an Exif block saying 6 as well, as phones write them: the turn is applied once (irot), drawn upright 48x32 as orient/upright.png; applying the Exif tag too turns it a second time"
avifenc -l -s 8 orient/upright.png orient/avif-exif6-no-irot.avif >/dev/null 2>&1
exif orient/avif-exif6-no-irot.avif 6
note orient/avif-exif6-no-irot.avif odd "AVIF with an Exif block saying orientation 6 (added by exiftool) but no irot/imir (upright pixels): drawn upright 48x32 as orient/upright.png"
# avifenc 0.11 turns an Exif orientation it is given into irot/imir and keeps the Exif block
exiftool -q -q -b -Exif "$tmp/upright6.jpg" >"$tmp/exif6.bin"
avifenc -l -s 8 --exif "$tmp/exif6.bin" "$tmp/stored6.png" orient/avif-irot-and-exif6.avif >/dev/null 2>&1
note orient/avif-irot-and-exif6.avif odd "pixels stored turned 90° counter-clockwise, irot 3 (written by avifenc from the Exif block) and the Exif block saying 6: the turn is applied once, drawn upright 48x32 as orient/upright.png"

# ---------------------------------------------------------------------------------------------
# Colour: twelve saturated patches (16x16 each, 64x48), all inside sRGB, so converting them to
# a wider space and back gives the original within rounding.
convert -size 64x48 xc:black \
  -fill '#ff0000' -draw 'rectangle 0,0 15,15' -fill '#00ff00' -draw 'rectangle 16,0 31,15' \
  -fill '#0000ff' -draw 'rectangle 32,0 47,15' -fill '#ffff00' -draw 'rectangle 48,0 63,15' \
  -fill '#00ffff' -draw 'rectangle 0,16 15,31' -fill '#ff00ff' -draw 'rectangle 16,16 31,31' \
  -fill '#ff8000' -draw 'rectangle 32,16 47,31' -fill '#8000ff' -draw 'rectangle 48,16 63,31' \
  -fill '#e0ac8a' -draw 'rectangle 0,32 15,47' -fill '#008000' -draw 'rectangle 16,32 31,47' \
  -fill '#808080' -draw 'rectangle 32,32 47,47' -fill '#ffffff' -draw 'rectangle 48,32 63,47' \
  -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB PNG24:colour/srgb.png
patches="patches, rows top to bottom: red, green, blue, yellow / cyan, magenta, orange #ff8000, violet #8000ff / skin #e0ac8a, dark green #008000, grey #808080, white"
note colour/srgb.png good "the sRGB original, no profile: twelve 16x16 $patches; every wide-gamut file with its profile draws this within a small tolerance"
python3 make_display_p3_icc.py "$tmp/p3.icc"
cp "$tmp/p3.icc" colour/display-p3.icc
note colour/display-p3.icc good "the Display P3 profile embedded in the *-p3 files (made with LittleCMS by make_display_p3_icc.py: P3 primaries, D65, sRGB curve); not a picture"
convert colour/srgb.png -strip -sampling-factor 1x1 -quality 95 -profile "$srgb_icc" colour/srgb-tagged.jpg
note colour/srgb-tagged.jpg good "the sRGB original with an sRGB profile embedded (JPEG APP2): draws as colour/srgb.png"

# wide NAME PROFILE LABEL: the picture converted into PROFILE's space, the profile embedded
wide() {
  local name=$1 icc=$2 label=$3
  convert colour/srgb.png -profile "$srgb_icc" -intent relative -profile "$icc" -strip \
    -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB "PNG24:$tmp/$name.png"
  convert "$tmp/$name.png" "rgb:$tmp/$name.rgb"
  # JPEG APP2 ICC_PROFILE
  convert "$tmp/$name.png" -sampling-factor 1x1 -quality 95 -profile "$icc" "colour/$name.jpg"
  note "colour/$name.jpg" good "$label numbers with the profile in APP2: draws as colour/srgb.png within a small tolerance"
  # PNG iCCP
  convert "$tmp/$name.png" -profile "$icc" -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB \
    "PNG24:colour/$name.png"
  note "colour/$name.png" good "$label numbers with the profile in iCCP: draws as colour/srgb.png within a small tolerance"
  # WebP lossless + ICCP chunk
  cwebp -quiet -lossless -exact "$tmp/$name.png" -o "$tmp/$name.webp"
  webpmux -set icc "$icc" "$tmp/$name.webp" -o "colour/$name.webp" >/dev/null 2>&1
  note "colour/$name.webp" good "$label numbers (WebP lossless) with the profile in an ICCP chunk: draws as colour/srgb.png within a small tolerance"
  # TIFF tag 34675
  convert "$tmp/$name.png" -compress lzw -profile "$icc" "colour/$name.tif"
  note "colour/$name.tif" good "$label numbers (TIFF, LZW) with the profile in TIFFTAG_ICCPROFILE: draws as colour/srgb.png within a small tolerance"
}
wide adobergb "$adobe_icc" "Adobe RGB (1998)-compatible (icc-profiles-free compatibleWithAdobeRGB1998.icc)"
wide p3 "$tmp/p3.icc" "Display P3"
# ProPhoto only as JPEG and PNG (its profile is 19 KB)
convert colour/srgb.png -profile "$srgb_icc" -intent relative -profile "$prophoto_icc" -strip "PNG24:$tmp/prophoto.png"
convert "$tmp/prophoto.png" -sampling-factor 1x1 -quality 95 -profile "$prophoto_icc" colour/prophoto.jpg
note colour/prophoto.jpg good "ProPhoto RGB (colord-data ProPhotoRGB.icc) numbers with the 19 KB profile in one APP2 chunk; draws as colour/srgb.png within a small tolerance (reds drawn brown when the profile is ignored)"
convert "$tmp/prophoto.png" -profile "$prophoto_icc" -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB PNG24:colour/prophoto.png
note colour/prophoto.png good "ProPhoto RGB numbers with the profile in iCCP; draws as colour/srgb.png within a small tolerance"
# AVIF and HEIC: P3 as an ICC profile and as nclx (colour primaries 12 = P3, transfer 13 = sRGB curve)
avifenc -s 8 -y 444 --min 0 --max 4 --icc "$tmp/p3.icc" "$tmp/p3.png" colour/p3-icc.avif >/dev/null
note colour/p3-icc.avif good "Display P3 numbers (AVIF 4:4:4, near-lossless) with the profile in colr prof: draws as colour/srgb.png within a small tolerance"
avifenc -s 8 -y 444 --min 0 --max 4 --cicp 12/13/6 "$tmp/p3.png" colour/p3-nclx.avif >/dev/null 2>&1
note colour/p3-nclx.avif good "Display P3 numbers (AVIF 4:4:4) with colr nclx 12/13/6 (P3 primaries, sRGB curve, BT.601 matrix) and no ICC: build a profile from the primaries and curve; draws as colour/srgb.png within a small tolerance"
python3 make_heic.py "$tmp/p3.rgb" 64 48 1 colour/p3-nclx.heic 12/13/6
note colour/p3-nclx.heic good "Display P3 numbers (HEIC 4:4:4, quality 92, written by make_heic.py) with colr nclx 12/13/6 and no ICC: draws as colour/srgb.png within a small tolerance"
heif-enc -q 95 -p chroma=444 colour/p3.png -o colour/p3-icc.heic >/dev/null
note colour/p3-icc.heic good "Display P3 numbers (HEIC 4:4:4, quality 95) with the profile in colr prof (heif-enc copies the PNG's iCCP): draws as colour/srgb.png within a small tolerance"
cjxl -q 100 colour/p3.png colour/p3-lossless.jxl >/dev/null 2>&1
note colour/p3-lossless.jxl good "Display P3 numbers, JPEG XL lossless, the ICC profile kept in the codestream: draws as colour/srgb.png within a small tolerance"
cjxl -d 0.3 colour/p3.png colour/p3-lossy.jxl >/dev/null 2>&1
note colour/p3-lossy.jxl good "Display P3 picture, JPEG XL lossy (XYB); the original colour space is recorded, ask libjxl for sRGB (or convert from its ICC): draws as colour/srgb.png within a lossy tolerance"
# Same numbers, no profile: must NOT match srgb.png (so a colour test can fail)
convert "$tmp/adobergb.png" -strip -sampling-factor 1x1 -quality 95 colour/adobergb-stripped.jpg
note colour/adobergb-stripped.jpg good "the Adobe RGB numbers of colour/adobergb.jpg with no profile: drawn as sRGB numbers, so it must NOT match colour/srgb.png (greens less saturated: #00ff00 stored as about #90ff3c)"
cp "$tmp/p3.png" colour/p3-stripped.png
note colour/p3-stripped.png good "the Display P3 numbers of colour/p3.png with no profile: drawn as sRGB numbers, must NOT match colour/srgb.png"
# A profile cut short, a profile of the wrong colour space: ignored, the numbers drawn as sRGB
head -c 300 "$adobe_icc" >"$tmp/broken.icc"
cp colour/adobergb-stripped.jpg colour/adobergb-broken-icc.jpg
exiftool -q -q -overwrite_original "-ICC_Profile<=$tmp/broken.icc" colour/adobergb-broken-icc.jpg
note colour/adobergb-broken-icc.jpg bad "Adobe RGB numbers whose APP2 profile is cut to its first 300 of 580 bytes (the header still says 580): lcms refuses it, drawn as sRGB numbers, i.e. exactly as colour/adobergb-stripped.jpg; never a failure"
cp colour/p3-stripped.png colour/p3-broken-icc.png
exiftool -q -q -overwrite_original "-ICC_Profile<=$tmp/broken.icc" colour/p3-broken-icc.png
note colour/p3-broken-icc.png bad "P3 numbers with a cut iCCP profile (first 300 bytes of a 580-byte profile): drawn as sRGB numbers, i.e. as colour/p3-stripped.png; never a failure"
cp colour/adobergb-stripped.jpg colour/gray-profile-on-rgb.jpg
exiftool -q -q -overwrite_original "-ICC_Profile<=$gray_icc" colour/gray-profile-on-rgb.jpg
note colour/gray-profile-on-rgb.jpg odd "an RGB JPEG carrying a greyscale profile (icc-profiles-free Gray.icc): the profile does not fit the pixels, ignored, drawn as colour/adobergb-stripped.jpg; never a failure"
# CMYK JPEG (Adobe APP14, inverted CMYK as Photoshop writes it), no profile
convert colour/srgb.png -colorspace CMYK -strip -quality 95 colour/cmyk.jpg
note colour/cmyk.jpg odd "CMYK JPEG (4 components, Adobe APP14) without a profile: naive CMYK to RGB draws it close to colour/srgb.png (loose tolerance)"

# ---------------------------------------------------------------------------------------------
# High bit depth: flat patches whose 16-bit values are 257*k+200, so that rounding to 8 bits
# gives k+1 and truncation (v>>8) gives k; and, for the 10-bit AVIF, 10-bit values 4*k+3, where
# rounding gives k+1 and truncation (v>>2) gives k. The 10-bit HEIC's patches are grey at those
# levels: heif-enc's lossless mode still converts red, green and blue to luma and chroma, which
# keeps only greys exact.
python3 - "$tmp/hbd.ppm" "$tmp/hbd10.ppm" "$tmp/hbd10grey.ppm" <<'EOF'
import struct, sys
# 64x16: four 16x16 patches; patch j has red=f(k[j]), green=f(k[(j+1)%4]), blue=f(k[(j+2)%4])
def write(path, ks, f):
    w, h = 64, 16
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            for c in range(3):
                rows += struct.pack(">H", f(ks[(x // 16 + c) % 4]))
    open(path, "wb").write(b"P6\n%d %d\n65535\n" % (w, h) + bytes(rows))
write(sys.argv[1], [40, 100, 160, 220], lambda k: 257 * k + 200)
write(sys.argv[2], [10, 30, 50, 70], lambda k: round((4 * k + 3) * 65535 / 1023))
w, h = 64, 16
grey = bytearray()
for y in range(h):
    for x in range(w):
        grey += struct.pack(">H", round((4 * [10, 30, 50, 70][x // 16] + 3) * 65535 / 1023)) * 3
open(sys.argv[3], "wb").write(b"P6\n%d %d\n65535\n" % (w, h) + bytes(grey))
EOF
convert "$tmp/hbd.ppm" -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB PNG48:hbd/png16.png
convert "$tmp/hbd10.ppm" -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB "PNG48:$tmp/hbd10.png"
hbd_what="64x16, four 16x16 patches; patch j (0..3, left to right) has 16-bit red=257*k[j]+200, green=257*k[j+1]+200, blue=257*k[j+2]+200 with k=(40,100,160,220) (indices mod 4); rounded to 8 bits each channel is k+1 (41,101,161,221), truncation would give k"
note hbd/png16.png good "PNG 16-bit RGB: $hbd_what"
convert "$tmp/hbd.ppm" -strip -depth 16 -compress none hbd/tiff16.tif
note hbd/tiff16.tif good "TIFF 16-bit RGB, uncompressed: $hbd_what"
avifenc -l -d 10 -s 8 "$tmp/hbd10.png" hbd/avif10.avif >/dev/null 2>&1
avifdec -d 16 hbd/avif10.avif "$tmp/avif10.png" >/dev/null
note hbd/avif10.avif good "AVIF 10-bit lossless (4:4:4, identity matrix), 64x16, four 16x16 patches; patch j has 10-bit red=4*k[j]+3, green=4*k[j+1]+3, blue=4*k[j+2]+3 with k=(10,30,50,70) (indices mod 4); rounded to 8 bits each channel is k+1 (11,31,51,71), truncation would give k (README.md lists the decoded samples)"
avifenc -d 12 -s 8 -y 444 --min 0 --max 0 hbd/png16.png hbd/avif12.avif >/dev/null 2>&1
note hbd/avif12.avif good "AVIF 12-bit (4:4:4, quantizer 0) from hbd/png16.png: draws the patches of hbd/png16.png within 1"
heif-enc -b 10 -q 95 -p chroma=444 hbd/png16.png -o hbd/heic10.heic >/dev/null
note hbd/heic10.heic good "HEIC 10-bit (x265 Main 4:4:4 10, quality 95) from hbd/png16.png: draws the patches within a small tolerance (ask libheif for interleaved RRGGBB, round to 8)"
convert "$tmp/hbd10grey.ppm" -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB "PNG48:$tmp/hbd10grey.png"
heif-enc -b 10 -L -p chroma=444 "$tmp/hbd10grey.png" -o hbd/heic10-levels.heic >/dev/null
note hbd/heic10-levels.heic good "HEIC 10-bit lossless (x265 Main 4:4:4 10), 64x16, four 16x16 grey patches of 10-bit level 4*k+3 with k=(10,30,50,70), left to right: rounded to 8 bits each is k+1 (11,31,51,71), truncation (libheif's own reduction) would give k"
cjxl -q 100 hbd/png16.png hbd/jxl16.jxl >/dev/null 2>&1
note hbd/jxl16.jxl good "JPEG XL lossless 16-bit from hbd/png16.png: exact; 8-bit output from libjxl must be the rounded values (k+1)"

# ---------------------------------------------------------------------------------------------
# A photo-like test card for the formats: 64x48, a hue sweep, a grey ramp and an arrow pointing up
convert -size 48x64 gradient:'#ff0000-#0000ff' -rotate 90 \
  \( -size 64x16 gradient:white-black -rotate 90 -resize 64x16\! \) -gravity south -composite \
  -gravity northwest -fill white -stroke black -strokewidth 1 \
  -draw 'polygon 32,4 44,18 36,18 36,30 28,30 28,18 20,18' \
  -strip -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB "PNG24:$tmp/card.png"
card="64x48 test card: blue at the left shading to red at the right, a grey band at the bottom (black at the left, white at the right), a white arrow with a black edge pointing up at the top centre"
# The same with a transparent ring: alpha 0 outside a circle
convert "$tmp/card.png" \( -size 64x48 xc:black -fill white -draw 'circle 32,24 32,2' \) \
  -alpha off -compose CopyOpacity -composite -strip \
  -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,sRGB "PNG32:$tmp/card-alpha.png"
alpha="outside a centred circle of radius 22 fully transparent: drawn onto black there (black corners)"

# WebP
cwebp -quiet -q 85 "$tmp/card.png" -o webp/lossy.webp
note webp/lossy.webp good "WebP lossy (VP8, simple format): $card"
cwebp -quiet -lossless "$tmp/card.png" -o webp/lossless.webp
note webp/lossless.webp good "WebP lossless (VP8L): $card, exact"
cwebp -quiet -q 85 -alpha_q 100 "$tmp/card-alpha.png" -o webp/lossy-alpha.webp
note webp/lossy-alpha.webp good "WebP lossy with an ALPH chunk (VP8X): $card; $alpha"
cwebp -quiet -lossless "$tmp/card-alpha.png" -o webp/lossless-alpha.webp
note webp/lossless-alpha.webp good "WebP lossless with alpha: $card; $alpha"
convert -size 64x48 xc:'#ff0000' -strip "PNG24:$tmp/frame1.png"
convert -size 64x48 xc:'#00ff00' -strip "PNG24:$tmp/frame2.png"
convert -size 64x48 xc:'#0000ff' -strip "PNG24:$tmp/frame3.png"
img2webp -loop 0 -lossless -d 500 "$tmp/frame1.png" "$tmp/frame2.png" "$tmp/frame3.png" -o webp/animated.webp >/dev/null 2>&1
note webp/animated.webp good "animated WebP (ANIM/ANMF), three 64x48 frames red, green, blue: only the first frame is drawn, all red"
head -c 200 webp/lossy.webp >webp/truncated.webp
note webp/truncated.webp bad "webp/lossy.webp cut to its first 200 bytes (RIFF size says more): fails cleanly"

# AVIF
avifenc -s 8 -y 420 --min 10 --max 20 "$tmp/card.png" avif/yuv420-8bit.avif >/dev/null
note avif/yuv420-8bit.avif good "AVIF 8-bit 4:2:0 (the usual web AVIF): $card"
avifenc -s 8 -y 444 "$tmp/card-alpha.png" avif/alpha.avif >/dev/null
note avif/alpha.avif good "AVIF 8-bit 4:4:4 with an alpha auxiliary image: $card; $alpha"
avifenc -s 8 -d 10 -y 420 "$tmp/card.png" avif/yuv420-10bit.avif >/dev/null
note avif/yuv420-10bit.avif good "AVIF 10-bit 4:2:0: $card"
avifenc -s 8 --fps 2 "$tmp/frame1.png" "$tmp/frame2.png" "$tmp/frame3.png" avif/animated.avif >/dev/null
python3 - avif/animated.avif <<'EOF'
# the movie header boxes carry the time the file was made; zero, so every run gives the same bytes
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
for box in (b"mvhd", b"tkhd", b"mdhd"):
    i = d.find(box)
    while i >= 0:
        size = 8 if d[i + 4] == 1 else 4
        d[i + 8:i + 8 + 2 * size] = bytes(2 * size)
        i = d.find(box, i + 4)
open(sys.argv[1], "wb").write(d)
EOF
note avif/animated.avif odd "AVIF image sequence (brand avis), three 64x48 frames red, green, blue: the first frame drawn, all red"
head -c 300 avif/yuv420-8bit.avif >avif/truncated.avif
note avif/truncated.avif bad "avif/yuv420-8bit.avif cut to its first 300 bytes (mdat short): fails cleanly"

# HEIC
heif-enc -q 85 "$tmp/card.png" -o heic/yuv420-8bit.heic >/dev/null
note heic/yuv420-8bit.heic good "HEIC 8-bit 4:2:0 (as phones write), a grid item of one 64x64 tile cropped to 64x48 (libheif 1.15 writes sizes that are not multiples of 64 so): $card"
heif-enc -q 85 "$tmp/card-alpha.png" -o heic/alpha.heic >/dev/null
note heic/alpha.heic good "HEIC with an alpha auxiliary image: $card; $alpha"
convert "$tmp/card.png" -filter point -resize 256x192 -strip "PNG24:$tmp/card-big.png"
heif-enc -q 60 -t 32 "$tmp/card-big.png" -o heic/with-thumbnail.heic >/dev/null
note heic/with-thumbnail.heic good "HEIC 256x192 (the card scaled up 4x, nearest neighbour; a plain hvc1 item, no grid) with a 32x24 thumbnail item: draw the primary image (the thumbnail only as a size shortcut)"
head -c 400 heic/yuv420-8bit.heic >heic/truncated.heic
note heic/truncated.heic bad "heic/yuv420-8bit.heic cut to its first 400 bytes: fails cleanly"

# JPEG XL
cjxl -d 1 "$tmp/card.png" jxl/lossy.jxl >/dev/null 2>&1
note jxl/lossy.jxl good "JPEG XL lossy (VarDCT, bare codestream FF 0A): $card"
cjxl -d 0 "$tmp/card.png" jxl/lossless.jxl >/dev/null 2>&1
note jxl/lossless.jxl good "JPEG XL lossless (modular, bare codestream): $card, exact"
cjxl -d 0 "$tmp/card-alpha.png" jxl/alpha.jxl >/dev/null 2>&1
note jxl/alpha.jxl good "JPEG XL lossless with alpha: $card; $alpha"
convert "$tmp/card.png" -strip -quality 90 "$tmp/card.jpg"
cjxl --lossless_jpeg=1 "$tmp/card.jpg" jxl/from-jpeg.jxl >/dev/null 2>&1
note jxl/from-jpeg.jxl good "JPEG XL container (ISO-BMFF 'JXL ' box, jbrd) from a lossless JPEG transcode: $card"
cjxl -d 1 --container=1 "$tmp/card.png" jxl/container.jxl >/dev/null 2>&1
note jxl/container.jxl good "JPEG XL lossy in the container format (signature box, ftyp 'jxl ', jxlc): $card"
head -c 100 jxl/lossy.jxl >jxl/truncated.jxl
note jxl/truncated.jxl bad "jxl/lossy.jxl cut to its first 100 bytes: fails cleanly"

# TIFF
convert "$tmp/card.png" -strip -compress none "$tmp/card.tif"
cp "$tmp/card.tif" tiff/rgb8.tif
note tiff/rgb8.tif good "TIFF RGB 8-bit, uncompressed, strips, little-endian (II*): $card"
tiffcp -c lzw:2 "$tmp/card.tif" tiff/rgb8-lzw.tif
note tiff/rgb8-lzw.tif good "TIFF RGB 8-bit, LZW with horizontal predictor: $card"
tiffcp -c zip:2 "$tmp/card.tif" tiff/rgb8-deflate.tif
note tiff/rgb8-deflate.tif good "TIFF RGB 8-bit, Deflate (Adobe) with predictor: $card"
tiffcp -c zstd "$tmp/card.tif" tiff/rgb8-zstd.tif
note tiff/rgb8-zstd.tif odd "TIFF RGB 8-bit, ZSTD compression (libtiff 4.x only): $card"
tiffcp -r 16 -c jpeg:90 "$tmp/card.tif" tiff/rgb8-jpeg.tif
note tiff/rgb8-jpeg.tif good "TIFF RGB with JPEG compression (new style, YCbCr): $card"
tiffcp -t -w 16 -l 16 -c lzw "$tmp/card.tif" tiff/rgb8-tiled.tif
note tiff/rgb8-tiled.tif good "TIFF RGB 8-bit, 16x16 tiles, LZW: $card"
tiffcp -p separate "$tmp/card.tif" tiff/rgb8-planar.tif
note tiff/rgb8-planar.tif good "TIFF RGB 8-bit, planar configuration 2 (one plane per channel): $card"
tiffcp -B "$tmp/card.tif" tiff/rgb8-bigendian.tif
note tiff/rgb8-bigendian.tif good "TIFF RGB 8-bit, big-endian (MM*): $card"
convert "$tmp/card.png" -strip -depth 16 -compress zip tiff/rgb16-deflate.tif
note tiff/rgb16-deflate.tif good "TIFF RGB 16-bit, Deflate: $card"
convert "$tmp/card-alpha.png" -strip -compress lzw tiff/rgba8.tif
note tiff/rgba8.tif good "TIFF RGBA 8-bit (extra sample: unassociated alpha), LZW: $card; $alpha"
convert "$tmp/card.png" -strip -colorspace CMYK -compress lzw tiff/cmyk8.tif
note tiff/cmyk8.tif odd "TIFF CMYK 8-bit (photometric separated), no profile: naive CMYK to RGB draws the card (loose tolerance)"
convert "$tmp/card.png" -strip -colorspace gray -compress none tiff/gray8.tif
note tiff/gray8.tif good "TIFF greyscale 8-bit: the card in grey"
convert "$tmp/card.png" -strip -colors 16 -type Palette -compress none tiff/palette.tif
note tiff/palette.tif good "TIFF palette (16 colours): the card, posterised"
convert "$tmp/frame2.png" -strip -compress none "$tmp/frame2.tif"
tiffcp "$tmp/card.tif" "$tmp/frame2.tif" tiff/multipage.tif
note tiff/multipage.tif good "TIFF with two pages: page 1 the card, page 2 all green 64x48: only the first page is drawn (no green)"
tiffcp -8 "$tmp/card.tif" tiff/bigtiff.tif
note tiff/bigtiff.tif odd "BigTIFF (II+, 64-bit offsets), RGB 8-bit: $card"
head -c 3000 tiff/rgb8.tif >tiff/truncated.tif
note tiff/truncated.tif bad "tiff/rgb8.tif cut to 3000 bytes (the IFD, at the end, is gone): fails cleanly"
cp tiff/rgb8.tif tiff/bad-dimensions.tif
tiffset -s 256 100000 tiff/bad-dimensions.tif
tiffset -s 257 100000 tiff/bad-dimensions.tif
note tiff/bad-dimensions.tif bad "tiff/rgb8.tif whose IFD claims 100000x100000 pixels with the strips of a 64x48 picture: refused by the pixel bound (or as short strips), never a 30 GB allocation"

# ---------------------------------------------------------------------------------------------
# SVG (written by hand; recognised by the root element)
cat >svg/viewbox.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 48">
  <rect width="64" height="48" fill="#2e86c1"/>
  <circle cx="20" cy="24" r="14" fill="#f1c40f"/>
  <polygon points="40,40 52,8 62,40" fill="#c0392b"/>
</svg>
EOF
note svg/viewbox.svg good "SVG with a viewBox 0 0 64 48 and no width/height: size from the viewBox (64x48, 4:3); blue ground, a yellow circle on the left, a red triangle on the right"
cat >svg/millimetres.svg <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="30mm" viewBox="0 0 40 30">
  <rect width="40" height="30" fill="#ffffff"/>
  <rect x="2" y="2" width="18" height="13" fill="#c0392b"/>
  <rect x="20" y="15" width="18" height="13" fill="#27ae60"/>
</svg>
EOF
note svg/millimetres.svg good "SVG 40 mm x 30 mm (HIMETRIC 4000x3000; 151x113 px at 96 dpi, 142x106 at librsvg's default 90 dpi): white, a red box at the top left, a green box at the bottom right"
cat >svg/text.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="160" height="48" viewBox="0 0 160 48">
  <rect width="160" height="48" fill="#fdfefe"/>
  <text x="8" y="34" font-family="DejaVu Sans, sans-serif" font-size="28" fill="#1b2631">Varnolt</text>
</svg>
EOF
note svg/text.svg good "SVG 160x48 px with the text 'Varnolt' in dark grey on white (needs a font through fontconfig: pango)"
printf '\xef\xbb\xbf' >svg/bom-doctype-comment.svg
cat >>svg/bom-doctype-comment.svg <<'EOF'
<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- a comment before the root element -->
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="64" height="48">
  <rect width="64" height="48" fill="#8e44ad"/>
  <rect x="8" y="8" width="16" height="16" fill="#ffffff"/>
</svg>
EOF
note svg/bom-doctype-comment.svg odd "SVG with a UTF-8 byte order mark, an XML declaration, a comment and a DOCTYPE before the root: recognised by the root element; 64x48 violet with a white square at the top left"
gzip -9 -n -c svg/viewbox.svg >svg/viewbox.svgz
note svg/viewbox.svgz odd "svg/viewbox.svg compressed with gzip (.svgz, starts 1F 8B): librsvg reads it; recognising it means looking into the gzip stream"
cat >svg/external-references.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="48">
  <rect width="64" height="48" fill="#34495e"/>
  <image x="0" y="0" width="32" height="48" xlink:href="../colour/srgb.png"/>
  <image x="32" y="0" width="32" height="48" xlink:href="http://127.0.0.1:9/varnolt-test.png"/>
  <image x="0" y="0" width="8" height="8" xlink:href="file:///etc/hostname"/>
</svg>
EOF
note svg/external-references.svg odd "SVG referring to a picture beside it, one on a URL and a local file by file:// URL: nothing outside the file is read or fetched; drawn 64x48 plain dark blue-grey #34495e"
cat >svg/no-size.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg">
  <rect width="100" height="50" fill="#e67e22"/>
</svg>
EOF
note svg/no-size.svg odd "SVG with neither width/height nor viewBox (100% x 100%): no intrinsic size; the decoder picks a default size or refuses cleanly"
cat >svg/not-svg.xml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><body><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/></body></html>
EOF
note svg/not-svg.xml bad "XHTML whose root is html (an svg element inside): not an SVG by its root element; refused as not a picture"
head -c 120 svg/viewbox.svg >svg/truncated.svg
note svg/truncated.svg bad "svg/viewbox.svg cut to 120 bytes (unclosed elements): fails cleanly"
cat >svg/entities.svg <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE svg [
  <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
  <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
  <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
]>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48"><text x="0" y="20">&e;</text></svg>
EOF
note svg/entities.svg bad "SVG whose DOCTYPE nests entities to about 3 GB of text (entity amplification): refused or cut off by librsvg/libxml2, within the worker's time and memory bounds"

# ---------------------------------------------------------------------------------------------
# MANIFEST.md, README.md
{
  echo "# tests/corpus: the decoder's own samples"
  echo
  echo "Made by make_samples.sh (see README.md for the tools and versions). One line a file."
  echo "Classes: **good** = a valid file the decoder must draw as said; **odd** = valid but unusual,"
  echo "drawn as said; **bad** = damaged or hostile, fails cleanly (or draws as said) within the bounds."
  echo
  echo "| file | format | bytes | pixels (identify; AVIF, HEIC after irot/imir) | class | what it shows, and what a correct decoder draws |"
  echo "|---|---|---|---|---|---|"
  while IFS=$'\t' read -r file class what; do
    bytes=$(stat -c %s "$file")
    case "$file" in
      *.icc) format="ICC profile"; px="-" ;;
      *.jxl) px=$(jxlinfo "$file" 2>/dev/null | sed -n 's/^JPEG XL image, \([0-9]*x[0-9]*\),.*/\1/p')
             [ -n "$px" ] || px="-" ;;
      *.svg | *.svgz | *.xml) format="SVG"; px="-" ;;
      *) format=$(file -b "$file" 2>/dev/null | cut -d, -f1 || echo "?")
         px=$(identify -format '%wx%h' "$file[0]" 2>/dev/null || echo "-")
         [ -n "$px" ] || px="-" ;;
    esac
    case "$file" in
      *.jxl) format="JPEG XL" ;; *.heic) format="HEIC" ;; *.avif) format="AVIF" ;; *.webp) format="WebP" ;;
      *.tif) format="TIFF" ;; *.png) format="PNG" ;; *.jpg) format="JPEG" ;;
    esac
    printf '| %s | %s | %s | %s | %s | %s |\n' "$file" "$format" "$bytes" "$px" "$class" "$what"
  done <"$tmp/manifest"
} >MANIFEST.md
version() { dpkg-query -W -f='${Package} ${Version}' "$1" 2>/dev/null || echo "$1 (not installed)"; }
{
  echo "# tests/corpus: what made them"
  echo
  echo "Every file here was made by \`make_samples.sh\` in this folder (run it to make them again; it"
  echo "removes and remakes its own folders only). The two Python helpers call Debian's libraries"
  echo "through ctypes: \`make_display_p3_icc.py\` writes a Display P3 profile with LittleCMS, since no"
  echo "Debian 12 package ships one, and \`make_heic.py\` encodes a HEIC with irot/imir or a colr nclx"
  echo "box through libheif's encoding options, since Debian 12's heif-enc writes neither. The list of"
  echo "files and what each must draw is MANIFEST.md."
  echo
  echo "To make them again: \`apt-get install imagemagick libimage-exiftool-perl webp libavif-bin"
  echo "libheif-examples libjxl-tools libtiff-tools liblcms2-2 icc-profiles-free colord-data python3\`,"
  echo "then \`bash make_samples.sh\`."
  echo
  echo "## Tools (Debian 12 packages, the versions they were made with)"
  echo
  for p in imagemagick-6.q16 libimage-exiftool-perl webp libwebp7 libavif-bin libavif15 libaom3 libdav1d6 \
      libheif-examples libheif1 libx265-199 libde265-0 libjxl-tools libjxl0.7 libtiff-tools libtiff6 \
      liblcms2-2 icc-profiles-free colord-data python3 gzip; do
    echo "- $(version "$p")"
  done
  echo
  echo "## High bit depth"
  echo
  echo "The samples of hbd/avif10.avif as avifdec 0.11 decodes them (10-bit, read back from its"
  echo "16-bit PNG output as v10 = round(v16*1023/65535)); red, green, blue of each patch:"
  echo
  echo '```'
  for x in 8 24 40 56; do
    convert "$tmp/avif10.png" -format "patch at x=$x: %[fx:round(1023*p{$x,8}.r)] %[fx:round(1023*p{$x,8}.g)] %[fx:round(1023*p{$x,8}.b)]\n" info:
  done
  echo '```'
} >README.md
echo "make_samples.sh: $(wc -l <"$tmp/manifest") files; $(du -cb "${folders[@]}" | tail -1 | cut -f1) bytes"
