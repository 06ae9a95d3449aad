#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/host.h"
#include "foundation/screen/cp437.h"
#include "foundation/term/keys.h"
#include "foundation/term/virtual_terminal.h"
#include "foundation/ui/form.h"
#include "shell/session.h"
#include "tools/calculator.h"
#include "tools/palette.h"
#include "tools/register.h"

namespace kestrel::tools {
namespace {

namespace fs = std::filesystem;

std::string trim(std::string s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

class CalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel_tools_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_host((dir_ / "tape.prn").string());
  }
  void TearDown() override {
    host_.reset();
    fs::remove_all(dir_);
  }
  void make_host(const std::string& printer) {
    HostOptions o;
    o.data_dir = dir_;
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", printer}});
    host_ = std::make_unique<Host>(std::move(o));
    shell::declare_session(*host_);
    register_tools(*host_);
  }
  Host& host() { return *host_; }
  VirtualTerminal& term() { return *host_->virtual_terminal(); }
  std::string text(int row, int col, int len) {
    return cp437_to_utf8(
        host().screen().row_text(row).substr(static_cast<size_t>(col), static_cast<size_t>(len)));
  }
  // Runs the calculator on `keys`, then reads the display and the pending line before leaving with Esc.
  void run(const std::string& keys, std::string* display, std::string* pending = nullptr) {
    host().memvars().set("PASTE_NO", Value::logical(false));
    term().type(keys);
    term().then([&, display, pending] {
      *display = trim(text(8, 32, 16));
      if (pending) *pending = trim(text(6, 32, 18));
    });
    term().type("{Esc}");
    popcalc(host());
  }
  std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  std::unique_ptr<Host> host_;
};

TEST_F(CalcTest, KeyScriptsGiveTheirDisplays) {
  struct Case {
    const char* keys;
    const char* display;
    const char* pending;  // NUM1 and the pending operator above the display
  };
  const Case cases[] = {
      {"12+3=", "15.0000", ""},
      {"12+3=4", "4.0000", ""},                  // a result is followed by a new number
      {"12+3+", "0.0000", "15.0000 +"},          // chaining keeps the running result above the display
      {"12+3{Enter}", "15.0000", ""},            // Enter is "="
      {"200%15=", "30.0000", ""},                // percent of the first operand
      {"7/0=", "0.0000", ""},                    // division by zero computes nothing
      {"2*3-1=", "5.0000", ""},                  // chained operations
      {"2^10=", "1024.0000", ""},                // power
      {"0-8=^.5=", "0.0000", ""},                // a root of a negative number has no value to show
      {".{Backspace}", "0.0000", ""},            // taking back the "." clears the number
      {"12.5{Backspace}", "12.0000", ""},        // the last decimal goes
      {"123{Backspace}", "12.0000", ""},         // the last integer digit goes
      {"1.23456", "1.2345", ""},                 // digits beyond the decimals are ignored
      {"123456789012", "12345678901.0000", ""},  // digits beyond the display's places are ignored
      {"12+3c", "0.0000", ""},                   // clear drops the pending operation
      {"12+3e4=", "16.0000", ""},                // clear entry keeps it
      {"d21.239", "1.23", ""},                   // two decimals
      {"d21.23r3", "1.23", ""},                  // rounding to more decimals than shown changes nothing
      {"d21.25r1", "1.30", ""},                  // rounding half away from zero
      {"d0", "0.", ""},                          // no decimals
      {"5m+e3m+mr", "8.0000", ""},               // memory add and recall
      {"5m+em/mr", "5.0000", ""},                // a memory division by 0 leaves the memory
      {"5m+mcmr", "0.0000", ""},                 // memory clear
      {"0-5=m+e1mr3", "-53.0000", ""},           // a digit typed after a negative number extends it
      {"{F2}x", "0.0000", ""},                   // other keys do nothing
  };
  for (const Case& c : cases) {
    std::string display, pending;
    run(c.keys, &display, &pending);
    EXPECT_EQ(display, c.display) << c.keys;
    EXPECT_EQ(pending, c.pending) << c.keys;
  }
}

TEST_F(CalcTest, LeavingRestoresTheScreenAndRemembersTheNumber) {
  host().screen().set_colour("W/B");
  host().screen().say(7, 30, "underneath");
  host().screen().move(3, 4);
  const SavedRegion before = host().screen().save_all();
  std::string display;
  run("42", &display);
  EXPECT_EQ(display, "42.0000");
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      EXPECT_EQ(host().screen().at(r, c), before.cells[static_cast<size_t>(r * kScreenCols + c)])
          << r << "," << c;
  EXPECT_EQ(host().screen().colour(), "W/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(host().screen().row(), 3);
  EXPECT_EQ(host().screen().col(), 4);
  ASSERT_TRUE(host().memvars().value("PASTE_NO")->is_num());
  EXPECT_EQ(host().memvars().value("PASTE_NO")->num(), 42);
  // The next call starts from the remembered number.
  term().then([&] { display = trim(text(8, 32, 16)); });
  term().type("{Esc}");
  popcalc(host());
  EXPECT_EQ(display, "42.0000");
}

// The memory legend blinks in the bright face colour while the memory key waits, and not afterwards.
TEST_F(CalcTest, MemoryLegendBlinksWhileWaiting) {
  uint8_t waiting = 0, after = 0;
  term().type("M");
  term().then([&] { waiting = host().screen().at(11, 30).attr; });
  term().type("+");
  term().then([&] { after = host().screen().at(11, 30).attr; });
  term().type("{Esc}");
  popcalc(host());
  EXPECT_TRUE(waiting & attr::kBlink);
  EXPECT_TRUE(waiting & attr::kBright);
  EXPECT_FALSE(after & attr::kBlink);
}

TEST_F(CalcTest, HotKeyIsUnboundWhileOpenAndBoundAgainAfter) {
  host().keyboard().bind(kCalcKey, [this](const HotKeyContext&) { host().call("POPCALC"); });
  bool bound_inside = true;
  term().then([&] { bound_inside = host().keyboard().bound(kCalcKey); });
  term().type("{Esc}");
  host().call("POPCALC");
  EXPECT_FALSE(bound_inside);
  EXPECT_TRUE(host().keyboard().bound(kCalcKey));
}

TEST_F(CalcTest, MovedAndRecolouredWindowIsKeptWhenConfirmed) {
  term().type("{Home}{Alt+F10}{Right}{Enter}{Esc}y");
  popcalc(host());
  EXPECT_EQ(host().memvars().value("ZXCALCTOP")->num(), 0);
  EXPECT_EQ(host().memvars().value("ZXCALCLEFT")->num(), 0);
  // W/RB is attribute 87; one to the right is 88.
  EXPECT_EQ(host().memvars().value("ZXCALCCOL")->str(), color_n2s(88));
  uint8_t face = 0;
  term().then([&] { face = host().screen().at(0, 0).attr; });
  term().type("{Esc}");
  popcalc(host());
  EXPECT_EQ(face, 88);
}

TEST_F(CalcTest, ChangesRefusedAtTheQuestionAreForgotten) {
  term().type("{Down}{Esc}n");
  popcalc(host());
  EXPECT_EQ(host().memvars().value("ZXCALCTOP"), nullptr);
}

TEST_F(CalcTest, PaperTapePrintsOperandsAndResults) {
  std::string display;
  run("p12+3=", &display);
  EXPECT_EQ(display, "15.0000");
  const std::string tape = file_text(dir_ / "tape.prn");
  EXPECT_NE(tape.find("12.0000 +"), std::string::npos) << tape;
  EXPECT_NE(tape.find("3.0000 +"), std::string::npos) << tape;
  EXPECT_NE(tape.find("15.0000 ="), std::string::npos) << tape;
}

TEST_F(CalcTest, PaperTapeIsSkippedWhenThePrinterIsNotReady) {
  make_host((dir_ / "no_such_dir" / "tape.prn").string());
  std::string display;
  run("p12+3=", &display);
  EXPECT_EQ(display, "15.0000");
  EXPECT_FALSE(fs::exists(dir_ / "no_such_dir"));
}

TEST_F(CalcTest, PasteSetsNumericInputsAndTypesIntoCharacterInputs) {
  std::string display;
  run("42", &display);
  host().keyboard().bind(key::kCtrlP, [this](const HotKeyContext&) { host().call("PASTE"); });
  host().memvars().declare_public("MHOURS", Value::num(0, 5, 2));
  Value mname = Value::chr("          ");
  Form form(host().keyboard());
  form.add(
      10, 10, "MHOURS", [this] { return *host().memvars().value("MHOURS"); },
      [this](const Value& v) { host().memvars().set("MHOURS", v); }, "99.99");
  form.add(11, 10, "MNAME", mname);
  term().type("{Ctrl+P}{Enter}{Ctrl+P}{Enter}");
  form.read();
  EXPECT_EQ(host().memvars().value("MHOURS")->num(), 42);
  EXPECT_EQ(mname.str(), "42        ");
}

TEST_F(CalcTest, PasteDoesNothingBeforeTheCalculatorRan) {
  paste(host(), {"", 0, "MNAME"});
  EXPECT_FALSE(host().keyboard().key_waiting());
}

TEST(Palette, ColourNamesAndNumbers) {
  EXPECT_EQ(color_n2s(30), "GR+/B");
  EXPECT_EQ(colour_number("GR+/B"), 30);
  EXPECT_EQ(colour_number("W/RB,N/W"), 87);
  EXPECT_EQ(color_n2s(0), "N/N");
  EXPECT_EQ(color_n2s(127), "W+/W");
}

TEST_F(CalcTest, PaletteMovesWrapAround) {
  struct Case {
    const char* colour;
    const char* keys;
    const char* result;
  };
  const Case cases[] = {
      {"N/W", "{Down}{Enter}", "N/N"},     // bottom row to top row: -112
      {"N/N", "{Up}{Enter}", "N/W"},       // top row to bottom row: +112
      {"W+/N", "{Right}{Enter}", "N/N"},   // last column to first: -15
      {"N/B", "{Left}{Enter}", "W+/B"},    // first column to last: +15
      {"gr+/b", "{Right}{Esc}", "GR+/B"},  // Esc gives the colour given
  };
  for (const Case& c : cases) {
    term().type(c.keys);
    EXPECT_EQ(colorpal(host(), std::string(c.colour), 10, 13), c.result) << c.colour << " " << c.keys;
  }
  const Value* image = host().memvars().value("THEPALETTE");
  ASSERT_TRUE(image && image->is_text());
  EXPECT_EQ(image->str().size(), 8u * 16u * 2u);
}

TEST_F(CalcTest, PaletteShowsTheGridAndRestoresTheScreen) {
  const SavedRegion before = host().screen().save_all();
  uint8_t cell_attr = 0, marker = 0;
  term().then([&] {
    cell_attr = host().screen().at(16 + 2, 64 + 5).attr;  // row = background, column = foreground
    marker = host().screen().at(16 + 1, 64 + 14).attr;    // the blinking marker on GR+/B
  });
  term().type("{Esc}");
  colorpal(host(), std::string("GR+/B"));
  EXPECT_EQ(cell_attr, 2 * 16 + 5);
  EXPECT_EQ(marker, 30 | 0x80);
  EXPECT_EQ(host().screen().save_all().cells, before.cells);
}

}  // namespace
}  // namespace kestrel::tools
