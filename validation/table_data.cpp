// The validation run's tables as the run sees them: the work areas of the Host opened the way the run's
// procedures expect them (area 1 "PERSNL", 2 "TACARDS", 3 "TAJOBC", 4 "TAWORK", 6 "TAHOLD", 7 "TASCHED", and
// the company table "TNAMEM" under the alias "MEM"), every table for exclusive use.
#include "validation/table_data.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "catalog/tables.h"

namespace kestrel::validation {

namespace {

db::WorkArea& open_table(Host& host, int area, std::string_view table, std::string_view alias = {}) {
  return catalog::use(host, area, table, {.exclusive = true, .alias = alias});
}

// Whether `text` cut or padded to `width` is `key`; a text of that width is compared as it is (the run hands
// over its fields at their widths), without a padded copy.
bool is_key(std::string_view text, size_t width, const std::string& key) {
  if (text.size() != width) return pad(text, width) == key;
  return key.size() == width && catalog::rows::detail::same_short(text.data(), key.data(), width);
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
      written_(card_rows_.fields({"ADJHR", "ADJMIN", "PROCFLG"})),
      procflg_only_(card_rows_.fields({"PROCFLG"})) {
  // Every key sought is given at its full width, so a prefix match is an exact one.
  host.db_settings().exact = false;
  host.db_settings().softseek = false;
  host.db().select(kPersnlArea);
}

TableValidationData::~TableValidationData() {
  if (reading_.valid()) reading_.wait();  // what it read is dropped, its errors with it
  host_.db_settings().exact = saved_exact_;
  host_.db_settings().softseek = saved_softseek_;
  // Closing writes what is pending; a failure here has nobody left to tell (flush() reports it earlier).
  try {
    write_cards();
  } catch (const std::exception&) {
  }
  for (db::WorkArea* a : {&persnl_, &cards_, &jobc_, &work_, &mem_, &hold_, &sched_}) {
    try {
      a->close();
    } catch (const std::exception&) {
    }
  }
}

void TableValidationData::flush() {
  write_cards();
  for (db::WorkArea* a : {&cards_, &mem_}) a->flush();
}

bool TableValidationData::seek(db::WorkArea& area, const std::string& key) {
  return area.seek(Value::chr(key), false);
}

void TableValidationData::read_ahead(EmployeeOrder order) {
  if (reading_.valid() || ahead_employees_ || schedules_copy_) return;
  ahead_order_ = order;
  const bool hide_deleted = host_.db_settings().deleted;
  reading_ = std::async(std::launch::async, [this, order, hide_deleted] {
    ahead_employees_ = read_employees(order);
    try {
      copy_schedules(hide_deleted);
    } catch (...) {
      schedules_error_ = std::current_exception();
    }
  });
}

void TableValidationData::wait_for_reading() {
  if (reading_.valid()) reading_.get();
}

std::vector<Employee> TableValidationData::employees(EmployeeOrder order) {
  wait_for_reading();
  if (ahead_employees_) {
    std::vector<Employee> out = std::move(*ahead_employees_);
    ahead_employees_.reset();
    if (order == ahead_order_) return out;
  }
  return read_employees(order);
}

std::vector<Employee> TableValidationData::read_employees(EmployeeOrder order) {
  persnl_.set_order(order == EmployeeOrder::kSocial ? 1 : 2);
  std::vector<Employee> out;
  out.reserve(persnl_.lastrec());
  // Each record decoded where it lies into the list's own row.
  for (persnl_.go_top(); !persnl_.eof(); persnl_.skip())
    employee_rows_.decode(persnl_.record().data, out.emplace_back());
  return out;
}

const Workrule* TableValidationData::workrule(std::string_view code) {
  const std::string key = pad(code, 2);
  auto it = workrules_.find(key);
  if (it == workrules_.end()) {
    std::optional<Workrule> w;
    if (seek(work_, key)) w = workrule_rows_.read();
    it = workrules_.emplace(key, std::move(w)).first;
  }
  return it->second ? &*it->second : nullptr;
}

bool TableValidationData::job_class_exists(std::string_view code) {
  // An employee's cards mostly name one job class: the last one asked for is answered first.
  if (is_key(code, kJobWidth, last_job_class_)) return last_job_class_found_;
  std::string key = pad(code, kJobWidth);
  bool found;
  if (auto it = job_classes_.find(key); it != job_classes_.end()) {
    found = it->second;
  } else {
    found = seek(jobc_, key);
    job_classes_.emplace(key, found);
  }
  last_job_class_ = std::move(key);
  last_job_class_found_ = found;
  return found;
}

bool TableValidationData::is_holiday(Date day) {
  if (auto it = holidays_.find(day.julian()); it != holidays_.end()) return it->second;
  const bool found = seek(hold_, day.dtos());
  holidays_.emplace(day.julian(), found);
  return found;
}

const Schedule* TableValidationData::schedule_of(std::string_view socsecnum) {
  // The run asks for the same employee's schedule on every day of the range.
  if (!schedule_known_ || !is_key(socsecnum, kSsnWidth, schedule_ssn_)) {
    schedule_ssn_ = pad(socsecnum, kSsnWidth);
    schedule_known_ = true;
    // The first of his records in index SCSSN: its key is the number alone, so records of equal key stand
    // in record order, as the copy's group holds them.
    const uint32_t first = schedules().first(schedule_ssn_);
    has_schedule_ = first != 0;
    if (has_schedule_) schedules().read(first, schedule_);
  }
  return has_schedule_ ? &schedule_ : nullptr;
}

void TableValidationData::copy_schedules(bool hide_deleted) {
  schedules_copy_.emplace(schedule_rows_, "SOCSECNUM", std::initializer_list<std::string_view>{},
                          hide_deleted);
}

catalog::rows::TableCopy<Schedule>& TableValidationData::schedules() {
  if (reading_.valid()) {
    try {
      reading_.get();
    } catch (...) {
      // The employees' error is for employees() to raise, which reads them again.
    }
  }
  if (schedules_error_) std::rethrow_exception(std::exchange(schedules_error_, nullptr));
  if (!schedules_copy_) copy_schedules(host_.db_settings().deleted);
  return *schedules_copy_;
}

catalog::rows::TableCopy<Card>& TableValidationData::cards() {
  if (!cards_copy_)
    cards_copy_.emplace(
        catalog::rows::cards_by_employee(card_rows_, host_.db_settings().deleted, "JOBCLASS"));
  return *cards_copy_;
}

void TableValidationData::read_cards(std::string_view socsecnum, std::vector<Card>& out) {
  read_group(cards().group(pad(socsecnum, kSsnWidth)), out);
}

void TableValidationData::read_group(const std::vector<uint32_t>& recnos, std::vector<Card>& out) const {
  // Reading sets every field of a card: the cards already in `out` are overwritten, not made anew.
  out.resize(recnos.size());
  for (size_t i = 0; i < recnos.size(); ++i) {
    cards_copy_->read(recnos[i], out[i]);
    out[i].recno = static_cast<int>(recnos[i]);
    if (recnos[i] <= procflg_to_clear_.size() && procflg_to_clear_[recnos[i] - 1]) out[i].procflg = false;
  }
}

// The run writes most cards back with PROCFLG set again: the flag is cleared only on the cards it does not
// write back, when the changes go to the table. Until then the cards still to be cleared read as cleared.
void TableValidationData::clear_procflg() {
  procflg_to_clear_.assign(cards().count(), 1);
}

void TableValidationData::update_card(const Card& card) {
  catalog::rows::TableCopy<Card>& copy = cards();
  if (card.recno < 1 || static_cast<uint32_t>(card.recno) > copy.count()) {
    throw std::out_of_range("no time card with record number " + std::to_string(card.recno));
  }
  const uint32_t r = static_cast<uint32_t>(card.recno);
  copy.update(r, card, written_);
  if (r <= procflg_to_clear_.size()) procflg_to_clear_[r - 1] = 0;
}

int TableValidationData::append_card(const Card& card) {
  // Held until flush() with the other changes: nothing seeks the cards in the table while the run lasts.
  return static_cast<int>(cards().append(card));
}

void TableValidationData::write_cards() {
  if (!cards_copy_) return;
  const Card off;  // procflg false
  for (uint32_t r = 1; r <= procflg_to_clear_.size(); ++r)
    if (procflg_to_clear_[r - 1]) cards_copy_->update(r, off, procflg_only_);
  procflg_to_clear_.clear();
  cards_copy_->write_back();
}

void TableValidationData::share_reads(Date from, Date to, const std::vector<Employee>& employees) {
  // The card groups are put in order by shared_cards(), each on the thread that reads it; of the schedules
  // only each group's first record is read (shared_schedule), which needs no sorting.
  schedules();
  // Employees mostly share a few workrules: each code is looked up once.
  for (const Employee& e : employees) {
    const std::string key = pad(e.workrule, 2);
    if (!shared_workrules_.contains(key)) shared_workrules_.emplace(key, workrule(e.workrule));
  }
  for (Date day = from; day <= to; day = day + 1) shared_holidays_.emplace(day.julian(), is_holiday(day));
  // The job classes the cards name, noted as the copy was made.
  for (const std::string& code : cards_copy_->noted())
    if (!shared_job_classes_.contains(code)) shared_job_classes_.emplace(code, job_class_exists(code));
}

void TableValidationData::shared_cards(std::string_view socsecnum, std::vector<Card>& out) const {
  // The group in the order of index TASSN (socsecnum+dtos(date)+acthr+actmin+punch, equal keys in record
  // order), put in order on this thread.
  std::vector<uint32_t> recnos;
  cards_copy_->group_into(pad(socsecnum, kSsnWidth), recnos);
  read_group(recnos, out);
}

bool TableValidationData::shared_schedule(std::string_view socsecnum, Schedule& out) const {
  const uint32_t first = schedules_copy_->first_record(pad(socsecnum, kSsnWidth));
  if (first != 0) schedules_copy_->read(first, out);
  return first != 0;
}

std::optional<const Workrule*> TableValidationData::shared_workrule(std::string_view code) const {
  const auto it = shared_workrules_.find(pad(code, 2));
  if (it == shared_workrules_.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> TableValidationData::shared_job_class(std::string_view code) const {
  const auto it = code.size() == kJobWidth ? shared_job_classes_.find(code)
                                           : shared_job_classes_.find(pad(code, kJobWidth));
  if (it == shared_job_classes_.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> TableValidationData::shared_holiday(Date day) const {
  const auto it = shared_holidays_.find(day.julian());
  if (it == shared_holidays_.end()) return std::nullopt;
  return it->second;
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
