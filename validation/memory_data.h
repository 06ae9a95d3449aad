// The validation run's tables held in memory, for the tests: the catalogue's rows in memory tables, so the
// orders the run depends on (TAMSSN, PERSNL, TASSN) come from the same key texts as the real indexes. Record
// numbers count from 1 in the order rows were added.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/memory_rows.h"
#include "validation/validation_data.h"

namespace kestrel::validation {

class MemoryValidationData : public ValidationData {
 public:
  void add_employee(Employee e) { employees_.append(std::move(e)); }
  void add_workrule(Workrule w) { workrules_.append(std::move(w)); }
  void add_job_class(JobClass j) { job_classes_.append(std::move(j)); }
  void add_holiday(Holiday h) { holidays_.append(std::move(h)); }
  void add_schedule(Schedule s) { schedules_.append(std::move(s)); }
  void add_company(CompanyRecord c) { companies_.append(std::move(c)); }
  // Stores a card as the time card screen or the clock transfer would; returns its record number.
  int add_card(Card c) {
    c.recno = cards_.lastrec() + 1;
    return cards_.append(std::move(c));
  }

  // Every card in "TASSN" order.
  std::vector<Card> cards() const {
    std::vector<Card> out;
    for (auto& s : cards_.in_order("TASSN")) out.push_back(std::move(s.row));
    return out;
  }
  // The card stored under a record number (std::out_of_range for an unknown one).
  const Card& card(int recno) const { return cards_.at(recno); }

  std::vector<Employee> employees(EmployeeOrder order) override {
    std::vector<Employee> out;
    for (auto& s : employees_.in_order(order == EmployeeOrder::kSocial ? "TAMSSN" : "PERSNL"))
      out.push_back(std::move(s.row));
    return out;
  }
  const Workrule* workrule(std::string_view code) override {
    return first_of(workrules_, [&](const Workrule& w) { return same_code(w.code, code); });
  }
  bool job_class_exists(std::string_view code) override {
    return first(job_classes_, [&](const JobClass& j) { return same_code(j.code, code); }).has_value();
  }
  bool is_holiday(Date day) override {
    return first(holidays_, [&](const Holiday& h) { return h.date == day; }).has_value();
  }
  const Schedule* schedule_of(std::string_view socsecnum) override {
    return first_of(schedules_, [&](const Schedule& s) { return same_code(s.socsecnum, socsecnum); });
  }
  void read_cards(std::string_view socsecnum, std::vector<Card>& out) override {
    out.clear();
    for (Card& c : cards())
      if (same_code(c.socsecnum, socsecnum)) out.push_back(std::move(c));
  }
  void clear_procflg() override {
    for (int r = 1; r <= cards_.lastrec(); ++r) cards_.at(r).procflg = false;
  }
  void update_card(const Card& card) override {
    Card& s = cards_.at(card.recno);
    s.adjhr = card.adjhr;
    s.adjmin = card.adjmin;
    s.procflg = card.procflg;
  }
  int append_card(const Card& card) override { return add_card(card); }
  std::optional<CompanyRecord> company(std::string_view code) override {
    return first(companies_, [&](const CompanyRecord& c) { return same_code(c.company, code); });
  }
  void share_reads(Date, Date, const std::vector<Employee>&) override {
    card_groups_.clear();
    for (const auto& s : cards_.in_order("TASSN")) card_groups_[trimmed(s.row.socsecnum)].push_back(s.recno);
  }
  void shared_cards(std::string_view socsecnum, std::vector<Card>& out) const override {
    out.clear();
    const auto it = card_groups_.find(trimmed(socsecnum));
    if (it == card_groups_.end()) return;
    for (int r : it->second) out.push_back(cards_.at(r));
  }
  bool shared_schedule(std::string_view socsecnum, Schedule& out) const override {
    const Schedule* s =
        first_of(schedules_, [&](const Schedule& x) { return same_code(x.socsecnum, socsecnum); });
    if (s != nullptr) out = *s;
    return s != nullptr;
  }
  std::optional<const Workrule*> shared_workrule(std::string_view code) const override {
    return first_of(workrules_, [&](const Workrule& w) { return same_code(w.code, code); });
  }
  std::optional<bool> shared_job_class(std::string_view code) const override {
    return first(job_classes_, [&](const JobClass& j) { return same_code(j.code, code); }).has_value();
  }
  std::optional<bool> shared_holiday(Date day) const override {
    return first(holidays_, [&](const Holiday& h) { return h.date == day; }).has_value();
  }
  void set_gohead(std::string_view company_code, std::string_view status) override {
    for (int r = 1; r <= companies_.lastrec(); ++r) {
      if (same_code(companies_.at(r).company, company_code)) {
        companies_.at(r).gohead = std::string(status);
        return;
      }
    }
  }

 private:
  // The first record (not deleted) that matches, in the table itself: valid until the table changes.
  template <class Row, class Match>
  static const Row* first_of(const catalog::rows::MemoryTable<Row>& t, Match match) {
    for (int r = 1; r <= t.lastrec(); ++r)
      if (!t.deleted(r) && match(t.at(r))) return &t.at(r);
    return nullptr;
  }
  template <class Row, class Match>
  static std::optional<Row> first(const catalog::rows::MemoryTable<Row>& t, Match match) {
    for (const auto& s : t.records())
      if (match(s.row)) return s.row;
    return std::nullopt;
  }

  catalog::rows::MemoryTable<Employee> employees_;
  catalog::rows::MemoryTable<Workrule> workrules_;
  catalog::rows::MemoryTable<JobClass> job_classes_;
  catalog::rows::MemoryTable<Holiday> holidays_;
  catalog::rows::MemoryTable<Schedule> schedules_;
  catalog::rows::MemoryTable<CompanyRecord> companies_;
  catalog::rows::MemoryTable<Card> cards_;
  // share_reads(): the record numbers of each employee's cards in "TASSN" order, by his number without
  // trailing blanks (read_cards() matches as same_code() does).
  static std::string trimmed(std::string_view s) {
    const size_t end = s.find_last_not_of(' ');
    return std::string(s.substr(0, end == std::string_view::npos ? 0 : end + 1));
  }
  std::map<std::string, std::vector<int>, std::less<>> card_groups_;
};

}  // namespace kestrel::validation
