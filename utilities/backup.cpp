#include "utilities/backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "foundation/db/fileio.h"
#include "foundation/db/transaction.h"
#include "foundation/db/workarea.h"
#include "foundation/dos/error.h"
#include "foundation/screen/cp437.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "foundation/value/text.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "utilities/restore_set.h"

namespace kestrel::utilities {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoFiles = "Sorry, No files found";
constexpr const char* kNoDisk = "No disk in drive or Write-protected / Unformatted disk";
constexpr const char* kUsedDisk = "Sorry, This disk has already been used";
constexpr const char* kHoldsSource = "Sorry, This disk holds the files to back up";
constexpr const char* kCompleted = "BACKUP COMPLETED";
constexpr const char* kCannotRead = "Sorry, Cannot read ";

void draw_labels(Host& host) {
  Screen& s = host.screen();
  s.say(7, 5, "Source Drive\\path...");
  s.say(8, 5, "Source file ........");
  s.say(9, 5, "Target Drive........");
  status_labels(host);
  s.say(14, 42, "Diskettes Needed:");
  s.say(16, 42, "5 \xAC\"  360 Kb........");
  s.say(17, 48, "1.2 Mb........");
  s.say(19, 42, "3 \xAB\"  720 Kb........");
  s.say(20, 48, "1.4 Mb........");
}

// Files that belong to a run in progress, never to a set: a diskette marker (it would overwrite the
// diskette's own), a restore's marker and its note of a target elsewhere, the table engine's journal and its
// temporary files.
bool run_file(const std::string& name) {
  return name == kMarkerFile || name == kRestoreMarker || name == kRestoreNote || name == db::kJournalName ||
         name.rfind("~KS", 0) == 0;
}

// The files of the set: those of the directory matching the pattern but the files of runs, and the memo
// file of each table with memo fields among them, without which the table could not be restored on its
// own. By name; empty when there are none or the directory cannot be read.
std::vector<dos::DirEntry> set_files(Host& host, const std::string& dir, const std::string& pattern) {
  dos::Dos& d = host.dos();
  std::vector<dos::DirEntry> files;
  auto listed = [&files](const std::string& name) {
    return std::any_of(files.begin(), files.end(), [&](const dos::DirEntry& e) { return e.name == name; });
  };
  try {
    for (dos::DirEntry& e : d.list(dir + pattern)) {
      if (!run_file(e.name)) files.push_back(std::move(e));
    }
    const size_t matched = files.size();
    for (size_t i = 0; i < matched; ++i) {
      const fs::path table(files[i].name);
      if (upper(table.extension().string()) != ".DBF" || !has_memo_file(d.host_path(dir + files[i].name)))
        continue;
      const std::string memo = table.stem().string() + ".DBT";
      if (listed(memo)) continue;
      for (dos::DirEntry& e : d.list(dir + memo)) files.push_back(std::move(e));
    }
  } catch (const dos::DosError&) {
    files.clear();
  }
  std::sort(files.begin(), files.end(),
            [](const dos::DirEntry& a, const dos::DirEntry& b) { return a.name < b.name; });
  return files;
}

// The locks a backup holds on the files of its set while it copies them: a shared lock on each file, which
// keeps off every run that takes its files exclusively, and on each table a read lock over its record-lock
// region, which keeps off a program writing records in shared use. Nothing is copied unless every lock is
// taken.
class SetLocks {
 public:
  SetLocks() = default;
  SetLocks(const SetLocks&) = delete;
  SetLocks& operator=(const SetLocks&) = delete;
  ~SetLocks() { release(); }
  void release() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }
  // Empty when the file is locked (its size, now that no writer can change it, in `size`); otherwise the
  // file held by another program and by whom, as "ALPHA.DBF: in use by another Kestrel, process N".
  std::string take(const fs::path& file, uint64_t& size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};  // the copy reports a file it cannot read
    fds_.push_back(fd);
    bool held = !db::lock_whole_file(fd, db::Share::kShared, file) && errno == EWOULDBLOCK;
    if (!held && upper(file.extension().string()) == ".DBF") {
      // An open-file lock: the copy's own descriptor of the file closing does not drop it.
      struct flock fl {};
      fl.l_type = F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(db::kLockRegion);
      fl.l_len = 0;
      while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        held = errno == EAGAIN || errno == EACCES;
        break;
      }
    }
    if (held) return upper(file.filename().string()) + ": " + db::in_use_text(file);
    struct stat st;
    if (::fstat(fd, &st) == 0) size = static_cast<uint64_t>(st.st_size);
    return {};
  }

 private:
  std::vector<int> fds_;
};

struct Answers {
  Value path;
  Value source = Value::chr(std::string("*.dbf").append(7, ' '));
  Value drive = Value::chr("A");
};

// Step 3: asks until the answers pass; nullopt on Esc.
std::optional<std::vector<dos::DirEntry>> ask(Host& host, TransferRun& run, Answers& a) {
  Screen& s = host.screen();
  for (;;) {
    hprompt(host, kInputPrompt);
    Form form(host.keyboard());
    form.add(7, 27, "LPATH", a.path);
    form.add(8, 27, "LSOURCE", a.source);
    form.add(9, 27, "LDRIVE", a.drive, "@A !");
    newcurs(s, 6, 7);
    const ReadResult r = form.read();
    newcurs(s, 32, 0);
    if (r.escaped()) return std::nullopt;
    if (!removable_drive(host, a.drive)) {
      shell::error_box(host, kNoRemovable);
      continue;
    }
    run.lpath = as_directory(a.path.str());
    run.lsource = rtrim(a.source.str());
    run.ldrive = a.drive.str()[0];
    std::vector<dos::DirEntry> files = set_files(host, run.lpath, run.lsource);
    if (files.empty()) {
      shell::error_box(host, kNoFiles);
      continue;
    }
    return files;
  }
}

void show_needed(Host& host, uint64_t total) {
  Screen& s = host.screen();
  auto at = [&](int row, double size) {
    std::string n = str_number(std::ceil(static_cast<double>(total) / size), 10, 0);
    n.erase(0, n.find_first_not_of(' '));
    s.say(row, 63, n);
  };
  at(16, 360000);
  at(17, 1200000);
  at(19, 720000);
  at(20, 1400000);
}

// Copies one file of the set; false when the run was ended by Esc at a diskette prompt or the file could
// not be read.
bool copy_file(Host& host, TransferRun& run, const fs::path& source) {
  dos::Dos& d = host.dos();
  const std::string target = std::string(1, run.ldrive) + ":" + run.lname;
  const int in = d.fopen(run.lpath + run.lname, dos::kRead);
  int out = d.fcreate(target);
  list_file(host, run, run.lname);
  run.lpos = 0;
  bool going = true;
  while (going) {
    const std::string block = in < 0 ? std::string() : d.fread(in, TransferRun::linc);
    if (block.empty()) {
      // The end of the file, or a file that cannot be read: a copy cut short is no backup.
      if (in < 0 || d.ferror() != 0) {
        shell::error_box(host, kCannotRead + run.lpath + run.lname);
        going = false;
      }
      break;
    }
    const size_t written = out < 0 ? 0 : d.fwrite(out, block);
    run.lpos += written;
    run.lbyte_cop += written;
    hstat(host, run);
    if (written == block.size()) continue;
    // The diskette is full: the rest of the file goes on the next one.
    d.fseek(in, -static_cast<int64_t>(block.size() - written), dos::kFromCurrent);
    if (out >= 0) d.fclose(out);
    out = -1;
    ++run.ldisk_no;
    going = hnew(host, run, source);
    if (going) {
      out = d.fcreate(target);
      run.lpos = 0;
    }
  }
  if (in >= 0) d.fclose(in);
  if (out >= 0) d.fclose(out);
  mark_file(host, run, going ? std::string(" ") + static_cast<char>(kCheckMark) : std::string("  "));
  if (going) next_list_position(run);
  return going;
}

}  // namespace

bool hnew(Host& host, TransferRun& run, const fs::path& source) {
  Screen& s = host.screen();
  dos::Dos& d = host.dos();
  const SavedRegion under = s.save(21, 0, 23, 79);
  const std::string drive(1, run.ldrive);
  for (;;) {
    d.set_diskette(run.ldrive, run.ldisk_no);
    diskette_box(host, diskette_text(run, "Target"));
    hprompt(host, kWaitPrompt);
    if (host.keyboard().inkey() == 27) {
      s.restore(under);
      return false;
    }
    hprompt(host, kAccessPrompt);
    if (!writable(host, drive + ":")) {
      shell::error_box(host, kNoDisk);
      continue;
    }
    DisketteMark mark{run.ldisk_no, 0, 0};
    try {
      mark = read_mark(host, run.ldrive).value_or(mark);
    } catch (const dos::DosError&) {
      // A marker that is not one: the diskette is not of any set.
    }
    if (mark.px_number == run.lbackno && mark.px_disk < run.ldisk_no) {
      shell::error_box(host, kUsedDisk);
      continue;
    }
    if (on_diskette(host, run.ldrive, source)) {
      shell::error_box(host, kHoldsSource);
      continue;
    }
    try {
      d.erase_plain_files(run.ldrive);
      write_mark(host, run.ldrive, {run.ldisk_no, run.lbackno, static_cast<double>(run.lbyte_tot)});
    } catch (const dos::DosError&) {
      shell::error_box(host, kNoDisk);
      continue;
    }
    s.restore(under);
    host.refresh();
    return true;
  }
}

void backitu(Host& host) {
  Screen& s = host.screen();
  // The files on disk are what the tables hold now.
  host.db().close_all();
  shell::scrhead(host, kBackupTitle);
  TransferRun run;
  run.lbackno = host.seconds();
  draw_labels(host);
  Answers answers;
  answers.path = Value::chr(default_directory(host));
  std::optional<std::vector<dos::DirEntry>> files;
  SetLocks locks;
  while ((files = ask(host, run, answers))) {
    // A file another Kestrel is changing would be copied half old, half new: none is copied then.
    std::string busy;
    for (size_t i = 0; busy.empty() && i < files->size(); ++i)
      busy = locks.take(host.dos().host_path(run.lpath + (*files)[i].name), (*files)[i].size);
    if (busy.empty()) break;
    shell::error_box(host, busy);
    locks.release();
  }
  if (files) {
    for (const dos::DirEntry& f : *files) run.lbyte_tot += f.size;
    hstat(host, run);
    show_needed(host, run.lbyte_tot);
    run.lrow = 11;
    run.lclm = 5;
    const fs::path source = host.dos().host_path(run.lpath);
    bool done = hnew(host, run, source);
    for (size_t i = 0; done && i < files->size(); ++i) {
      run.lname = (*files)[i].name;
      done = copy_file(host, run, source);
    }
    if (done) shell::error_box(host, kCompleted);
  }
  newcurs(s, 6, 7);
  s.clear();
  host.refresh();
}

}  // namespace kestrel::utilities
