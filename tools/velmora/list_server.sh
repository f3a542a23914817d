# Sourced by the command-line tests: serves a folder on 127.0.0.1.
#   serve_lists "$work/www" "$work/port"   # sets server_pid and base
# needs $server (path/to/velmora-test-server); the caller's cleanup kills
# $server_pid.
serve_lists() {
  mkfifo "$2"
  "$server" "$1" >"$2" &
  server_pid=$!
  read -r port <"$2"
  base="http://127.0.0.1:$port"
}
