/*
 * Exports a freshly installed demo directory and checks the text handed to the sink. The fixture
 * rebuilds the directory for each test, and run() joins the chunks into one string. CSV for the
 * time sheet goes back through read_csv, so fields are compared with their quoting undone. That
 * test calls write_sheet() first, which also keeps the employee's number for the comparison.
 */
#include "batch/export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalog/tables.h"
#include "foundation/db/workarea.h"
#include "foundation/host.h"

namespace kestrel::batch {
namespace {

namespace fs = std::filesystem;

// A small RFC 4180 reader, enough to read back what the export writes.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // One row with one empty field, so rows.back().back() exists before the first character is read.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote must be tested before the closing one: "O""Neil" reads as O"Neil, not as
      // a field that ends after O.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        rows.back().back() += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      rows.emplace_back(1);
    } else {
      // A lone CR or LF outside quotes lands here as data, so a wrong line end shows up as a wrong
      // row count.
      rows.back().back() += c;
    }
  }
  // The CRLF after the last record has already opened another row; it is dropped here, and empty
  // text gives no rows.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-export-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    catalog::install_directory(dir_, Date::from_ymd(2026, 12, 20));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string run(const ExportOptions& o, ExportSummary* sum = nullptr) {
    std::string out;
    ExportSummary s = export_table(dir_, o, [&](std::string_view chunk) { out += chunk; });
    if (sum) *sum = s;
    return out;
  }
  // Puts two priced lines into the time sheet, one for an employee whose name needs quoting.
  void write_sheet() {
    HostOptions o;
    o.data_dir = dir_;
    Host host(std::move(o));
    db::WorkArea& p = catalog::use(host, 0, "PERSNL");
    p.go_top();
    ssn_ = p.get("SOCSECNUM").str();
    p.put("LNAME", Value::chr("O\"Neil, J\x81rgen"));  // code page 437 u-umlaut
    db::WorkArea& t = catalog::use(host, 0, "TASHEET");
    for (double hours : {8.0, 1.25}) {
      t.append_blank();
      t.put("SOCSECNUM", Value::chr(ssn_));
      t.put("TIMECODE", Value::chr("REG"));
      t.put("HOURS", Value::num(hours));
      t.put("COST", Value::num(hours * 12.5));
    }
    // The export is given the directory and not this host, so the tables are closed before it
    // reads them.
    host.db().close_all();
  }

  fs::path dir_;
  std::string ssn_;
};

TEST_F(Export, TimeSheetAsCsvWithNameCompanyAndWeekEnd) {
  write_sheet();
  ExportSummary sum;
  const auto rows = read_csv(run({ExportTable::kSheet, ExportFormat::kCsv, ""}, &sum));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"socsecnum", "name", "company", "timecode", "jobclass",
                                               "hours", "cost", "week_end"}));
  EXPECT_EQ(rows[1][0], ssn_);
  // A search, because the column holds the first name as well; byte 81 must arrive as the UTF-8
  // pair C3 BC.
  EXPECT_NE(rows[1][1].find("O\"Neil, J\xc3\xbcrgen"), std::string::npos) << rows[1][1];
  EXPECT_EQ(rows[1][2], "AAA");
  EXPECT_EQ(rows[1][5], "8.00");
  EXPECT_EQ(rows[2][6], "15.63");  // 1.25 x 12.50, as the field holds it
  EXPECT_EQ(rows[1][7], "2026-12-26");
  EXPECT_EQ(sum.rows, 2u);
  // 8.00 + 1.25 = 9.25 hours, counted in hundredths.
  EXPECT_EQ(sum.hours_cents, 925);
}

TEST_F(Export, CardsAsJsonLines) {
  const std::string out = run({ExportTable::kCards, ExportFormat::kJson, ""});
  ASSERT_FALSE(out.empty());
  // The cut is at the LF, so a CR before it would fail the check for the closing brace.
  const std::string first = out.substr(0, out.find('\n'));
  EXPECT_EQ(first.front(), '{');
  EXPECT_EQ(first.back(), '}');
  EXPECT_NE(first.find("\"date\":\"2026-12-"), std::string::npos) << first;
  EXPECT_NE(first.find("\"procflg\":false"), std::string::npos) << first;
}

TEST_F(Export, OneCompanyLeavesTheOthersOut) {
  ExportSummary all, none;
  run({ExportTable::kEmployees, ExportFormat::kCsv, ""}, &all);
  run({ExportTable::kEmployees, ExportFormat::kCsv, "QQQ"}, &none);
  // Shows that the table has rows, so the zero for QQQ comes from the company filter.
  EXPECT_GT(all.rows, 0u);
  EXPECT_EQ(none.rows, 0u);
  ExportSummary aaa;
  run({ExportTable::kCards, ExportFormat::kCsv, "AAA"}, &aaa);
  EXPECT_GT(aaa.rows, 0u);
}

}  // namespace
}  // namespace kestrel::batch
