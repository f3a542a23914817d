#!/usr/bin/env bash
# End to end: the catalogue commands against lists served on 127.0.0.1.
# Usage: catalogue_test.sh path/to/velmora path/to/velmora-test-server
set -u
velmora=$1
server=$2
# shellcheck source=list_server.sh
source "$(dirname "$0")/list_server.sh"
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset GSETTINGS_BACKEND # the commands share their settings file between runs
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/www" "$work/catalogues"
printf '! Title: Ads\n||ads.example^\n##.banner\n' >"$work/www/ads.txt"
printf '||local.example^\r\n' >"$work/www/local.txt"

serve_lists "$work/www" "$work/port"

cat >"$work/catalogues/safari_rule_list.json" <<JSON
[{"title":"general","list":[
  {"id":1,"icon":"","title":"Ads","description":"","count":0,"url":"$base/ads.txt","name":"ads"},
  {"id":2,"icon":"","title":"Gone","description":"","count":0,"url":"$base/gone.txt","name":"gone"},
  {"id":99,"icon":"","title":"Built in","description":"","count":0,"name":"basics"}]},
 {"title":"trackers","list":[
  {"id":3,"icon":"","title":"Trackers","description":"","count":0,"url":"$base/ads.txt","name":"trackers","open":true}]}]
JSON
cat >"$work/catalogues/region_rule_list.json" <<JSON
[{"title":"europe","list":[
  {"id":200,"icon":"","title":"Local","description":"","count":0,"url":"$base/local.txt","name":"local"}]}]
JSON

data=$work/data
run() { "$velmora" "$@" --data-dir "$data" --catalogues "$work/catalogues" >"$work/out" 2>"$work/err"; }
expect() { # expect STATUS DESCRIPTION ARGS...
  local want=$1 what=$2
  shift 2
  run "$@"
  local got=$?
  [[ $got == "$want" ]] || fail "$what: exit $got, expected $want ($(head -c 300 "$work/err"))"
}
filter() { [[ -s "$data/content-filters/ContentRuleList-com.vorlet.net.$1" ]]; }

# A fresh machine: the lists as the catalogue document has them; nothing stored, nothing to refresh.
expect 0 "lists" lists
grep -qxF "1	off	never	-	Ads	$base/ads.txt" "$work/out" || fail "lists: $(cat "$work/out")"
grep -qxF "3	on	never	-	Trackers	$base/ads.txt" "$work/out" || fail "lists: list 3 should be on by default"
grep -qxF "99	built-in	never	-	Built in	" "$work/out" || fail "lists: list 99 should be built in"
expect 0 "lists --regional" lists --regional
grep -q "^200	off	never	-	Local" "$work/out" || fail "lists --regional: $(cat "$work/out")"
expect 0 "update before any switch" update
[[ ! -e "$data/files/3.txt" ]] || fail "update before any switch downloaded a list"

# A list that ships switched on is not installed until it is enabled (or the app starts).
expect 0 "enable 3, shown on but never downloaded" enable 3
[[ -s "$data/group.com.vorlet.net/3.json" ]] || fail "enable 3: no 3.json ($(cat "$work/out"))"
filter trackers || fail "enable 3: no compiled filter for com.vorlet.net.trackers"
expect 0 "enable 3 again" enable 3
grep -qx "List 3 (Trackers) is already on." "$work/out" || fail "enable 3 again: said $(cat "$work/out")"

# enable: text, rules and the compiled filter of the list's extension.
expect 0 "enable 1" enable 1
[[ -s "$data/files/1.txt" ]] || fail "enable 1: no 1.txt"
grep -q 'ads\\\\.example' "$data/group.com.vorlet.net/1.json" || fail "enable 1: 1.json lacks the rule"
filter general || fail "enable 1: no compiled filter for com.vorlet.net.general"
expect 0 "lists after enable" lists
grep -qE "^1	on	$(date +%Y-%m-%d) [0-9]{2}:[0-9]{2}	1	Ads	" "$work/out" || fail "enable 1: lists says $(grep '^1	' "$work/out")"

# update refreshes every switched-on list (1 and, stored with it, 3).
rm -f "$data/files/1.txt" "$data/files/3.txt" "$data/group.com.vorlet.net/3.json"
expect 0 "update" update
grep -qx "2 filter lists are up to date." "$work/out" || fail "update: said $(cat "$work/out")"
[[ -s "$data/files/1.txt" && -s "$data/group.com.vorlet.net/3.json" ]] || fail "update: files missing"
filter trackers || fail "update: no compiled filter for com.vorlet.net.trackers"

# update --due: fresh lists stay as they are; a list past its expiry is fetched again.
touch -d "2 days ago" "$data/files/1.txt" "$data/files/3.txt"
before=$(stat -c %Y "$data/files/1.txt")
expect 0 "update --due with fresh lists" update --due
grep -qx "No list is due." "$work/out" || fail "update --due: said $(cat "$work/out")"
[[ $(stat -c %Y "$data/files/1.txt") == "$before" ]] || fail "update --due fetched a fresh list"
touch -d "5 days ago" "$data/files/1.txt"
expect 0 "update --due with an expired list" update --due
grep -qx "The filter list is up to date." "$work/out" || fail "update --due: said $(cat "$work/out")"
[[ $(stat -c %Y "$data/files/1.txt") -gt $before ]] || fail "update --due left the expired list"
[[ $(stat -c %Y "$data/files/3.txt") == "$before" ]] || fail "update --due fetched list 3, which is fresh"

# A regional list feeds the regional extension.
expect 0 "enable 200" enable 200
filter regional || fail "enable 200: no compiled filter for com.vorlet.net.regional"

# A list whose server answers 404 stays off and writes nothing.
expect 1 "enable 2" enable 2
[[ $(cat "$work/err") == $'The filter list could not be downloaded.\nGone: HTTP 404' ]] || fail "enable 2: said $(cat "$work/err")"
[[ ! -e "$data/files/2.txt" ]] || fail "enable 2: wrote 2.txt from an error page"
expect 0 "lists after failed enable" lists
grep -q "^2	off	" "$work/out" || fail "enable 2: list is on"

# A refresh whose lists fail: exit 1; the earlier files stay.
mv "$work/www/ads.txt" "$work/www/ads.moved"
expect 1 "update with failing lists" update # lists 1 and 3 fail, 200 succeeds
[[ $(cat "$work/out") == $'The filter list is up to date.\n2 filter lists could not be updated.\nAds: HTTP 404\nTrackers: HTTP 404' ]] \
  || fail "update with failures: said $(cat "$work/out" "$work/err")"
grep -q "ads.example" "$data/files/1.txt" || fail "update with failures: 1.txt replaced"
mv "$work/www/ads.moved" "$work/www/ads.txt"

# disable removes both files; the extension keeps no rules of it.
expect 0 "disable 1" disable 1
[[ ! -e "$data/files/1.txt" && ! -e "$data/group.com.vorlet.net/1.json" ]] || fail "disable 1: files left"
filter general && fail "disable 1: com.vorlet.net.general still has a filter though nothing feeds it"
expect 0 "disable again" disable 1

# Lists by address: added after a check that they are filter lists, fed to
# the custom blocker, listed after the catalogue, removed again.
printf '! Title: Mine\n||mine.example^\n' >"$work/www/mine.txt"
printf '<!DOCTYPE html>\n<html><body>Sign in</body></html>\n' >"$work/www/portal.html"
expect 0 "lists add" lists add "$base/mine.txt"
grep -qx "Added list 10000 (Mine)." "$work/out" || fail "lists add: said $(cat "$work/out")"
grep -q 'mine\\\\.example' "$data/group.com.vorlet.net/10000.json" || fail "lists add: 10000.json lacks the rule"
filter custom || fail "lists add: no compiled filter for com.vorlet.net.custom"
expect 0 "lists with a custom list" lists
grep -qE "^10000	on	[0-9-]{10} [0-9:]{5}	1	Mine	$base/mine.txt$" "$work/out" || fail "lists: $(grep '^10000' "$work/out")"
expect 1 "lists add of a web page" lists add "$base/portal.html" --title Portal
grep -q "not a filter list" "$work/err" || fail "lists add of a web page: said $(cat "$work/err")"
[[ ! -e "$data/files/10001.txt" ]] || fail "lists add of a web page kept its text"
expect 2 "lists add of a file address" lists add "file:///etc/hostname"
expect 0 "lists remove" lists remove 10000
[[ ! -e "$data/group.com.vorlet.net/10000.json" ]] || fail "lists remove: 10000.json left"
expect 2 "lists remove again" lists remove 10000

# Settings that cannot be read are kept aside, and the lists whose files are
# on disk are on again rather than orphaned.
cp "$data/user-defaults.ini" "$work/defaults.before"
printf '[velmora]\nuser-defaults={broken\n' >"$data/user-defaults.ini"
expect 0 "lists after the settings broke" lists --regional
grep -q "^200	on	" "$work/out" || fail "unreadable settings: list 200 is not on again: $(cat "$work/out")"
grep -q "cannot be read" "$work/err" || fail "unreadable settings: no warning: $(cat "$work/err")"
ls "$data"/user-defaults.ini.unreadable-* >/dev/null 2>&1 || fail "unreadable settings: not kept aside"
grep -q "{broken" "$data"/user-defaults.ini.unreadable-* || fail "unreadable settings: the bytes kept aside changed"
[[ -e "$data/group.com.vorlet.net/200.json" ]] || fail "unreadable settings: 200.json is gone"

# Usage errors: exit 2.
expect 2 "unknown id" enable 12345
expect 2 "not an id" enable abc
expect 2 "built-in list" enable 99
expect 2 "unknown extension" extensions enable nothing
expect 2 "extension and --all" extensions enable general --all

# The browser side's switches.
expect 0 "extensions enable" extensions enable general
expect 0 "extensions enable all" extensions enable --all
expect 0 "extensions disable" extensions disable com.vorlet.net.dns
expect 0 "extensions list" extensions list
grep -qx "com.vorlet.net.general	enabled" "$work/out" || fail "extensions: $(cat "$work/out")"
grep -qx "com.vorlet.net.dns	disabled" "$work/out" || fail "extensions: dns should be disabled"
grep -q "^\[extensions\]" "$data/browser.ini" || fail "extensions: browser.ini not written"

# export: each enabled blocker with entries, merged and in the form it is compiled in.
expect 0 "extensions export" extensions export "$work/export"
[[ -s "$work/export/com.vorlet.net.trackers.json" && -s "$work/export/com.vorlet.net.regional.json" ]] \
  || fail "extensions export: files missing ($(ls "$work/export"))"
[[ ! -e "$work/export/com.vorlet.net.general.json" ]] || fail "extensions export: wrote a blocker without entries"
grep -qF 'ads\\.example[\\/:&\\?]"' "$work/export/com.vorlet.net.trackers.json" \
  || fail "extensions export: not the compiled form: $(head -c 300 "$work/export/com.vorlet.net.trackers.json")"
grep -qF '([\\/:&\\?].*)?$' "$data/group.com.vorlet.net/3.json" || fail "extensions export: the rules file was changed"
expect 2 "extensions export without a folder" extensions export

# The allow list: hosts or addresses in, stored normalized, hostile text refused.
expect 0 "allow, empty" allow
[[ ! -s "$work/out" ]] || fail "allow: an empty list printed $(cat "$work/out")"
expect 0 "allow two" allow Example.ORG https://news.example.net/page
expect 0 "allow list" allow
[[ $(cat "$work/out") == $'example.org\nnews.example.net' ]] || fail "allow: lists $(cat "$work/out")"
expect 2 "allow a pattern" allow 'x.example"],"action":{"type":"block"}}'
expect 2 "allow a regex" allow 'a|b.example'
expect 0 "allow --remove" allow --remove example.org
expect 0 "allow list after remove" allow
[[ $(cat "$work/out") == "news.example.net" ]] || fail "allow --remove: lists $(cat "$work/out")"
expect 2 "allow --remove without hosts" allow --remove

[[ $failures == 0 ]] && echo "catalogue commands: all passed"
exit $((failures > 0))
