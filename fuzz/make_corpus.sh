#!/usr/bin/env bash
# Lays out the seed corpora of the fuzz targets in OUT/<target>/: the small
# seeds committed in fuzz/seeds, the samples and test files of the
# repository, the shared real-file corpus when it is beside the checkout, and
# real office and image files that installed Debian packages ship (office
# suite templates and gallery documents, icons, pixmaps, bitmaps, documents
# and their examples), when there are any. Real files are read in place:
# the targets that take a whole input as it stands get a symbolic link to
# each, never a copy, and nothing is copied into the repository. The inputs of
# the callback and installed-list targets, which read a prefix first, and the
# walkers' heads are written out.
#
#   fuzz/make_corpus.sh OUT
#
# SYSTEM_SEEDS=0 leaves out the files of installed packages; SYSTEM_PER_TYPE
# (default 40) caps how many of each file name extension they contribute.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make_corpus.sh OUT}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
max_bytes=$((256 * 1024))
per_type="${SYSTEM_PER_TYPE:-40}"
targets=(default_walk file_mode modes installed callback compound walker_cgm walker_hpgl
         walker_naplps walker_dxf walker_iges walker_markup walker_xbm walker_xpm)
whole_targets=(default_walk file_mode modes)
for target in "${targets[@]}"; do
  mkdir -p "$out/$target"
  if [[ -d "$root/fuzz/seeds/$target" ]]; then
    cp -f "$root/fuzz/seeds/$target"/* "$out/$target/" 2>/dev/null || true
  fi
done

shared=""
for candidate in "$root/../shared/corpus" "$root/../../shared/corpus"; do
  if [[ -d "$candidate" ]]; then shared="$(cd "$candidate" && pwd)"; break; fi
done

# The built-in request list as the installed-list target reads it: u16 length,
# flags, the records and three bytes of caller data behind the last.
list_prefix="$out/.installed-prefix"
# The codes in list order come from the table of types: each row's position,
# and a family that the list names twice at both of its places.
codes=$(printf '%s\n' \
    '#define ORV_FAMILY(code, constant, slot, rows, detector, reads, name, mime, extension, evidence, position, reason) position code rows' \
    '#define ORV_VARIANT(code, constant, variant, name, mime, extension, evidence, position, reason) position code 1' \
    '#include <orvtype/type_table.inc>' |
  cpp -P -I "$root/include" - |
  awk 'NF == 3 && $1 >= 0 { for (r = 0; r < $3; ++r) print $1 + r, $2 }' | sort -n | awk '{ print $2 }')
{
  count=$(wc -w <<<"$codes")
  length=$((count * 4))
  printf "\\x$(printf %02x $((length & 255)))\\x$(printf %02x $((length >> 8)))\\x00"
  for code in $codes; do
    printf "\\x04\\x00\\x$(printf %02x $((code & 255)))\\x$(printf %02x $((code >> 8)))"
  done
  printf '\x00\x00\x00'
} >"$list_prefix"

n=0
add_whole_file() {  # a file as every whole-input target takes it
  local file="$1" name target
  [[ -f "$file" && -r "$file" ]] || return 0
  (( $(stat -L -c %s "$file") <= max_bytes )) || return 0
  file="$(realpath "$file")"
  name="$(printf '%05d' "$n")-$(basename "$file" | tr -c 'A-Za-z0-9._-' '_')"
  n=$((n + 1))
  for target in "${whole_targets[@]}"; do ln -sf "$file" "$out/$target/$name"; done
  # The callback target's 9 behaviour bytes, all zero: an honest client.
  { printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00'; cat "$file"; } >"$out/callback/$name"
  cat "$list_prefix" "$file" >"$out/installed/$name"
}
add_head() {  # the first 2000 bytes of a file, as a walker sees them
  local target="$1" file="$2"
  [[ -f "$file" && -r "$file" ]] || return 0
  head -c 2000 "$file" >"$out/$target/$(basename "$file" | tr -c 'A-Za-z0-9._-' '_')"
}

while IFS= read -r -d '' file; do add_whole_file "$file"; done < <(
  find "$root/samples" "$root/tests" -type f ! -name '*.cpp' ! -name '*.h' ! -name '*.c' \
       ! -name '*.txt' ! -name '*.cmake' ! -name '*.md' -print0 2>/dev/null | sort -z)
for target in cgm hpgl naplps dxf iges markup xbm xpm; do
  for seed in "$root/fuzz/seeds/walker_$target"/*; do
    [[ -f "$seed" ]] && add_whole_file "$seed"
  done
done

if [[ -n "$shared" ]]; then
  while IFS= read -r -d '' file; do add_whole_file "$file"; done < <(
    find "$shared" -type f ! -name 'SOURCES.tsv' ! -name 'README.md' -print0 | sort -z)
  for pair in cgm:cgm naplps:naplps dxf:dxf xbm:xbm xpm:xpm markup:text iges:text hpgl:text; do
    target="${pair%%:*}" folder="${pair##*:}"
    [[ -d "$shared/$folder" ]] || continue
    while IFS= read -r -d '' file; do add_head "walker_$target" "$file"; done < <(
      find "$shared/$folder" -type f -print0 | sort -z)
  done
fi

# Files that installed packages ship, where they are: at most per_type of each
# extension, in name order, so that thousands of icons do not crowd out the
# few documents.
system=0
if [[ "${SYSTEM_SEEDS:-1}" != 0 ]]; then
  folders=()
  for folder in /usr/lib/libreoffice/share/template /usr/lib/libreoffice/share/gallery \
                /usr/share/pixmaps /usr/share/icons /usr/share/backgrounds /usr/share/wallpapers \
                /usr/share/doc /usr/share/ghostscript /usr/include/X11/bitmaps; do
    [[ -d "$folder" ]] && folders+=("$folder")
  done
  if ((${#folders[@]})); then
    while IFS= read -r -d '' file; do
      add_whole_file "$file"
      system=$((system + 1))
      case "${file,,}" in
        *.xbm) add_head walker_xbm "$file" ;;
        *.xpm) add_head walker_xpm "$file" ;;
        *.cgm) add_head walker_cgm "$file" ;;
        *.dxf) add_head walker_dxf "$file" ;;
      esac
    done < <(
      find "${folders[@]}" -type f -size -$((max_bytes / 1024 + 1))k \
           \( -iname '*.png' -o -iname '*.gif' -o -iname '*.jpg' -o -iname '*.jpeg' \
              -o -iname '*.bmp' -o -iname '*.tif' -o -iname '*.tiff' -o -iname '*.ico' \
              -o -iname '*.xpm' -o -iname '*.xbm' -o -iname '*.pcx' -o -iname '*.tga' \
              -o -iname '*.wmf' -o -iname '*.emf' -o -iname '*.svg' -o -iname '*.cgm' \
              -o -iname '*.dxf' -o -iname '*.pdf' -o -iname '*.ps' -o -iname '*.eps' \
              -o -iname '*.ppt' -o -iname '*.pps' -o -iname '*.pot' -o -iname '*.doc' \
              -o -iname '*.xls' -o -iname '*.vsd' -o -iname '*.sdv' -o -iname '*.otp' \
              -o -iname '*.ott' -o -iname '*.ots' -o -iname '*.otg' -o -iname '*.odp' \
              -o -iname '*.odg' \) -print0 2>/dev/null | sort -z |
        awk -v RS='\0' -v ORS='\0' -v cap="$per_type" '{
          ext = tolower($0); sub(/.*\./, "", ext)
          if (++seen[ext] <= cap) print }')
  fi
fi
rm -f "$list_prefix"
printf '%d files of installed packages among the seeds\n' "$system"
for target in "${targets[@]}"; do
  printf '%-16s %5d seeds\n' "$target" "$(find -L "$out/$target" -type f | wc -l)"
done
