#!/usr/bin/env bash
# The ad hoc reports on the demo week with the real program in tmux (80 x 25): sign on, AR, then the
# approaching-overtime list, the employee listing of the week's cards, the weekly Gantt chart and the history
# notice; the three reports reach the printer file, every printed line within 132 columns.
# $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup reports "${1:-}"
printer="$work/printer.prn"

# The demo week ends on the first Saturday on or after today.
dow=$(date +%w)
to_sat=$(((6 - dow + 7) % 7))
week_end=$(date -d "+$to_sat day" +%m/%d/%y)
to=$(date -d "+$to_sat day" +%m%d%y)

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }

tm new-session -d -s reports -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD KESTREL_PRINTER='$printer' TERM=xterm-256color '$kestrel' '$work/data'; echo DONE \$? > '$work/done.txt'; sleep 30"

wait_for "WELCOME TO KESTREL" || fail "no greeting"
send_keys AAA Enter
wait_for "Enter password:" || fail "no password box"
send_keys "$KESTREL_DEMO_PASSWORD" Enter
wait_for "Week end $week_end" || fail "main menu without week end $week_end"

send_keys Down Down Down Down Down Enter
wait_for "Report Menu" || fail "AR did not open the report menu"
wait_for "OT. Approaching Overtime" || fail "no report items"

# OT: 40 hours, every workrule and company, in social security order.
send_keys Down Down Enter
wait_for "Enter Number of hours:" || fail "no overtime selection"
send_keys 40 Enter Enter S
wait_for "Selection complete" || fail "OT: no selection question"
send_keys Y
wait_for "Report Menu" || fail "OT did not come back to the report menu"
grep -qF "Estimated Hours > 40" "$printer" 2>/dev/null || fail "no approaching-overtime report"
[ "$(grep -cF "Approaching Overtime" "$printer")" -ge 2 ] || fail "nobody of the demo week is approaching overtime"

# EL: every employee, the whole demo week.
send_keys Down Enter
wait_for "Social Security Number -> From" || fail "no listing selection"
send_keys Enter Enter Enter "$to"
wait_for "Report Menu" || fail "EL did not come back to the report menu"
grep -qF "No edits performed" "$printer" || fail "no card in the employee listing"

# SR: the weekly Gantt chart of every schedule.
send_keys Down Down Down Enter
wait_for "Select format" || fail "no schedule selection"
send_keys Enter Enter G Enter
wait_for "Do you wish weekly" || fail "SR: no weekly question"
send_keys Y
wait_for "Report Menu" || fail "SR did not come back to the report menu"
grep -qF "Employee Schedules" "$printer" || fail "no schedule chart"
grep -qF "06:00am   08:00am" "$printer" || fail "no time scale in the chart"
grep -qE '^[0-9]{2}/[0-9]{2} .*\*\*\*\*\*' "$printer" || fail "no shift bar in the chart"

# HR: the history notice, closed by a key.
send_keys Down Down Down Down Enter
wait_for "History reports are made with the Query" || fail "no history notice"
send_keys Space
wait_for "HR. History Reports" || fail "HR did not come back to the report menu"

awk '{ sub(/\r$/, ""); gsub(/\f/, ""); if (length($0) > 132) { print "line " NR " has " length($0) " columns"; bad = 1 } } END { exit bad }' "$printer" ||
  fail "a printed line passes column 132"

send_keys Enter
wait_for "Main Menu" || fail "QUIT did not go back to the main menu"
send_keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
[ -f "$work/done.txt" ] && grep -q "DONE 0" "$work/done.txt" || fail "the program did not end cleanly on Esc"

e2e_finish
