// The query writer's entry: start-up arguments, settings, the file picker, and the query loop over the four
// levels with the exit menu.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/dos/memfile.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/pick_list.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/query.h"
#include "query/texts.h"
#include "shell/dialogs.h"

namespace kestrel::query {
namespace {

// Clean-up on every way out of a query, an error included.
class CleanupGuard {
 public:
  CleanupGuard(Host& host, QueryState& q) : host_(host), q_(q) {}
  // This also runs while an error unwinds the stack, where a second exception leaving the
  // destructor would end the program, so a failed cleanup stops here.
  ~CleanupGuard() {
    try {
      cleanup(host_, q_);
    } catch (...) {
    }
  }
  CleanupGuard(const CleanupGuard&) = delete;
  CleanupGuard& operator=(const CleanupGuard&) = delete;

 private:
  Host& host_;
  QueryState& q_;
};

constexpr size_t kMaxSettingsBytes = 64 * 1024;

// The whole file into `bytes`; the system's error number when it cannot be opened or read, else 0.
int read_whole(const std::filesystem::path& file, std::string& bytes) {
  // O_NONBLOCK keeps the open from hanging when the path is a pipe without a writer; O_CLOEXEC
  // keeps the descriptor out of programs started later.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read error is kept first.
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > kMaxSettingsBytes) break;  // no settings file is this long: decoding refuses it
  }
  ::close(fd);
  return 0;
}

// The standard colours are set before the file is looked at, so each early way out leaves a usable
// pair. A monochrome screen never consults the file.
void read_colours(Host& host, QueryState& q) {
  if (!host.is_colour()) {
    q.color1 = "W+/N,N/W,,,W/N";
    q.color2 = "N/W";
    return;
  }
  q.color1 = "BG+/N,GR+/B,,,BG/N";
  q.color2 = "W+/R";
  std::filesystem::path file = q.setfile;
  std::error_code ec;
  // Without a settings file of the user's own, the one in the program's directory is tried. The
  // error_code form reports a failed lookup as "not there" instead of throwing.
  if (!std::filesystem::exists(file, ec)) file = host.dos().host_path(q.homedir + "ZXQ.SET");
  std::string bytes;
  if (const int err = read_whole(file, bytes); err != 0) {
    // A settings file that is there but cannot be read is an open error; the standard colours are used.
    if (err != ENOENT) open_error(host, file.filename().string(), open_error_text(dos::error_from_errno(err)));
    return;
  }
  try {
    for (const dos::MemVar& v : dos::decode_mem(bytes, file.string())) {
      if (!v.value.is_text()) continue;
      if (v.name == "COLOR1") q.color1 = v.value.str();
      if (v.name == "COLOR2") q.color2 = v.value.str();
    }
  } catch (const dos::DosError&) {
    // A damaged settings file gives the standard colours.
  }
}

// Switches are recognised in an upper-case copy, but their values are cut from the original, so
// "/d=Jobs.qry" restores "Jobs.qry" with its case kept. A bare "/A" turns automatic mode on and
// leaves out_dest alone.
void parse_arguments(QueryState& q, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    const std::string u = upper(a);
    if (u.rfind("/S", 0) == 0) q.dosetup = true;
    if (u.rfind("/D=", 0) == 0) {
      q.dorestore = true;
      q.restorfile = a.substr(3);
    }
    if (u.rfind("/A", 0) == 0) {
      q.doauto = true;
      if (u.size() > 2 && u[2] == '=') q.out_dest = a.substr(3);
    }
  }
}

void query_screen(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  scrnsetup(host);
  scr.clear_rect(0, 0, 0, 79);
  scr.say(0, 0, "FILE: ");
  hilite(host, q, q.mainfile, 0, 6);
  if (!trim(q.qs_desc).empty()) {
    scr.say(0, 37, "[" + trim(q.qs_desc));
    scr.say(0, 79, "]");
  }
  makebox(host, 6, 0, 22, 79, 3);
  makebox(host, 1, 0, 5, 79, 2);
}

// The exit menu; the choice (0 for Esc).
int exit_menu(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  const SavedRegion under = scr.save(6, 26, 12, 53);
  makebox(host, 6, 26, 11, 51, 2, true);
  hilite(host, q, "[EXIT]", 6, 28);
  const int choice =
      pick_list(host.keyboard(), 7, 28, 10, 49, std::vector<std::string>(kExitOpt.begin(), kExitOpt.end()));
  // Choices 0 to 2 go back to the query, which needs the covered part of the screen again; the
  // others redraw it or leave.
  if (choice <= 2) scr.restore(under);
  return choice;
}

// A fresh query that keeps where the writer works and its colours.
QueryState another_query(const QueryState& old) {
  QueryState q = init_public();
  q.homedir = old.homedir;
  q.setfile = old.setfile;
  q.defaultdir = old.defaultdir;
  q.color1 = old.color1;
  q.color2 = old.color2;
  q.drives = old.drives;
  return q;
}

// The result is the next level to run. 0 and 5 lie just outside the four levels and bring up the
// exit menu.
int run_level(Host& host, QueryState& q, int level) {
  return level == 4 ? dispsect(host, q) : mainsect(host, q, level);
}

}  // namespace

// An empty variable counts as unset. The path is only composed here; whether the file exists is
// left to the caller.
std::filesystem::path settings_file(Host& host, const std::string& homedir) {
  if (auto xdg = host.setting("XDG_CONFIG_HOME"); xdg && !xdg->empty())
    return std::filesystem::path(*xdg) / "kestrel" / "ZXQ.SET";
  if (auto home = host.setting("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".config" / "kestrel" / "ZXQ.SET";
  return host.dos().host_path(homedir + "ZXQ.SET");
}

void zxq(Host& host, const std::vector<std::string>& args) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  ProcScope scope(kb, "ZXQ");
  newcurs(scr, 32, 0);
  host.db_settings().exclusive = false;
  host.db_settings().deleted = true;
  host.db().close_all();
  QueryState q = init_public();
  // Declared after `q`, so it is destroyed first and still finds the state alive. It holds a
  // reference, so after "another query" it cleans up the new state, not the old one.
  CleanupGuard guard(host, q);
  const std::string orig = host.dos().program_path();
  // Keeps the path up to and including the last backslash: "C:\RW\ZXQ.EXE" gives "C:\RW\". Without
  // a backslash rfind yields npos, npos + 1 wraps to 0, and homedir is empty.
  q.homedir = orig.substr(0, orig.rfind('\\') + 1);
  q.setfile = settings_file(host, q.homedir);
  const std::string cur = host.dos().curdir();
  // In the root directory `cur` is empty and the second backslash is left out, giving "C:\" rather
  // than "C:\\".
  q.defaultdir = std::string(1, host.dos().current_drive()) + ":\\" + cur + (cur.empty() ? "" : "\\");
  read_colours(host, q);
  scr.set_colour(q.color1);
  scrnsetup(host);
  parse_arguments(q, args);
  if (q.dosetup) {
    if (host.is_colour())
      colorpicks(host, q);
    else
      bottomline(host, q, "Unable to set colors on monochrome monitor.", 1);
  }
  if (q.dorestore) q.qdef_file = qrestore(host, q, q.restorfile);
  if (!q.qdef_file) {
    // Automatic mode depends on a restored definition. Without one the user has to pick a file,
    // and the run goes on interactively.
    q.doauto = false;
    scr.clear_rect(0, 0, 0, 79);
    shell::center(host, 0, " RW. Query and Report Writer");
    if (!qdir(host, q)) return;
  }
  for (;;) {
    if (!q.qdef_file) setup_levels(q);
    kb.bind(key::ctrl_f(1), [&host](const HotKeyContext&) { shellout(host); });
    query_screen(host, q);
    q.level = 1;
    bool another = false;
    while (!another && q.level >= 1 && q.level <= 4) {
      q.level = run_level(host, q, q.level);
      if (q.level != 0 && q.level != 5) continue;
      const int was = q.level;
      switch (exit_menu(host, q)) {
        case 2:
          qsave(host, q);
          [[fallthrough]];
        case 0:
        case 1:
          // Saving or staying returns to the level the user left from: 0 came from before level 1,
          // 5 from after level 4.
          q.level = was == 0 ? 1 : 4;
          break;
        case 3:
          // The old state is cleaned up before it is overwritten, while it still describes what
          // that query left open.
          cleanup(host, q);
          q = another_query(q);
          another = true;
          break;
        default:
          return;
      }
    }
    if (another) {
      scr.set_colour(q.color1);
      scr.clear_rect(0, 0, 0, 79);
      shell::center(host, 0, " RW. Query and Report Writer");
      if (!qdir(host, q)) return;
    }
  }
}

void rw(Host& host) {
  Keyboard& kb = host.keyboard();
  Screen& scr = host.screen();
  struct Restore {
    Host& host;
    HotKeyProc f6, f10;
    std::filesystem::path dir;
    std::string colour;
    db::Settings settings;
    // Runs on every way out of zxq, exceptions included. Only the two settings zxq changes are put
    // back, and a failure to return to the old data directory is swallowed because a destructor
    // must not throw.
    ~Restore() {
      host.db().write_pending();
      host.keyboard().rebind(key::f(6), f6);
      host.keyboard().rebind(key::f(10), f10);
      host.db_settings().exclusive = settings.exclusive;
      host.db_settings().deleted = settings.deleted;
      host.screen().set_colour(colour);
      try {
        host.set_data_dir(dir);
      } catch (...) {
      }
    }
  } restore{host,         kb.binding(key::f(6)), kb.binding(key::f(10)), host.data_dir(),
            scr.colour(), host.db_settings()};
  // The keys are released only after `restore` has captured their bindings; the other way round
  // there would be nothing to put back.
  kb.unbind(key::f(10));
  kb.unbind(key::f(6));
  zxq(host, {});
}

}  // namespace kestrel::query
