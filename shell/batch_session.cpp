// The session of a command without the screens.
#include "shell/batch_session.h"

#include <filesystem>

#include "catalog/installer.h"
#include "catalog/tables.h"
#include "foundation/db/paths.h"
#include "foundation/value/text.h"
#include "shell/session.h"

namespace kestrel::shell {
namespace {

namespace fs = std::filesystem;

std::string code_of(std::string_view company) {
  return rtrim(upper(company));
}

}  // namespace

std::vector<std::string> company_codes(Host& host) {
  std::vector<std::string> out;
  // Opened shared and without indexes, so the loop meets the records in table order; deleted
  // records and blank codes are passed over.
  db::WorkArea& t = catalog::use(host, 0, "TNAMEM", {.exclusive = false, .alias = {}, .with_indexes = false});
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    std::string c = code_of(t.get("COMPANY").str());
    if (!c.empty()) out.push_back(std::move(c));
  }
  t.close();
  return out;
}

void batch_session(Host& host, std::string_view company) {
  const std::string code = code_of(company);
  declare_session(host);
  host.db_settings().deleted = true;
  if (code == "ZZZ") {
    // Both the directory and its company table must exist before the data directory is switched,
    // so a failure here leaves the host on its former one. With the error code argument, a failed
    // file check gives false instead of throwing a filesystem error.
    const std::optional<fs::path> zzz = catalog::practice_directory(host.data_dir());
    std::error_code ec;
    if (!zzz || !fs::is_regular_file(db::find_file(*zzz, "TNAMEM", "DBF"), ec))
      throw NoSuchCompany("Practice system not installed, Please reinstall");
    host.set_data_dir(*zzz);
  }
  // The key is filled to three characters: "AB" is sought as "AB ". A longer code stays whole and
  // is refused below before the seek.
  std::string padded = code;
  if (padded.size() < 3) padded.resize(3, ' ');
  set_session_text(host, "COMP", padded);
  host.db().close_all();
  db::WorkArea& a =
      catalog::use(host, 0, "TNAMEM", {.exclusive = true, .alias = "MEM", .with_indexes = true});
  if (code.empty() || code.size() > 3 || !a.seek(Value::chr(padded))) {
    host.db().close_all();
    throw NoSuchCompany("company " + (code.empty() ? std::string("(blank)") : code) + " does not exist");
  }
  // The seek has left MEM on the company's record.
  load_session(host);
}

}  // namespace kestrel::shell
