#!/usr/bin/env bash
# The printed listings of the demo week through the real program in tmux (80 x 25): VR, TS and the employee
# master printout (F3 in the employee list) go to the printer file, where no line passes column 132 and no
# carriage return comes inside a line. Then the same with a printer that takes nothing (/dev/full): each
# report shows the print error box with the reason, a retry fails again, Esc cancels, and the program goes on.
# $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup listings "${1:-}"
if ! command -v python3 >/dev/null 2>&1; then
  echo "listings: python3 is not installed; skipped"
  exit 0
fi

dow=$(date +%w)
to_sat=$(((6 - dow + 7) % 7))
from=$(date -d "+$((to_sat - 6)) day" +%m%d%y)
to=$(date -d "+$to_sat day" +%m%d%y)

# Signs on to a fresh demo directory with the printer destination $1.
start() {
  rm -rf "$work/data" "$work/done.txt"
  "$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }
  end_session listings
  tm new-session -d -s listings -x 80 -y 25 \
    "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD KESTREL_PRINTER='$1' TERM=xterm-256color '$kestrel' '$work/data'; echo DONE \$? > '$work/done.txt'; sleep 30"
  wait_for "WELCOME TO KESTREL" || fail "no greeting"
  send_keys AAA Enter
  wait_for "Enter password:" || fail "no password box"
  send_keys "$KESTREL_DEMO_PASSWORD" Enter
  wait_for "Main Menu" || fail "no main menu"
}

# After a report: with a failing printer the print error box comes first (a key tries again, and fails again;
# Esc cancels the report); then the screen named by $1.
after_report() {
  if [ "$failing" = 1 ]; then
    wait_for "Error writing to the printer!" || fail "$2: no print error box"
    pane | grep -qF "No space left on device" || fail "$2: the box does not give the reason"
    send_keys Space
    sleep 0.5
    pane | grep -qF "Error writing to the printer!" || fail "$2: no print error box after the retry"
    send_keys Escape
  fi
  wait_for "$1" || fail "$2: the program did not go on to '$1'"
  if [ "$failing" = 1 ] && pane | grep -qF "Printer Error"; then fail "$2: a second box after the cancel"; fi
}

reports() {
  send_keys Down Down Enter
  wait_for "Enter Date Range" || fail "no VR selection"
  send_keys "$from" "$to" Enter Enter S
  wait_for "Selection complete" || fail "VR: no selection question"
  send_keys Y
  after_report "Main Menu" VR
  send_keys Down Enter
  wait_for "Do you still wish" || { send_keys Space; wait_for "Do you still wish" || fail "TS: no warning"; }
  send_keys Y
  wait_for "Enter Date Range" || fail "no TS selection"
  send_keys "$from" "$to" Enter Enter S
  wait_for "Selection complete" || fail "TS: no selection question"
  send_keys Y
  wait_for "single sheet" || fail "TS: no single-sheet question"
  send_keys N
  after_report "Main Menu" TS
  send_keys E
  wait_for "Workrule:" || fail "no employee selection window"
  send_keys Enter Enter
  wait_for "Soc Sec Num  Employee Name" || fail "no employee list"
  send_keys F3
  wait_for "Sort report by" || { send_keys Enter Enter; wait_for "Sort report by" || fail "no sort question"; }
  pane | grep -qF "Sort report by" || true
  send_keys Enter
  after_report "Soc Sec Num  Employee Name" "master printout"
}

failing=0
start "$work/printer.prn"
reports
python3 - "$work/printer.prn" <<'PY' || fail "the printer file breaks the 132-column page"
import sys
data = open(sys.argv[1], 'rb').read()
bad = 0
for page in data.split(b'\f'):
    for line in page.split(b'\r\n'):
        if b'\r' in line:
            print("carriage return inside:", line[:60]); bad += 1
        if len(line) > 132:
            print("%d characters:" % len(line), line[:60]); bad += 1
for title in (b"Time Card Report", b"Time Sheet Report", b"Employee Master"):
    if title not in data:
        print("missing:", title); bad += 1
sys.exit(1 if bad else 0)
PY

failing=1
start /dev/full
reports
send_keys Escape
wait_for "Main Menu" || fail "the employee list did not go back to the main menu"
e2e_finish
