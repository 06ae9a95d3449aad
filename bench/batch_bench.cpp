// The subcommands' work over a large data directory: `kestrel export history` of 1,000,000 history rows and
// `kestrel check` of 100,000 employees with 2,800,000 cards (28 a week each).
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=ON -DKESTREL_TESTS=OFF
//   cmake --build build-rel --target batch_bench && build-rel/bench/batch_bench
//
// The data directory is built once (about half a minute) in the system's temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "batch/data_check.h"
#include "batch/export.h"
#include "catalog/tables.h"
#include "foundation/db/dbf.h"
#include "foundation/host.h"

namespace kestrel::batch {
namespace {

namespace fs = std::filesystem;

constexpr int kEmployees = 100'000;
constexpr int kHistoryRows = 1'000'000;
// A day's four cards: start, lunch out and back, end.
constexpr const char* kTimes[4][2] = {{"08", "00"}, {"12", "00"}, {"12", "45"}, {"17", "00"}};
constexpr char kPunches[4] = {'1', ' ', ' ', '9'};

std::string ssn(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", i / 1000000 % 1000, i / 10000 % 100, i % 10000);
  return b;
}

void put(std::string& rec, const db::FieldDef& f, std::string_view text, bool right = false) {
  std::string v(text.substr(0, static_cast<size_t>(f.len)));
  if (right) v.insert(0, static_cast<size_t>(f.len) - v.size(), ' ');
  rec.replace(static_cast<size_t>(f.offset), v.size(), v);
}

const db::FieldDef& field(const std::vector<db::FieldDef>& fs, std::string_view name) {
  for (const db::FieldDef& f : fs)
    if (f.name == name) return f;
  throw std::runtime_error("no field " + std::string(name));
}

// Replaces a table of the directory with `n` records made by `fill`.
template <class Fill>
void write_table(const fs::path& dir, std::string_view name, int n, Fill fill) {
  const catalog::TableSpec& spec = catalog::table(name);
  db::DbfWriter w(dir / (std::string(name) + ".DBF"), catalog::field_defs(spec),
                  Date::from_ymd(2026, 12, 20));
  for (int i = 0; i < n; ++i) {
    std::string rec = w.blank_record();
    fill(rec, w.fields(), i);
    w.add(rec.data());
  }
  w.commit();
}

class BigDirectory {
 public:
  BigDirectory() : dir_(fs::temp_directory_path() / ("kestrel-batch-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    catalog::install_directory(dir_, Date::from_ymd(2026, 12, 20));
    write_table(dir_, "PERSNL", kEmployees, [](std::string& r, const auto& f, int i) {
      put(r, field(f, "SOCSECNUM"), ssn(i));
      put(r, field(f, "FNAME"), "First" + std::to_string(i));
      put(r, field(f, "LNAME"), "Name" + std::to_string(i % 977));
      put(r, field(f, "WORKRULE"), "01");
      put(r, field(f, "JOB_CLASS"), "CLERK");
      put(r, field(f, "COMPANY"), "AAA");
      put(r, field(f, "STATUS"), "A");
      put(r, field(f, "RATE"), "12.500", true);
    });
    write_table(dir_, "TACARDS", kEmployees * 28, [](std::string& r, const auto& f, int i) {
      const int e = i / 28, d = i % 28 / 4, k = i % 4;
      put(r, field(f, "SOCSECNUM"), ssn(e));
      put(r, field(f, "DATE"), (Date::from_ymd(2026, 12, 20) + d).dtos());
      put(r, field(f, "ACTHR"), kTimes[k][0]);
      put(r, field(f, "ACTMIN"), kTimes[k][1]);
      put(r, field(f, "PUNCH"), std::string(1, kPunches[k]));
      put(r, field(f, "JOBCLASS"), "CLERK");
      put(r, field(f, "TIMECODE"), "REG");
    });
    write_table(dir_, "TAHIST", kHistoryRows, [](std::string& r, const auto& f, int i) {
      // Each closed week files two lines (regular and overtime) per employee, in employee order.
      put(r, field(f, "SOCSECNUM"), ssn(i / 2 % kEmployees));
      put(r, field(f, "TIMECODE"), i % 2 ? "OT1" : "REG");
      put(r, field(f, "JOBCLASS"), "CLERK");
      put(r, field(f, "HOURS"), "8.00", true);
      put(r, field(f, "COST"), "100.00", true);
    });
    HostOptions o;
    o.data_dir = dir_;
    Host host(std::move(o));
    catalog::reindex_all(host);
  }
  // KESTREL_BENCH_KEEP=1 keeps the directory, for a profile of `kestrel check` over it.
  ~BigDirectory() {
    if (!std::getenv("KESTREL_BENCH_KEEP")) fs::remove_all(dir_);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

BigDirectory& big() {
  static BigDirectory d;
  return d;
}

void BM_ExportHistory(benchmark::State& state) {
  const fs::path out = big().dir() / "history.csv";
  for (auto _ : state) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ExportSummary s = export_table(big().dir(), {ExportTable::kHistory, ExportFormat::kCsv, ""},
                                   [&](std::string_view c) { std::fwrite(c.data(), 1, c.size(), f); });
    std::fclose(f);
    if (s.rows != kHistoryRows) state.SkipWithError("wrong row count");
  }
  state.counters["rows"] = kHistoryRows;
}
BENCHMARK(BM_ExportHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Check(benchmark::State& state) {
  for (auto _ : state) {
    CheckReport r = check_data_directory(big().dir());
    if (!r.sound()) state.SkipWithError(("fault: " + r.faults[0].what).c_str());
    state.counters["records"] = static_cast<double>(r.records);
  }
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrel::batch

BENCHMARK_MAIN();
