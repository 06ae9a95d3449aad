#!/usr/bin/env bash
# The command line without the screens: --help lists the ways to start, an unknown option is refused.
. "$(dirname "$0")/harness.bash"
e2e_setup command_line "$1"

out="$("$kestrel" --help 2>"$work/err")"
rc=$?
[ "$rc" -eq 0 ] || fail "--help ended with $rc"
for want in "kestrel --init DIR" "kestrel --reindex DIR" "kestrel check DATADIR" "kestrel export TABLE DATADIR" \
  "SUBCOMMAND --help"; do
  grep -qF -- "$want" <<<"$out" || fail "--help does not list: $want"
done
[ ! -s "$work/err" ] || fail "--help wrote to standard error: $(cat "$work/err")"

"$kestrel" --bogus >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 2 ] || fail "an unknown option ended with $rc"
grep -qF "usage: kestrel" "$work/err" || fail "an unknown option gave no usage on standard error"

e2e_finish
