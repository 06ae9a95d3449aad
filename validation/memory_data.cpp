/*
 * Keeps the validation run's tables in memory and answers lookups by scanning from the front, so
 * the first matching row wins. Sorting is done on copies, while the stored cards stay in the order
 * added, because a card's record number is its position plus one. Card changes go through
 * stored(), which shares the range check of card().
 */
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "validation/validation_data.h"

namespace kestrel::validation {

int MemoryValidationData::add_card(Card c) {
  // Replaces whatever number the caller set: the first card gets 1, at index 0.
  c.recno = static_cast<int>(cards_.size()) + 1;
  cards_.push_back(std::move(c));
  return cards_.back().recno;
}

std::vector<Card> MemoryValidationData::cards() const {
  std::vector<Card> out = cards_;
  // Stable, so cards with equal keys keep the order they were added in.
  std::stable_sort(out.begin(), out.end(),
                   [](const Card& a, const Card& b) { return tassn_key(a) < tassn_key(b); });
  return out;
}

const Card& MemoryValidationData::card(int recno) const {
  // Checked before the cast to size_t, which would turn a negative number into a huge index.
  if (recno < 1 || recno > static_cast<int>(cards_.size())) {
    throw std::out_of_range("no time card with record number " + std::to_string(recno));
  }
  return cards_[static_cast<size_t>(recno) - 1];
}

Card& MemoryValidationData::stored(int recno) {
  // The cast is allowed because this method is not const, so the card itself is not a const
  // object.
  return const_cast<Card&>(std::as_const(*this).card(recno));
}

std::vector<Employee> MemoryValidationData::employees(EmployeeOrder order) {
  auto key = [order](const Employee& e) {
    // The last name is padded before the first is joined on; unpadded, "LEE" "ZOE" would sort
    // after "LEEDS" "ANN", since Z follows D.
    return order == EmployeeOrder::kSocial ? pad(e.socsecnum, kSsnWidth)
                                           : pad(e.lname, kLnameWidth) + pad(e.fname, kFnameWidth);
  };
  std::vector<Employee> out = employees_;
  std::stable_sort(out.begin(), out.end(),
                   [&](const Employee& a, const Employee& b) { return key(a) < key(b); });
  return out;
}

std::optional<Workrule> MemoryValidationData::workrule(std::string_view code) {
  for (const Workrule& w : workrules_) {
    if (same_code(w.code, code)) return w;
  }
  return std::nullopt;
}

bool MemoryValidationData::job_class_exists(std::string_view code) {
  return std::any_of(job_classes_.begin(), job_classes_.end(),
                     [&](const JobClass& j) { return same_code(j.code, code); });
}

bool MemoryValidationData::is_holiday(Date day) {
  return std::any_of(holidays_.begin(), holidays_.end(), [&](const Holiday& h) { return h.date == day; });
}

std::optional<Schedule> MemoryValidationData::schedule_of(std::string_view socsecnum) {
  for (const Schedule& s : schedules_) {
    if (same_code(s.socsecnum, socsecnum)) return s;
  }
  return std::nullopt;
}

std::vector<Card> MemoryValidationData::cards_of(std::string_view socsecnum) {
  std::vector<Card> out;
  // Going through cards() gives the employee's cards in key order, at the cost of a sort per call.
  for (const Card& c : cards()) {
    if (same_code(c.socsecnum, socsecnum)) out.push_back(c);
  }
  return out;
}

void MemoryValidationData::clear_procflg() {
  for (Card& c : cards_) c.procflg = false;
}

void MemoryValidationData::update_card(const Card& card) {
  // Throws std::out_of_range for an unknown number; changes to fields other than the three below
  // are dropped.
  Card& s = stored(card.recno);
  s.adjhr = card.adjhr;
  s.adjmin = card.adjmin;
  s.procflg = card.procflg;
}

int MemoryValidationData::append_card(const Card& card) {
  return add_card(card);
}

std::optional<CompanyRecord> MemoryValidationData::company(std::string_view code) {
  for (const CompanyRecord& c : companies_) {
    if (same_code(c.company, code)) return c;
  }
  return std::nullopt;
}

// An unknown company code changes nothing and raises no error.
void MemoryValidationData::set_gohead(std::string_view company_code, std::string_view status) {
  for (CompanyRecord& c : companies_) {
    if (same_code(c.company, company_code)) {
      c.gohead = std::string(status);
      return;
    }
  }
}

}  // namespace kestrel::validation
