// Transactions over the files of one data directory, kept by a rollback journal.
//
// While a Transaction lives, every change this thread makes through db::File to a file of its directory is
// journaled first: the original bytes of each range it overwrites or cuts off (in chunks), the original
// length of each file it touches, and each whole-file replacement (the original kept under a "~KSJ" name)
// or creation. The journal is on disk before the change it covers. commit() flushes every changed file and
// then removes the journal: that removal is the commit point. A transaction that ends without commit, or a
// journal found later whose program is gone, is rolled back: every file named goes back to its state
// before the run.
//
// The journal "KESTREL.JNL" lies in the data directory and is locked by the running program, so a second
// program can tell a live run from an interrupted one. Roll-back takes the exclusive lock of every file the
// journal names first; when another program holds one, nothing is changed. A journal may name only plain
// files of its own directory: anything else is refused, never followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/db/fileio.h"

namespace kestrel::db {

inline constexpr const char* kJournalName = "KESTREL.JNL";

class Transaction {
 public:
  // Begins a transaction on the files of `dir`; `run` names it in the journal. An interrupted run's journal
  // found there is rolled back first (an Error when it cannot be: in use, or refused). A transaction already
  // running in this thread on the same directory is joined: this object then commits and rolls back nothing
  // itself, the outer one decides.
  explicit Transaction(const std::filesystem::path& dir, std::string_view run = {});
  // Without commit(): rolls back (the caller closes its tables first, so no buffered change follows).
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Flushes every file changed and removes the journal. The caller has written its buffered changes back
  // (closed or flushed its tables) before.
  void commit();
  // Puts every file back as it was when the transaction began, and removes the journal.
  void rollback();
  bool joined() const { return outer_ != nullptr; }
  const std::filesystem::path& dir() const { return dir_; }

  // The transaction running in this thread, or nullptr.
  static Transaction* current();

  // For the interruption tests: called at every point a run can be cut off: "change" after the journal
  // covers a change and before it is made, "flushed" when commit() has flushed the files, "committed" after.
  using Hook = void (*)(const char* point);
  static void set_hook(Hook hook);

  // Called by db::File before it changes a file (the hooks that make every write path journaled).
  void before_write(const File& f, uint64_t offset, uint64_t n);
  void before_truncate(const File& f, uint64_t size);
  // True when the replacement is journaled: commit() then flushes it, so the caller need not.
  bool before_replace(const std::filesystem::path& target);

 private:
  struct FileState {
    uint64_t original = 0;      // length at the first change
    std::vector<bool> saved;    // chunks of the original already in the journal
    bool whole = false;         // replaced or created: the journal covers every later change
  };
  FileState* state_for(const std::filesystem::path& path, const File* f);
  void save_chunks(const File& f, FileState& s, uint64_t from, uint64_t to);
  void record(char type, std::string_view name, uint64_t a, std::string_view data);
  void write_out();
  void end();

  std::filesystem::path dir_;
  Transaction* outer_ = nullptr;
  Transaction* previous_ = nullptr;
  File journal_;
  std::string pending_;  // journal records not yet written
  uint64_t journal_size_ = 0;
  std::map<std::string, FileState> files_;  // by file name
  std::vector<std::string> kept_;           // "~KSJ" names holding replaced originals
  bool done_ = false;
  bool broken_ = false;  // a journal write failed (a full disk): every further change is refused
};

struct RecoveryReport {
  enum class Kind {
    kNone,        // no journal
    kLive,        // a journal whose program is still running: left alone
    kRolledBack,  // an interrupted run was undone
    kRefused,     // the journal could not be followed (a file in use, a bad name): nothing changed
  };
  Kind kind = Kind::kNone;
  std::string run;      // the run the journal named
  std::string message;  // for kLive and kRefused: what stopped it
};

// Looks for the journal of an interrupted run in `dir` and rolls it back, holding the exclusive lock of every
// file it names. Also removes the temporary files ("~KS...") that no running program holds. Called at every
// start of the program.
RecoveryReport recover(const std::filesystem::path& dir);

// Copies `from` to `to` through db::File and flushes it to disk. The copy gets `mode` when one is given, else
// the mode of the `to` it replaces, else the umask's. Inside a transaction the replacement is
// journaled like any other.
void copy_file(const std::filesystem::path& from, const std::filesystem::path& to, int mode = -1);

namespace detail {
// The journal's byte form, for tests that write journals by hand.
std::string journal_start(std::string_view run);
std::string journal_record(char type, std::string_view name, uint64_t a, std::string_view data);
}  // namespace detail

}  // namespace kestrel::db
