#include "validation/table_data.h"

#include <stdexcept>

#include "catalog/tables.h"

namespace kestrel::validation {

namespace {

db::WorkArea& open_table(Host& host, int area, std::string_view table, std::string_view alias = {}) {
  return catalog::use(host, area, table, {.exclusive = true, .alias = alias});
}

int field(const db::WorkArea& area, std::string_view name) {
  const int i = area.field_index(name);
  if (i < 0) throw std::runtime_error(area.alias() + " has no field " + std::string(name));
  return i;
}

bool logical_of(std::string_view raw) {
  return !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
}

std::string text(const db::WorkArea& area, int f) {
  return std::string(area.raw(f));
}

}  // namespace

TableValidationData::TableValidationData(Host& host)
    : host_(host),
      persnl_(open_table(host, kPersnlArea, "PERSNL")),
      cards_(open_table(host, kCardsArea, "TACARDS")),
      jobc_(open_table(host, kJobClassArea, "TAJOBC")),
      work_(open_table(host, kWorkruleArea, "TAWORK")),
      mem_(open_table(host, kCompanyArea, "TNAMEM", "MEM")),
      hold_(open_table(host, kHolidayArea, "TAHOLD")),
      sched_(open_table(host, kScheduleArea, "TASCHED")),
      saved_exact_(host.db_settings().exact),
      saved_softseek_(host.db_settings().softseek) {
  // Every key sought is given at its full width, so a prefix match is an exact one; the time cards are also
  // sought by the social security number alone, which needs the prefix.
  host.db_settings().exact = false;
  host.db_settings().softseek = false;
  host.db().select(kPersnlArea);

  cf_ = {field(cards_, "SOCSECNUM"), field(cards_, "DATE"),     field(cards_, "ACTHR"),
         field(cards_, "ACTMIN"),    field(cards_, "ADJHR"),    field(cards_, "ADJMIN"),
         field(cards_, "PUNCH"),     field(cards_, "JOBCLASS"), field(cards_, "TIMECODE"),
         field(cards_, "OVERRIDE"),  field(cards_, "FLAG1"),    field(cards_, "FLAG2"),
         field(cards_, "PROCFLG")};
  ef_ = {field(persnl_, "SOCSECNUM"), field(persnl_, "LNAME"),    field(persnl_, "FNAME"),
         field(persnl_, "COMPANY"),   field(persnl_, "WORKRULE"), field(persnl_, "JOB_CLASS")};
  sf_.socsecnum = field(sched_, "SOCSECNUM");
  for (int i = 0; i < 7; ++i) {
    const std::string n = std::to_string(i + 1);
    sf_.date[i] = field(sched_, "DATE" + n);
    sf_.t1[i] = field(sched_, "T" + n + "1");
    sf_.t2[i] = field(sched_, "T" + n + "2");
    sf_.cod[i] = field(sched_, "COD" + n);
    sf_.writ[i] = field(sched_, "WRIT" + n);
    sf_.job[i] = field(sched_, "JOB" + n);
  }
}

TableValidationData::~TableValidationData() {
  host_.db_settings().exact = saved_exact_;
  host_.db_settings().softseek = saved_softseek_;
  // Closing writes what is pending; a failure here has nobody left to tell (flush() reports it earlier).
  for (db::WorkArea* a : {&persnl_, &cards_, &jobc_, &work_, &mem_, &hold_, &sched_}) {
    try {
      a->close();
    } catch (const std::exception&) {
    }
  }
}

void TableValidationData::flush() {
  for (db::WorkArea* a : {&cards_, &mem_}) a->flush();
}

bool TableValidationData::seek(db::WorkArea& area, const std::string& key) {
  return area.seek(Value::chr(key), false);
}

std::vector<Employee> TableValidationData::employees(EmployeeOrder order) {
  persnl_.set_order(order == EmployeeOrder::kSocial ? 1 : 2);
  std::vector<Employee> out;
  out.reserve(persnl_.lastrec());
  for (persnl_.go_top(); !persnl_.eof(); persnl_.skip()) {
    Employee e;
    e.socsecnum = text(persnl_, ef_.socsecnum);
    e.lname = text(persnl_, ef_.lname);
    e.fname = text(persnl_, ef_.fname);
    e.company = text(persnl_, ef_.company);
    e.workrule = text(persnl_, ef_.workrule);
    e.job_class = text(persnl_, ef_.job_class);
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<Workrule> TableValidationData::workrule(std::string_view code) {
  const std::string key = pad(code, 2);
  if (auto it = workrules_.find(key); it != workrules_.end()) return it->second;
  std::optional<Workrule> w;
  if (seek(work_, key)) {
    auto t = [&](const char* name) { return work_.get(name).str(); };
    auto n = [&](const char* name) { return work_.get(name).num(); };
    w.emplace();
    w->code = t("CODE");
    w->wr_sk_edit = t("WR_SK_EDIT");
    w->wr_wk_hr = n("WR_WK_HR");
    w->wr_wk_dal = n("WR_WK_DAL");
    w->wr_tim_act = n("WR_TIM_ACT");
    w->wr_dayrd = n("WR_DAYRD");
    w->wr_strt_hr = t("WR_STRT_HR");
    w->wr_strt_mi = t("WR_STRT_MI");
    w->wr_end_hr = t("WR_END_HR");
    w->wr_end_mi = t("WR_END_MI");
    w->wr_min_pnc = n("WR_MIN_PNC");
    w->wr_brk_dur = n("WR_BRK_DUR");
    w->wr_lnch_rq = t("WR_LNCH_RQ");
    w->wr_pd_lnch = t("WR_PD_LNCH");
    w->wr_arri_f = n("WR_ARRI_F");
    w->wr_arri_l = n("WR_ARRI_L");
    w->wr_lnch_gr = n("WR_LNCH_GR");
    w->wr_dept_f = n("WR_DEPT_F");
    w->wr_dept_l = n("WR_DEPT_L");
  }
  workrules_.emplace(key, w);
  return w;
}

bool TableValidationData::job_class_exists(std::string_view code) {
  const std::string key = pad(code, kJobWidth);
  if (auto it = job_classes_.find(key); it != job_classes_.end()) return it->second;
  const bool found = seek(jobc_, key);
  job_classes_.emplace(key, found);
  return found;
}

bool TableValidationData::is_holiday(Date day) {
  if (auto it = holidays_.find(day.julian()); it != holidays_.end()) return it->second;
  const bool found = seek(hold_, day.dtos());
  holidays_.emplace(day.julian(), found);
  return found;
}

std::optional<Schedule> TableValidationData::schedule_of(std::string_view socsecnum) {
  const std::string key = pad(socsecnum, kSsnWidth);
  // The run asks for the same employee's schedule on every day of the range.
  if (schedule_known_ && key == schedule_ssn_) return schedule_;
  schedule_.reset();
  if (seek(sched_, key)) {
    Schedule& s = schedule_.emplace();
    s.socsecnum = text(sched_, sf_.socsecnum);
    for (size_t i = 0; i < 7; ++i) {
      s.date[i] = Date::from_dtos(sched_.raw(sf_.date[i]));
      s.t1[i] = text(sched_, sf_.t1[i]);
      s.t2[i] = text(sched_, sf_.t2[i]);
      s.cod[i] = text(sched_, sf_.cod[i]);
      s.writ[i] = logical_of(sched_.raw(sf_.writ[i]));
      s.job[i] = text(sched_, sf_.job[i]);
    }
  }
  schedule_ssn_ = key;
  schedule_known_ = true;
  return schedule_;
}

Card TableValidationData::read_card() const {
  Card c;
  c.recno = static_cast<int>(cards_.recno());
  c.socsecnum = text(cards_, cf_.socsecnum);
  c.date = Date::from_dtos(cards_.raw(cf_.date));
  c.acthr = text(cards_, cf_.acthr);
  c.actmin = text(cards_, cf_.actmin);
  c.adjhr = text(cards_, cf_.adjhr);
  c.adjmin = text(cards_, cf_.adjmin);
  c.punch = text(cards_, cf_.punch);
  c.jobclass = text(cards_, cf_.jobclass);
  c.timecode = text(cards_, cf_.timecode);
  c.override_code = text(cards_, cf_.override_code);
  c.flag1 = text(cards_, cf_.flag1);
  c.flag2 = text(cards_, cf_.flag2);
  c.procflg = logical_of(cards_.raw(cf_.procflg));
  return c;
}

std::vector<Card> TableValidationData::cards_of(std::string_view socsecnum) {
  const std::string key = pad(socsecnum, kSsnWidth);
  std::vector<Card> out;
  if (!seek(cards_, key)) return out;
  for (; !cards_.eof() && cards_.raw(cf_.socsecnum) == key; cards_.skip()) out.push_back(read_card());
  return out;
}

void TableValidationData::clear_procflg() {
  const Value off = Value::logical(false);
  const uint32_t last = cards_.lastrec();
  // Record order: no index is involved, and most cards have the flag clear already.
  for (uint32_t r = 1; r <= last; ++r) {
    cards_.go_to(r);
    if (logical_of(cards_.raw(cf_.procflg))) cards_.put(cf_.procflg, off);
  }
  cards_.commit();
  cards_.go_top();
}

void TableValidationData::update_card(const Card& card) {
  if (card.recno < 1 || static_cast<uint32_t>(card.recno) > cards_.lastrec()) {
    throw std::out_of_range("no time card with record number " + std::to_string(card.recno));
  }
  if (cards_.recno() != static_cast<uint32_t>(card.recno) || cards_.eof()) {
    cards_.go_to(static_cast<uint32_t>(card.recno));
  }
  const std::string adjhr = pad(card.adjhr, kTimePartWidth);
  const std::string adjmin = pad(card.adjmin, kTimePartWidth);
  if (cards_.raw(cf_.adjhr) != adjhr) cards_.put(cf_.adjhr, Value::chr(adjhr));
  if (cards_.raw(cf_.adjmin) != adjmin) cards_.put(cf_.adjmin, Value::chr(adjmin));
  if (logical_of(cards_.raw(cf_.procflg)) != card.procflg)
    cards_.put(cf_.procflg, Value::logical(card.procflg));
}

int TableValidationData::append_card(const Card& card) {
  cards_.append_blank();
  cards_.put(cf_.socsecnum, Value::chr(pad(card.socsecnum, kSsnWidth)));
  cards_.put(cf_.date, Value::date(card.date));
  cards_.put(cf_.acthr, Value::chr(pad(card.acthr, kTimePartWidth)));
  cards_.put(cf_.actmin, Value::chr(pad(card.actmin, kTimePartWidth)));
  cards_.put(cf_.adjhr, Value::chr(pad(card.adjhr, kTimePartWidth)));
  cards_.put(cf_.adjmin, Value::chr(pad(card.adjmin, kTimePartWidth)));
  cards_.put(cf_.punch, Value::chr(pad(card.punch, 1)));
  cards_.put(cf_.jobclass, Value::chr(pad(card.jobclass, kJobWidth)));
  cards_.put(cf_.timecode, Value::chr(pad(card.timecode, kCodeWidth)));
  cards_.put(cf_.override_code, Value::chr(pad(card.override_code, kCodeWidth)));
  cards_.put(cf_.flag1, Value::chr(pad(card.flag1, kFlagWidth)));
  cards_.put(cf_.flag2, Value::chr(pad(card.flag2, kFlagWidth)));
  cards_.put(cf_.procflg, Value::logical(card.procflg));
  // The next employee's seek must find the card through the index.
  cards_.commit();
  return static_cast<int>(cards_.recno());
}

std::optional<CompanyRecord> TableValidationData::company(std::string_view code) {
  if (!seek(mem_, pad(code, 3))) return std::nullopt;
  CompanyRecord c;
  c.company = mem_.get("COMPANY").str();
  c.gohead = mem_.get("GOHEAD").str();
  c.forcerun = mem_.get("FORCERUN").logical();
  return c;
}

void TableValidationData::set_gohead(std::string_view company_code, std::string_view status) {
  if (!seek(mem_, pad(company_code, 3))) return;
  mem_.put("GOHEAD", Value::chr(pad(status, 1)));
  mem_.commit();
}

}  // namespace kestrel::validation
