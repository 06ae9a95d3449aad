// The query writer's report and calculations on large tables:
//
//   ReportToFile  the report of 100,000 PERSNL records sorted on company and job class, grouped by job class
//                 with subtotals and a grand total of the rate, written to a file (what F7 does, without its
//                 dialogs)
//   MathSum       the sum of a numeric column over 1,000,000 records (F8, SUM)
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel --target query_report_bench && build-rel/bench/query_report_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/register.h"
#include "query/report.h"
#include "query/state.h"

namespace kestrel::query {
namespace {

namespace fs = std::filesystem;

constexpr int kEmployees = 100'000;
constexpr int kAmounts = 1'000'000;

class Data {
 public:
  Data() {
    dir_ = fs::temp_directory_path() / ("kestrel_query_report_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto host = make_host();
    std::vector<db::FieldDef> fields;
    for (const catalog::FieldSpec& f : catalog::table("PERSNL").fields)
      fields.push_back({std::string(f.name), f.type, f.len, f.dec});
    host->db().create("PERSNL", fields);
    db::WorkArea& a = host->area(1);
    a.open("PERSNL");
    static const char* kJobs[] = {"CLERK", "DRIVER", "LOADER", "NURSE", "COOK", "GUARD", "TECH", "SALES"};
    char ssn[12], name[16];
    for (int i = 0; i < kEmployees; ++i) {
      const int e = static_cast<int>((static_cast<long long>(i) * 7919) % kEmployees);
      std::snprintf(ssn, sizeof ssn, "%03d-%02d-%04d", 100 + e / 10000, e / 100 % 100, e % 10000);
      std::snprintf(name, sizeof name, "NAME%06d", e);
      a.append_blank();
      a.put("SOCSECNUM", Value::chr(ssn));
      a.put("LNAME", Value::chr(name));
      a.put("FNAME", Value::chr("ANNA"));
      a.put("COMPANY", Value::chr(e % 3 == 0 ? "ABC" : "XYZ"));
      a.put("JOB_CLASS", Value::chr(kJobs[e % 8]));
      a.put("WORKRULE", Value::chr("01"));
      a.put("RATE", Value::num(8 + (e % 2000) / 100.0 + 0.125, 7, 3));
    }
    a.close();
    host->db().create("AMOUNTS", {{"AMOUNT", 'N', 10, 2}});
    a.open("AMOUNTS");
    for (int i = 0; i < kAmounts; ++i) {
      a.append_blank();
      a.put(0, Value::num((i % 10000) / 100.0 + 0.1, 10, 2));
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
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

Data& data() {
  static Data d;
  return d;
}

struct Query {
  std::unique_ptr<Host> host = data().make_host();
  QueryState q = init_public();
  explicit Query(const std::string& table) {
    register_query(*host);
    host->db_settings().exclusive = false;
    host->db_settings().deleted = true;
    q.defaultdir = host->dos().full_path(".") + "\\";
    q.mainfile = table + ".DBF";
    host->area(1).open(table, db::OpenOptions::exclusive_use(false));
    initarrs(*host, q, 1);
    setup_levels(q);
  }
  ~Query() { cleanup(*host, q); }
};

void ReportToFile(benchmark::State& state) {
  Query t("PERSNL");
  t.q.indxby = "company+job_class";
  if (!build_sort_index(*t.host, t.q)) state.SkipWithError("no sort index");
  for (const char* c : {"SOCSECNUM", "LNAME", "FNAME", "COMPANY", "JOB_CLASS", "RATE"}) {
    t.q.dbflds.emplace_back(c);
    t.q.dbhdrs.emplace_back(c);
  }
  t.q.tot_list = {std::string(1, kTagMark) + "RATE"};
  t.q.groupby = "JOB_CLASS";
  t.q.subtotals = true;
  for (auto _ : state) {
    t.q.doauto = true;
    t.q.out_dest = "BENCH.PRN";
    qprint(*t.host, t.q);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(data().dir() / "BENCH.PRN"));
}
BENCHMARK(ReportToFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void MathSum(benchmark::State& state) {
  Query t("AMOUNTS");
  for (auto _ : state) {
    const MathResult r = compute_math(*t.host, "AMOUNT", kSum);
    benchmark::DoNotOptimize(r.units);
    if (r.count != kAmounts) state.SkipWithError("not every record summed");
  }
}
BENCHMARK(MathSum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kestrel::query

BENCHMARK_MAIN();
