// The bytes a fixed run of appends, changes and deletes leaves in a table and its indexes, pinned: other
// programs read these files, so a faster way of writing them must write the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "foundation/db/test_util.h"
#include "foundation/db/workarea.h"

namespace kestrel::db {
namespace {

using testing::DbTest;
using testing::read_file;

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

class FileBytes : public DbTest {};

TEST_F(FileBytes, AFixedRunOfChangesWritesTheSameBytes) {
  areas.create("people", {{"ssn", 'C', 11, 0},
                          {"name", 'C', 20, 0},
                          {"rate", 'N', 7, 3},
                          {"hired", 'D', 8, 0},
                          {"active", 'L', 1, 0}});
  WorkArea& a = areas.select(1);
  a.open("people");
  a.create_index("byname", concat(a, {"name", "ssn"}));
  a.create_index("byssn", field(a, "ssn"));
  a.close_indexes();
  a.open_index("byssn", field(a, "ssn"));
  a.open_index("byname", concat(a, {"name", "ssn"}));
  std::mt19937 rng(5);
  auto ssn = [&] { return std::to_string(100000000 + rng() % 900000000); };
  for (int i = 0; i < 3000; ++i) {
    a.append_blank();
    a.put("ssn", Value::chr(ssn()));
    a.put("name", Value::chr("NAME" + std::to_string(rng() % 500)));
    a.put("rate", Value::num(static_cast<double>(rng() % 100000) / 1000.0));
    a.put("hired", Value::date(Date::from_ymd(2020, 1, 1) + static_cast<int>(rng() % 2000)));
    a.put("active", Value::logical(rng() % 2 == 0));
    if (i % 700 == 699) a.flush();
  }
  for (int i = 0; i < 400; ++i) {
    a.go_to(1 + rng() % 3000);
    if (i % 3 == 0) {
      a.delete_record();
    } else {
      a.put("name", Value::chr("MOVED" + std::to_string(rng() % 50)));
      a.put("ssn", Value::chr(ssn()));
    }
  }
  a.close();
  EXPECT_EQ(fnv1a(read_file(dir / "PEOPLE.DBF")), 15911879180910774922ull);
  EXPECT_EQ(fnv1a(read_file(dir / "BYSSN.NTX")), 6495044000416973364ull);
  EXPECT_EQ(fnv1a(read_file(dir / "BYNAME.NTX")), 8564358062245630907ull);
}

}  // namespace
}  // namespace kestrel::db
