/*
 * Checks what listings print, both as rows held in memory and as the exact bytes that reach a
 * printer destination. The memory tests say texts at a row and column into a MemoryPages and
 * compare the rows it gives back. The printer tests build a Host whose printer is a file, a device
 * or a command, then a PrinterPages on that Host, and pass both to run_listing with a body that
 * says the texts. The expected bytes are written out in the test or come from a second run that
 * says the same texts directly, without a SayLog.
 */
#include "shell/listing.h"

#include <gtest/gtest.h>

#include "foundation/db/test_util.h"
#include "foundation/dos/settings.h"
#include "foundation/print/file_size_limit.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/dialogs.h"
#include "shell/say_log.h"
#include "shell/session.h"

namespace kestrel::shell {
namespace {

// There is no Host until a test calls use_printer, so that call comes before on_screen and
// anything else that goes through host.
class ListingTest : public ::testing::Test {
 protected:
  // A second call in one test replaces the Host, so the raw setting, the margin and the error
  // handler have to be set again after it.
  void use_printer(const std::string& destination) {
    HostOptions o;
    o.data_dir = tmp.path();
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", destination}});
    host = std::make_unique<Host>(std::move(o));
    declare_session(*host);
  }
  bool on_screen(const std::string& text) {
    for (int r = 0; r < kScreenRows; ++r)
      if (host->screen().row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Declared before host because members are destroyed in reverse order: the Host goes first,
  // while its data directory still exists.
  db::testing::TempDir tmp;
  std::unique_ptr<Host> host;
};

TEST(MemoryPages, ComposesEachLineFromColumnOne) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, std::string>> says;
    std::vector<std::string> lines;
  };
  // In the second case Harris fills columns 14 to 19 and David starts at 20, replacing the blanks
  // said after Harris. In the last case the step from row 2 back to row 1 ends the page, and
  // lines() shows the break as an entry of its own.
  const std::vector<Case> cases = {
      {"column 1 is the first position", {{1, 1, "ab"}, {1, 5, "c"}}, {"ab  c"}},
      {"a later text lies over an earlier one",
       {{1, 14, "Harris      "}, {1, 20, "David"}},
       {std::string(13, ' ') + "HarrisDavid"}},
      {"a 132-column layout ends at column 132", {{1, 129, "Code"}}, {std::string(128, ' ') + "Code"}},
      {"a column below 1 is column 1", {{1, 0, "x"}}, {"x"}},
      {"rows below move down", {{1, 1, "a"}, {3, 2, "b"}}, {"a", "", " b"}},
      {"a row above starts a new page", {{2, 1, "a"}, {1, 1, "b"}}, {"", "a", "\f", "b"}},
  };
  for (const Case& c : cases) {
    MemoryPages out;
    for (const auto& [row, col, text] : c.says) out.say(row, col, text);
    EXPECT_EQ(out.lines(), c.lines) << c.name;
  }
}

// page(0) is indexed by row number, so page[1] is row 1. Seven fixed rows and three caption rows
// fill rows 1 to 10, which makes 11 entries with the unused entry 0.
TEST(Heading, PrintsTheBlockWithCaptionsAsData) {
  MemoryPages out;
  HeadingBlock h;
  h.time_of_day = "08:15:00";
  h.today = Date::from_ymd(2026, 12, 20);
  h.comp = "AAA";
  h.phd = "Kestrel Demo Company";
  h.title = "Time Card Report";
  h.asdte = Date::from_ymd(2026, 12, 26);
  h.selection =
      selection_line("Name", "99", Date::from_ymd(2026, 12, 20), Date::from_ymd(2026, 12, 26), "ALL");
  h.page_no = 3;
  h.captions = {{{1, "Soc Sec"}, {125, "Override"}}, {{3, "Num"}}, {{1, dashes(132)}}};
  print_heading(out, h);
  const std::vector<std::string> page = out.page(0);
  ASSERT_EQ(page.size(), 11u);
  // Turns a column counted from 1 into a string offset. substr throws when the line ends before
  // that column, so a line cut short fails the test too.
  auto at = [](const std::string& line, int col, size_t n) {
    return line.substr(static_cast<size_t>(col - 1), n);
  };
  EXPECT_EQ(at(page[1], 1, 8), "08:15:00");
  // The dashes run from column 42 to column 89 (42 + 48 - 1); the bars of rows 2 to 4 stand at the
  // same two columns, offsets 41 and 88.
  EXPECT_EQ(at(page[1], 42, 48), std::string(48, '-'));
  EXPECT_EQ(at(page[1], 125, 8), "12/20/26");
  EXPECT_EQ(at(page[2], 1, 12), "Company: AAA");
  EXPECT_EQ(at(page[2], 124, 7), "Page  3");
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(page[static_cast<size_t>(row)][41], '|') << row;
    EXPECT_EQ(page[static_cast<size_t>(row)][88], '|') << row;
  }
  // Centred at (132 - length) / 2, counted from column 1.
  EXPECT_EQ(at(page[2], 56, 20), "Kestrel Demo Company");
  EXPECT_EQ(at(page[3], 58, 16), "Time Card Report");
  EXPECT_EQ(at(page[4], 59, 14), "As of 12/26/26");
  EXPECT_EQ(page[6],
            std::string(30, ' ') + "Sequence: Name Workrule: 99 Date Range: 12/20/26 - 12/26/26 Comp: ALL");
  EXPECT_EQ(page[7], std::string(132, '-'));
  // 7 characters and 117 blanks reach column 124, so Override starts at 125 and ends exactly at
  // column 132.
  EXPECT_EQ(page[8], "Soc Sec" + std::string(117, ' ') + "Override");
  EXPECT_EQ(page[9], "  Num");
  EXPECT_EQ(page[10], std::string(132, '-'));
  for (const std::string& line : page) EXPECT_LE(line.size(), 132u) << line;
}

TEST(Heading, AComposedHeadingNumbersEachPageAndLaysItsTextsOverARowOneLine) {
  HeadingBlock h;
  h.time_of_day = "08:15:00";
  h.today = Date::from_ymd(2026, 12, 20);
  h.comp = "AAA";
  h.title = "Time Card Report";
  h.captions = {{{1, "Soc Sec"}}, {}};
  // One composed heading serves several pages: the page number comes from the argument of print,
  // and page_no is not set in the block.
  const PageHeading head(h);
  MemoryPages out;
  head.print(out, 1);
  // Leaves the page at row 20, so row 1 of the next heading lies above it and starts the second
  // page.
  out.say(20, 1, "last line");
  head.print(out, 12);
  ASSERT_EQ(out.page_count(), 2u);
  EXPECT_EQ(out.page(0)[2].substr(123), "Page  1");
  EXPECT_EQ(out.page(1)[2].substr(123), "Page 12");
  EXPECT_EQ(out.page(1)[1], out.page(0)[1]);
  EXPECT_EQ(out.page(1).size(), 10u) << "an empty caption row is a row";

  // A line of row 1 already composing keeps what the heading's texts do not cover.
  MemoryPages over;
  // Column 100 is in the gap between the dashes, which end at 89, and the date, which starts at
  // 125. Saying row 1 again does not go up a row, so the heading stays on this page.
  over.say(1, 100, "X");
  head.print(over, 1);
  ASSERT_EQ(over.page_count(), 1u);
  EXPECT_EQ(over.page(0)[1][99], 'X');
  EXPECT_EQ(over.page(0)[1].substr(124), "12/20/26");
}

// 40 characters start at (132 - 40) / 2 = 46. The text of 132 characters does not even add its
// row, so the page keeps two entries: the unused entry 0 and row 1.
TEST(Center, PlacesTheTextAndRefusesOneTooLong) {
  MemoryPages p;
  center(p, 1, std::string(40, 'x'));
  center(p, 2, std::string(132, 'y'));
  EXPECT_EQ(p.page(0)[1], std::string(45, ' ') + std::string(40, 'x'));  // column 46
  EXPECT_EQ(p.page(0).size(), 2u) << "a text as wide as the line is not written";
}

// The limit itself still fits: 59 stays on the page, while 60 calls the heading function once and
// returns true.
TEST(Pager, NewPageOnlyPastTheLimit) {
  int headings = 0;
  Pager pager(59, [&] { ++headings; });
  EXPECT_FALSE(pager.new_page_past(59));
  EXPECT_TRUE(pager.new_page_past(60));
  EXPECT_EQ(headings, 1);
}

// The texts of a row are put together before it is sent: y is said after x but to its left, and
// the file holds them in column order with no carriage return to go back.
TEST_F(ListingTest, ThePrinterGetsEachLineOnceWithoutACarriageReturnInside) {
  use_printer((tmp / "printer.prn").string());
  host->memvars().set("PCHR", Value::num(15));
  PrinterPages out(*host);
  const ListingOutcome outcome = run_listing(*host, out, [](PageSink& page) {
    page.say(1, 14, "Harris              ");
    page.say(1, 31, "David");
    page.say(2, 3, "x");
    page.say(2, 1, "y");
    page.say(1, 1, "next page");
  });
  EXPECT_EQ(outcome, ListingOutcome::kPrinted);
  // A line end goes before each row, the return to row 1 sends a form feed, and the end of the
  // listing sends the last one. The PCHR value 15 is the byte 0x0F in front.
  EXPECT_EQ(db::testing::read_file(tmp / "printer.prn"),
            "\x0F\r\n" + std::string(13, ' ') + "Harris           David\r\ny x\f\r\nnext page\f");
  EXPECT_FALSE(host->route().device_printer);
  EXPECT_FALSE(host->printer().is_open());
}

TEST_F(ListingTest, AFailureMidwayIsShownAndTheRunGoesOn) {
  // /dev/full opens and takes nothing: the first batch of output written fails part-way through the report.
  use_printer("/dev/full");
  PrinterPages out(*host);
  int lines_asked = 0;
  bool box_seen = false;
  // Queued ahead of the key, so the check runs while the error box is still up.
  host->virtual_terminal()->then([&] {
    box_seen = on_screen("Printer Error") && on_screen("/dev/full") && on_screen("No space left on device");
  });
  host->virtual_terminal()->type("x");
  const ListingOutcome outcome = run_listing(*host, out, [&](PageSink& page) {
    // The failure does not interrupt the body: the says after it are still accepted, so all 400
    // lines are counted.
    for (int i = 0; i < 400; ++i) {
      page.say(i % 50 + 1, 1, std::string(120, 'x'));
      ++lines_asked;
    }
  });
  EXPECT_EQ(outcome, ListingOutcome::kFailed);
  EXPECT_EQ(lines_asked, 400);
  EXPECT_TRUE(box_seen);
  ASSERT_TRUE(out.failure().has_value());
  EXPECT_FALSE(host->route().device_printer);
  EXPECT_FALSE(host->printer().is_open());
  EXPECT_FALSE(on_screen("Printer Error"));
}

// The 30 pages come to 183,030 bytes and both limits lie below that, so each pass has to meet the
// error once and finish after the retry.
TEST_F(ListingTest, AFileThatFillsIsOfferedForRetryAndGetsEveryLineOnce) {
  // 30 pages of 6,101 bytes: the limit cuts a block short in the middle, or what is held at the end.
  for (const rlim_t limit_at : {100000, 150000}) {
    use_printer((tmp / "printer.prn").string());
    std::filesystem::remove(tmp / "printer.prn");
    print::testing::FileSizeLimit limit(limit_at);
    int asked = 0;
    // Returning true asks for another attempt. The limit has to be lifted first, or the attempt
    // would fail at the same size again.
    host->set_print_error([&](Host&, std::string_view message) {
      ++asked;
      EXPECT_NE(message.find("File too large"), std::string_view::npos) << message;
      limit.lift();  // the user makes room and tries again
      return true;
    });
    PrinterPages out(*host);
    std::string expected;
    const ListingOutcome outcome = run_listing(*host, out, [&](PageSink& page) {
      for (int i = 0; i < 1500; ++i) {
        // One letter per page, from a to z and then from a again, so lost or swapped neighbouring
        // pages show up in the comparison.
        const std::string text(120, static_cast<char>('a' + i / 50 % 26));
        page.say(i % 50 + 1, 1, text);
        expected += "\r\n" + text;
        if (i % 50 == 49) expected += "\f";
      }
    });
    EXPECT_EQ(outcome, ListingOutcome::kPrinted) << limit_at;
    EXPECT_EQ(asked, 1) << limit_at;
    EXPECT_TRUE(db::testing::read_file(tmp / "printer.prn") == expected) << limit_at;
  }
}

TEST_F(ListingTest, ALogsLinesSaidInBlocksPrintWhatItsTextsPrint) {
  // Pages of lines with a pound sign, runs of rows between marks, a row begun before the log, a row above
  // (a new page) inside a run; under a file size limit that cuts a block short and is lifted at the retry.
  const auto body = [](const std::function<void(int row, int col, std::string_view text)>& say,
                       const std::function<void()>& mark) {
    say(1, 3, "before the log");
    for (int i = 0; i < 1500; ++i) {
      // Rows run from 1 to 45 and start over, which begins a page. As 7 does not divide 45, the
      // marks fall on other rows from page to page.
      const int row = i % 45 + 1;
      if (row == 1) say(row, 1, "head");
      say(row, 12, "\x9c" + std::to_string(i));
      say(row, 2, "x");
      // The mark falls between two texts of one row, so the row has to stay open across it.
      if (i % 7 == 0) mark();
      say(row, 40, std::string(60, static_cast<char>('a' + i % 26)));
    }
    // The loop ends on row 15 (1499 % 45 + 1), so this row follows on the same page after 30 empty
    // ones.
    say(46, 5, "end");
  };
  for (const bool raw : {false, true}) {
    // Indexed by logged: 0 holds the direct output, 1 the output through the log.
    std::string printed[2];
    for (const bool logged : {false, true}) {
      use_printer((tmp / "printer.prn").string());
      std::filesystem::remove(tmp / "printer.prn");
      host->printer().set_raw(raw);
      host->printer().set_margin(2);
      print::testing::FileSizeLimit limit(100000);
      int asked = 0;
      host->set_print_error([&](Host&, std::string_view) {
        ++asked;
        limit.lift();
        return true;
      });
      PrinterPages out(*host);
      run_listing(*host, out, [&](PageSink& page) {
        page.say(1, 40, "begun");
        if (!logged)
          return body([&](int row, int col, std::string_view text) { page.say(row, col, text); }, [] {});
        SayLog log;
        body([&](int row, int col, std::string_view text) { log.say(row, col, text); },
             [&] { log.mark(0, 0); });
        log.compose(out.text_code());
        // The function leaves its int& as it is, so the marks move no rows here.
        page.say_log(log, 0, [](int, int, int&) {});
      });
      printed[logged] = db::testing::read_file(tmp / "printer.prn");
      EXPECT_EQ(asked, 1);
    }
    ASSERT_GT(printed[0].size(), 100000u);
    EXPECT_TRUE(printed[1] == printed[0]) << raw;
  }
}

TEST_F(ListingTest, ALogsLinesWrittenInRunsPrintWhatItsTextsPrint) {
  // Lines coded with their moves for the printer's margin go out in runs across marks: rows that skip,
  // marks that start a page (the rows after it moved) or not, text over the last line of a run, a row above
  // inside a run. To a file cut by a size limit (retried, or cancelled), and to a command (output sent in
  // pieces); each as the same texts said one by one print it.
  struct Case {
    std::string name;
    bool to_command;
    bool retry;
  };
  const Case cases[] = {
      {"file, retried", false, true}, {"file, cancelled", false, false}, {"command", true, true}};
  // A page check at `row`: past row 40 a new page, its heading on row 1, the rows after it from row 3.
  const auto page_check = [](PageSink& page, int row, int& shift) {
    // For row 41 with shift 0 the heading is said and shift becomes 3 - 41 = -38, so row 41 prints
    // on row 3 and row 42 on row 4. The shift is replaced, not added to, because row is the number
    // before any shift.
    if (row + shift <= 40) return;
    page.say(1, 1, "heading");
    shift = 3 - row;
  };
  const auto body = [](const std::function<void(int row, int col, std::string_view text)>& say,
                       const std::function<void(int row)>& check) {
    int row = 1;
    for (int i = 0; i < 3000; ++i) {
      if (i % 9 == 0) say(row, 1, "\x9c" + std::to_string(i));  // a row's text before its page check
      check(row);
      say(row, 20, std::string(40 + i % 50, static_cast<char>('a' + i % 26)));
      if (i % 13 == 0) say(row, 5, "over");
      row += i % 17 == 0 ? 3 : 1;
      // At i = 400 the step of 1 and this -2 leave the row one above the last one said.
      if (i % 401 == 400) row -= 2;  // above: a new page inside a run
    }
  };
  const std::filesystem::path file = tmp / "printer.prn";
  for (const Case& c : cases) {
    for (const bool raw : {false, true}) {
      std::string printed[2];
      int asked[2] = {0, 0};
      for (const bool logged : {false, true}) {
        use_printer(c.to_command ? "|cat > " + file.string() : file.string());
        std::filesystem::remove(file);
        host->printer().set_raw(raw);
        host->printer().set_margin(3);
        std::optional<print::testing::FileSizeLimit> limit;
        // The command case runs without a limit, so its error handler must not be asked at all.
        if (!c.to_command) limit.emplace(100000);
        host->set_print_error([&](Host&, std::string_view) {
          ++asked[logged];
          if (limit) limit->lift();
          return c.retry;
        });
        PrinterPages out(*host);
        run_listing(*host, out, [&](PageSink& page) {
          page.say(1, 40, "begun");
          // Shared by the two functions below: page_check changes it, and the texts said
          // afterwards use the new value.
          int shift = 0;
          if (!logged) {
            return body([&](int row, int col, std::string_view text) { page.say(row + shift, col, text); },
                        [&](int row) { page_check(page, row, shift); });
          }
          // The log takes the rows unshifted. Each mark keeps its row, which say_log hands back to
          // page_check together with the shift for the rows that follow.
          SayLog log;
          body([&](int row, int col, std::string_view text) { log.say(row, col, text); },
               [&](int row) { log.mark(0, row); });
          log.compose(out.text_code(), out.margin());
          page.say_log(log, 0, [&](int, int row, int& s) { page_check(page, row, s); });
        });
        limit.reset();
        printed[logged] = db::testing::read_file(file);
      }
      // Equality is allowed because a cancelled file can end exactly at the limit.
      EXPECT_GE(printed[0].size(), 100000u) << c.name;
      EXPECT_EQ(asked[1], asked[0]) << c.name;
      EXPECT_EQ(asked[0], c.to_command ? 0 : 1) << c.name;
      EXPECT_TRUE(printed[1] == printed[0]) << c.name << " " << raw;
    }
  }
}

// The directory is not there, so the file cannot be opened. After Escape run_listing returns
// kNotReady without having called the body.
TEST_F(ListingTest, APrinterThatIsNotReadyNamesTheDestinationAndTheReason) {
  use_printer((tmp / "missing" / "printer.prn").string());
  PrinterPages out(*host);
  bool named = false;
  host->virtual_terminal()->then([&] {
    named = on_screen("Printer Error") && on_screen("missing/printer.prn") &&
            on_screen("No such file or directory");
  });
  host->virtual_terminal()->type("{Esc}");
  bool ran = false;
  EXPECT_EQ(run_listing(*host, out, [&](PageSink&) { ran = true; }), ListingOutcome::kNotReady);
  EXPECT_TRUE(named);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(host->route().device_printer);
}

// Two lines are taken and the third fails; the says of rows 4 and 5 and finish() still run, and
// the lines already taken are kept.
TEST(MemoryPages, AFailingLineStopsTheOutputButNotTheRun) {
  MemoryPages out;
  out.fail_after = 2;
  ASSERT_TRUE(out.start());
  for (int row = 1; row <= 5; ++row) out.say(row, 1, "line " + std::to_string(row));
  out.finish();
  EXPECT_TRUE(out.failure().has_value());
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"line 1", "line 2"}));
}

}  // namespace
}  // namespace kestrel::shell
