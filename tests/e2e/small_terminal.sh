#!/usr/bin/env bash
# A terminal smaller than 80 x 25: the real program shows what it needs, and Esc or Ctrl+C there ends it
# cleanly (status 1, a message on standard error, a sane terminal). Then the batch commands' refusals in words:
# --init on a path that is a file, and --reindex rebuilding the practice data in zzz too. $1 is the kestrel
# binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup small_terminal "${1:-}"

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }

for quit in Escape C-c; do
  rm -f "$work/done.txt" "$work/err.txt"
  tm new-session -d -s small_terminal -x 60 -y 20 \
    "env TERM=xterm-256color '$kestrel' '$work/data' 2>'$work/err.txt'; s=\$?; stty -a > '$work/stty.txt'; echo DONE \$s > '$work/done.txt'; sleep 30"
  wait_for "at least 80 columns and 25 rows" || fail "no size message"
  tm send-keys -t small_terminal "$quit"
  for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
  if [ ! -f "$work/done.txt" ]; then
    fail "$quit did not end the program at the size message"
  else
    grep -q "DONE 1" "$work/done.txt" || fail "$quit: exit status $(cat "$work/done.txt")"
    grep -q "80 columns" "$work/err.txt" || fail "$quit: message $(cat "$work/err.txt")"
    grep -qE '(^| )icanon( |$)' "$work/stty.txt" || fail "$quit: terminal left without icanon"
  fi
  end_session small_terminal
done

# --init on a file: said in words, status 1.
touch "$work/afile"
"$kestrel" --init "$work/afile" >/dev/null 2>"$work/err.txt"
status=$?
[ "$status" = 1 ] || fail "--init on a file gave status $status"
grep -q "is a file, not a directory" "$work/err.txt" || fail "--init on a file said: $(cat "$work/err.txt")"
grep -q "filesystem error" "$work/err.txt" && fail "--init on a file printed a raw error"

# --reindex rebuilds the practice data too, and says so.
rm -f "$work/data/zzz/TASSN.NTX"
"$kestrel" --reindex "$work/data" >"$work/out.txt" 2>&1 || fail "--reindex failed: $(cat "$work/out.txt")"
grep -q "zzz" "$work/out.txt" || fail "--reindex did not name zzz: $(cat "$work/out.txt")"
[ -f "$work/data/zzz/TASSN.NTX" ] || fail "--reindex left zzz without its index"

e2e_finish
