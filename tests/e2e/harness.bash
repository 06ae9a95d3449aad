# The shared set-up of the end-to-end tests that drive the real program in tmux. A test sources this file and
# calls `e2e_setup NAME "$1"`: it skips the test (exit 0) when tmux is missing, finds the kestrel binary, makes
# a work directory and a private tmux server that go away at exit, and fixes the locale and the demo password.
# Then: tm (tmux on that server), end_session NAME, pane (the session's screen), wait_for TEXT, fail MESSAGE, keys and send_keys
# (keys to the session named as the test), step TEXT MESSAGE, e2e_finish.

e2e_setup() {
  e2e_name="$1"
  if ! command -v tmux >/dev/null 2>&1; then
    echo "$e2e_name: tmux is not installed; skipped"
    exit 0
  fi
  kestrel="${2:-}"
  if [ -z "$kestrel" ] || [ ! -x "$kestrel" ]; then
    echo "$e2e_name: no kestrel binary given (usage: $e2e_name.sh path/to/kestrel)"
    exit 1
  fi
  kestrel="$(cd "$(dirname "$kestrel")" && pwd)/$(basename "$kestrel")"
  work="$(mktemp -d)"
  sock="kestrel-$e2e_name-$$"
  trap e2e_cleanup EXIT
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  export KESTREL_DEMO_PASSWORD="e2e-pass"
  failures=0
}

e2e_cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}

tm() { tmux -L "$sock" -f /dev/null "$@"; }

# Ends session NAME and, when it was the last one, waits until its server has gone: the server exits on its
# own after its last session, and a new session asked for meanwhile reaches the exiting server and fails
# ("server exited unexpectedly").
end_session() {
  local i
  tm kill-session -t "$1" >/dev/null 2>&1
  tm list-sessions 2>/dev/null | grep -q . && return 0
  for i in $(seq 50); do
    tm list-sessions >/dev/null 2>&1 || return 0
    sleep 0.1
  done
}
pane() { tm capture-pane -t "$e2e_name" -p; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits up to ten seconds for TEXT on the screen.
wait_for() {
  local i
  for i in $(seq 100); do
    if pane | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Sends each key in turn to the test's session (the session is named as the test), a short pause after each.
keys() {
  local k
  for k in "$@"; do
    tm send-keys -t "$e2e_name" "$k"
    sleep 0.05
  done
}

# Sends the keys in one go, then leaves the program 0.3 seconds.
send_keys() {
  tm send-keys -t "$e2e_name" "$@"
  sleep 0.3
}

# Waits for TEXT; when it does not come, fails with MESSAGE, shows the screen and ends the test.
step() {
  if ! wait_for "$1"; then
    fail "$2"
    pane
    exit 1
  fi
}

# Reports the outcome and ends the test; the last screen is shown when something failed.
e2e_finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$e2e_name: $failures failure(s)"
    pane
    exit 1
  fi
  echo "$e2e_name: ok"
  exit 0
}
