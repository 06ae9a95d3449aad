// The validation run's tables as the run sees them: the work areas of the Host opened the way the run's
// procedures expect them (area 1 "PERSNL", 2 "TACARDS", 3 "TAJOBC", 4 "TAWORK", 6 "TAHOLD", 7 "TASCHED", and
// the company table "TNAMEM" under the alias "MEM"), every table for exclusive use.
#pragma once

#include <array>
#include <exception>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/rows.h"
#include "foundation/host.h"
#include "validation/validation_data.h"

namespace kestrel::validation {

// Work area numbers of the run. Area 5 is free during the run and holds the company table.
inline constexpr int kPersnlArea = 1;
inline constexpr int kCardsArea = 2;
inline constexpr int kJobClassArea = 3;
inline constexpr int kWorkruleArea = 4;
inline constexpr int kCompanyArea = 5;
inline constexpr int kHolidayArea = 6;
inline constexpr int kScheduleArea = 7;

class TableValidationData : public ValidationData {
 public:
  // Opens the seven tables (closing whatever those areas held). The tables stay open until destruction,
  // which closes them again.
  explicit TableValidationData(Host& host);
  ~TableValidationData() override;
  TableValidationData(const TableValidationData&) = delete;
  TableValidationData& operator=(const TableValidationData&) = delete;

  std::vector<Employee> employees(EmployeeOrder order) override;
  // The employees and the schedules read on another thread, while the run reads the cards.
  void read_ahead(EmployeeOrder order) override;
  const Workrule* workrule(std::string_view code) override;
  bool job_class_exists(std::string_view code) override;
  bool is_holiday(Date day) override;
  const Schedule* schedule_of(std::string_view socsecnum) override;
  void read_cards(std::string_view socsecnum, std::vector<Card>& out) override;
  void clear_procflg() override;
  void update_card(const Card& card) override;
  int append_card(const Card& card) override;
  std::optional<CompanyRecord> company(std::string_view code) override;
  void set_gohead(std::string_view company_code, std::string_view status) override;
  void share_reads(Date from, Date to, const std::vector<Employee>& employees) override;
  void shared_cards(std::string_view socsecnum, std::vector<Card>& out) const override;
  bool shared_schedule(std::string_view socsecnum, Schedule& out) const override;
  std::optional<const Workrule*> shared_workrule(std::string_view code) const override;
  std::optional<bool> shared_job_class(std::string_view code) const override;
  std::optional<bool> shared_holiday(Date day) const override;

  // Writes every pending change to the files.
  void flush();

 private:
  bool seek(db::WorkArea& area, const std::string& key);
  std::vector<Employee> read_employees(EmployeeOrder order);
  // Waits for the reading read_ahead() started (its employees' error raised here).
  void wait_for_reading();
  // The time cards, read on first use (see cards_copy_).
  catalog::rows::TableCopy<catalog::rows::Card>& cards();
  void copy_schedules(bool hide_deleted);
  // The schedules, read on first use (see schedules_copy_).
  catalog::rows::TableCopy<catalog::rows::Schedule>& schedules();
  void write_cards();
  // The cards of `recnos` into `out`, as read_cards() gives them.
  void read_group(const std::vector<uint32_t>& recnos, std::vector<Card>& out) const;

  Host& host_;
  db::WorkArea& persnl_;
  db::WorkArea& cards_;
  db::WorkArea& jobc_;
  db::WorkArea& work_;
  db::WorkArea& mem_;
  db::WorkArea& hold_;
  db::WorkArea& sched_;
  bool saved_exact_;
  bool saved_softseek_;
  catalog::rows::TableRows<Card> card_rows_;
  catalog::rows::TableRows<Employee> employee_rows_;
  catalog::rows::TableRows<Schedule> schedule_rows_;
  catalog::rows::TableRows<Workrule> workrule_rows_;
  catalog::rows::TableRows<CompanyRecord> company_rows_;
  catalog::rows::TableRows<Card>::Fields written_;  // what the run changes on a stored card
  catalog::rows::TableRows<Card>::Fields procflg_only_;
  // The run reads every card and writes back most of them. Their records stand in the order the clock
  // brought them (day by day), not the employee's: the cards are read once in record order into memory,
  // the run's changes and generated cards are held there, and flush() writes them in record order.
  std::optional<catalog::rows::TableCopy<catalog::rows::Card>> cards_copy_;
  // By record number - 1: the stored cards whose PROCFLG clear_procflg() has cleared and nothing has written
  // since (see clear_procflg). A byte each, so that one thread may write a card's while others read other
  // cards'.
  std::vector<char> procflg_to_clear_;

  // The employees in ahead_order_ and then the schedules, being read on another thread (read_ahead()). Until
  // wait_for_reading() only that thread touches the areas "PERSNL" and "TASCHED", employee_rows_,
  // schedule_rows_ and what it fills: ahead_employees_, schedules_copy_ and schedules_error_ (the schedules'
  // error, raised by schedules()).
  std::future<void> reading_;
  EmployeeOrder ahead_order_ = EmployeeOrder::kSocial;
  std::optional<std::vector<Employee>> ahead_employees_;
  std::exception_ptr schedules_error_;

  // The tables the run only reads do not change while it runs: each code is sought once.
  std::map<std::string, bool, std::less<>> job_classes_;
  std::string last_job_class_;  // the code job_class_exists() answered last, and its answer
  bool last_job_class_found_ = false;
  std::map<int32_t, bool> holidays_;
  std::map<std::string, std::optional<Workrule>, std::less<>> workrules_;
  // Every employee's schedule is asked for: the table is read once in record order, grouped by the
  // employee's number, instead of one seek and one record read per employee.
  std::optional<catalog::rows::TableCopy<catalog::rows::Schedule>> schedules_copy_;
  std::string schedule_ssn_;
  bool schedule_known_ = false;
  bool has_schedule_ = false;
  Schedule schedule_;

  // What share_reads() looked up, for the shared_ calls: apart from the maps above, which the plain calls
  // go on filling.
  std::map<std::string, const Workrule*, std::less<>> shared_workrules_;
  std::map<std::string, bool, std::less<>> shared_job_classes_;
  std::map<int32_t, bool> shared_holidays_;
};

}  // namespace kestrel::validation
