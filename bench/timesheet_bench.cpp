// The time sheet run and the period close (with its reindex) over 10,000 employees with 28 cards each.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=ON
//   cmake --build build-rel --target timesheet_bench && build-rel/bench/timesheet_bench
#include <benchmark/benchmark.h>

#include <filesystem>

#include "timesheet/close_guard.h"
#include "timesheet/host_fixture.h"
#include "timesheet/test_fixtures.h"
#include "timesheet/time_sheet.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

constexpr int kEmployees = 10'000;

std::string ssn(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", i / 1000000 % 1000, i / 10000 % 100, i % 10000);
  return b;
}

// Seven days of four cards each (start, lunch pair, end) per employee: 280,000 cards.
MemoryTables big_week() {
  MemoryTables t = tables();
  t.persnl.clear();
  for (int i = 0; i < kEmployees; ++i) {
    const std::string s = ssn(i);
    t.persnl.push_back(employee(s, "Name" + std::to_string(i % 977), "First" + std::to_string(i)));
    for (int d = 0; d < 7; ++d) {
      const Date day = sun() + d;
      t.tacards.push_back(card(day, "08:00", '1', "CLERK", "REG", s));
      t.tacards.push_back(card(day, "12:00", ' ', "CLERK", "REG", s));
      t.tacards.push_back(card(day, "12:45", ' ', "CLERK", "REG", s));
      t.tacards.push_back(card(day, d == 3 ? "19:00" : "17:00", '9', d == 5 ? "WELDER" : "CLERK", "REG", s));
    }
    t.tasched.push_back(
        Schedule{s, {sun(), sun() + 1, sun() + 2, sun() + 3, sun() + 4, sun() + 5, sun() + 6}});
  }
  return t;
}

class Data {
 public:
  Data() : dir_("bench") {
    templ_ = dir_.path / "template";
    fs::create_directories(templ_);
    install_with(templ_, big_week(), day(1990, 1, 15));
  }
  // A fresh copy of the installed week.
  fs::path fresh() {
    const fs::path run = dir_.path / "run";
    fs::remove_all(run);
    fs::copy(templ_, run, fs::copy_options::recursive);
    return run;
  }

 private:
  TempDir dir_;
  fs::path templ_;
};

Data& data() {
  static Data d;
  return d;
}

// Discards the report: the run's own work is measured, not the page image.
class NullPrinter : public shell::PageSink {
 protected:
  bool open_report() override { return true; }
  void write_line(int, const std::string&) override {}
  void form_feed() override {}
  void close_report() override {}
};

void BM_TimeSheetRun(benchmark::State& state) {
  const fs::path dir = data().fresh();
  for (auto _ : state) {
    auto host = make_host(dir);
    NullPrinter out;
    Selection sel;
    sel.ws_start_d = sun();
    sel.ws_end_dat = sat();
    sel.ws_alp_soc = "S";
    HostTimeSheetTables tables(*host);
    timsrep_body(tables, out, {"ABC", "Bench", sat(), "09:00:00", sat()}, sel);
    tables.finish();
  }
}
BENCHMARK(BM_TimeSheetRun)->Unit(benchmark::kMillisecond)->Iterations(3);

class QuietDialog : public CloseDialog {
 public:
  void notify(const std::string&) override {}
  bool yes_no(const std::string&) override { return true; }
  std::string ask_year(const std::string& p) override { return p; }
};

void BM_PeriodCloseWithReindex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = data().fresh();
    // The close files the week's time sheet: run it first.
    {
      auto host = make_host(dir);
      NullPrinter out;
      Selection sel;
      sel.ws_start_d = sun();
      sel.ws_end_dat = sat();
      HostTimeSheetTables tables(*host);
      timsrep_body(tables, out, {"ABC", "Bench", sat(), "09:00:00", sat()}, sel);
    }
    state.ResumeTiming();
    auto host = make_host(dir);
    QuietDialog dialog;
    save_copies(*host);
    close_period(*host, dialog, CloseScope::kOneCompany, "ABC");
  }
}
BENCHMARK(BM_PeriodCloseWithReindex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrel::timesheet

BENCHMARK_MAIN();
