#!/usr/bin/env bash
# The program's open error box through the real program in tmux (80 x 25): with a directory in place of the
# employee table, EM shows "An error has occurred opening" with the file and the DOS reason; a key closes it,
# the main menu comes back, and Esc ends the program with status 0. $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup open_error "${1:-}"

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }
rm -f "$work/data/PERSNL.DBF"
mkdir "$work/data/PERSNL.DBF"

tm new-session -d -s open_error -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD TERM=xterm-256color '$kestrel' '$work/data'; echo DONE \$? > '$work/done.txt'; sleep 30"
step "WELCOME TO KESTREL" "no greeting"
send_keys AAA Enter
step "Enter password:" "no password box"
send_keys "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu"
send_keys Down Enter
step "An error has occurred opening" "no open error box"
for t in "the file: PERSNL.DBF" "Access denied - file may be Read Only" "Press any key to exit ..."; do
  pane | grep -qF -- "$t" || fail "the box lacks \"$t\""
done
send_keys Space
step "EM. Employee Files" "the main menu did not come back"
pane | grep -qF "An error has occurred opening" && fail "the box stayed"
send_keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
if [ ! -f "$work/done.txt" ]; then
  fail "the program did not end on Esc"
else
  grep -q "DONE 0" "$work/done.txt" || fail "exit status: $(cat "$work/done.txt")"
fi
e2e_finish
