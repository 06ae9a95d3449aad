#!/usr/bin/env bash
# The query writer through the real program in tmux (80 x 25): sign on to a new data directory as AAA, open RW,
# tag PERSNL, pick the columns lname and fname, sort by lname, add the condition job_class = (the job class of
# the first employee), and browse. The browse must list exactly the employees of that job class, by last name,
# as the table itself says; then Esc back through the levels, the exit menu, quit. No work file may be left.
# $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup query "${1:-}"
if ! command -v python3 >/dev/null 2>&1; then
  echo "query: python3 is not installed; skipped"
  exit 0
fi

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }

# The expected answer, read from the table: job class of the first live record, and the last and first names
# of the live records of that class in last-name order.
python3 - "$work/data" > "$work/expect.txt" <<'PY'
import glob, os, struct, sys
path = [p for p in glob.glob(os.path.join(sys.argv[1], "*")) if os.path.basename(p).upper() == "PERSNL.DBF"][0]
data = open(path, "rb").read()
count, header, reclen = struct.unpack("<IHH", data[4:12])
fields, off = [], 1
for i in range(32, header - 1, 32):
    if data[i] == 0x0D:
        break
    name = data[i:i + 11].split(b"\0")[0].decode()
    length = data[i + 16]
    fields.append((name, off, length))
    off += length
col = {n: (o, l) for n, o, l in fields}
def get(rec, n):
    o, l = col[n]
    return rec[o:o + l].decode("cp437")
recs = [data[header + k * reclen: header + (k + 1) * reclen] for k in range(count)]
recs = [r for r in recs if r[0:1] != b"*"]
job = get(recs[0], "JOB_CLASS").rstrip()
rows = sorted((get(r, "LNAME"), get(r, "FNAME")) for r in recs if get(r, "JOB_CLASS").rstrip() == job)
print(job)
for last, first in rows:
    print(last.rstrip() + "|" + first.rstrip())
PY
job="$(head -1 "$work/expect.txt")"
echo "query: $(($(wc -l < "$work/expect.txt") - 1)) employees of job class $job expected"

tm new-session -d -s query -x 80 -y 25 -c "$work/data" \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD XDG_CONFIG_HOME='$work/config' TERM=xterm-256color '$kestrel' '$work/data'; echo DONE \$? > '$work/done.txt'; sleep 30"

step "WELCOME TO KESTREL Time and Attendance" "no sign-on screen"
keys AAA
for i in $(seq 10); do pane | grep -qF "Enter password:" && break; sleep 0.1; done
pane | grep -qF "Enter password:" || keys Enter
step "Enter password:" "no password box"
tm send-keys -t query "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu"

keys R
step "[     CHOOSE FROM     ]" "no file picker"
step " PERSNL.DBF" "PERSNL is not in the file list"
# The bar starts on the parent entry; PERSNL is the first table after it whose name starts with P.
n=$(pane | grep -F "║" | sed -n 's/^[^║]*║\(.\{21\}\)║.*/\1/p' | grep -nF " PERSNL.DBF" | head -1 | cut -d: -f1)
[ -n "$n" ] || { fail "PERSNL not found in the list"; pane; exit 1; }
for i in $(seq $((n - 1))); do keys Down; done
keys Enter
step "►PERSNL.DBF" "PERSNL was not tagged"
keys F10
step "[SELECT]" "no SELECT level"
keys l Enter f Enter F10
step "SELECT lname, fname" "the columns were not chosen"
step "[SORTED BY]" "no SORTED BY level"
keys l Enter F10
step "SORTED BY lname" "the sort was not chosen"
step "[WHERE]" "no WHERE level"
keys j Enter
step "IS NOT" "no IS / IS NOT menu"
keys Enter
step "SOUNDS LIKE" "no operator list"
keys Enter
step "job_class = " "no value field"
tm send-keys -t query "$job" Enter
step "WHERE job_class = '$job'" "the condition is not in the statement"
keys F10
step "LNAME" "no browse"
sleep 0.3
pane > "$work/browse.txt"

# The rows of the browse: last name and first name between the column lines.
python3 - "$work/browse.txt" "$work/expect.txt" <<'PY' || fail "the browse does not list the expected records"
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
expect = open(sys.argv[2], encoding="utf-8").read().splitlines()[1:]
rows = []
for line in lines[3:23]:
    parts = [p.strip() for p in line.split("│")]
    if len(parts) >= 2 and parts[0]:
        rows.append(parts[0] + "|" + parts[1])
shown = rows[:len(expect)]
if shown != expect[:20] or (len(expect) <= 20 and len(rows) != len(expect)):
    print("expected:", expect)
    print("browsed: ", rows)
    sys.exit(1)
PY

keys Escape
step "[WHERE]" "Esc did not go back to WHERE"
keys Escape Escape Escape
step "[EXIT]" "no exit menu"
keys End Enter
step "Main Menu" "the query writer did not return to the main menu"
keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
[ -f "$work/done.txt" ] || fail "the program did not end"
grep -q "DONE 0" "$work/done.txt" 2>/dev/null || fail "the program did not end cleanly: $(cat "$work/done.txt" 2>/dev/null)"
left=$(ls "$work/data" | grep -E '^Q[0-9]{7}\.' || true)
[ -z "$left" ] || fail "work files were left: $left"
e2e_finish
