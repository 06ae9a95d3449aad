/*
 * Reads a backup set from numbered diskettes, stages its files beside the target's own and has
 * them put in place once the set's byte total is reached. The entry point gets drive and target
 * from the operator, then alternates between waiting for a diskette and copying it, until the run
 * ends or Esc is pressed. One TransferRun carries the diskette number, the set number, the byte
 * counts and the file in progress from step to step. The first diskette must come first, since the
 * set number and total checked later are taken from its marker.
 */
#include "utilities/restore.h"

#include "catalog/table_run.h"
#include "foundation/dos/error.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::utilities {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoTarget = "Sorry, Target drive and path not found";
constexpr const char* kNotBackup = "Sorry, No disk in drive or Not a backup disk";
constexpr const char* kDamaged = "Sorry, The PER_BACK.MEM of this disk is damaged";
constexpr const char* kWrongNumber = "Sorry, This is not the correct disk number";
constexpr const char* kOtherSet = "Sorry, The diskette does not belong to this backup set";
constexpr const char* kHoldsTarget = "Sorry, This disk holds the target directory";
constexpr const char* kDiskError = "Sorry, a DOS disk access error has occured";
constexpr const char* kNotPlaced = "Sorry, The restored files could not be put in place";
constexpr const char* kComplete = "Restore Complete";
constexpr const char* kBackUpMemos = "Back up again: a new set takes the memo files along";

std::string check_mark() {
  return std::string(" ") + static_cast<char>(kCheckMark);
}

// Step 2: asks until the answers pass; false on Esc.
bool ask(Host& host, TransferRun& run) {
  Screen& s = host.screen();
  // Both values live outside the loop, so a refused answer is shown again for correction.
  Value drive = Value::chr("A");
  Value path = Value::chr(default_directory(host));
  for (;;) {
    hprompt(host, kInputPrompt);
    Form form(host.keyboard());
    form.add(7, 27, "LDRIVE", drive, "@A !");
    form.add(8, 27, "LPATH", path);
    newcurs(s, 6, 7);
    const ReadResult r = form.read();
    newcurs(s, 32, 0);
    if (r.escaped()) return false;
    if (!removable_drive(host, drive)) {
      shell::error_box(host, kNoRemovable);
      continue;
    }
    run.ldrive = drive.str()[0];
    run.lpath = as_directory(path.str());
    if (run.lpath.empty() || !writable(host, run.lpath)) {
      shell::error_box(host, kNoTarget);
      continue;
    }
    return true;
  }
}

// Step 4: waits for the diskette asked for and checks it; false on Esc.
bool next_diskette(Host& host, TransferRun& run, const fs::path& target) {
  Screen& s = host.screen();
  // Saved once before the loop, so either way out puts back what was there before the first
  // prompt.
  const SavedRegion under = s.save(21, 0, 23, 79);
  for (;;) {
    host.dos().set_diskette(run.ldrive, run.ldisk_no);
    diskette_box(host, diskette_text(run, "Source"));
    hprompt(host, kWaitPrompt);
    if (host.keyboard().inkey() == 27) {
      s.restore(under);
      return false;
    }
    hprompt(host, kRestoreAccessPrompt);
    std::optional<DisketteMark> mark;
    try {
      mark = read_mark(host, run.ldrive);
    } catch (const dos::DosError&) {
      shell::error_box(host, kDamaged);
      continue;
    }
    // The order matters: a missing mark has to be caught before the later tests read through it.
    // The set number is not compared on diskette 1, which is the one that supplies it. With
    // diskette 2 asked for, a mark numbered 3 is refused as a wrong number whatever set it belongs
    // to.
    const char* refusal = !mark                                                 ? kNotBackup
                          : mark->px_disk != run.ldisk_no                       ? kWrongNumber
                          : mark->px_number != run.lbackno && run.ldisk_no != 1 ? kOtherSet
                          : on_diskette(host, run.ldrive, target)               ? kHoldsTarget
                                                                                : nullptr;
    if (refusal) {
      shell::error_box(host, refusal);
      continue;
    }
    if (run.ldisk_no == 1) {
      run.lbackno = mark->px_number;
      // A count of zero or less becomes 0, because a negative one has no meaningful unsigned
      // value.
      run.lbyte_tot = mark->px_byte > 0 ? static_cast<uint64_t>(mark->px_byte) : 0;
      hstat(host, run);
    }
    s.restore(under);
    host.refresh();
    return true;
  }
}

// Copies one file (or the piece of it) on the diskette; false after a disk error.
bool copy_piece(Host& host, TransferRun& run, RestoreSet& set, const std::string& name,
                const RestoreHooks& hooks) {
  dos::Dos& d = host.dos();
  const std::string staged = d.to_dos(set.staged(name));
  int out = -1;
  // The same name as the last file copied means a further piece of it, so it is appended. This
  // holds only if the continued piece is the first file listed on the next diskette.
  if (name == run.lname) {
    out = d.fopen(staged, dos::kReadWrite);
    if (out >= 0) d.fseek(out, 0, dos::kFromEnd);
  } else {
    // The previous file is ticked off only now, since until another name turns up a further piece
    // could still follow.
    if (!run.lname.empty()) {
      mark_file(host, run, check_mark());
      next_list_position(run);
    }
    out = d.fcreate(staged);
    run.lname = name;
    list_file(host, run, name);
  }
  const int in = out < 0 ? -1 : d.fopen(std::string(1, run.ldrive) + ":" + name, dos::kRead);
  // Counts this piece alone, so that a stopped run can take it back out of the running total.
  run.lpos = 0;
  bool ok = in >= 0;
  while (ok) {
    const std::string block = d.fread(in, TransferRun::linc);
    // An empty block means either the end of the file or a failed read; the error code tells them
    // apart.
    if (block.empty()) {
      ok = d.ferror() == 0;
      break;
    }
    const size_t written = d.fwrite(out, block);
    run.lpos += written;
    run.lbyte_cop += written;
    hstat(host, run);
    if (hooks.at) hooks.at("block");
    // A short write, as on a full disk, ends the loop as a failure.
    ok = written == block.size();
  }
  // Taken before the files are closed, so that it belongs to the copying. A short write that left
  // no code is reported as a write fault.
  const int code = d.ferror();
  if (in >= 0) d.fclose(in);
  if (out >= 0) d.fclose(out);
  if (!ok) shell::error_box(host, kDiskError + str_number(code == 0 ? dos::kWriteFault : code, 3));
  return ok;
}

}  // namespace

bool hrest(Host& host, TransferRun& run, RestoreSet& set, const RestoreHooks& hooks) {
  std::vector<dos::DirEntry> files;
  try {
    files = host.dos().list(std::string(1, run.ldrive) + ":*.*");
  } catch (const dos::DosError& e) {
    shell::error_box(host, kDiskError + str_number(e.code(), 3));
    return run.lexit = true;
  }
  for (const dos::DirEntry& f : files) {
    // The marker describes the set and is not one of its files, so it is neither staged nor
    // counted.
    if (f.name == kMarkerFile) continue;
    if (!copy_piece(host, run, set, f.name, hooks)) return run.lexit = true;
  }
  // With a total of 45,000 bytes and 20,000 copied, this returns false and the caller asks for the
  // next diskette.
  if (run.lbyte_cop != run.lbyte_tot) return false;
  // RestoreMissing is itself a std::exception, so its handler has to come first. After either
  // failure the run is over but not complete, which makes the caller drop the staged files.
  try {
    set.commit(host);
  } catch (const RestoreMissing& e) {
    // Nothing was put in place: say what the set lacks and how to make one that has it.
    shell::error_box(host, "Sorry, " + e.memo() + " is not in this backup set");
    shell::error_box(host, kBackUpMemos);
    return run.lexit = true;
  } catch (const std::exception& e) {
    shell::error_box(host, kNotPlaced);
    // Which file, and the program that holds it when another one does.
    shell::error_box(host, catalog::screen_text(e));
    return run.lexit = true;
  }
  run.complete = true;
  if (!run.lname.empty()) mark_file(host, run, check_mark());
  shell::error_box(host, kComplete);
  return run.lexit = true;
}

bool restore(Host& host, const RestoreHooks& hooks) {
  Screen& s = host.screen();
  // The tables of this program are closed while their files may be replaced.
  host.db().close_all();
  shell::scrhead(host, kRestoreTitle);
  s.say(7, 5, "Source Drive........");
  s.say(8, 5, "Target Drive/path...");
  status_labels(host);
  TransferRun run;
  if (ask(host, run)) {
    const fs::path target = host.dos().host_path(run.lpath);
    // Optional, so that a failed construction can be reported and the screen still cleared below.
    std::optional<RestoreSet> set;
    try {
      set.emplace(target, host.data_dir(), hooks);
    } catch (const RestoreBusy& e) {
      shell::error_box(host, e.what());
    } catch (const std::exception&) {
      shell::error_box(host, kNoTarget);
    }
    while (set && !run.lexit && next_diskette(host, run, target)) {
      if (!hrest(host, run, *set, hooks)) ++run.ldisk_no;
    }
    if (set && !run.complete) {
      // Esc or a disk error: nothing of the set reaches the target.
      try {
        set->abandon();
      } catch (const std::exception&) {
        // What is left is removed at the next start; the target's own files were never touched.
      }
      // With 50,000 bytes copied and 8,000 in the last piece, the status falls to 42,000. The
      // minimum keeps the unsigned count from wrapping below zero.
      run.lbyte_cop -= std::min(run.lpos, run.lbyte_cop);
      hstat(host, run);
      if (!run.lname.empty()) mark_file(host, run, " -");
    }
  }
  newcurs(s, 6, 7);
  s.clear();
  host.refresh();
  // Still false after Esc or when the target could not be taken.
  return run.lexit;
}

}  // namespace kestrel::utilities
