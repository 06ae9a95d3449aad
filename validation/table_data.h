// The validation run's tables as the run sees them: the work areas of the Host opened the way the run's
// procedures expect them (area 1 "PERSNL", 2 "TACARDS", 3 "TAJOBC", 4 "TAWORK", 6 "TAHOLD", 7 "TASCHED", and
// the company table "TNAMEM" under the alias "MEM"), every table for exclusive use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  std::optional<Workrule> workrule(std::string_view code) override;
  bool job_class_exists(std::string_view code) override;
  bool is_holiday(Date day) override;
  std::optional<Schedule> schedule_of(std::string_view socsecnum) override;
  std::vector<Card> cards_of(std::string_view socsecnum) override;
  void clear_procflg() override;
  void update_card(const Card& card) override;
  int append_card(const Card& card) override;
  std::optional<CompanyRecord> company(std::string_view code) override;
  void set_gohead(std::string_view company_code, std::string_view status) override;

  // Writes every pending change to the files.
  void flush();

 private:
  bool seek(db::WorkArea& area, const std::string& key);
  // The cards' table, read once in record order (see cards_).
  void load_cards();
  char* stored(uint32_t recno) { return records_.data() + (recno - 1) * record_size_; }
  std::string_view stored(uint32_t recno, int field) const;
  void store_current_card();
  // Writes the cards the run changed into the table, in record order.
  void write_cards();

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
  int procflg_;  // position of PROCFLG in the cards' area
  int adjhr_, adjmin_, ssn_;
  std::vector<int> card_fields_;   // position of each of Card::columns()
  std::vector<int> tassn_fields_;  // positions of the fields of key TASSN after SOCSECNUM

  // The time cards. The run reads every card of the table and writes back most of them; asking the table
  // card by card would read and write one record at a time all over the file (its records stand in the
  // order the clock brought them, day by day). So the cards are read once, in record order, into records_
  // (each record's bytes as the table holds them), grouped by social security number; the run's changes go
  // into records_ and reach the table in record order at flush(), the generated cards (records_ past the
  // table's last record) in one append after them.
  bool loaded_ = false;
  size_t record_size_ = 0;
  std::vector<char> records_;
  std::vector<bool> changed_;  // by record number - 1
  bool any_changed_ = false;
  std::unordered_map<std::string, std::vector<uint32_t>> by_ssn_;
  struct Order {
    char key[24];
    uint32_t recno;
  };
  std::vector<Order> order_;  // scratch of cards_of()

  // The tables the run only reads do not change while it runs: each code is sought once.
  std::map<std::string, bool, std::less<>> job_classes_;
  std::map<int32_t, bool> holidays_;
  std::map<std::string, std::optional<Workrule>, std::less<>> workrules_;
  std::string schedule_ssn_;
  bool schedule_known_ = false;
  std::optional<Schedule> schedule_;
};

}  // namespace kestrel::validation
