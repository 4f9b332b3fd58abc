#!/usr/bin/env bash
# Lays a qvdraw label file over its picture: reads the picture (JPEG, or an
# 8-bit RGB, RGBA or grey PNG) and the label EPS, writes one PNG of the
# picture's size with the labels drawn on it.  Needs Ghostscript (gs).
#   scripts/overlay.sh picture.jpg labels.ps out.png
set -euo pipefail

usage() {
  echo "usage: $(basename -- "$0") PICTURE LABELS OUT.png" >&2
  echo "  PICTURE: qvdraw's JPEG or PNG; LABELS: the file written with -label" >&2
  exit 2
}
[ $# -eq 3 ] || usage
pic=$1 eps=$2 out=$3
for f in "$pic" "$eps"; do
  [ -f "$f" ] && [ -r "$f" ] || { echo "overlay: cannot read $f" >&2; exit 1; }
done
command -v gs >/dev/null || { echo "overlay: needs Ghostscript (gs)" >&2; exit 1; }

# The picture's kind and size, from its header.
bytes() { od -An -tu1 -v -j "$1" -N "$2" -- "$pic" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
u16() { set -- $(bytes "$1" 2); echo $(( ${1:-0} * 256 + ${2:-0} )); }
u32() { set -- $(bytes "$1" 4); echo $(( ((${1:-0} * 256 + ${2:-0}) * 256 + ${3:-0}) * 256 + ${4:-0} )); }
if [ "$(bytes 0 2)" = "255 216" ]; then
  kind=jpeg off=2 w= h= ncomp=
  size=$(stat -c %s -- "$pic")
  while [ "$off" -lt "$size" ]; do
    read -r ff mk _ <<<"$(bytes "$off" 2)"
    [ "${ff:-}" = 255 ] && [ -n "${mk:-}" ] || break
    len=$(u16 $((off + 2)))
    if [ "$mk" -ge 192 ] && [ "$mk" -le 207 ] && [ "$mk" != 196 ] && [ "$mk" != 200 ] && [ "$mk" != 204 ]; then
      h=$(u16 $((off + 5))) w=$(u16 $((off + 7))) ncomp=$(bytes $((off + 9)) 1)
      break
    fi
    off=$((off + 2 + len))
  done
  [ -n "$w" ] || { echo "overlay: $pic: no frame header in the JPEG" >&2; exit 1; }
  case $ncomp in 1|3) ;; *) echo "overlay: $pic: only grey and RGB JPEGs are read" >&2; exit 1 ;; esac
elif [ "$(bytes 0 8)" = "137 80 78 71 13 10 26 10" ]; then
  kind=png
  w=$(u32 16) h=$(u32 20)
  read -r depth ctype _ <<<"$(bytes 24 2)"
  interlace=$(bytes 28 1)
  [ "$depth" = 8 ] && [ "$interlace" = 0 ] ||
    { echo "overlay: $pic: only 8-bit PNGs without interlacing are read" >&2; exit 1; }
  case $ctype in 0) ncomp=1 ;; 2) ncomp=3 ;; 6) ncomp=4 ;;
    *) echo "overlay: $pic: only RGB, RGBA and grey PNGs are read" >&2; exit 1 ;; esac
else
  echo "overlay: $pic is neither a JPEG nor a PNG" >&2; exit 1
fi

# The label page must be the picture's size, or the labels would stand
# where they do not belong.
read -r _ bx by bw bh _ <<<"$(grep -a -m1 '^%%BoundingBox:' -- "$eps" || true)"
if [ "${bx:-}" != 0 ] || [ "${by:-}" != 0 ] || [ -z "${bw:-}" ] || [ -z "${bh:-}" ]; then
  echo "overlay: $eps has no bounding box from 0 0" >&2; exit 1
fi
if [ "$bw" != "$w" ] || [ "$bh" != "$h" ]; then
  echo "overlay: the labels are for a picture of $bw x $bh, $pic is $w x $h" >&2; exit 1
fi

# Ghostscript runs with -dSAFER: it may read the two files and write the
# output, nothing else.  The names reach it as strings (-s), never as code.
# The output is written under a temporary name and renamed when complete.
tmp=$(mktemp "$(dirname -- "$out")/.overlay.XXXXXX")
trap 'rm -f -- "$tmp"' EXIT
gs -q -dSAFER -dBATCH -dNOPAUSE -dNOPROMPT -sDEVICE=png16m -r72 \
   -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
   -dDEVICEWIDTHPOINTS="$w" -dDEVICEHEIGHTPOINTS="$h" -dFIXEDMEDIA \
   --permit-file-read="$pic" --permit-file-read="$eps" \
   -sPicture="$pic" -sKind="$kind" -dW="$w" -dH="$h" -dNCOMP="$ncomp" \
   -sLabels="$eps" -sOutputFile="${tmp//%/%%}" - <<'PS'
% Big-endian integer of the bytes of a string.
/be { 0 exch { exch 256 mul add } forall } bind def

% ---- the picture's samples --------------------------------------------------
Kind (jpeg) eq {
  /source { Picture (r) file /DCTDecode filter } def
} {
  % A PNG: the data of its IDAT chunks in turn, inflated and unfiltered.
  /pic Picture (r) file def
  pic 33 string readstring pop pop       % signature and header chunk
  /buf 65535 string def                  % the data handed to the filter
  /crc 4 string def                      % never buf: the filter still reads it
  /left 0 def
  /skip { { dup 0 le { pop exit } if dup buf length min buf exch 0 exch getinterval
            pic exch readstring pop length sub } loop } bind def
  /idat {
    {
      left 0 gt {
        pic buf 0 left buf length min getinterval readstring pop
        /left left 2 index length sub def
        left 0 eq { pic crc readstring pop pop } if
        exit
      } if
      pic 8 string readstring not { pop () exit } if
      dup 0 4 getinterval be exch 4 4 getinterval
      dup (IDAT) eq { pop /left exch def left 0 eq { pic crc readstring pop pop } if }
        { (IEND) eq { pop () exit } if 4 add skip } ifelse
    } loop
  } def
  /source { /idat load << /Predictor 15 /Colors NCOMP /BitsPerComponent 8 /Columns W >> /FlateDecode filter } def
} ifelse

% ---- the picture, one point to a pixel -------------------------------------
gsave
  W H scale
  [ /DeviceGray null /DeviceRGB
    [ /DeviceN [/Red /Green /Blue /Alpha] /DeviceRGB { pop } ] ] NCOMP 1 sub get setcolorspace
  << /ImageType 1 /Width W /Height H /BitsPerComponent 8
     /Decode [ NCOMP { 0 1 } repeat ] /ImageMatrix [W 0 0 H neg 0 H]
     /DataSource source >> image
grestore

% ---- the labels, without their page fill and their showpage ----------------
save
/showpage { } def
/fill { newpath } def
Labels run
restore
showpage
PS
chmod "$(printf '%o' $((0666 & ~0$(umask))))" -- "$tmp"
mv -f -- "$tmp" "$out"
trap - EXIT
