/*
 * Runs the data check against a directory installed anew on disk for each test, so the faults
 * found come from the damage the test has done. The damage is made by editing the raw bytes of a
 * table or index, or by removing or swapping a file; a test then looks for a fault with the right
 * file name and wording. Other tests expect no fault at all on a new directory, no change to the
 * files read, and a fault from the practice directory.
 */
#include "batch/data_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "catalog/tables.h"

namespace kestrel::batch {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}
// Copying the bytes allows an offset of any alignment. They are taken in the machine's own order,
// which must be little-endian to match the numbers in the files.
uint32_t u32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void put_u32(std::string& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}
uint16_t u16(const std::string& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// The process id in the name keeps test programs running side by side apart. Tests of one process
// share the path, so SetUp clears what an earlier run may have left.
class DataCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrel-check-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    catalog::install_directory(dir_, Date::from_ymd(2026, 12, 20));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DataCheck, AnInstalledDirectoryIsSound) {
  CheckReport r = check_data_directory(dir_);
  // Lists every fault, so a failure shows what was found and not just that something was.
  for (const CheckFault& f : r.faults) ADD_FAILURE() << f.file << ": " << f.what;
  EXPECT_TRUE(r.sound());
  // Both directories: every installed table and its indexes.
  EXPECT_GE(r.tables, 30);
  EXPECT_GE(r.indexes, 30);
  EXPECT_GT(r.records, 0u);
}

// Each damage a crash, a disk or another tool can do, and the fault the check must name.
struct Damage {
  const char* name;
  const char* file;  // the file the fault names
  const char* says;  // part of the fault text
  std::function<void(const fs::path& dir)> apply;
};

TEST_F(DataCheck, FindsEachKindOfDamage) {
  const fs::path cards = dir_ / "TACARDS.DBF", index = dir_ / "TASSN.NTX";
  const Damage cases[] = {
      {"truncated table", "TACARDS.DBF", "fewer records than its header counts",
       [&](const fs::path&) { fs::resize_file(cards, fs::file_size(cards) - 200); }},
      {"count below the records on disk", "TACARDS.DBF", "past the header's count",
       [&](const fs::path&) {
         std::string b = slurp(cards);
         // The records stay on disk while the count drops by 2, so the space past the counted data
         // holds two whole records.
         put_u32(b, 4, u32(b, 4) - 2);
         spit(cards, b);
       }},
      {"index entry out of order", "TASSN.NTX", "out of order",
       [&](const fs::path&) {
         std::string b = slurp(index);
         // The first key of the root page (or of the leaf the root is) made the largest of all.
         const uint32_t root = u32(b, 4);
         const uint16_t item = u16(b, root + 2);
         // An index item starts with two 4-byte numbers, so its key begins at byte 8. '~' sorts
         // after digits and letters.
         b[root + item + 8] = '~';
         spit(index, b);
       }},
      {"index missing a record", "TASSN.NTX", "missing from the index",
       [&](const fs::path&) {
         // A card appended by a tool that does not keep the index.
         std::string b = slurp(cards);
         const uint16_t header = u16(b, 8), reclen = u16(b, 10);
         const uint32_t n = u32(b, 4);
         const std::string first = b.substr(header, reclen);
         // Cuts off the end mark, so that the copied record starts right where record n ends.
         b.resize(header + static_cast<size_t>(n) * reclen);
         b += first;
         b += '\x1a';
         put_u32(b, 4, n + 1);
         spit(cards, b);
       }},
      {"stale key", "TASSN.NTX", "stale key for record 1",
       [&](const fs::path&) {
         std::string b = slurp(cards);
         const uint16_t header = u16(b, 8);
         // Skips the delete flag and replaces 11 bytes with 11, so no later byte moves.
         b.replace(header + 1, 11, "999-99-9999");
         spit(cards, b);
       }},
      {"another table's index", "TASSN.NTX", "index key is",
       [&](const fs::path&) {
         fs::copy_file(dir_ / "TAMSSN.NTX", index, fs::copy_options::overwrite_existing);
       }},
      {"missing index", "TASSN.NTX", "index file is missing", [&](const fs::path&) { fs::remove(index); }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    // Each damage starts from a new installation, or the faults of the case before would still be
    // there.
    TearDown();
    SetUp();
    d.apply(dir_);
    CheckReport r = check_data_directory(dir_);
    bool named = false;
    // One fitting fault is enough, as one damage may cause several: a lowered count also leaves
    // index entries past the end.
    for (const CheckFault& f : r.faults)
      if (f.file.filename() == d.file && f.what.find(d.says) != std::string::npos) named = true;
    EXPECT_TRUE(named) << "no fault of " << d.file << " saying \"" << d.says << "\"";
    EXPECT_FALSE(r.sound());
  }
}

TEST_F(DataCheck, ChangesNothing) {
  const std::string before = slurp(dir_ / "TACARDS.DBF") + slurp(dir_ / "TASSN.NTX");
  const auto stamp = fs::last_write_time(dir_ / "TACARDS.DBF");
  (void)check_data_directory(dir_);
  EXPECT_EQ(slurp(dir_ / "TACARDS.DBF") + slurp(dir_ / "TASSN.NTX"), before);
  // The time would show a rewrite even with equal bytes.
  EXPECT_EQ(fs::last_write_time(dir_ / "TACARDS.DBF"), stamp);
}

TEST_F(DataCheck, ThePracticeDirectoryIsCheckedToo) {
  fs::remove(dir_ / "zzz" / "TASSN.NTX");
  CheckReport r = check_data_directory(dir_);
  ASSERT_EQ(r.faults.size(), 1u);
  EXPECT_EQ(r.faults[0].file.parent_path().filename(), "zzz");
}

}  // namespace
}  // namespace kestrel::batch
