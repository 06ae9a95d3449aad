#!/usr/bin/env bash
# The query writer's report and saved query through the real program in tmux (80 x 25): sign on to a new data
# directory, open RW, tag PERSNL, pick lname, fname and rate, sort by lname, browse; F7 prints the browse to the
# file REP1.PRN with a total on rate; F6 saves the query as ARATES.QRY; leave RW. Then RW again: open ARATES.QRY
# from the table list, go on from WHERE to the result and print it to REP2.PRN. Both reports must be the same,
# byte for byte, hold the grand total of rate and end in a form feed. No work file may be left.
# $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup query_report "${1:-}"

# Moves the picker's bar from the parent entry to ENTRY and presses Enter.
pick_entry() {
  local n
  n=$(pane | grep -F "║" | sed -n 's/^[^║]*║\(.\{21\}\)║.*/\1/p' | grep -nF " $1" | head -1 | cut -d: -f1)
  [ -n "$n" ] || { fail "$1 not found in the list"; pane; exit 1; }
  for i in $(seq $((n - 1))); do keys Down; done
  keys Enter
}
# F7 in the browse: the report to the file $1 with the settings as they stand (F10).
print_to() {
  keys F7
  step " Printer " "no destination menu"
  keys Down Enter
  step "Filename" "no file name box"
  tm send-keys -t query_report "$1" Enter
  step "[OUTPUT SETTINGS]" "no output settings"
}
wait_file() {
  for i in $(seq 100); do [ -s "$1" ] && pane | grep -qF "[F3] = keys" && return 0; sleep 0.1; done
  fail "no report in $1"
}

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }

tm new-session -d -s query_report -x 80 -y 25 -c "$work/data" \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD XDG_CONFIG_HOME='$work/config' TERM=xterm-256color '$kestrel' '$work/data'; echo DONE \$? > '$work/done.txt'; sleep 30"

step "WELCOME TO KESTREL Time and Attendance" "no sign-on screen"
keys AAA
for i in $(seq 10); do pane | grep -qF "Enter password:" && break; sleep 0.1; done
pane | grep -qF "Enter password:" || keys Enter
step "Enter password:" "no password box"
tm send-keys -t query_report "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu"

keys R
step "[     CHOOSE FROM     ]" "no file picker"
step " PERSNL.DBF" "PERSNL is not in the file list"
pick_entry PERSNL.DBF
step "►PERSNL.DBF" "PERSNL was not tagged"
keys F10
step "[SELECT]" "no SELECT level"
keys l Enter f Enter r r Enter F10
step "SELECT lname, fname, rate" "the columns were not chosen"
step "[SORTED BY]" "no SORTED BY level"
keys l Enter F10
step "[WHERE]" "no WHERE level"
keys F10
step "[F3] = keys" "no browse"

print_to REP1
keys Down Down Down Down Down Down Enter   # Total on
step "Mark/Unmark fields to total" "no totals list"
keys Enter F10                              # rate marked
step "Select a print option to modify" "not back at the settings"
keys F10
wait_file "$work/data/REP1.PRN"

keys F6
step "Filename" "no file name box for the save"
tm send-keys -t query_report "ARATES" Enter
step "(Enter brief description)" "no description box"
tm send-keys -t query_report "Rates by name" Enter
step "[F3] = keys" "not back in the browse after the save"
# The browse may show again a moment before the file is on disk, on a loaded machine.
for i in $(seq 50); do [ -f "$work/data/ARATES.QRY" ] && break; sleep 0.1; done
[ -f "$work/data/ARATES.QRY" ] || fail "the query was not saved"
keys F10
step "[EXIT]" "no exit menu"
keys End Enter
step "Main Menu" "the query writer did not return to the main menu"

keys R
step "[     CHOOSE FROM     ]" "no file picker the second time"
step " ARATES.QRY" "the saved query is not in the file list"
pick_entry ARATES.QRY
step "[WHERE]" "the saved query did not open at WHERE"
keys F10
step "[F3] = keys" "no browse of the saved query"
print_to REP2
keys F10
wait_file "$work/data/REP2.PRN"
keys F10
step "[EXIT]" "no exit menu the second time"
keys End Enter
step "Main Menu" "the query writer did not return to the main menu the second time"
keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
grep -q "DONE 0" "$work/done.txt" 2>/dev/null || fail "the program did not end cleanly"

cmp -s "$work/data/REP1.PRN" "$work/data/REP2.PRN" || {
  fail "the reports differ"
  diff <(tr -d '\r' < "$work/data/REP1.PRN") <(tr -d '\r' < "$work/data/REP2.PRN") | head -20
}
grep -qF "=======" "$work/data/REP1.PRN" || fail "the report has no grand total line"
[ "$(tail -c 1 "$work/data/REP1.PRN" | od -An -tx1 | tr -d ' ')" = "0c" ] || fail "the report does not end in a form feed"
left=$(ls "$work/data" | grep -E '^Q[0-9]{7}\.' || true)
[ -z "$left" ] || fail "work files were left: $left"
e2e_finish
