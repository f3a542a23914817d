#!/usr/bin/env bash
# keyring-test.sh TEST_BINARY [ARGS...]: runs the test inside a private
# session bus with a fresh gnome-keyring-daemon whose login keyring is
# unlocked with a throwaway password (the daemon makes no login keyring
# from an empty one); HOME and the XDG folders point at a
# temporary folder, so the user's own keyring is never touched.
set -euo pipefail
if [[ -z "${VELMORA_KEYRING_SESSION:-}" ]]; then
  export VELMORA_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
daemon=""
cleanup() {
  if [[ -n "$daemon" ]]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

printf 'velmora-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/daemon.log" 2>&1 &
daemon=$!
for _ in $(seq 1 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.1
done
"$@"
