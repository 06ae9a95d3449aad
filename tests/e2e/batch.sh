#!/usr/bin/env bash
# The week without the screens, through the real program: validate, timesheet and close of the demo week by
# the subcommands, the time sheet exported as CSV and read back by python3's csv module (an independent
# reader) with the totals the command printed, the data check on a sound and on a damaged directory, and the
# exit statuses of refused input.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup batch "${1:-}"

d="$work/data"
"$kestrel" --init "$d" >/dev/null || fail "--init failed"
export KESTREL_PRINTER="$work/printer.prn"
asof=$("$kestrel" export cards "$d" --company AAA 2>/dev/null | awk -F, 'NR==2 {print $5}')
[ -n "$asof" ] || fail "no card to find the week from"
# The demo week: the Sunday before its first card's Monday to the Saturday after.
from=$(date -d "$asof -1 day" +%F)
to=$(date -d "$asof +5 day" +%F)

expect_status() {  # status, what, command...
  local want="$1" what="$2"
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$want" ] || fail "$what: exit status $got, expected $want ($(cat "$work/err"))"
}

expect_status 0 "check of the installed directory" "$kestrel" check "$d"
expect_status 1 "an unknown option" "$kestrel" validate "$d" --company AAA --from "$from" --to "$to" --bogus
expect_status 1 "a wrong date" "$kestrel" validate "$d" --company AAA --from 2026-02-31 --to "$to"
expect_status 1 "an unknown company" "$kestrel" validate "$d" --company QQQ --from "$from" --to "$to"
expect_status 1 "no company where there are two" "$kestrel" validate "$d" --from "$from" --to "$to"
expect_status 1 "not a data directory" "$kestrel" check "$work"
expect_status 1 "an export for an unknown company" "$kestrel" export cards "$d" --company QQQ
expect_status 1 "an output that cannot be written" "$kestrel" export sheet "$d" --output "$work/no/such/dir.csv"
expect_status 1 "a close before the time sheet" "$kestrel" close "$d" --company AAA
[ ! -s "$work/printer.prn" ] || fail "refused runs printed something"

expect_status 0 "validate" "$kestrel" validate "$d" --company AAA --from "$from" --to "$to"
grep -q "errors printed" "$work/out" || fail "validate summary: $(cat "$work/out")"
grep -q "Time Card Report" "$work/printer.prn" || fail "no validation report printed"
# --output names a file from where the command runs, not from the data directory.
(cd "$work" && "$kestrel" validate "$d" --company AAA --from "$from" --to "$to" --output again.prn >/dev/null 2>&1)
grep -q "Time Card Report" "$work/again.prn" || fail "a relative --output was not written where the command ran"
expect_status 1 "a time sheet after errors without --force" "$kestrel" timesheet "$d" --company AAA --from "$from" --to "$to"
expect_status 0 "timesheet --force" "$kestrel" timesheet "$d" --company AAA --from "$from" --to "$to" --force
# 132 columns, and the form feed that may start the first line of a page.
# 132 columns, and the form feed that may start the first line of a page.
awk 'length($0) > 133 { bad = 1 } END { exit bad }' "$work/printer.prn" || fail "a printed line passes column 132"

expect_status 0 "export sheet" "$kestrel" export sheet "$d" --company AAA --output "$work/sheet.csv"
summary=$(cat "$work/err")
python3 - "$work/sheet.csv" "$summary" <<'EOF' || fail "the CSV export does not read back with its totals"
import csv, re, sys
from decimal import Decimal
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
m = re.search(r"(\d+) rows, ([\d.]+) hours, ([\d.]+) cost", sys.argv[2])
assert m, sys.argv[2]
assert len(rows) == int(m.group(1)) > 0, (len(rows), m.group(1))
assert sum(Decimal(r["hours"]) for r in rows) == Decimal(m.group(2))
assert sum(Decimal(r["cost"]) for r in rows) == Decimal(m.group(3))
assert all(r["company"] == "AAA" and r["name"] and r["week_end"] for r in rows)
EOF
expect_status 0 "export cards as JSON" "$kestrel" export cards "$d" --format json --output "$work/cards.json"
python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' "$work/cards.json" || fail "JSON lines do not parse"

expect_status 0 "close" "$kestrel" close "$d" --company AAA
grep -q "period closed for AAA" "$work/out" || fail "close summary: $(cat "$work/out")"
expect_status 0 "check after the week" "$kestrel" check "$d"

# A card appended behind the index's back is found.
python3 - "$d/TACARDS.DBF" <<'EOF'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
n, hl, rl = struct.unpack_from("<IHH", b, 4)
rec = b" " + b"999-99-9999" + b" " * (rl - 12)
b[hl + n * rl:] = rec + b"\x1a"
struct.pack_into("<I", b, 4, n + 1)
open(sys.argv[1], "wb").write(b)
EOF
expect_status 2 "check of a damaged directory" "$kestrel" check "$d"
grep -q "missing from the index" "$work/out" || fail "the damage is not named: $(cat "$work/out")"

e2e_finish
