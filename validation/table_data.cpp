// The validation run's tables as the run sees them: the work areas of the Host opened the way the run's
// procedures expect them (area 1 "PERSNL", 2 "TACARDS", 3 "TAJOBC", 4 "TAWORK", 6 "TAHOLD", 7 "TASCHED", and
// the company table "TNAMEM" under the alias "MEM"), every table for exclusive use.
#include "validation/table_data.h"

#include <algorithm>
#include <cstring>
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
      procflg_(cards_.field_index("PROCFLG")),
      adjhr_(card_rows_.position("ADJHR")),
      adjmin_(card_rows_.position("ADJMIN")),
      ssn_(card_rows_.position("SOCSECNUM")) {
  // The order of index TASSN: socsecnum+dtos(date)+acthr+actmin+punch (tassn_key), cards of one key in
  // record order. A date's bytes are its dtos().
  size_t width = 0;
  for (std::string_view f : {"DATE", "ACTHR", "ACTMIN", "PUNCH"}) {
    tassn_fields_.push_back(card_rows_.position(f));
    width += static_cast<size_t>(cards_.fields()[static_cast<size_t>(tassn_fields_.back())].len);
  }
  if (width > sizeof(Order::key)) throw std::logic_error("the time cards' key is wider than expected");
  for (const catalog::rows::Column<Card>& c : Card::columns())
    card_fields_.push_back(card_rows_.position(c.field));
  // Every key sought is given at its full width, so a prefix match is an exact one.
  host.db_settings().exact = false;
  host.db_settings().softseek = false;
  host.db().select(kPersnlArea);
}

TableValidationData::~TableValidationData() {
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

std::string_view TableValidationData::stored(uint32_t recno, int field) const {
  const db::FieldDef& f = cards_.fields()[static_cast<size_t>(field)];
  return std::string_view(records_.data() + (recno - 1) * record_size_ + f.offset,
                          static_cast<size_t>(f.len));
}

// Copies the current record of the cards' area to the end of records_ and files it under its number.
void TableValidationData::store_current_card() {
  const size_t at = records_.size();
  records_.resize(at + record_size_, ' ');
  char* rec = records_.data() + at;
  rec[0] = cards_.deleted() ? '*' : ' ';
  const std::vector<db::FieldDef>& fields = cards_.fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view raw = cards_.raw(static_cast<int>(i));
    std::copy(raw.begin(), raw.end(), rec + fields[i].offset);
  }
  changed_.push_back(false);
  if (rec[0] == '*' && host_.db_settings().deleted) return;
  by_ssn_[std::string(cards_.raw(ssn_))].push_back(cards_.recno());
}

void TableValidationData::load_cards() {
  if (loaded_) return;
  loaded_ = true;
  for (const db::FieldDef& f : cards_.fields())
    record_size_ = std::max(record_size_, static_cast<size_t>(f.offset + f.len));
  const uint32_t last = cards_.lastrec();
  records_.reserve(static_cast<size_t>(last) * record_size_);
  // Record order: the table is read front to back once.
  for (uint32_t r = 1; r <= last; ++r) {
    cards_.go_to(r);
    store_current_card();
  }
  cards_.go_top();
}

std::vector<Card> TableValidationData::cards_of(std::string_view socsecnum) {
  load_cards();
  std::vector<Card> out;
  const auto it = by_ssn_.find(pad(socsecnum, kSsnWidth));
  if (it == by_ssn_.end()) return out;
  order_.clear();
  for (uint32_t r : it->second) {
    Order o{};
    size_t at = 0;
    for (int f : tassn_fields_) {
      const std::string_view b = stored(r, f);
      std::copy(b.begin(), b.end(), o.key + at);
      at += b.size();
    }
    o.recno = r;
    order_.push_back(o);
  }
  std::sort(order_.begin(), order_.end(), [](const Order& x, const Order& y) {
    const int c = std::memcmp(x.key, y.key, sizeof x.key);
    return c != 0 ? c < 0 : x.recno < y.recno;
  });
  out.resize(order_.size());
  const std::vector<catalog::rows::Column<Card>>& cols = Card::columns();
  for (size_t i = 0; i < order_.size(); ++i) {
    Card& c = out[i];
    const uint32_t r = order_[i].recno;
    c.recno = static_cast<int>(r);
    for (size_t k = 0; k < cols.size(); ++k) {
      const std::string_view raw = stored(r, card_fields_[k]);
      const catalog::rows::FieldRef ref = cols[k].ref(c);
      if (auto* text = std::get_if<std::string*>(&ref)) {
        (*text)->assign(raw);
      } else if (auto* date = std::get_if<Date*>(&ref)) {
        **date = Date::from_dtos(raw);
      } else if (auto* flag = std::get_if<bool*>(&ref)) {
        **flag = logical_of(raw);
      } else {
        throw std::logic_error("a time card keeps no numbers");
      }
    }
  }
  return out;
}

void TableValidationData::clear_procflg() {
  load_cards();
  const size_t at = static_cast<size_t>(cards_.fields()[static_cast<size_t>(procflg_)].offset);
  for (uint32_t r = 1; r <= static_cast<uint32_t>(changed_.size()); ++r) {
    char& flag = stored(r)[at];
    if (logical_of(std::string_view(&flag, 1))) {
      flag = 'F';
      changed_[r - 1] = true;
      any_changed_ = true;
    }
  }
}

void TableValidationData::update_card(const Card& card) {
  load_cards();
  if (card.recno < 1 || static_cast<size_t>(card.recno) > changed_.size()) {
    throw std::out_of_range("no time card with record number " + std::to_string(card.recno));
  }
  const uint32_t r = static_cast<uint32_t>(card.recno);
  char* rec = stored(r);
  const std::vector<db::FieldDef>& fields = cards_.fields();
  bool changed = false;
  // A text is stored as the table stores it: cut or padded to its field.
  auto put_text = [&](int field, std::string_view text) {
    const db::FieldDef& f = fields[static_cast<size_t>(field)];
    char* at = rec + f.offset;
    const size_t len = static_cast<size_t>(f.len), n = std::min(len, text.size());
    for (size_t i = 0; i < len; ++i) {
      const char ch = i < n ? text[i] : ' ';
      if (at[i] != ch) at[i] = ch, changed = true;
    }
  };
  put_text(adjhr_, card.adjhr);
  put_text(adjmin_, card.adjmin);
  char& flag = rec[fields[static_cast<size_t>(procflg_)].offset];
  if (logical_of(std::string_view(&flag, 1)) != card.procflg) flag = card.procflg ? 'T' : 'F', changed = true;
  if (changed) {
    changed_[r - 1] = true;
    any_changed_ = true;
  }
}

void TableValidationData::write_cards() {
  if (!loaded_) return;
  const uint32_t last = cards_.lastrec();
  if (!any_changed_ && changed_.size() == last) return;
  any_changed_ = false;
  for (uint32_t r = 1; r <= last; ++r) {
    if (!changed_[r - 1]) continue;
    changed_[r - 1] = false;
    cards_.go_to(r);
    for (int f : {adjhr_, adjmin_}) {
      const std::string_view want = stored(r, f);
      if (cards_.raw(f) != want) cards_.put(f, Value::chr(std::string(want)));
    }
    if (cards_.raw(procflg_) != stored(r, procflg_))
      cards_.put(procflg_, Value::logical(logical_of(stored(r, procflg_))));
  }
  cards_.commit();
  // The generated cards, in one write; the index takes them in the same call.
  if (changed_.size() > last) {
    const size_t from = static_cast<size_t>(last) * record_size_;
    cards_.append_records(std::string_view(records_.data() + from, records_.size() - from));
  }
}

int TableValidationData::append_card(const Card& card) {
  load_cards();
  // Held until flush() with the other changes: nothing seeks the cards in the table while the run lasts.
  const size_t at = records_.size();
  records_.resize(at + record_size_, ' ');
  char* rec = records_.data() + at;
  const std::vector<db::FieldDef>& fields = cards_.fields();
  const std::vector<catalog::rows::Column<Card>>& cols = Card::columns();
  Card& c = const_cast<Card&>(card);  // the references only read it
  for (size_t k = 0; k < cols.size(); ++k) {
    const db::FieldDef& f = fields[static_cast<size_t>(card_fields_[k])];
    char* out = rec + f.offset;
    const catalog::rows::FieldRef ref = cols[k].ref(c);
    if (auto* text = std::get_if<std::string*>(&ref)) {
      const std::string& t = **text;
      std::copy(t.begin(),
                t.begin() + static_cast<std::ptrdiff_t>(std::min(t.size(), static_cast<size_t>(f.len))), out);
    } else if (auto* date = std::get_if<Date*>(&ref)) {
      (*date)->write_dtos(out);
    } else if (auto* flag = std::get_if<bool*>(&ref)) {
      *out = **flag ? 'T' : 'F';
    } else {
      throw std::logic_error("a time card keeps no numbers");
    }
  }
  changed_.push_back(false);
  const auto r = static_cast<uint32_t>(changed_.size());
  by_ssn_[std::string(stored(r, ssn_))].push_back(r);
  return static_cast<int>(r);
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
