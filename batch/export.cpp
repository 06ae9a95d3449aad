// The payroll export. Tables are read record by record from their raw bytes (no values are built), so an
// export of a million history rows is a pass over the file and a write of the text.
#include "batch/export.h"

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

constexpr size_t kChunk = 1 << 20;

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}
std::string_view trim(std::string_view s) {
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Table text is code page 437; the export is UTF-8.
void append_text(std::string& out, std::string_view cp437) {
  for (unsigned char c : cp437)
    if (c >= 0x80) {
      out += cp437_to_utf8(cp437);
      return;
    }
  out += cp437;
}

// A number field's text as it is stored, made a plain decimal: "   7.50" gives "7.50", blanks give 0 at the
// field's decimals, ".5" gives "0.5".
std::string number_text(std::string_view raw, int dec) {
  std::string_view t = trim(raw);
  if (t.empty()) return dec > 0 ? "0." + std::string(static_cast<size_t>(dec), '0') : "0";
  std::string s(t);
  if (s[0] == '.') s.insert(0, "0");
  if (s.size() > 1 && s[0] == '-' && s[1] == '.') s.insert(1, "0");
  return s;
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
      return 0;
    }
  }
  while (frac_digits < 2) frac *= 10, ++frac_digits;
  const int64_t v = whole * 100 + frac;
  return neg ? -v : v;
}

// "YYYYMMDD" as "YYYY-MM-DD"; blanks or anything that is not a date give "".
std::string iso_date(std::string_view raw) {
  const Date d = Date::from_dtos(raw);
  if (d.empty()) return {};
  std::string s(raw);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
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
  std::string buf(static_cast<size_t>(t.record_length()), ' ');
  for (uint32_t r = 1; r <= t.record_count(); ++r) {
    t.read(r, buf.data());
    if (buf[0] == static_cast<char>(db::DbfFile::kDeleted)) continue;
    visit(std::string_view(buf));
  }
}

std::string_view field_bytes(std::string_view rec, const db::FieldDef& f) {
  return rec.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.len));
}

const db::FieldDef& field_of(const db::DbfFile& t, std::string_view name) {
  const int i = t.field_index(name);
  if (i < 0) throw db::OpenError(t.path(), "has no field " + std::string(name));
  return t.fields()[static_cast<size_t>(i)];
}

std::unordered_map<std::string, Employee> read_employees(const fs::path& dir) {
  std::shared_ptr<db::DbfFile> t = open_table(dir, "PERSNL");
  const db::FieldDef &ssn = field_of(*t, "SOCSECNUM"), &first = field_of(*t, "FNAME"),
                     &last = field_of(*t, "LNAME"), &company = field_of(*t, "COMPANY");
  std::unordered_map<std::string, Employee> out;
  each_record(*t, [&](std::string_view rec) {
    Employee e;
    e.name = std::string(trim(field_bytes(rec, first)));
    std::string_view l = trim(field_bytes(rec, last));
    if (!l.empty()) e.name += (e.name.empty() ? "" : " ") + std::string(l);
    e.company = std::string(trim_right(field_bytes(rec, company)));
    out.emplace(std::string(field_bytes(rec, ssn)), std::move(e));
  });
  return out;
}

std::unordered_map<std::string, std::string> read_week_ends(const fs::path& dir) {
  std::shared_ptr<db::DbfFile> t = open_table(dir, "TNAMEM");
  const db::FieldDef &company = field_of(*t, "COMPANY"), &asof = field_of(*t, "ASOFDT");
  std::unordered_map<std::string, std::string> out;
  each_record(*t, [&](std::string_view rec) {
    out.emplace(std::string(trim_right(field_bytes(rec, company))), iso_date(field_bytes(rec, asof)));
  });
  return out;
}

// One output cell: text, or a bare token (number, true/false) that JSON writes unquoted.
struct Cell {
  std::string text;
  bool bare = false;
};

class Writer {
 public:
  Writer(ExportFormat format, const ExportSink& sink) : format_(format), sink_(sink) { out_.reserve(kChunk + 4096); }

  void header(const std::vector<std::string>& names) {
    names_ = names;
    if (format_ != ExportFormat::kCsv) return;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) out_ += ',';
      csv_cell(names[i]);
    }
    out_ += "\r\n";
  }

  void row(const std::vector<Cell>& cells) {
    if (format_ == ExportFormat::kCsv) {
      for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out_ += ',';
        csv_cell(cells[i].text);
      }
      out_ += "\r\n";
    } else {
      out_ += '{';
      for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out_ += ',';
        json_string(names_[i]);
        out_ += ':';
        if (cells[i].bare)
          out_ += cells[i].text;
        else
          json_string(cells[i].text);
      }
      out_ += "}\n";
    }
    if (out_.size() >= kChunk) flush();
  }

  void flush() {
    if (!out_.empty()) sink_(out_);
    out_.clear();
  }

 private:
  void csv_cell(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
      out_ += s;
      return;
    }
    out_ += '"';
    for (char c : s) {
      if (c == '"') out_ += '"';
      out_ += c;
    }
    out_ += '"';
  }
  void json_string(std::string_view s) {
    out_ += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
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
  std::vector<std::string> names_;
  std::string out_;
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Cell field_cell(const db::DbfFile& t, const db::FieldDef& f, std::string_view rec) {
  const std::string_view raw = field_bytes(rec, f);
  Cell c;
  switch (f.type) {
    case 'N':
      c.text = number_text(raw, f.dec);
      c.bare = true;
      break;
    case 'D':
      c.text = iso_date(raw);
      break;
    case 'L': {
      const char v = raw.empty() ? ' ' : raw[0];
      c.text = (v == 'T' || v == 't' || v == 'Y' || v == 'y') ? "true" : "false";
      c.bare = true;
      break;
    }
    case 'M':
      append_text(c.text, decode_field(f, raw, t.memo()).str());
      break;
    default:
      append_text(c.text, trim_right(raw));
  }
  return c;
}

const char* table_name(ExportTable t) {
  switch (t) {
    case ExportTable::kSheet: return "TASHEET";
    case ExportTable::kHistory: return "TAHIST";
    case ExportTable::kCards: return "TACARDS";
    case ExportTable::kEmployees: return "PERSNL";
  }
  return "";
}

}  // namespace

bool parse_export_table(std::string_view name, ExportTable& out) {
  if (name == "sheet") return out = ExportTable::kSheet, true;
  if (name == "history") return out = ExportTable::kHistory, true;
  if (name == "cards") return out = ExportTable::kCards, true;
  if (name == "employees") return out = ExportTable::kEmployees, true;
  return false;
}

ExportSummary export_table(const fs::path& dir, const ExportOptions& options, const ExportSink& sink) {
  const bool per_employee = options.table != ExportTable::kEmployees;
  const bool priced = options.table == ExportTable::kSheet || options.table == ExportTable::kHistory;
  const bool dated = options.table == ExportTable::kSheet;
  std::unordered_map<std::string, Employee> employees;
  std::unordered_map<std::string, std::string> week_ends;
  if (per_employee) employees = read_employees(dir);
  if (dated) week_ends = read_week_ends(dir);

  std::shared_ptr<db::DbfFile> t = open_table(dir, table_name(options.table));
  const std::vector<db::FieldDef>& fields = t->fields();
  const int ssn = t->field_index("SOCSECNUM");
  const int company_field = t->field_index("COMPANY");
  const int hours = t->field_index("HOURS"), cost = t->field_index("COST");

  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    names.push_back(lower(fields[i].name));
    if (per_employee && static_cast<int>(i) == ssn) {
      names.push_back("name");
      names.push_back("company");
    }
  }
  if (dated) names.push_back("week_end");

  Writer w(options.format, sink);
  w.header(names);
  ExportSummary sum;
  std::vector<Cell> cells;
  static const Employee kUnknown;
  each_record(*t, [&](std::string_view rec) {
    const Employee* e = &kUnknown;
    if (per_employee && ssn >= 0) {
      auto it = employees.find(std::string(field_bytes(rec, fields[static_cast<size_t>(ssn)])));
      if (it != employees.end()) e = &it->second;
    }
    const std::string company =
        per_employee ? e->company
                     : std::string(trim_right(company_field >= 0
                                                  ? field_bytes(rec, fields[static_cast<size_t>(company_field)])
                                                  : std::string_view()));
    if (!options.company.empty() && company != trim_right(options.company)) return;
    cells.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      cells.push_back(field_cell(*t, fields[i], rec));
      if (per_employee && static_cast<int>(i) == ssn) {
        Cell n;
        append_text(n.text, e->name);
        cells.push_back(std::move(n));
        cells.push_back(Cell{company, false});
      }
    }
    if (dated) {
      auto it = week_ends.find(company);
      cells.push_back(Cell{it == week_ends.end() ? std::string() : it->second, false});
    }
    if (priced) {
      if (hours >= 0) sum.hours_cents += cents(field_bytes(rec, fields[static_cast<size_t>(hours)]));
      if (cost >= 0) sum.cost_cents += cents(field_bytes(rec, fields[static_cast<size_t>(cost)]));
    }
    ++sum.rows;
    w.row(cells);
  });
  w.flush();
  return sum;
}

}  // namespace kestrel::batch
