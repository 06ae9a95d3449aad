// The time sheet run's employees priced on several threads (see threaded_run.h).
#include "timesheet/threaded_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/parallel/ordered.h"
#include "foundation/value/text.h"

namespace kestrel::timesheet {

namespace {

// What the parts read of the tables, read on the calling thread before they start and only read while they
// are priced: each employee's cards, and the records of every code his workrule and his cards name, as the
// tables answer for each code.
struct Lookups {
  std::vector<std::span<const PunchCard>> cards;  // of each employee, in the run's order
  std::map<std::string, std::optional<Workrule>, std::less<>> workrules;
  std::map<std::string, std::optional<TimeCode>, std::less<>> time_codes;
  std::map<std::string, std::optional<JobClass>, std::less<>> job_classes;
};

template <class Record, class Find>
void look_up(std::map<std::string, std::optional<Record>, std::less<>>& known, std::string_view code,
             Find&& find) {
  if (!known.contains(code)) known.emplace(std::string(code), find(code));
}

// The last few codes of a kind the cards named, each looked up already: an employee's cards mostly go between
// a few codes, which are passed over then without asking the map again.
template <size_t N>
class RecentCodes {
 public:
  // Whether `text` is one of them; when it is not, it becomes one.
  bool seen(const char (&text)[N]) {
    for (size_t i = 0; i < count_; ++i)
      if (std::memcmp(codes_[i].data(), text, N) == 0) return true;
    std::memcpy(codes_[next_].data(), text, N);
    next_ = (next_ + 1) % codes_.size();
    count_ = std::min(count_ + 1, codes_.size());
    return false;
  }

 private:
  std::array<std::array<char, N>, 8> codes_{};
  size_t count_ = 0, next_ = 0;
};

Lookups read_lookups(TimeSheetTables& tables, const std::vector<const Employee*>& employees) {
  Lookups l;
  l.cards.reserve(employees.size());
  const auto time_code = [&](std::string_view code) {
    look_up(l.time_codes, code, [&](std::string_view c) { return tables.find_time_code(c); });
  };
  const auto job_class = [&](std::string_view code) {
    look_up(l.job_classes, code, [&](std::string_view c) { return tables.find_job_class(c); });
  };
  RecentCodes<kJobClassWidth> classes;
  RecentCodes<kTimeCodeWidth> codes;
  for (const Employee* e : employees) {
    const std::span<const PunchCard> cards = l.cards.emplace_back(tables.cards_of(e->socsecnum));
    if (cards.empty()) continue;  // priced without his workrule
    if (!l.workrules.contains(e->workrule)) {
      const std::optional<Workrule>& w =
          l.workrules.emplace(e->workrule, tables.find_workrule(e->workrule)).first->second;
      // The run prices with a blank workrule when it is missing.
      const Workrule& rule = w ? *w : Workrule{};
      for (const OtBand& b : rule.bands) time_code(b.factor);
      time_code(rule.wr_wk_ot);
    }
    // Every card's codes, also those the walk stops before.
    for (const PunchCard& c : cards) {
      if (!classes.seen(c.jobclass_text)) job_class(c.jobclass());
      if (!codes.seen(c.timecode_text)) time_code(c.timecode());
    }
  }
  return l;
}

// A code cut or padded to `width`, as the sheet's key holds it.
std::string padded(std::string_view text, int width) {
  std::string out(static_cast<size_t>(width), ' ');
  put_padded(out.data(), out.size(), text);
  return out;
}

bool same_padded(const std::string& held, std::string_view code) {
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i] != (i < code.size() ? code[i] : ' ')) return false;
  return true;
}

// Whether two of the employees share a number: the second would add to the first's sheet lines, which a
// part does not see.
bool share_a_number(const std::vector<const Employee*>& employees) {
  std::vector<std::string_view> numbers;
  numbers.reserve(employees.size());
  for (const Employee* e : employees) numbers.push_back(e->socsecnum);
  return any_same_padded(numbers, kSocsecnumWidth);
}

// Thrown by a part that meets what only the real tables answer: a code not looked up before, a sheet line
// whose numbers the table does not take.
struct PriceOnCallingThread {};

// The tables as a part sees them. Its employees have no sheet lines before the part posts them: the run
// emptied theirs, and no two employees share a number.
class PartTables final : public TimeSheetTables {
 public:
  PartTables(const Lookups& lookups, const TimeSheetTables& tables) : lookups_(lookups), tables_(tables) {}

  // The lines posted, employee after employee, each employee's in the order they were first posted: the
  // order the run on one thread appends them to the sheet.
  std::vector<SheetLine> posted;
  std::optional<std::vector<SheetLine>> temp;  // the last written

  std::optional<Workrule> find_workrule(std::string_view code) override {
    return known(lookups_.workrules, code);
  }
  std::optional<TimeCode> find_time_code(std::string_view code) override {
    return known(lookups_.time_codes, code);
  }
  std::optional<JobClass> find_job_class(std::string_view code) override {
    return known(lookups_.job_classes, code);
  }

  void add_to_sheet_line(std::string_view socsecnum, std::string_view timecode, std::string_view jobclass,
                         double hours, double cost) override {
    if (!holding(socsecnum)) {
      from_ = posted.size();
      of_ = padded(socsecnum, kSocsecnumWidth);
    }
    Codes codes;
    put_padded(codes.data(), kTimeCodeWidth, timecode);
    put_padded(codes.data() + kTimeCodeWidth, kJobClassWidth, jobclass);
    size_t i = from_;
    while (i < posted.size() && codes_[i] != codes) ++i;
    if (i == posted.size()) {
      const std::string_view c(codes.data(), codes.size());
      posted.push_back(SheetLine{of_, std::string(c.substr(0, kTimeCodeWidth)),
                                 std::string(c.substr(kTimeCodeWidth)), 0, 0});
      codes_.push_back(codes);
    }
    SheetLine& line = posted[i];
    line.hours = round_cents(line.hours + hours);
    line.cost = round_cents(line.cost + cost);
    if (!tables_.sheet_line_fits(line)) throw PriceOnCallingThread{};
  }

  std::vector<SheetLine> sheet_lines_of(std::string_view socsecnum) override {
    if (!holding(socsecnum)) return {};
    // In the order of their codes, equal codes in the order posted: an employee has a few lines, sorted by
    // insertion where they are not in order already.
    std::vector<size_t> order;
    order.reserve(posted.size() - from_);
    for (size_t i = from_; i < posted.size(); ++i) {
      size_t at = order.size();
      while (at > 0 && std::memcmp(codes_[i].data(), codes_[order[at - 1]].data(), codes_[i].size()) < 0)
        --at;
      order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    std::vector<SheetLine> lines;
    lines.reserve(order.size());
    for (size_t i : order) lines.push_back(posted[i]);
    return lines;
  }
  void write_temp(const std::vector<SheetLine>& lines) override { temp = lines; }

  // Not asked by a part.
  std::vector<Employee> employees(bool, unsigned) override { unused(); }
  std::span<const PunchCard> cards_of(std::string_view) override { unused(); }
  void clear_sheet() override { unused(); }
  void remove_sheet_lines(const std::vector<std::string>&) override { unused(); }
  std::optional<SheetLine> find_sheet_line(std::string_view, std::string_view, std::string_view) override {
    unused();
  }
  void put_sheet_line(const SheetLine&) override { unused(); }
  void set_status(std::string_view, std::string_view) override { unused(); }

 private:
  template <class Record>
  static std::optional<Record> known(const std::map<std::string, std::optional<Record>, std::less<>>& records,
                                     std::string_view code) {
    const auto it = records.find(code);
    if (it == records.end()) throw PriceOnCallingThread{};
    return it->second;
  }
  [[noreturn]] static void unused() {
    throw std::logic_error("a part of the time sheet run asked its tables");
  }
  bool holding(std::string_view socsecnum) const { return !of_.empty() && same_padded(of_, socsecnum); }

  using Codes = std::array<char, kTimeCodeWidth + kJobClassWidth>;  // time code and job class, padded
  const Lookups& lookups_;
  const TimeSheetTables& tables_;
  std::vector<Codes> codes_;  // of each posted line
  std::string of_;            // the employee whose lines are being posted (padded), empty before the first
  size_t from_ = 0;           // where his lines start in `posted`
};

// A part of the employees priced on a worker thread.
struct Part {
  bool again = false;  // to be priced again on the calling thread
  shell::SayLog log;   // its text, rows counted from where it starts
  int end_row = 0;     // its run.ws_row at its end
  std::vector<SheetLine> posted;
  std::string records;  // the posted lines made ready for the tables
  std::optional<std::vector<SheetLine>> temp;
  // What it leaves to the next part.
  TimeSheetRun::Carried carried;
  PunchCard card;
  double ws_pay_rat = 0, weekhrs = 0;
};

// Says a part's text into the run's report where it stands, acting on its page checks there.
class PartSayer {
 public:
  explicit PartSayer(TimeSheetRun& run) : run_(run) {}

  void say(const Part& part) {
    int shift = run_.ws_row;  // the report's row of the part's row 0
    bool naming = false;
    name_.clear();
    part.log.replay(
        [&](int row, int col, std::string_view text) {
          if (naming) name_.push_back({col, text});
          run_.printer->say(row + shift, col, text);
        },
        [&](int kind, int row) {
          if (kind == kNameFrom || kind == kNameTo) {
            naming = kind == kNameFrom;
            if (naming) name_.clear();
            return;
          }
          run_.ws_row = row + shift;
          if (!turn_page(run_, static_cast<PageCheck>(kind))) return;
          shift = run_.ws_row - row;
          // The priced line goes on at the next row of the new page, with the employee named again there.
          if (kind == kPricedPage)
            for (const Said& s : name_) run_.printer->say(run_.ws_row + 1, s.col, s.text);
        });
    run_.ws_row = part.end_row + shift;
  }

 private:
  struct Said {
    int col;
    std::string_view text;  // in the part's log
  };
  TimeSheetRun& run_;
  std::vector<Said> name_;  // the current employee's name, as said at his first row
};

}  // namespace

unsigned pricing_threads(const Selection& selection) {
  return std::min(selection.threads == 0 ? parallel::thread_count(std::nullopt) : selection.threads,
                  parallel::kRunThreadsAtMost);
}

void price_employees(TimeSheetRun& run, const std::vector<const Employee*>& employees,
                     const Selection& selection, const std::function<void()>& begin) {
  const unsigned threads = pricing_threads(selection);
  if (threads <= 1 || share_a_number(employees)) {
    begin();
    for (const Employee* e : employees) price_employee(run, *e, run.tables.cards_of(e->socsecnum));
    return;
  }
  run.tables.read_cards(threads);
  const Lookups lookups = read_lookups(run.tables, employees);
  const size_t n = employees.size();
  const size_t per_part = std::clamp<size_t>(n / (threads * 4), 1, 32);
  const size_t parts = (n + per_part - 1) / per_part;
  const auto range = [&](size_t part) {
    return std::pair{part * per_part, std::min(n, (part + 1) * per_part)};
  };
  PartSayer sayer(run);
  bool begun = false;
  // The parts priced ahead of the one being said: enough to keep the threads busy while `begin` runs.
  const size_t ahead = threads * 16;
  parallel::ordered<Part>(
      parts, threads, ahead,
      [&](size_t i) {
        Part part;
        try {
          PartTables tables(lookups, run.tables);
          TimeSheetRun mine(tables, nullptr, run.session, selection);
          mine.log = &part.log;
          for (auto [k, to] = range(i); k < to; ++k) price_employee(mine, *employees[k], lookups.cards[k]);
          part.end_row = mine.ws_row;
          part.carried = mine.carried;
          part.card = mine.card;
          part.ws_pay_rat = mine.ws_pay_rat;
          part.weekhrs = mine.weekhrs;
          part.posted = std::move(tables.posted);
          run.tables.prepare_sheet_lines(part.posted, part.records);
          part.temp = std::move(tables.temp);
        } catch (...) {
          // Whatever stopped it happens again, where the run on one thread meets it.
          part = Part{};
          part.again = true;
        }
        return part;
      },
      [&](size_t i, const Part& part) {
        if (!begun) {
          begun = true;
          begin();
        }
        if (part.again || part.carried.read_unset || run.weekhrs != 0) {
          for (auto [k, to] = range(i); k < to; ++k) price_employee(run, *employees[k], lookups.cards[k]);
          return;
        }
        sayer.say(part);
        run.tables.append_sheet_lines(part.posted, part.records);
        if (part.temp) run.tables.write_temp(*part.temp);
        if (part.carried.card_set) run.card = part.card;
        if (part.carried.rate_set) run.ws_pay_rat = part.ws_pay_rat;
        run.weekhrs = part.weekhrs;
      });
  if (!begun) begin();
}

}  // namespace kestrel::timesheet
