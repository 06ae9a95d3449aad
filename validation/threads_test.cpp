// The run on several threads prints and writes what the run on one thread does: over employees whose
// evaluation reads what the one before left (the schedule slot, the last start card's time), employees whose
// lines go over a page, employees with nothing, generated days, a number listed twice and a printer that
// fails part way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "validation/table_data.h"
#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

std::string ssn(int i) {
  char text[12];
  std::snprintf(text, sizeof text, "100-00-%04d", i);
  return text;
}

// Sixty employees of six kinds; `tables` is a MemoryValidationData or a TableFixture.
template <class Tables>
void crowd(Tables& tables, bool one_listed_twice = false) {
  const Date wed = mon() + 2;
  tables.add_workrule(standard_rule("W1"));
  Workrule rounding = standard_rule("W2");
  rounding.wr_tim_act = 15;
  tables.add_workrule(rounding);
  tables.add_holiday({wed, "Founders day"});
  for (int i = 0; i < 60; ++i) {
    const std::string n = ssn(i);
    const char* workrule = i % 4 == 3 ? "W2" : (i == 13 ? "ZZ" : "W1");
    // One name in code page 437 beyond ASCII.
    tables.add_employee(employee(n, i == 7 ? "M\x81ller" : "Name" + std::to_string(i), "First", workrule));
    Schedule s = week_schedule(n);
    switch (i % 6) {
      case 0:  // a week of lunches, scheduled at a time of his own: the next ones' grace windows use it
        for (int d = 0; d < 5; ++d) {
          tables.add_card(punch_card(n, mon() + d, "07:58", "1"));
          tables.add_card(punch_card(n, mon() + d, "12:01", " "));
          tables.add_card(punch_card(n, mon() + d, "12:33", " "));
          tables.add_card(punch_card(n, mon() + d, "17:04", "9", i % 12 == 0 ? "WELDER" : "CLERK"));
          set_slot(s, static_cast<size_t>(d), "0" + std::to_string(6 + i % 3) + ":00", "16:00", false);
        }
        tables.add_schedule(s);
        break;
      case 1:  // nothing: a line of his own
        break;
      case 2:  // no cards, a schedule that writes Monday and Tuesday, the holiday Wednesday
        set_slot(s, 0, "07:00", "15:00", true);
        set_slot(s, 1, "09:00", "18:00", true, "OVT");
        tables.add_schedule(s);
        break;
      case 3:  // the week starts without a start card: his end card measures from the last one before him
        tables.add_card(punch_card(n, mon(), "08:00", "2"));
        tables.add_card(punch_card(n, mon(), "16:55", "9"));
        tables.add_card(punch_card(n, mon() + 1, "08:10", "1"));
        tables.add_card(punch_card(n, mon() + 1, "17:20", "9"));
        break;
      case 4:  // a schedule without a slot on his working days: the slot found last before him applies
        set_slot(s, 6, "10:00", "14:00", false);
        tables.add_schedule(s);
        for (int d = 0; d < 3; ++d) {
          tables.add_card(punch_card(n, mon() + d, "09:02", "1"));
          tables.add_card(punch_card(n, mon() + d, "18:05", "9"));
        }
        break;
      case 5:  // three shifts a day all week, breaks between: his lines go over a page
        for (int d = 0; d < 7; ++d) {
          for (const char* start : {"06:00", "11:00", "16:00"}) {
            const std::string h = std::string(start).substr(0, 2);
            tables.add_card(punch_card(n, mon() + d, start, "1"));
            tables.add_card(punch_card(n, mon() + d, h + ":40", "B"));
            tables.add_card(punch_card(n, mon() + d, h + ":55", "B"));
            tables.add_card(punch_card(n, mon() + d, std::to_string(std::stoi(h) + 4) + ":00", "9"));
          }
        }
        break;
    }
  }
  if (one_listed_twice) tables.add_employee(employee(ssn(6), "Again", "First"));
}

// Every card by record number, as stored.
std::vector<std::string> cards_by_recno(const MemoryValidationData& data) {
  std::vector<std::string> out;
  for (int r = 1;; ++r) {
    try {
      const Card& c = data.card(r);
      out.push_back(c.socsecnum + " " + c.date.dtos() + " " + c.acthr + c.actmin + ">" + c.adjhr + c.adjmin +
                    " " + c.punch + c.jobclass + "|" + c.timecode + "|" + c.override_code +
                    (c.procflg ? " T" : " F"));
    } catch (const std::out_of_range&) {
      return out;
    }
  }
}

struct Outcome {
  RunOutcome outcome;
  std::vector<std::string> lines;
  std::vector<std::string> cards;
  bool errors_printed;
  std::string gohead;
  int pages;
};

Outcome run_in_memory(unsigned threads, bool one_listed_twice, int fail_after = -1) {
  Fixture f;
  crowd(f.data, one_listed_twice);
  f.printer.fail_after = fail_after;
  Selection s;
  s.ws_start_d = mon();
  s.ws_end_dat = mon() + 6;
  s.ws_alp_soc = "S";
  const RunResult r = timcrep(f.data, f.printer, fixed_session(), s, threads);
  return {r.outcome, f.printer.lines(), cards_by_recno(f.data), r.errors_printed, r.gohead, r.pages};
}

TEST(Threads, SeveralThreadsPrintAndWriteWhatOneDoes) {
  for (const bool twice : {false, true}) {
    const Outcome one = run_in_memory(1, twice);
    ASSERT_GT(one.pages, 10);
    for (const unsigned threads : {2u, 3u, 8u}) {
      const Outcome several = run_in_memory(threads, twice);
      EXPECT_EQ(several.lines, one.lines) << threads;
      EXPECT_EQ(several.cards, one.cards) << threads;
      EXPECT_EQ(several.errors_printed, one.errors_printed);
      EXPECT_EQ(several.gohead, one.gohead);
      EXPECT_EQ(several.pages, one.pages);
    }
  }
}

TEST(Threads, APrinterThatFailsPartWayStopsTheReportWhereOneThreadStopsIt) {
  const Outcome one = run_in_memory(1, false, 150);
  ASSERT_EQ(one.outcome, RunOutcome::kPrinterFailed);
  const Outcome several = run_in_memory(4, false, 150);
  EXPECT_EQ(several.outcome, one.outcome);
  EXPECT_EQ(several.lines, one.lines);
  // The cards were validated all the same.
  EXPECT_EQ(several.cards, one.cards);
  EXPECT_EQ(several.cards, run_in_memory(1, false).cards);
}

// Every file of the data directory, by name.
std::map<std::string, std::string> files_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = read_text(e.path());
  return out;
}

// The week's run over the fixture's tables, its changes written, the report to the printer file.
void run_over_tables(TableFixture& f, unsigned threads) {
  TableValidationData data(f.host());
  shell::PrinterPages printer(f.host());
  Selection s;
  s.ws_start_d = mon();
  s.ws_end_dat = mon() + 6;
  s.ws_alp_soc = "S";
  timcrep(data, printer, fixed_session(), s, threads);
  data.flush();
}

TEST(Threads, TheTablesAndTheReportFileComeOutTheSameByteForByte) {
  // The report goes to the printer file in the data directory, in code page 437 as UTF-8 and raw.
  for (const bool raw : {false, true}) {
    std::map<std::string, std::string> one;
    for (const unsigned threads : {1u, 4u}) {
      TableFixture f("threads");
      f.add_company({.company = "ABC", .forcerun = true, .gohead = "2"});
      f.add_job_class({"CLERK", "Clerk", 10});
      crowd(f);
      f.host().printer().set_raw(raw);
      run_over_tables(f, threads);
      f.host().db().close_all();
      if (threads == 1) {
        one = files_of(f.dir());
        ASSERT_GT(one.at("report.prn").size(), 10000u);
        continue;
      }
      const std::map<std::string, std::string> several = files_of(f.dir());
      ASSERT_EQ(several.size(), one.size());
      for (const auto& [name, bytes] : one) EXPECT_TRUE(several.at(name) == bytes) << name << " " << raw;
    }
  }
}

// The employees and the schedules are read on another thread while the run reads the cards: a damaged
// record among them fails the run as it fails on one thread, with the report as far as that one got.
TEST(Threads, ADamagedTableReadAheadFailsTheRunAsOneThreadDoes) {
  for (const char* table : {"PERSNL", "TASCHED"}) {
    std::string one_error, one_report;
    for (const unsigned threads : {1u, 4u}) {
      TableFixture f("threads-damaged");
      f.add_company({.company = "ABC", .forcerun = true, .gohead = "2"});
      crowd(f);
      f.host().db().close_all();
      {
        // The delete flag of the second record neither blank nor '*'.
        const std::filesystem::path dbf = f.dir() / (std::string(table) + ".DBF");
        std::string bytes = read_text(dbf);
        const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9])
                                                                         << 8;
        const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11])
                                                                          << 8;
        bytes[header + length] = 'X';
        std::ofstream(dbf, std::ios::binary) << bytes;
      }
      std::string error = "none";
      try {
        run_over_tables(f, threads);
      } catch (const std::exception& e) {
        error = e.what();
        error.erase(0, f.dir().string().size());  // the message names the file in the fixture's directory
      }
      f.host().printer().abandon();
      f.host().db().close_all();
      const std::filesystem::path report = f.dir() / "report.prn";
      const std::string printed = std::filesystem::exists(report) ? read_text(report) : "";
      if (threads == 1) {
        EXPECT_NE(error, "none") << table;
        one_error = error;
        one_report = printed;
      } else {
        EXPECT_EQ(error, one_error) << table;
        EXPECT_TRUE(printed == one_report) << table;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::validation
