// The query writer's display level over a time card table of 1,000,000 records, sorted on two fields
// (social security number, date) with a criterion that one record in ten passes (job class DRIVER):
//
//   DisplayFirstPage  the sort index built (restricted to the qualifying records, with the gauge), the filter
//                     set and the browse showing its first page: what the user waits for after F10 at WHERE
//   IndexBuild        the sort index alone
//   PageFlip          PgDn in the browse of that result, per page
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel --target query_bench && build-rel/bench/query_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "query/internal.h"
#include "query/register.h"
#include "query/state.h"

namespace kestrel::query {
namespace {

namespace fs = std::filesystem;

constexpr int kCards = 1'000'000;
constexpr int kFlips = 200;

class Data {
 public:
  Data() {
    dir_ = fs::temp_directory_path() / ("kestrel_query_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto host = make_host();
    host->db().create("TACARDS", {{"SOCSECNUM", 'C', 11, 0},
                                  {"DATE", 'D', 8, 0},
                                  {"ACTHR", 'C', 2, 0},
                                  {"ACTMIN", 'C', 2, 0},
                                  {"ADJHR", 'C', 2, 0},
                                  {"ADJMIN", 'C', 2, 0},
                                  {"PUNCH", 'C', 1, 0},
                                  {"JOBCLASS", 'C', 6, 0},
                                  {"TIMECODE", 'C', 3, 0},
                                  {"OVERRIDE", 'C', 3, 0},
                                  {"FLAG1", 'C', 2, 0},
                                  {"FLAG2", 'C', 2, 0},
                                  {"PROCFLG", 'L', 1, 0}});
    db::WorkArea& a = host->area(1);
    a.open("TACARDS");
    const Date start = Date::from_ymd(2024, 3, 3);
    char ssn[12];
    for (int i = 0; i < kCards; ++i) {
      // Employees in a scattered order, so the sort has work to do.
      const int e = static_cast<int>((static_cast<long long>(i) * 7919) % 50000);
      std::snprintf(ssn, sizeof ssn, "%03d-%02d-%04d", 100 + e / 10000, e / 100 % 100, e % 10000);
      a.append_blank();
      a.put(0, Value::chr(ssn));
      a.put(1, Value::date(start + i % 7));
      a.put(2, Value::chr("08"));
      a.put(3, Value::chr("00"));
      a.put(6, Value::chr(i % 2 ? "9" : "1"));
      a.put(7, Value::chr(i % 10 == 3 ? "DRIVER" : "CLERK"));
      a.put(8, Value::chr("REG"));
    }
    a.close();
  }
  ~Data() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::unique_ptr<Host> make_host() const {
    HostOptions o;
    o.data_dir = dir_;
    o.settings = dos::fixed_settings({});
    return std::make_unique<Host>(std::move(o));
  }

 private:
  fs::path dir_;
};

Data& data() {
  static Data d;
  return d;
}

// A host with the table open and the query of the benchmark set up (every column shown).
struct Query {
  std::unique_ptr<Host> host = data().make_host();
  QueryState q = init_public();
  Query() {
    register_query(*host);
    host->db_settings().exclusive = false;
    host->db_settings().deleted = true;
    q.defaultdir = host->dos().full_path(".") + "\\";
    q.mainfile = "TACARDS.DBF";
    host->area(1).open("TACARDS", db::OpenOptions::exclusive_use(false));
    initarrs(*host, q, 1);
    setup_levels(q);
    q.selall = true;
    q.indxby = "socsecnum+DTOS(date)";
    q.critext = " (trim(jobclass)== 'DRIVER')";
  }
  ~Query() { cleanup(*host, q); }
  VirtualTerminal& vt() { return *host->virtual_terminal(); }
};

void DisplayFirstPage(benchmark::State& state) {
  Query t;
  for (auto _ : state) {
    t.q.indxold.clear();  // indexes again
    // The Esc waits in the keyboard queue: the gauge's look for a key leaves a queued key alone, and the
    // browse takes it once its first page is drawn, so the call's time is the time to the first page.
    t.host->keyboard().stuff(27);
    if (dispsect(*t.host, t.q) != 3) state.SkipWithError("the browse did not open");
  }
}
BENCHMARK(DisplayFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void IndexBuild(benchmark::State& state) {
  Query t;
  for (auto _ : state) {
    if (!build_sort_index(*t.host, t.q)) state.SkipWithError("aborted");
  }
}
BENCHMARK(IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void PageFlip(benchmark::State& state) {
  Query t;
  t.host->keyboard().stuff(27);
  dispsect(*t.host, t.q);  // the index once
  for (auto _ : state) {
    std::chrono::steady_clock::time_point begin;
    double seconds = 0;
    t.vt().then([&] { begin = std::chrono::steady_clock::now(); });
    for (int i = 0; i < kFlips; ++i) t.vt().type("{PgDn}");
    t.vt().then(
        [&] { seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); });
    t.vt().type("{Esc}");
    dispsect(*t.host, t.q);
    state.SetIterationTime(seconds / kFlips);
  }
}
BENCHMARK(PageFlip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
}  // namespace kestrel::query

BENCHMARK_MAIN();
