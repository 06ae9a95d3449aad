#!/usr/bin/env bash
# The employee screens through the real program in tmux (80 x 25): sign on to a new data directory as AAA,
# open EM, add an employee with the one-line form (A, the fields, Ctrl+W), open his time cards (F5), add a
# card for today, Esc back to the main menu and quit. Then the tables themselves are read byte by byte: the
# employee must be in PERSNL and his card in TACARDS, with the adjusted time the workrule rounds to. The
# terminal must be sane afterwards. $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup employees "${1:-}"
if ! command -v python3 >/dev/null 2>&1; then
  echo "employees: python3 is not installed; skipped"
  exit 0
fi

# Keys one at a time with a short pause, so that a key never arrives before the input it belongs to.

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }
# The installer puts the demo week around the day of installation; a card dated today lies in it.
today="$(date +%m/%d/%y)"
today_dtos="$(date +%Y%m%d)"

tm new-session -d -s employees -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD TERM=xterm-256color '$kestrel' '$work/data'; stty -a > '$work/stty.txt'; echo DONE \$? > '$work/done.txt'; sleep 30"

step "WELCOME TO KESTREL Time and Attendance" "no sign-on screen"
keys AAA
# Three letters fill the code; Enter is sent only when the code input waits for it.
for i in $(seq 10); do pane | grep -qF "Enter password:" && break; sleep 0.1; done
pane | grep -qF "Enter password:" || keys Enter
step "Enter password:" "no password box"
tm send-keys -t employees "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu"

# EM (its first letter chooses it): the selection window; Enter twice keeps "99" and "ALL".
keys E
step "Workrule:" "no selection window"
keys Enter Enter
step "Soc Sec Num  Employee Name" "no employee list"

# A new employee: number, first and last name, workrule, job class, company, Ctrl+W.
keys A
step "(SSN)" "no add form"
keys 1 2 3 4 5 6 7 8 9 Ann Enter Kestrel Enter 0 1 CLERK Enter AAA C-w
step "123-45-6789" "the new employee is not listed"
pane | grep -F "123-45-6789" | grep -qF "Kestrel" || fail "the list line of the new employee lacks his name"

# Find him (any letter but A, D, E opens the find box) and open his time cards.
keys F
step "Enter Id to search for" "no find box"
keys 1 2 3 Enter
sleep 0.3
keys F5
step "No records found for 123-45-6789" "no question for an employee without cards"
keys Y
step "(Acttime)" "the card form did not open at once"
# Date, punch 1, 08:07, job class, time code, the override left blank; Ctrl+W saves.
tm send-keys -t employees "$today"
sleep 0.1
keys 1 0 8 0 7 CLERK Enter REG Enter C-w
step "08:15" "the saved card does not show the rounded time"
pane | grep -F "$today" | grep -qF "08:07" || fail "the card line lacks the actual time"

# Esc out: the card list, the employee list, then Esc at the main menu ends the program.
keys Escape
step "Address info" "the card list did not close"
keys Escape
step "Main Menu" "the employee list did not close"
keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
if [ ! -f "$work/done.txt" ]; then
  fail "the program did not end on Esc"
else
  grep -q "DONE 0" "$work/done.txt" || fail "exit status: $(cat "$work/done.txt")"
  grep -qE '(^| )icanon( |$)' "$work/stty.txt" || fail "terminal left without icanon"
  grep -qE '(^| )echo( |$)' "$work/stty.txt" || fail "terminal left without echo"
fi

# The tables as stored: a dBASE III reader of its own (header, field descriptors up to 0x0D, records).
python3 - "$work/data" "$today_dtos" <<'EOF' || fail "the stored tables do not hold the new employee and card"
import os, struct, sys

def find(dir, name):
    for f in os.listdir(dir):
        if f.upper() == name:
            return os.path.join(dir, f)
    raise SystemExit(f"{name} missing in {dir}")

def records(path):
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len = struct.unpack_from("<IHH", data, 4)
    fields, pos = [], 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode("ascii")
        fields.append((name, data[pos + 16]))
        pos += 32
    out = []
    for i in range(count):
        rec = data[header_len + i * record_len: header_len + (i + 1) * record_len]
        if rec[:1] == b"*":
            continue
        row, at = {}, 1
        for name, width in fields:
            row[name] = rec[at:at + width].decode("latin-1")
            at += width
        out.append(row)
    return out

data, today = sys.argv[1], sys.argv[2]
ok = True
people = [r for r in records(find(data, "PERSNL.DBF")) if r["SOCSECNUM"] == "123-45-6789"]
if len(people) != 1:
    print(f"PERSNL holds {len(people)} records of 123-45-6789"); sys.exit(1)
p = people[0]
want = {"FNAME": "Ann", "LNAME": "Kestrel", "WORKRULE": "01", "JOB_CLASS": "CLERK", "COMPANY": "AAA",
        "STATUS": "A", "TYPE": "F", "RECFLAG": "T"}
for field, value in want.items():
    if p[field].rstrip() != value:
        print(f"PERSNL {field} = {p[field]!r}, want {value!r}"); ok = False
cards = [r for r in records(find(data, "TACARDS.DBF")) if r["SOCSECNUM"] == "123-45-6789"]
if len(cards) != 1:
    print(f"TACARDS holds {len(cards)} cards of 123-45-6789"); sys.exit(1)
c = cards[0]
want = {"DATE": today, "PUNCH": "1", "ACTHR": "08", "ACTMIN": "07", "ADJHR": "08", "ADJMIN": "15",
        "JOBCLASS": "CLERK", "TIMECODE": "REG"}
for field, value in want.items():
    if c[field].rstrip() != value:
        print(f"TACARDS {field} = {c[field]!r}, want {value!r}"); ok = False
sys.exit(0 if ok else 1)
EOF

e2e_finish
