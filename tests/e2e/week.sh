#!/usr/bin/env bash
# A whole week on the demo data with the real program in tmux (80 x 25): sign on, VR over the demo week, TS,
# PE, and the main menu showing the next week; the reports reach the printer file and the history is kept.
# $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup week "${1:-}"
printer="$work/printer.prn"

# The demo week ends on the first Saturday on or after today.
dow=$(date +%w)
to_sat=$(((6 - dow + 7) % 7))
week_end=$(date -d "+$to_sat day" +%m/%d/%y)
next_end=$(date -d "+$((to_sat + 7)) day" +%m/%d/%y)
from=$(date -d "+$((to_sat - 6)) day" +%m%d%y)
to=$(date -d "+$to_sat day" +%m%d%y)
year=$(date -d "+$to_sat day" +%Y)

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }

tm new-session -d -s week -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD KESTREL_PRINTER='$printer' TERM=xterm-256color '$kestrel' '$work/data'; stty -a > '$work/stty.txt'; echo DONE \$? > '$work/done.txt'; sleep 30"

wait_for "WELCOME TO KESTREL" || fail "no greeting"
send_keys AAA Enter
wait_for "Enter password:" || fail "no password box"
send_keys "$KESTREL_DEMO_PASSWORD" Enter
wait_for "Week end $week_end" || fail "main menu without week end $week_end"

# VR over the demo week, in social security order.
send_keys Down Down Enter
wait_for "Enter Date Range" || fail "no VR selection"
send_keys "$from" "$to" Enter Enter S
wait_for "Selection complete" || fail "VR: no selection question"
send_keys Y
wait_for "Main Menu" || fail "VR did not come back to the main menu"
grep -qF "Time Card Report" "$printer" 2>/dev/null || fail "no exception report in the printer file"
grep -qF "|SL |" "$printer" 2>/dev/null || fail "the demo week's late arrival is not flagged"

# TS: the demo week has exceptions, so the status warning comes first.
send_keys Down Enter
wait_for "CAUTION errors exist in Time Cards" || fail "TS: no status warning"
send_keys Space
wait_for "Do you still wish to continue" || fail "TS: no question after the warning"
send_keys Y
wait_for "Enter Date Range" || fail "no TS selection"
send_keys "$from" "$to" Enter Enter S
wait_for "Selection complete" || fail "TS: no selection question"
send_keys Y
wait_for "single sheet" || fail "TS: no single-sheet question"
send_keys N
wait_for "Main Menu" || fail "TS did not come back to the main menu"
grep -qF "Time Sheet Report" "$printer" 2>/dev/null || fail "no time sheet in the printer file"

# PE for this company.
send_keys Down Enter
wait_for "CAUTION PE will erase current files" || fail "PE: no caution"
send_keys Y
wait_for "BACKUP" || fail "PE: no backup question"
send_keys Y
wait_for "Close all Companies" || fail "PE: no scope question"
send_keys N
for i in $(seq 100); do
  if pane | grep -qF "Enter the year just completed"; then
    send_keys BSpace BSpace BSpace BSpace "$year" Enter
    break
  fi
  if pane | grep -qF "End of Period Complete"; then break; fi
  sleep 0.1
done
wait_for "End of Period Complete" || fail "PE did not complete"
send_keys Space
wait_for "Week end $next_end" || fail "the main menu does not show the next week $next_end"
ls "$work/data" | grep -qi '^TACARDS\.SAV$' || fail "no copies made before the close"

send_keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
if [ ! -f "$work/done.txt" ]; then
  fail "the program did not end on Esc"
else
  grep -q "DONE 0" "$work/done.txt" || fail "exit status: $(cat "$work/done.txt")"
  grep -qE '(^| )icanon( |$)' "$work/stty.txt" || fail "terminal left without icanon"
fi

# The history holds the closed week (at the end of the year it has moved on into the year archive
# TAAA<year>), and no live time card is left.
python3 - "$work/data" "$year" <<'PY' || fail "history or time cards not as expected after the close"
import os, struct, sys
d, year = sys.argv[1], sys.argv[2]
def live(name):
    found = [f for f in os.listdir(d) if f.upper() == name]
    if not found:
        return 0
    with open(os.path.join(d, found[0]), 'rb') as f:
        b = f.read()
    n, hl, rl = struct.unpack('<IHH', b[4:12])
    return sum(1 for i in range(n) if b[hl + i * rl] == 0x20)
hist, archive, cards = live('TAHIST.DBF'), live(f'TAAA{year}.DBF'), live('TACARDS.DBF')
print(f"history records {hist}, archived {archive}, live time cards {cards}")
sys.exit(0 if hist + archive > 0 and cards == 0 else 1)
PY

e2e_finish
