// The clock transfer: a transfer file of 100,000 punch lines (2,000 badges, a week of seven days) into a
// time card table that already holds 280,000 cards (the week before), through the work table "TAXREF", the
// badge and employee checks and the duplicate guard, as one transaction. Each run starts from a fresh copy of
// the time cards; the copy is not timed.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel --target clocks_bench && build-rel/bench/clocks_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/tables.h"
#include "clocks/clocks.h"
#include "clocks/layout.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "shell/session.h"

namespace kestrel::clocks {
namespace {

namespace fs = std::filesystem;

constexpr int kBadges = 2'000;
constexpr int kLines = 100'000;
constexpr int kOldCards = 280'000;
const Date kMonday = Date::from_ymd(2024, 3, 4);

Value C(std::string s) {
  return Value::chr(std::move(s));
}

std::string ssn(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", 100 + i / 10000, i / 100 % 100, i % 100);
  return b;
}
std::string badge(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "B%05d", i);
  return b;
}

std::unique_ptr<Host> make_host(const fs::path& dir) {
  HostOptions o;
  o.data_dir = dir;
  o.settings = dos::fixed_settings({});
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 10;
  tm.tm_isdst = -1;
  const auto now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  o.clock = [now] { return now; };
  auto host = std::make_unique<Host>(std::move(o));
  host->db_settings().deleted = true;
  shell::declare_session(*host);
  return host;
}

// The transfer file: per day, the badges' punches in time order; 50 punches per badge over the week.
std::string transfer_file() {
  std::string text = "H C01 EXPORT\r\n";
  char line[40];
  int written = 0;
  for (int day = 0; day < 7 && written < kLines; ++day) {
    const int per_day = day < 1 ? 8 : 7;  // 8 + 6 x 7 = 50
    for (int p = 0; p < per_day; ++p) {
      const int minutes = 6 * 60 + p * 100;
      for (int b = 0; b < kBadges && written < kLines; ++b) {
        const int m = minutes + b % 60;
        std::snprintf(line, sizeof line, "A C01 %s %02d%02d %c 0100\r\n", badge(b).c_str(), m / 60, m % 60,
                      p == 0 ? ' ' : 'O');
        text += line;
        ++written;
      }
    }
  }
  return text + "T C01 END\r\n";
}

class Data {
 public:
  Data() {
    base_ = fs::temp_directory_path() / ("kestrel_clocks_bench_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    pristine_ = base_ / "pristine";
    work_ = base_ / "work";
    fs::create_directories(pristine_);
    auto host = make_host(pristine_);
    catalog::install(pristine_, *catalog::make_table_sink(*host),
                     {.today = kMonday, .password = std::string("x"), .demo_data = false});
    {
      db::WorkArea& staff = catalog::use(*host, 1, "PERSNL", {.with_indexes = false});
      db::WorkArea& badges = catalog::use(*host, 2, "TABADGE", {.with_indexes = false});
      for (int i = 0; i < kBadges; ++i) {
        staff.append_blank();
        staff.put("SOCSECNUM", C(ssn(i)));
        staff.put("STATUS", C("A"));
        staff.put("JOB_CLASS", C("CLERK"));
        badges.append_blank();
        badges.put("SOCSECNUM", C(ssn(i)));
        badges.put("BADGENUM", C(badge(i)));
        badges.put("STATUS", C("A"));
      }
      db::WorkArea& cards = catalog::use(*host, 3, "TACARDS", {.with_indexes = false});
      for (int i = 0; i < kOldCards; ++i) {
        const int m = 6 * 60 + (i / kBadges) * 7;
        cards.append_blank();
        cards.put("SOCSECNUM", C(ssn(i % kBadges)));
        cards.put("DATE", Value::date(kMonday - 7 + (i / kBadges) % 7));
        cards.put("ACTHR", C(std::to_string(10 + m / 60 % 14)));
        cards.put("ACTMIN", C(std::to_string(10 + m % 50)));
        cards.put("PUNCH", C("1"));
        cards.put("TIMECODE", C("REG"));
      }
      host->db().close_all();
    }
    for (const char* ntx : {"TAMSSN", "PERSNL", "TABADGE", "TASSN"}) fs::remove(host->resolve(ntx, "NTX"));
    for (const char* t : {"PERSNL", "TABADGE", "TACARDS"}) catalog::use(*host, 1, t).close();
    // The transfer table of the installed layout, as the set-up makes it.
    std::vector<LayoutField> links = {{"RECID", 1, 1, "C", 1},   {"CLOCK", 3, 5, "C", 3},
                                      {"BADGE", 7, 12, "C", 6},  {"TIME", 14, 17, "C", 4},
                                      {"PUNCH", 19, 19, "C", 1}, {"DEPT", 21, 24, "C", 4}};
    std::vector<db::FieldDef> defs;
    for (const WorkField& f : work_fields(with_fillers(links)))
      defs.push_back({f.name, f.type, f.width, 0, 0});
    host->db().create("TAXREF", defs);
    text_ = transfer_file();
  }
  ~Data() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  // A fresh copy of the data directory to run on.
  fs::path fresh() const {
    fs::remove_all(work_);
    fs::copy(pristine_, work_, fs::copy_options::recursive);
    return work_;
  }
  const std::string& text() const { return text_; }

 private:
  fs::path base_, pristine_, work_;
  std::string text_;
};

const Data& data() {
  static const Data d;
  return d;
}

void BM_Transfer(benchmark::State& state) {
  const Data& d = data();
  size_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = make_host(d.fresh());
    state.ResumeTiming();
    added = transfer_text(*host, d.text(), kMonday).added;
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["cards_added"] = static_cast<double>(added);
}
BENCHMARK(BM_Transfer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrel::clocks

BENCHMARK_MAIN();
