/*
 * Checks the printer from outside: the tests drive a Printer against real files, a device file and
 * shell commands, then compare the exact bytes that arrived and the exceptions raised on the way.
 * Expected text is written out by hand or built up beside the calls, so a byte lost, doubled or
 * out of order shows as a difference. A file's output may be held until the report ends, so
 * contents are compared after close(), abandon() or a change of destination. The last test covers
 * only how settings are turned into options and opens nothing.
 */
#include "foundation/print/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/print/file_size_limit.h"

namespace kestrel::print {
namespace {

namespace fs = std::filesystem;

// A directory of its own for a test, removed with its contents. Declare it before the Printer:
// locals are destroyed in reverse order, so a report still open is closed before its directory
// goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp() replaces the XXXXXX in place, so it needs a writable string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "kestrel-print-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error_code, a failed removal is reported through `ec` and ignored; an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps CR LF and form feeds as they are. A file that cannot be opened reads as "",
// the same as an empty one.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The returned function owns its map, so it can outlive the caller's. std::less<> lets find() take
// the string_view without building a string.
SettingLookup settings_of(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::string rows(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

PrinterOptions file_printer(const fs::path& file, bool raw = false) {
  PrinterOptions o;
  o.device = Destination::to_file(file);
  o.raw = raw;
  return o;
}

// Each case gives the calls, the bytes they must produce and where the printer must then stand.
// With a margin of 4, say(2, 1, "B") writes 4 + 1 blanks before the B, yet pcol() is 2, because
// the margin is not counted. An empty line gets no margin blanks.
TEST(Printer, PositionedOutputGivesThePageText) {
  struct Case {
    const char* name;
    std::function<void(Printer&)> print;
    std::string page;
    int prow, pcol;
  } cases[] = {
      {"down by CR LF, right by blanks", [](Printer& p) { p.say(2, 3, "AB"); }, "\r\n\r\n   AB", 2, 5},
      {"same row further right", [](Printer& p) { p.say(0, 0, "A"), p.say(0, 4, "B"); }, "A   B", 0, 5},
      {"same row to the left returns the carriage", [](Printer& p) { p.say(1, 5, "X"), p.say(1, 2, "Y"); },
       "\r\n     X\r  Y", 1, 3},
      {"a row above ejects first", [](Printer& p) { p.say(3, 0, "A"), p.say(1, 1, "B"); },
       "\r\n\r\n\r\nA\f\r\n B", 1, 2},
      {"the top row again after printing on it stays on the page",
       [](Printer& p) { p.say(0, 0, "A"), p.say(0, 2, "B"); }, "A B", 0, 3},
      {"margin before every line", [](Printer& p) { p.set_margin(4), p.say(0, 0, "A"), p.say(2, 1, "B"); },
       "    A\r\n\r\n     B", 2, 2},
      {"line output starts with CR LF and keeps the margin",
       [](Printer& p) { p.set_margin(2), p.line("one"), p.line(""), p.line("two"); },
       "\r\n  one\r\n\r\n  two", 3, 3},
      {"text continues where the last ended", [](Printer& p) { p.say(0, 1, "ab"), p.out("cd"); }, " abcd", 0,
       5},
      {"setprc moves the count, not the paper",
       [](Printer& p) { p.say(0, 0, "A"), p.setprc(5, 0), p.say(6, 2, "B"); }, "A\r\n  B", 6, 3},
      {"setprc to row 0 lets the next heading print without a form feed",
       [](Printer& p) { p.say(10, 0, "end"), p.setprc(0, 0), p.say(1, 0, "head"); }, rows(10) + "end\r\nhead",
       1, 4},
      {"eject resets row and column", [](Printer& p) { p.say(4, 4, "A"), p.eject(), p.say(0, 1, "B"); },
       "\r\n\r\n\r\n\r\n    A\f B", 0, 2},
      {"negative positions count as 0", [](Printer& p) { p.say(-1, -3, "A"); }, "A", 0, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::path out = dir.path() / "page.prn";
    Printer p(file_printer(out));
    c.print(p);
    EXPECT_EQ(p.prow(), c.prow) << c.name;
    EXPECT_EQ(p.pcol(), c.pcol) << c.name;
    // The pages here are far below 64 KiB, so their bytes are sure to be in the file only once the
    // report is closed.
    p.close();
    EXPECT_EQ(slurp(out), c.page) << c.name;
  }
}

TEST(Printer, TranslatesCodePage437UnlessRawAndPassesControlCodes) {
  struct Case {
    bool raw;
    std::string expected;
  } cases[] = {
      {false, "\x1B(s16H\u2554\u2550\u2557 \u221A\f"},
      {true, "\x1B(s16H\xC9\xCD\xBB \xFB\f"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Printer p(file_printer(dir.path() / "x.prn", c.raw));
    p.raw_out("\x1B(s16H");
    EXPECT_EQ(p.pcol(), 0) << "control codes take no column";
    p.say(0, 0, "\xC9\xCD\xBB");
    EXPECT_EQ(p.pcol(), 3) << "one column per code page byte, whatever its UTF-8 length";
    // The printer stands at column 3, so one blank leads to column 4. Had the 9 UTF-8 bytes of the
    // box characters been counted, column 4 would lie to the left and a carriage return would go
    // out.
    p.say(0, 4, "\xFB");
    p.eject();
    p.close();
    EXPECT_EQ(slurp(dir.path() / "x.prn"), c.expected) << c.raw;
  }
}

TEST(Printer, FileDestinationAppendsReportsAndReplacesOnRequest) {
  TempDir dir;
  fs::path out = dir.path() / "PRINTER.PRN";
  Printer p(file_printer(out));
  p.open();
  p.line("first");
  p.close();
  p.line("second");  // output opens the next report by itself
  EXPECT_TRUE(p.is_open());
  p.close();
  // The second report follows the first with nothing in between; the CR LF there is the one line()
  // puts before its text.
  EXPECT_EQ(slurp(out), "\r\nfirst\r\nsecond");

  fs::path named = dir.path() / "REPORT.PRN";
  { std::ofstream(named) << "old contents"; }
  p.set_destination(Destination::to_file(named, /*replace=*/true));
  p.say(0, 0, "new");
  p.reset_destination();  // closes the named file, back to the device
  // The new text is shorter than the old contents, so a file overwritten without being emptied
  // would still show their end.
  EXPECT_EQ(slurp(named), "new");
  EXPECT_EQ(p.destination().file, out);
}

TEST(Printer, PipeDestinationRunsTheCommandPerReport) {
  TempDir dir;
  fs::path out = dir.path() / "piped.txt";
  PrinterOptions o;
  // The command appends, so the runs for both reports add up in one file. close() waits for the
  // command, which makes the file complete when it is read.
  o.device = Destination::to_pipe("cat >> '" + out.string() + "'");
  Printer p(o);
  EXPECT_TRUE(p.ready());
  for (const char* text : {"one", "two"}) {
    p.open();
    p.say(0, 0, text);
    p.eject();
    p.close();
  }
  EXPECT_EQ(slurp(out), "one\ftwo\f");
}

TEST(Printer, FailingCommandIsReportedAtClose) {
  PrinterOptions o;
  // cat drains the input first, so the write succeeds and the exit status is the only sign of
  // failure. The message must carry both that status and what the command wrote to its error
  // output.
  o.device = Destination::to_pipe("cat >/dev/null; echo 'lp: no such printer' >&2; exit 3");
  Printer p(o);
  p.say(0, 0, "lost");
  try {
    p.close();
    FAIL() << "a failed command must not count as printed";
  } catch (const PrintError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("exit status 3"), std::string::npos) << what;
    EXPECT_NE(what.find("no such printer"), std::string::npos) << what;
  }
  EXPECT_FALSE(p.is_open());
}

TEST(Printer, CommandThatStopsReadingIsAWriteErrorNotACrash) {
  PrinterOptions o;
  o.device = Destination::to_pipe("exec 0<&-; sleep 0.2");  // closes its input at once
  Printer p(o);
  p.open();
  bool reported = false;
  try {
    // 200 lines of 1,002 bytes make 200,400 bytes, more than a Linux pipe holds by default (64
    // KiB), so the output cannot simply vanish into the pipe's buffer.
    for (int i = 0; i < 200; ++i) p.line(std::string(1000, 'x'));
    p.close();
  } catch (const PrintError&) {
    reported = true;
  }
  EXPECT_TRUE(reported);
  // The error may come from line() or from close(). After line() the report is still open and
  // marked failed; after close() the destination has been released even though it raised.
  // abandon() must cope with both.
  if (p.is_open()) {
    EXPECT_TRUE(p.failed());
  }
  p.abandon();
  EXPECT_FALSE(p.is_open());
}

TEST(Printer, WriteErrorIsRaisedAndTheReportNeverCountsAsPrinted) {
  // On Linux /dev/full opens normally and fails every write with ENOSPC, so ready() is true and
  // the error comes only with the output. It is not a regular file, so its pages are not held
  // back.
  Printer p(file_printer("/dev/full"));
  ASSERT_TRUE(p.ready());
  p.say(0, 0, "lost on a full disk");
  EXPECT_THROW(p.eject(), PrintError);  // a page end writes the page out
  EXPECT_TRUE(p.failed());
  EXPECT_THROW(p.retry(), PrintError);
  EXPECT_THROW(p.close(), PrintError);
  EXPECT_FALSE(p.is_open());
}

TEST(Printer, AFileIsWrittenInBlocksAndAShortWriteLosesNothingAndDoublesNothing) {
  TempDir dir;
  const fs::path out = dir.path() / "report.prn";
  Printer p(file_printer(out));
  p.open();
  std::string expected;
  int failures = 0;
  {
    testing::FileSizeLimit limit(100000);
    // Every call's bytes are queued before any is written: a failed call is in what retry() sends. A block
    // is written while the report goes on: its failure shows when the next block is handed over.
    auto send = [&](const std::function<void()>& call) {
      try {
        call();
      } catch (const PrintError& e) {
        ++failures;
        EXPECT_EQ(fs::file_size(out), 100000u) << "the write was cut short at the limit";
        EXPECT_NE(std::string(e.what()).find(out.string()), std::string::npos) << e.what();
        EXPECT_TRUE(p.failed());
        EXPECT_THROW(p.retry(), PrintError) << "the file is still full";
        limit.lift();
        p.retry();
        EXPECT_FALSE(p.failed());
      }
    };
    // A page is 50 × 122 + 1 bytes. Eleven pages, 67,111 bytes, are the first to pass 65,536. The
    // second block would end at 134,222 and is cut at 100,000; that is raised when page 33
    // completes the third block. The last 7 pages, 42,707 bytes, are too few for a block and wait
    // for close().
    for (int page = 0; page < 40; ++page) {  // 40 pages of 6,101 bytes: blocks of 11 pages
      const std::string text(120, static_cast<char>('a' + page % 26));
      for (int row = 1; row <= 50; ++row) {
        expected += "\r\n" + text;
        send([&] { p.say(row, 0, text); });
      }
      // Added outside send(), so the expected text grows once per call whether or not the call
      // raises. The failed call is not made again: retry() sends its bytes.
      expected += "\f";
      send([&] { p.eject(); });
      if (page == 0) {
        EXPECT_EQ(fs::file_size(out), 0u) << "a page end does not write a file's page";
      }
    }
  }
  EXPECT_EQ(failures, 1);
  EXPECT_LT(fs::file_size(out), expected.size()) << "the rest is held until the report ends";
  p.close();
  EXPECT_EQ(slurp(out), expected);

  // What is held at the end and does not fit is the report's failure at close.
  const fs::path tail = dir.path() / "tail.prn";
  p.set_destination(Destination::to_file(tail));
  // 1,000 bytes without a page end stay held, so the limit is first met inside close(), which
  // writes 100 of them, raises and still releases the file.
  p.say(0, 0, std::string(1000, 'x'));
  {
    testing::FileSizeLimit limit(100);
    EXPECT_THROW(p.close(), PrintError);
  }
  EXPECT_FALSE(p.is_open());
  EXPECT_EQ(fs::file_size(tail), 100u);

  // A report abandoned (the program ends on an error) has the pages that ended, not the one under way.
  const fs::path cut = dir.path() / "cut.prn";
  p.set_destination(Destination::to_file(cut));
  p.say(0, 0, "page one");
  p.eject();
  p.say(0, 0, "cut off");
  p.abandon();
  // No carriage return stands before the text, although the report before ended at column 1,000: a
  // new report starts at row and column 0.
  EXPECT_EQ(slurp(cut), "page one\f");

  // The same with a block at the writer: it is written, and the pages that ended after it.
  const fs::path cut_later = dir.path() / "cut-later.prn";
  p.set_destination(Destination::to_file(cut_later));
  // More than 64 KiB in a single page, so its eject() alone fills a block.
  const std::string page(70000, 'p');
  p.say(0, 0, page);
  p.eject();  // the block of the first page goes to the writer
  p.say(0, 0, "page two");
  p.eject();
  p.say(0, 0, "cut off");
  p.abandon();
  EXPECT_EQ(slurp(cut_later), page + "\fpage two\f");
}

TEST(Printer, LinesWrittenFromWhereTheyLieLoseNothingAndDoubleNothing) {
  // Lines coded elsewhere and held there (every other line), among the printer's own: a write cut short at
  // a size limit, retried, sends every byte once; the printer lets go of what it held once written.
  TempDir dir;
  const fs::path out = dir.path() / "report.prn";
  Printer p(file_printer(out));
  p.open();
  std::string expected;
  // Weak pointers watch the lines without keeping them alive, so expired() tells whether the
  // printer has let go.
  std::vector<std::weak_ptr<const std::string>> held;
  int failures = 0;
  {
    testing::FileSizeLimit limit(100000);
    auto send = [&](const std::function<void()>& call) {
      try {
        call();
      } catch (const PrintError&) {
        ++failures;
        EXPECT_EQ(fs::file_size(out), 100000u);
        limit.lift();
        p.retry();
      }
    };
    for (int page = 0; page < 40; ++page) {
      const std::string text(120, static_cast<char>('a' + page % 26));
      for (int row = 1; row <= 50; ++row) {
        expected += "\r\n" + text;
        // Mixing the two kinds of line tests their order in the queue, and that say() finds the
        // right row and column after say_coded_lines(), since one CR LF must lead to the next row.
        if (row % 2 == 0) {
          send([&] { p.say(row, 0, text); });
          continue;
        }
        // The line brings its own move, one CR LF from the row above. The text is plain ASCII, so
        // its coded form has the same bytes, and the column count passed below leaves out the CR
        // LF.
        auto line = std::make_shared<const std::string>("\r\n" + text);
        held.push_back(line);
        send([&] { p.say_coded_lines(*line, row, text.size(), line); });
      }
      expected += "\f";
      send([&] { p.eject(); });
    }
  }
  EXPECT_EQ(failures, 1);
  p.close();
  EXPECT_EQ(slurp(out), expected);
  for (const auto& h : held) EXPECT_TRUE(h.expired());

  // Abandoned, with a block of held lines at the writer: the pages that ended are written, the one under way
  // is dropped.
  const fs::path cut = dir.path() / "cut.prn";
  p.set_destination(Destination::to_file(cut));
  const auto page = std::make_shared<const std::string>(70000, 'p');
  // Row 0 is where the printer already stands, so the coded bytes need no move in front.
  p.say_coded_lines(*page, 0, page->size(), page);
  p.eject();  // the block of the first page goes to the writer
  p.say_coded_lines(*page, 0, page->size(), page);
  // The printer stands at column 70,000 of row 0, so column 0 is reached by a carriage return, the
  // "\r" in the expected text.
  p.say(0, 0, "two");
  p.eject();
  p.say_coded_lines(*page, 0, page->size(), page);
  p.abandon();
  EXPECT_TRUE(slurp(cut) == *page + "\f" + *page + "\rtwo\f");  // "two" at column 0 again
  // Only the test's own handle is left: those for the two written pages and for the dropped one
  // have been released.
  EXPECT_EQ(page.use_count(), 1);
}

TEST(Printer, NotReadyWhenTheDestinationCannotBeOpened) {
  TempDir dir;
  fs::path file = dir.path() / "plain";
  { std::ofstream(file) << "x"; }
  struct Case {
    const char* name;
    Destination dest;
    bool ready;
  } cases[] = {
      {"missing directory", Destination::to_file(dir.path() / "nodir" / "PRINTER.PRN"), false},
      {"a directory", Destination::to_file(dir.path()), false},
      {"under a plain file", Destination::to_file(file / "PRINTER.PRN"), false},
      {"empty command", Destination::to_pipe("  "), false},
      {"new file in a directory", Destination::to_file(dir.path() / "NEW.PRN"), true},
      {"existing file", Destination::to_file(file), true},
  };
  for (const Case& c : cases) {
    PrinterOptions o;
    o.device = c.dest;
    Printer p(o);
    EXPECT_EQ(p.ready(), c.ready) << c.name;
    // Only destinations that are not ready are opened. Opening NEW.PRN would create it and defeat
    // the check after the loop. say() raises as well, because output opens the report by itself.
    if (!c.ready) {
      EXPECT_THROW(p.open(), PrintError) << c.name;
      EXPECT_THROW(p.say(0, 0, "x"), PrintError) << c.name;
      EXPECT_FALSE(p.is_open()) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path() / "NEW.PRN")) << "the ready test leaves no file behind";
}

// Blank settings fall back to the default file, a relative path is joined to the data directory
// and an absolute one stands. Blanks around a command are dropped ("| lp " gives "lp"), and "Yes"
// shows that case does not matter for the raw setting.
TEST(PrinterOptions, ReadFromTheSettings) {
  struct Case {
    std::map<std::string, std::string, std::less<>> settings;
    Destination::Kind kind;
    std::string target;
    bool raw;
  } cases[] = {
      {{}, Destination::Kind::kFile, "/data/PRINTER.PRN", false},
      {{{"KESTREL_PRINTER", "  "}}, Destination::Kind::kFile, "/data/PRINTER.PRN", false},
      {{{"KESTREL_PRINTER", "|lp -d office"}}, Destination::Kind::kPipe, "lp -d office", false},
      {{{"KESTREL_PRINTER", "| lp "}, {"KESTREL_PRINTER_RAW", "1"}}, Destination::Kind::kPipe, "lp", true},
      {{{"KESTREL_PRINTER", "out/list.prn"}}, Destination::Kind::kFile, "/data/out/list.prn", false},
      {{{"KESTREL_PRINTER", "/dev/usb/lp0"}, {"KESTREL_PRINTER_RAW", "Yes"}},
       Destination::Kind::kFile,
       "/dev/usb/lp0",
       true},
      {{{"KESTREL_PRINTER_RAW", "0"}}, Destination::Kind::kFile, "/data/PRINTER.PRN", false},
  };
  for (const Case& c : cases) {
    PrinterOptions o = PrinterOptions::from_settings(settings_of(c.settings), "/data");
    EXPECT_EQ(o.device.kind, c.kind) << c.target;
    // `target` holds the command or the path, depending on the kind, so the side to compare is
    // picked by the kind that was read.
    EXPECT_EQ(o.device.kind == Destination::Kind::kPipe ? o.device.command : o.device.file.string(),
              c.target);
    EXPECT_EQ(o.raw, c.raw) << c.target;
  }
}

}  // namespace
}  // namespace kestrel::print
