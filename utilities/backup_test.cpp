#include "utilities/backup.h"

#include <gtest/gtest.h>

#include "foundation/dos/memfile.h"
#include "foundation/value/text.h"
#include "utilities/restore.h"
#include "utilities/test_support.h"

namespace kestrel::utilities {
namespace {

namespace fs = std::filesystem;
using testing::files_of;
using testing::get;
using testing::put;
using testing::Scratch;

// A data directory of three tables and a text file; drive A is one directory per diskette of 2121 bytes,
// which leaves 2000 bytes for files beside the 121-byte marker.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put(s / "data/ALPHA.DBF", std::string(1500, 'a'));
    std::string beta;
    for (int i = 0; i < 2600; ++i) beta += static_cast<char>('0' + i % 10);
    put(s / "data/BETA.DBF", beta);
    put(s / "data/EMPTY.DBF", "");
    put(s / "data/NOTE.TXT", "not a table");
    put(s / "data/~KSJ1.TNAMEM.DBF", "the table engine's, of a run in progress: no set takes it");
    for (int n = 1; n <= 4; ++n) fs::create_directories(s / ("disk" + std::to_string(n)));
    host = testing::make_host(s / "data", {{"KESTREL_DRIVE_A", (s / "disk{n}").string()},
                                           {"KESTREL_DRIVE_A_SIZE", "2121"},
                                           {"KESTREL_DRIVE_B", (s / "b").string()}});
  }
  VirtualTerminal& term() { return *host->virtual_terminal(); }
  std::string row(int r) { return host->screen().row_text(r); }
  bool seen(std::string_view text) { return testing::on_screen(*host, text); }
  std::vector<dos::MemVar> marker(int n) {
    return dos::decode_mem(get(s / ("disk" + std::to_string(n)) / kMarkerFile));
  }
  Scratch s;
  std::unique_ptr<Host> host;
};

TEST_F(BackupTest, ASetSplitsAcrossDiskettesAndComesBackWhole) {
  term().then([&] {
    EXPECT_NE(row(2).find("Backup Utility"), std::string::npos);
    EXPECT_EQ(row(7).substr(5, 20), "Source Drive\\path...");
    EXPECT_EQ(row(12).substr(42, 32), "Completed...........           %");
    EXPECT_EQ(row(16).substr(42, 20), "5 \xAC\"  360 Kb........");
    EXPECT_EQ(row(19).substr(42, 20), "3 \xAB\"  720 Kb........");
    EXPECT_EQ(row(24).substr(1, 78), kInputPrompt);
    // The directory as this machine names it, not in a DOS form.
    EXPECT_EQ(row(7).substr(27, 31), pad((s / "data").string() + "/", 31));
  });
  term().type("{Enter}{Enter}{Enter}");
  term().then([&] {
    const std::string t = "PLEASE Put Backup Disk No [ 1] in Target drive [A]";
    EXPECT_EQ(row(22).substr((80 - t.size()) / 2, t.size()), t);
    EXPECT_EQ(row(24).substr(1, 78), kWaitPrompt);
    EXPECT_EQ(row(10).substr(63, 11), "      4,100");
    EXPECT_EQ(row(9).substr(66, 8), "00:00:01");
    EXPECT_EQ(row(16).substr(63, 2), "1 ");
  });
  term().type("x");
  term().then([&] {
    EXPECT_EQ(row(11).substr(5, 14), "ALPHA.DBF    \xFB");
    EXPECT_EQ(row(12).substr(5, 14), "BETA.DBF     *");
    EXPECT_EQ(row(11).substr(63, 11), "      2,000") << "copied so far: ALPHA and the first piece of BETA";
  });
  term().type("x");
  term().type("x");
  term().then([&] {
    EXPECT_TRUE(seen("BACKUP COMPLETED"));
    EXPECT_EQ(row(13).substr(5, 14), "EMPTY.DBF    \xFB");
    EXPECT_EQ(row(12).substr(69, 3), "100");
  });
  host->call("BACKITU");

  // The pieces: ALPHA whole and BETA's first 500 bytes on 1, 2000 on 2, the last 100 and EMPTY on 3.
  const std::string beta = get(s / "data/BETA.DBF");
  const std::map<std::string, std::string> d1 = files_of(s / "disk1"), d2 = files_of(s / "disk2"),
                                           d3 = files_of(s / "disk3");
  EXPECT_EQ(d1.at("ALPHA.DBF"), get(s / "data/ALPHA.DBF"));
  EXPECT_EQ(d1.at("BETA.DBF"), beta.substr(0, 500));
  EXPECT_EQ(d2.at("BETA.DBF"), beta.substr(500, 2000));
  EXPECT_EQ(d3.at("BETA.DBF"), beta.substr(2500));
  EXPECT_EQ(d3.at("EMPTY.DBF"), "");
  EXPECT_EQ(d1.size(), 3u);  // with the marker; NOTE.TXT is not of the pattern
  EXPECT_EQ(d2.size(), 2u);
  EXPECT_EQ(d3.size(), 3u);
  EXPECT_TRUE(files_of(s / "disk4").empty());
  for (int n = 1; n <= 3; ++n) {
    const std::vector<dos::MemVar> m = marker(n);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].name, "PX_DISK");
    EXPECT_EQ(m[0].value.num(), n);
    EXPECT_EQ(m[1].value.num(), host->seconds());
    EXPECT_EQ(m[2].value.num(), 4100);
  }

  // Back into a directory of its own that already holds an older BETA and a file of its own.
  put(s / "back/beta.dbf", "older");
  put(s / "back/MINE.TXT", "mine");
  term().type("{Enter}{Ctrl+Y}..\\back{Enter}");
  term().type("x");
  term().then([&] { EXPECT_EQ(row(22).find("in Source drive [A]") != std::string::npos, true); });
  term().type("x");
  term().type("x");
  term().then([&] {
    EXPECT_TRUE(seen("Restore Complete"));
    EXPECT_EQ(row(24).substr(1, 78), kRestoreAccessPrompt);
  });
  EXPECT_TRUE(restore(*host));
  std::map<std::string, std::string> want = {
      {"ALPHA.DBF", get(s / "data/ALPHA.DBF")}, {"beta.dbf", beta}, {"EMPTY.DBF", ""}, {"MINE.TXT", "mine"}};
  EXPECT_EQ(files_of(s / "back"), want);
}

}  // namespace
}  // namespace kestrel::utilities
