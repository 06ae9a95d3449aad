/*
 * Drives the colour settings screen with typed keys and checks both the colours left in the query
 * state and the settings file on disk. Each scripted case starts from a fresh state and an emptied
 * configuration directory, and reads the file back only where a save is expected. Two table tests
 * cover the conversion between colour names and numbers and the texts for open errors.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/dos/memfile.h"
#include "query/commands.h"
#include "query/test_fixture.h"
#include "tools/palette.h"

namespace kestrel::query::testing {
namespace {

class ColoursTest : public QueryTest {
 protected:
  QueryState fresh() {
    QueryState q = init_public();
    q.setfile = settings_file(host(), "C:\\");
    return q;
  }
  // Reads the bytes from the host's own path and decodes them, so the test sees what was really
  // written and not what q holds.
  std::vector<dos::MemVar> saved() {
    std::ifstream in(config_ / "kestrel" / "ZXQ.SET", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return dos::decode_mem(bytes.str());
  }
};

TEST_F(ColoursTest, F10SavesTheColoursEscKeepsThemForTheRun) {
  struct Case {
    std::string keys;
    std::string color1, color2;
    bool written;
  } cases[] = {
      {"{Enter}{Right}{Enter}{F10}", "R+/N,GR+/B,,,W/N", "W+/R", true},             // normal: one to the right
      {"{Down}{Enter}{Down}{Enter}{F10}", "BG+/N,GR+/G,,,W/N", "W+/R", true},        // menu: one row down
      {"{Down}{Down}{Enter}{Left}{Enter}{Esc}", "BG+/N,GR+/B,,,W/N", "GR+/R", false},  // title, not saved
  };
  for (const Case& c : cases) {
    // A file left by the previous case would make the existence check below pass or fail wrongly.
    std::filesystem::remove_all(config_);
    QueryState q = fresh();
    vt().type(c.keys);
    colorpicks(host(), q);
    EXPECT_EQ(q.color1, c.color1) << c.keys;
    EXPECT_EQ(q.color2, c.color2) << c.keys;
    EXPECT_EQ(std::filesystem::exists(config_ / "kestrel" / "ZXQ.SET"), c.written) << c.keys;
    if (c.written) {
      const std::vector<dos::MemVar> vars = saved();
      ASSERT_EQ(vars.size(), 2u);
      EXPECT_EQ(vars[0].name, "COLOR1");
      EXPECT_EQ(vars[0].value.str(), c.color1);
      EXPECT_EQ(vars[1].value.str(), c.color2);
    }
    // Leftover keys would mean that the screen closed before the script was finished.
    EXPECT_EQ(vt().pending(), 0u);
  }
}

TEST_F(ColoursTest, ColourNamesAndNumbers) {
  struct Case {
    std::string name;
    // The number is the foreground plus 16 times the background, and "+" adds 8 to the foreground:
    // W+/R is 15 + 16 * 4 = 79.
    int number;
  } cases[] = {{"GR+/B", 30}, {"W+/R", 79}, {"N/W", 112}, {"BG+/N", 11}, {"N/N", 0}, {"W+/W", 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(tools::colour_number(c.name), c.number) << c.name;
    EXPECT_EQ(tools::color_n2s(c.number), c.name) << c.number;
  }
}

TEST_F(ColoursTest, OpenErrorMessages) {
  EXPECT_EQ(open_error_text(4), "Too many open files - modify CONFIG.SYS");
  EXPECT_EQ(open_error_text(5), "Access denied - file may be Read Only");
  EXPECT_EQ(open_error_text(8), "Insufficient memory to open file");
  EXPECT_EQ(open_error_text(19), "Write-protected disk");
  EXPECT_EQ(open_error_text(2), "DOS Error 2");
}

}  // namespace
}  // namespace kestrel::query::testing
