// The fixtures of the validation tests: a standard workrule, cards from "HH:MM" texts, a fixed session, a
// reader of the printed card lines, and tables on disk: an empty data directory installed in a temp folder, a
// Host on it with a virtual terminal and a file printer, and writers that put the records into the tables (and
// into an in-memory copy as well).
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/rows.h"
#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "shell/session.h"
#include "validation/memory_data.h"
#include "validation/validation_run.h"

namespace kestrel::validation::testing {

inline Date day(int y, int m, int d) {
  return Date::from_ymd(y, m, d);
}

// Monday 2024-03-04 starts the test week; the week ends Sunday 2024-03-10.
inline Date mon() {
  return day(2024, 3, 4);
}

// The workrule of the worked examples: 08:00 to 17:00, arrival grace 10 before and 5 after, departure grace 5
// before and 10 after, break 30, lunch grace 5, lunch required and unpaid, daily hours 8, exact minutes.
inline Workrule standard_rule(std::string code = "W1") {
  Workrule w;
  w.code = std::move(code);
  w.wr_sk_edit = "N";
  w.wr_wk_hr = 40;
  w.wr_wk_dal = 8;
  w.wr_tim_act = 1;
  w.wr_dayrd = 0;
  w.wr_strt_hr = "08";
  w.wr_strt_mi = "00";
  w.wr_end_hr = "17";
  w.wr_end_mi = "00";
  w.wr_min_pnc = 2;
  w.wr_brk_dur = 30;
  w.wr_lnch_rq = "Y";
  w.wr_pd_lnch = "N";
  w.wr_arri_f = 10;
  w.wr_arri_l = 5;
  w.wr_lnch_gr = 5;
  w.wr_dept_f = 5;
  w.wr_dept_l = 10;
  return w;
}

// A card as typed: adjusted time equal to the actual time.
inline Card punch_card(std::string ssn, Date d, std::string hhmm, std::string punch,
                       std::string job = "CLERK", std::string timecode = "REG") {
  Card c;
  c.socsecnum = std::move(ssn);
  c.date = d;
  c.acthr = c.adjhr = hhmm.substr(0, 2);
  c.actmin = c.adjmin = hhmm.substr(3, 2);
  c.punch = std::move(punch);
  c.jobclass = std::move(job);
  c.timecode = std::move(timecode);
  return c;
}

inline Employee employee(std::string ssn, std::string lname, std::string fname, std::string workrule = "W1",
                         std::string company = "ABC", std::string job = "CLERK") {
  return Employee{.socsecnum = std::move(ssn),
                  .fname = std::move(fname),
                  .lname = std::move(lname),
                  .workrule = std::move(workrule),
                  .job_class = std::move(job),
                  .company = std::move(company)};
}

inline Session fixed_session() {
  return Session{"ABC", "ACME TOOL AND DIE", day(2024, 3, 10), day(2024, 3, 11), "09:15:00"};
}

// Tables with one company and the job classes CLERK and DRIVER.
struct Fixture {
  Fixture() {
    data.add_company({.company = "ABC", .forcerun = true, .gohead = "2"});
    data.add_job_class({"CLERK", "Clerk", 10});
    data.add_job_class({"DRIVER", "Driver", 12});
  }
  RunResult run(Date from, Date to, std::string order = "S") {
    Selection s;
    s.ws_start_d = from;
    s.ws_end_dat = to;
    s.ws_alp_soc = std::move(order);
    return timcrep(data, printer, fixed_session(), s);
  }
  MemoryValidationData data;
  shell::MemoryPages printer;
};

// One printed card line, read back by column.
struct PrintedLine {
  std::string hours;  // the shift hours on an end card's line, else empty
  std::string date, punch, act, adj, job, timecode, err, override_code;
  std::string cells[8];

  // "punch actual>adjusted [Cell=code ...]" with " *" for an error line and the hours when booked.
  std::string summary() const {
    static const char* kNames[8] = {"Arriv", "Leave", "Confl", "Missn", "Dupli", "Job", "Lunch", "OT"};
    std::string codes;
    for (int i = 0; i < 8; ++i) {
      if (is_blank(cells[i])) continue;
      if (!codes.empty()) codes += ' ';
      codes += std::string(kNames[i]) + "=" + trim(cells[i]);
    }
    std::string s = punch + " " + act + ">" + adj + " [" + codes + "]";
    if (err == "*") s += " *";
    if (!hours.empty()) s += " " + hours;
    return s;
  }
};

inline std::string column(const std::string& line, int col, size_t width) {
  size_t at = static_cast<size_t>(col - 1);
  return at >= line.size() ? std::string(width, ' ') : pad(line.substr(at, width), width);
}

// Every card line of the report, pages in order.
inline std::vector<PrintedLine> card_lines(const shell::MemoryPages& printer) {
  std::vector<PrintedLine> out;
  for (size_t p = 0; p < printer.page_count(); ++p) {
    std::vector<std::string> rows = printer.page(p);
    for (size_t r = 11; r < rows.size(); ++r) {
      const std::string& line = rows[r];
      std::string date = column(line, 37, 8);
      if (date[2] != '/' || date[5] != '/') continue;
      PrintedLine l;
      std::string h = trim(column(line, 12, 17));
      if (h.size() > 4 && h.substr(h.size() - 4) == " Hrs") l.hours = trim(h.substr(0, h.size() - 4));
      l.date = date;
      l.punch = column(line, 47, 1);
      l.act = column(line, 51, 5);
      l.adj = column(line, 58, 5);
      l.job = rtrim(column(line, 65, 6));
      l.timecode = rtrim(column(line, 72, 3));
      l.err = column(line, 79, 1);
      static const int kCellCols[8] = {87, 93, 99, 105, 111, 115, 120, 124};
      for (int i = 0; i < 8; ++i) l.cells[i] = column(line, kCellCols[i], 2);
      l.override_code = rtrim(column(line, 129, 3));
      out.push_back(l);
    }
  }
  return out;
}

inline std::vector<std::string> summaries(const shell::MemoryPages& printer) {
  std::vector<std::string> out;
  for (const PrintedLine& l : card_lines(printer)) out.push_back(l.summary());
  return out;
}

}  // namespace kestrel::validation::testing

namespace kestrel::validation::testing {

// A schedule of the test week with every slot unscheduled (blank code).
inline Schedule week_schedule(std::string ssn) {
  Schedule s;
  s.socsecnum = std::move(ssn);
  for (int n = 0; n < 7; ++n) {
    s.date[static_cast<size_t>(n)] = mon() + n;
    s.t1[static_cast<size_t>(n)] = "  :  ";
    s.t2[static_cast<size_t>(n)] = "  :  ";
    s.cod[static_cast<size_t>(n)] = "   ";
    s.job[static_cast<size_t>(n)] = "CLERK";
  }
  return s;
}

// Slot n (0 = the first) scheduled from `start` to `end` under `code`.
inline void set_slot(Schedule& s, size_t n, std::string start, std::string end, bool writ,
                     std::string code = "REG", std::string job = "CLERK") {
  s.t1[n] = std::move(start);
  s.t2[n] = std::move(end);
  s.writ[n] = writ;
  s.cod[n] = std::move(code);
  s.job[n] = std::move(job);
}

}  // namespace kestrel::validation::testing

// Fixtures over real tables: an empty data directory installed in a temp folder, a Host on it with a
// virtual terminal and a file printer, and writers that put the validation's plain records into the tables
// (and, for comparisons, into an in-memory copy as well).
namespace kestrel::validation::testing {

inline std::filesystem::path fresh_dir(std::string_view what) {
  static std::atomic<int> n{0};
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kestrel-val-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::unique_ptr<Host> host_on(const std::filesystem::path& dir, Date today) {
  HostOptions o;
  o.data_dir = dir;
  o.settings = dos::fixed_settings({{"KESTREL_PRINTER", (dir / "report.prn").string()}});
  const auto tp =
      std::chrono::sys_days(std::chrono::year_month_day(
          std::chrono::year(today.year()), std::chrono::month(static_cast<unsigned>(today.month())),
          std::chrono::day(static_cast<unsigned>(today.day())))) +
      std::chrono::hours(9) + std::chrono::minutes(15);
  o.clock = [tp] { return std::chrono::system_clock::time_point(tp); };
  return std::make_unique<Host>(std::move(o));
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An empty installed data directory; every add_* writes one record into the real table and the same row
// into `memory`.
class TableFixture {
 public:
  explicit TableFixture(std::string_view what, Date today = day(2024, 3, 11)) : dir_(fresh_dir(what)) {
    host_ = host_on(dir_, today);
    catalog::install(dir_, *catalog::make_table_sink(*host_),
                     {.today = today, .password = std::nullopt, .demo_data = false});
    host_->db().close_all();
  }
  ~TableFixture() {
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  Host& host() { return *host_; }
  const std::filesystem::path& dir() const { return dir_; }
  MemoryValidationData memory;

  void add_company(const CompanyRecord& c) {
    memory.add_company(c);
    append(c);
  }
  void add_job_class(const JobClass& j) {
    memory.add_job_class(j);
    append(j);
  }
  void add_holiday(const Holiday& h) {
    memory.add_holiday(h);
    append(h);
  }
  void add_employee(const Employee& e) {
    memory.add_employee(e);
    append(e);
  }
  void add_workrule(const Workrule& w) {
    memory.add_workrule(w);
    append(w);
  }
  void add_schedule(const Schedule& s) {
    memory.add_schedule(s);
    append(s);
  }
  void add_card(const Card& c) {
    memory.add_card(c);
    append(c);
  }

  // Every card of TACARDS in index order, as "ssn date hh:mm>hh:mm punch job|code|override".
  std::vector<std::string> stored_cards() {
    db::WorkArea& a = catalog::use(*host_, 9, "TACARDS");
    std::vector<std::string> out;
    for (a.go_top(); !a.eof(); a.skip()) {
      out.push_back(a.get("SOCSECNUM").str() + " " + a.get("DATE").date().dtos() + " " +
                    a.get("ACTHR").str() + ":" + a.get("ACTMIN").str() + ">" + a.get("ADJHR").str() + ":" +
                    a.get("ADJMIN").str() + " " + a.get("PUNCH").str() + " " + a.get("JOBCLASS").str() + "|" +
                    a.get("TIMECODE").str() + "|" + a.get("OVERRIDE").str());
    }
    a.close();
    return out;
  }

  std::string gohead(std::string_view company) {
    db::WorkArea& a = catalog::use(*host_, 9, "TNAMEM");
    std::string g = a.seek(Value::chr(std::string(company))) ? a.get("GOHEAD").str() : std::string("?");
    a.close();
    return g;
  }

 private:
  template <class Row>
  void append(const Row& row) {
    db::WorkArea& a = catalog::use(*host_, 9, Row::kTable);
    catalog::rows::TableRows<Row>(a).append(row);
    a.close();
  }

  std::filesystem::path dir_;
  std::unique_ptr<Host> host_;
};

// Memory cards in the same text form as TableFixture::stored_cards.
inline std::vector<std::string> memory_cards(const MemoryValidationData& data) {
  std::vector<std::string> out;
  for (const Card& c : data.cards()) {
    out.push_back(pad(c.socsecnum, kSsnWidth) + " " + c.date.dtos() + " " + pad(c.acthr, 2) + ":" +
                  pad(c.actmin, 2) + ">" + pad(c.adjhr, 2) + ":" + pad(c.adjmin, 2) + " " + pad(c.punch, 1) +
                  " " + pad(c.jobclass, kJobWidth) + "|" + pad(c.timecode, kCodeWidth) + "|" +
                  pad(c.override_code, kCodeWidth));
  }
  return out;
}

// The test week on real tables.
inline const char* const kA = "123-45-6789";
inline const char* const kB = "234-56-7890";
inline const char* const kC = "345-67-8901";
inline const char* const kD = "456-78-9012";

// Baker works a day with a lunch and a split shift on another job class, Cole's schedule writes his Monday,
// Dunn works a night shift into the holiday Wednesday, Ellis has nothing; the cards are stored out of key
// order so that only the index gives the run its order.
inline void small_week(TableFixture& f) {
  const Date tue = mon() + 1, wed = mon() + 2;
  f.add_company({.company = "ABC", .forcerun = true, .gohead = "2"});
  f.add_job_class({"CLERK", "Clerk", 10});
  f.add_job_class({"DRIVER", "Driver", 12});
  f.add_workrule(standard_rule("W1"));
  Workrule night = standard_rule("W2");
  night.wr_strt_hr = "22";
  night.wr_end_hr = "06";
  night.wr_wk_hr = 10;
  f.add_workrule(night);
  f.add_holiday({wed, "Founders day"});
  f.add_employee(employee(kD, "Ellis", "Dee"));
  f.add_employee(employee(kC, "Dunn", "Cy", "W2"));
  f.add_employee(employee(kB, "Cole", "Bob"));
  f.add_employee(employee(kA, "Baker", "Ann"));
  for (const Card& c : {punch_card(kC, tue, "22:00", "1"), punch_card(kA, tue, "13:00", "1", "DRIVER"),
                        punch_card(kA, mon(), "17:03", "9"), punch_card(kA, mon(), "07:58", "1"),
                        punch_card(kA, mon(), "12:35", " "), punch_card(kA, mon(), "12:00", " "),
                        punch_card(kA, tue, "08:00", "1"), punch_card(kA, tue, "12:00", "9"),
                        punch_card(kA, tue, "17:00", "9", "DRIVER"), punch_card(kC, mon(), "22:00", "1"),
                        punch_card(kC, tue, "06:00", "9"), punch_card(kC, wed, "06:04", "9")}) {
    f.add_card(c);
  }
  Schedule s = week_schedule(kB);
  set_slot(s, 0, "07:00", "15:00", true);
  set_slot(s, 1, "07:00", "15:00", false);
  f.add_schedule(s);
}

}  // namespace kestrel::validation::testing
