// One row vocabulary for the catalogue's tables: a plain struct per table with the fields the engines read,
// one reader and writer over a work area, and the index key of a row computed from the catalogue's key text.
//
// How to use it:
//
//   catalog::rows::TableRows<rows::Card> cards(area);   // binds the struct's fields to the area's fields
//   rows::Card c = cards.read();                        // the current record
//   cards.write(c);                                     // replaces the fields that differ
//   cards.write(c, {"ADJHR", "ADJMIN"});                // ... only these
//   cards.append(c);                                    // a new record (fields the struct lacks stay blank)
//   std::string k = rows::key(c, "TASSN");              // exactly what index TASSN holds for the row
//
// Conventions: a character field is a std::string holding the field's characters (a row read from a table
// keeps the blanks that pad it; a row built in code may leave them out, the writer and the key pad to the
// field's width from the catalogue); a numeric field is a double, a date a Date, a logical a bool. Each row
// type names its table (`kTable`) and lists its columns (`columns()`: field name and where the struct keeps
// it). A struct may leave fields out: the writer leaves them as they are, an append leaves them blank.
// MemoryTable (memory_rows.h) keeps rows in memory in the same orders, for tests.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "catalog/catalog.h"
#include "foundation/db/dbf.h"
#include "foundation/db/workarea.h"
#include "foundation/value/text.h"
#include "foundation/value/value.h"

namespace kestrel::catalog::rows {

// Where a row keeps one field: text (C, M), number (N), date (D) or logical (L).
using FieldRef = std::variant<std::string*, double*, Date*, bool*>;

template <class Row>
struct Column {
  std::string_view field;
  FieldRef (*ref)(Row&);
};

// A column kept in a plain member: column<&Card::socsecnum>("SOCSECNUM").
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Row = R;
};
template <auto M>
Column<typename MemberOf<decltype(M)>::Row> column(std::string_view field) {
  using Row = typename MemberOf<decltype(M)>::Row;
  return {field, [](Row& r) -> FieldRef { return &(r.*M); }};
}

// ---------------------------------------------------------------------------------------------------------
// The rows

// "PERSNL": the employee master.
struct Employee {
  static constexpr std::string_view kTable = "PERSNL";
  std::string socsecnum;
  std::string fname;
  std::string lname;
  std::string workrule;
  std::string job_class;
  std::string company;
  std::string status;
  double rate = 0;
  static const std::vector<Column<Employee>>& columns();
};

// "TACARDS": one punch. `recno` is the record it came from (0 for a card not yet stored); the reader of a
// table does not fill it, the caller does.
struct Card {
  static constexpr std::string_view kTable = "TACARDS";
  int recno = 0;
  std::string socsecnum;
  Date date;
  std::string acthr, actmin;  // actual time, two characters each
  std::string adjhr, adjmin;  // adjusted time after grace and rounding: what is paid
  std::string punch;  // "1" start, "9" end, " " lunch, "B" break, "2" job or time code change, "4" clock
  std::string jobclass;
  std::string timecode;
  std::string override_code;  // OVERRIDE
  std::string flag1, flag2;
  bool procflg = false;
  static const std::vector<Column<Card>>& columns();
};

// "TASCHED": an employee's week. Index 0..6 of each array is day slot 1..7: `date` DATEn, `t1` Tn1 (start,
// "HH:MM"), `t2` Tn2 (end), then CODn, WRITn and JOBn.
struct Schedule {
  static constexpr std::string_view kTable = "TASCHED";
  std::string socsecnum;
  std::array<Date, 7> date{};
  std::array<std::string, 7> t1{}, t2{}, cod{}, job{};
  std::array<bool, 7> writ{};
  bool operator==(const Schedule&) const = default;
  static const std::vector<Column<Schedule>>& columns();
};

// One daily overtime band of a workrule: hours above `over` and at most `under` are paid under `factor`.
struct OtBand {
  double over = 0;     // WR_OT_OVRn
  double under = 0;    // WR_OT_UNRn
  std::string factor;  // WR_OT_FCTn, a time code
};

// "TAWORK": a workrule. A default-constructed workrule is what a missing code reads as: zero numbers, blank
// texts.
struct Workrule {
  static constexpr std::string_view kTable = "TAWORK";
  std::string code;
  std::string descr;
  std::string wr_sk_edit;  // "Y": exceptions print but never make an error line
  double wr_wk_hr = 0;     // weekly hours before weekly overtime
  double wr_wk_dal = 0;    // daily hours before daily overtime
  double wr_tim_act = 0;   // time unit
  double wr_dayrd = 0;     // daily round
  std::string wr_strt_hr, wr_strt_mi, wr_end_hr, wr_end_mi;
  double wr_min_pnc = 0;   // minimal punches
  double wr_brk_dur = 0;   // lunch break in minutes
  bool wr_roll_s = false;  // schedules roll on at the period close
  std::string wr_lnch_rq;  // "N": lunch punches not required (blank counts as required)
  std::string wr_pd_lnch;  // "Y": lunch is paid
  double wr_arri_f = 0, wr_arri_l = 0, wr_lnch_gr = 0, wr_dept_f = 0, wr_dept_l = 0;
  std::string wr_dly_pay;  // "Y": weekday differentials apply
  double wr_sun_dif = 0, wr_mon_dif = 0, wr_tue_dif = 0, wr_wed_dif = 0, wr_thu_dif = 0, wr_fri_dif = 0,
         wr_sat_dif = 0;  // differential amount per hour of each weekday
  std::string wr_use_ot;  // "Y": daily overtime bands apply
  std::array<OtBand, 3> bands;
  std::string wr_wk_ot;  // time code of weekly overtime

  // A numeric field by its table name ("WR_MON_DIF", case-blind); nullopt when the row keeps no such numeric
  // field.
  std::optional<double> number_field(std::string_view name) const;
  static const std::vector<Column<Workrule>>& columns();
};

// "TNAMEM": a company.
struct Company {
  static constexpr std::string_view kTable = "TNAMEM";
  std::string company;
  Date asofdt;            // week-end date of the current week
  double numperd = 0;     // periods in the year
  double curperd = 0;     // current period
  bool forcerun = false;  // "Force VR/TS?"
  std::string gohead;     // "VR/TS Status": "0", "1" or "2"
  bool corpacc = false;   // "Corporate Access?"
  std::string prthead;    // report heading
  bool operator==(const Company&) const = default;
  static const std::vector<Column<Company>>& columns();
};

// "TATCODE".
struct TimeCode {
  static constexpr std::string_view kTable = "TATCODE";
  std::string code;
  std::string descr;
  double factor = 0;  // pay multiplier
  std::string type;
  static const std::vector<Column<TimeCode>>& columns();
};

// "TAJOBC".
struct JobClass {
  static constexpr std::string_view kTable = "TAJOBC";
  std::string code;
  std::string descr;
  double rate = 0;
  static const std::vector<Column<JobClass>>& columns();
};

// "TAHOLD".
struct Holiday {
  static constexpr std::string_view kTable = "TAHOLD";
  Date date;
  std::string descr;
  static const std::vector<Column<Holiday>>& columns();
};

// "TASHEET" and "TAHIST" (and "TEMP" and the year archives, which have the same fields): hours and cost per
// employee, time code and job class. `kTable` names the structure; the same row reads all of them.
struct SheetLine {
  static constexpr std::string_view kTable = "TASHEET";
  std::string socsecnum;
  std::string timecode;
  std::string jobclass;
  double hours = 0;
  double cost = 0;
  bool operator==(const SheetLine&) const = default;
  static const std::vector<Column<SheetLine>>& columns();
};

// "TABADGE".
struct Badge {
  static constexpr std::string_view kTable = "TABADGE";
  std::string socsecnum;
  std::string badgenum;
  std::string status;
  static const std::vector<Column<Badge>>& columns();
};

// "TAFLDS": one field of the clock transfer layout.
struct LayoutField {
  static constexpr std::string_view kTable = "TAFLDS";
  std::string fieldnam;
  double fieldst = 0;  // first column, from 1
  double fielded = 0;  // last column
  std::string fieldty;
  double fieldlen = 0;
  static const std::vector<Column<LayoutField>>& columns();
};

// ---------------------------------------------------------------------------------------------------------
// Reading, writing, keys

namespace detail {
// The positions in `area` of `fields`, checked against the catalogue table `table` (type of each field) and
// against the area (every field present). Throws std::logic_error naming what disagrees.
std::vector<int> bind(const db::WorkArea& area, std::string_view table,
                      const std::vector<std::string_view>& fields, const std::vector<FieldRef>& refs);
void read_field(const db::WorkArea& area, int pos, const FieldRef& ref);
// Puts the value when it differs from what the record holds, or `always`.
void write_field(db::WorkArea& area, int pos, const FieldRef& ref, bool always);
// The same on a field's bytes `out` in a record held in memory: the bytes the table would hold. update_field
// writes only a value that differs and says whether it did.
void encode_field(const db::FieldDef& f, const FieldRef& ref, char* out);
bool update_any_field(const db::FieldDef& f, const FieldRef& ref, char* out);
// Copies the n bytes of a field of at most 16 bytes (most are a handful) with a few moves in place of a
// library call: two overlapping blocks of the largest size that fits.
inline void copy_short(char* to, const char* from, size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}
// The same for comparing a field's bytes with another's, for keys and order fields of a few bytes: whether
// they are equal, and their order as std::memcmp gives it (< 0, 0, > 0). Two overlapping blocks of the
// largest size that fits, read as big-endian numbers so that their order is the bytes' order.
[[gnu::always_inline]] inline bool same_short(const char* a, const char* b, size_t n) {
  const auto same = [&]<class W>(W) {
    W x, y, u, v;
    std::memcpy(&x, a, sizeof x), std::memcpy(&y, b, sizeof y);
    std::memcpy(&u, a + n - sizeof u, sizeof u), std::memcpy(&v, b + n - sizeof v, sizeof v);
    return x == y && u == v;
  };
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return same(uint64_t{});
  if (n >= 4) return same(uint32_t{});
  if (n >= 2) return same(uint16_t{});
  return n == 0 || *a == *b;
}
inline int compare_short(const char* a, const char* b, size_t n) {
  const auto compare = [&]<class W>(W) {
    const auto big = [](const char* p) {
      W w;
      std::memcpy(&w, p, sizeof w);
      if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof w == 8) w = __builtin_bswap64(w);
        if constexpr (sizeof w == 4) w = __builtin_bswap32(w);
        if constexpr (sizeof w == 2) w = __builtin_bswap16(w);
      }
      return w;
    };
    W x = big(a), y = big(b);
    if (x == y) x = big(a + n - sizeof(W)), y = big(b + n - sizeof(W));
    return x < y ? -1 : x > y ? 1 : 0;
  };
  if (n > 16) return std::memcmp(a, b, n);
  if (n >= 8) return compare(uint64_t{});
  if (n >= 4) return compare(uint32_t{});
  if (n >= 2) return compare(uint16_t{});
  return n == 0 ? 0 : static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
// Inline: a writer in a loop mostly hands over a text of the field's width, compared and written as it
// stands, or a logical.
inline bool update_field(const db::FieldDef& f, const FieldRef& ref, char* out) {
  const size_t len = static_cast<size_t>(f.len);
  if (ref.index() == 0 && f.type != 'M' && std::get<0>(ref)->size() == len && len <= 16) {
    const char* text = std::get<0>(ref)->data();
    if (same_short(text, out, len)) return false;
    copy_short(out, text, len);
    return true;
  }
  if (ref.index() == 3 && f.type == 'L') {
    // As update_any_field has it: the field reads true for T, t, Y or y, and is written T or F.
    const bool now = len > 0 && (*out == 'T' || *out == 't' || *out == 'Y' || *out == 'y');
    if (now == *std::get<3>(ref)) return false;
    out[0] = *std::get<3>(ref) ? 'T' : 'F';
    return true;
  }
  return update_any_field(f, ref, out);
}
// Inline: a reader decodes every column of every row it reads.
inline void decode_field(const db::FieldDef& f, std::string_view raw, const FieldRef& ref) {
  const db::FieldRef field{&f, raw, nullptr};
  switch (ref.index()) {
    case 0: {
      // Mostly a row read over and over holds a text of the field's width already: written in place.
      std::string& text = *std::get<0>(ref);
      if (text.size() != raw.size())
        text.assign(raw);
      else if (raw.size() <= 16)
        copy_short(text.data(), raw.data(), raw.size());
      else
        std::copy(raw.begin(), raw.end(), text.begin());
      break;
    }
    case 1:
      *std::get<1>(ref) = field.number();
      break;
    case 2:
      *std::get<2>(ref) = field.date();
      break;
    default:
      *std::get<3>(ref) = field.logical();
      break;
  }
}
std::string key(std::string_view table, std::string_view index_file,
                const std::vector<std::string_view>& fields, const std::vector<FieldRef>& refs);

template <class Row>
std::vector<FieldRef> refs(Row& row) {
  std::vector<FieldRef> out;
  for (const Column<Row>& c : Row::columns()) out.push_back(c.ref(row));
  return out;
}
template <class Row>
std::vector<std::string_view> names() {
  std::vector<std::string_view> out;
  for (const Column<Row>& c : Row::columns()) out.push_back(c.field);
  return out;
}
}  // namespace detail

// The index key the catalogue's index `index_file` of the row's table holds for `row` (the key text evaluated
// over the row with its fields at the catalogue's widths). Throws std::out_of_range for an unknown index and
// std::logic_error when the key names a field the row does not keep.
template <class Row>
std::string key(const Row& row, std::string_view index_file, std::string_view table = Row::kTable) {
  Row copy = row;
  return detail::key(table, index_file, detail::names<Row>(), detail::refs(copy));
}

// Reads and writes rows of type Row in a work area holding the row's table (or one of the same structure).
// The field positions are resolved once, when the reader is made.
template <class Row>
class TableRows {
 public:
  explicit TableRows(db::WorkArea& area, std::string_view table = Row::kTable)
      : area_(area), names_(detail::names<Row>()) {
    Row probe;
    const std::vector<FieldRef> refs = detail::refs(probe);
    pos_ = detail::bind(area, table, names_, refs);
    if (names_.size() > 64) throw std::logic_error("a row of more than 64 fields");
    for (const db::FieldDef& f : area.fields())
      length_ = std::max(length_, static_cast<size_t>(f.offset + f.len));
    // A column's field is a member of the row (or of one of its members): where the probe keeps it is where
    // every row keeps it, so a reader in a loop finds each field by its offset instead of a call per field.
    const auto base = reinterpret_cast<uintptr_t>(&probe);
    for (size_t i = 0; i < refs.size(); ++i) {
      const auto at = std::visit([](auto* p) { return reinterpret_cast<uintptr_t>(p); }, refs[i]);
      if (at < base || at >= base + sizeof(Row))
        throw std::logic_error("column " + std::string(names_[i]) + " is not kept in the row");
      slots_.push_back({at - base, refs[i].index(), area.fields()[static_cast<size_t>(pos_[i])]});
      const db::FieldDef& f = slots_.back().def;
      if (refs[i].index() == 0)
        texts_.push_back({at - base, static_cast<size_t>(f.offset), static_cast<size_t>(f.len)});
      else
        others_.push_back(i);
    }
  }

  db::WorkArea& area() const { return area_; }
  // The row's columns and where the area keeps column i.
  size_t columns() const { return pos_.size(); }
  int column_position(size_t i) const { return pos_[i]; }

  // The position in the area of one of the row's fields (std::logic_error when the row does not keep it).
  int position(std::string_view field) const {
    for (size_t i = 0; i < names_.size(); ++i)
      if (iequals(names_[i], field)) return pos_[i];
    throw std::logic_error("the row keeps no field " + std::string(field));
  }

  // A set of the row's fields, for writing only those: fields({"ADJHR", "ADJMIN"}). Made once, it spares a
  // writer in a loop the name comparisons (std::logic_error for a field the row does not keep).
  class Fields {
   public:
    bool has(size_t column) const { return column < 64 && ((bits_ >> column) & 1u) != 0; }
    Fields& operator|=(const Fields& other) {
      bits_ |= other.bits_;
      return *this;
    }

   private:
    friend class TableRows;
    uint64_t bits_ = 0;
  };
  Fields fields(std::initializer_list<std::string_view> only) const {
    Fields f;
    for (std::string_view o : only) {
      size_t i = 0;
      while (i < names_.size() && !iequals(names_[i], o)) ++i;
      if (i == names_.size()) throw std::logic_error("the row keeps no field " + std::string(o));
      f.bits_ |= uint64_t{1} << i;
    }
    return f;
  }

  // The current record.
  Row read() const {
    Row row;
    read_into(row);
    return row;
  }
  // The current record into `row` (its texts keep their storage: a reader in a loop allocates nothing).
  void read_into(Row& row) const {
    for (size_t i = 0; i < slots_.size(); ++i) detail::read_field(area_, pos_[i], ref(row, i));
  }

  // Writes the row's fields (only those named in `only`, when given) into the current record; a field that
  // already holds the value is not touched.
  void write(const Row& row, std::initializer_list<std::string_view> only = {}) {
    if (only.size() == 0) {
      write_columns(row, nullptr);
    } else {
      const Fields f = fields(only);
      write_columns(row, &f);
    }
  }
  void write(const Row& row, const Fields& only) { write_columns(row, &only); }

  // Appends a blank record, writes every field of the row into it and commits it, so that the indexes hold it
  // at once.
  void append(const Row& row) {
    area_.append_blank();
    // The references only read the row.
    Row& r = const_cast<Row&>(row);
    for (size_t i = 0; i < slots_.size(); ++i) detail::write_field(area_, pos_[i], ref(r, i), true);
    area_.commit();
  }

  // The length of the area's records, the delete flag first.
  size_t record_length() const { return length_; }
  // The current record's bytes into `record` (record_length() of them).
  void copy_record(char* record) const {
    const std::vector<db::FieldDef>& fields = area_.fields();
    if (!fields.empty()) {
      // The fields are views into one record buffer: copied whole when they lie where their offsets say.
      const std::string_view first = area_.raw(0), last = area_.raw(static_cast<int>(fields.size() - 1));
      const char* base = first.data() - fields.front().offset;
      if (last.data() == base + fields.back().offset) {
        std::memcpy(record, base, length_);
        record[0] = area_.deleted() ? '*' : ' ';
        return;
      }
    }
    record[0] = area_.deleted() ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string_view raw = area_.raw(static_cast<int>(i));
      std::copy(raw.begin(), raw.end(), record + fields[i].offset);
    }
  }
  // `row` as a new record's bytes: not deleted, the fields it does not keep blank (as append() leaves them).
  void encode(const Row& row, char* record) const {
    std::fill(record, record + record_length(), ' ');
    Row& r = const_cast<Row&>(row);  // the references only read it
    for (size_t i = 0; i < slots_.size(); ++i) {
      const db::FieldDef& f = slots_[i].def;
      detail::encode_field(f, ref(r, i), record + f.offset);
    }
  }
  // The row from a record's bytes.
  void decode(const char* record, Row& row) const {
    // The texts first, in a loop of their own: most columns are texts, and a row read over and over holds
    // texts of the fields' widths already, which are written in place.
    char* base = reinterpret_cast<char*>(&row);
    for (const Text& t : texts_) {
      std::string& text = *reinterpret_cast<std::string*>(base + t.member);
      if (text.size() == t.len && t.len <= 16)
        detail::copy_short(text.data(), record + t.at, t.len);
      else
        text.assign(record + t.at, t.len);
    }
    for (size_t i : others_) {
      const db::FieldDef& f = slots_[i].def;
      detail::decode_field(f, std::string_view(record + f.offset, static_cast<size_t>(f.len)), ref(row, i));
    }
  }
  // Writes the row's fields named in `only` into a record's bytes, each only where its value differs, as
  // write() does in the table; true when a byte changed.
  bool update(char* record, const Row& row, const Fields& only) const {
    Row& r = const_cast<Row&>(row);  // the references only read it
    bool changed = false;
    for (uint64_t left = only.bits_; left != 0; left &= left - 1) {
      const size_t i = static_cast<size_t>(std::countr_zero(left));
      const db::FieldDef& f = slots_[i].def;
      changed |= detail::update_field(f, ref(r, i), record + f.offset);
    }
    return changed;
  }
  // Appends `rows` with one write to the table; the indexes take them in the same call.
  void append_all(const std::vector<Row>& rows) {
    std::string records(rows.size() * record_length(), ' ');
    for (size_t i = 0; i < rows.size(); ++i) encode(rows[i], records.data() + i * record_length());
    if (!rows.empty()) area_.append_records(records);
  }

  // Every visible record from the top in the area's current order.
  std::vector<Row> all() {
    std::vector<Row> out;
    for (area_.go_top(); !area_.eof(); area_.skip()) out.push_back(read());
    return out;
  }

 private:
  void write_columns(const Row& row, const Fields* only) {
    // The references only read the row.
    Row& r = const_cast<Row&>(row);
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (only != nullptr && !only->has(i)) continue;
      detail::write_field(area_, pos_[i], ref(r, i), false);
    }
  }
  // Where `row` keeps column i.
  FieldRef ref(Row& row, size_t i) const {
    char* at = reinterpret_cast<char*>(&row) + slots_[i].member;
    switch (slots_[i].kind) {
      case 0:
        return reinterpret_cast<std::string*>(at);
      case 1:
        return reinterpret_cast<double*>(at);
      case 2:
        return reinterpret_cast<Date*>(at);
      default:
        return reinterpret_cast<bool*>(at);
    }
  }
  struct Slot {
    size_t member;     // the column's offset in the row
    size_t kind;       // its FieldRef alternative
    db::FieldDef def;  // the area's field
  };

  db::WorkArea& area_;
  std::vector<std::string_view> names_;
  std::vector<int> pos_;
  std::vector<Slot> slots_;  // by column
  struct Text {
    size_t member;  // the column's offset in the row
    size_t at;      // its field's offset in the record
    size_t len;     // and width
  };
  std::vector<Text> texts_;     // the text columns
  std::vector<size_t> others_;  // the other columns
  size_t length_ = 1;           // of the area's records
};

// A hash of texts for maps keyed by std::string that are looked up by a field's bytes in place (with
// std::equal_to<>), without a string made for the lookup.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// A table read once, front to back, for a batch run that reads most of a table's records (and may change
// them) in an order that is not the one they stand in: asking the table record by record through an index
// would read one record at a time all over the file. The records are read where the table holds them (its
// mapping), grouped by the text of one field and ordered within a group by further fields (equal ones in
// record order), as an index whose key is those fields in that order orders them. A record is copied into
// memory only when a change is made to it; changes and new records are held here and reach the table by
// write_back(): the changed records in record order, the new ones in one append. The table must not change
// otherwise while the copy lives.
template <class Row>
class TableCopy {
 public:
  using Fields = typename TableRows<Row>::Fields;

  // Groups every record of the rows' area; a deleted one is left out of the groups when `hide_deleted`.
  // With a `noted_field`, the texts it holds are noted on the way (see noted()).
  TableCopy(TableRows<Row>& rows, std::string_view group_field,
            std::initializer_list<std::string_view> order_fields, bool hide_deleted,
            std::string_view noted_field = {})
      : rows_(rows),
        defs_(rows.area().fields()),
        group_(rows.position(group_field)),
        length_(rows.record_length()) {
    std::vector<int> order;
    for (std::string_view f : order_fields) {
      order.push_back(rows.position(f));
      // Order fields that follow one another in the record are compared as one run of bytes.
      const db::FieldDef& d = def(order.back());
      const size_t at = static_cast<size_t>(d.offset), len = static_cast<size_t>(d.len);
      if (!order_bytes_.empty() && order_bytes_.back().first + order_bytes_.back().second == at)
        order_bytes_.back().second += len;
      else
        order_bytes_.emplace_back(at, len);
    }
    for (size_t c = 0; c < rows.columns(); ++c)
      if (std::find(order.begin(), order.end(), rows.column_position(c)) != order.end())
        order_columns_.push_back(c);
    db::WorkArea& a = rows.area();
    table_ = a.stored_records();
    stored_ = base_ = count_ = static_cast<uint32_t>(table_.size() / length_);
    held_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(base_) * length_);  // not yet touched
    here_.assign(base_, 0);
    changed_.assign(base_, false);
    // Each record's group first (by the groups' numbers), then every group's record numbers, group by group,
    // in one array.
    constexpr uint32_t kHidden = UINT32_MAX;
    std::vector<uint32_t> of(base_, kHidden);
    Group* near = nullptr;
    const size_t key_at = static_cast<size_t>(def(group_).offset),
                 width = static_cast<size_t>(def(group_).len);
    const db::FieldDef* noted = noted_field.empty() ? nullptr : &def(rows.position(noted_field));
    const size_t noted_at = noted ? static_cast<size_t>(noted->offset) : 0;
    const size_t noted_len = noted ? static_cast<size_t>(noted->len) : 0;
    const char* last_noted = nullptr;
    std::unordered_set<std::string_view> seen;  // views of the noted texts
    const uint32_t found = base_;
    const char* const table = table_.data();
    for (uint32_t r = 1; r <= found; ++r) {
      const char* at = table + static_cast<size_t>(r - 1) * length_;
      // A record whose delete flag is neither is read through the table, which names the fault.
      if (*at != ' ' && *at != '*') {
        a.read_record(r, writable(r));
        at = record(r);
      }
      // Neighbouring records mostly hold the same text.
      if (noted != nullptr &&
          (last_noted == nullptr || !detail::same_short(last_noted, at + noted_at, noted_len))) {
        last_noted = at + noted_at;
        if (seen.emplace(last_noted, noted_len).second) noted_.emplace_back(last_noted, noted_len);
      }
      if (hide_deleted && *at == '*') continue;
      if (near == nullptr || !detail::same_short(near->text.data(), at + key_at, width))
        near = group_of(r, near);
      of[r - 1] = near->number;
      if (near->filed++ == 0) near->first = r;
    }
    std::vector<uint32_t> end;  // by group: where its next record number goes
    end.reserve(groups_.size());
    uint32_t filed = 0;
    for (Group& g : groups_) {
      g.begin = filed;
      end.push_back(filed);
      filed += g.filed;
    }
    filed_ = std::make_unique_for_overwrite<uint32_t[]>(filed);
    uint32_t* const out = filed_.get();
    for (uint32_t r = 1; r <= found; ++r)
      if (of[r - 1] != kHidden) out[end[of[r - 1]]++] = r;
    a.go_top();
  }

  // The groups' record numbers live in the copy: a copy moves, never copies.
  TableCopy(TableCopy&&) = default;
  TableCopy(const TableCopy&) = delete;
  TableCopy& operator=(const TableCopy&) = delete;

  // Records held, new ones included: record numbers run from 1 to count().
  uint32_t count() const { return count_; }
  // The texts the noted field held in the records the copy found, deleted ones included, each once, in the
  // order first found: for a run that looks up what its records name.
  const std::vector<std::string>& noted() const { return noted_; }

  // The record numbers of a group in their order (valid until the next append to the group). A group is
  // sorted when it is first asked for and again only after an append to it or an update that wrote an
  // order field.
  const std::vector<uint32_t>& group(std::string_view text) {
    const size_t width = static_cast<size_t>(def(group_).len);
    Group* found = text.size() == width ? asked(text) : asked(pad(text, width));
    if (found == nullptr) return none_;
    sort(*found);
    return found->recnos;
  }

  // Sorts every group now, so that sorted_group() can be asked from several threads at once.
  void sort_groups() {
    for (Group& g : groups_) sort(g);
  }
  // While no update() writes an order field and no append() is made, after sort_groups(): a group's record
  // numbers in their order (empty when there is none); and without sort_groups() first: its lowest record
  // number (0 when there is none). They change nothing, so several threads may call them, and read() and
  // field(), at once, also while one thread update()s records of other groups (append() may move every
  // record: it may not).
  const std::vector<uint32_t>& sorted_group(std::string_view text) const {
    const Group* g = find_padded(text);
    return g == nullptr ? none_ : g->recnos;
  }
  uint32_t first_record(std::string_view text) const {
    const Group* g = find_padded(text);
    return g == nullptr ? 0 : g->first;
  }
  // A group's record numbers in their order, as group() gives them, into `out`, without sort_groups() first
  // and without changing the copy: several threads may ask at once (as for sorted_group()), each putting
  // its own copy of a group nobody sorted in order. For a run that reads every group once, the sorting is
  // then shared out among its threads.
  void group_into(std::string_view text, std::vector<uint32_t>& out) const {
    const Group* g = find_padded(text);
    if (g == nullptr) {
      out.clear();
      return;
    }
    if (g->own) {
      out.assign(g->recnos.begin(), g->recnos.end());
      if (g->sorted == sorting_) return;
    } else {
      out.assign(filed_.get() + g->begin, filed_.get() + g->begin + g->filed);
    }
    sort_recnos(out);
  }

  // The lowest record number of a group (its first in record order), 0 when there is none: for a copy without
  // order fields, the first of group(), without the group's record numbers read.
  uint32_t first(std::string_view text) {
    const size_t width = static_cast<size_t>(def(group_).len);
    const Group* found = text.size() == width ? asked(text) : asked(pad(text, width));
    return found == nullptr ? 0 : found->first;
  }

  void read(uint32_t recno, Row& row) const { rows_.decode(record(recno), row); }
  // One field's bytes of a record (the field by its position in the area).
  std::string_view field(uint32_t recno, int pos) const {
    const db::FieldDef& f = def(pos);
    return std::string_view(record(recno) + f.offset, static_cast<size_t>(f.len));
  }

  // Writes the fields of `only` into the record as TableRows::write does in the table.
  void update(uint32_t recno, const Row& row, const Fields& only) {
    if (recno <= base_ && !here_[recno - 1]) {
      // A record not changed before is copied only when a byte of it changes.
      scratch_.assign(record(recno), length_);
      if (!rows_.update(scratch_.data(), row, only)) return;
      std::memcpy(held_.get() + static_cast<size_t>(recno - 1) * length_, scratch_.data(), length_);
      here_[recno - 1] = 1;
    } else if (!rows_.update(writable(recno), row, only)) {
      return;
    }
    for (size_t c : order_columns_) {
      if (only.has(c)) {
        ++sorting_;  // every group sorts again when next asked for
        break;
      }
    }
    changed_[recno - 1] = true;
    any_changed_ = true;
    written_ |= only;
  }

  // A new record; gives its number.
  uint32_t append(const Row& row) {
    changed_.push_back(false);
    const uint32_t r = ++count_;
    added_.resize(added_.size() + length_);
    rows_.encode(row, writable(r));
    // New records mostly come group by group (an employee's sheet lines): the last append's group is
    // looked at first.
    Group* g = appended_to_ = group_of(r, appended_to_);
    if (g->first == 0) g->first = r;
    own(*g);
    g->recnos.push_back(r);
    g->sorted = 0;
    return r;
  }

  // Writes what changed into the table and appends the new records. The copy stays as it is.
  void write_back() {
    db::WorkArea& a = rows_.area();
    if (any_changed_) {
      any_changed_ = false;
      // When no index key names a changed field, the indexes stay as they are: they are set aside for the
      // pass, which spares working out every changed record's keys twice.
      const int order = a.order();
      std::vector<std::string> indexes;
      if (!keys_name_written(a)) {
        for (int o = 1; o <= a.index_count(); ++o) indexes.push_back(a.index_path(o).string());
        a.close_indexes();
      }
      if (runs_fit(a)) {
        write_changed_runs();
      } else {
        write_changed_fields();
      }
      a.commit();
      if (!indexes.empty()) {
        for (const std::string& ix : indexes) a.open_index(ix);
        a.set_order(order);
      }
    }
    if (count() > stored_) {
      a.append_records(std::string_view(record(stored_ + 1), (count() - stored_) * length_));
      stored_ = count();
    }
    // The records read where the table holds them, as it holds them now.
    table_ = a.stored_records();
  }

 private:
  // Whether the changed records may go back whole, in runs (see WorkArea::put_records).
  static bool runs_fit(const db::WorkArea& a) {
    if (!a.exclusive() || a.index_count() != 0) return false;
    for (const db::FieldDef& f : a.fields())
      if (f.type == 'M') return false;
    return true;
  }
  // The changed records whole, in runs of one write each: a run goes on over a gap of unchanged records
  // shorter than 64 KiB (copied first where the table holds them), and not past the records the copy found
  // into the new ones, which are held apart. Nothing is written when every change was undone, as record by
  // record nothing would be (not even the table's date).
  void write_changed_runs() {
    table_ = rows_.area().stored_records();
    uint32_t differs = 1;
    while (differs <= stored_ &&
           (!changed_[differs - 1] ||
            std::memcmp(record(differs), table_.data() + (differs - 1) * length_, length_) == 0))
      ++differs;
    if (differs > stored_) {
      changed_.assign(stored_, false);
      return;
    }
    const uint32_t gap = static_cast<uint32_t>(std::max<size_t>(1, 65536 / length_));
    for (uint32_t r = 1; r <= stored_;) {
      if (!changed_[r - 1]) {
        ++r;
        continue;
      }
      uint32_t last = r;  // the run's last changed record
      const uint32_t end = r <= base_ ? base_ : stored_;
      for (uint32_t next = r; next <= end && next - last <= gap; ++next) {
        if (!changed_[next - 1]) continue;
        changed_[next - 1] = false;
        last = next;
      }
      for (uint32_t g = r; g <= last; ++g) writable(g);
      rows_.area().put_records(r, std::string_view(record(r), static_cast<size_t>(last - r + 1) * length_));
      r = last + 1;
    }
  }
  // The changed records field by field: the written fields that differ from the table's.
  void write_changed_fields() {
    db::WorkArea& a = rows_.area();
    const std::vector<db::FieldDef>& fields = a.fields();
    for (uint32_t r = 1; r <= stored_; ++r) {
      if (!changed_[r - 1]) continue;
      changed_[r - 1] = false;
      a.go_to(r);
      for (size_t c = 0; c < rows_.columns(); ++c) {
        if (!written_.has(c)) continue;
        const int i = rows_.column_position(c);
        const db::FieldDef& f = fields[static_cast<size_t>(i)];
        const std::string_view want(record(r) + f.offset, static_cast<size_t>(f.len));
        if (detail::same_short(a.raw(i).data(), want.data(), want.size())) continue;
        if (f.type == 'M')
          a.put(i, db::decode_field(f, want, nullptr));
        else
          a.put_bytes(i, want);
      }
    }
  }
  bool keys_name_written(const db::WorkArea& a) const {
    const std::vector<db::FieldDef>& fields = a.fields();
    for (int o = 1; o <= a.index_count(); ++o) {
      for (const std::string& name : key_field_names(a.index_key_text(o))) {
        for (size_t c = 0; c < rows_.columns(); ++c)
          if (written_.has(c) && iequals(fields[static_cast<size_t>(rows_.column_position(c))].name, name))
            return true;
      }
    }
    return false;
  }
  // Record r's bytes: a new one's where the copy holds the new ones, a found one's where the table holds it
  // until a change copies it.
  const char* record(uint32_t r) const {
    if (r > base_) return added_.data() + static_cast<size_t>(r - base_ - 1) * length_;
    return (here_[r - 1] ? held_.get() : table_.data()) + static_cast<size_t>(r - 1) * length_;
  }
  // Record r's bytes for a change: a found one copied first.
  char* writable(uint32_t r) {
    if (r > base_) return added_.data() + static_cast<size_t>(r - base_ - 1) * length_;
    char* at = held_.get() + static_cast<size_t>(r - 1) * length_;
    if (!here_[r - 1]) {
      std::memcpy(at, table_.data() + static_cast<size_t>(r - 1) * length_, length_);
      here_[r - 1] = 1;
    }
    return at;
  }
  const db::FieldDef& def(int pos) const { return defs_[static_cast<size_t>(pos)]; }
  struct Group {
    std::string text;              // the group field's bytes
    uint32_t number = 0;           // its place in groups_
    size_t hash = 0;               // of its text
    uint32_t begin = 0;            // where filed_ holds the record numbers the copy found for it
    uint32_t filed = 0;            // how many
    uint32_t first = 0;            // its lowest record number
    Group* next = nullptr;         // the group of the record that last followed one of this group's
    bool own = false;              // its record numbers are in `recnos` (once it was sorted or appended to)
    uint64_t sorted = 0;           // the value of sorting_ `recnos` was last sorted at (0: not yet)
    std::vector<uint32_t> recnos;  // in record order until sorted
    size_t at = SIZE_MAX;          // its place in by_text_ (SIZE_MAX: not there, made after the order was)
  };
  // The group of a text of the group field's width; nullptr when there is none.
  Group* find(std::string_view text) const { return find(text, std::hash<std::string_view>()(text)); }
  Group* find(std::string_view text, size_t hash) const {
    const size_t mask = index_.size() - 1;
    for (size_t i = hash & mask; !index_.empty() && index_[i] != nullptr; i = (i + 1) & mask)
      if (index_[i]->hash == hash && index_[i]->text == text) return index_[i];
    return nullptr;
  }
  // The group of a text of any width (cut or padded to the field's).
  const Group* find_padded(std::string_view text) const {
    const size_t width = static_cast<size_t>(def(group_).len);
    return text.size() == width ? find(text) : find(pad(text, width));
  }
  // Files a group in index_, which grows to keep at least half of its places free.
  void file(Group* group) {
    if (2 * groups_.size() > index_.size()) {
      std::vector<Group*> old(std::max<size_t>(64, 2 * index_.size()), nullptr);
      old.swap(index_);
      for (Group* g : old)
        if (g != nullptr) place(g);
    }
    place(group);
  }
  void place(Group* group) {
    const size_t mask = index_.size() - 1;
    size_t i = group->hash & mask;
    while (index_[i] != nullptr) i = (i + 1) & mask;
    index_[i] = group;
  }
  // The group's record numbers into its own `recnos`, from where the copy filed them.
  void own(Group& group) {
    if (group.own) return;
    group.own = true;
    group.recnos.assign(filed_.get() + group.begin, filed_.get() + group.begin + group.filed);
  }
  // Puts a group's record numbers in their order, unless it did so after the last change of an order field.
  void sort(Group& group) {
    own(group);
    if (group.sorted == sorting_) return;
    sort_recnos(group.recnos);
    group.sorted = sorting_;
  }
  // Record numbers put in the order of the order fields' bytes, equal ones in record order.
  void sort_recnos(std::vector<uint32_t>& recnos) const {
    const auto before = [this](uint32_t x, uint32_t y) {
      for (const auto& [at, len] : order_bytes_) {
        const int c = detail::compare_short(record(x) + at, record(y) + at, len);
        if (c != 0) return c < 0;
      }
      return x < y;
    };
    // Records mostly stand in the order of their keys already (cards as the clock brought them).
    if (!std::is_sorted(recnos.begin(), recnos.end(), before))
      std::sort(recnos.begin(), recnos.end(), before);
  }
  Group* add(std::string_view text, size_t hash) {
    Group& g = groups_.emplace_back();
    g.number = static_cast<uint32_t>(groups_.size() - 1);
    g.text = text;
    g.hash = hash;
    file(&g);
    return &g;
  }
  // The group asked for by group() or first(). A run mostly asks for every group once, in the order of
  // their texts (the employees in the order of their number): all the groups are put in that order
  // when one is first asked for, and the one after the group asked last is looked at first, one entry of a
  // list in place of a search of the table. Any other text is sought in the table.
  Group* asked(std::string_view text) {
    if (!in_order_) {
      in_order_ = true;
      const size_t width = static_cast<size_t>(def(group_).len);
      for (Group& g : groups_) by_text_.push_back(&g);
      std::sort(by_text_.begin(), by_text_.end(), [width](const Group* x, const Group* y) {
        return detail::compare_short(x->text.data(), y->text.data(), width) < 0;
      });
      for (size_t i = 0; i < by_text_.size(); ++i) by_text_[i]->at = i;
    }
    const auto is = [&](size_t i) {
      return i < by_text_.size() && detail::same_short(by_text_[i]->text.data(), text.data(), text.size());
    };
    if (is(next_)) return by_text_[next_++];
    Group* g = find(text);
    if (g != nullptr && g->at < by_text_.size()) next_ = g->at + 1;
    return g;
  }
  // The group of record r (made when there is none). `near` (when given) is looked at first, then the group
  // that followed it last time: neighbouring records often belong to one group (an employee's punches of a
  // day), and the groups often follow one another in the same order (the employees on each day).
  Group* group_of(uint32_t r, Group* near = nullptr) {
    const db::FieldDef& g = def(group_);
    const std::string_view key(record(r) + g.offset, static_cast<size_t>(g.len));
    const auto is = [&key](const Group* g) {
      return detail::same_short(g->text.data(), key.data(), key.size());
    };
    if (near != nullptr && is(near)) return near;
    if (near != nullptr && near->next != nullptr && is(near->next)) return near->next;
    const size_t hash = std::hash<std::string_view>()(key);
    Group* found = find(key, hash);
    if (found == nullptr) found = add(key, hash);
    if (near != nullptr) near->next = found;
    return found;
  }

  TableRows<Row>& rows_;
  std::vector<db::FieldDef> defs_;  // the area's fields, as the copy was made
  int group_;
  std::vector<std::pair<size_t, size_t>> order_bytes_;  // offset and length of the order fields' bytes
  std::vector<size_t> order_columns_;                   // the row's columns that are order fields
  size_t length_;
  uint32_t stored_ = 0;           // records in the table; those after them are new
  uint32_t base_ = 0;             // records the copy found in the table
  uint32_t count_ = 0;            // records held
  Group* appended_to_ = nullptr;  // the group of the last append
  // Records 1 to base_ where the table holds them (WorkArea::stored_records(), taken again after each
  // write-back), until a change copies one to its place in held_; records past base_ in added_.
  std::string_view table_;
  std::unique_ptr<char[]> held_;
  // By record number - 1: whether held_ holds the record. A byte each, so that one thread may copy a record
  // while others read other records.
  std::vector<uint8_t> here_;
  std::vector<char> added_;
  std::string scratch_;        // a found record being changed, before it is copied
  std::vector<bool> changed_;  // by record number - 1
  bool any_changed_ = false;
  std::vector<std::string> noted_;
  Fields written_;  // the columns update() has changed
  // The groups, found by their texts through index_ (a power of two of places, each a group or nullptr, a
  // group at the first free place from its hash on). The deque keeps them where they are as groups are added,
  // so groups can point at one another.
  std::deque<Group> groups_;
  std::vector<Group*> index_;
  std::unique_ptr<uint32_t[]> filed_;  // the record numbers of the groups the copy found, group by group
  uint64_t sorting_ = 1;               // raised when an update writes an order field
  // The groups, in the order of their texts once one is asked for (see asked()).
  std::vector<Group*> by_text_;
  bool in_order_ = false;
  size_t next_ = 0;  // the entry after the one asked last
  static inline const std::vector<uint32_t> none_{};
};

// The time cards in the order of index TASSN (socsecnum+dtos(date)+acthr+actmin+punch: a date's bytes are
// its dtos()), grouped by the employee's number.
inline TableCopy<Card> cards_by_employee(TableRows<Card>& rows, bool hide_deleted,
                                         std::string_view noted_field = {}) {
  return TableCopy<Card>(rows, "SOCSECNUM", {"DATE", "ACTHR", "ACTMIN", "PUNCH"}, hide_deleted, noted_field);
}

}  // namespace kestrel::catalog::rows
