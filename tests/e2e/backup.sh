#!/usr/bin/env bash
# Backup and restore through the real program in tmux (80 x 25): sign on, UT, BU of every file of the data
# directory onto drive A of 30,000 bytes a diskette (one directory per diskette, so the set takes several and
# files are split), then RS of the set into another directory, with the reindex notice after it, and a *.dbf
# set into an empty directory. The restored directory must hold every file byte for byte, `kestrel --reindex`
# must take it and the program sign on to it.
# $1 is the kestrel binary.
set -u
. "$(dirname "$0")/harness.bash"
e2e_setup backup "${1:-}"

# Answers every diskette prompt in turn until `done` shows; the number of diskettes it took is in $disks.
feed_diskettes() {
  local done="$1" n=1 i
  disks=0
  for i in $(seq 200); do
    if pane | grep -qF -- "$done"; then return 0; fi
    if pane | grep -qF "Disk No [$(printf '%2d' "$n")]"; then
      keys x
      disks=$n
      n=$((n + 1))
    fi
    sleep 0.1
  done
  return 1
}

"$kestrel" --init "$work/data" >/dev/null || { echo "FAIL: --init"; exit 1; }
for n in 1 2 3 4 5 6 7 8; do mkdir -p "$work/disk$n"; done
mkdir -p "$work/back"
printf 'an older file the restore replaces' > "$work/back/TNAMEM.DBF"

tm new-session -d -s backup -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD KESTREL_DRIVE_A='$work/disk{n}' KESTREL_DRIVE_A_SIZE=30000 TERM=xterm-256color '$kestrel' '$work/data'; echo DONE \$? > '$work/done.txt'; sleep 30"

step "WELCOME TO KESTREL Time and Attendance" "no sign-on screen"
keys AAA
sleep 0.3
keys Enter
step "Enter password:" "no password box"
tm send-keys -t backup "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu"

keys U
step "Utility Menu" "UT did not open the utility menu"
step "BU. Backup to diskette" "no backup item"

# BU: the data directory as it is, every file (*.*), drive A.
keys B
step "Backup Utility" "BU did not open the backup screen"
step "Enter Source: path and file info, Target drive" "no input prompt line"
keys Enter C-y '*.*' Enter Enter
step "PLEASE Put Backup Disk No [ 1] in Target drive [A]" "no prompt for diskette 1"
feed_diskettes "BACKUP COMPLETED" || fail "the backup did not complete"
backup_disks=$disks
[ "$backup_disks" -ge 3 ] || fail "the set took $backup_disks diskettes, several expected"
step "Utility Menu" "no utility menu after the backup"

# RS: drive A, into the other directory.
keys R
step "Restore Utility" "RS did not open the restore screen"
keys Enter C-y "$work/back" Enter
step "PLEASE Put Backup Disk No [ 1] in Source drive [A]" "no prompt for diskette 1 of the restore"
feed_diskettes "Restore Complete" || fail "the restore did not complete"
[ "$disks" = "$backup_disks" ] || fail "the restore asked for $disks diskettes, the backup wrote $backup_disks"
step "Must do a reindex if only data files were restored" "no reindex notice after the restore"
step "Utility Menu" "no utility menu after the restore"

# BU with the defaults (the data directory as this machine names it, *.dbf), then RS of that set into an
# empty directory: the memo file goes with its table, so the tables come back whole.
keys B
step "$work/data/" "the backup does not offer the data directory as it is named here"
keys Enter Enter Enter
step "PLEASE Put Backup Disk No [ 1] in Target drive [A]" "no prompt for diskette 1 of the *.dbf backup"
feed_diskettes "BACKUP COMPLETED" || fail "the *.dbf backup did not complete"
step "Utility Menu" "no utility menu after the *.dbf backup"
mkdir -p "$work/empty"
keys R
step "Restore Utility" "RS did not open the restore screen the second time"
keys Enter C-y "$work/empty" Enter
step "PLEASE Put Backup Disk No [ 1] in Source drive [A]" "no prompt for diskette 1 of the *.dbf restore"
feed_diskettes "Restore Complete" || fail "the *.dbf set did not restore into an empty directory"
step "Utility Menu" "no utility menu after the *.dbf restore"
for f in PERSNL.DBF HELP.DBF HELP.DBT; do
  cmp -s "$work/data/$f" "$work/empty/$f" || fail "$f differs after the *.dbf restore into an empty directory"
done
keys Escape
step "Main Menu" "Esc did not leave the utility menu"
keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
grep -q "DONE 0" "$work/done.txt" 2>/dev/null || fail "the program did not end well: $(cat "$work/done.txt" 2>/dev/null)"

# Every file of the data directory, byte for byte, and nothing of the run left behind.
count=0
for f in "$work/data"/*; do
  [ -f "$f" ] || continue
  count=$((count + 1))
  cmp -s "$f" "$work/back/$(basename "$f")" || fail "$(basename "$f") differs after the restore"
done
[ "$count" -gt 20 ] || fail "only $count files in the data directory"
[ ! -e "$work/back/RESTORE.RUN" ] && [ ! -e "$work/back/RESTORE.NEW" ] || fail "the restore left its marker"
"$kestrel" --reindex "$work/back" >/dev/null || fail "kestrel --reindex refused the restored directory"

# The program signs on to the restored directory with the password the set carried.
rm -f "$work/done.txt"
end_session backup
tm new-session -d -s backup -x 80 -y 25 \
  "env KESTREL_DEMO_PASSWORD=$KESTREL_DEMO_PASSWORD TERM=xterm-256color '$kestrel' '$work/back'; echo DONE \$? > '$work/done.txt'; sleep 30"
step "WELCOME TO KESTREL Time and Attendance" "no sign-on screen on the restored directory"
keys AAA
sleep 0.3
keys Enter
step "Enter password:" "no password box on the restored directory"
tm send-keys -t backup "$KESTREL_DEMO_PASSWORD" Enter
step "Main Menu" "no main menu on the restored directory"
keys Escape
for i in $(seq 50); do [ -f "$work/done.txt" ] && break; sleep 0.1; done
grep -q "DONE 0" "$work/done.txt" 2>/dev/null || fail "the program on the restored directory did not end well"

e2e_finish
