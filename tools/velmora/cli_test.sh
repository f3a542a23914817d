#!/usr/bin/env bash
# Command-line behaviour of "velmora convert": exit statuses, outputs and
# the line splitting (and how "velmora engine" reports an output it cannot
# write). Usage: cli_test.sh path/to/velmora
set -u
velmora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_status <status> <description> <command...>
expect_status() {
  local want=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [[ $got == "$want" ]] || fail "$what: exit $got, expected $want ($(head -c 300 "$work/err"))"
}

printf '||ads.example^\nab\n' >"$work/list.txt"

# Usage errors: exit 2, one line on standard error, nothing written.
for args in "convert $work/missing.txt" "convert --safari-version abc $work/list.txt" \
  "convert --advanced-format xml $work/list.txt" "convert --max-json-size -5 $work/list.txt" \
  "convert --no-such-option $work/list.txt"; do
  # shellcheck disable=SC2086
  expect_status 2 "$args" "$velmora" $args --output "$work/never.json"
  [[ $(wc -l <"$work/err") == 1 ]] || fail "$args: expected one line on stderr, got: $(cat "$work/err")"
  [[ ! -e "$work/never.json" ]] || fail "$args: wrote the output file"
done

# A conversion with failing rules still succeeds; JSON out, summary on stderr.
expect_status 0 "convert file" "$velmora" convert "$work/list.txt"
grep -q '"url-filter"' "$work/out" || fail "convert file: no JSON on stdout"
head -1 "$work/err" | grep -qx 'Rules converted:  1 (1 errors)' || fail "convert file: summary was $(head -1 "$work/err")"

# Standard input, --output and --result-json.
expect_status 0 "stdin to file" sh -c "\"$velmora\" convert - --output \"$work/out.json\" < \"$work/list.txt\""
grep -q '"block"' "$work/out.json" || fail "stdin to file: output file lacks the entry"
expect_status 0 "result json" "$velmora" convert "$work/list.txt" --result-json
grep -q '^{"totalConvertedCount":1,"convertedCount":1,"errorsCount":1,"overLimit":false,' "$work/out" || fail "result json: $(head -c 200 "$work/out")"

# An empty input is one empty line: the empty result.
: >"$work/empty.txt"
expect_status 0 "empty input" "$velmora" convert "$work/empty.txt" --result-json
grep -q '"message":""}' "$work/out" || fail "empty input: $(cat "$work/out")"

# A trailing CR stays in the line and is trimmed by the converter; invalid
# UTF-8 becomes U+FFFD and the JSON stays valid.
printf '||crlf.example^\r\nexample.org##.a\xff\n' >"$work/odd.txt"
expect_status 0 "odd bytes" "$velmora" convert "$work/odd.txt"
grep -q 'crlf' "$work/out" || fail "odd bytes: CRLF line lost"
grep -q $'\xef\xbf\xbd' "$work/out" || fail "odd bytes: no U+FFFD in output"

# A list's own scripts and trusted-only scriptlets are kept only with
# --trusted; without it --explain names each one and why.
printf 'example.org#%%#window.x = 1;\nexample.org##+js(trusted-set, a, 1)\nexample.org##+js(set, a, 1)\n' >"$work/scripts.txt"
expect_status 0 "untrusted scripts" "$velmora" convert "$work/scripts.txt" --explain --advanced-output "$work/scripts.json" --output "$work/scripts-main.json"
grep -qx 'line 1: example.org#%#window.x = 1;: invalidRule(message: "Script rules run only from trusted sources")' "$work/err" ||
  fail "untrusted scripts: $(cat "$work/err")"
grep -q 'line 2: .*The scriptlet ubo-trusted-set runs only from trusted sources' "$work/err" || fail "untrusted scriptlet: $(cat "$work/err")"
grep -q 'Rules converted:  1 (2 errors)' "$work/err" || fail "untrusted scripts: summary $(grep 'Rules converted' "$work/err")"
grep -q 'window.x\|trusted-set' "$work/scripts.json" && fail "untrusted scripts: kept in $(cat "$work/scripts.json")"
expect_status 0 "trusted scripts" "$velmora" convert "$work/scripts.txt" --trusted --explain --advanced-output "$work/scripts.json" --output "$work/scripts-main.json"
grep -q 'line' "$work/err" && fail "trusted scripts: dropped $(cat "$work/err")"
grep -q 'window.x' "$work/scripts.json" && grep -q 'ubo-trusted-set' "$work/scripts.json" || fail "trusted scripts: $(cat "$work/scripts.json")"

# --explain names each dropped rule with its line.
expect_status 0 "explain" "$velmora" convert "$work/list.txt" --explain
grep -qx 'line 2: ab: invalidRule(message: "The rule is too short")' "$work/err" || fail "explain: $(cat "$work/err")"
# An entry the browser would refuse is its rule's error, and says why; the
# rules beside it stay.
printf 'exa(mple.com##.ad\n||ads.example^\n' >"$work/refused.txt"
expect_status 0 "explain refused" "$velmora" convert "$work/refused.txt" --explain
grep -qx 'line 1: exa(mple.com##.ad: unsupportedRule(message: "Entry the browser would refuse: domain not a host name in if-domain: \*exa(mple.com")' "$work/err" ||
  fail "explain refused: $(cat "$work/err")"
grep -q '"block"' "$work/out" || fail "explain refused: the other rule is lost"

# --advanced-output writes the advanced output on its own, in either form
# (of a trusted list, whose script is kept).
printf 'example.org#%%#window.a = 1;\n||ads.example^\n' >"$work/adv.txt"
expect_status 0 "advanced output" "$velmora" convert "$work/adv.txt" --trusted --advanced-output "$work/adv.json"
grep -q '"script":"window.a = 1;"' "$work/adv.json" || fail "advanced output: $(cat "$work/adv.json")"
grep -q '"block"' "$work/out" || fail "advanced output: blocking JSON missing on stdout"
expect_status 0 "advanced text" "$velmora" convert "$work/adv.txt" --trusted --advanced-format txt --advanced-output "$work/adv-lines.txt"
[[ $(cat "$work/adv-lines.txt") == 'example.org#%#window.a = 1;' ]] || fail "advanced text: $(cat "$work/adv-lines.txt")"

# The output appears whole or not at all: written beside its name and put
# in place at the end, with the permissions of a new file; when the
# advanced output cannot be written, an earlier output stays as it was.
mkdir "$work/outdir"
expect_status 0 "output in place" "$velmora" convert "$work/list.txt" --output "$work/outdir/list.json"
[[ $(ls "$work/outdir") == list.json ]] || fail "output in place: left $(ls "$work/outdir")"
[[ $(stat -c %a "$work/outdir/list.json") == "$(printf '%o' $((0666 & ~$(umask))))" ]] || fail "output in place: mode $(stat -c %a "$work/outdir/list.json")"
echo old >"$work/outdir/keep.json"
expect_status 2 "advanced output fails" "$velmora" convert "$work/adv.txt" --output "$work/outdir/keep.json" \
  --advanced-output "$work/no-such-folder/adv.json"
[[ $(cat "$work/outdir/keep.json") == old ]] || fail "advanced output fails: main output replaced"
[[ $(ls "$work/outdir" | wc -l) == 2 ]] || fail "advanced output fails: left $(ls "$work/outdir")"
expect_status 2 "output folder missing" "$velmora" convert "$work/list.txt" --output "$work/no-such-folder/out.json"
grep -q "cannot write $work/no-such-folder/out.json" "$work/err" || fail "output folder missing: $(cat "$work/err")"
# A device or a link is written where it is, never replaced.
expect_status 0 "output to a device" "$velmora" convert "$work/list.txt" --output /dev/null
[[ -c /dev/null ]] || fail "output to a device: /dev/null is no longer a device"
# A write that fails says why, whether it fails at the end or while the
# output is still being made (a long output).
if [[ -w /dev/full ]]; then
  for i in $(seq 20000); do echo "||ads$i.example^"; done >"$work/long.txt"
  for list in list long; do
    expect_status 2 "full device ($list)" "$velmora" convert "$work/$list.txt" --output /dev/full
    grep -qx "velmora: cannot write /dev/full: No space left on device" "$work/err" || fail "full device ($list): $(cat "$work/err")"
  done
  # Outputs written whole at the end: the advanced JSON, the result object,
  # and the engine's answers on standard output.
  expect_status 2 "full device (advanced output)" "$velmora" convert "$work/adv.txt" --output "$work/full-main.json" --advanced-output /dev/full
  grep -qx "velmora: cannot write /dev/full: No space left on device" "$work/err" || fail "full device (advanced output): $(cat "$work/err")"
  expect_status 2 "full device (result object)" "$velmora" convert "$work/list.txt" --result-json --output /dev/full
  grep -qx "velmora: cannot write /dev/full: No space left on device" "$work/err" || fail "full device (result object): $(cat "$work/err")"
  "$velmora" convert "$work/adv.txt" --output "$work/full-main.json" --advanced-output "$work/full-adv.json" 2>/dev/null
  for command in "engine build $work/full-adv.json" "engine lookup --rules $work/full-adv.json https://example.com/"; do
    # shellcheck disable=SC2086
    "$velmora" $command >/dev/full 2>"$work/err"
    status=$?
    [[ $status == 2 ]] || fail "full standard output ($command): exit $status"
    grep -qx "velmora: cannot write standard output: No space left on device" "$work/err" || fail "full standard output ($command): $(cat "$work/err")"
  done
fi
ln -s "$work/linked.json" "$work/link.json"
expect_status 0 "output through a link" "$velmora" convert "$work/list.txt" --output "$work/link.json"
[[ -L "$work/link.json" ]] && grep -q '"block"' "$work/linked.json" || fail "output through a link: link replaced or target empty"
mkdir "$work/outdir/sub"
expect_status 2 "output is a folder" "$velmora" convert "$work/list.txt" --output "$work/outdir/sub"
[[ -d "$work/outdir/sub" && $(ls "$work/outdir" | wc -l) == 3 ]] || fail "output is a folder: left $(ls "$work/outdir")"

# Reading failures say why; a mistyped command names itself.
expect_status 2 "folder" "$velmora" convert "$work"
grep -qx "velmora: cannot read $work: it is a folder" "$work/err" || fail "folder: $(cat "$work/err")"
expect_status 2 "unknown command" "$velmora" convrt "$work/list.txt"
grep -qx 'velmora: unknown command "convrt" (expected convert or lists or enable or disable or update or extensions or allow or rules or engine or browse)' "$work/err" || fail "unknown command: $(cat "$work/err")"

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line checks passed"
