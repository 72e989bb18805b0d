#!/usr/bin/env bash
# Lays out the seed corpora of the fuzz targets in OUT/<target>/: the small
# seeds committed in fuzz/seeds, the samples and test fixtures of the
# repository and, when it is beside the checkout, the shared real-file corpus
# (read in place, never copied into the repository). Inputs of the callback and
# installed-list targets get the prefix that those targets read first.
#
#   fuzz/make_corpus.sh OUT
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make_corpus.sh OUT}"
max_bytes=$((256 * 1024))
targets=(default_walk file_mode installed callback compound walker_cgm walker_hpgl walker_naplps
         walker_dxf walker_iges walker_markup walker_xbm walker_xpm)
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
codes=$(sed -n '/DefaultRequestCodes = {/,/^};/p' "$root/src/api/registry.cpp" |
        grep -o '0x[0-9A-Fa-f]\{4\}')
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
  local file="$1" name
  [[ -f "$file" ]] || return 0
  (( $(stat -c %s "$file") <= max_bytes )) || return 0
  name="$(printf '%05d' "$n")-$(basename "$file" | tr -c 'A-Za-z0-9._-' '_')"
  n=$((n + 1))
  cp "$file" "$out/default_walk/$name"
  cp "$file" "$out/file_mode/$name"
  { printf '\x00\x00\x00\x00\x00\x00\x00\x00'; cat "$file"; } >"$out/callback/$name"
  cat "$list_prefix" "$file" >"$out/installed/$name"
}
add_head() {  # the first 2000 bytes of a file, as a walker sees them
  local target="$1" file="$2"
  [[ -f "$file" ]] || return 0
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
rm -f "$list_prefix"
for target in "${targets[@]}"; do
  printf '%-16s %5d seeds\n' "$target" "$(find "$out/$target" -type f | wc -l)"
done
