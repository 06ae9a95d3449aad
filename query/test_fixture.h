// A data directory with two small tables for the query writer, on a virtual terminal with a fixed clock:
// PEOPLE (last and first name, job, rate, hire date, active flag, notes) and JOBS (job code, title, grade).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/screen/cp437.h"
#include "foundation/term/virtual_terminal.h"
#include "query/internal.h"
#include "query/query.h"
#include "query/register.h"
#include "query/state.h"
#include "query/texts.h"

namespace kestrel::query::testing {

// One PEOPLE record; make_people() copies the members into the columns.
struct Person {
  std::string last, first, job;
  double rate;
  Date hired;
  bool active;
  std::string notes;
};

// Several last names hold characters that matter in criteria texts: an apostrophe, double quotes,
// a bracket, an ampersand and a whole ".OR." inside a value. SMITH and Smithers differ in case,
// which changes how a "starts with" condition matches them. One hire date is empty, and only the
// first person has a note. The list is built once, so the returned reference stays valid.
inline const std::vector<Person>& people() {
  static const std::vector<Person> p = {
      {"SMITH", "Anna", "CLERK", 11.5, Date::from_ymd(2020, 1, 15), true, "first note"},
      {"O'BRIEN", "Liam", "DRIVER", 14.25, Date::from_ymd(2024, 6, 1), true, ""},
      {"Smithers", "Wade", "CLERK", 9.75, Date::from_ymd(2019, 3, 3), false, ""},
      {"a]b", "Odd", "DRIVER", 12, Date::from_ymd(2025, 2, 1), true, ""},
      {"\"x\"", "Quote", "CLERK", 10, Date::from_ymd(2018, 8, 8), false, ""},
      {"&MACRO", "Amp", "DRIVER", 13, Date::from_ymd(2025, 5, 5), true, ""},
      {"1.OR..T.", "Dots", "CLERK", 8, Date(), true, ""},
      {"ADAMS", "Zoe", "MANAGER", 30, Date::from_ymd(2010, 10, 10), true, ""},
  };
  return p;
}

// Gives each test its own directory, Host and freshly written tables. Tests queue their keys and
// checks on vt(), then call the query code with host() and usually the state from open_people().
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and this counter together keep tests apart, both within one run and between
    // runs going on at the same time.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrel_query_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A run that was broken off may have left a directory under the same process id.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data" / "sub");
    config_ = dir_ / "config";
    HostOptions o;
    o.data_dir = dir_ / "data";
    // Points the configuration directory into the test's own directory.
    o.settings = dos::fixed_settings({{"XDG_CONFIG_HOME", config_.string()}});
    // The time stands at 10:30 local time on 7 January 2026, so names and dates taken from the
    // clock come out the same on each run.
    o.clock = [] {
      std::tm tm{};
      tm.tm_year = 2026 - 1900;
      tm.tm_mon = 0;
      tm.tm_mday = 7;
      tm.tm_hour = 10;
      tm.tm_min = 30;
      // Lets mktime() work out whether daylight saving applies.
      tm.tm_isdst = -1;
      return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    };
    host_ = std::make_unique<Host>(std::move(o));
    host_->db_settings().exclusive = false;
    make_people("PEOPLE", people());
    db::WorkAreas& areas = host().db();
    areas.create("JOBS", {{"JOB", 'C', 8, 0}, {"TITLE", 'C', 20, 0}, {"GRADE", 'N', 2, 0}});
    // The tables are filled in area 20 and closed again, which leaves area 1 free for the code
    // under test.
    db::WorkArea& j = areas.select(20);
    j.open("JOBS");
    for (auto [job, title, grade] :
         {std::tuple{"CLERK", "Office clerk", 2}, std::tuple{"DRIVER", "Truck driver", 3},
          std::tuple{"MANAGER", "Manager", 5}}) {
      j.append_blank();
      j.put("JOB", Value::chr(job));
      j.put("TITLE", Value::chr(title));
      j.put("GRADE", Value::num(grade));
    }
    j.close();
    // Selecting area 20 made it current, so area 1 has to be chosen again.
    areas.select(1);
    register_query(host());
  }

  // The Host goes first, so that it no longer holds files in the directory being removed. The
  // error code keeps a failed removal from throwing.
  void TearDown() override {
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Creates the table and appends one record for each row, leaving area 1 selected. A test can
  // call it for further tables under other names.
  void make_people(const std::string& name, const std::vector<Person>& rows) {
    db::WorkAreas& areas = host().db();
    areas.create(name, {{"LNAME", 'C', 12, 0},
                        {"FNAME", 'C', 10, 0},
                        {"JOB", 'C', 8, 0},
                        {"RATE", 'N', 8, 2},
                        {"HIRED", 'D', 8, 0},
                        {"ACTIVE", 'L', 1, 0},
                        {"NOTES", 'M', 10, 0}});
    db::WorkArea& a = areas.select(20);
    a.open(name);
    for (const Person& p : rows) {
      a.append_blank();
      a.put("LNAME", Value::chr(p.last));
      a.put("FNAME", Value::chr(p.first));
      a.put("JOB", Value::chr(p.job));
      // Width and decimals match the RATE column, so the value carries the same format as the
      // field.
      a.put("RATE", Value::num(p.rate, 8, 2));
      a.put("HIRED", Value::date(p.hired));
      a.put("ACTIVE", Value::logical(p.active));
      a.put("NOTES", Value::memo(p.notes));
    }
    a.close();
    areas.select(1);
  }

  Host& host() { return *host_; }
  VirtualTerminal& vt() { return *host_->virtual_terminal(); }
  // Converted to UTF-8 for readable failure messages; raw_row() keeps the screen's own bytes.
  std::string row(int r) { return cp437_to_utf8(host().screen().row_text(r)); }
  std::string raw_row(int r) { return host().screen().row_text(r); }
  std::string screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += row(r) + "\n";
    return s;
  }
  // Searches the raw bytes one row at a time, so text that wraps onto a second row is not found,
  // and line-drawing characters must be given in code page 437.
  bool seen(const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (host().screen().row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Expects `text` on the screen when the next key is read.
  void expect_seen(const std::string& text) {
    // The check runs later, when the terminal reaches it, so the text is captured by value.
    vt().then([this, text] { EXPECT_TRUE(seen(text)) << "not on screen: " << text << "\n" << screen(); });
  }
  // The files of the data directory whose names start with "Q" and seven digits.
  std::vector<std::string> temp_files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "data")) {
      const std::string n = e.path().filename().string();
      // This is the form rand_name() produces, such as Q3780000.NTX. The length test comes first
      // because the digit check reads up to the eighth character.
      if (n.size() >= 8 && n[0] == 'Q' && std::all_of(n.begin() + 1, n.begin() + 8, ::isdigit))
        out.push_back(n);
    }
    return out;
  }
  // A query state on the data directory with PEOPLE open in area 1 and its catalogue built.
  QueryState open_people() {
    QueryState q = init_public();
    q.defaultdir = host().dos().full_path(".");
    // rand_name() joins directory and file name without adding a separator.
    if (q.defaultdir.back() != '\\') q.defaultdir += '\\';
    q.mainfile = "PEOPLE.DBF";
    host().db().select(1);
    host().area(1).open("PEOPLE", db::OpenOptions::exclusive_use(false));
    // The table must be open before its fields can be catalogued, and the level lists are set up
    // from the state after that.
    initarrs(host(), q, 1);
    setup_levels(q);
    return q;
  }

  // Which of `names` the screen shows, row by row (a name stands between blanks or starts a row).
  std::vector<std::string> shown_in_order(const std::vector<std::string>& names) {
    // Names found on the same row come out in the order of `names`, and a name on several rows is
    // listed for each. The blanks around it keep JOB from matching JOBS.
    std::vector<std::string> out;
    for (int r = 0; r < 25; ++r) {
      const std::string text = raw_row(r);
      for (const std::string& n : names)
        if (text.find(" " + n + " ") != std::string::npos || text.rfind(n + " ", 0) == 0) out.push_back(n);
    }
    return out;
  }
  // The query screen a level draws into: the statement box and the shaded work area.
  void query_scaffold(QueryState& q) {
    // The order matters: the statement box is drawn last, over the pattern that scrnsetup() has
    // laid across rows 1 to 22.
    host().screen().set_colour(q.color1);
    scrnsetup(host());
    makebox(host(), 6, 0, 22, 79, 3);
    makebox(host(), 1, 0, 5, 79, 2);
  }

  std::filesystem::path dir_, config_;
  // Empty before SetUp() and after TearDown(), so host() and vt() may be used only in between.
  std::unique_ptr<Host> host_;
};

}  // namespace kestrel::query::testing
