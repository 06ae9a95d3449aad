// Fixtures over real tables: an empty data directory installed in a temp folder, a Host on it with a
// virtual terminal and a file printer, and writers that put the validation's plain records into the tables
// (and, for comparisons, into an in-memory copy as well).
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "catalog/rows.h"
#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "shell/session.h"
#include "validation/validation_test_support.h"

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
