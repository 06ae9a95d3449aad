#include "employees/test_fixture.h"
#include "foundation/print/printer.h"

namespace kestrel::employees::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : text) {
    if (ch == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (ch != '\r') {
      cur += ch;
    }
  }
  out.push_back(cur);
  return out;
}

// `text` laid over `line` at a printer column (column 1 is the first position).
std::string at(std::string line, int col, const std::string& text) {
  const size_t from = static_cast<size_t>(col - 1);
  if (line.size() < from + text.size()) line.resize(from + text.size(), ' ');
  line.replace(from, text.size(), text);
  return line;
}

TEST_F(EmployeeTest, MasterPrintoutInEachSortOrder) {
  struct Case {
    const char* order;
    std::vector<std::string> ssns;
  } cases[] = {
      {"1", {"555-55-5555", "777-77-7777", "222-22-2222", "111-11-1111"}},  // last name
      {"2", {"111-11-1111", "222-22-2222", "555-55-5555", "777-77-7777"}},  // number
      {"3", {"111-11-1111", "555-55-5555", "222-22-2222", "777-77-7777"}},  // workrule
      {"7", {"111-11-1111", "222-22-2222", "555-55-5555", "777-77-7777"}},  // any other digit: number
  };
  const std::map<std::string, std::vector<std::string>> people = {
      {"111-11-1111", {"Adam Zeller", "CLERK ", "01"}},
      {"222-22-2222", {"Beth Young", "DRIVER", "02"}},
      {"555-55-5555", {"Carl Abbot", "DRIVER", "01"}},
      {"777-77-7777", {"Dana Mills", "CLERK ", "02"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(printer_file_);
    std::vector<std::string> before, after;
    vt().type("{Enter}BBB");  // the list shows company BBB only
    vt().then([&] { before = listed(); });
    std::string prompt;
    vt().type("{F3}{Enter}{Enter}");
    vt().then([&] { prompt = host().screen().row_text(20).substr(9, 58); });
    vt().type(std::string("{Ctrl+Y}") + c.order + "{Enter}");
    vt().then([&] { after = listed(); });
    vt().type("{Esc}");
    tamain(host());
    EXPECT_EQ(before, after) << c.order;
    EXPECT_EQ(prompt, "Sort report by (1)last name (2)social security (3)workrule");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "TMP.NTX"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "tmp.ntx"));

    std::vector<std::string> want;
    want.push_back("");
    want.push_back(at(at(at("", 1, "10:30:00"), 42, std::string(48, '-')), 125, "03/07/24"));
    want.push_back(at(at(at(at(at("", 1, "Company: AAA"), 42, "|"), 56, "KESTREL TEST COMPANY"), 89, "|"),
                      124, "Page  1"));
    want.push_back(at(at(at("", 42, "|"), 58, "Employee Master"), 89, "|"));
    want.push_back(at(at(at("", 42, "|"), 59, "As of 03/09/24"), 89, "|"));
    want.push_back(at("", 42, std::string(48, '-')));
    want.push_back(at("", 53, "Company: ALL Workrule: 99"));
    want.push_back(std::string(132, '-'));
    want.push_back(
        at(at(at(at(at(at(at(at("", 1, "Employee"), 15, "Employee Name"), 56, "Jobcls"), 63, "WRule"), 70,
                    "Status"),
                 77, "Type"),
              85, "Address"),
           103, "City             St Zip"));
    want.push_back(std::string(131, '-'));
    for (const auto& ssn : c.ssns) {
      const auto& p = people.at(ssn);
      want.push_back("");
      std::string line = at("", 1, ssn);
      line = at(line, 15, p[0] + std::string(20 - (p[0].size() - p[0].find(' ') - 1), ' '));
      line = at(line, 56, p[1]);
      line = at(line, 64, p[2]);
      line = at(line, 73, "A ");
      line = at(line, 79, "F");
      line = at(line, 82, "1 Main St");
      line = at(line, 103, "Springfield,     IL 62701-0000");
      want.push_back(line);
      want.push_back(at("", 15, "Rate: 11.500   Hiredate: 01/15/20"));
    }
    std::vector<std::string> got = lines_of(printout());
    for (auto& l : want) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
    }
    want.back() += "\f";  // the form feed ends the report
    ASSERT_EQ(got.size(), want.size()) << c.order << "\n" << printout();
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(got[i], want[i]) << "order " << c.order << " line " << i;
  }
}

// A new page starts once the print row is past 59: the heading is printed again on it and every employee
// keeps his three lines together on one page.
TEST_F(EmployeeTest, MasterPrintoutBreaksPagesWithTheHeading) {
  std::vector<std::string> all = {"111-11-1111", "222-22-2222", "555-55-5555", "777-77-7777"};
  host().db().close_all();  // the session keeps the master in area 1
  for (int i = 0; i < 20; ++i) {
    std::string ssn = "8" + std::to_string(10 + i) + "-00-0000";
    employee(ssn, "Emp", "Number" + std::to_string(i), "01", "CLERK", "AAA");
    all.push_back(ssn);
  }
  catalog::use(host(), 1, "PERSNL");
  vt().type("{Enter}{Enter}{F3}{Enter}{Enter}{Ctrl+Y}2{Enter}{Esc}");
  tamain(host());

  std::vector<std::vector<std::string>> pages(1);
  for (const std::string& line : lines_of(printout())) {
    std::string rest = line;
    for (size_t ff; (ff = rest.find('\f')) != std::string::npos; rest = rest.substr(ff + 1)) {
      pages.back().push_back(rest.substr(0, ff));
      pages.emplace_back();
    }
    pages.back().push_back(rest);
  }
  // Two pages and the form feed that ends the report.
  ASSERT_EQ(pages.size(), 3u) << printout();
  EXPECT_EQ(pages[2], (std::vector<std::string>{""}));
  // Heading rows 1 to 9 (lines 1 to 9 of a page, line 0 being the print row 0), employees from row 11 on,
  // three rows each: 17 fit before the print row passes 59.
  const size_t per_page[] = {17, 7};
  size_t next = 0;
  for (size_t p = 0; p < 2; ++p) {
    const auto& page = pages[p];
    ASSERT_GE(page.size(), 12u) << "page " << p;
    EXPECT_NE(page[3].find("Employee Master"), std::string::npos) << "page " << p;
    EXPECT_EQ(page[2].substr(123), "Page  " + std::to_string(p + 1)) << "page " << p;
    EXPECT_EQ(page[6].find_first_not_of(' '), 52u) << "page " << p;
    EXPECT_EQ(page[8].substr(0, 8), "Employee") << "page " << p;
    EXPECT_EQ(page[9], std::string(131, '-')) << "page " << p;
    std::vector<std::string> printed;
    for (size_t r = 10; r < page.size(); r += 3) {
      EXPECT_EQ(page[r], "") << "page " << p << " row " << r;
      if (r + 2 >= page.size()) break;
      printed.push_back(page[r + 1].substr(0, 11));
      EXPECT_EQ(page[r + 2].substr(14, 5), "Rate:") << "page " << p << " row " << r + 2;
    }
    ASSERT_EQ(printed.size(), per_page[p]) << "page " << p;
    for (const auto& ssn : printed) EXPECT_EQ(ssn, all[next++]) << "page " << p;
    EXPECT_LE(page.size(), 63u) << "page " << p;
  }
  EXPECT_EQ(next, all.size());
}

// A printer that fails part-way (/dev/full takes nothing: the first page's output fails when the second page
// starts) is shown in the printer error dialog, and the list goes on as it was.
TEST_F(EmployeeTest, MasterPrintoutPrinterFailurePartWayIsShownAndTheListGoesOn) {
  host().db().close_all();
  for (int i = 0; i < 20; ++i)
    employee("8" + std::to_string(10 + i) + "-00-0000", "Emp", "Number" + std::to_string(i), "01", "CLERK",
             "AAA");
  catalog::use(host(), 1, "PERSNL");
  host().printer().set_destination(print::Destination::to_file("/dev/full"));
  std::vector<std::string> before, after;
  vt().type("{Enter}{Enter}");
  vt().then([&] { before = listed(); });
  // The one-digit order fills its input and ends the question.
  vt().type("{F3}{Enter}{Enter}{Ctrl+Y}2");
  expect_message("Printer Error", "");
  expect_message("/dev/full", "");
  expect_message("No space left on device");
  vt().then([&] { after = listed(); });
  vt().type("{Esc}");
  tamain(host());
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before, after);
  EXPECT_FALSE(host().route().device_printer);
  EXPECT_FALSE(host().printer().is_open());
}

}  // namespace
}  // namespace kestrel::employees::testing
