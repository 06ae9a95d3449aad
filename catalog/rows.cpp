// The row vocabulary: the columns of each row type, reading and writing them in a work area, and index keys
// computed from the catalogue's key texts.
#include "catalog/rows.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "foundation/expr/expr.h"
#include "foundation/expr/memory_env.h"

namespace kestrel::catalog::rows {
namespace {

// The name of day slot `d` (0..6) of a schedule field: "DATE#" -> "DATE1", "T#1" -> "T11". The names live
// as long as the program, as the columns' views need.
std::string_view day_name(std::string_view pattern, size_t d) {
  static std::map<std::string, std::string, std::less<>> names;
  std::string n(pattern);
  const size_t at = n.find('#');
  n.replace(at, 1, std::to_string(d + 1));
  return names.emplace(n, n).first->second;
}

bool logical_of(std::string_view raw) {
  return !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
}

std::string_view trim_view(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Does the field's text `raw` (`len` characters) hold `text` padded or cut to the width?
bool same_padded(std::string_view raw, std::string_view text, size_t len) {
  if (raw.size() != len) return false;
  const size_t n = std::min(len, text.size());
  if (raw.substr(0, n) != text.substr(0, n)) return false;
  return raw.find_first_not_of(' ', n) == std::string_view::npos;
}

char type_of(const FieldRef& ref) {
  switch (ref.index()) {
    case 0:
      return 'C';
    case 1:
      return 'N';
    case 2:
      return 'D';
    default:
      return 'L';
  }
}

const FieldSpec& spec_field(const TableSpec& t, std::string_view name) {
  const FieldSpec* f = t.field(name);
  if (!f) throw std::logic_error(std::string(t.name) + " has no field " + std::string(name));
  return *f;
}

void check_type(const TableSpec& t, const FieldSpec& f, const FieldRef& ref) {
  const char want = f.type == 'M' ? 'C' : f.type;
  if (want != type_of(ref)) {
    throw std::logic_error(std::string(t.name) + "->" + std::string(f.name) + " is of type " + f.type +
                           ", the row keeps it as " + type_of(ref));
  }
}

Type expr_type(char t) {
  switch (t) {
    case 'N':
      return Type::kNum;
    case 'D':
      return Type::kDate;
    case 'L':
      return Type::kLogical;
    case 'M':
      return Type::kMemo;
    default:
      return Type::kChar;
  }
}

Value value_of(const FieldRef& ref, const FieldSpec& f) {
  switch (ref.index()) {
    case 0:
      return Value::chr(pad(*std::get<0>(ref), static_cast<size_t>(f.len)));
    case 1:
      return Value::num(*std::get<1>(ref), f.len, f.dec);
    case 2:
      return Value::date(*std::get<2>(ref));
    default:
      return Value::logical(*std::get<3>(ref));
  }
}

const Expr& compiled(std::string_view text) {
  static std::mutex m;
  static std::map<std::string, Expr, std::less<>> cache;
  std::lock_guard<std::mutex> lock(m);
  auto it = cache.find(text);
  if (it == cache.end()) it = cache.emplace(std::string(text), Expr::compile(text)).first;
  return it->second;
}

}  // namespace

namespace detail {

std::vector<int> bind(const db::WorkArea& area, std::string_view table,
                      const std::vector<std::string_view>& fields, const std::vector<FieldRef>& refs) {
  const TableSpec& t = catalog::table(table);
  std::vector<int> pos;
  for (size_t i = 0; i < fields.size(); ++i) {
    check_type(t, spec_field(t, fields[i]), refs[i]);
    const int p = area.field_index(fields[i]);
    if (p < 0) throw std::logic_error(area.alias() + " has no field " + std::string(fields[i]));
    pos.push_back(p);
  }
  return pos;
}

void read_field(const db::WorkArea& area, int pos, const FieldRef& ref) {
  decode_field(area.fields()[static_cast<size_t>(pos)], area.raw(pos), ref);
}

namespace {

// Does a field's bytes `raw` hold another value than the row's?
bool differs(const db::FieldDef& f, std::string_view raw, const FieldRef& ref) {
  const size_t len = static_cast<size_t>(f.len);
  switch (ref.index()) {
    case 0:
      return !same_padded(raw, *std::get<0>(ref), len);
    case 1: {
      char text[64];
      if (len > sizeof text) return true;
      str_number_to(text, *std::get<1>(ref), f.len, f.dec);
      return raw != std::string_view(text, len);
    }
    case 2:
      return Date::from_dtos(raw) != *std::get<2>(ref);
    default:
      return logical_of(raw) != *std::get<3>(ref);
  }
}

Value field_value(const db::FieldDef& f, const FieldRef& ref) {
  switch (ref.index()) {
    case 0:
      return Value::chr(pad(*std::get<0>(ref), static_cast<size_t>(f.len)));
    case 1:
      return Value::num(*std::get<1>(ref), f.len, f.dec);
    case 2:
      return Value::date(*std::get<2>(ref));
    default:
      return Value::logical(*std::get<3>(ref));
  }
}

}  // namespace

void write_field(db::WorkArea& area, int pos, const FieldRef& ref, bool always) {
  const db::FieldDef& f = area.fields()[static_cast<size_t>(pos)];
  if (always || differs(f, area.raw(pos), ref)) area.put(pos, field_value(f, ref));
}

void encode_field(const db::FieldDef& f, const FieldRef& ref, char* out) {
  // The bytes db::encode_field writes, without a value made in between; anything it refuses (a memo, a
  // number too wide for the field) goes through it for its error.
  const size_t len = static_cast<size_t>(f.len);
  switch (f.type == 'M' ? -1 : static_cast<int>(ref.index())) {
    case 0: {
      const std::string& s = *std::get<0>(ref);
      const size_t n = std::min(len, s.size());
      std::memcpy(out, s.data(), n);
      std::memset(out + n, ' ', len - n);
      return;
    }
    case 1: {
      char text[64];
      if (len > sizeof text) break;
      str_number_to(text, *std::get<1>(ref), f.len, f.dec);
      if (std::memchr(text, '*', len) != nullptr) break;
      std::memcpy(out, text, len);
      return;
    }
    case 2:
      std::get<2>(ref)->write_dtos(out);
      return;
    case 3:
      out[0] = *std::get<3>(ref) ? 'T' : 'F';
      return;
    default:
      break;
  }
  db::encode_field(f, field_value(f, ref), out, nullptr);
}

bool update_any_field(const db::FieldDef& f, const FieldRef& ref, char* out) {
  if (!differs(f, std::string_view(out, static_cast<size_t>(f.len)), ref)) return false;
  encode_field(f, ref, out);
  return true;
}

std::string key(std::string_view table, std::string_view index_file,
                const std::vector<std::string_view>& fields, const std::vector<FieldRef>& refs) {
  const TableSpec& t = catalog::table(table);
  const IndexSpec* ix = t.index(index_file);
  if (!ix) throw std::out_of_range(std::string(t.name) + " has no index " + std::string(index_file));
  MemoryEnv env;
  std::vector<MemoryEnv::FieldDef> defs;
  for (const FieldSpec& f : t.fields) defs.push_back({std::string(f.name), expr_type(f.type), f.len, f.dec});
  env.open(1, t.name, std::move(defs));
  env.select(1);
  env.append();
  for (const std::string& name : key_field_names(ix->key)) {
    size_t i = 0;
    while (i < fields.size() && !iequals(fields[i], name)) ++i;
    if (i == fields.size()) {
      throw std::logic_error("the row of " + std::string(t.name) + " keeps no field " + name + " of key " +
                             std::string(ix->file));
    }
    env.replace(name, value_of(refs[i], spec_field(t, name)));
  }
  std::string out;
  compiled(ix->key).eval_text(env, out);
  return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------
// Columns

const std::vector<Column<Employee>>& Employee::columns() {
  static const std::vector<Column<Employee>> c = {
      column<&Employee::socsecnum>("SOCSECNUM"), column<&Employee::fname>("FNAME"),
      column<&Employee::lname>("LNAME"),         column<&Employee::workrule>("WORKRULE"),
      column<&Employee::job_class>("JOB_CLASS"), column<&Employee::company>("COMPANY"),
      column<&Employee::status>("STATUS"),       column<&Employee::rate>("RATE"),
  };
  return c;
}

const std::vector<Column<Card>>& Card::columns() {
  static const std::vector<Column<Card>> c = {
      column<&Card::socsecnum>("SOCSECNUM"), column<&Card::date>("DATE"),
      column<&Card::acthr>("ACTHR"),         column<&Card::actmin>("ACTMIN"),
      column<&Card::adjhr>("ADJHR"),         column<&Card::adjmin>("ADJMIN"),
      column<&Card::punch>("PUNCH"),         column<&Card::jobclass>("JOBCLASS"),
      column<&Card::timecode>("TIMECODE"),   column<&Card::override_code>("OVERRIDE"),
      column<&Card::flag1>("FLAG1"),         column<&Card::flag2>("FLAG2"),
      column<&Card::procflg>("PROCFLG"),
  };
  return c;
}

const std::vector<Column<Schedule>>& Schedule::columns() {
  static const std::vector<Column<Schedule>> c = [] {
    std::vector<Column<Schedule>> v = {column<&Schedule::socsecnum>("SOCSECNUM")};
    // Captureless accessors per day slot: the slot is a template argument.
    auto days = [&v]<size_t... D>(std::index_sequence<D...>) {
      (v.push_back({day_name("DATE#", D), [](Schedule& s) -> FieldRef { return &s.date[D]; }}), ...);
      (v.push_back({day_name("T#1", D), [](Schedule& s) -> FieldRef { return &s.t1[D]; }}), ...);
      (v.push_back({day_name("T#2", D), [](Schedule& s) -> FieldRef { return &s.t2[D]; }}), ...);
      (v.push_back({day_name("COD#", D), [](Schedule& s) -> FieldRef { return &s.cod[D]; }}), ...);
      (v.push_back({day_name("WRIT#", D), [](Schedule& s) -> FieldRef { return &s.writ[D]; }}), ...);
      (v.push_back({day_name("JOB#", D), [](Schedule& s) -> FieldRef { return &s.job[D]; }}), ...);
    };
    days(std::make_index_sequence<7>{});
    return v;
  }();
  return c;
}

const std::vector<Column<Workrule>>& Workrule::columns() {
  using W = Workrule;
  static const std::vector<Column<W>> c = {
      column<&W::code>("CODE"),
      column<&W::descr>("DESCR"),
      column<&W::wr_sk_edit>("WR_SK_EDIT"),
      column<&W::wr_wk_hr>("WR_WK_HR"),
      column<&W::wr_wk_dal>("WR_WK_DAL"),
      column<&W::wr_tim_act>("WR_TIM_ACT"),
      column<&W::wr_dayrd>("WR_DAYRD"),
      column<&W::wr_strt_hr>("WR_STRT_HR"),
      column<&W::wr_strt_mi>("WR_STRT_MI"),
      column<&W::wr_end_hr>("WR_END_HR"),
      column<&W::wr_end_mi>("WR_END_MI"),
      column<&W::wr_min_pnc>("WR_MIN_PNC"),
      column<&W::wr_brk_dur>("WR_BRK_DUR"),
      column<&W::wr_roll_s>("WR_ROLL_S"),
      column<&W::wr_lnch_rq>("WR_LNCH_RQ"),
      column<&W::wr_pd_lnch>("WR_PD_LNCH"),
      column<&W::wr_arri_f>("WR_ARRI_F"),
      column<&W::wr_arri_l>("WR_ARRI_L"),
      column<&W::wr_lnch_gr>("WR_LNCH_GR"),
      column<&W::wr_dept_f>("WR_DEPT_F"),
      column<&W::wr_dept_l>("WR_DEPT_L"),
      column<&W::wr_dly_pay>("WR_DLY_PAY"),
      column<&W::wr_sun_dif>("WR_SUN_DIF"),
      column<&W::wr_mon_dif>("WR_MON_DIF"),
      column<&W::wr_tue_dif>("WR_TUE_DIF"),
      column<&W::wr_wed_dif>("WR_WED_DIF"),
      column<&W::wr_thu_dif>("WR_THU_DIF"),
      column<&W::wr_fri_dif>("WR_FRI_DIF"),
      column<&W::wr_sat_dif>("WR_SAT_DIF"),
      column<&W::wr_use_ot>("WR_USE_OT"),
      {"WR_OT_OVR1", [](W& w) -> FieldRef { return &w.bands[0].over; }},
      {"WR_OT_UNR1", [](W& w) -> FieldRef { return &w.bands[0].under; }},
      {"WR_OT_FCT1", [](W& w) -> FieldRef { return &w.bands[0].factor; }},
      {"WR_OT_OVR2", [](W& w) -> FieldRef { return &w.bands[1].over; }},
      {"WR_OT_UNR2", [](W& w) -> FieldRef { return &w.bands[1].under; }},
      {"WR_OT_FCT2", [](W& w) -> FieldRef { return &w.bands[1].factor; }},
      {"WR_OT_OVR3", [](W& w) -> FieldRef { return &w.bands[2].over; }},
      {"WR_OT_UNR3", [](W& w) -> FieldRef { return &w.bands[2].under; }},
      {"WR_OT_FCT3", [](W& w) -> FieldRef { return &w.bands[2].factor; }},
      column<&W::wr_wk_ot>("WR_WK_OT"),
  };
  return c;
}

std::optional<double> Workrule::number_field(std::string_view name) const {
  const std::string_view n = trim_view(name);
  Workrule& self = const_cast<Workrule&>(*this);  // the reference is only read
  for (const Column<Workrule>& c : columns()) {
    if (!iequals(c.field, n)) continue;
    const FieldRef r = c.ref(self);
    if (auto* d = std::get_if<double*>(&r)) return **d;
    return std::nullopt;
  }
  return std::nullopt;
}

const std::vector<Column<Company>>& Company::columns() {
  static const std::vector<Column<Company>> c = {
      column<&Company::company>("COMPANY"),   column<&Company::asofdt>("ASOFDT"),
      column<&Company::numperd>("NUMPERD"),   column<&Company::curperd>("CURPERD"),
      column<&Company::forcerun>("FORCERUN"), column<&Company::gohead>("GOHEAD"),
      column<&Company::corpacc>("CORPACC"),   column<&Company::prthead>("PRTHEAD"),
  };
  return c;
}

const std::vector<Column<TimeCode>>& TimeCode::columns() {
  static const std::vector<Column<TimeCode>> c = {
      column<&TimeCode::code>("CODE"),
      column<&TimeCode::descr>("DESCR"),
      column<&TimeCode::factor>("FACTOR"),
      column<&TimeCode::type>("TYPE"),
  };
  return c;
}

const std::vector<Column<JobClass>>& JobClass::columns() {
  static const std::vector<Column<JobClass>> c = {
      column<&JobClass::code>("CODE"),
      column<&JobClass::descr>("DESCR"),
      column<&JobClass::rate>("RATE"),
  };
  return c;
}

const std::vector<Column<Holiday>>& Holiday::columns() {
  static const std::vector<Column<Holiday>> c = {column<&Holiday::date>("DATE"),
                                                 column<&Holiday::descr>("DESCR")};
  return c;
}

const std::vector<Column<SheetLine>>& SheetLine::columns() {
  static const std::vector<Column<SheetLine>> c = {
      column<&SheetLine::socsecnum>("SOCSECNUM"), column<&SheetLine::timecode>("TIMECODE"),
      column<&SheetLine::jobclass>("JOBCLASS"),   column<&SheetLine::hours>("HOURS"),
      column<&SheetLine::cost>("COST"),
  };
  return c;
}

const std::vector<Column<Badge>>& Badge::columns() {
  static const std::vector<Column<Badge>> c = {
      column<&Badge::socsecnum>("SOCSECNUM"),
      column<&Badge::badgenum>("BADGENUM"),
      column<&Badge::status>("STATUS"),
  };
  return c;
}

const std::vector<Column<LayoutField>>& LayoutField::columns() {
  static const std::vector<Column<LayoutField>> c = {
      column<&LayoutField::fieldnam>("FIELDNAM"), column<&LayoutField::fieldst>("FIELDST"),
      column<&LayoutField::fielded>("FIELDED"),   column<&LayoutField::fieldty>("FIELDTY"),
      column<&LayoutField::fieldlen>("FIELDLEN"),
  };
  return c;
}

}  // namespace kestrel::catalog::rows
