#!/usr/bin/env bash
# How many rules of each real filter list Debian ships fail, and why: one
# table a list (count, then the reason velmora convert --explain gives),
# compared with real_list_failures.txt, so that a change in what the
# converter refuses shows as a change of these numbers. Reasons are the
# error as explained, without the rule: the name of an unsupported modifier
# stays in it, its value does not, nor the domain or text an entry the
# browser would refuse is refused for.
# The tables belong to one release of the lists (their digests head the
# file); with other lists installed the test is skipped (exit 77). Record
# them anew with "real_list_failures_test.sh VELMORA --record".
# Usage: real_list_failures_test.sh path/to/velmora [--record]
set -u
velmora=$1
record=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
tables=$here/real_list_failures.txt
package=webext-ublock-origin-firefox
# badlists.txt names lists uBlock refuses to load: it holds no rules.
lists=(thirdparties/easylist/easylist.txt thirdparties/easylist/easyprivacy.txt
  thirdparties/urlhaus-filter/urlhaus-filter-online.txt ublock/badware.min.txt ublock/filters.min.txt
  ublock/privacy.min.txt ublock/quick-fixes.min.txt ublock/unbreak.min.txt)
not_lists=(ublock/badlists.txt)

installed=$(dpkg -L "$package" 2>/dev/null | grep '/assets/.*\.txt$')
[[ -n $installed ]] || { echo "SKIP: $package is not installed"; exit 77; }
assets=$(grep -m1 '/assets/' <<<"$installed" | sed 's|/assets/.*|/assets|')
# A list the package gains must get a table too.
unknown=$(sed "s|^$assets/||" <<<"$installed" | grep -vxF -f <(printf '%s\n' "${lists[@]}" "${not_lists[@]}"))
if [[ -n $unknown ]]; then
  echo "FAIL: $package ships lists this test does not know: $unknown"
  exit 1
fi

digests() {
  for list in "${lists[@]}"; do
    (cd "$assets" && sha256sum "$list") | sed 's/ \*\?/ input:/'
  done
}

# The lists the app trusts to run scripts (Velmora/Catalogue/TrustedLists.cpp)
# are converted as it converts them; the others lose their scripts.
trusted_lists=(ublock/filters.min.txt ublock/privacy.min.txt ublock/quick-fixes.min.txt ublock/unbreak.min.txt)

# One table: "== LIST: N of M rules fail", then "COUNT REASON" lines.
table() {
  local list=$1 explained summary trust=()
  [[ " ${trusted_lists[*]} " == *" $list "* ]] && trust=(--trusted)
  explained=$("$velmora" convert "$assets/$list" "${trust[@]}" --safari-version 16.4 --advanced-blocking --explain --output /dev/null 2>&1) ||
    { echo "FAIL: velmora convert failed on $list" >&2; return 1; }
  summary=$(grep -m1 '^Rules converted:' <<<"$explained")
  echo "== $list: $(grep -c '^line [0-9]*: ' <<<"$explained") failed; $summary"
  grep '^line [0-9]*: ' <<<"$explained" |
    perl -pe 's/^line \d+: .*?: ([A-Za-z]+\(message: ")/$1/; s/^(invalidModifier\(message: "Unsupported modifier: [^"=]*).*/$1")/;
      s/^(unsupportedRule\(message: "Entry the browser would refuse: [^:]*): .*/$1")/' |
    sort | uniq -c | sort -k1,1nr -k2 | sed -E 's/^ +//'
}

all_tables() {
  digests
  for list in "${lists[@]}"; do
    table "$list" || return 1
  done
}

if [[ $record == --record ]]; then
  all_tables >"$tables.new" || exit 1
  mv "$tables.new" "$tables"
  echo "recorded $(grep -c '^== ' "$tables") tables in $tables"
  exit 0
fi

if ! diff <(grep ' input:' "$tables") <(digests) >/dev/null; then
  echo "SKIP: the installed lists are not the release the tables were recorded for"
  exit 77
fi
if ! diff <(cat "$tables") <(all_tables); then
  echo "FAIL: the failures differ from the recorded ones (lines above: < recorded, > now)"
  exit 1
fi
echo "all $(grep -c '^== ' "$tables") tables match"
