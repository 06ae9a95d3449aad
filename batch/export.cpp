// The payroll export. Tables are read record by record from their raw bytes (no values are built), so an
// export of a million history rows is a pass over the file and a write of the text.
#include "batch/export.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/db/dbf.h"
#include "foundation/db/error.h"
#include "foundation/db/paths.h"
#include "foundation/screen/cp437.h"

namespace kestrel::batch {
namespace {

namespace fs = std::filesystem;

// The buffer size, in bytes, at which finished rows go to the sink. It is tested at row ends only,
// so a piece can be somewhat larger.
constexpr size_t kChunk = 1 << 20;

// Gives a view into the caller's bytes, without a copy. Zero bytes count as padding too, but only
// at the end.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}
std::string_view trim(std::string_view s) {
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// A number field's text as it is stored, made a plain decimal: "   7.50" gives "7.50", blanks give 0 at the
// field's decimals, ".5" gives "0.5". Written to `out`.
void append_number(std::string& out, std::string_view raw, int dec) {
  std::string_view t = trim(raw);
  // With 2 decimals a blank field gives "0.00".
  if (t.empty()) {
    out += '0';
    if (dec > 0) out += '.', out.append(static_cast<size_t>(dec), '0');
    return;
  }
  // The sign goes out first so that the missing zero lands behind it: "-.5" gives "-0.5".
  if (t[0] == '-') out += '-', t.remove_prefix(1);
  if (!t.empty() && t[0] == '.') out += '0';
  out += t;
}

// The stored amount in hundredths; text that is not a number counts 0.
int64_t cents(std::string_view raw) {
  std::string_view t = trim(raw);
  bool neg = false;
  if (!t.empty() && t[0] == '-') neg = true, t.remove_prefix(1);
  int64_t whole = 0, frac = 0;
  int frac_digits = 0;
  bool point = false;
  for (char c : t) {
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (!point)
        whole = whole * 10 + (c - '0');
      else if (frac_digits < 2)
        frac = frac * 10 + (c - '0'), ++frac_digits;
    } else {
      // One odd character voids the whole amount: "12*4" gives 0, not 12.
      return 0;
    }
  }
  while (frac_digits < 2) frac *= 10, ++frac_digits;
  const int64_t v = whole * 100 + frac;
  return neg ? -v : v;
}

// "YYYYMMDD" as "YYYY-MM-DD"; blanks or anything that is not a date give "".
void append_iso_date(std::string& out, std::string_view raw) {
  // Once the date is accepted the three parts can be cut by position: "20261220" gives
  // "2026-12-20".
  if (Date::from_dtos(raw).empty()) return;
  out.append(raw.substr(0, 4))
      .append(1, '-')
      .append(raw.substr(4, 2))
      .append(1, '-')
      .append(raw.substr(6, 2));
}
std::string iso_date(std::string_view raw) {
  std::string s;
  append_iso_date(s, raw);
  return s;
}

struct Employee {
  std::string name;
  std::string company;
};

std::shared_ptr<db::DbfFile> open_table(const fs::path& dir, std::string_view name) {
  return db::DbfFile::open(db::find_file(dir, name, "DBF"), false, db::Share::kShared);
}

// Calls `visit` with every live record of a table.
template <class Visit>
void each_record(db::DbfFile& t, Visit visit) {
  // One buffer serves all records, so the view given to `visit` holds only during that call;
  // whatever must last longer has to be copied.
  std::string buf(static_cast<size_t>(t.record_length()), ' ');
  for (uint32_t r = 1; r <= t.record_count(); ++r) {
    t.read(r, buf.data());
    if (buf[0] == static_cast<char>(db::DbfFile::kDeleted)) continue;
    visit(std::string_view(buf));
  }
}

// Offsets count from the delete flag at byte 0, so `rec` must be the whole record with its flag.
std::string_view field_bytes(std::string_view rec, const db::FieldDef& f) {
  return rec.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.len));
}

// For fields the export can't do without: a missing one throws, naming the table's file. The
// reference points into the table, which must outlive it.
const db::FieldDef& field_of(const db::DbfFile& t, std::string_view name) {
  const int i = t.field_index(name);
  if (i < 0) throw db::OpenError(t.path(), "has no field " + std::string(name));
  return t.fields()[static_cast<size_t>(i)];
}

// The employees by social security number: an open-addressing table of the number's bytes, so that a lookup
// touches one slot rather than a chain of nodes (a history of a million rows asks a million times).
class EmployeeIndex {
 public:
  // Growing comes first and keeps at least half the slots free: 64 slots hold 32 employees, and
  // the 33rd makes it 128. A repeated number gets no slot, but its entry is still stored so that
  // positions in keys_ and people_ stay in step.
  void add(std::string_view ssn, Employee e) {
    if ((people_.size() + 1) * 2 > slots_.size()) grow();
    place(ssn, static_cast<int32_t>(people_.size()));
    keys_.emplace_back(ssn);
    people_.push_back(std::move(e));
  }
  // The probe ends at a free slot, which add() makes sure exists. An empty index has no slots to
  // mask with, so it answers at once. The pointer holds until the next add().
  const Employee* find(std::string_view ssn) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash(ssn) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const int32_t at = slots_[i];
      if (at < 0) return nullptr;
      if (keys_[static_cast<size_t>(at)] == ssn) return &people_[static_cast<size_t>(at)];
    }
  }

 private:
  static size_t hash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    // Only the low bits choose a slot, so the higher bits are folded into them at the end.
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void place(std::string_view ssn, int32_t at) {
    size_t i = hash(ssn) & (slots_.size() - 1);
    while (slots_[i] >= 0) {
      if (keys_[static_cast<size_t>(slots_[i])] == ssn) return;  // the first record of a number wins
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = at;
  }
  void grow() {
    // The size starts at 64 and doubles, so it stays a power of two, which the masks in place()
    // and find() rely on.
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), -1);
    // Old slot positions are wrong for the new size, so all keys are placed again, in their first
    // order, which keeps the first record of a number the winner.
    for (size_t k = 0; k < keys_.size(); ++k) place(keys_[k], static_cast<int32_t>(k));
  }
  // Each slot holds a position in keys_ and people_, or -1 when free.
  std::vector<int32_t> slots_;
  std::vector<std::string> keys_;
  std::vector<Employee> people_;
};

EmployeeIndex read_employees(const fs::path& dir) {
  std::shared_ptr<db::DbfFile> t = open_table(dir, "PERSNL");
  const db::FieldDef &ssn = field_of(*t, "SOCSECNUM"), &first = field_of(*t, "FNAME"),
                     &last = field_of(*t, "LNAME"), &company = field_of(*t, "COMPANY");
  EmployeeIndex out;
  each_record(*t, [&](std::string_view rec) {
    Employee e;
    e.name = std::string(trim(field_bytes(rec, first)));
    std::string_view l = trim(field_bytes(rec, last));
    // The blank goes in only between two parts, so a record without a first name gives just the
    // last name.
    if (!l.empty()) e.name += (e.name.empty() ? "" : " ") + std::string(l);
    e.company = std::string(trim_right(field_bytes(rec, company)));
    // The number is kept untrimmed, as lookups pass the raw field bytes of other tables.
    out.add(field_bytes(rec, ssn), std::move(e));
  });
  return out;
}

std::unordered_map<std::string, std::string> read_week_ends(const fs::path& dir) {
  std::shared_ptr<db::DbfFile> t = open_table(dir, "TNAMEM");
  const db::FieldDef &company = field_of(*t, "COMPANY"), &asof = field_of(*t, "ASOFDT");
  std::unordered_map<std::string, std::string> out;
  each_record(*t, [&](std::string_view rec) {
    // emplace leaves an existing entry alone, so the first live record of a company counts. The
    // key is trimmed at the right just like the employee's company, or the lookup would miss.
    out.emplace(std::string(trim_right(field_bytes(rec, company))), iso_date(field_bytes(rec, asof)));
  });
  return out;
}

// Writes rows cell by cell straight into its buffer; the sink gets the buffer a megabyte at a time.
class Writer {
 public:
  // The sink is kept by reference and must outlive the writer. The spare 4096 bytes let a usual
  // last row pass the mark without the buffer growing.
  Writer(ExportFormat format, const ExportSink& sink) : format_(format), sink_(sink) {
    out_.reserve(kChunk + 4096);
  }

  // Must come before the first row, since next_cell() takes the JSON names from here. CSV gets the
  // names as its first row; JSON writes nothing yet.
  void header(std::vector<std::string> names) {
    names_.clear();
    for (const std::string& n : names) {
      std::string key;
      // json_string() writes only to out_, so an empty string is swapped in to catch the quoted
      // name, and the real buffer is swapped back after it.
      std::swap(out_, key);
      json_string(n);
      std::swap(out_, key);
      names_.push_back(key + ":");
    }
    if (format_ != ExportFormat::kCsv) return;
    begin_row();
    for (const std::string& n : names) text(n);
    end_row();
  }

  void begin_row() {
    column_ = 0;
    if (format_ == ExportFormat::kJson) out_ += '{';
  }
  // A cell of UTF-8 text.
  void text(std::string_view s) {
    next_cell();
    if (format_ == ExportFormat::kCsv)
      csv_cell(s);
    else
      json_string(s);
  }
  // A cell of code page 437 text.
  void text437(std::string_view s) {
    // Bytes below 0x80 need no conversion; the first one above sends the whole text through it.
    for (unsigned char c : s)
      if (c >= 0x80) return text(cp437_to_utf8(s));
    text(s);
  }
  // Which bytes make a CSV cell quoted, and which a JSON string escaped.
  static constexpr bool csv_special(unsigned char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  static constexpr bool json_special(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }
  // A cell whose text the caller appends to buffer() at once: a number or a logical (bare in JSON), or a
  // date (quoted in JSON).
  std::string& open_cell(bool quoted_in_json) {
    next_cell();
    quote_ = quoted_in_json && format_ == ExportFormat::kJson;
    if (quote_) out_ += '"';
    return out_;
  }
  void close_cell() {
    if (quote_) out_ += '"';
    quote_ = false;
  }
  void end_row() {
    out_ += format_ == ExportFormat::kCsv ? "\r\n" : "}\n";
    // Flushing only here means that a piece given to the sink ends with a whole row.
    if (out_.size() >= kChunk) flush();
  }

  // Must be called after the last row, as no destructor sends what is left. The sink is not called
  // for an empty buffer.
  void flush() {
    if (!out_.empty()) sink_(out_);
    out_.clear();
  }

 private:
  void next_cell() {
    if (column_ > 0) out_ += ',';
    // Names go by position, so a row must have its cells in the header's order and no more of them
    // than there are names.
    if (format_ == ExportFormat::kJson) out_ += names_[column_];
    ++column_;
  }
  void csv_cell(std::string_view s) {
    if (std::none_of(s.begin(), s.end(), [](char c) { return csv_special(static_cast<unsigned char>(c)); })) {
      out_ += s;
      return;
    }
    out_ += '"';
    for (char c : s) {
      // A quote inside the cell is doubled: a"b becomes "a""b".
      if (c == '"') out_ += '"';
      out_ += c;
    }
    out_ += '"';
  }
  void json_string(std::string_view s) {
    out_ += '"';
    if (std::none_of(s.begin(), s.end(),
                     [](char c) { return json_special(static_cast<unsigned char>(c)); })) {
      out_ += s;
      out_ += '"';
      return;
    }
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 15];
          } else {
            out_ += static_cast<char>(c);
          }
      }
    }
    out_ += '"';
  }

  ExportFormat format_;
  const ExportSink& sink_;
  std::vector<std::string> names_;  // JSON: each column's name, quoted, with its colon
  std::string out_;
  size_t column_ = 0;
  bool quote_ = false;
};

std::string lower(std::string_view s) {
  std::string out(s);
  // Changes A to Z only, whatever the locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void write_field(Writer& w, const db::DbfFile& t, const db::FieldDef& f, std::string_view rec) {
  const std::string_view raw = field_bytes(rec, f);
  switch (f.type) {
    case 'N':
      append_number(w.open_cell(false), raw, f.dec);
      w.close_cell();
      break;
    case 'D':
      append_iso_date(w.open_cell(true), raw);
      w.close_cell();
      break;
    case 'L': {
      const char v = raw.empty() ? ' ' : raw[0];
      // A blank or unknown mark counts as false, so the cell is never empty.
      w.open_cell(false) += (v == 'T' || v == 't' || v == 'Y' || v == 'y') ? "true" : "false";
      w.close_cell();
      break;
    }
    case 'M':
      // The record holds only a reference to the memo, so the text is fetched through the table's
      // memo file.
      w.text437(decode_field(f, raw, t.memo()).str());
      break;
    default:
      // Blanks at the front are kept as part of the text.
      w.text437(trim_right(raw));
  }
}

const char* table_name(ExportTable t) {
  switch (t) {
    case ExportTable::kSheet:
      return "TASHEET";
    case ExportTable::kHistory:
      return "TAHIST";
    case ExportTable::kCards:
      return "TACARDS";
    case ExportTable::kEmployees:
      return "PERSNL";
  }
  return "";
}

}  // namespace

// Names must match exactly, in lower case. For an unknown name `out` keeps its value.
bool parse_export_table(std::string_view name, ExportTable& out) {
  if (name == "sheet") return out = ExportTable::kSheet, true;
  if (name == "history") return out = ExportTable::kHistory, true;
  if (name == "cards") return out = ExportTable::kCards, true;
  if (name == "employees") return out = ExportTable::kEmployees, true;
  return false;
}

// Loads the lookup tables the chosen export needs, then makes one pass over the table, writing
// each record that fits the company and adding to the sums on the way. An employee or week-end
// table that can't be opened throws before the sink has been given anything.
ExportSummary export_table(const fs::path& dir, const ExportOptions& options, const ExportSink& sink) {
  const bool per_employee = options.table != ExportTable::kEmployees;
  const bool priced = options.table == ExportTable::kSheet || options.table == ExportTable::kHistory;
  const bool dated = options.table == ExportTable::kSheet;
  EmployeeIndex employees;
  std::unordered_map<std::string, std::string> week_ends;
  if (per_employee) employees = read_employees(dir);
  if (dated) week_ends = read_week_ends(dir);

  std::shared_ptr<db::DbfFile> t = open_table(dir, table_name(options.table));
  const std::vector<db::FieldDef>& fields = t->fields();
  // These fields may be missing: a negative index skips the lookup or sum that would use it.
  const int ssn = t->field_index("SOCSECNUM");
  const int company_field = t->field_index("COMPANY");
  const int hours = t->field_index("HOURS"), cost = t->field_index("COST");

  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    names.push_back(lower(fields[i].name));
    // The name and company follow the number at once; the row loop below adds its cells at the
    // same place, and the two must change together.
    if (per_employee && static_cast<int>(i) == ssn) {
      names.push_back("name");
      names.push_back("company");
    }
  }
  if (dated) names.push_back("week_end");

  Writer w(options.format, sink);
  w.header(names);
  ExportSummary sum;
  // Stands in for a number without an employee: the row goes out with a blank name and company,
  // unless a company was asked for.
  static const Employee kUnknown;
  // Trimmed like the companies it is compared with. Empty means every company.
  const std::string_view only = trim_right(options.company);
  const Employee* e = &kUnknown;
  std::string last_ssn;
  each_record(*t, [&](std::string_view rec) {
    if (per_employee && ssn >= 0) {
      // History and cards come in runs of one employee: the last one found is asked first.
      const std::string_view s = field_bytes(rec, fields[static_cast<size_t>(ssn)]);
      if (s != last_ssn) {
        // A copy, as the record buffer is overwritten by the next read.
        last_ssn.assign(s);
        const Employee* found = employees.find(s);
        e = found ? found : &kUnknown;
      }
    }
    const std::string_view company =
        per_employee
            ? std::string_view(e->company)
            : trim_right(company_field >= 0 ? field_bytes(rec, fields[static_cast<size_t>(company_field)])
                                            : std::string_view());
    // Leaving before the row is begun keeps records of other companies out of the sums and the row
    // count too.
    if (!only.empty() && company != only) return;
    w.begin_row();
    for (size_t i = 0; i < fields.size(); ++i) {
      write_field(w, *t, fields[i], rec);
      if (per_employee && static_cast<int>(i) == ssn) {
        w.text437(e->name);
        w.text437(company);
      }
    }
    if (dated) {
      auto it = week_ends.find(std::string(company));
      // A company without a week end still gets a cell, an empty one, so every row has the same
      // columns.
      w.text(it == week_ends.end() ? std::string_view() : std::string_view(it->second));
    }
    if (priced) {
      if (hours >= 0) sum.hours_cents += cents(field_bytes(rec, fields[static_cast<size_t>(hours)]));
      if (cost >= 0) sum.cost_cents += cents(field_bytes(rec, fields[static_cast<size_t>(cost)]));
    }
    ++sum.rows;
    w.end_row();
  });
  // Sends the rows gathered since the last full piece; a small export goes out here as a whole.
  w.flush();
  return sum;
}

}  // namespace kestrel::batch
