#include "timesheet/table_data.h"

#include <algorithm>
#include <stdexcept>

#include "catalog/tables.h"

namespace kestrel::timesheet {

namespace {

// Field positions come from the catalogue, which every table of the data directory is made from.
int pos(std::string_view table, std::string_view field) {
  const int i = catalog::table(table).field_index(field);
  if (i < 0) throw std::logic_error(std::string(table) + " has no field " + std::string(field));
  return i;
}

std::string text(const db::WorkArea& a, int field) {
  return std::string(a.raw(field));
}
double number(const db::WorkArea& a, int field) {
  return a.get(field).num();
}
bool flag(const db::WorkArea& a, int field) {
  return a.get(field).logical();
}
Date date(const db::WorkArea& a, int field) {
  return a.get(field).date();
}

// The text a seek on a character key takes: the code padded to its field, so that a prefix seek finds the
// code in full.
Value key(std::string_view s, int width) {
  return Value::chr(pad(s, width));
}

std::string sheet_key_of(std::string_view ssn, std::string_view tc, std::string_view jc) {
  return pad(ssn, kSocsecnumWidth) + pad(tc, kTimeCodeWidth) + pad(jc, kJobClassWidth);
}

bool same_ssn(const db::WorkArea& a, int field, std::string_view ssn) {
  return same_code(a.raw(field), ssn);
}

struct SheetFields {
  int ssn, tc, jc, hours, cost;
  explicit SheetFields(std::string_view t)
      : ssn(pos(t, "SOCSECNUM")),
        tc(pos(t, "TIMECODE")),
        jc(pos(t, "JOBCLASS")),
        hours(pos(t, "HOURS")),
        cost(pos(t, "COST")) {}
};
const SheetFields& sheet_fields() {
  static const SheetFields f("TASHEET");
  return f;
}

void write_sheet_line(db::WorkArea& a, const SheetLine& l) {
  const SheetFields& f = sheet_fields();
  a.put(f.ssn, Value::chr(pad(l.socsecnum, kSocsecnumWidth)));
  a.put(f.tc, Value::chr(pad(l.timecode, kTimeCodeWidth)));
  a.put(f.jc, Value::chr(pad(l.jobclass, kJobClassWidth)));
  a.put(f.hours, Value::num(l.hours));
  a.put(f.cost, Value::num(l.cost));
}

// Creates `name` in the data directory with the fields of the catalogue table `like` and fills it.
void write_table(Host& host, std::string_view name, std::string_view like,
                 const std::vector<SheetLine>& lines) {
  const std::string path = host.resolve(name, "DBF").string();
  host.db().create(path, catalog::field_defs(catalog::table(like)));
  const int before = host.db().current_number();
  db::WorkArea& a = host.db().select(0);
  a.open(path, db::OpenOptions::exclusive_use(true));
  for (const SheetLine& l : lines) {
    a.append_blank();
    write_sheet_line(a, l);
  }
  a.flush();
  a.close();
  host.db().select(before);
}

template <class Read>
auto walk(db::WorkArea& a, Read read) {
  std::vector<decltype(read(a))> out;
  for (a.go_top(); !a.eof(); a.skip()) out.push_back(read(a));
  return out;
}

Schedule read_schedule(const db::WorkArea& a) {
  static const int ssn = pos("TASCHED", "SOCSECNUM");
  static const int d1 = pos("TASCHED", "DATE1");
  Schedule s;
  s.socsecnum = text(a, ssn);
  for (int i = 0; i < 7; ++i) s.dates[static_cast<size_t>(i)] = date(a, d1 + i);
  return s;
}

}  // namespace

Employee read_employee(const db::WorkArea& a) {
  static const int ssn = pos("PERSNL", "SOCSECNUM"), fname = pos("PERSNL", "FNAME"),
                   lname = pos("PERSNL", "LNAME"), wr = pos("PERSNL", "WORKRULE"),
                   job = pos("PERSNL", "JOB_CLASS"), comp = pos("PERSNL", "COMPANY"),
                   status = pos("PERSNL", "STATUS"), rate = pos("PERSNL", "RATE");
  Employee e;
  e.socsecnum = text(a, ssn);
  e.fname = text(a, fname);
  e.lname = text(a, lname);
  e.workrule = text(a, wr);
  e.job_class = text(a, job);
  e.company = text(a, comp);
  e.status = text(a, status);
  e.rate = number(a, rate);
  return e;
}

Workrule read_workrule(const db::WorkArea& a) {
  auto p = [](std::string_view f) { return pos("TAWORK", f); };
  static const int code = p("CODE"), descr = p("DESCR"), wk_hr = p("WR_WK_HR"), wk_dal = p("WR_WK_DAL"),
                   brk = p("WR_BRK_DUR"), roll = p("WR_ROLL_S"), lnch_rq = p("WR_LNCH_RQ"),
                   pd_lnch = p("WR_PD_LNCH"), dly = p("WR_DLY_PAY"), sun = p("WR_SUN_DIF"),
                   mon = p("WR_MON_DIF"), tue = p("WR_TUE_DIF"), wed = p("WR_WED_DIF"), thu = p("WR_THU_DIF"),
                   fri = p("WR_FRI_DIF"), sat = p("WR_SAT_DIF"), use_ot = p("WR_USE_OT"),
                   wk_ot = p("WR_WK_OT");
  static const int ovr[3] = {p("WR_OT_OVR1"), p("WR_OT_OVR2"), p("WR_OT_OVR3")};
  static const int unr[3] = {p("WR_OT_UNR1"), p("WR_OT_UNR2"), p("WR_OT_UNR3")};
  static const int fct[3] = {p("WR_OT_FCT1"), p("WR_OT_FCT2"), p("WR_OT_FCT3")};
  Workrule w;
  w.code = text(a, code);
  w.descr = text(a, descr);
  w.wr_wk_hr = number(a, wk_hr);
  w.wr_wk_dal = number(a, wk_dal);
  w.wr_brk_dur = number(a, brk);
  w.wr_roll_s = flag(a, roll);
  w.wr_lnch_rq = text(a, lnch_rq);
  w.wr_pd_lnch = text(a, pd_lnch);
  w.wr_dly_pay = text(a, dly);
  w.wr_sun_dif = number(a, sun);
  w.wr_mon_dif = number(a, mon);
  w.wr_tue_dif = number(a, tue);
  w.wr_wed_dif = number(a, wed);
  w.wr_thu_dif = number(a, thu);
  w.wr_fri_dif = number(a, fri);
  w.wr_sat_dif = number(a, sat);
  w.wr_use_ot = text(a, use_ot);
  for (size_t k = 0; k < 3; ++k) w.bands[k] = {number(a, ovr[k]), number(a, unr[k]), text(a, fct[k])};
  w.wr_wk_ot = text(a, wk_ot);
  return w;
}

Company read_company(const db::WorkArea& a) {
  auto p = [](std::string_view f) { return pos("TNAMEM", f); };
  static const int asofdt = p("ASOFDT"), company = p("COMPANY"), numperd = p("NUMPERD"),
                   curperd = p("CURPERD"), forcerun = p("FORCERUN"), gohead = p("GOHEAD"),
                   corpacc = p("CORPACC"), prthead = p("PRTHEAD");
  Company c;
  c.company = text(a, company);
  c.asofdt = date(a, asofdt);
  c.numperd = number(a, numperd);
  c.curperd = number(a, curperd);
  c.forcerun = flag(a, forcerun);
  c.gohead = text(a, gohead);
  c.corpacc = flag(a, corpacc);
  c.prthead = text(a, prthead);
  return c;
}

SheetLine read_sheet_line(const db::WorkArea& a) {
  const SheetFields& f = sheet_fields();
  return {text(a, f.ssn), text(a, f.tc), text(a, f.jc), number(a, f.hours), number(a, f.cost)};
}

Card read_card(const db::WorkArea& a) {
  auto p = [](std::string_view f) { return pos("TACARDS", f); };
  static const int ssn = p("SOCSECNUM"), dt = p("DATE"), acthr = p("ACTHR"), actmin = p("ACTMIN"),
                   adjhr = p("ADJHR"), adjmin = p("ADJMIN"), punch = p("PUNCH"), job = p("JOBCLASS"),
                   tc = p("TIMECODE"), ovr = p("OVERRIDE"), f1 = p("FLAG1"), f2 = p("FLAG2"),
                   proc = p("PROCFLG");
  Card c;
  c.socsecnum = text(a, ssn);
  c.date = date(a, dt);
  c.acthr = text(a, acthr);
  c.actmin = text(a, actmin);
  c.adjhr = text(a, adjhr);
  c.adjmin = text(a, adjmin);
  const std::string_view pr = a.raw(punch);
  c.punch = pr.empty() ? ' ' : pr[0];
  c.jobclass = text(a, job);
  c.timecode = text(a, tc);
  c.override_code = text(a, ovr);
  c.flag1 = text(a, f1);
  c.flag2 = text(a, f2);
  c.procflg = flag(a, proc);
  return c;
}

// ---------------------------------------------------------------------------------------------------------

SeekSettings::SeekSettings(Host& host) : host_(host), saved_(host.db_settings()) {
  db::Settings& s = host.db_settings();
  s.deleted = true;
  s.exact = false;
  s.softseek = false;
}

SeekSettings::~SeekSettings() {
  db::Settings& s = host_.db_settings();
  s.deleted = saved_.deleted;
  s.exact = saved_.exact;
  s.softseek = saved_.softseek;
}

// ---------------------------------------------------------------------------------------------------------

namespace {
constexpr int kPersnl = 1, kCards = 2, kJobs = 3, kWork = 4, kCodes = 5, kSheet = 6;
}

HostTimeSheetTables::HostTimeSheetTables(Host& host) : host_(host), settings_(host) {
  host.db().close_all();
  catalog::use(host, kPersnl, "PERSNL");
  catalog::use(host, kCards, "TACARDS");
  catalog::use(host, kJobs, "TAJOBC");
  catalog::use(host, kWork, "TAWORK");
  catalog::use(host, kCodes, "TATCODE");
  catalog::use(host, kSheet, "TASHEET");
  // The status the run sets at its end is locked with the tables, before the first change.
  catalog::use(host, 0, "TNAMEM", {.alias = "MEM"});
  host.db().select(kPersnl);
}

HostTimeSheetTables::~HostTimeSheetTables() {
  if (finished_) return;
  try {
    finish();
  } catch (...) {
    // A destructor must not throw; a failing write has already been reported by the call that made it.
  }
}

std::vector<Employee> HostTimeSheetTables::employees(bool by_socsecnum) {
  db::WorkArea& a = host_.area(kPersnl);
  a.set_order(by_socsecnum ? 1 : 2);
  return walk(a, read_employee);
}

std::vector<Card> HostTimeSheetTables::cards_of(std::string_view socsecnum) {
  static const int ssn = pos("TACARDS", "SOCSECNUM");
  db::WorkArea& a = host_.area(kCards);
  std::vector<Card> cards;
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return cards;
  for (; !a.eof() && same_ssn(a, ssn, socsecnum); a.skip()) cards.push_back(read_card(a));
  return cards;
}

std::optional<Workrule> HostTimeSheetTables::find_workrule(std::string_view code) {
  const std::string k = pad(code, kWorkruleWidth);
  auto it = workrules_.find(k);
  if (it != workrules_.end()) return it->second;
  db::WorkArea& a = host_.area(kWork);
  std::optional<Workrule> w;
  if (a.seek(Value::chr(k), false)) w = read_workrule(a);
  workrules_.emplace(k, w);
  return w;
}

std::optional<TimeCode> HostTimeSheetTables::find_time_code(std::string_view code) {
  static const int c = pos("TATCODE", "CODE"), d = pos("TATCODE", "DESCR"), f = pos("TATCODE", "FACTOR"),
                   t = pos("TATCODE", "TYPE");
  const std::string k = pad(code, kTimeCodeWidth);
  auto it = time_codes_.find(k);
  if (it != time_codes_.end()) return it->second;
  db::WorkArea& a = host_.area(kCodes);
  std::optional<TimeCode> tc;
  if (a.seek(Value::chr(k), false)) tc = TimeCode{text(a, c), text(a, d), number(a, f), text(a, t)};
  time_codes_.emplace(k, tc);
  return tc;
}

std::optional<JobClass> HostTimeSheetTables::find_job_class(std::string_view code) {
  static const int c = pos("TAJOBC", "CODE"), d = pos("TAJOBC", "DESCR"), r = pos("TAJOBC", "RATE");
  const std::string k = pad(code, kJobClassWidth);
  auto it = job_classes_.find(k);
  if (it != job_classes_.end()) return it->second;
  db::WorkArea& a = host_.area(kJobs);
  std::optional<JobClass> jc;
  if (a.seek(Value::chr(k), false)) jc = JobClass{text(a, c), text(a, d), number(a, r)};
  job_classes_.emplace(k, jc);
  return jc;
}

void HostTimeSheetTables::clear_sheet() {
  host_.area(kSheet).zap();
  found_key_.clear();
  found_recno_ = 0;
}

void HostTimeSheetTables::remove_sheet_lines(const std::vector<std::string>& socsecnums) {
  db::WorkArea& a = host_.area(kSheet);
  for (const std::string& ssn : socsecnums) {
    // The sheet's key starts with the employee, so his records stand together.
    for (a.seek(Value::chr(ssn)); !a.eof() && a.get("SOCSECNUM").str() == ssn; a.skip()) a.delete_record();
  }
  a.commit();
  found_key_.clear();
  found_recno_ = 0;
}

std::optional<SheetLine> HostTimeSheetTables::find_sheet_line(std::string_view socsecnum,
                                                              std::string_view timecode,
                                                              std::string_view jobclass) {
  db::WorkArea& a = host_.area(kSheet);
  found_key_ = sheet_key_of(socsecnum, timecode, jobclass);
  found_recno_ = 0;
  if (!a.seek(Value::chr(found_key_), false)) return std::nullopt;
  found_recno_ = a.recno();
  return read_sheet_line(a);
}

void HostTimeSheetTables::put_sheet_line(const SheetLine& line) {
  db::WorkArea& a = host_.area(kSheet);
  const std::string k = sheet_key_of(line.socsecnum, line.timecode, line.jobclass);
  if (k == found_key_ && found_recno_ != 0) {
    if (a.recno() != found_recno_) a.go_to(found_recno_);
  } else if (!a.seek(Value::chr(k), false)) {
    a.append_blank();
  }
  write_sheet_line(a, line);
  found_key_ = k;
  found_recno_ = a.recno();
}

std::vector<SheetLine> HostTimeSheetTables::sheet_lines_of(std::string_view socsecnum) {
  const SheetFields& f = sheet_fields();
  db::WorkArea& a = host_.area(kSheet);
  a.commit();
  std::vector<SheetLine> lines;
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return lines;
  for (; !a.eof() && same_ssn(a, f.ssn, socsecnum); a.skip()) lines.push_back(read_sheet_line(a));
  found_key_.clear();
  found_recno_ = 0;
  return lines;
}

void HostTimeSheetTables::write_temp(const std::vector<SheetLine>& lines) {
  // "TEMP" is scratch that nothing reads back: each employee's summary replaces the last, so the file is
  // written once, with the last employee's records, instead of being rebuilt ten thousand times on disk.
  temp_ = lines;
  temp_pending_ = true;
}

void HostTimeSheetTables::set_status(std::string_view company, std::string_view gohead) {
  static const int go = pos("TNAMEM", "GOHEAD");
  db::WorkArea* open = host_.db().find("MEM");
  db::WorkArea& mem = open != nullptr ? *open : catalog::use(host_, 0, "TNAMEM", {.alias = "MEM"});
  if (mem.seek(key(company, kCompanyWidth), false)) {
    mem.put(go, Value::chr(pad(gohead, 1)));
    mem.flush();
  }
}

void HostTimeSheetTables::finish() {
  finished_ = true;
  if (temp_pending_) {
    write_table(host_, "TEMP", "TEMP", temp_);
    temp_pending_ = false;
  }
  for (int n : {kPersnl, kCards, kJobs, kWork, kCodes, kSheet}) {
    db::WorkArea& a = host_.area(n);
    if (a.used()) a.flush();
  }
}

// ---------------------------------------------------------------------------------------------------------

namespace {
db::WorkArea& alias(Host& host, std::string_view name) {
  db::WorkArea* a = host.db().find(name);
  if (a == nullptr) throw std::logic_error("the period close has no work area " + std::string(name));
  return *a;
}
}  // namespace

HostPeriodCloseTables::HostPeriodCloseTables(Host& host, Hooks hooks)
    : host_(host), hooks_(std::move(hooks)), settings_(host) {
  host.db().close_all();
  catalog::use(host, 0, "TNAMEM", {.alias = "MEM"});
  catalog::use(host, 0, "PERSNL", {.alias = "MAS"});
  catalog::use(host, 0, "TACARDS", {.alias = "TIM"});
  catalog::use(host, 0, "TASCHED", {.alias = "SCH"});
  catalog::use(host, 0, "TAHIST", {.alias = "HHIS"});
  catalog::use(host, 0, "TAWORK", {.alias = "WRK"});
  catalog::use(host, 0, "TASHEET");
  host.db().select("MEM");
}

HostPeriodCloseTables::~HostPeriodCloseTables() {
  if (finished_) return;
  try {
    host_.db().close_all();
  } catch (...) {
    // Closing after a failure: what the close wrote is undone by its transaction.
  }
}

void HostPeriodCloseTables::changing() {
  if (hooks_.before_change) hooks_.before_change();
}

std::vector<Company> HostPeriodCloseTables::companies() {
  return walk(alias(host_, "MEM"), read_company);
}

void HostPeriodCloseTables::put_company(const Company& c) {
  auto p = [](std::string_view f) { return pos("TNAMEM", f); };
  static const int asofdt = p("ASOFDT"), numperd = p("NUMPERD"), curperd = p("CURPERD"),
                   forcerun = p("FORCERUN"), gohead = p("GOHEAD"), corpacc = p("CORPACC"),
                   prthead = p("PRTHEAD");
  db::WorkArea& a = alias(host_, "MEM");
  if (!a.seek(key(c.company, kCompanyWidth), false)) {
    throw std::invalid_argument("Company " + trim(c.company) + " has no company record");
  }
  changing();
  a.put(asofdt, Value::date(c.asofdt));
  a.put(numperd, Value::num(c.numperd));
  a.put(curperd, Value::num(c.curperd));
  a.put(forcerun, Value::logical(c.forcerun));
  a.put(gohead, Value::chr(pad(c.gohead, 1)));
  a.put(corpacc, Value::logical(c.corpacc));
  a.put(prthead, Value::chr(pad(c.prthead, 22)));
  a.commit();
}

std::vector<Employee> HostPeriodCloseTables::all_employees() {
  db::WorkArea& a = alias(host_, "MAS");
  a.set_order(1);
  return walk(a, read_employee);
}

void HostPeriodCloseTables::delete_cards_of(std::string_view socsecnum) {
  static const int ssn = pos("TACARDS", "SOCSECNUM");
  db::WorkArea& a = alias(host_, "TIM");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return;
  for (; !a.eof() && same_ssn(a, ssn, socsecnum); a.skip()) {
    changing();
    a.delete_record();
  }
}

std::vector<SheetLine> HostPeriodCloseTables::sheet_lines_of(std::string_view socsecnum) {
  const SheetFields& f = sheet_fields();
  db::WorkArea& a = alias(host_, "TASHEET");
  std::vector<SheetLine> lines;
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return lines;
  for (; !a.eof() && same_ssn(a, f.ssn, socsecnum); a.skip()) lines.push_back(read_sheet_line(a));
  return lines;
}

std::vector<SheetLine> HostPeriodCloseTables::history() {
  db::WorkArea& a = alias(host_, "HHIS");
  a.commit();
  return walk(a, read_sheet_line);
}

void HostPeriodCloseTables::append_history(const SheetLine& line) {
  db::WorkArea& a = alias(host_, "HHIS");
  changing();
  a.append_blank();
  write_sheet_line(a, line);
  a.commit();
}

void HostPeriodCloseTables::delete_history_of(std::string_view socsecnum) {
  const SheetFields& f = sheet_fields();
  db::WorkArea& a = alias(host_, "HHIS");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return;
  for (; !a.eof() && same_ssn(a, f.ssn, socsecnum); a.skip()) {
    changing();
    a.delete_record();
  }
}

void HostPeriodCloseTables::delete_sheet_lines_of(std::string_view socsecnum) {
  const SheetFields& f = sheet_fields();
  db::WorkArea& a = alias(host_, "TASHEET");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return;
  for (; !a.eof() && same_ssn(a, f.ssn, socsecnum); a.skip()) {
    changing();
    a.delete_record();
  }
}

bool HostPeriodCloseTables::table_exists(std::string_view name) {
  return host_.dos().exists(std::string(name) + ".DBF");
}

void HostPeriodCloseTables::write_archive(std::string_view name, const std::vector<SheetLine>& lines) {
  const std::string n(name);
  changing();
  write_table(host_, n, "TAHIST", lines);
}

std::optional<Workrule> HostPeriodCloseTables::find_workrule(std::string_view code) {
  db::WorkArea& a = alias(host_, "WRK");
  if (!a.seek(key(code, kWorkruleWidth), false)) return std::nullopt;
  return read_workrule(a);
}

std::optional<Schedule> HostPeriodCloseTables::find_schedule(std::string_view socsecnum) {
  db::WorkArea& a = alias(host_, "SCH");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return std::nullopt;
  return read_schedule(a);
}

void HostPeriodCloseTables::put_schedule(const Schedule& schedule) {
  static const int d1 = pos("TASCHED", "DATE1");
  db::WorkArea& a = alias(host_, "SCH");
  if (!a.seek(key(schedule.socsecnum, kSocsecnumWidth), false)) return;
  changing();
  for (int i = 0; i < 7; ++i) a.put(d1 + i, Value::date(schedule.dates[static_cast<size_t>(i)]));
  a.commit();
}

void HostPeriodCloseTables::delete_schedule(std::string_view socsecnum) {
  db::WorkArea& a = alias(host_, "SCH");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return;
  changing();
  a.delete_record();
  a.commit();
}

void HostPeriodCloseTables::finish() {
  finished_ = true;
  for (std::string_view n : {"MEM", "MAS", "TIM", "SCH", "HHIS", "WRK", "TASHEET"}) {
    db::WorkArea* a = host_.db().find(n);
    if (a != nullptr && a->used()) a->flush();
  }
  host_.db().close_all();
}

}  // namespace kestrel::timesheet
