// What the validation run needs of the tables. The real tables sit behind this interface (table_data.h); the
// tests' tables in memory (memory_data.h) keep the same orders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/records.h"

namespace kestrel::validation {

enum class EmployeeOrder {
  kSocial,  // index "TAMSSN" (socsecnum)
  kName,    // index "PERSNL" (lname+fname)
};

class ValidationData {
 public:
  virtual ~ValidationData() = default;

  // Every employee in the order asked for.
  virtual std::vector<Employee> employees(EmployeeOrder order) = 0;
  // Tells that employees(order) and schedule_of() will be asked for, for a run on several threads: the tables
  // may start reading them on another thread meanwhile. Errors of those reads are raised by the call that
  // asks for them, as without it.
  virtual void read_ahead(EmployeeOrder /*order*/) {}
  // Seek in "TAWORK"; nullptr when the code is not there. The record stays valid while the tables are not
  // changed.
  virtual const Workrule* workrule(std::string_view code) = 0;
  // Seek in "TAJOBC".
  virtual bool job_class_exists(std::string_view code) = 0;
  // Seek in "TAHOLD".
  virtual bool is_holiday(Date day) = 0;
  // The employee's first "TASCHED" record in index "SCSSN", nullptr when he has none. The record stays valid
  // until the next call.
  virtual const Schedule* schedule_of(std::string_view socsecnum) = 0;
  // All of the employee's cards, of every date, in the order of index "TASSN" (cards of equal key in record
  // order), each with its record number, into `out` (whose cards are reused: the run reads every employee's
  // cards into one vector).
  virtual void read_cards(std::string_view socsecnum, std::vector<Card>& out) = 0;
  std::vector<Card> cards_of(std::string_view socsecnum) {
    std::vector<Card> out;
    read_cards(socsecnum, out);
    return out;
  }
  // PROCFLG false on every card of every employee.
  virtual void clear_procflg() = 0;
  // Writes back what the evaluation changes on a stored card: ADJHR, ADJMIN and PROCFLG (found by recno).
  virtual void update_card(const Card& card) = 0;
  // Appends a card and returns its record number.
  virtual int append_card(const Card& card) = 0;
  // Seek in "TNAMEM".
  virtual std::optional<CompanyRecord> company(std::string_view code) = 0;
  virtual void set_gohead(std::string_view company_code, std::string_view status) = 0;

  // The reads of an evaluation on several threads. share_reads() (after clear_procflg(), on the run's thread)
  // makes ready what the evaluation of `employees` over the days `from` to `to` reads. From then on, until
  // the next append_card(), the shared_ calls below may be made from several threads at once, also while
  // update_card() writes the cards of other employees (on one thread at a time, any thread); the other plain
  // calls are the run's thread's alone.
  virtual void share_reads(Date from, Date to, const std::vector<Employee>& employees) = 0;
  // read_cards(), and whether schedule_of() finds a record (its copy into `out`).
  virtual void shared_cards(std::string_view socsecnum, std::vector<Card>& out) const = 0;
  virtual bool shared_schedule(std::string_view socsecnum, Schedule& out) const = 0;
  // workrule(), job_class_exists() and is_holiday(); nothing when share_reads() did not look it up.
  virtual std::optional<const Workrule*> shared_workrule(std::string_view code) const = 0;
  virtual std::optional<bool> shared_job_class(std::string_view code) const = 0;
  virtual std::optional<bool> shared_holiday(Date day) const = 0;
};

}  // namespace kestrel::validation
