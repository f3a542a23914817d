#!/usr/bin/env bash
# The real lists Debian ships, converted as users convert them, must give
# the outputs recorded in real_lists.sha256: speed and shape work may change
# how the converter runs, never a byte of what it writes. The digests belong
# to one release of the lists; when the installed lists differ from it the
# test is skipped (exit 77), and the digests are recorded anew with
# "real_lists_test.sh VELMORA --record" from a build known to be right.
# uBlock's own list is converted as the app converts it, from a trusted source.
# Usage: real_lists_test.sh path/to/velmora [--record]
set -u
velmora=$1
record=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
digests=$here/real_lists.sha256
lists='/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets'
easylist=$lists/thirdparties/easylist/easylist.txt
easyprivacy=$lists/thirdparties/easylist/easyprivacy.txt
ublock=$lists/ublock/filters.min.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for list in "$easylist" "$easyprivacy" "$ublock"; do
  [[ -r $list ]] || { echo "SKIP: $list is not installed"; exit 77; }
done
cat "$easylist" "$easyprivacy" >"$work/both.txt"

# Each case names its outputs after the list and the browser version.
run_cases() {
  "$velmora" convert "$work/both.txt" --safari-version 16.4 --optimize \
    --output "$work/both-16.4.json" 2>"$work/both-16.4.summary"
  "$velmora" convert "$easylist" --safari-version 13 \
    --output "$work/easylist-13.json" 2>"$work/easylist-13.summary"
  "$velmora" convert "$easyprivacy" --safari-version 15 --result-json \
    --output "$work/easyprivacy-15-result.json"
  "$velmora" convert "$ublock" --trusted --safari-version 16.4 --advanced-output "$work/ublock-16.4.advanced.json" \
    --output "$work/ublock-16.4.json" 2>"$work/ublock-16.4.summary"
}

digest_all() { # the inputs first, then every output, by file name
  (cd "$(dirname "$easylist")" && sha256sum easylist.txt easyprivacy.txt) | sed 's/ \*\?/ input:/'
  (cd "$(dirname "$ublock")" && sha256sum filters.min.txt) | sed 's/ \*\?/ input:/'
  (cd "$work" && sha256sum -- *.json *.summary)
}

if [[ $record == --record ]]; then
  run_cases || { echo "FAIL: a conversion failed"; exit 1; }
  digest_all >"$digests"
  echo "recorded $(wc -l <"$digests") digests in $digests"
  exit 0
fi

if ! diff <(grep ' input:' "$digests") <(digest_all 2>/dev/null | grep ' input:') >/dev/null; then
  echo "SKIP: the installed lists are not the release the digests were recorded for"
  exit 77
fi
run_cases || { echo "FAIL: a conversion failed"; exit 1; }
if ! diff <(grep -v ' input:' "$digests") <(digest_all | grep -v ' input:'); then
  echo "FAIL: an output differs from the recorded one (lines above: < recorded, > now)"
  exit 1
fi
echo "all $(grep -vc ' input:' "$digests") outputs match"
