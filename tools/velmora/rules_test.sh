#!/usr/bin/env bash
# End to end: the user's own rules through "velmora rules", into the custom
# content blocker of WebKit's filter store.
# Usage: rules_test.sh path/to/velmora
set -u
velmora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset GSETTINGS_BACKEND # the commands share their settings file between runs
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rules() { "$velmora" rules "$@" --data-dir "$work/data" >"$work/out" 2>"$work/err"; }
filter=$work/data/content-filters/ContentRuleList-com.vorlet.net.custom

printf '||ads.example^\nab\nexample.org#%%#window.mine = 1;\nexample.org##+js(trusted-set, a, 1)\nexample.org##+js(set, a, 1)\n' >"$work/mine.txt"

rules trust || fail "trust: exit $?"
[[ $(cat "$work/out") == off ]] || fail "trust is on by default: $(cat "$work/out")"

rules set "$work/mine.txt" || fail "set: exit $? ($(cat "$work/err"))"
grep -qx 'line 2: ab: invalidRule(message: "The rule is too short")' "$work/err" || fail "set: $(cat "$work/err")"
grep -qx 'line 3: example.org#%#window.mine = 1;: invalidRule(message: "Script rules run only from trusted sources")' "$work/err" ||
  fail "set: the script was not refused: $(cat "$work/err")"
grep -q '^line 4: .*The scriptlet ubo-trusted-set runs only from trusted sources' "$work/err" || fail "set: $(cat "$work/err")"
[[ $(wc -l <"$work/err") == 3 ]] || fail "set: $(cat "$work/err")"
grep -qx '2 rules in effect, 3 rules failed.' "$work/out" || fail "set: $(cat "$work/out")"
[[ -s $filter ]] || fail "set: no custom filter in the store"
grep -q 'ads\\\\.example' "$work/data/group.com.vorlet.net/user-rules.json" || fail "set: rules file $(cat "$work/data/group.com.vorlet.net/user-rules.json")"

rules show || fail "show: exit $?"
cmp -s "$work/out" "$work/mine.txt" || fail "show: $(cat "$work/out")"

rules trust on || fail "trust on: exit $?"
grep -qx 'line 2: ab: invalidRule(message: "The rule is too short")' "$work/err" || fail "trust on: $(cat "$work/err")"
[[ $(wc -l <"$work/err") == 1 ]] || fail "trust on: scripts still refused: $(cat "$work/err")"
grep -qx '4 rules in effect, 1 rule failed.' "$work/out" || fail "trust on: $(cat "$work/out")"
rules trust && [[ $(cat "$work/out") == on ]] || fail "trust after on: $(cat "$work/out")"
rules trust off && rules trust && [[ $(cat "$work/out") == off ]] || fail "trust after off: $(cat "$work/out")"

# Standard input replaces the rules.
printf '||other.example^\n' | "$velmora" rules set - --data-dir "$work/data" >"$work/out" 2>"$work/err" || fail "set -: exit $?"
grep -qx '1 rule in effect, 0 rules failed.' "$work/out" || fail "set -: $(cat "$work/out")"
rules show && [[ $(cat "$work/out") == '||other.example^' ]] || fail "show after set -: $(cat "$work/out")"

rules clear || fail "clear: exit $?"
rules show && [[ ! -s $work/out ]] || fail "show after clear: $(cat "$work/out")"
[[ ! -e $filter ]] || fail "clear: the custom filter stayed in the store"
[[ ! -e $work/data/group.com.vorlet.net/user-rules.json ]] || fail "clear: the rules file stayed"

rules set "$work/missing.txt"
[[ $? == 2 ]] || fail "set missing file: exit status"
grep -qx 'velmora: cannot read .*missing.txt: no such file' "$work/err" || fail "set missing file: $(cat "$work/err")"
rules trust maybe
[[ $? == 2 ]] || fail "trust maybe: exit status"

if [[ $failures == 0 ]]; then
  echo "all rules-command checks passed"
  exit 0
fi
echo "$failures failure(s)"
exit 1
