// The time sheet run's and the period close's tables over the Host's work areas: the real DBF and NTX files
// of the data directory, opened through the catalogue with their indexes.
#include "timesheet/table_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "catalog/rows.h"
#include "catalog/tables.h"
#include "foundation/parallel/ordered.h"

namespace kestrel::timesheet {

namespace {

// The text a seek on a character key takes: the code padded to its field, so that a prefix seek finds the
// code in full.
Value key(std::string_view s, int width) {
  return Value::chr(pad(s, width));
}

// The codes of a line's key: time code and job class, each cut or padded to its field.
void codes_into(std::array<char, kTimeCodeWidth + kJobClassWidth>& out, std::string_view tc,
                std::string_view jc) {
  put_padded(out.data(), kTimeCodeWidth, tc);
  put_padded(out.data() + kTimeCodeWidth, kJobClassWidth, jc);
}

bool same_ssn(const db::WorkArea& a, int field, std::string_view ssn) {
  return same_code(a.raw(field), ssn);
}

// Creates `name` in the data directory with the fields of the catalogue table `like` and fills it.
// `like_rows` are those of a table open with the same fields, as it is mostly: the records are then made by
// them and the table written whole into a new file that replaces the old at once, with one flush to disk.
void write_table(Host& host, std::string_view name, std::string_view like,
                 const catalog::rows::TableRows<SheetLine>& like_rows, const std::vector<SheetLine>& lines) {
  const std::string path = host.resolve(name, "DBF").string();
  std::vector<db::FieldDef> fields = catalog::field_defs(catalog::table(like));
  if (fields == like_rows.area().fields()) {
    db::DbfWriter w(path, std::move(fields), host.db().today());
    std::string record(like_rows.record_length(), ' ');
    for (const SheetLine& l : lines) {
      like_rows.encode(l, record.data());
      w.add(record.data());
    }
    w.commit();
    return;
  }
  host.db().create(path, std::move(fields));
  const int before = host.db().current_number();
  db::WorkArea& a = host.db().select(0);
  a.open(path, db::OpenOptions::exclusive_use(true));
  catalog::rows::TableRows<SheetLine> rows(a, like);
  for (const SheetLine& l : lines) {
    a.append_blank();
    rows.write(l);
  }
  a.flush();
  a.close();
  host.db().select(before);
}

}  // namespace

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
  employees_.emplace(host.area(kPersnl));
  cards_.emplace(host.area(kCards));
  job_class_rows_.emplace(host.area(kJobs));
  workrule_rows_.emplace(host.area(kWork));
  time_code_rows_.emplace(host.area(kCodes));
  sheet_.emplace(host.area(kSheet));
  all_sheet_fields_ = sheet_->fields({"SOCSECNUM", "TIMECODE", "JOBCLASS", "HOURS", "COST"});
  const std::vector<db::FieldDef>& sheet_fields = host.area(kSheet).fields();
  sheet_hours_ = sheet_fields[static_cast<size_t>(sheet_->position("HOURS"))];
  sheet_cost_ = sheet_fields[static_cast<size_t>(sheet_->position("COST"))];
  small_numbers_fit_ = true;
  for (const db::FieldDef* f : {&sheet_hours_, &sheet_cost_}) {
    if (f->len < f->dec + 5) small_numbers_fit_ = false;
  }
}

HostTimeSheetTables::~HostTimeSheetTables() {
  try {
    wait_for_cards();
  } catch (...) {
    // Reported where the cards are asked for; a run that ends before has no use for them.
  }
  if (finished_) return;
  try {
    finish();
  } catch (...) {
    // A destructor must not throw; a failing write has already been reported by the call that made it.
  }
}

std::vector<Employee> HostTimeSheetTables::employees(bool by_socsecnum, unsigned threads) {
  db::WorkArea& a = host_.area(kPersnl);
  a.set_order(by_socsecnum ? 1 : 2);
  // The order walked first, then the records read where they lie, in pieces on their own threads.
  std::vector<uint32_t> recnos;
  recnos.reserve(a.lastrec());
  for (a.go_top(); !a.eof(); a.skip()) recnos.push_back(a.recno());
  std::vector<Employee> out(recnos.size());
  const char* const records = a.stored_records().data();
  const size_t length = employees_->record_length();
  // A piece is worth a thread from some 2,000 employees on.
  const size_t pieces = std::clamp<size_t>(recnos.size() / 2048, 1, std::max(threads, 1u));
  const auto read_piece = [&](size_t k) {
    for (size_t i = recnos.size() * k / pieces; i < recnos.size() * (k + 1) / pieces; ++i)
      employees_->decode(records + static_cast<size_t>(recnos[i] - 1) * length, out[i]);
  };
  parallel::each(pieces, static_cast<unsigned>(pieces), read_piece);
  return out;
}

std::span<const PunchCard> HostTimeSheetTables::cards_of(std::string_view socsecnum) {
  if (!cards_read_ || cards_reading_.valid()) read_cards(1);
  if (card_groups_.empty()) return {};
  // The number as the groups hold it: padded to the field.
  const size_t width = card_groups_.front().socsecnum.size();
  std::string padded;
  if (socsecnum.size() != width) {
    padded = pad(socsecnum, width);
    socsecnum = padded;
  }
  size_t g = next_group_;
  if (g >= card_groups_.size() || card_groups_[g].socsecnum != socsecnum) {
    const auto it = std::lower_bound(card_groups_.begin(), card_groups_.end(), socsecnum,
                                     [](const CardGroup& c, std::string_view s) { return c.socsecnum < s; });
    if (it == card_groups_.end() || it->socsecnum != socsecnum) return {};
    g = static_cast<size_t>(it - card_groups_.begin());
  }
  next_group_ = g + 1;
  const CardGroup& c = card_groups_[g];
  return std::span<const PunchCard>(held_cards_[c.piece]).subspan(c.from, c.to - c.from);
}

namespace {
// Where a field the card pass reads stands in the record: its offset and length.
using FieldBytes = std::pair<size_t, size_t>;
std::string_view bytes_at(const char* record, FieldBytes field) {
  return std::string_view(record + field.first, field.second);
}
}  // namespace

void HostTimeSheetTables::read_cards(unsigned threads) {
  if (cards_reading_.valid()) return wait_for_cards();
  if (cards_read_) return;
  cards_read_ = true;
  // The cards mostly stand in the table as the run holds them: each employee's together, in key order. They
  // are read in one pass then, straight into their place; a table in another order (cards as the clock
  // brought them) is read again and sorted.
  if (!read_cards_in_order(threads)) read_cards_sorted();
  host_.area(kCards).go_top();
}

void HostTimeSheetTables::start_reading_cards(unsigned threads) {
  if (cards_read_) return;
  cards_read_ = true;
  // Only the cards' area and what the reading fills are touched there, until wait_for_cards().
  cards_reading_ = std::async(std::launch::async, [this, threads] {
    if (!read_cards_in_order(threads)) read_cards_sorted();
  });
}

void HostTimeSheetTables::wait_for_cards() {
  if (!cards_reading_.valid()) return;
  cards_reading_.get();
  host_.area(kCards).go_top();
}

// The bytes of the card fields the run reads, in the cards' area.
struct HostTimeSheetTables::CardFields {
  explicit CardFields(const db::WorkArea& a, const catalog::rows::TableRows<Card>& rows)
      : length(rows.record_length()) {
    const auto bytes_of = [&](std::string_view name) {
      const db::FieldDef& f = a.fields()[static_cast<size_t>(rows.position(name))];
      return FieldBytes{static_cast<size_t>(f.offset), static_cast<size_t>(f.len)};
    };
    ssn = bytes_of("SOCSECNUM"), date = bytes_of("DATE"), adjhr = bytes_of("ADJHR"),
    adjmin = bytes_of("ADJMIN"), punch = bytes_of("PUNCH"), jc = bytes_of("JOBCLASS"),
    tc = bytes_of("TIMECODE");
    for (FieldBytes field : {date, bytes_of("ACTHR"), bytes_of("ACTMIN"), punch}) {
      // Key fields that follow one another in the record are compared as one run of bytes.
      if (!order.empty() && order.back().first + order.back().second == field.first)
        order.back().second += field.second;
      else
        order.push_back(field);
    }
  }
  // A card of the record; its date taken from `same_day` when the two records share their date's bytes.
  void decode(const char* record, PunchCard& c, const char* same_day, const PunchCard* before) const {
    if (before != nullptr &&
        catalog::rows::detail::same_short(same_day + date.first, record + date.first, date.second))
      c.date = before->date;
    else
      c.date = Date::from_dtos(bytes_at(record, date));
    c.adjusted = minutes_of(bytes_at(record, adjhr), bytes_at(record, adjmin));
    c.punch = punch.second == 0 ? ' ' : record[punch.first];
    c.set_codes(bytes_at(record, jc), bytes_at(record, tc));
  }
  // Compares two records' keys within an employee (date, actual hour, actual minute, punch).
  int compare_keys(const char* x, const char* y) const {
    for (auto [offset, len] : order)
      if (const int c = catalog::rows::detail::compare_short(x + offset, y + offset, len)) return c;
    return 0;
  }
  size_t length;
  FieldBytes ssn, date, adjhr, adjmin, punch, jc, tc;
  std::vector<FieldBytes> order;  // the key's fields (date, actual hour and minute, punch)
};

bool HostTimeSheetTables::read_cards_in_order(unsigned threads) {
  db::WorkArea& a = host_.area(kCards);
  const bool hide_deleted = host_.db_settings().deleted;
  const CardFields f(a, *cards_);
  const uint32_t n = a.lastrec();
  // The records where they lie, in pieces of the table read on their own threads, each piece's cards kept
  // where it read them.
  const char* const records = a.stored_records().data();
  const auto record_at = [&](uint32_t r) { return records + static_cast<size_t>(r - 1) * f.length; };
  const auto shown = [&](uint32_t r) { return !hide_deleted || record_at(r)[0] != '*'; };
  const auto same_employee = [&](const char* x, const char* y) {
    return catalog::rows::detail::same_short(x + f.ssn.first, y + f.ssn.first, f.ssn.second);
  };
  // A piece is worth a thread from some 16,000 cards on.
  const size_t pieces = std::clamp<size_t>(n / 16384, 1, std::max(threads, 1u));
  // Where each piece starts: at the first card shown from its share of the table on whose employee the
  // last card shown before it is not, so that each employee's cards stand in one piece.
  std::vector<uint32_t> start(pieces + 1, n + 1);
  start[0] = 1;
  for (size_t k = 1; k < pieces; ++k) {
    auto r = static_cast<uint32_t>(1 + n * k / pieces);
    uint32_t before = r - 1;
    while (before >= 1 && !shown(before)) --before;
    while (r <= n && (!shown(r) || (before >= 1 && same_employee(record_at(before), record_at(r))))) ++r;
    start[k] = std::max(start[k - 1], r);
  }
  struct Piece {
    std::vector<PunchCard> cards;
    std::vector<CardGroup> groups;
    bool in_order = true;
  };
  std::vector<Piece> read(pieces);
  const auto read_piece = [&](size_t k) {
    Piece p;  // filled here, away from the other pieces' cache lines
    p.cards.reserve(start[k + 1] - start[k]);
    const char* last = nullptr;  // the last card's record
    for (uint32_t r = start[k]; r < start[k + 1]; ++r) {
      const char* const record = record_at(r);
      if (hide_deleted && record[0] == '*') continue;
      if (last == nullptr || !same_employee(last, record)) {
        p.groups.push_back({std::string(bytes_at(record, f.ssn)), static_cast<uint32_t>(k),
                            static_cast<uint32_t>(p.cards.size()), 0});
      } else if (f.compare_keys(last, record) > 0) {
        p.in_order = false;
        break;
      }
      const PunchCard* before = last == nullptr ? nullptr : &p.cards.back();
      f.decode(record, p.cards.emplace_back(), last, before);
      p.groups.back().to = static_cast<uint32_t>(p.cards.size());
      last = record;
    }
    read[k] = std::move(p);
  };
  parallel::each(pieces, static_cast<unsigned>(pieces), read_piece);
  held_cards_.clear();
  card_groups_.clear();
  for (Piece& p : read) {
    if (!p.in_order) return false;
    held_cards_.push_back(std::move(p.cards));
    card_groups_.insert(card_groups_.end(), std::make_move_iterator(p.groups.begin()),
                        std::make_move_iterator(p.groups.end()));
  }
  const auto by_number = [](const CardGroup& x, const CardGroup& y) { return x.socsecnum < y.socsecnum; };
  if (!std::is_sorted(card_groups_.begin(), card_groups_.end(), by_number))
    std::sort(card_groups_.begin(), card_groups_.end(), by_number);
  // An employee whose cards stand in more than one place in the table has more than one group.
  const auto same_number = [](const CardGroup& x, const CardGroup& y) { return x.socsecnum == y.socsecnum; };
  return std::adjacent_find(card_groups_.begin(), card_groups_.end(), same_number) == card_groups_.end();
}

void HostTimeSheetTables::read_cards_sorted() {
  db::WorkArea& a = host_.area(kCards);
  const bool hide_deleted = host_.db_settings().deleted;
  const CardFields f(a, *cards_);
  size_t key_length = 0;
  for (auto [offset, len] : f.order) key_length += len;

  // In record order: each card, its employee's group and its key within the group.
  std::vector<PunchCard> cards;
  std::vector<uint32_t> group_of;
  const auto keys = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(a.lastrec()) * key_length);
  std::vector<uint32_t> group_size;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> groups;
  std::vector<std::string_view> group_text;
  const uint32_t n = a.lastrec();
  cards.reserve(n);
  group_of.reserve(n);
  const char* const records = a.stored_records().data();
  const char* last = nullptr;  // the last card's record
  for (uint32_t r = 1; r <= n; ++r) {
    const char* const record = records + static_cast<size_t>(r - 1) * f.length;
    if (hide_deleted && record[0] == '*') continue;
    char* to = keys.get() + cards.size() * key_length;
    for (auto [offset, len] : f.order) to = std::copy_n(record + offset, len, to);
    const std::string_view ssn = bytes_at(record, f.ssn);
    // A card mostly stands beside another of the same employee: his group is looked up only when the
    // employee changes.
    if (group_of.empty() || group_text[group_of.back()] != ssn) {
      auto g = groups.find(ssn);
      if (g == groups.end()) {
        g = groups.emplace(std::string(ssn), static_cast<uint32_t>(group_size.size())).first;
        group_size.push_back(0);
        group_text.push_back(g->first);
      }
      group_of.push_back(g->second);
    } else {
      group_of.push_back(group_of.back());
    }
    ++group_size[group_of.back()];
    // A day's cards mostly follow one another: the date is worked out once for them.
    const PunchCard* before = last == nullptr ? nullptr : &cards.back();
    f.decode(record, cards.emplace_back(), last, before);
    last = record;
  }

  std::vector<uint32_t> start(group_size.size() + 1, 0);
  for (size_t g = 0; g < group_size.size(); ++g) start[g + 1] = start[g] + group_size[g];
  card_groups_.clear();
  card_groups_.reserve(group_size.size());
  for (size_t g = 0; g < group_size.size(); ++g)
    card_groups_.push_back({std::string(group_text[g]), 0, start[g], start[g + 1]});
  // The cards by group, in record order within a group; then each group in the order of its keys.
  std::vector<uint32_t> at(start.begin(), start.end() - 1);
  std::vector<uint32_t> sorted(cards.size());
  for (uint32_t i = 0; i < cards.size(); ++i) sorted[at[group_of[i]]++] = i;
  const auto key_less = [&](uint32_t x, uint32_t y) {
    const int c = std::memcmp(keys.get() + x * key_length, keys.get() + y * key_length, key_length);
    return c != 0 ? c < 0 : x < y;
  };
  held_cards_.assign(1, std::vector<PunchCard>(cards.size()));
  std::vector<PunchCard>& held = held_cards_.front();
  for (size_t g = 0; g < group_size.size(); ++g) {
    const auto from = sorted.begin() + start[g], to = sorted.begin() + start[g + 1];
    if (!std::is_sorted(from, to, key_less)) std::sort(from, to, key_less);
    for (uint32_t i = start[g]; i < start[g + 1]; ++i) held[i] = cards[sorted[i]];
  }
  const auto by_number = [](const CardGroup& x, const CardGroup& y) { return x.socsecnum < y.socsecnum; };
  std::sort(card_groups_.begin(), card_groups_.end(), by_number);
}

std::optional<Workrule> HostTimeSheetTables::find_workrule(std::string_view code) {
  const std::string k = pad(code, kWorkruleWidth);
  auto it = workrules_.find(k);
  if (it != workrules_.end()) return it->second;
  db::WorkArea& a = host_.area(kWork);
  std::optional<Workrule> w;
  if (a.seek(Value::chr(k), false)) w = workrule_rows_->read();
  workrules_.emplace(k, w);
  return w;
}

std::optional<TimeCode> HostTimeSheetTables::find_time_code(std::string_view code) {
  const std::string k = pad(code, kTimeCodeWidth);
  auto it = time_codes_.find(k);
  if (it != time_codes_.end()) return it->second;
  db::WorkArea& a = host_.area(kCodes);
  std::optional<TimeCode> tc;
  if (a.seek(Value::chr(k), false)) tc = time_code_rows_->read();
  time_codes_.emplace(k, tc);
  return tc;
}

std::optional<JobClass> HostTimeSheetTables::find_job_class(std::string_view code) {
  const std::string k = pad(code, kJobClassWidth);
  auto it = job_classes_.find(k);
  if (it != job_classes_.end()) return it->second;
  db::WorkArea& a = host_.area(kJobs);
  std::optional<JobClass> jc;
  if (a.seek(Value::chr(k), false)) jc = job_class_rows_->read();
  job_classes_.emplace(k, jc);
  return jc;
}

catalog::rows::TableCopy<SheetLine>& HostTimeSheetTables::sheet() {
  if (!sheet_copy_) {
    sheet_copy_.emplace(*sheet_, "SOCSECNUM", std::initializer_list<std::string_view>{"TIMECODE", "JOBCLASS"},
                        host_.db_settings().deleted);
    sheet_started_empty_ = sheet_copy_->count() == 0;
    any_settled_ = false;
  }
  return *sheet_copy_;
}

void HostTimeSheetTables::drop_sheet_copy() {
  if (sheet_copy_) {
    settle();
    db::WorkArea& a = host_.area(kSheet);
    // Into a sheet that was empty every line is new: when they are many, its indexes are set aside while the
    // lines are written and built once over them afterwards (the same entries in the same order, the pages
    // filled as a reindex fills them), instead of taking each line's keys one by one. For a few lines the
    // new file a build writes costs more than it saves.
    constexpr uint32_t kBuildFrom = 4096;
    std::vector<std::string> indexes;
    const int order = a.order();
    if (sheet_started_empty_ && a.lastrec() == 0 && a.exclusive() &&
        sheet_copy_->count() + appended_count_ >= kBuildFrom) {
      for (int o = 1; o <= a.index_count(); ++o) indexes.push_back(a.index_path(o).string());
      a.close_indexes();
    }
    sheet_copy_->write_back();
    if (appended_count_ > 0) a.append_records(appended_);
    if (!indexes.empty()) {
      for (const std::string& ix : indexes) a.open_index(ix);
      a.set_order(order);
      a.reindex();
    }
  }
  appended_.clear();
  appended_count_ = 0;
  sheet_copy_.reset();
  holding_ = false;
  held_.clear();
}

void HostTimeSheetTables::clear_sheet() {
  drop_sheet_copy();
  host_.area(kSheet).zap();
}

void HostTimeSheetTables::remove_sheet_lines(const std::vector<std::string>& socsecnums) {
  drop_sheet_copy();
  db::WorkArea& a = host_.area(kSheet);
  for (const std::string& ssn : socsecnums) {
    // The sheet's key starts with the employee, so his records stand together.
    for (a.seek(Value::chr(ssn)); !a.eof() && a.get("SOCSECNUM").str() == ssn; a.skip()) a.delete_record();
  }
  a.commit();
}

// The sheet is read once and its lines kept in memory (TableCopy): a line is sought, changed or added
// there, and the lines reach the table when the run finishes.
std::optional<SheetLine> HostTimeSheetTables::find_sheet_line(std::string_view socsecnum,
                                                              std::string_view timecode,
                                                              std::string_view jobclass) {
  const Held* h = held(socsecnum, timecode, jobclass);
  if (h == nullptr) return std::nullopt;
  return h->line;
}

void HostTimeSheetTables::put_sheet_line(const SheetLine& line) {
  Held* h = held(line.socsecnum, line.timecode, line.jobclass);
  if (h == nullptr) {
    h = &held_.emplace_back();
    h->codes = codes_;
  }
  // Held as the table gives it back: the codes padded (the amounts come rounded to the cent).
  h->line = line;
  for (auto [text, width] :
       {std::pair{&h->line.socsecnum, kSocsecnumWidth}, std::pair{&h->line.timecode, kTimeCodeWidth},
        std::pair{&h->line.jobclass, kJobClassWidth}}) {
    if (text->size() != static_cast<size_t>(width)) *text = pad(*text, static_cast<size_t>(width));
  }
  h->changed = true;
  if (!fits(line)) settle();
}

void HostTimeSheetTables::add_to_sheet_line(std::string_view socsecnum, std::string_view timecode,
                                            std::string_view jobclass, double hours, double cost) {
  // The sums are made in the held line itself.
  Held* h = held(socsecnum, timecode, jobclass);
  if (h == nullptr) {
    h = &held_.emplace_back();
    h->codes = codes_;
    const std::string_view codes(codes_.data(), codes_.size());
    h->line = {std::string(held_of_.data(), held_of_.size()), std::string(codes.substr(0, kTimeCodeWidth)),
               std::string(codes.substr(kTimeCodeWidth)), 0, 0};
  }
  h->line.hours = round_cents(h->line.hours + hours);
  h->line.cost = round_cents(h->line.cost + cost);
  h->changed = true;
  if (!fits(h->line)) settle();
}

bool HostTimeSheetTables::holding(std::string_view socsecnum) const {
  if (!holding_) return false;
  for (size_t i = 0; i < held_of_.size(); ++i)
    if (held_of_[i] != (i < socsecnum.size() ? socsecnum[i] : ' ')) return false;
  return true;
}

HostTimeSheetTables::Held* HostTimeSheetTables::held(std::string_view socsecnum, std::string_view timecode,
                                                     std::string_view jobclass) {
  if (!holding(socsecnum)) {
    settle();
    put_padded(held_of_.data(), held_of_.size(), socsecnum);
    holding_ = true;
    held_.clear();
    catalog::rows::TableCopy<SheetLine>& copy = sheet();
    static const std::vector<uint32_t> kNone;
    const bool none_in_copy = sheet_started_empty_ && (!any_settled_ || highest_settled_ < held_of_);
    const std::vector<uint32_t>& recnos =
        none_in_copy ? kNone : copy.group(std::string_view(held_of_.data(), held_of_.size()));
    for (uint32_t r : recnos) {
      Held& h = held_.emplace_back();
      h.recno = r;
      copy.read(r, h.line);
      codes_into(h.codes, h.line.timecode, h.line.jobclass);
    }
  }
  codes_into(codes_, timecode, jobclass);
  // The first of a key, as a seek would find it.
  for (Held& h : held_)
    if (h.codes == codes_) return &h;
  return nullptr;
}

void HostTimeSheetTables::settle() {
  if (!sheet_copy_) return;
  for (Held& h : held_) {
    if (!h.changed) continue;
    if (!any_settled_ || highest_settled_ < held_of_) highest_settled_ = held_of_;
    any_settled_ = true;
    const uint32_t in_copy = sheet_copy_->count();
    const size_t length = sheet_->record_length();
    if (h.recno > in_copy) {
      sheet_->encode(h.line, appended_.data() + (h.recno - in_copy - 1) * length);
    } else if (h.recno != 0) {
      sheet_copy_->update(h.recno, h.line, all_sheet_fields_);
    } else if (appended_count_ > 0) {
      appended_.resize(appended_.size() + length);
      sheet_->encode(h.line, appended_.data() + appended_.size() - length);
      h.recno = in_copy + ++appended_count_;
    } else {
      h.recno = sheet_copy_->append(h.line);
    }
    h.changed = false;
  }
}

// Whether the line's numbers fit the sheet's fields, as the table writes them.
bool HostTimeSheetTables::fits(const SheetLine& line) const {
  // Below 999 a number takes at most a sign and three digits before its point and decimals.
  if (small_numbers_fit_ && std::fabs(line.hours) < 999 && std::fabs(line.cost) < 999) return true;
  for (auto [field, value] : {std::pair{&sheet_hours_, line.hours}, std::pair{&sheet_cost_, line.cost}}) {
    const db::FieldDef& f = *field;
    // Below 999 a number takes at most a sign and three digits before its point and decimals.
    if (std::fabs(value) < 999 && f.len >= f.dec + 5) continue;
    char text[64];
    if (static_cast<size_t>(f.len) > sizeof text) return false;
    str_number_to(text, value, f.len, f.dec);
    if (std::string_view(text, static_cast<size_t>(f.len)).find('*') != std::string_view::npos) return false;
  }
  return true;
}

void HostTimeSheetTables::prepare_sheet_lines(std::span<const SheetLine> lines, std::string& records) const {
  const size_t length = sheet_->record_length();
  records.resize(lines.size() * length);
  for (size_t i = 0; i < lines.size(); ++i) sheet_->encode(lines[i], records.data() + i * length);
}

void HostTimeSheetTables::append_sheet_lines(std::span<const SheetLine> lines, std::string_view records) {
  if (lines.empty()) return;
  settle();
  holding_ = false;
  held_.clear();
  sheet();
  appended_.append(records);
  appended_count_ += static_cast<uint32_t>(lines.size());
}

std::vector<SheetLine> HostTimeSheetTables::sheet_lines_of(std::string_view socsecnum) {
  settle();
  catalog::rows::TableCopy<SheetLine>& copy = sheet();
  if (holding(socsecnum)) {
    // The employee being posted: his lines are held; they are given, and held from now on, in the order of
    // the sheet's key, equal keys in record order (the first of a key stays the first).
    const auto before = [](const Held& a, const Held& b) {
      const int c = std::memcmp(a.codes.data(), b.codes.data(), a.codes.size());  // as the index orders
      return c != 0 ? c < 0 : a.recno < b.recno;
    };
    if (!std::is_sorted(held_.begin(), held_.end(), before)) std::sort(held_.begin(), held_.end(), before);
    std::vector<SheetLine> lines;
    lines.reserve(held_.size());
    for (const Held& h : held_) lines.push_back(h.line);
    return lines;
  }
  const std::vector<uint32_t>& recnos = copy.group(socsecnum);
  std::vector<SheetLine> lines(recnos.size());
  for (size_t i = 0; i < recnos.size(); ++i) copy.read(recnos[i], lines[i]);
  return lines;
}

void HostTimeSheetTables::write_temp(const std::vector<SheetLine>& lines) {
  // "TEMP" is scratch that nothing reads back: each employee's summary replaces the last, so the file is
  // written once, with the last employee's records, instead of being rebuilt ten thousand times on disk.
  temp_ = lines;
  temp_pending_ = true;
}

void HostTimeSheetTables::set_status(std::string_view company, std::string_view gohead) {
  db::WorkArea* open = host_.db().find("MEM");
  db::WorkArea& mem = open != nullptr ? *open : catalog::use(host_, 0, "TNAMEM", {.alias = "MEM"});
  if (mem.seek(key(company, kCompanyWidth), false)) {
    catalog::rows::TableRows<Company> rows(mem);
    Company c = rows.read();
    c.gohead = std::string(gohead);
    rows.write(c, {"GOHEAD"});
    mem.flush();
  }
}

void HostTimeSheetTables::finish() {
  finished_ = true;
  wait_for_cards();
  drop_sheet_copy();
  if (temp_pending_) {
    write_table(host_, "TEMP", "TEMP", *sheet_, temp_);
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
  companies_.emplace(alias(host, "MEM"));
  employees_.emplace(alias(host, "MAS"));
  schedules_.emplace(alias(host, "SCH"));
  history_.emplace(alias(host, "HHIS"), "TAHIST");
  workrules_.emplace(alias(host, "WRK"));
  sheet_.emplace(alias(host, "TASHEET"));
  cards_ssn_ = alias(host, "TIM").field_index("SOCSECNUM");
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
  return companies_->all();
}

void HostPeriodCloseTables::put_company(const Company& c) {
  db::WorkArea& a = alias(host_, "MEM");
  if (!a.seek(key(c.company, kCompanyWidth), false)) {
    throw std::invalid_argument("Company " + trim(c.company) + " has no company record");
  }
  changing();
  companies_->write(c, {"ASOFDT", "NUMPERD", "CURPERD", "FORCERUN", "GOHEAD", "CORPACC", "PRTHEAD"});
  a.commit();
}

std::vector<Employee> HostPeriodCloseTables::all_employees() {
  db::WorkArea& a = alias(host_, "MAS");
  a.set_order(1);
  return employees_->all();
}

void HostPeriodCloseTables::delete_cards_of(std::string_view socsecnum) {
  db::WorkArea& a = alias(host_, "TIM");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return;
  for (; !a.eof() && same_ssn(a, cards_ssn_, socsecnum); a.skip()) {
    changing();
    a.delete_record();
  }
}

std::vector<SheetLine> HostPeriodCloseTables::sheet_lines_of(std::string_view socsecnum) {
  db::WorkArea& a = alias(host_, "TASHEET");
  const int ssn = sheet_->position("SOCSECNUM");
  std::vector<SheetLine> lines;
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return lines;
  for (; !a.eof() && same_ssn(a, ssn, socsecnum); a.skip()) lines.push_back(sheet_->read());
  return lines;
}

std::vector<SheetLine> HostPeriodCloseTables::history() {
  db::WorkArea& a = alias(host_, "HHIS");
  a.commit();
  return history_->all();
}

void HostPeriodCloseTables::append_history(const SheetLine& line) {
  db::WorkArea& a = alias(host_, "HHIS");
  changing();
  a.append_blank();
  history_->write(line);
  a.commit();
}

void HostPeriodCloseTables::delete_records_of(std::string_view area, int ssn_field,
                                              std::string_view socsecnum) {
  db::WorkArea& a = alias(host_, area);
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return;
  for (; !a.eof() && same_ssn(a, ssn_field, socsecnum); a.skip()) {
    changing();
    a.delete_record();
  }
}

void HostPeriodCloseTables::delete_history_of(std::string_view socsecnum) {
  delete_records_of("HHIS", history_->position("SOCSECNUM"), socsecnum);
}

void HostPeriodCloseTables::delete_sheet_lines_of(std::string_view socsecnum) {
  delete_records_of("TASHEET", sheet_->position("SOCSECNUM"), socsecnum);
}

bool HostPeriodCloseTables::table_exists(std::string_view name) {
  return host_.dos().exists(std::string(name) + ".DBF");
}

void HostPeriodCloseTables::write_archive(std::string_view name, const std::vector<SheetLine>& lines) {
  const std::string n(name);
  changing();
  write_table(host_, n, "TAHIST", *history_, lines);
}

std::optional<Workrule> HostPeriodCloseTables::find_workrule(std::string_view code) {
  db::WorkArea& a = alias(host_, "WRK");
  if (!a.seek(key(code, kWorkruleWidth), false)) return std::nullopt;
  return workrules_->read();
}

std::optional<Schedule> HostPeriodCloseTables::find_schedule(std::string_view socsecnum) {
  db::WorkArea& a = alias(host_, "SCH");
  if (!a.seek(key(socsecnum, kSocsecnumWidth), false)) return std::nullopt;
  return schedules_->read();
}

void HostPeriodCloseTables::put_schedule(const Schedule& schedule) {
  db::WorkArea& a = alias(host_, "SCH");
  if (!a.seek(key(schedule.socsecnum, kSocsecnumWidth), false)) return;
  changing();
  schedules_->write(schedule, {"DATE1", "DATE2", "DATE3", "DATE4", "DATE5", "DATE6", "DATE7"});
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
