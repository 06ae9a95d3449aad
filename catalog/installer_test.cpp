/*
 * Runs the installer against a sink that keeps the tables, records and indexes in memory, then
 * checks what was recorded against the catalogue and against itself. The fixture gives a test a
 * scratch directory and one sink; after run() the test looks tables up by full path, because the
 * data directory and its practice subdirectory hold tables of the same names. The sample clock
 * file does not pass through the sink and is read back from disk. Holiday dates, week ends and the
 * layout of the help texts are also tested directly, without an installation.
 */
#include "catalog/installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "catalog/system_texts.h"
#include "catalog/password.h"

namespace kestrel::catalog {
namespace {
namespace fs = std::filesystem;

// A sink that keeps every call, and checks the calls come in the order tables are written.
class RecordingSink : public TableSink {
 public:
  struct Table {
    fs::path file;
    const TableSpec* spec = nullptr;
    std::vector<Record> records;
    std::vector<std::pair<fs::path, const IndexSpec*>> indexes;
    bool closed = false;
  };

  void create_table(const fs::path& file, const TableSpec& spec) override {
    // A failed ASSERT leaves this method but not the installer: the test is marked as failed, the
    // table is not recorded and the installation runs on.
    ASSERT_TRUE(tables.empty() || tables.back().closed) << "table opened before the last one was closed";
    ASSERT_FALSE(finished);
    tables.push_back({file, &spec, {}, {}, false});
  }
  void append_record(const Record& record) override {
    ASSERT_FALSE(tables.empty());
    Table& t = tables.back();
    ASSERT_FALSE(t.closed);
    ASSERT_TRUE(t.indexes.empty()) << "record appended after an index was built";
    // EXPECT rather than ASSERT: a record that breaks its table's field rules is reported but
    // still kept, so the record counts stay right for the other checks.
    EXPECT_NO_THROW(check_record(*t.spec, record));
    t.records.push_back(record);
  }
  void create_index(const fs::path& file, const IndexSpec& index) override {
    ASSERT_FALSE(tables.empty());
    ASSERT_FALSE(tables.back().closed);
    tables.back().indexes.emplace_back(file, &index);
  }
  void close_table() override {
    ASSERT_FALSE(tables.empty());
    tables.back().closed = true;
  }
  void finish() override { finished = true; }

  // Compares whole paths, so TNAMEM in the data directory and TNAMEM in zzz are two different
  // tables. The pointer goes stale at the next create_table, since adding to the vector can move
  // its elements.
  const Table* find(const fs::path& dir, std::string_view name) const {
    for (const Table& t : tables) {
      if (t.file == dir / std::string(name)) return &t;
    }
    return nullptr;
  }
  const std::vector<Record>& records(const fs::path& dir, std::string_view name) const {
    const Table* t = find(dir, name);
    // Throws instead of giving an empty list: a loop over the records of a missing table would
    // otherwise run zero times and its test would pass.
    if (t == nullptr) throw std::out_of_range("no table " + std::string(name));
    return t->records;
  }

  std::vector<Table> tables;
  bool finished = false;
};

// A field the record leaves out reads as a default Value. That value is static because the
// function returns a reference, which must still be valid after the call.
const Value& get(const Record& r, std::string_view field) {
  static const Value kNil;
  for (const FieldValue& fv : r) {
    if (fv.field == field) return fv.value;
  }
  return kNil;
}
std::string text(const Record& r, std::string_view field) {
  return get(r, field).str();
}
double num(const Record& r, std::string_view field) {
  return get(r, field).num();
}
Date date(const Record& r, std::string_view field) {
  return get(r, field).date();
}
// Minutes since midnight: ACTHR "07" and ACTMIN "30" give 7 * 60 + 30 = 450. std::stoi throws when
// either field holds no number, which fails the test.
int minutes(const Record& r) {
  return std::stoi(text(r, "ACTHR")) * 60 + std::stoi(text(r, "ACTMIN"));
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in different processes
    // out of each other's directory. The directory is removed but not created, so install() has to
    // make it.
    dir_ = fs::temp_directory_path() / ("kestrel_install_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // 2026-05-13 is a Wednesday: the demo week runs from Sunday 05/10 to Saturday 05/16, without a holiday.
  void run(Date today = Date::from_ymd(2026, 5, 13), std::optional<std::string> password = "Kite") {
    InstallOptions options;
    options.today = today;
    options.password = std::move(password);
    // The sink is not emptied between runs, so a test has one successful run() at most; after
    // finish() create_table fails on the finished flag. A refused run records nothing and may be
    // followed by another.
    install(dir_, sink_, options);
  }
  fs::path practice() const { return dir_ / kPracticeDir; }

  fs::path dir_;
  RecordingSink sink_;
};

TEST_F(Installer, WritesEveryInstalledTableWithItsIndexesInBothDirectories) {
  run();
  EXPECT_TRUE(sink_.finished);
  for (const fs::path& d : {dir_, practice()}) {
    for (const TableSpec& t : tables()) {
      const RecordingSink::Table* written = sink_.find(d, t.name);
      if (!t.installed()) {
        EXPECT_EQ(written, nullptr) << "work table installed: " << t.name;
        continue;
      }
      ASSERT_NE(written, nullptr) << d << " " << t.name;
      EXPECT_TRUE(written->closed);
      std::vector<std::string> expected, got;
      for (const IndexSpec& ix : t.indexes) {
        if (ix.use != IndexUse::kWork) expected.emplace_back(ix.file);
      }
      for (const auto& [file, ix] : written->indexes) {
        EXPECT_EQ(file, d / std::string(ix->file));
        got.emplace_back(ix->file);
      }
      EXPECT_EQ(got, expected) << t.name;
    }
  }
  size_t installed = 0;
  for (const TableSpec& t : tables()) installed += t.installed() ? 1 : 0;
  // find() stops at the first match, so a table written twice or into a third directory would pass
  // the loop above; the total count catches it.
  EXPECT_EQ(sink_.tables.size(), 2 * installed);
  EXPECT_TRUE(fs::is_regular_file(dir_ / kClockFile));
  EXPECT_TRUE(fs::is_regular_file(practice() / kClockFile));
}

TEST_F(Installer, BothCompaniesWithTheDemoPasswordHashed) {
  run();
  const auto& main_companies = sink_.records(dir_, "TNAMEM");
  ASSERT_EQ(main_companies.size(), 2u);
  EXPECT_EQ(text(main_companies[0], "COMPANY"), "AAA");
  EXPECT_EQ(text(main_companies[1], "COMPANY"), "ZZZ");
  const auto& practice_companies = sink_.records(practice(), "TNAMEM");
  ASSERT_EQ(practice_companies.size(), 1u);
  EXPECT_EQ(text(practice_companies[0], "COMPANY"), "ZZZ");

  for (const Record& c : {main_companies[0], main_companies[1], practice_companies[0]}) {
    const std::string stored = text(c, "PASSW");
    EXPECT_NE(stored, "Kite");
    EXPECT_EQ(stored.find("Kite"), std::string::npos);
    EXPECT_TRUE(check_password("KITE", stored));
    EXPECT_FALSE(check_password("DEMO", stored));
    const Date week_end = date(c, "ASOFDT");
    EXPECT_EQ(week_end, Date::from_ymd(2026, 5, 16));
    EXPECT_EQ(num(c, "CURPERD"), 20);
    EXPECT_EQ(num(c, "NUMPERD"), 52);
    EXPECT_FALSE(text(c, "SCRHEAD").empty());
    EXPECT_FALSE(text(c, "PRTHEAD").empty());
  }
}

TEST_F(Installer, PasswordComesFromTheSettingWhenNotGiven) {
  const char* saved = std::getenv(kDemoPasswordSetting);
  // Copied before unsetenv, because the pointer from getenv may no longer be valid once the
  // environment changes.
  const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
  unsetenv(kDemoPasswordSetting);
  run(Date::from_ymd(2026, 5, 13), std::nullopt);
  if (keep) setenv(kDemoPasswordSetting, keep->c_str(), 1);
  EXPECT_TRUE(
      check_password(std::string(kDefaultDemoPassword), text(sink_.records(dir_, "TNAMEM")[0], "PASSW")));
}

TEST_F(Installer, RefusesAPasswordWiderThanTheSignOnBox) {
  EXPECT_THROW(run(Date::from_ymd(2026, 5, 13), std::string(kPasswordBoxWidth + 1, 'X')), InstallError);
  // Exactly kPasswordBoxWidth characters fit, and the three trailing blanks do not count towards
  // the width. This run works on the same directory because the refused one before it left nothing
  // behind.
  EXPECT_NO_THROW(run(Date::from_ymd(2026, 5, 13), std::string(kPasswordBoxWidth, 'X') + "   "));
}

TEST_F(Installer, RefusesADirectoryThatAlreadyHoldsKestrelFiles) {
  // A table, an index, a memo and the clock file, in lower, upper and mixed case, and last a table
  // that lies in the practice directory alone, which must stop the whole installation.
  const std::pair<const char*, const char*> cases[] = {
      {"", "tnamem.dbf"}, {"", "PERSNL.NTX"}, {"", "help.dbt"}, {"", "Clock.txt"}, {"zzz", "TACARDS.DBF"},
  };
  for (const auto& [sub, file] : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / sub);
    std::ofstream(dir_ / sub / file) << "keep me";
    RecordingSink sink;
    InstallOptions options;
    options.today = Date::from_ymd(2026, 5, 13);
    options.password = "Kite";
    EXPECT_THROW(install(dir_, sink, options), InstallError) << file;
    EXPECT_TRUE(sink.tables.empty()) << file;
    std::ifstream in(dir_ / sub / file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
  }
  // Other files do not stand in the way.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  std::ofstream(dir_ / "NOTES.TXT") << "x";
  EXPECT_NO_THROW(run());
}

TEST_F(Installer, RefusesAnEmptyDateAndAFileInPlaceOfTheDirectory) {
  EXPECT_THROW(run(Date()), InstallError);
  // This works as long as the refused run created no directory: the stream cannot open a file
  // whose name a directory already has, and the next run would then go through.
  std::ofstream(dir_) << "not a directory";
  EXPECT_THROW(run(), InstallError);
}

TEST_F(Installer, WithoutDemoDataOnlyTheSystemTexts) {
  InstallOptions options;
  options.today = Date::from_ymd(2026, 5, 13);
  options.demo_data = false;
  install(dir_, sink_, options);
  EXPECT_FALSE(fs::exists(practice()));
  for (const RecordingSink::Table& t : sink_.tables) {
    // The sink writes no files, so a practice table passed to it would not show on disk; the
    // recorded path has to be checked as well.
    EXPECT_EQ(t.file.parent_path(), dir_);
    if (t.spec->name == "HELP" || t.spec->name == "TEXT")
      EXPECT_FALSE(t.records.empty()) << t.spec->name;
    else
      EXPECT_TRUE(t.records.empty()) << t.spec->name;
  }
}

// The demo data must be data the system itself would accept: codes that exist, keys that are not repeated.
TEST_F(Installer, DemoDataIsConsistent) {
  run();
  for (const fs::path& d : {dir_, practice()}) {
    // Gathers one column of a table as a set. Each directory is checked against its own tables, so
    // a code defined in the main directory alone does not count for zzz.
    auto codes = [&](std::string_view table_name, std::string_view field) {
      std::set<std::string> out;
      for (const Record& r : sink_.records(d, table_name)) out.insert(text(r, field));
      return out;
    };
    const auto time_codes = codes("TATCODE", "CODE");
    const auto job_classes = codes("TAJOBC", "CODE");
    const auto overrides = codes("TAOCODE", "CODE");
    const auto workrules = codes("TAWORK", "CODE");
    const auto companies = codes("TNAMEM", "COMPANY");
    EXPECT_TRUE(time_codes.count("REG") && time_codes.count("HOL"));
    EXPECT_TRUE(overrides.count("GEN"));

    std::set<std::string> people;
    for (const Record& p : sink_.records(d, "PERSNL")) {
      EXPECT_TRUE(people.insert(text(p, "SOCSECNUM")).second);
      EXPECT_EQ(text(p, "SOCSECNUM").size(), 11u);
      EXPECT_EQ(text(p, "SOCSECNUM")[3], '-');
      EXPECT_TRUE(workrules.count(text(p, "WORKRULE"))) << text(p, "WORKRULE");
      EXPECT_TRUE(job_classes.count(text(p, "JOB_CLASS"))) << text(p, "JOB_CLASS");
      EXPECT_TRUE(companies.count(text(p, "COMPANY")));
      EXPECT_EQ(text(p, "ZIP").size(), 10u);
    }
    EXPECT_GE(people.size(), 6u);
    EXPECT_LE(people.size(), 10u);

    std::set<std::string> card_keys;
    std::set<std::string> unknown_jobs;
    for (const Record& c : sink_.records(d, "TACARDS")) {
      EXPECT_TRUE(people.count(text(c, "SOCSECNUM")));
      // Two cards of one person may share a minute if their PUNCH differs; the same person, day,
      // minute and PUNCH together must not occur twice.
      const std::string key = text(c, "SOCSECNUM") + date(c, "DATE").dtos() + text(c, "ACTHR") +
                              text(c, "ACTMIN") + text(c, "PUNCH");
      EXPECT_TRUE(card_keys.insert(key).second) << "duplicate card " << key;
      EXPECT_TRUE(time_codes.count(text(c, "TIMECODE"))) << text(c, "TIMECODE");
      const std::string ovr = text(c, "OVERRIDE");
      EXPECT_TRUE(ovr.empty() || overrides.count(ovr)) << ovr;
      // Looks the text up inside "192 B": 1, 9, 2, a blank and B are found there, and an empty
      // text is found at position 0, so an empty PUNCH passes like a blank one.
      EXPECT_NE(std::string("192 B").find(text(c, "PUNCH")), std::string::npos);
      EXPECT_LT(std::stoi(text(c, "ACTHR")), 24);
      EXPECT_LT(std::stoi(text(c, "ACTMIN")), 60);
      if (!job_classes.count(text(c, "JOBCLASS"))) unknown_jobs.insert(text(c, "JOBCLASS"));
    }
    // Exactly one job class on the cards is missing from TAJOBC. The comparison fails when a
    // second unknown class turns up and also when LOADER is added to the job classes.
    EXPECT_EQ(unknown_jobs, std::set<std::string>{"LOADER"});

    for (const Record& w : sink_.records(d, "TAWORK")) {
      for (const char* f : {"WR_OT_FCT1", "WR_OT_FCT2", "WR_WK_OT"}) {
        EXPECT_TRUE(time_codes.count(text(w, f))) << text(w, "CODE") << " " << f;
      }
    }
    std::set<std::string> scheduled;
    for (const Record& s : sink_.records(d, "TASCHED")) {
      EXPECT_TRUE(scheduled.insert(text(s, "SOCSECNUM")).second) << "two schedules";
      EXPECT_TRUE(people.count(text(s, "SOCSECNUM")));
      for (int n = 1; n <= 7; ++n) {
        const std::string code = text(s, "COD" + std::to_string(n));
        EXPECT_TRUE(code.empty() || time_codes.count(code)) << code;
        EXPECT_TRUE(job_classes.count(text(s, "JOB" + std::to_string(n))));
      }
    }
    std::set<std::string> badges;
    for (const Record& b : sink_.records(d, "TABADGE")) {
      EXPECT_TRUE(badges.insert(text(b, "BADGENUM")).second);
      EXPECT_TRUE(people.count(text(b, "SOCSECNUM")));
    }
  }
}

TEST_F(Installer, PunchesAndSchedulesLieInTheWeekEndingOnTheWeekDate) {
  run();
  for (const fs::path& d : {dir_, practice()}) {
    const Date week_end = date(sink_.records(d, "TNAMEM").back(), "ASOFDT");
    EXPECT_EQ(week_end.dow(), 7);  // Saturday
    const auto& cards = sink_.records(d, "TACARDS");
    EXPECT_FALSE(cards.empty());
    for (const Record& c : cards) {
      EXPECT_GE(date(c, "DATE"), week_end - 6);
      EXPECT_LE(date(c, "DATE"), week_end);
    }
    for (const Record& s : sink_.records(d, "TASCHED")) {
      for (int n = 1; n <= 7; ++n) {
        // DATE1 is the Sunday and DATE7 the week end itself: for 05/16, n = 1 gives 05/16 - 6 =
        // 05/10 and n = 7 gives 05/16.
        EXPECT_EQ(date(s, "DATE" + std::to_string(n)), week_end - (7 - n));
      }
    }
  }
}

// What the validation run should find in the demo week, measured on the raw punches.
TEST_F(Installer, DemoWeekHoldsExceptionsToFind) {
  run();
  const auto& cards = sink_.records(dir_, "TACARDS");
  std::map<std::string, const Record*> rules;
  for (const Record& w : sink_.records(dir_, "TAWORK")) rules[text(w, "CODE")] = &w;
  std::map<std::string, const Record*> people;
  for (const Record& p : sink_.records(dir_, "PERSNL")) people[text(p, "SOCSECNUM")] = &p;

  std::set<std::string> scheduled;
  for (const Record& s : sink_.records(dir_, "TASCHED")) scheduled.insert(text(s, "SOCSECNUM"));

  bool late = false, lone_lunch = false, long_lunch = false, daily_ot = false, early_leave = false;
  bool break_pair = false, job_change = false, other_job = false;
  std::map<std::string, double> week_hours;
  std::map<std::string, std::vector<const Record*>> days;
  // The key is the 11 characters of SOCSECNUM followed by the date as YYYYMMDD. Within a day the
  // cards keep their order in the table, and the lunch check below relies on the earlier punch
  // coming first.
  for (const Record& c : cards) days[text(c, "SOCSECNUM") + date(c, "DATE").dtos()].push_back(&c);
  for (const auto& [key, day] : days) {
    const Record& person = *people.at(key.substr(0, 11));
    const Record& rule = *rules.at(text(person, "WORKRULE"));
    const int start = std::stoi(text(rule, "WR_STRT_HR")) * 60 + std::stoi(text(rule, "WR_STRT_MI"));
    const int end = std::stoi(text(rule, "WR_END_HR")) * 60 + std::stoi(text(rule, "WR_END_MI"));
    std::vector<int> lunch;
    // -1 stands for a missing punch: a day without a "1" cannot count as late, and a day that
    // lacks either end is left out of the hours.
    int first = -1, last = -1;
    for (const Record* c : day) {
      const std::string p = text(*c, "PUNCH");
      if (p == "1") first = minutes(*c);
      if (p == "9") last = minutes(*c);
      // Blank punches mark both ends of a lunch, so an odd number of them means that one end is
      // missing.
      if (p == " " || p.empty()) lunch.push_back(minutes(*c));
      if (p == "B") break_pair = true;
      if (p == "2") job_change = true;
      if (text(*c, "JOBCLASS") != text(person, "JOB_CLASS")) other_job = true;
    }
    // With a start at 08:00, which is 480, and a WR_ARRI_L of 5, a first punch at 486 is late and
    // one at 485 is not.
    if (first > start + num(rule, "WR_ARRI_L")) late = true;
    if (lunch.size() % 2 == 1) lone_lunch = true;
    // The test asks for 15 minutes more than the rule allows: with a WR_BRK_DUR of 30 and a
    // WR_LNCH_GR of 5, a lunch of 51 minutes counts and one of 50 does not.
    if (lunch.size() == 2 && lunch[1] - lunch[0] > num(rule, "WR_BRK_DUR") + num(rule, "WR_LNCH_GR") + 15)
      long_lunch = true;
    if (first >= 0 && last >= 0) {
      // Lunch is not taken off the span; the daily limit is raised by half an hour instead. With a
      // WR_WK_DAL of 8, 08:00 to 17:00 is 9.0 hours and above 8.5.
      if ((last - first) / 60.0 > num(rule, "WR_WK_DAL") + 0.5) daily_ot = true;
      // Scheduled employees leave by their schedule's end, so only the workrule's end is a fair measure.
      if (!scheduled.count(key.substr(0, 11)) && last < end - num(rule, "WR_DEPT_F") - 30) early_leave = true;
      // These too are spans with lunch included: five days of 8.5 hours add up to 42.5 and pass
      // the mark of 40 checked below.
      week_hours[key.substr(0, 11)] += (last - first) / 60.0;
    }
  }
  EXPECT_TRUE(late);
  EXPECT_TRUE(lone_lunch);
  EXPECT_TRUE(long_lunch);
  EXPECT_TRUE(daily_ot);
  EXPECT_TRUE(early_leave);
  EXPECT_TRUE(break_pair);
  EXPECT_TRUE(job_change);
  EXPECT_TRUE(other_job);
  EXPECT_TRUE(std::any_of(week_hours.begin(), week_hours.end(), [](const auto& e) { return e.second > 40; }));

  // Somebody has no cards but a schedule that writes them, somebody is inactive, somebody only has clock
  // punches.
  std::set<std::string> with_cards;
  for (const Record& c : cards) with_cards.insert(text(c, "SOCSECNUM"));
  bool writes = false;
  for (const Record& s : sink_.records(dir_, "TASCHED")) {
    if (!with_cards.count(text(s, "SOCSECNUM")) && get(s, "WRIT2").logical()) writes = true;
  }
  EXPECT_TRUE(writes);
  EXPECT_TRUE(std::any_of(people.begin(), people.end(),
                          [](const auto& p) { return text(*p.second, "STATUS") != "A"; }));
}

// 2026-07-01 is a Wednesday; its week holds Friday 07/03, the observed Independence Day.
TEST_F(Installer, AHolidayInTheWeekIsWorkedOnlyByTheSupervisor) {
  run(Date::from_ymd(2026, 7, 1));
  const Date holiday = Date::from_ymd(2026, 7, 3);
  bool listed = false;
  for (const Record& h : sink_.records(dir_, "TAHOLD")) listed = listed || date(h, "DATE") == holiday;
  EXPECT_TRUE(listed);
  std::set<std::string> worked;
  for (const Record& c : sink_.records(dir_, "TACARDS")) {
    if (date(c, "DATE") == holiday) worked.insert(text(c, "SOCSECNUM"));
  }
  EXPECT_EQ(worked.size(), 1u);
  for (const Record& s : sink_.records(dir_, "TASCHED")) {
    // The week ends on Saturday 07/04, so the sixth day of each schedule is 07/04 - 1 = 07/03, the
    // holiday.
    EXPECT_EQ(text(s, "COD6"), "HOL");
  }
}

TEST_F(Installer, HolidaysOfTheYearAndTheNext) {
  run();
  std::map<int, int> per_year;
  std::set<int> dates;
  for (const Record& h : sink_.records(dir_, "TAHOLD")) {
    // Counted under the year of the observed date, so a New Year's Day moved back to December 31
    // adds to the old year.
    ++per_year[date(h, "DATE").year()];
    EXPECT_TRUE(dates.insert(date(h, "DATE").julian()).second);
    const int dow = date(h, "DATE").dow();
    // dow() counts from 1 for Sunday to 7 for Saturday, so 2 to 6 are Monday to Friday: an
    // observed holiday does not fall on a weekend.
    EXPECT_TRUE(dow >= 2 && dow <= 6) << date(h, "DATE").dtoc();
  }
  // 2027 also holds New Year's Day 2028, a Saturday, observed on 12/31/2027.
  EXPECT_EQ(per_year, (std::map<int, int>{{2026, 11}, {2027, 12}}));
}

TEST(FederalHolidays, ObservedDates) {
  auto dates = [](int year) {
    std::vector<std::string> out;
    for (const Holiday& h : federal_holidays(year)) out.push_back(h.date.dtos());
    return out;
  };
  EXPECT_EQ(dates(2026),
            (std::vector<std::string>{"20260101", "20260119", "20260216", "20260525", "20260619", "20260703",
                                      "20260907", "20261012", "20261111", "20261126", "20261225"}));
  // 2022: New Year's Day on a Saturday is observed on 12/31/2021; Juneteenth and Christmas on Sundays move
  // on.
  EXPECT_EQ(dates(2021).back(), "20211231");
  const auto y2022 = dates(2022);
  EXPECT_EQ(y2022.front(), "20220117");
  EXPECT_NE(std::find(y2022.begin(), y2022.end(), "20220620"), y2022.end());
  // New Year's Day 2023 is a Sunday and moves forward to 01/02/2023, so nothing follows Christmas
  // here.
  EXPECT_EQ(y2022.back(), "20221226");
  EXPECT_EQ(federal_holidays(2026)[5].name, "Independence Day (observed)");
}

TEST(WeekEnd, IsTheSaturdayOnOrAfterToday) {
  EXPECT_EQ(week_end_for(Date::from_ymd(2026, 5, 16)), Date::from_ymd(2026, 5, 16));  // Saturday
  EXPECT_EQ(week_end_for(Date::from_ymd(2026, 5, 10)), Date::from_ymd(2026, 5, 16));  // Sunday
  EXPECT_EQ(week_end_for(Date::from_ymd(2026, 12, 30)), Date::from_ymd(2027, 1, 2));
  EXPECT_THROW(week_end_for(Date()), InstallError);
}

// The week spans the new year: New Year's Day of the next year is in the week and in the table.
TEST_F(Installer, AWeekAcrossTheYearEndSeesItsHoliday) {
  run(Date::from_ymd(2026, 12, 30));
  bool new_year = false;
  for (const Record& h : sink_.records(dir_, "TAHOLD"))
    new_year = new_year || date(h, "DATE") == Date::from_ymd(2027, 1, 1);
  EXPECT_TRUE(new_year);
}

// The sample clock file fits the installed transfer layout: cut by the layout's columns, every imported line
// has a badge and an HHMM time, and the times drop exactly where a new day starts.
TEST_F(Installer, ClockFileFitsTheTransferLayout) {
  run();
  for (const fs::path& d : {dir_, practice()}) {
    std::map<std::string, std::pair<int, int>> columns;
    int total_width = 0;
    for (const Record& f : sink_.records(d, "TAFLDS")) {
      const int first = static_cast<int>(num(f, "FIELDST"));
      const int last = static_cast<int>(num(f, "FIELDED"));
      EXPECT_EQ(num(f, "FIELDLEN"), last - first + 1);
      EXPECT_EQ(text(f, "FIELDTY"), "C");
      EXPECT_EQ(table("TAXREF").field(text(f, "FIELDNAM")), nullptr) << "clashes with a trailing field";
      columns[text(f, "FIELDNAM")] = {first, last};
      total_width = std::max(total_width, last);
    }
    EXPECT_EQ(sink_.records(d, "TAFLDS").size(), 6u);
    for (const char* link : {"RECID", "BADGE", "TIME", "PUNCH"}) {
      EXPECT_TRUE(columns.count(link)) << link;
    }
    auto cut = [&](const std::string& line, const char* name) {
      const auto [first, last] = columns.at(name);
      // Layout columns count from 1 and include both ends, while substr counts from 0 and takes a
      // length: columns 3 to 8 become substr(2, 6). It throws when the line ends before the field
      // starts.
      return line.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
    };

    std::set<std::string> badges, inactive_badges;
    for (const Record& b : sink_.records(d, "TABADGE")) {
      (text(b, "STATUS") == "A" ? badges : inactive_badges).insert(text(b, "BADGENUM"));
    }
    std::ifstream in(d / kClockFile, std::ios::binary);
    std::string line;
    int previous = -1, day_starts = 0, imported = 0;
    std::set<std::string> unknown;
    while (std::getline(in, line)) {
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line.back(), '\r');
      line.pop_back();
      if (cut(line, "RECID") != "A") continue;
      ASSERT_GE(static_cast<int>(line.size()), total_width);
      ++imported;
      const std::string time = cut(line, "TIME");
      // Checked first because std::stoi throws on text without digits. As HHMM, 1730 splits into
      // 1730 / 100 = 17 and 1730 % 100 = 30.
      ASSERT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << line;
      const int t = std::stoi(time);
      EXPECT_LT(t / 100, 24);
      EXPECT_LT(t % 100, 60);
      // A step from 1730 to 0700 starts a new day, while equal times do not. Five days give four
      // such steps, since the first line has nothing before it.
      if (previous >= 0 && t < previous) ++day_starts;
      previous = t;
      const std::string b = cut(line, "BADGE");
      // A badge that is listed but not active counts as known; exactly one badge number must be in
      // neither set.
      if (!badges.count(b) && !inactive_badges.count(b)) unknown.insert(b);
    }
    EXPECT_GT(imported, 20);
    EXPECT_EQ(day_starts, 4);  // Monday to Friday
    EXPECT_EQ(unknown.size(), 1u);
  }
}

TEST(HelpTexts, FitTheirWindowAndHaveUniqueKeys) {
  const HelpWindow& w = kHelpWindow;
  EXPECT_GE(w.top, 1);
  EXPECT_LE(w.bottom + 1, 24);  // the shadow row
  EXPECT_LE(w.right + 2, 79);   // the shadow columns
  // The columns between the two border columns: a window from 10 to 70 has 70 - 10 - 1 = 59 for
  // text.
  const int inner = w.right - w.left - 1;
  std::set<std::string> keys;
  const TableSpec& help = table("HELP");
  for (const HelpTopic& h : help_topics()) {
    // The slash keeps the two parts apart: without it "AB" with "C" and "A" with "BC" would give
    // the same key.
    const std::string key = std::string(h.procedure) + "/" + std::string(h.field);
    EXPECT_TRUE(keys.insert(key).second) << key;
    EXPECT_LE(static_cast<int>(h.procedure.size()), help.field("PROCNAME")->len) << key;
    EXPECT_LE(static_cast<int>(h.field.size()), help.field("FIELDNAME")->len) << key;
    EXPECT_LE(static_cast<int>(h.title.size()), help.field("TITLE")->len) << key;
    for (char ch : std::string(h.procedure) + std::string(h.field)) {
      EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << key;
    }
    // ASSERT here, because back() on an empty text in the next check would be undefined.
    ASSERT_FALSE(h.text.empty()) << key;
    EXPECT_EQ(h.text.back(), '\n') << key;
    std::istringstream lines{std::string(h.text)};
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(static_cast<int>(line.size()), inner) << key << ": " << line;
  }
  for (const char* key :
       {"SIGNON/COMP", "PASS_CHK/PASSWORD", "TAMAINT/MWORKR", "TIMEMT/MCDE", "TIMCREP/WS_START_D"}) {
    EXPECT_TRUE(keys.count(key)) << key;
  }
}

TEST_F(Installer, HelpAndHistoryTextsAreInstalledInEveryDirectory) {
  run();
  for (const fs::path& d : {dir_, practice()}) {
    const auto& help = sink_.records(d, "HELP");
    // One record per topic, and the SIGNON topic has to come first.
    EXPECT_EQ(help.size(), help_topics().size());
    EXPECT_EQ(text(help[0], "PROCNAME"), "SIGNON");
    EXPECT_TRUE(get(help[0], "TEXT").is_memo());
    EXPECT_NE(text(help[0], "TEXT").find("\r\n"), std::string::npos);
    const auto& notice = sink_.records(d, "TEXT");
    EXPECT_EQ(notice.size(), history_notice().size());
    for (const Record& r : notice) {
      EXPECT_EQ(text(r, "CODE"), "HIST");
    }
  }
}

}  // namespace
}  // namespace kestrel::catalog
