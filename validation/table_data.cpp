// The validation run's tables as the run sees them: the work areas of the Host opened the way the run's
// procedures expect them (area 1 "PERSNL", 2 "TACARDS", 3 "TAJOBC", 4 "TAWORK", 6 "TAHOLD", 7 "TASCHED", and the
// company table "TNAMEM" under the alias "MEM"), every table for exclusive use.
#include "validation/table_data.h"

#include <stdexcept>

#include "catalog/tables.h"

namespace kestrel::validation {

namespace {

db::WorkArea& open_table(Host& host, int area, std::string_view table, std::string_view alias = {}) {
  return catalog::use(host, area, table, {.exclusive = true, .alias = alias});
}

bool logical_of(std::string_view raw) {
  return !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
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
      saved_softseek_(host.db_settings().softseek),
      card_rows_(cards_),
      employee_rows_(persnl_),
      schedule_rows_(sched_),
      workrule_rows_(work_),
      company_rows_(mem_),
      procflg_(cards_.field_index("PROCFLG")) {
  // Every key sought is given at its full width, so a prefix match is an exact one; the time cards are also
  // sought by the social security number alone, which needs the prefix.
  host.db_settings().exact = false;
  host.db_settings().softseek = false;
  host.db().select(kPersnlArea);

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
  for (persnl_.go_top(); !persnl_.eof(); persnl_.skip()) out.push_back(employee_rows_.read());
  return out;
}

std::optional<Workrule> TableValidationData::workrule(std::string_view code) {
  const std::string key = pad(code, 2);
  if (auto it = workrules_.find(key); it != workrules_.end()) return it->second;
  std::optional<Workrule> w;
  if (seek(work_, key)) w = workrule_rows_.read();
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
  if (seek(sched_, key)) schedule_ = schedule_rows_.read();
  schedule_ssn_ = key;
  schedule_known_ = true;
  return schedule_;
}

Card TableValidationData::read_card() const {
  Card c = card_rows_.read();
  c.recno = static_cast<int>(cards_.recno());
  return c;
}

std::vector<Card> TableValidationData::cards_of(std::string_view socsecnum) {
  const std::string key = pad(socsecnum, kSsnWidth);
  std::vector<Card> out;
  if (!seek(cards_, key)) return out;
  const int ssn = card_rows_.position("SOCSECNUM");
  for (; !cards_.eof() && cards_.raw(ssn) == key; cards_.skip()) out.push_back(read_card());
  return out;
}

void TableValidationData::clear_procflg() {
  const Value off = Value::logical(false);
  const uint32_t last = cards_.lastrec();
  // Record order: no index is involved, and most cards have the flag clear already.
  for (uint32_t r = 1; r <= last; ++r) {
    cards_.go_to(r);
    if (logical_of(cards_.raw(procflg_))) cards_.put(procflg_, off);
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
  card_rows_.write(card, {"ADJHR", "ADJMIN", "PROCFLG"});
}

int TableValidationData::append_card(const Card& card) {
  // Committed at once: the next employee's seek must find the card through the index.
  card_rows_.append(card);
  return static_cast<int>(cards_.recno());
}

std::optional<CompanyRecord> TableValidationData::company(std::string_view code) {
  if (!seek(mem_, pad(code, 3))) return std::nullopt;
  return company_rows_.read();
}

void TableValidationData::set_gohead(std::string_view company_code, std::string_view status) {
  if (!seek(mem_, pad(company_code, 3))) return;
  CompanyRecord c = company_rows_.read();
  c.gohead = std::string(status);
  company_rows_.write(c, {"GOHEAD"});
  mem_.commit();
}

}  // namespace kestrel::validation
