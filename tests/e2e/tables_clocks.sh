#!/usr/bin/env bash
# The code tables and the clock transfer through the real program in tmux (80 x 25): sign on to a new data
# directory as AAA, MT, WR, change a workrule's weekly hours in the table editor and see the change when the
# table is opened again and in TAWORK itself; then CK, SU (TAXREF from the installed layout), TR of the
# installed CLOCK.TXT from the Monday of the demo week: the unknown, lost and inactive badges are listed, the
# clock-only employee's punches are in TACARDS, and VR validates them. $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup tables_clocks "${1:-}"
if ! command -v python3 >/dev/null 2>&1; then
  echo "tables_clocks: python3 is not installed; skipped"
  exit 0
fi
printer="$work/printer.prn"

# The live records of a table: field values joined by "|", one line per record.
table() {
  python3 - "$work/data" "$@" <<'PY'
import os, struct, sys
d, name, fields = sys.argv[1], sys.argv[2], sys.argv[3:]
path = os.path.join(d, [f for f in os.listdir(d) if f.upper() == name + '.DBF'][0])
b = open(path, 'rb').read()
n, hl, rl = struct.unpack('<IHH', b[4:12])
cols, off, i = {}, 1, 32
while b[i] != 0x0D:
    fname = b[i:i + 11].split(b'\0')[0].decode()
    cols[fname] = (off, b[i + 16])
    off += b[i + 16]
    i += 32
for r in range(n):
    rec = b[hl + r * rl: hl + (r + 1) * rl]
    if rec[0] != 0x20:
        continue
    print('|'.join(rec[cols[f][0]:cols[f][0] + cols[f][1]].decode('latin-1') for f in fields))
PY
}

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }
dow=$(date +%w)
to_sat=$(((6 - dow + 7) % 7))
monday=$(date -d "+$((to_sat - 5)) day" +%m%d%y)
monday_dtos=$(date -d "+$((to_sat - 5)) day" +%Y%m%d)
from=$(date -d "+$((to_sat - 6)) day" +%m%d%y)
to=$(date -d "+$to_sat day" +%m%d%y)

tm new-session -d -s tables_clocks -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD KESTREL_PRINTER='$printer' TERM=xterm-256color '$kestrel' '$work/data'; stty -a > '$work/stty.txt'; echo DONE \$? > '$work/done.txt'; sleep 30"

step "WELCOME TO KESTREL" "no sign-on screen"
keys AAA Enter
step "Enter password:" "no password box"
keys "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu"

# MT, WR, the editor: weekly hours of the first workrule (fourth column) from 40 to 38.5.
keys Down Down Down Down Down Down Down Enter
step "Maintenance Menu" "no tables menu"
keys Down Down Down Down Down Enter
step "Send to the printer" "no printer question"
keys N
step "Weekly Hours" "no workrule editor"
keys Right Right Right Enter 3 8 . 5 Enter
step "38.50" "the changed cell is not shown"
keys Escape
step "Maintenance Menu" "the editor did not go back to the tables menu"
keys Down Down Down Down Down Enter
step "Send to the printer" "no printer question the second time"
keys N
step "38.50" "the change is not in the table when it is opened again"
keys Escape
step "Maintenance Menu" "no tables menu after the second look"
keys Home Enter
step "Main Menu" "QUIT did not return to the main menu"
table TAWORK CODE WR_WK_HR | grep -qx "01|38.50" || fail "TAWORK: workrule 01 does not have 38.50 weekly hours"

# CK, SU, TR.
keys Down Down Down Down Down Down Enter
step "Clock Menu" "no clock menu"
keys Down Enter
step "Field Link" "no transfer layout editor"
keys Escape
step "Clock Menu" "SU did not return to the clock menu"
# The light bar stays on the last choice.
keys Down Enter
step "Enter IMPORT file name" "no transfer form"
keys C L O C K . T X T Enter
keys $(echo "$monday" | sed 's/./& /g')
step "left out" "no transfer summary"
pane | grep -qF "no badge" || fail "the unknown badge is not listed"
pane | grep -qF "inactive badge" || fail "the lost badge is not listed"
pane | grep -qF "inactive employee" || fail "the inactive employee is not listed"
keys Escape
step "Clock Menu" "the list did not go back to the clock menu"
keys Home Enter
step "Main Menu" "QUIT did not return to the main menu"
cards=$(table TACARDS SOCSECNUM DATE ACTHR ACTMIN PUNCH TIMECODE | grep -c "^900-11-1009|")
[ "$cards" = 20 ] || fail "TACARDS: $cards cards of the clock-only employee, not 20"
table TACARDS SOCSECNUM DATE ACTHR ACTMIN PUNCH TIMECODE | grep -qx "900-11-1009|${monday_dtos}|07|57|1|REG" ||
  fail "TACARDS: the Monday 07:57 punch is missing"

# VR over the demo week validates her punches: their adjusted times are filled in.
keys Down Down Enter
step "Enter Date Range" "no VR selection"
keys "$from" "$to" Enter Enter S
step "Selection complete" "VR: no selection question"
keys Y
step "Main Menu" "VR did not come back to the main menu"
table TACARDS SOCSECNUM DATE ADJHR ADJMIN | grep "^900-11-1009|${monday_dtos}|" | grep -qv "|  |  $" ||
  fail "VR did not adjust the transferred punches"

keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
[ -f "$work/done.txt" ] || fail "the program did not end on Esc"
e2e_finish
