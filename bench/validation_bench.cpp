// The validation run over generated tables: a week of four punches a day for every employee, each with a
// schedule, one holiday in the week, the report written to a printer file. Beside each run: its limit line
// (bench/limit_line.h: reading the same tables and writing the same report bytes with plain calls) in
// limit_ms, and the run's time over it in x_limit.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=ON
//   cmake --build build-rel --target validation_bench && build-rel/bench/validation_bench
//
// A run's time runs from opening the tables to closing them and the report. BM_ValidationMenuRun is the run
// as the menu starts it, with its transaction, each time over the week as the clocks brought it (see
// validation_run).
//
// KESTREL_BENCH_KEEP=<dir> keeps the first run's data directory and report (see keep_first). KESTREL_THREADS
// sets the threads the run evaluates employees on, as it does for the program (1: the calling thread alone;
// unset: the machine's, at most 8); the counter "threads" shows the threads the run takes (at most
// parallel::kRunThreadsAtMost).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/limit_line.h"
#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/parallel/ordered.h"
#include "shell/listing.h"
#include "shell/session.h"
#include "validation/table_data.h"
#include "validation/timcrep.h"
#include "validation/validation_run.h"

namespace kestrel::validation {
namespace {

const Date kMonday = Date::from_ymd(2024, 3, 4);

std::string ssn_of(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d-%02d-%04d", n / 1000000 % 1000, n / 10000 % 100, n % 10000);
  return buf;
}

// Appends rows without the indexes attached and lets the catalogue build them afterwards in one pass.
template <class Fill>
void bulk(Host& host, std::string_view table, int rows, Fill fill) {
  db::WorkArea& a = catalog::use(host, 9, table, {.exclusive = true, .alias = {}, .with_indexes = false});
  for (int i = 0; i < rows; ++i) {
    a.append_blank();
    fill(a, i);
  }
  a.close();
  for (const catalog::IndexSpec* ix : catalog::table(table).attached_indexes()) {
    std::filesystem::remove(host.resolve(ix->file, "NTX"));
  }
  catalog::use(host, 9, table).close();
}

void generate(Host& host, const std::filesystem::path& dir, int employees) {
  catalog::install(dir, *catalog::make_table_sink(host),
                   {.today = kMonday + 7, .password = std::nullopt, .demo_data = false});
  host.db().close_all();
  bulk(host, "TNAMEM", 1, [](db::WorkArea& a, int) {
    a.put("COMPANY", Value::chr("ABC"));
    a.put("GOHEAD", Value::chr("2"));
    a.put("FORCERUN", Value::logical(true));
  });
  bulk(host, "TAJOBC", 1, [](db::WorkArea& a, int) { a.put("CODE", Value::chr("CLERK")); });
  bulk(host, "TAHOLD", 1, [](db::WorkArea& a, int) { a.put("DATE", Value::date(kMonday + 2)); });
  bulk(host, "TAWORK", 1, [](db::WorkArea& a, int) {
    a.put("CODE", Value::chr("01"));
    a.put("WR_WK_HR", Value::num(40));
    a.put("WR_WK_DAL", Value::num(8));
    a.put("WR_TIM_ACT", Value::num(15));
    a.put("WR_STRT_HR", Value::chr("08"));
    a.put("WR_STRT_MI", Value::chr("00"));
    a.put("WR_END_HR", Value::chr("17"));
    a.put("WR_END_MI", Value::chr("00"));
    a.put("WR_MIN_PNC", Value::num(4));
    a.put("WR_BRK_DUR", Value::num(30));
    a.put("WR_LNCH_RQ", Value::chr("Y"));
    for (const char* f : {"WR_ARRI_F", "WR_ARRI_L", "WR_LNCH_GR", "WR_DEPT_F", "WR_DEPT_L"}) {
      a.put(f, Value::num(5));
    }
  });
  bulk(host, "PERSNL", employees, [](db::WorkArea& a, int i) {
    a.put("SOCSECNUM", Value::chr(ssn_of(i * 7919 % 1000000000)));
    a.put("LNAME", Value::chr("Name" + std::to_string(i * 31 % 100003)));
    a.put("FNAME", Value::chr("First"));
    a.put("COMPANY", Value::chr("ABC"));
    a.put("WORKRULE", Value::chr("01"));
    a.put("JOB_CLASS", Value::chr("CLERK"));
  });
  bulk(host, "TASCHED", employees, [](db::WorkArea& a, int i) {
    a.put("SOCSECNUM", Value::chr(ssn_of(i * 7919 % 1000000000)));
    for (int d = 1; d <= 7; ++d) {
      const std::string n = std::to_string(d);
      a.put("DATE" + n, Value::date(kMonday + (d - 1)));
      a.put("T" + n + "1", Value::chr("08:00"));
      a.put("T" + n + "2", Value::chr("17:00"));
      a.put("COD" + n, Value::chr("REG"));
      a.put("JOB" + n, Value::chr("CLERK"));
    }
  });
  // Cards in the order a clock transfer would bring them: day by day, everybody's punches of the day.
  static const char* const kTimes[4][3] = {
      {"07", "58", "1"}, {"12", "01", " "}, {"12", "33", " "}, {"17", "04", "9"}};
  bulk(host, "TACARDS", employees * 28, [employees](db::WorkArea& a, int i) {
    const int d = i / (employees * 4), e = i / 4 % employees, p = i % 4;
    a.put("SOCSECNUM", Value::chr(ssn_of(e * 7919 % 1000000000)));
    a.put("DATE", Value::date(kMonday + d));
    a.put("ACTHR", Value::chr(kTimes[p][0]));
    a.put("ACTMIN", Value::chr(kTimes[p][1]));
    a.put("ADJHR", Value::chr(kTimes[p][0]));
    a.put("ADJMIN", Value::chr(kTimes[p][1]));
    a.put("PUNCH", Value::chr(kTimes[p][2]));
    a.put("JOBCLASS", Value::chr("CLERK"));
    a.put("TIMECODE", Value::chr("REG"));
  });
  host.db().close_all();
}

// KESTREL_BENCH_KEEP=<dir>: the data directory and the report as the first run leaves them are copied to
// <dir>/<employees> (unless that is there already), for comparing a build's output with an earlier one's.
void keep_first(const std::filesystem::path& dir, int employees) {
  const char* keep = std::getenv("KESTREL_BENCH_KEEP");
  if (keep == nullptr || *keep == '\0') return;
  const std::filesystem::path to = std::filesystem::path(keep) / std::to_string(employees);
  if (std::filesystem::exists(to)) return;
  std::filesystem::create_directories(to);
  std::filesystem::copy(dir, to, std::filesystem::copy_options::recursive);
}

// `as_menu`: the run as the menu starts it (run_validation): one transaction over the data directory, its
// journal on disk before each change, the tables closed at the end; and every iteration over the week as
// the clocks brought it (the tables copied back first, untimed), so that each one marks every card, as the
// week's first run does. Otherwise timcrep over tables the host keeps, the later iterations over what the
// first one left.
void validation_run(benchmark::State& state, bool as_menu) {
  const int employees = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kestrel-valbench-" + std::to_string(::getpid()) + "-" + std::to_string(employees));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path report = dir / "report.prn";
  HostOptions o;
  o.data_dir = dir;
  const char* setting = std::getenv("KESTREL_THREADS");
  std::map<std::string, std::string, std::less<>> settings{{"KESTREL_PRINTER", report.string()}};
  if (setting) settings.emplace("KESTREL_THREADS", setting);
  o.settings = dos::fixed_settings(std::move(settings));
  Host host(std::move(o));
  generate(host, dir, employees);
  const std::filesystem::path week = dir.string() + "-week";
  if (as_menu) {
    std::filesystem::remove_all(week);
    std::filesystem::copy(dir, week);
  }
  shell::declare_session(host);
  shell::set_session_text(host, "COMP", "ABC");

  Session session{"ABC", "BENCH", kMonday + 6, kMonday + 7, "09:00:00"};
  Selection selection;
  selection.ws_start_d = kMonday;
  selection.ws_end_dat = kMonday + 6;
  selection.ws_alp_soc = "S";
  const unsigned threads =
      parallel::thread_count(setting ? std::optional<std::string>(setting) : std::nullopt);
  size_t bytes = 0;
  double run_s = 0, limit_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(report);
    if (as_menu) {
      std::filesystem::copy(
          week, dir,
          std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
      ::sync();  // the copy's own writes are not the run's to flush
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (as_menu) {
      RunResult r = run_validation(host, session, selection);
      benchmark::DoNotOptimize(r);
    } else {
      TableValidationData data(host);
      shell::PrinterPages sink(host);
      RunResult r = timcrep(data, sink, session, selection, threads);
      data.flush();
      benchmark::DoNotOptimize(r);
    }
    state.PauseTiming();
    run_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bytes = std::filesystem::file_size(report);
    keep_first(dir, employees);
    limit_s += bench::limit_line_seconds(bench::tables_in(dir), bytes, dir / "limit.tmp");
    state.ResumeTiming();
  }
  state.counters["cards"] = employees * 28.0;
  state.counters["threads"] = std::min(threads, parallel::kRunThreadsAtMost);
  state.counters["report_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["limit_ms"] = limit_s * 1000 / static_cast<double>(state.iterations());
  state.counters["x_limit"] = run_s / limit_s;
  host.db().close_all();
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(week);
}
void BM_ValidationRun(benchmark::State& state) {
  validation_run(state, false);
}
void BM_ValidationMenuRun(benchmark::State& state) {
  validation_run(state, true);
}

BENCHMARK(BM_ValidationRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ValidationRun)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ValidationMenuRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrel::validation

BENCHMARK_MAIN();
