// The files a restore writes into a directory, put in place all together or not at all.
//
// While the run copies, every file goes under its own name into the staging directory "RESTORE.NEW" beside
// the directory's files, which stay as they were; the marker "RESTORE.RUN" says a restore is at work and is
// locked for as long as it is. Only when every file of the set is complete are they put in place, as one
// transaction of the table engine that also rebuilds the indexes of the tables among them. A run cut off
// while copying leaves the directory as it was (the next start removes the staging directory); one cut off
// while putting the files in place is rolled back by the table engine's recovery at the next start. A target
// other than the program's data directory is named in the note "RESTORE.TGT" there while the run lasts, so
// that the next start on the data directory resolves a run cut off in that target too. Every
// table, memo and index file of the directory is locked exclusively for the whole run, so no other Kestrel
// can have one open while they are replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"

namespace kestrel::utilities {

inline constexpr const char* kRestoreMarker = "RESTORE.RUN";
inline constexpr const char* kRestoreStaging = "RESTORE.NEW";
inline constexpr const char* kRestoreNote = "RESTORE.TGT";

// Another program has the directory: a file of it open, or a restore of its own running there. The text
// names the file and who holds it ("TNAMEM.DBF: in use by another Kestrel, process N").
class RestoreBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The set cannot be put in place as it is: a table of it has memo fields, and its memo file `memo` is
// neither in the set nor in the directory.
class RestoreMissing : public std::runtime_error {
 public:
  explicit RestoreMissing(std::string memo)
      : std::runtime_error(memo + " is neither in the backup set nor in the target"),
        memo_(std::move(memo)) {}
  const std::string& memo() const { return memo_; }

 private:
  std::string memo_;
};

// Points a run passes, for the interruption tests: "marked" once it holds the target's marker, "staged" when
// the copying is over, "committed" once the files are in place.
struct RestoreHooks {
  std::function<void(std::string_view point)> at;
};

enum class RestoreRecovery {
  kNone,        // no restore was cut off here
  kRolledBack,  // cut off: the staged files are gone, the directory's own are the table engine's to recover
  kBusy,        // a restore is running there now (another program); left alone
};

class RestoreSet {
 public:
  // Takes `dir` for a run from the program whose data directory is `home`. A run cut off there earlier is
  // resolved first. RestoreBusy when another program holds the directory; std::runtime_error when the
  // marker, the note or the staging directory cannot be made.
  RestoreSet(std::filesystem::path dir, std::filesystem::path home, RestoreHooks hooks = {});
  // A run neither committed nor abandoned is abandoned.
  ~RestoreSet();
  RestoreSet(const RestoreSet&) = delete;
  RestoreSet& operator=(const RestoreSet&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // Where the file `name` (as the diskette lists it) is written until the commit.
  std::filesystem::path staged(std::string_view name) const;
  // Puts every staged file in place in one transaction on `host` (its data directory is `dir` meanwhile).
  // RestoreMissing, before anything changes, when a table would come without its memo file; another
  // exception when it cannot be done; the directory's files are then as before.
  void commit(Host& host);
  // Drops every staged file: the directory stays as it was.
  void abandon();

 private:
  void release();
  void write_marker(std::string_view phase);
  void finish();
  std::filesystem::path dir_;
  std::filesystem::path note_;  // the note in the data directory; empty when the target is that directory
  RestoreHooks hooks_;
  int marker_fd_ = -1;
  std::vector<int> locks_;
  bool open_ = false;
};

// Resolves a restore cut off in `dir`, and in the target its note names (see RestoreSet), whose table
// engine's journal is rolled back with it; the program calls it at every start.
RestoreRecovery recover_interrupted_restore(const std::filesystem::path& dir);

}  // namespace kestrel::utilities
