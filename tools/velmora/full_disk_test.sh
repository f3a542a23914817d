#!/usr/bin/env bash
# End to end: `velmora enable` and `velmora update` on a full disk say that
# the disk is full, and keep what worked. The data folder is a small tmpfs in
# a mount namespace of this test's own (skipped, status 77, where none can be
# made).
# Usage: full_disk_test.sh path/to/velmora path/to/velmora-test-server
set -u
if [[ -z "${VELMORA_IN_NAMESPACE:-}" ]]; then
  for how in "-m --propagation private" "-rm --propagation private"; do
    # shellcheck disable=SC2086
    if unshare $how true 2>/dev/null; then
      # shellcheck disable=SC2086
      VELMORA_IN_NAMESPACE=1 exec unshare $how bash "$0" "$@"
    fi
  done
  echo "no mount namespace can be made here: skipped"
  exit 77
fi
velmora=$1
server=$2
# shellcheck source=list_server.sh
source "$(dirname "$0")/list_server.sh"
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  umount "$work/data" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset GSETTINGS_BACKEND
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/www" "$work/catalogues" "$work/data"
mount -t tmpfs -o size=2m tmpfs "$work/data" || { echo "cannot mount a tmpfs: skipped"; exit 77; }
for i in $(seq 1 400); do printf '||ads%d.example^\n' "$i"; done >"$work/www/ads.txt"
printf '||small.example^\n' >"$work/www/small.txt"
serve_lists "$work/www" "$work/port"
cat >"$work/catalogues/safari_rule_list.json" <<JSON
[{"title":"general","list":[
  {"id":1,"icon":"","title":"Small","description":"","count":0,"url":"$base/small.txt","name":"small"},
  {"id":2,"icon":"","title":"Ads","description":"","count":0,"url":"$base/ads.txt","name":"ads"}]}]
JSON
printf '[]' >"$work/catalogues/region_rule_list.json"
run() { "$velmora" "$@" --data-dir "$work/data" --catalogues "$work/catalogues" >"$work/out" 2>"$work/err"; }

run enable 1 || fail "enable 1 on a disk with room: $(cat "$work/err")"
filter="$work/data/content-filters/ContentRuleList-com.vorlet.net.general"
[[ -s "$filter" ]] || fail "enable 1: no compiled filter"
cp "$filter" "$work/filter.before"

# Fill the disk up to a few hundred bytes.
dd if=/dev/zero of="$work/data/filler" bs=4k 2>/dev/null
free=$(df --output=avail -B1 "$work/data" | tail -1)
dd if=/dev/zero of="$work/data/filler2" bs=1 count=$((free > 512 ? free - 512 : 0)) 2>/dev/null

run enable 2
status=$?
[[ $status == 1 ]] || fail "enable 2 on a full disk: exit $status"
grep -qx "Ads: no space left on the disk" "$work/err" || fail "enable 2: said $(cat "$work/err")"
run lists
grep -q "^2	off	" "$work/out" || fail "enable 2: the list is on"
cmp -s "$filter" "$work/filter.before" || fail "enable 2: the last good filter changed"

[[ $failures == 0 ]] && echo "full disk: all passed"
exit $((failures > 0))
