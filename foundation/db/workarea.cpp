// One work area: opening and closing its table, its index files and order, the record buffer with field
// reads and writes, the commit of a changed record to the table and its indexes, locks, and movement (top,
// bottom, skip, seek, the relations followed after each move).
#include "foundation/db/workarea.h"

#include <algorithm>
#include <cstring>

namespace kestrel::db {
namespace {

// Evaluators see their own area as the selected one.
class Selected {
 public:
  // Restores the earlier selection in the destructor, so it comes back when an evaluator throws
  // too, and nested evaluations unwind in the right order.
  Selected(int& current, int n) : current_(current), old_(current) { current_ = n; }
  ~Selected() { current_ = old_; }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  int& current_;
  int old_;
};

// Record r is locked by the one byte at kLockBase + r. The file lock takes kLockBase bytes from
// kLockBase on, so it collides with the record locks of other programs as long as record numbers
// stay below kLockBase.
constexpr uint64_t kLockBase = kLockRegion;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// WorkArea: opening

WorkArea::~WorkArea() {
  // close() rethrows a failed write, and an exception that leaves a destructor ends the program.
  try {
    close();
  } catch (const std::exception&) {
    // Nothing can be reported from here; the files stay as the last successful write left them.
  }
}

Settings& WorkArea::settings() const {
  return owner_.settings_;
}

std::filesystem::path WorkArea::resolve(std::string_view name, std::string_view ext) const {
  return owner_.resolve(name, ext);
}

void WorkArea::no_table() const {
  throw Error("work area " + std::to_string(number_) + " has no table open");
}

void WorkArea::require_writable() const {
  require_open();
  if (readonly_) throw Error(alias_ + ": table is open read-only");
}

void WorkArea::require_exclusive(const char* what) const {
  // The checks build on each other: exclusive use implies writable, and writable implies an open
  // table. A caller needs only the strictest one.
  require_writable();
  if (!exclusive_) throw Error(alias_ + ": " + what + " needs exclusive use of the table");
}

const std::filesystem::path& WorkArea::path() const {
  require_open();
  return dbf_->path();
}

void WorkArea::open(std::string_view name, const OpenOptions& options) {
  std::filesystem::path p = resolve(name, "DBF");
  std::string alias = options.alias.empty() ? upper(p.stem().string()) : upper(options.alias);
  // The path and alias are worked out first because close() clears alias_. The old table is gone
  // from here on, so an open that fails below leaves the area empty.
  close();
  WorkArea* other = owner_.find(alias);
  // The last test compares the alias itself, so an area that find() returned for another reason
  // does not count as a conflict.
  if (other && other != this && other->used() && iequals(other->alias(), alias))
    throw Error("alias " + alias + " is already in use in work area " + std::to_string(other->number()));
  bool excl = options.exclusive.value_or(settings().exclusive);
  dbf_ = owner_.open_table(p, excl, !options.readonly);
  alias_ = alias;
  ++owner_.generation_;
  exclusive_ = excl;
  readonly_ = options.readonly;
  // The buffer holds one whole record, with the delete flag in byte 0 and the fields at their
  // offsets after it.
  rec_.assign(static_cast<size_t>(dbf_->record_length()), ' ');
  cur_ = rec_.data();
  go_top();
}

void WorkArea::close() {
  if (!dbf_) return;
  // A failure to write is kept until the area has been emptied and is then rethrown. The caller
  // hears of it, yet the area is in the same closed state as after a clean close.
  std::exception_ptr failure;
  try {
    // The order matters: the commit changes both the table and the indexes, so their pending pages
    // can be written only after it.
    commit();
    dbf_->write_pending();
    for (Order& o : orders_) o.file->flush();
  } catch (...) {
    failure = std::current_exception();
    // The record number taken by append_blank() was never filled, so the reservation is given
    // back.
    if (new_record_) dbf_->cancel_reservation();
  }
  orders_.clear();
  order_ = 0;
  relations_.clear();
  filter_ = {};
  locate_active_ = false;
  dbf_.reset();
  ++owner_.generation_;
  alias_.clear();
  rec_.clear();
  cur_ = rec_.data();
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = dirty_ = new_record_ = false;
  cur_key_valid_ = false;
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------------------
// Indexes

void WorkArea::open_index(std::string_view name, KeyExpr key) {
  require_open();
  attach(owner_.open_index(resolve(name, "NTX"), exclusive_, !readonly_), std::move(key));
}

void WorkArea::open_index(std::string_view name) {
  require_open();
  // Checked before the file is opened, since without a compiler the stored key text is of no use.
  if (!owner_.compiler_) throw Error("no key compiler to read the key of index " + std::string(name));
  std::shared_ptr<IndexFile> f = owner_.open_index(resolve(name, "NTX"), exclusive_, !readonly_);
  KeyExpr key = owner_.compiler_(*this, f->key_text());
  // The text is taken from the file, so plain_key() later examines the very key that the index was
  // built with.
  key.text = f->key_text();
  attach(std::move(f), std::move(key));
}

void WorkArea::attach(std::shared_ptr<IndexFile> file, KeyExpr key) {
  // A change still pending holds old keys only for the indexes attached when it began. Adding one
  // now would make write_back() read past the end of old_keys_.
  commit();
  Order o{std::move(file), std::move(key), {}};
  if (o.key.text.empty()) o.key.text = o.file->key_text();
  o.parts = plain_key(o.key);
  if (!o.key.eval)
    throw Error(o.file->path().string() + ": no key evaluator for \"" + o.file->key_text() + "\"");
  orders_.push_back(std::move(o));
  cur_key_valid_ = false;
  // The first index takes control and moves to its top. Further ones leave the order and the
  // position alone, but are kept up to date by later commits.
  if (orders_.size() == 1) {
    order_ = 1;
    go_top();
  }
}

const std::string& WorkArea::index_key_text(int order) const {
  // Orders are numbered from 1, and 0 stands for record order, which has no key text.
  if (order < 1 || order > index_count()) throw Error(alias_ + ": no index " + std::to_string(order));
  return orders_[static_cast<size_t>(order - 1)].key.text;
}

const std::filesystem::path& WorkArea::index_path(int order) const {
  if (order < 1 || order > index_count()) throw Error(alias_ + ": no index " + std::to_string(order));
  return orders_[static_cast<size_t>(order - 1)].file->path();
}

void WorkArea::close_indexes() {
  require_open();
  // The pending change must reach the indexes while they are still attached, or their entries
  // would no longer match the table.
  commit();
  for (Order& o : orders_) o.file->flush();
  orders_.clear();
  order_ = 0;
  cur_key_valid_ = false;
}

void WorkArea::set_order(int order) {
  require_open();
  if (order < 0 || order > index_count()) throw Error(alias_ + ": no index " + std::to_string(order));
  commit();
  order_ = order;
  cur_key_valid_ = false;
  // No index should match this version, so the cursor counts as stale and the next move seeks the
  // current record in the new index instead of using a place in the old one.
  cursor_.version = ~0ull;
}

std::shared_ptr<IndexFile> WorkArea::build_index(const Order& o, const std::filesystem::path& p,
                                                 bool unique) {
  // An attached index keeps its key size when rebuilt; a new one has no file yet and gets its size
  // below. Loading records moves the pointer, so both callers finish with go_top().
  int size = o.file ? o.file->key_size() : 0, dec = o.file ? o.file->key_decimals() : 0;
  if (!o.file) {
    // The key's type and width come from evaluating it on the first record (or an empty one).
    if (lastrec() > 0)
      load(1);
    else
      load_phantom();
    Value v = eval(o.key);
    switch (v.type()) {
      case Type::kChar:
      case Type::kMemo:
        size = static_cast<int>(v.str().size());
        break;
      case Type::kNum:
        // A number that carries no width gets 10 positions, and one without decimals gets 0. A
        // width of 8 with 2 decimals is taken as it is.
        size = v.width() > 0 ? v.width() : 10;
        dec = v.decimals() > 0 ? v.decimals() : 0;
        break;
      case Type::kDate:
        size = 8;
        break;
      case Type::kLogical:
        size = 1;
        break;
      case Type::kNil:
        throw Error(p.string() + ": index key \"" + o.key.text + "\" gives no value");
    }
  }
  IndexFile::Builder b(size, dec, o.key.text, unique);
  uint32_t n = lastrec();
  std::string k;  // each record's key, in the same storage
  for (uint32_t r = 1; r <= n;) {
    load(r);
    key_into(o, size, dec, k);
    if (eof_) break;
    b.add(k, recno_);
    // Taking the larger of the two makes the loop advance past the record that load() really
    // reached, so no record is added twice.
    r = std::max(r, recno_) + 1;
  }
  return b.finish(p, exclusive_ ? Share::kExclusive : Share::kShared, settings().index_cache_pages);
}

void WorkArea::create_index(std::string_view name, KeyExpr key, bool unique) {
  require_writable();
  commit();
  std::filesystem::path p = resolve(name, "NTX");
  // Only one index stays attached after this call: the new one, in control as order 1. If the
  // build fails, the area is left with none.
  close_indexes();
  owner_.check_index_free(p);
  Order o{nullptr, std::move(key), {}};
  o.parts = plain_key(o.key);
  o.file = build_index(o, p, unique);
  owner_.register_index(p, o.file, exclusive_, true);
  orders_.push_back(std::move(o));
  order_ = 1;
  go_top();
}

void WorkArea::reindex() {
  require_exclusive("reindex");
  commit();
  for (Order& o : orders_) {
    std::shared_ptr<IndexFile> fresh = build_index(o, o.file->path(), o.file->unique());
    // The new contents move into the existing object, so anyone who shares this IndexFile sees the
    // rebuilt index and no pointer has to be exchanged.
    o.file->adopt(std::move(*fresh));
  }
  cur_key_valid_ = false;
  go_top();
}

// ---------------------------------------------------------------------------------------------------------
// Records and evaluation

uint32_t WorkArea::lastrec() const {
  if (!dbf_) return 0;
  // An appended record that is not yet written counts as the last one under its reserved number.
  return new_record_ ? recno_ : dbf_->record_count();
}

void WorkArea::load_phantom() {
  // End of file is a blank record one past the last: in a table of 3039 records recno_ becomes
  // 3040. Field reads then give blanks, and put() refuses to write because eof_ is set.
  std::fill(rec_.begin(), rec_.end(), ' ');
  cur_ = rec_.data();
  recno_ = dbf_->record_count() + 1;
  eof_ = true;
  cur_key_valid_ = false;
}

Value WorkArea::eval(const KeyExpr& k) {
  Selected s(owner_.current_, number_);
  return k.eval();
}

bool WorkArea::holds(const Condition& c) {
  // An empty condition holds for every record, so callers need not test for one.
  if (c.empty()) return true;
  Selected s(owner_.current_, number_);
  return c.eval();
}

// The key of the current record: built from the record's bytes for a plain key, else evaluated.
std::string WorkArea::key_of(const Order& o, int size, int decimals) {
  std::string k;
  k.reserve(static_cast<size_t>(size));
  key_into(o, size, decimals, k);
  return k;
}

void WorkArea::key_into(const Order& o, int size, int decimals, std::string& k) {
  // Both ways must give the same bytes for the same record, since index entries are found and
  // removed by comparing them. Hence an empty date becomes eight blanks and the result is padded
  // or cut to the key size.
  if (o.parts.empty()) {
    k = key_bytes(eval(o.key), size, decimals);
    return;
  }
  k.clear();
  for (const KeyPart& p : o.parts) {
    const char* at = data() + p.offset;
    if (p.date && Date::from_dtos(std::string_view(at, 8)).empty())
      k.append(8, ' ');
    else
      k.append(at, static_cast<size_t>(p.len));
  }
  k.resize(static_cast<size_t>(size), ' ');
}

// The parts of a compiled key text of the form "A+DTOS(B)+C" where A and C name character fields of this
// table and B a date field (spaces allowed, names case-blind); none for a text of any other form.
std::vector<WorkArea::KeyPart> WorkArea::plain_key(const KeyExpr& key) const {
  // Only a compiled key is known to do what its text says. With an evaluator handed in by the
  // caller, the text may differ from it, so the key is always evaluated.
  if (!key.compiled) return {};
  const auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  const auto is_name = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
  };
  std::vector<KeyPart> parts;
  std::string_view rest = key.text;
  while (true) {
    const size_t plus = rest.find('+');
    std::string_view term = trim(rest.substr(0, plus));
    bool date = false;
    if (term.size() > 5 && iequals(term.substr(0, 5), "DTOS(") && term.back() == ')') {
      // Drops the five characters of "DTOS(" and the closing bracket: "DTOS(BORN)" has 10
      // characters, so 4 are kept from position 5, which gives "BORN".
      term = trim(term.substr(5, term.size() - 6));
      date = true;
    }
    // One term that does not fit sends the whole key to the evaluator. An empty term, a quoted
    // text or another function fails here.
    if (!is_name(term)) return {};
    const int i = dbf_->field_index(term);
    if (i < 0) return {};
    const FieldDef& f = dbf_->fields()[static_cast<size_t>(i)];
    // A date field must stand inside DTOS and a character field outside it; in other combinations
    // the stored bytes need not equal the evaluated key.
    if (f.type != (date ? 'D' : 'C')) return {};
    parts.push_back({f.offset, f.len, date});
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  return parts;
}

void WorkArea::begin_change() {
  // Only the first change to a record takes the old keys. Later ones would see a key already
  // altered, and write_back() would then fail to remove the entry that is really in the index.
  if (dirty_) return;
  if (!new_record_) {
    old_keys_.resize(orders_.size());
    for (size_t i = 0; i < orders_.size(); ++i) old_keys_[i] = eval_key(orders_[i]);
  }
  // Reads go through cur_, which need not point at rec_, while changes are made in rec_. The
  // record has to be in the buffer before a caller overwrites part of it.
  own_record();
  dirty_ = true;
}

void WorkArea::write_back() {
  // The table is written before the indexes, so a new entry does not point to a record that is not
  // there yet.
  if (new_record_)
    dbf_->append_reserved(recno_, rec_.data());
  else
    dbf_->write(recno_, rec_.data());
  for (size_t i = 0; i < orders_.size(); ++i) {
    Order& o = orders_[i];
    std::string k = eval_key(o);
    if (new_record_) {
      // A new record has no old entry to remove. For an existing one the index is touched only
      // when the key differs: changing "100250" to "900251" is one removal and one insertion.
      o.file->insert(k, recno_);
    } else if (k != old_keys_[i]) {
      o.file->remove(old_keys_[i], recno_);
      o.file->insert(k, recno_);
    }
    if (static_cast<int>(i) == order_ - 1) {
      cur_key_ = std::move(k);
      cur_key_valid_ = true;
    }
  }
  // Cleared last, so when a write throws the record still counts as changed.
  dirty_ = new_record_ = false;
}

// The record buffer holds a record that an append from another file would add: the condition sees it as the
// record after the last, and when it holds the record is appended and indexed.
bool WorkArea::append_candidate(const Condition& cond, uint32_t& last) {
  cur_ = rec_.data();
  // A provisional number for the condition to see; append() gives the real one. When the condition
  // fails, `last` keeps its value and the table is unchanged.
  recno_ = dbf_->record_count() + 1;
  eof_ = false;
  if (!holds(cond)) return false;
  last = recno_ = dbf_->append(rec_.data());
  for (Order& o : orders_) o.file->insert(eval_key(o), recno_);
  return true;
}

uint32_t WorkArea::append_records(std::string_view records) {
  require_writable();
  commit();
  // In shared use other programs may have appended meanwhile, so the record count is renewed
  // before numbers are given out.
  if (!exclusive_) refresh();
  const size_t rl = rec_.size();
  // The text must be a whole number of records. With 37 bytes each, 111 bytes are 3 records;
  // appended to a table of 3000 they become 3001 to 3003, and the pointer ends on 3003.
  if (rl == 0 || records.size() % rl != 0) throw Error(alias_ + ": appended records of the wrong length");
  const auto n = static_cast<uint32_t>(records.size() / rl);
  if (n == 0) return 0;
  const uint32_t first = dbf_->append_many(records.data(), n);
  eof_ = false;
  cur_ = rec_.data();
  for (uint32_t i = 0; i < n; ++i) {
    // Every record passes through the buffer as the current one, because key evaluators read their
    // fields from there.
    std::memcpy(rec_.data(), records.data() + i * rl, rl);
    recno_ = first + i;
    for (Order& o : orders_) o.file->insert(eval_key(o), recno_);
  }
  end_appending(first + n - 1);
  return n;
}

// Leaves the pointer on the last record appended (end of file when there was none).
void WorkArea::end_appending(uint32_t last) {
  load(last);
  bof_ = false;
  after_move();
}

const std::vector<FieldDef>& WorkArea::fields() const {
  require_open();
  return dbf_->fields();
}

int WorkArea::field_index(std::string_view name) const {
  require_open();
  return dbf_->field_index(name);
}

std::string_view WorkArea::raw(int field) const {
  const FieldDef& f = fields().at(static_cast<size_t>(field));
  // A view of the current record's bytes, not a copy: it holds only until the pointer moves or the
  // record changes.
  return std::string_view(data() + f.offset, static_cast<size_t>(f.len));
}

void WorkArea::read_again() const {
  // A renewed mapping: the record as the table holds it now, or blanks when it is gone (pack, zap).
  if (recno_ >= 1 && recno_ <= dbf_->record_count())
    dbf_->read(recno_, rec_.data());
  else
    std::fill(rec_.begin(), rec_.end(), ' ');
  cur_ = rec_.data();
}

std::string_view WorkArea::stored_records() {
  require_open();
  // Commits first, so that the view includes a change still held in the record buffer.
  commit();
  return dbf_->stored_records();
}

void WorkArea::no_field(int field) const {
  require_open();
  // Field indexes start at 0 in the code and at 1 in messages.
  throw Error(alias_ + ": no field " + std::to_string(field + 1));
}

Value WorkArea::get(int field) const {
  return this->field(field).value();
}

Value WorkArea::get(std::string_view name) const {
  int i = field_index(name);
  if (i < 0) throw Error(alias_ + ": no field " + upper(name));
  return get(i);
}

void WorkArea::read_record(uint32_t recno, char* out) {
  require_open();
  commit();
  if (recno < 1 || recno > dbf_->record_count()) throw Error(alias_ + ": no record " + std::to_string(recno));
  dbf_->read(recno, out);
}

void WorkArea::put(int field, const Value& v) {
  require_writable();
  if (field < 0 || field >= field_count()) throw Error(alias_ + ": no field " + std::to_string(field + 1));
  if (eof_) throw Error(alias_ + ": no current record to change (end of file)");
  const FieldDef& f = dbf_->fields()[static_cast<size_t>(field)];
  char bytes[256];  // wider than any field
  // Encodes into a separate buffer before begin_change(), so a value that cannot be encoded leaves
  // the record unchanged and not marked as changed.
  encode_field(f, v, bytes, dbf_->memo());
  begin_change();
  std::memcpy(rec_.data() + f.offset, bytes, static_cast<size_t>(f.len));
}

void WorkArea::put_bytes(int field, std::string_view bytes) {
  require_writable();
  if (field < 0 || field >= field_count()) throw Error(alias_ + ": no field " + std::to_string(field + 1));
  if (eof_) throw Error(alias_ + ": no current record to change (end of file)");
  const FieldDef& f = dbf_->fields()[static_cast<size_t>(field)];
  // A memo field holds a reference into the memo file, not the text, so raw bytes are not accepted
  // for it.
  if (f.type == 'M' || bytes.size() != static_cast<size_t>(f.len))
    throw Error(alias_ + ": field " + f.name + " cannot take " + std::to_string(bytes.size()) + " bytes");
  begin_change();
  std::memcpy(rec_.data() + f.offset, bytes.data(), bytes.size());
}

void WorkArea::put_record(std::string_view bytes) {
  require_writable();
  if (eof_) throw Error(alias_ + ": no current record to change (end of file)");
  // The length is compared first, which makes it certain that bytes[0] exists when the delete flag
  // is tested.
  if (bytes.size() != rec_.size() || (bytes[0] != ' ' && bytes[0] != '*'))
    throw Error(alias_ + ": a record of " + std::to_string(rec_.size()) +
                " bytes with a delete flag cannot take " + std::to_string(bytes.size()) + " bytes");
  const char* now = data();
  // An identical record is not marked as changed, so nothing is written and no key is computed.
  if (std::memcmp(now, bytes.data(), bytes.size()) == 0) return;
  for (const FieldDef& f : dbf_->fields()) {
    // A memo field may be passed along only with the 10 reference bytes it already has. The check
    // runs before begin_change(), so a refusal leaves the record as it was.
    if (f.type == 'M' && std::memcmp(now + f.offset, bytes.data() + f.offset, 10) != 0)
      throw Error(alias_ + ": field " + f.name + " cannot take bytes");
  }
  begin_change();
  std::memcpy(rec_.data(), bytes.data(), bytes.size());
}

void WorkArea::put_records(uint32_t first, std::string_view records) {
  require_exclusive("writing records as a run");
  // A run goes straight to the table without updating any index, so none may be attached.
  if (!orders_.empty()) throw Error(alias_ + ": records written as a run with indexes attached");
  const size_t rl = rec_.size();
  if (rl == 0 || records.size() % rl != 0) throw Error(alias_ + ": records of the wrong length");
  const auto n = static_cast<uint32_t>(records.size() / rl);
  if (n == 0) return;
  for (const FieldDef& f : dbf_->fields())
    if (f.type == 'M') throw Error(alias_ + ": records with memo fields written as a run");
  // A pending change written after the run could overwrite one of its records with older bytes.
  commit();
  dbf_->write_run(first, records.data(), n);
  // Ends on the last record written: 5 records from number 11 on leave the pointer at 15.
  go_to(first + n - 1);
}

void WorkArea::put(std::string_view name, const Value& v) {
  int i = field_index(name);
  if (i < 0) throw Error(alias_ + ": no field " + upper(name));
  put(i, v);
}

void WorkArea::append_blank() {
  require_writable();
  commit();
  if (!exclusive_) refresh();
  // reserve() gets a way to commit this area, so the table can have the reserved record written
  // when it needs to.
  recno_ = dbf_->reserve([this] { commit(); });
  std::fill(rec_.begin(), rec_.end(), ' ');
  cur_ = rec_.data();
  eof_ = bof_ = found_ = false;
  // The record is new but not dirty: it has its number and blank contents, and begin_change()
  // skips the old keys because no index knows it yet.
  new_record_ = true;
  dirty_ = false;
  cur_key_valid_ = false;
  after_move();
}

void WorkArea::delete_record() {
  require_writable();
  if (eof_) return;
  begin_change();
  // Deletion only sets the flag in byte 0. The record keeps its number and its index entries until
  // pack(), so recall() can undo it by restoring the blank.
  rec_[0] = '*';
  commit();
}

void WorkArea::recall() {
  require_writable();
  if (eof_) return;
  begin_change();
  rec_[0] = ' ';
  commit();
}

uint32_t WorkArea::count_uncounted() {
  require_exclusive("count the records past the header");
  commit();
  const uint32_t n = dbf_->count_uncounted();
  // The pointer moves only when records were gained, since the old end of file is then no longer
  // the end.
  if (n > 0) go_top();
  return n;
}

void WorkArea::pack() {
  require_exclusive("pack");
  commit();
  // The loop below reads records back from the table, so held-back writes have to reach it first.
  dbf_->write_pending();
  DbfWriter w(dbf_->path(), dbf_->fields(), owner_.today(), true);
  std::string buf(rec_.size(), ' ');
  const auto& fs = dbf_->fields();
  for (uint32_t r = 1; r <= dbf_->record_count(); ++r) {
    dbf_->read(r, buf.data());
    if (buf[0] == '*') continue;
    for (const FieldDef& f : fs) {
      if (f.type != 'M') continue;
      std::string_view raw = std::string_view(buf).substr(static_cast<size_t>(f.offset), 10);
      // Each memo text is copied into the new memo file and gets a new reference there. The old 10
      // bytes would point into a file that is about to be replaced.
      std::string block = w.add_memo(decode_field(f, raw, dbf_->memo()).str());
      std::memcpy(buf.data() + f.offset, block.data(), 10);
    }
    w.add(buf.data());
  }
  w.commit();
  // The new files are taken over before the indexes are rebuilt, because reindex() reads records
  // through dbf_. The rebuild is needed since each removed record shifts the numbers after it:
  // with record 7 gone, record 8 becomes 7.
  dbf_->adopt(w.take_file(), w.take_memo());
  reindex();
}

void WorkArea::zap() {
  require_exclusive("zap");
  commit();
  dbf_->write_pending();
  // The same replacement as in pack(), with no record added: the table keeps its fields and the
  // rebuilt indexes are empty.
  DbfWriter w(dbf_->path(), dbf_->fields(), owner_.today(), true);
  w.commit();
  dbf_->adopt(w.take_file(), w.take_memo());
  reindex();
}

bool WorkArea::lock_record(uint32_t recno) {
  require_open();
  // Record number 0 stands for the current record.
  if (recno == 0) recno = recno_;
  if (!dbf_->file().lock_range(kLockBase + recno, 1)) return false;
  // Data is renewed after the lock is held, not before, or another program could still change the
  // record between the two steps.
  refresh();
  return true;
}

bool WorkArea::lock_file() {
  require_open();
  if (!dbf_->file().lock_range(kLockBase, kLockBase)) return false;
  refresh();
  return true;
}

void WorkArea::refresh() {
  if (!used() || exclusive_) return;
  // A pending change is written first, because loading the record again below would overwrite it
  // in the buffer.
  commit();
  dbf_->refresh();
  for (Order& o : orders_) o.file->refresh();
  cur_key_valid_ = false;
  if (!eof_ && recno_ >= 1 && recno_ <= dbf_->record_count()) load(recno_);
}

void WorkArea::unlock() {
  require_open();
  // Another program that takes the lock next reads the file: it must hold what this one wrote.
  dbf_->write_pending();
  dbf_->file().unlock_range(kLockBase, 0);
}

void WorkArea::flush() {
  require_open();
  commit();
  // The table goes to disk before the indexes, and both only after the commit has handed them the
  // last change.
  dbf_->write_pending();
  if (!readonly_) dbf_->sync();
  for (Order& o : orders_)
    if (!readonly_) o.file->sync();
}

// ---------------------------------------------------------------------------------------------------------
// Movement

bool WorkArea::position_cursor() {
  IndexFile& x = *orders_[static_cast<size_t>(order_ - 1)].file;
  // Stepping through an index usually finds the cursor already on the current record, which saves
  // a new search.
  if (x.valid(cursor_) && x.recno(cursor_) == recno_) return true;
  if (!cur_key_valid_) {
    cur_key_ = eval_key(orders_[static_cast<size_t>(order_ - 1)]);
    cur_key_valid_ = true;
  }
  // seek() can also stop at a later entry when the wanted one is missing, so the number and key
  // are compared too. On false the cursor may still be valid and mark the place where the record
  // would be.
  return x.seek(cursor_, cur_key_, recno_) && x.recno(cursor_) == recno_ && x.key(cursor_) == cur_key_;
}

void WorkArea::load_at_cursor(IndexFile& x) {
  uint32_t r = x.recno(cursor_);
  // An entry outside the table means that the index does not belong to this state of the table;
  // going on would load a wrong or missing record.
  if (r == 0 || r > dbf_->record_count())
    throw OpenError(x.path(), "refers to record " + std::to_string(r) + " of a table of " +
                                  std::to_string(dbf_->record_count()));
  load(r);
  cur_key_ = x.key(cursor_);
  cur_key_valid_ = true;
}

template <class Move>
bool WorkArea::find_visible(IndexFile& x, bool ok, Move move) {
  // `ok` tells whether the cursor already stands on an entry, so that one is tested before the
  // first move. On false the last hidden record is still loaded, and the caller has to settle the
  // position.
  for (; ok; ok = move()) {
    load_at_cursor(x);
    if (visible()) return true;
  }
  return false;
}

bool WorkArea::step_forward() {
  if (order_ == 0) {
    // At end of file recno_ is already one past the last record, so the loop does not run and the
    // blank record is loaded again.
    for (uint32_t r = recno_ + 1; r <= dbf_->record_count(); ++r) {
      load(r);
      if (visible()) return true;
    }
  } else {
    IndexFile& x = *orders_[static_cast<size_t>(order_ - 1)].file;
    // When the current record is not in the index (a unique index), the cursor already stands on the next.
    bool ok = position_cursor() ? x.next(cursor_) : x.valid(cursor_);
    if (find_visible(x, ok, [&] { return x.next(cursor_); })) return true;
  }
  load_phantom();
  return false;
}

bool WorkArea::step_backward() {
  // Going back from end of file means going to the last visible record, not to the one before it.
  if (eof_) return last_visible();
  if (order_ == 0) {
    for (uint32_t r = recno_; r > 1;) {
      // Record 1 has nothing before it, so the result is false. Hidden records may have been
      // loaded on the way, which is why skip_records() then looks for the first visible one.
      load(--r);
      if (visible()) return true;
    }
    return false;
  }
  IndexFile& x = *orders_[static_cast<size_t>(order_ - 1)].file;
  // When the record is missing from the index, the cursor stands on the entry after its place, so
  // prev() still gives the right neighbour. With no such entry, the record belongs after the end
  // and the last entry is the one before it.
  bool ok = position_cursor() || x.valid(cursor_) ? x.prev(cursor_) : x.last(cursor_);
  return find_visible(x, ok, [&] { return x.prev(cursor_); });
}

bool WorkArea::first_visible() {
  if (order_ == 0) {
    for (uint32_t r = 1; r <= dbf_->record_count(); ++r) {
      load(r);
      if (visible()) return true;
    }
  } else {
    IndexFile& x = *orders_[static_cast<size_t>(order_ - 1)].file;
    if (find_visible(x, x.first(cursor_), [&] { return x.next(cursor_); })) return true;
  }
  load_phantom();
  return false;
}

bool WorkArea::last_visible() {
  if (order_ == 0) {
    for (uint32_t r = dbf_->record_count(); r >= 1; --r) {
      load(r);
      if (visible()) return true;
    }
  } else {
    IndexFile& x = *orders_[static_cast<size_t>(order_ - 1)].file;
    if (find_visible(x, x.last(cursor_), [&] { return x.prev(cursor_); })) return true;
  }
  load_phantom();
  return false;
}

void WorkArea::go_top() {
  require_open();
  commit();
  found_ = false;
  // With nothing visible, both bof_ and eof_ are set: first_visible() has loaded the blank record.
  bof_ = !first_visible();
  after_move();
}

void WorkArea::go_bottom() {
  require_open();
  commit();
  found_ = false;
  bof_ = !last_visible();
  after_move();
}

void WorkArea::go_to(uint32_t recno) {
  require_open();
  commit();
  found_ = false;
  // Loads the record by number without asking visible(), so a record that moves by skip would pass
  // over can still be reached directly.
  load(recno);
  bof_ = lastrec() == 0;
  after_move();
}

void WorkArea::skip_records(int64_t n) {
  require_open();
  commit();
  found_ = false;
  if (n == 0) {
    if (!eof_) load(recno_);
    after_move();
    return;
  }
  bof_ = false;
  // Forward moves stop at end of file: from record 4 of 6, a skip of 5 visits 5 and 6 and ends on
  // the blank record 7.
  for (int64_t i = 0; i < n && !eof_; ++i) step_forward();
  for (int64_t i = 0; i < -n; ++i) {
    // Running off the front lands on the first visible record with bof_ set. In record order, a
    // skip of -5 from record 2 ends on record 1.
    if (!step_backward()) {
      first_visible();
      bof_ = true;
      break;
    }
  }
  after_move();
}

bool WorkArea::seek(const Value& key, std::optional<bool> soft) {
  require_open();
  commit();
  if (order_ == 0) throw Error(alias_ + ": seek needs an index in control");
  Order& o = orders_[static_cast<size_t>(order_ - 1)];
  IndexFile& x = *o.file;
  size_t ks = static_cast<size_t>(x.key_size());
  std::string t;
  bool impossible = false;  // exact match asked for a text longer than the key
  switch (key.type()) {
    case Type::kChar:
    case Type::kMemo:
      t = key.str();
      if (settings().exact) {
        // With a key size of 6, the text "1000071" would be cut to "100007" and seem to match that
        // key. The flag prevents this but still lets the search find a place for a soft seek.
        // Extra blanks do no harm.
        if (t.size() > ks && t.find_first_not_of(' ', ks) != std::string::npos) impossible = true;
        // With exact set, the text is padded to the full key, so "10" no longer matches "100000".
        // Without it the text stays short and the comparison below covers only its own length.
        t.resize(ks, ' ');
      } else if (t.size() > ks) {
        t.resize(ks);
      }
      break;
    case Type::kNum:
      t = key_bytes(key, x.key_size(), x.key_decimals());
      break;
    case Type::kDate:
      t = key.date().dtos();
      break;
    case Type::kLogical:
      t = key.logical() ? "T" : "F";
      break;
    case Type::kNil:
      throw Error(alias_ + ": seek of an empty value");
  }
  if (t.size() > ks) t.resize(ks);
  found_ = false;
  bof_ = false;
  if (find_visible(x, x.seek(cursor_, t, 0), [&] { return x.next(cursor_); })) {
    // The search stops at the first entry not below the text, and hidden records push it further
    // on, so the start of the key has to be compared again here.
    found_ = !impossible && std::string_view(cur_key_).substr(0, t.size()) == t;
    // A soft seek stays on the next higher key with found_ false; otherwise a miss goes to end of
    // file.
    if (!found_ && !soft.value_or(settings().softseek)) load_phantom();
  } else {
    load_phantom();
  }
  after_move();
  return found_;
}

void WorkArea::follow_relations() {
  for (Relation& r : relations_) {
    if (!r.child->used()) continue;
    if (eof_) {
      // The child's own pending change has to be written before the blank record takes over its
      // buffer.
      r.child->commit();
      r.child->load_phantom();
      r.child->found_ = false;
      r.child->after_move();
    } else {
      // The key is evaluated with this area selected, so its field names refer to the parent.
      // after_move() in the child passes the move on to its own relations.
      r.child->seek_for_relation(eval(r.key));
    }
  }
}

void WorkArea::seek_for_relation(const Value& key) {
  if (order_ > 0) {
    // Soft seek is turned off whatever the setting says, so a parent without a match shows blank
    // child fields and not those of a neighbour.
    seek(key, false);
  } else if (key.is_num()) {
    // The fraction is dropped, so 12.7 goes to record 12. Zero and negative numbers become 0,
    // since a negative value does not fit an unsigned record number.
    go_to(key.num() > 0 ? static_cast<uint32_t>(key.num()) : 0);
  } else {
    throw Error(alias_ + ": a relation into a table without an index needs a record number");
  }
}

}  // namespace kestrel::db
