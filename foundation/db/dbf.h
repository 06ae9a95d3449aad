// Table files (.DBF, dBASE III, version 0x03 or 0x83 with a .DBT memo file): header, field descriptors,
// fixed-length records with a delete flag, 0x1A after the last record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/db/dbt.h"
#include "foundation/db/fileio.h"
#include "foundation/value/value.h"

namespace kestrel::db {

// How EMPTY() of a field in place is told, decided once per field of a table (FieldDef::kind) instead of at
// every record: a text of two to eight bytes that ends eight bytes or more into its record (`offset` is where
// it starts, the delete flag being byte 0), so that one word read back from its end stays in the record; any
// other text of two bytes or more; a one-byte text; a date of eight bytes; a logical of a byte or more;
// anything else (numbers, memos, fields of other widths). kUnset: from the field's type and width when asked.
enum class FieldKind : uint8_t { kUnset, kShortText, kText, kFlag, kDate, kLogical, kOther };
constexpr FieldKind kind_of(char type, size_t width, size_t offset = 0) {
  switch (type) {
    case 'C':
      if (width >= 2 && width <= 8 && offset + width >= 8) return FieldKind::kShortText;
      return width >= 2 ? FieldKind::kText : width == 1 ? FieldKind::kFlag : FieldKind::kOther;
    case 'D':
      return width == 8 ? FieldKind::kDate : FieldKind::kOther;
    case 'L':
      return width >= 1 ? FieldKind::kLogical : FieldKind::kOther;
    default:
      return FieldKind::kOther;
  }
}

// One field of a table. Types: 'C' character, 'N' numeric, 'D' date (8), 'L' logical (1), 'M' memo (10).
struct FieldDef {
  std::string name;  // at most 10 characters; stored upper case
  char type = 'C';
  int len = 0;
  int dec = 0;
  int offset = 0;  // byte offset within the record (the delete flag is byte 0); set by the table
  FieldKind kind = FieldKind::kUnset;  // kind_of(type, len, offset); set by the table (set_kind)
  uint8_t tail_shift = 0;  // kShortText: the bits of the word ending with the field that lie before it

  bool operator==(const FieldDef& o) const {
    return name == o.name && type == o.type && len == o.len && dec == o.dec;
  }
};

// Decides the field's kind (and what its test needs) from its type, width and offset.
inline void set_kind(FieldDef& f) {
  f.kind = kind_of(f.type, static_cast<size_t>(f.len), static_cast<size_t>(f.offset));
  f.tail_shift = f.kind == FieldKind::kShortText ? static_cast<uint8_t>(8 * (8 - f.len)) : 0;
}

// Checks a field list for a new table (names, types, widths, no duplicates), upper-cases the names, fixes
// the widths of D, L and M fields and sets the offsets. Throws Error naming the faulty field.
std::vector<FieldDef> checked_fields(std::vector<FieldDef> fields);

// EMPTY() of a one-byte text (a flag, which may go either way from record to record), without a branch on
// its byte: a blank, tab, CR or LF.
inline bool blank_flag(char b) {
  const unsigned c = static_cast<unsigned char>(b);
  return ((0x100002600ull >> (c & 63)) & 1) & (c <= ' ');
}

// EMPTY() of a text of two bytes or more whose first byte is not above the blank (a text that holds something
// mostly starts with a byte above the blank, and is told by that byte alone). One that is all blanks is
// compared a word at a time (the words overlap where the width is not a multiple of theirs); anything else
// takes the test byte by byte.
inline bool blank_wide_text(const char* p, size_t n) {
  auto spaces = [p](size_t at, auto word) {
    std::memcpy(&word, p + at, sizeof word);
    return word == static_cast<decltype(word)>(0x2020202020202020ull);
  };
  bool blank;
  if (n >= 8) {
    blank = spaces(n - 8, uint64_t{});
    for (size_t i = 0; blank && i + 8 < n; i += 8) blank = spaces(i, uint64_t{});
  } else if (n >= 4) {
    blank = spaces(0, uint32_t{}) && spaces(n - 4, uint32_t{});
  } else {
    blank = p[n - 1] == ' ' && spaces(0, uint16_t{});
  }
  if (blank) return true;
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n') return false;
  return true;
}

// EMPTY() of a text of two to eight bytes (`n`) that has the bytes of its record before it (at least eight up
// to its end): the word that ends with it, less the `tail_shift` bits before it, compared with blanks,
// without a branch on the record's bytes (a pass tests fields that hold something and blank ones in turn,
// and a branch on such bytes is often guessed wrong). Only a text that starts with a blank or a control byte
// and is not all blanks takes the test byte by byte.
inline bool blank_short_text(const char* p, size_t n, unsigned tail_shift) {
  uint64_t word;
  std::memcpy(&word, p + n - 8, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  const uint64_t not_blank = (word ^ 0x2020202020202020ull) >> tail_shift;  // the field's bytes, blanks 0
  const uint64_t unsure = not_blank & (0 - static_cast<uint64_t>(static_cast<unsigned char>(p[0]) <= ' '));
  if (unsure != 0) [[unlikely]]
    return blank_wide_text(p, n);
  return not_blank == 0;
}

// A field of a record read in place: its definition and bytes, decoded only when asked, without heap work
// (but for a memo's text). Valid while the record buffer it points into is unchanged.
struct FieldRef {
  const FieldDef* def = nullptr;
  std::string_view bytes;  // the field's width of them (def->kind, when set, was decided by that width)
  const MemoFile* memo = nullptr;

  char type() const { return def->type; }
  // C: the text as stored (blank-padded).
  std::string_view text() const { return bytes; }
  // N: the number the digits show (blanks give 0).
  double number() const;
  // D: the date (blanks or anything invalid give the empty date).
  Date date() const { return Date::from_dtos(bytes); }
  // L: true for T, t, Y or y.
  bool logical() const {
    return !bytes.empty() && (bytes[0] == 'T' || bytes[0] == 't' || bytes[0] == 'Y' || bytes[0] == 'y');
  }
  // EMPTY() of the field's value. Text first, the kinds most fields of most tables are; a text that holds
  // something ends at its first byte.
  bool is_empty() const {
    const char* p = bytes.data();
    const size_t n = bytes.size();
    const FieldKind kind = def->kind;
    if (kind == FieldKind::kShortText) return blank_short_text(p, n, def->tail_shift);
    if (kind == FieldKind::kText) return static_cast<unsigned char>(p[0]) <= ' ' && blank_wide_text(p, n);
    if (kind == FieldKind::kFlag) return blank_flag(p[0]);
    if (kind == FieldKind::kDate) return !Date::valid_dtos(bytes);
    if (kind == FieldKind::kLogical) {
      const char c = static_cast<char>(p[0] | 0x20);  // T and Y as t and y
      return c != 't' && c != 'y';
    }
    // Out of line, given its parts (the bytes as pointer and size: a view passed whole keeps the field in
    // memory), so that a loop over fields keeps them in registers.
    return other_empty(*def, p, n, memo);
  }
  // The field as a Value (as decode_field).
  Value value() const;

 private:
  // A number or memo (kOther), or any field of kind kUnset (its kind taken from its type and bytes).
  static bool other_empty(const FieldDef& def, const char* p, size_t n, const MemoFile* memo);
};

// A record read in place, for loops over its fields: field i (0 to count - 1, unchecked) as a FieldRef.
// Valid while the record buffer it points into is unchanged.
struct RecordRef {
  const FieldDef* defs = nullptr;
  int count = 0;
  const char* data = nullptr;
  const MemoFile* memo = nullptr;

  FieldRef operator[](int i) const {
    const FieldDef& f = defs[i];
    return {&f, std::string_view(data + f.offset, static_cast<size_t>(f.len)), memo};
  }
};

// The value of a field from its bytes in a record: C text as stored, N a number of the field's width and
// decimals (blanks give 0), D a date (blanks the empty date), L true for T/t/Y/y, M the memo text read from
// `memo` (blanks give ""). A memo block number that is not a number is an OpenError of the memo file.
Value decode_field(const FieldDef& f, std::string_view raw, const MemoFile* memo);
// Writes `v` into the field's bytes `out`: C text blank-padded or cut to the width; N through STR at the
// field's width and decimals; D as DTOS; L as T or F; M as a new memo in `memo` (empty text: no block).
// A value of another type, or a number that does not fit the width, is an Error naming the field.
void encode_field(const FieldDef& f, const Value& v, char* out, MemoFile* memo);
// As encode_field, but first converts between types the way copying between tables does (text to number,
// number to text, date to DTOS text and back, logical to T/F text); conversions that make no sense leave
// the field blank.
void convert_field(const FieldDef& f, const Value& v, char* out, MemoFile* memo);

// The date written into headers: year - 1900, month, day.
using Clock = std::function<Date()>;
Date system_today();

class DbfFile {
 public:
  static constexpr unsigned char kLive = ' ';
  static constexpr unsigned char kDeleted = '*';

  // Opens a table (and its memo file) and checks the header against the consistency rules; anything else is
  // an OpenError naming the file and the fault. Reads only the header.
  static std::shared_ptr<DbfFile> open(const std::filesystem::path& path, bool writable, Share share,
                                       Clock clock = {});
  // Writes what is still held back (errors are lost here: call write_pending() or sync() first).
  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::filesystem::path& path() const { return file_.path(); }
  const std::vector<FieldDef>& fields() const { return fields_; }
  int field_count() const { return field_count_; }
  // Case-blind; -1 when there is no such field.
  int field_index(std::string_view name) const;
  int record_length() const { return record_length_; }
  int header_length() const { return header_length_; }
  uint32_t record_count() const { return count_; }
  unsigned char version() const { return version_; }
  Date last_update() const { return last_update_; }
  bool has_memo_fields() const;
  // The memo file, or nullptr for a table without one.
  MemoFile* memo() { return memo_.get(); }
  const MemoFile* memo() const { return memo_.get(); }

  // Reads record `recno` (1-based, at most record_count()) into `buf` (record_length() bytes), always as last
  // written. Sequential reads are served from a read-ahead window. An unknown delete flag is an OpenError.
  void read(uint32_t recno, char* buf) const {
    const size_t rl = static_cast<size_t>(record_length_);
    if (recno - ra_first_ < ra_n_ && recno != 0) {
      std::memcpy(buf, ra_.data() + (recno - ra_first_) * rl, rl);
      last_read_ = recno;
      if (buf[0] != static_cast<char>(kLive) && buf[0] != static_cast<char>(kDeleted))
        bad_flag(recno, buf[0]);
    } else {
      read_outside(recno, buf);
    }
  }
  // Record `recno` (1-based) where it lies in the table file's read-only mapping, or nullptr: for reading
  // without a copy. Only for a table in exclusive use that holds nothing back (no held change, no held
  // append: the file then holds every record as last written), and only as far as the mapping reaches (the
  // file is mapped for reads out of order, and for a pass in record order once it reads past its first
  // read-ahead); read() the record otherwise. The bytes show the file: a
  // change this table holds back is not in them, one it writes is. They stay readable until the file
  // closes, truncates or is replaced (pack, zap); while map_id() is unchanged they are the current
  // mapping's. An unknown delete flag is an OpenError.
  const char* in_place(uint32_t recno) const {
    const char* p;
    if (recno - 1 < place_records_ && place_map_ == file_.map_id())
      p = place_ + static_cast<size_t>(recno - 1) * static_cast<size_t>(record_length_);
    else if ((p = place_again(recno)) == nullptr)
      return nullptr;
    last_read_ = recno;
    if (p[0] != static_cast<char>(kLive) && p[0] != static_cast<char>(kDeleted)) bad_flag(recno, p[0]);
    return p;
  }
  // in_place(recno + 1) when that record lies in place already (nullptr otherwise: in_place() it then), for
  // the step of a pass in record order.
  const char* next_in_place(uint32_t recno) const {
    if (recno >= place_records_ || place_map_ != file_.map_id()) return nullptr;
    const char* p = place_ + static_cast<size_t>(recno) * static_cast<size_t>(record_length_);
    last_read_ = recno + 1;
    if (p[0] != static_cast<char>(kLive) && p[0] != static_cast<char>(kDeleted)) bad_flag(recno + 1, p[0]);
    return p;
  }
  uint64_t map_id() const { return file_.map_id(); }
  // Every record as last written, where it lies (record n at (n - 1) * record_length()), record_count()
  // of them: what this table holds back is written first. From the file's mapping, or, when the file cannot
  // be mapped, from a copy read whole. Valid until the next change to the table or its close; the delete
  // flags are not checked.
  std::string_view stored_records();
  // Replaces record `recno`. A record inside the read-ahead window is changed there and held back, so that a
  // run of changes reaches the file in one write: when the window moves, before a write outside it,
  // write_pending(), sync(), and when the table object goes. A record still held as appended is changed
  // where it is held.
  void write(uint32_t recno, const char* buf);
  // Replaces the `n` stored records from `first` on (all of them within stored_count()) with `buf` in one
  // write, what is held back written first; only for a table in exclusive use.
  void write_run(uint32_t first, const char* buf, uint32_t n);
  // Writes the changes and the appended records held back, if any.
  void write_pending();
  // On a shared open, takes in what other programs wrote since this one last read the header: what this one
  // holds back is written first, then the header's record count is read again and the read-ahead window
  // dropped, so that the next append goes after another program's records instead of over them. Nothing on
  // an exclusive open.
  void refresh();
  bool pending() const { return dirty_end_ != 0 || !held_.empty(); }
  // Records in the file and in its header's count (the appended records held back are not).
  uint32_t stored_count() const { return stored_; }
  // Raised whenever a change is held back, so that the owner of many tables can tell cheaply that one of them
  // needs write_pending().
  void set_pending_flag(std::shared_ptr<bool> flag) { pending_flag_ = std::move(flag); }
  // Appends a record; gives its record number. Appended records are held back and reach the file together,
  // in one write followed by the header's new count and date (a crash in between leaves uncounted records,
  // which readers ignore): on write_pending(), sync(), when the table object goes, and whenever the
  // records held reach kHeldAppends bytes. Reads and changes see them at once.
  uint32_t append(const char* buf);
  // Appends `n` records (`n` times the record length) as append() does; gives the number of the first.
  uint32_t append_many(const char* buf, uint32_t n);
  static constexpr size_t kHeldAppends = 256 * 1024;
  // Appending in two steps, for a record that is filled in before it is written: reserve() gives the next
  // record number (first having any other open reservation written, through its `realise` callback);
  // append_reserved() then writes the record and the new count together. The count on disk always equals
  // the records on disk.
  uint32_t reserve(std::function<void()> realise);
  void append_reserved(uint32_t recno, const char* buf);
  void cancel_reservation() { reserved_ = 0, realise_ = nullptr; }
  // A record of blanks (live, every field empty).
  std::string blank_record() const { return std::string(static_cast<size_t>(record_length_), ' '); }

  // Whole records past the header's count (written before their count by a run that was cut off), each
  // with a known delete flag: how many there are.
  uint32_t uncounted() const;
  // Takes them into the count (the header is rewritten); gives how many.
  uint32_t count_uncounted();

  // Writes the held-back changes and flushes the table and memo file to disk.
  void sync();
  File& file() { return file_; }
  // Takes over the files a DbfWriter has just committed over this table's own (pack, zap).
  void adopt(File dbf, std::unique_ptr<MemoFile> memo);

 private:
  DbfFile() = default;
  void load(Clock clock);
  void write_header_counts();
  void realise_reservation();
  void write_window() const;
  void write_held();
  void read_outside(uint32_t recno, char* buf) const;
  void start_window(uint32_t recno) const;
  // in_place() of a record outside the records known to lie in place: works out which records do now.
  const char* place_again(uint32_t recno) const;
  const char* map_in_place(uint32_t recno) const;
  [[noreturn]] void bad_flag(uint32_t recno, char flag) const;

  File file_;
  std::unique_ptr<MemoFile> memo_;
  Clock clock_;
  std::vector<FieldDef> fields_;
  int field_count_ = 0;
  unsigned char version_ = 0x03;
  int header_length_ = 0;
  int record_length_ = 0;
  uint32_t count_ = 0;   // records, the appended ones held back included
  uint32_t stored_ = 0;  // records in the file and in its header's count
  std::string held_;     // the appended records count_ - stored_, in order
  Date last_update_;
  bool dated_ = false;  // the header date was written by this session
  uint32_t reserved_ = 0;
  std::function<void()> realise_;

  static constexpr size_t kReadAhead = 64 * 1024;
  static constexpr size_t kFirstReadAhead = 4 * 1024;
  mutable size_t ra_span_ = 0;  // bytes the window was last filled with
  mutable std::vector<char> ra_;
  mutable uint32_t ra_first_ = 0;
  mutable uint32_t ra_n_ = 0;
  mutable uint32_t last_read_ = 0;
  mutable uint32_t random_reads_ = 0;
  mutable bool mapped_for_place_ = false;  // in_place() has mapped the file (or tried to)
  // Records 1 to place_records_ lie in place from place_ on while the mapping is place_map_: none while
  // anything is held back (every change that holds something back sets it to 0), at most stored_.
  mutable const char* place_ = nullptr;
  mutable uint32_t place_records_ = 0;
  mutable uint64_t place_map_ = 0;
  std::string whole_;  // stored_records() when the file cannot be mapped
  // Records [dirty_first_, dirty_end_) of the window hold changes not yet in the file (dirty_end_ 0: none).
  // On a shared table only a run of neighbouring records is held, so that the write never carries records
  // another program may have changed in between; exclusive use may span unchanged records.
  mutable uint32_t dirty_first_ = 0;
  mutable uint32_t dirty_end_ = 0;
  bool exclusive_ = false;
  std::shared_ptr<bool> pending_flag_;
};

// Writes a new table (and memo file) sequentially into temporary files beside `target`; commit() renames them
// over the target, so a crash leaves the old or the new table. Dropped without commit, it removes them.
class DbfWriter {
 public:
  // `target_in_use_ok`: the caller holds the target open itself (pack, zap) and will adopt the new files.
  DbfWriter(std::filesystem::path target, std::vector<FieldDef> fields, Date today,
            bool target_in_use_ok = false);
  ~DbfWriter();
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  const std::vector<FieldDef>& fields() const { return fields_; }
  int record_length() const { return record_length_; }
  std::string blank_record() const { return std::string(static_cast<size_t>(record_length_), ' '); }
  void add(const char* record);
  // Stores a memo in the new memo file and gives its block number text (10 characters, blank when empty).
  std::string add_memo(std::string_view text);
  void commit();
  uint32_t count() const { return count_; }
  // After commit: the new files, still locked exclusively.
  File take_file() { return std::move(file_); }
  std::unique_ptr<MemoFile> take_memo();

 private:
  void flush_buffer();
  std::filesystem::path target_;
  std::vector<FieldDef> fields_;
  Date today_;
  bool target_in_use_ok_;
  int header_length_ = 0;
  int record_length_ = 0;
  uint32_t count_ = 0;
  File file_;
  File memo_file_;
  std::unique_ptr<MemoFile> memo_;
  std::string buffer_;
  uint64_t written_ = 0;
  bool committed_ = false;
};

// Creates an empty table (and memo file when a field is a memo) at `path`, replacing any table of that name
// that no program has open.
void create_table(const std::filesystem::path& path, std::vector<FieldDef> fields, Date today);

}  // namespace kestrel::db
