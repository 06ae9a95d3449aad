// Work areas: numbered slots (1 to 250) each holding one open table under an alias, with its current record,
// end/beginning-of-file flags, attached index files (the first one controls the order), a filter and
// relations. This is the table service the procedures use.
//
// Stored texts (index keys, filters, relation keys, conditions) are compiled elsewhere; this engine takes
// them as evaluators together with their source text. An evaluator is called with its own work area
// selected and positioned on the record to look at, and reads fields through WorkArea::get or raw().
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/db/dbf.h"
#include "foundation/db/error.h"
#include "foundation/db/ntx.h"
#include "foundation/db/paths.h"
#include "foundation/value/value.h"

namespace kestrel::db {

// Run-time settings every read obeys. The Host owns one and the work areas hold it by reference, so a
// change takes effect at once. The defaults are the classic ones (deleted records shown, exclusive on).
struct Settings {
  bool deleted = false;   // records marked deleted are invisible to every movement, seek and scan
  bool exact = false;     // character seeks must match the key in full (else the seek text is a prefix)
  bool softseek = false;  // a missed seek stops on the next higher key instead of end of file
  bool exclusive = true;  // opens that do not say otherwise take the table for exclusive use
  Clock today;            // the date written into table headers; empty: the system date
  size_t index_cache_pages = IndexFile::kDefaultCachePages;  // per index file
};

// An index key, relation key or other value text. `compiled` says that `eval` is `text` compiled by the
// program's own compiler (names are the fields of the area it runs in): the engine then builds the keys of
// plain texts, character fields and DTOS() of date fields joined by +, straight from the record's bytes.
struct KeyExpr {
  std::function<Value()> eval;
  std::string text;
  bool compiled = false;
};

// A filter or condition text; an empty evaluator is always true.
struct Condition {
  std::function<bool()> eval;
  std::string text;
  bool holds() const { return !eval || eval(); }
  bool empty() const { return !eval; }
};

// The records a scan (locate, count, sum, copy) visits, in the controlling order, honouring the filter and
// deleted filtering: all records (from the top), the rest (from the current one), or the next n (from the
// current one). `for_cond` selects records, `while_cond` ends the scan at the first record where it is false.
struct Scope {
  enum class Kind { kAll, kRest, kNext };
  Kind kind = Kind::kAll;
  uint32_t next = 0;
  Condition for_cond;
  Condition while_cond;

  static Scope all(Condition for_cond = {}) { return {Kind::kAll, 0, std::move(for_cond), {}}; }
  static Scope rest(Condition for_cond = {}) { return {Kind::kRest, 0, std::move(for_cond), {}}; }
  static Scope next_n(uint32_t n, Condition for_cond = {}) {
    return {Kind::kNext, n, std::move(for_cond), {}};
  }
};

// Where one field sits in a line of a fixed-column text file.
struct TextColumn {
  std::string field;
  int first = 1;  // first column, counted from 1
  int width = 0;
};

struct OpenOptions {
  std::string alias;              // empty: the table's base name in upper case
  std::optional<bool> exclusive;  // empty: the exclusive setting
  bool readonly = false;

  static OpenOptions as(std::string alias) { return {std::move(alias), std::nullopt, false}; }
  static OpenOptions exclusive_use(bool exclusive, std::string alias = {}) {
    return {std::move(alias), exclusive, false};
  }
};

class WorkAreas;

// Record and file locks are byte-range locks of the table file from this offset on (past any real record).
// A program that copies a table takes a read lock from here to keep writers off while it reads.
inline constexpr uint64_t kLockRegion = 1000000000ull;

class WorkArea {
 public:
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  ~WorkArea();

  int number() const { return number_; }
  bool used() const { return dbf_ != nullptr; }
  const std::string& alias() const { return alias_; }
  const std::filesystem::path& path() const;
  bool exclusive() const { return exclusive_; }

  // --- Opening and closing -------------------------------------------------------------------------------
  // Opens a table into this area (closing what it held), positioned on the first record. Names go through the
  // resolver with extension DBF.
  void open(std::string_view name, const OpenOptions& options = {});
  void close();

  // Attaches an existing index file (extension NTX); the first attached one controls the order. Without a
  // key, the key text of the file is compiled through WorkAreas::set_key_compiler.
  void open_index(std::string_view name, KeyExpr key);
  void open_index(std::string_view name);
  // Builds an index file from `key` (read once, sorted, written bottom-up), replacing any file of that name,
  // attaches it as the only index and makes it control the order; positioned on the first record. The key
  // may move the record pointer: the record current after it ran is indexed and the build goes on with the
  // next one. A unique index holds only the first record of each key. The key's type and width come from its
  // value on the first record.
  void create_index(std::string_view name, KeyExpr key, bool unique = false);
  void close_indexes();
  // 0 = natural (record) order, 1.. = the attached indexes in the order attached.
  void set_order(int order);
  int order() const { return order_; }
  int index_count() const { return static_cast<int>(orders_.size()); }
  const std::string& index_key_text(int order) const;
  const std::filesystem::path& index_path(int order) const;
  // Rebuilds every attached index from its key (needs exclusive use).
  void reindex();

  // --- Position ------------------------------------------------------------------------------------------
  uint32_t recno() const { return recno_; }
  uint32_t lastrec() const;
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return used() && !eof_ && data()[0] == '*'; }

  void go_top();
  void go_bottom();
  // Goes to record n whatever the filter says; a number outside 1..lastrec gives end of file.
  void go_to(uint32_t recno);
  // Moves n visible records in the controlling order. Past the last: end of file, record number lastrec + 1,
  // every field empty. Before the first: beginning of file, on the first visible record.
  void skip(int64_t n = 1) {
    if (n == 1 && in_record_order() && (step_in_place() || step_to_next_record())) return;
    skip_records(n);
  }
  // Seeks `key` in the controlling index: character keys as a prefix (whole with exact on), numbers and
  // dates in full. On a hit: the first visible record of the key, found() true. On a miss: end of file, or
  // with soft seek the next higher key. `soft` overrides the soft-seek setting.
  bool seek(const Value& key, std::optional<bool> soft = {});

  // --- Fields --------------------------------------------------------------------------------------------
  const std::vector<FieldDef>& fields() const;
  int field_count() const { return dbf_ ? dbf_->field_count() : static_cast<int>(fields().size()); }
  // Case-blind; -1 when there is no such field.
  int field_index(std::string_view name) const;
  // Field values by 0-based index or by name (an unknown name is an Error).
  Value get(int field) const;
  Value get(std::string_view name) const;
  // The field's bytes in the record buffer, valid until the record changes: the cheap read for expressions.
  std::string_view raw(int field) const;
  // The current record in place, for a loop over all its fields (no checks, no heap work). Valid until the
  // record changes.
  RecordRef record() const {
    require_open();
    return {dbf_->fields().data(), dbf_->field_count(), data(), dbf_->memo()};
  }
  // The field in place, decoded only when read (no heap work): the read for loops over many records. Valid
  // until the record changes.
  FieldRef field(int field) const {
    if (!dbf_ || field < 0 || field >= dbf_->field_count()) no_field(field);
    const FieldDef& f = dbf_->fields()[static_cast<size_t>(field)];
    return {&f, std::string_view(data() + f.offset, static_cast<size_t>(f.len)), dbf_->memo()};
  }
  // Copies record `recno` (1 to lastrec()) as the table holds it into `out` (the record length, the delete
  // flag first), this area's change committed first, without moving the pointer: for reading a table whole.
  void read_record(uint32_t recno, char* out);
  // Replaces a field of the current record (kept in the record buffer; written, and the indexes brought up to
  // date, when the pointer moves, on commit, flush and close). Needs a current record and a writable table.
  void put(int field, const Value& v);
  void put(std::string_view name, const Value& v);
  // The same with the field's bytes as the table holds them (exactly its width; not for memo fields): for
  // records kept in memory that go back to the table.
  void put_bytes(int field, std::string_view bytes);
  // The whole current record at once from its bytes as the table holds them (the record length, the delete
  // flag first), as put_bytes() of every field that differs and delete_record() or recall() for the flag
  // would leave it; a memo field must keep its bytes. For records kept in memory that go back to the table.
  void put_record(std::string_view bytes);
  // Every record of the table as last written, where it lies (record n, 1 to lastrec(), at (n - 1) times
  // the record length, the delete flag first), this area's change and what the table holds back written
  // first: for reading a table whole without a copy of each record. Valid until the next change to the table
  // (through any area) or its close; the delete flags are not checked.
  std::string_view stored_records();
  // Replaces the stored records from `first` on with whole records (the record length each, the delete flag
  // first) in one write, as go_to() and put_record() on each would, and leaves the pointer on the last of
  // them: for records read whole (stored_records()) and kept in memory that go back to the table. The delete
  // flags are not checked. Needs exclusive use, no attached index and no memo field.
  void put_records(uint32_t first, std::string_view records);

  // --- Records -------------------------------------------------------------------------------------------
  // Adds a record of empty fields and makes it current. It reaches the file, with the header's new count,
  // and the indexes when it is committed (like any change: on moving, commit, flush or close).
  void append_blank();
  // Appends whole records at once (`records` holds n records of the table's record length, the delete flag
  // first): one write to the table, then every attached index brought up to date; positioned on the last one.
  // Gives the number appended.
  uint32_t append_records(std::string_view records);
  void delete_record();
  void recall();
  // Writes a changed record and updates the indexes now.
  void commit() {
    if (dirty_ || new_record_) write_back();
  }
  // Counts in the whole records that lie past the header's count (a run cut off between writing a record and
  // its count); gives how many. Needs exclusive use; the indexes are not rebuilt (pack or reindex next).
  uint32_t count_uncounted();
  // Removes the deleted records for good (and reclaims memo blocks), then rebuilds the indexes. Needs
  // exclusive use.
  void pack();
  // Removes every record; needs exclusive use.
  void zap();
  // Locks always succeed for the one program that has the table; they are real byte-range locks all the same.
  // On a shared open a lock that is taken also takes in what other programs wrote before it (the header's
  // count, the records, the index pages; the current record is read again unless it holds a change).
  bool lock_record(uint32_t recno = 0);
  bool lock_file();
  // On a shared open: what this area holds back is written, and the table's count and records and its
  // indexes are read again from the files, so that the next change goes on top of what other programs wrote.
  // Appends do this themselves. Nothing on an exclusive open.
  void refresh();
  void unlock();
  // Commits and writes everything to disk.
  void flush();

  // --- Filter, relations, scans --------------------------------------------------------------------------
  void set_filter(Condition filter);
  void clear_filter() { filter_ = {}; }
  const std::string& filter_text() const { return filter_.text; }
  // Adds a relation (up to eight): whenever this area moves, `key` is evaluated here and sought in the
  // child's controlling index (without an index: a numeric key is a record number).
  void set_relation(WorkArea& child, KeyExpr key);
  void clear_relations();
  int relation_count() const { return static_cast<int>(relations_.size()); }

  // Positions on the first record of the scope that meets its condition; found() tells. A miss leaves end of
  // file (for "next n" the last record looked at). continue_locate() goes on after the current record.
  bool locate(Scope scope);
  bool continue_locate();
  uint32_t count(const Scope& scope);
  std::vector<double> sum(const std::vector<KeyExpr>& values, const Scope& scope);

  // --- Copying -------------------------------------------------------------------------------------------
  // Writes the records of the scope into a new table (memo texts included); `fields` limits and orders the
  // fields (empty: all). Gives the number copied.
  uint32_t copy_to(std::string_view name, const Scope& scope = Scope::all(),
                   const std::vector<std::string>& fields = {});
  // Appends the records of another table, taking its fields of the same names (converted where types differ).
  // `cond` is evaluated here, on the record about to be appended; records it rejects are not added.
  uint32_t append_from(std::string_view name, const Condition& cond = {});
  // Appends one record per line of a fixed-column text file: each field cut from its columns, or, with no
  // columns given, the fields cut by their widths in order.
  uint32_t append_from_text(std::string_view name, const std::vector<TextColumn>& columns = {},
                            const Condition& cond = {});
  void copy_structure(std::string_view name, const std::vector<std::string>& fields = {});
  // A table of FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3 with one record per field.
  void copy_structure_extended(std::string_view name);

 private:
  friend class WorkAreas;
  // One part of a plain key: a character field's bytes, or a date field's (blanks for a date that is not
  // one).
  struct KeyPart {
    int offset = 0;
    int len = 0;
    bool date = false;
  };
  struct Order {
    std::shared_ptr<IndexFile> file;
    KeyExpr key;
    std::vector<KeyPart> parts;  // empty: the key is evaluated
  };
  struct Relation {
    WorkArea* child;
    KeyExpr key;
  };

  WorkArea(WorkAreas& owner, int number) : owner_(owner), number_(number) {}
  Settings& settings() const;
  void attach(std::shared_ptr<IndexFile> file, KeyExpr key);
  [[noreturn]] void no_field(int field) const;
  void require_open() const {
    if (!dbf_) no_table();
  }
  [[noreturn]] void no_table() const;
  void require_writable() const;
  void require_exclusive(const char* what) const;
  std::filesystem::path resolve(std::string_view name, std::string_view ext) const;

  void load(uint32_t recno) {
    if (recno >= 1 && recno <= dbf_->record_count()) {
      read_current(recno);
      recno_ = recno;
      eof_ = false;
      cur_key_valid_ = false;
    } else {
      load_phantom();
    }
  }
  void load_phantom();
  // The current record's bytes: where the table file's mapping holds them when it can (nothing held back),
  // else copied into rec_.
  void read_current(uint32_t recno) {
    if (const char* p = dbf_->in_place(recno)) {
      cur_ = p;
      cur_map_ = dbf_->map_id();
    } else {
      dbf_->read(recno, rec_.data());
      cur_ = rec_.data();
    }
  }
  const char* data() const {
    if (cur_ != rec_.data() && cur_map_ != dbf_->map_id()) read_again();
    return cur_;
  }
  void read_again() const;
  // The record buffer made the current record's bytes, to be changed.
  char* own_record() {
    if (cur_ != rec_.data()) {
      std::memcpy(rec_.data(), data(), rec_.size());
      cur_ = rec_.data();
    }
    return rec_.data();
  }
  // The steps of a pass in record order. With a table open, no index in control, no filter, deleted records
  // shown and no relations to follow, the next visible record is the next record.
  bool in_record_order() const;
  // From a record read in place (a stored record that holds no change: one changed, new or past the last is
  // in rec_) to the next one, when that lies in place too; false when it does not.
  bool step_in_place() {
    if (cur_ == rec_.data()) return false;
    const char* p = dbf_->next_in_place(recno_);
    if (p == nullptr) return false;
    cur_ = p;
    cur_map_ = dbf_->map_id();
    ++recno_;
    found_ = bof_ = cur_key_valid_ = false;
    return true;
  }
  // From a stored record that holds no change to the next one, when there is one; false when not.
  bool step_to_next_record() {
    if (dirty_ || new_record_ || eof_ || recno_ >= dbf_->record_count()) return false;
    found_ = false;
    bof_ = false;
    read_current(recno_ + 1);
    ++recno_;
    cur_key_valid_ = false;
    return true;
  }
  void skip_records(int64_t n);
  bool visible() {
    if (data()[0] == '*' && settings().deleted) return false;
    return filter_.empty() || holds(filter_);
  }
  void write_back();
  void begin_change();
  std::string eval_key(const Order& o) { return key_of(o, o.file->key_size(), o.file->key_decimals()); }
  std::string key_of(const Order& o, int size, int decimals);
  // The same into `k`, which keeps its storage from key to key.
  void key_into(const Order& o, int size, int decimals, std::string& k);
  std::vector<KeyPart> plain_key(const KeyExpr& key) const;
  Value eval(const KeyExpr& k);
  bool holds(const Condition& c);

  bool position_cursor();
  void load_at_cursor(IndexFile& x);
  template <class Move>
  bool find_visible(IndexFile& x, bool ok, Move move);
  bool step_forward();
  bool step_backward();
  bool first_visible();
  bool last_visible();
  void after_move() {
    if (!relations_.empty()) follow_relations();
  }
  void follow_relations();
  void seek_for_relation(const Value& key);

  template <class Visit>
  void scan(const Scope& scope, Visit visit);
  std::shared_ptr<IndexFile> build_index(const Order& o, const std::filesystem::path& path, bool unique);
  bool append_candidate(const Condition& cond, uint32_t& last);
  void end_appending(uint32_t last);

  WorkAreas& owner_;
  int number_;
  std::string alias_;
  std::shared_ptr<DbfFile> dbf_;
  bool exclusive_ = false;
  bool readonly_ = false;

  // The current record: cur_ points at its bytes, in rec_ or (read in place, see DbfFile::in_place) in the
  // table file's mapping cur_map_. rec_ holds every record that is changed or new. Mutable: the bytes of a
  // mapping that was renewed are read again by the const readers.
  mutable std::string rec_;
  mutable const char* cur_ = nullptr;
  mutable uint64_t cur_map_ = 0;
  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  bool dirty_ = false;
  bool new_record_ = false;  // appended, not yet in the file nor in the indexes
  std::vector<std::string> old_keys_;

  std::vector<Order> orders_;
  int order_ = 0;
  IndexFile::Cursor cursor_;
  std::string cur_key_;  // key of the current record in the controlling index
  bool cur_key_valid_ = false;

  Condition filter_;
  std::vector<Relation> relations_;
  Scope locate_;
  bool locate_active_ = false;
};

// Turns an index file's key text into an evaluator for the area it is opened in.
using KeyCompiler = std::function<KeyExpr(WorkArea& area, const std::string& text)>;

class WorkAreas {
 public:
  static constexpr int kMaxAreas = 250;

  // Names are resolved through `resolver`; without one, relative to the current directory.
  explicit WorkAreas(Settings& settings, Resolver resolver = {});
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  Settings& settings() const { return settings_; }
  void set_resolver(Resolver r) { resolver_ = std::move(r); }
  std::filesystem::path resolve(std::string_view name, std::string_view ext) const {
    return resolver_(name, ext);
  }
  void set_key_compiler(KeyCompiler c) { compiler_ = std::move(c); }
  const KeyCompiler& key_compiler() const { return compiler_; }

  // Area 1..250 (an Error otherwise).
  WorkArea& area(int n);
  WorkArea& current() { return *areas_[static_cast<size_t>(current_ - 1)]; }
  int current_number() const { return current_; }
  // Selects area n; 0 selects the first free area.
  WorkArea& select(int n);
  // Selects the area with this alias, or for a single letter A, B, C ... the area 1, 2, 3 ...
  WorkArea& select(std::string_view alias);
  // The area with this alias or letter; nullptr when there is none.
  WorkArea* find(std::string_view alias);
  void close_all();
  // refresh() in every area that has a table open shared: for a program that has just taken the lock that
  // orders its changes with other programs' (the company's status).
  void refresh_shared();
  // Writes the record changes every open table holds back (see DbfFile::write); next to nothing when none
  // does, so it can run before every wait for a key.
  void write_pending();
  // Raised whenever a table is opened or closed in any area, so that a caller holding resolved field slots
  // knows when to resolve them again.
  uint64_t generation() const { return generation_; }

  // True when some area of this program has the index file `path` open.
  bool index_open(const std::filesystem::path& path) const;

  // Called when a table is opened for exclusive use that has whole records past its header's count (a run
  // cut off between writing records and their count): readers do not see them; the reindex takes them back.
  using UncountedNotice = std::function<void(const std::filesystem::path& table, uint32_t records)>;
  // Gives the notice it replaces.
  UncountedNotice set_uncounted_notice(UncountedNotice notice) {
    return std::exchange(uncounted_notice_, std::move(notice));
  }

  // Creates an empty table (replacing one no program has open).
  void create(std::string_view name, std::vector<FieldDef> fields);
  // Creates a table from a structure-extended table (FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC).
  void create_from(std::string_view name, std::string_view structure);

  Date today() const { return settings_.today ? settings_.today() : system_today(); }

 private:
  friend class WorkArea;
  template <class T>
  struct Shared {
    std::weak_ptr<T> file;
    bool exclusive;
    bool writable;
  };
  std::shared_ptr<DbfFile> open_table(const std::filesystem::path& path, bool exclusive, bool writable);
  std::shared_ptr<IndexFile> open_index(const std::filesystem::path& path, bool exclusive, bool writable);
  // Opens of one file in several areas share one object (one record count, one page cache).
  template <class T, class OpenFn>
  std::shared_ptr<T> share(std::map<std::string, Shared<T>>& reg, const std::filesystem::path& path,
                           bool exclusive, bool writable, OpenFn open);
  // The table object of `path` when some area has it open.
  std::shared_ptr<DbfFile> open_already(const std::filesystem::path& path);
  void check_index_free(const std::filesystem::path& path);
  void register_index(const std::filesystem::path& path, const std::shared_ptr<IndexFile>& f, bool exclusive,
                      bool writable);

  Settings& settings_;
  Resolver resolver_;
  KeyCompiler compiler_;
  std::array<std::unique_ptr<WorkArea>, kMaxAreas> areas_;
  int current_ = 1;
  uint64_t generation_ = 0;
  std::map<std::string, Shared<DbfFile>> tables_;
  std::map<std::string, Shared<IndexFile>> indexes_;
  std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);  // some table holds changes back
  UncountedNotice uncounted_notice_;
};

inline bool WorkArea::in_record_order() const {
  return dbf_ && order_ == 0 && filter_.empty() && relations_.empty() && !owner_.settings_.deleted;
}

}  // namespace kestrel::db
