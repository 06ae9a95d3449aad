// The table catalogue: every table Kestrel keeps or builds, with its fields in order and its index files.
#include "catalog/catalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace kestrel::catalog {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A table named with its extension ("persnl.dbf") is still the same table.
std::string_view strip_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

constexpr IndexSpec permanent(std::string_view file, std::string_view key) {
  return IndexSpec{file, key, false, IndexUse::kPermanent};
}
constexpr IndexSpec work(std::string_view file, std::string_view key) {
  return IndexSpec{file, key, false, IndexUse::kWork};
}

// The time sheet, its history and the per-employee totals share one record.
std::vector<FieldSpec> time_sheet_fields() {
  return {
      {"SOCSECNUM", 'C', 11}, {"TIMECODE", 'C', 3}, {"JOBCLASS", 'C', 6},
      {"HOURS", 'N', 7, 2},   {"COST", 'N', 10, 2},
  };
}

std::vector<TableSpec> build_tables() {
  std::vector<TableSpec> t;

  // Installed tables, in the order the reindex utility rebuilds them; "TAFLDS" and "HELP" follow, untouched
  // by the reindex.
  t.push_back({"TEXT",
               "fixed texts by code; the lines of one text share a code",
               TableKind::kInstalled,
               {{"CODE", 'C', 6}, {"TEXT", 'C', 66}},
               {permanent("TEXT", "code")}});

  // Field order is fixed: the setup table editor shows these 14 columns by position.
  t.push_back({"TNAMEM",
               "company setup, one record per company",
               TableKind::kInstalled,
               {
                   {"ASOFDT", 'D', 8},
                   {"COMPANY", 'C', 3},
                   {"PASSW", 'C', 128},  // a salted hash, see password.h; never the clear text
                   {"NUMPERD", 'N', 3},
                   {"CURPERD", 'N', 3},
                   {"SCRHEAD", 'C', 24},
                   {"PRTHEAD", 'C', 22},
                   {"PRTCHR", 'N', 3},
                   {"RESTFLG", 'L', 1},
                   {"AUTOFLG", 'L', 1},
                   {"FORCERUN", 'L', 1},
                   {"GOHEAD", 'C', 1},
                   {"CORPACC", 'L', 1},
                   {"BARCODE", 'C', 1},
               },
               {permanent("TNAMEM", "company")}});

  // "TAMSSN" is attached first so the social security order is the default and both stay current.
  t.push_back(
      {"PERSNL",
       "employee master",
       TableKind::kInstalled,
       {
           {"SOCSECNUM", 'C', 11},
           {"FNAME", 'C', 15},
           {"LNAME", 'C', 20},
           {"WORKRULE", 'C', 2},
           {"JOB_CLASS", 'C', 6},
           {"COMPANY", 'C', 3},
           {"STATUS", 'C', 2},
           {"TYPE", 'C', 1},
           {"RECFLAG", 'L', 1},
           {"STREET", 'C', 30},
           {"CITY", 'C', 15},
           {"STATE", 'C', 2},
           {"ZIP", 'C', 10},
           {"RATE", 'N', 7, 3},
           {"HIREDATE", 'D', 8},
       },
       {permanent("TAMSSN", "socsecnum"), permanent("PERSNL", "lname+fname"), work("TMP", "workrule")}});

  t.push_back({"TAHOLD",
               "holidays",
               TableKind::kInstalled,
               {{"DATE", 'D', 8}, {"DESCR", 'C', 30}},
               {permanent("TAHOLD", "dtos(date)")}});

  t.push_back({"TACARDS",
               "time cards: one record per punch of the current period",
               TableKind::kInstalled,
               {
                   {"SOCSECNUM", 'C', 11},
                   {"DATE", 'D', 8},
                   {"ACTHR", 'C', 2},
                   {"ACTMIN", 'C', 2},
                   {"ADJHR", 'C', 2},
                   {"ADJMIN", 'C', 2},
                   {"PUNCH", 'C', 1},
                   {"JOBCLASS", 'C', 6},
                   {"TIMECODE", 'C', 3},
                   {"OVERRIDE", 'C', 3},
                   {"FLAG1", 'C', 2},
                   {"FLAG2", 'C', 2},
                   {"PROCFLG", 'L', 1},
               },
               {permanent("TASSN", "socsecnum+dtos(date)+acthr+actmin+punch")}});

  t.push_back(
      {"TASCHED",
       "weekly schedules, at most one record per employee",
       TableKind::kInstalled,
       {
           {"SOCSECNUM", 'C', 11}, {"DATE1", 'D', 8}, {"DATE2", 'D', 8}, {"DATE3", 'D', 8}, {"DATE4", 'D', 8},
           {"DATE5", 'D', 8},      {"DATE6", 'D', 8}, {"DATE7", 'D', 8}, {"T11", 'C', 5},   {"T21", 'C', 5},
           {"T31", 'C', 5},        {"T41", 'C', 5},   {"T51", 'C', 5},   {"T61", 'C', 5},   {"T71", 'C', 5},
           {"T12", 'C', 5},        {"T22", 'C', 5},   {"T32", 'C', 5},   {"T42", 'C', 5},   {"T52", 'C', 5},
           {"T62", 'C', 5},        {"T72", 'C', 5},   {"COD1", 'C', 3},  {"COD2", 'C', 3},  {"COD3", 'C', 3},
           {"COD4", 'C', 3},       {"COD5", 'C', 3},  {"COD6", 'C', 3},  {"COD7", 'C', 3},  {"WRIT1", 'L', 1},
           {"WRIT2", 'L', 1},      {"WRIT3", 'L', 1}, {"WRIT4", 'L', 1}, {"WRIT5", 'L', 1}, {"WRIT6", 'L', 1},
           {"WRIT7", 'L', 1},      {"JOB1", 'C', 6},  {"JOB2", 'C', 6},  {"JOB3", 'C', 6},  {"JOB4", 'C', 6},
           {"JOB5", 'C', 6},       {"JOB6", 'C', 6},  {"JOB7", 'C', 6},
       },
       {permanent("SCSSN", "socsecnum")}});

  // Widths of the code tables follow the column headings of their printouts: "Code  Description  Factor
  // Type".
  t.push_back({"TATCODE",
               "time codes",
               TableKind::kInstalled,
               {{"CODE", 'C', 3}, {"DESCR", 'C', 20}, {"FACTOR", 'N', 5, 2}, {"TYPE", 'C', 1}},
               {permanent("TCODE", "code")}});

  t.push_back({"TAOCODE",
               "override codes",
               TableKind::kInstalled,
               {{"CODE", 'C', 3}, {"DESCR", 'C', 30}},
               {permanent("OCODE", "code")}});

  t.push_back({"TAJOBC",
               "job classes",
               TableKind::kInstalled,
               {{"CODE", 'C', 6}, {"DESCR", 'C', 20}, {"RATE", 'N', 6, 2}},
               {permanent("TJOBCL", "code")}});

  // Field order is fixed (the editor's 50 columns). The numeric widths put each value under its heading in
  // the workrule printout: grace minutes in 3 columns, weekday factor and rate in 3 and 4, overtime bands
  // in 5.
  t.push_back(
      {"TAWORK",
       "workrules",
       TableKind::kInstalled,
       {
           {"CODE", 'C', 2},          {"DESCR", 'C', 27},        {"WR_SK_EDIT", 'C', 1},
           {"WR_WK_HR", 'N', 5, 2},   {"WR_WK_DAL", 'N', 5, 2},  {"WR_TIM_ACT", 'N', 2},
           {"WR_DAYRD", 'N', 2},      {"WR_STRT_HR", 'C', 2},    {"WR_STRT_MI", 'C', 2},
           {"WR_END_HR", 'C', 2},     {"WR_END_MI", 'C', 2},     {"WR_HOL_PAY", 'C', 1},
           {"WR_MIN_PNC", 'N', 1},    {"WR_BRK_DUR", 'N', 3},    {"WR_ROLL_S", 'L', 1},
           {"WR_AUTO_PA", 'C', 1},    {"WR_SPARE", 'C', 1},  // the editor's 17th column; nothing reads it
           {"WR_LNCH_RQ", 'C', 1},    {"WR_PD_LNCH", 'C', 1},    {"WR_ARRI_F", 'N', 3},
           {"WR_ARRI_L", 'N', 3},     {"WR_LNCH_GR", 'N', 3},    {"WR_DEPT_F", 'N', 3},
           {"WR_DEPT_L", 'N', 3},     {"WR_DLY_PAY", 'C', 1},    {"WR_SUN_FCT", 'N', 3, 1},
           {"WR_SUN_DIF", 'N', 4, 2}, {"WR_MON_FCT", 'N', 3, 1}, {"WR_MON_DIF", 'N', 4, 2},
           {"WR_TUE_FCT", 'N', 3, 1}, {"WR_TUE_DIF", 'N', 4, 2}, {"WR_WED_FCT", 'N', 3, 1},
           {"WR_WED_DIF", 'N', 4, 2}, {"WR_THU_FCT", 'N', 3, 1}, {"WR_THU_DIF", 'N', 4, 2},
           {"WR_FRI_FCT", 'N', 3, 1}, {"WR_FRI_DIF", 'N', 4, 2}, {"WR_SAT_FCT", 'N', 3, 1},
           {"WR_SAT_DIF", 'N', 4, 2}, {"WR_USE_OT", 'C', 1},     {"WR_OT_OVR1", 'N', 5, 2},
           {"WR_OT_UNR1", 'N', 5, 2}, {"WR_OT_FCT1", 'C', 3},    {"WR_OT_OVR2", 'N', 5, 2},
           {"WR_OT_UNR2", 'N', 5, 2}, {"WR_OT_FCT2", 'C', 3},    {"WR_OT_OVR3", 'N', 5, 2},
           {"WR_OT_UNR3", 'N', 5, 2}, {"WR_OT_FCT3", 'C', 3},    {"WR_WK_OT", 'C', 3},
       },
       {permanent("TAWORKR", "code")}});

  t.push_back({"TASHEET",
               "time sheet of the last time sheet run",
               TableKind::kInstalled,
               time_sheet_fields(),
               {permanent("TASHEET", "socsecnum+timecode+jobclass")}});

  t.push_back({"TAHIST",
               "history of closed periods",
               TableKind::kInstalled,
               time_sheet_fields(),
               {permanent("TAHIST", "socsecnum+timecode+jobclass")}});

  t.push_back({"TABADGE",
               "badges of the time clocks",
               TableKind::kInstalled,
               {{"SOCSECNUM", 'C', 11}, {"BADGENUM", 'C', 6}, {"STATUS", 'C', 1}},
               {permanent("TABADGE", "badgenum")}});

  t.push_back({"TACLOCK",
               "time clocks",
               TableKind::kInstalled,
               {{"CLOCKID", 'C', 4}, {"LOCATION", 'C', 20}, {"TYPE", 'C', 6}, {"CONNECT", 'C', 20}},
               {permanent("TACLOCK", "clockid")}});

  // Field order is fixed: the setup editor shows the first three under its own headings.
  t.push_back({"TAFLDS",
               "layout of the clock transfer file, one record per field of a line",
               TableKind::kInstalled,
               {
                   {"FIELDNAM", 'C', 10},
                   {"FIELDST", 'N', 3},
                   {"FIELDED", 'N', 3},
                   {"FIELDTY", 'C', 1},
                   {"FIELDLEN", 'N', 3},
               },
               {work("TTEMP", "fieldst")}});

  t.push_back({"HELP",
               "context help texts by procedure and input field",
               TableKind::kInstalled,
               {
                   {"PROCNAME", 'C', 10},
                   {"FIELDNAME", 'C', 10},
                   {"TITLE", 'C', 30},
                   {"TEXT", 'M', 10},
                   {"TOPROW", 'N', 2},
                   {"LT_COL", 'N', 2},
                   {"BOTROW", 'N', 2},
                   {"RT_COL", 'N', 2},
                   {"BOXNO", 'N', 1},
                   {"BOXCOLOR", 'N', 3},
                   {"TITCOLOR", 'N', 3},
                   {"TXTCOLOR", 'N', 3},
               },
               {IndexSpec{"HELP", "procname+fieldname", false, IndexUse::kInstalledOnly}}});

  // Work tables.
  t.push_back({"TAXREF",
               "transfer work table of imported punches",
               TableKind::kWork,
               {
                   {"DATE", 'D', 8},
                   {"SOCSECNUM", 'C', 11},
                   {"ACTHR", 'C', 2},
                   {"ACTMIN", 'C', 2},
                   {"JOBCLASS", 'C', 6},
               },
               {work("T", "badge")},
               true});

  // The four fields of a dBASE structure-extended table.
  t.push_back(
      {"TEMPT",
       "field list from which the transfer work table is created",
       TableKind::kWork,
       {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}},
       {}});

  t.push_back({"TEMP", "one employee's time sheet totals", TableKind::kWork, time_sheet_fields(), {}});
  return t;
}

// Rebuild order of the reindex utility; "PERSNL" builds its name index before the social security one.
constexpr std::string_view kReindexOrder[][2] = {
    {"TEXT", "TEXT"},     {"TNAMEM", "TNAMEM"},   {"PERSNL", "PERSNL"},   {"PERSNL", "TAMSSN"},
    {"TAHOLD", "TAHOLD"}, {"TACARDS", "TASSN"},   {"TASCHED", "SCSSN"},   {"TATCODE", "TCODE"},
    {"TAOCODE", "OCODE"}, {"TAJOBC", "TJOBCL"},   {"TAWORK", "TAWORKR"},  {"TASHEET", "TASHEET"},
    {"TAHIST", "TAHIST"}, {"TABADGE", "TABADGE"}, {"TACLOCK", "TACLOCK"},
};

std::string describe(const TableSpec& spec, std::string_view field) {
  return std::string(spec.name) + "->" + std::string(field);
}

void check_value(const TableSpec& spec, const FieldSpec& f, const Value& v) {
  auto fail = [&](std::string_view what) {
    throw std::invalid_argument(describe(spec, f.name) + ": " + std::string(what));
  };
  switch (f.type) {
    case 'C':
      if (!v.is_char()) fail("needs a character value");
      if (static_cast<int>(v.str().size()) > f.len) fail("text longer than " + std::to_string(f.len));
      break;
    case 'M':
      if (!v.is_text()) fail("needs a text or memo value");
      break;
    case 'N': {
      if (!v.is_num()) fail("needs a numeric value");
      if (!std::isfinite(v.num())) fail("number is not finite");
      const std::string text = str_number(v.num(), f.len, f.dec);
      if (text.find('*') != std::string::npos) fail("number does not fit N " + std::to_string(f.len));
      const double scale = std::pow(10.0, f.dec);
      if (std::fabs(v.num() * scale - std::round(v.num() * scale)) > 1e-6)
        fail("more decimals than " + std::to_string(f.dec));
      break;
    }
    case 'D':
      if (!v.is_date()) fail("needs a date value");
      break;
    case 'L':
      if (!v.is_logical()) fail("needs a logical value");
      break;
    default:
      fail("unknown field type");
  }
}

}  // namespace

bool TableSpec::has_memo() const {
  return std::any_of(fields.begin(), fields.end(), [](const FieldSpec& f) { return f.type == 'M'; });
}

int TableSpec::record_length() const {
  int n = 1;
  for (const FieldSpec& f : fields) n += f.len;
  return n;
}

int TableSpec::field_index(std::string_view field_name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (same_name(fields[i].name, field_name)) return static_cast<int>(i);
  }
  return -1;
}

const FieldSpec* TableSpec::field(std::string_view field_name) const {
  const int i = field_index(field_name);
  return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
}

const IndexSpec* TableSpec::index(std::string_view file) const {
  for (const IndexSpec& ix : indexes) {
    if (same_name(ix.file, strip_extension(file))) return &ix;
  }
  return nullptr;
}

std::vector<const IndexSpec*> TableSpec::attached_indexes() const {
  std::vector<const IndexSpec*> out;
  for (const IndexSpec& ix : indexes) {
    if (ix.use == IndexUse::kPermanent) out.push_back(&ix);
  }
  return out;
}

const std::vector<TableSpec>& tables() {
  static const std::vector<TableSpec> kTables = build_tables();
  return kTables;
}

const TableSpec* find_table(std::string_view name) {
  const std::string_view bare = strip_extension(name);
  for (const TableSpec& t : tables()) {
    if (same_name(t.name, bare)) return &t;
  }
  return nullptr;
}

const TableSpec& table(std::string_view name) {
  const TableSpec* t = find_table(name);
  if (t == nullptr) throw std::out_of_range("No table \"" + std::string(name) + "\" in the catalogue");
  return *t;
}

IndexRef find_index(std::string_view file) {
  for (const TableSpec& t : tables()) {
    if (const IndexSpec* ix = t.index(file)) return {&t, ix};
  }
  return {nullptr, nullptr};
}

std::vector<IndexRef> reindex_plan() {
  std::vector<IndexRef> plan;
  for (const auto& [table_name, index_file] : kReindexOrder) {
    const TableSpec& t = table(table_name);
    plan.push_back({&t, t.index(index_file)});
  }
  return plan;
}

std::vector<std::string> key_field_names(std::string_view key) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < key.size()) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c == '"' || c == '\'') {
      const size_t close = key.find(static_cast<char>(c), i + 1);
      i = close == std::string_view::npos ? key.size() : close + 1;
      continue;
    }
    if (std::isalpha(c) || c == '_') {
      size_t j = i;
      while (j < key.size() && (std::isalnum(static_cast<unsigned char>(key[j])) || key[j] == '_')) ++j;
      size_t k = j;
      while (k < key.size() && key[k] == ' ') ++k;
      // An alias ("a->socsecnum") names a table, not a field of this one.
      const bool is_call = k < key.size() && key[k] == '(';
      const bool is_alias = key.substr(k, 2) == "->";
      // Dotted words are operators and logical constants: .AND., .OR., .NOT., .T., .F.
      const bool is_dotted = i > 0 && key[i - 1] == '.' && j < key.size() && key[j] == '.';
      if (!is_call && !is_alias && !is_dotted) {
        std::string name(key.substr(i, j - i));
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        names.push_back(std::move(name));
      }
      i = j;
      continue;
    }
    if (std::isdigit(c)) {
      while (i < key.size() && (std::isdigit(static_cast<unsigned char>(key[i])) || key[i] == '.')) ++i;
      continue;
    }
    ++i;
  }
  return names;
}

void check_record(const TableSpec& spec, const Record& record) {
  std::vector<bool> seen(spec.fields.size(), false);
  for (const FieldValue& fv : record) {
    const int i = spec.field_index(fv.field);
    if (i < 0) throw std::invalid_argument(describe(spec, fv.field) + ": no such field");
    if (seen[static_cast<size_t>(i)]) throw std::invalid_argument(describe(spec, fv.field) + ": named twice");
    seen[static_cast<size_t>(i)] = true;
    check_value(spec, spec.fields[static_cast<size_t>(i)], fv.value);
  }
}

}  // namespace kestrel::catalog
