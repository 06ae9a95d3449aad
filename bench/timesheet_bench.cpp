// The time sheet run over 1,000, 10,000 and 100,000 employees with 28 cards each, and the period close (with
// its reindex) over 10,000. Beside each run: its limit line (bench/limit_line.h: reading the same tables and
// writing as many bytes as the report's lines with plain calls) in limit_ms, and the run's time over it in
// x_limit. BM_TimeSheetRun sends its lines to a printer that only counts them; BM_TimeSheetMenuRun is the run
// as the menu starts it, with its transaction and a printer file.
//
// run_peak_mb is the most memory the run itself added to the process (its peak resident size over the size
// before it, the fixture's freed memory given back first; Linux).
//
// KESTREL_THREADS sets the threads the time sheet run prices its employees on, as for the program (1: the
// calling thread alone; unset: the machine's hardware threads, at most 8).
//
// KESTREL_BENCH_KEEP=<dir> keeps the first run of each size: its data directory in <dir>/<employees>/data and
// the bytes its report sent in <dir>/<employees>/report.txt, to compare a changed build's output with.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=ON
//   cmake --build build-rel --target timesheet_bench && build-rel/bench/timesheet_bench
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "bench/limit_line.h"
#include "foundation/parallel/ordered.h"
#include "timesheet/close_guard.h"
#include "timesheet/screens.h"
#include "timesheet/test_fixture.h"
#include "timesheet/time_sheet.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

constexpr int kCloseEmployees = 10'000;

std::string ssn(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", i / 1000000 % 1000, i / 10000 % 100, i % 10000);
  return b;
}

// Seven days of four cards each (start, lunch pair, end) per employee: 280,000 cards.
MemoryTables big_week(int employees) {
  MemoryTables t = tables();
  t.persnl.clear();
  for (int i = 0; i < employees; ++i) {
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
  explicit Data(int employees) : dir_("bench") {
    templ_ = dir_.path / "template";
    fs::create_directories(templ_);
    install_with(templ_, big_week(employees), day(1990, 1, 15));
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

Data& data(int employees) {
  static std::map<int, std::unique_ptr<Data>> d;
  auto& slot = d[employees];
  if (!slot) slot = std::make_unique<Data>(employees);
  return *slot;
}

// Discards the report: the run's own work is measured, not the page image. Counts the bytes a printer
// would have been sent (each line and its CR LF, each form feed); keeps them when `keep` is set.
class NullPrinter : public shell::PageSink {
 public:
  size_t bytes = 0;
  bool keep = false;
  std::string kept;

 protected:
  bool open_report() override { return true; }
  void write_line(int, const std::string& text) override {
    bytes += text.size() + 2;
    if (keep) kept.append(text).append("\r\n");
  }
  void form_feed() override {
    ++bytes;
    if (keep) kept.push_back('\f');
  }
  void close_report() override {}
};

// A line of /proc/self/status in MB ("VmRSS", "VmHWM"), 0 where there is none.
double status_mb(std::string_view name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
      return std::atof(line.c_str() + name.size() + 1) / 1024;
  return 0;
}

// Starts measuring the run's peak: gives back freed memory and resets the peak to the present size; the
// size now.
double start_peak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_mb("VmRSS");
}

// The threads KESTREL_THREADS asks for.
unsigned threads() {
  const char* setting = std::getenv("KESTREL_THREADS");
  return parallel::thread_count(setting == nullptr ? std::nullopt : std::optional<std::string>(setting));
}

// The directory KESTREL_BENCH_KEEP names for a run of `employees`, or an empty path.
fs::path keep_dir(int employees) {
  const char* keep = std::getenv("KESTREL_BENCH_KEEP");
  if (keep == nullptr || *keep == '\0') return {};
  return fs::path(keep) / std::to_string(employees);
}

void keep_run(const fs::path& to, const fs::path& data, const std::string& report) {
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy(data, to / "data", fs::copy_options::recursive);
  std::ofstream(to / "report.txt", std::ios::binary) << report;
}

void BM_TimeSheetRun(benchmark::State& state) {
  const int employees = static_cast<int>(state.range(0));
  const fs::path dir = data(employees).fresh();
  fs::path keep = keep_dir(employees);
  double run_s = 0, limit_s = 0, peak_mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before_mb = start_peak();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto host = make_host(dir);
    NullPrinter out;
    out.keep = !keep.empty();
    Selection sel;
    sel.ws_start_d = sun();
    sel.ws_end_dat = sat();
    sel.ws_alp_soc = "S";
    sel.threads = threads();
    HostTimeSheetTables tables(*host);
    timsrep_body(tables, out, {"ABC", "Bench", sat(), "09:00:00", sat()}, sel);
    tables.finish();
    state.PauseTiming();
    run_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak_mb = std::max(peak_mb, status_mb("VmHWM") - before_mb);
    limit_s += bench::limit_line_seconds(bench::tables_in(dir), out.bytes, dir / "limit.tmp");
    if (!keep.empty()) {
      keep_run(keep, dir, out.kept);
      keep.clear();
    }
    state.ResumeTiming();
  }
  state.counters["limit_ms"] = limit_s * 1000 / static_cast<double>(state.iterations());
  state.counters["x_limit"] = run_s / limit_s;
  state.counters["run_peak_mb"] = peak_mb;
}
BENCHMARK(BM_TimeSheetRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TimeSheetRun)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The run as the menu starts it (run_time_sheet): one transaction over the data directory, its journal on
// disk before each change, the report written to a printer file, the tables closed at the end.
void BM_TimeSheetMenuRun(benchmark::State& state) {
  const int employees = static_cast<int>(state.range(0));
  const fs::path dir = data(employees).fresh();
  const fs::path report = dir / "PRINTER.PRN";
  std::map<std::string, std::string, std::less<>> settings;
  if (const char* t = std::getenv("KESTREL_THREADS")) settings.emplace("KESTREL_THREADS", t);
  const std::unique_ptr<Host> host = make_host(dir, std::move(settings));
  Selection sel;
  sel.ws_start_d = sun();
  sel.ws_end_dat = sat();
  sel.ws_alp_soc = "S";
  double run_s = 0, limit_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(report);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    std::string failure;
    benchmark::DoNotOptimize(run_time_sheet(*host, {"ABC", "Bench", sat(), "09:00:00", sat()}, sel, failure));
    state.PauseTiming();
    run_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    limit_s += bench::limit_line_seconds(bench::tables_in(dir), fs::file_size(report), dir / "limit.tmp");
    state.ResumeTiming();
  }
  state.counters["limit_ms"] = limit_s * 1000 / static_cast<double>(state.iterations());
  state.counters["x_limit"] = run_s / limit_s;
}
BENCHMARK(BM_TimeSheetMenuRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

class QuietDialog : public CloseDialog {
 public:
  void notify(const std::string&) override {}
  bool yes_no(const std::string&) override { return true; }
  std::string ask_year(const std::string& p) override { return p; }
};

void BM_PeriodCloseWithReindex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = data(kCloseEmployees).fresh();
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
