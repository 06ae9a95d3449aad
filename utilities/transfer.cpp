/*
 * Supplies the steps of a diskette copy run: reading and writing the set's marker, painting
 * progress and prompts, turning typed paths into directories and testing where those lead. The
 * counters and the list position live in a TransferRun that the caller owns; the painters read it,
 * and next_list_position moves it on. Marker access goes through the host's Dos layer, while some
 * directory tests ask the operating system about the real path. The painters refresh the screen
 * themselves, except status_labels, whose text waits for a later refresh.
 */
#include "utilities/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "foundation/dos/memfile.h"
#include "foundation/value/picture.h"
#include "foundation/value/text.h"

namespace kestrel::utilities {

namespace {

namespace fs = std::filesystem;

std::string marker_path(char drive) {
  return std::string(1, drive) + ":" + kMarkerFile;
}

}  // namespace

std::optional<DisketteMark> read_mark(Host& host, char drive) {
  const std::string path = marker_path(drive);
  if (!host.dos().exists(path)) return std::nullopt;
  DisketteMark m;
  // One flag per variable, because 0 is a legal value and could not show that a number was
  // missing.
  bool disk = false, number = false, bytes = false;
  for (const dos::MemVar& v : dos::restore_mem(host.dos(), path)) {
    // A variable of the right name that holds no number is passed over, so it counts as missing
    // below.
    if (!v.value.is_num()) continue;
    if (v.name == "PX_DISK") m.px_disk = static_cast<int>(v.value.num()), disk = true;
    if (v.name == "PX_NUMBER") m.px_number = v.value.num(), number = true;
    if (v.name == "PX_BYTE") m.px_byte = v.value.num(), bytes = true;
  }
  if (!disk || !number || !bytes)
    throw dos::DosError(dos::kInvalidData, path + " does not hold PX_DISK, PX_NUMBER and PX_BYTE");
  return m;
}

void write_mark(Host& host, char drive, const DisketteMark& mark) {
  dos::save_mem(host.dos(), marker_path(drive),
                {{"PX_DISK", Value::num(mark.px_disk)},
                 {"PX_NUMBER", Value::num(mark.px_number)},
                 {"PX_BYTE", Value::num(mark.px_byte)}});
}

bool hprompt(Host& host, std::string_view text) {
  Screen& s = host.screen();
  // The old colour is put back after the line is drawn, so later output keeps the caller's
  // colours.
  const std::string old = s.set_colour("N/W");
  s.say(24, 1, pad(text, 78));
  s.set_colour(old);
  host.refresh();
  return true;
}

void hstat(Host& host, const TransferRun& run) {
  Screen& s = host.screen();
  // Stops at 0 when more was copied than the total says; the unsigned subtraction would otherwise
  // wrap to a huge number.
  const uint64_t left = run.lbyte_tot > run.lbyte_cop ? run.lbyte_tot - run.lbyte_cop : 0;
  // Reckons with 2900 bytes a second: 10,440,000 bytes left make 3600 seconds, shown as 01:00:00.
  // The hours are taken modulo 24, which keeps them to two digits.
  const uint64_t secs = left / 2900;
  char time[16];
  std::snprintf(time, sizeof time, "%02u:%02u:%02u", static_cast<unsigned>(secs / 3600 % 24),
                static_cast<unsigned>(secs / 60 % 60), static_cast<unsigned>(secs % 60));
  s.say(9, 66, time);
  s.say(10, 63, transform(Value::num(static_cast<double>(left)), "999,999,999"));
  s.say(11, 63, transform(Value::num(static_cast<double>(run.lbyte_cop)), "999,999,999"));
  // A set of empty files has no share to show.
  const std::string percent =
      run.lbyte_tot == 0 ? std::string("   ")
                         : transform(Value::num(std::round(static_cast<double>(run.lbyte_cop) * 100.0 /
                                                           static_cast<double>(run.lbyte_tot))),
                                     "999");
  s.say(12, 69, percent);
  host.refresh();
}

void status_labels(Host& host) {
  Screen& s = host.screen();
  s.say(9, 42, "Estimated Time......");
  s.say(10, 42, "Bytes to Copy.......");
  s.say(11, 42, "Bytes Copied........");
  s.say(12, 42, "Completed...........           %");
}

std::string diskette_text(const TransferRun& run, std::string_view where) {
  return "PLEASE Put Backup Disk No [" + str_number(run.ldisk_no, 2) + "] in " + std::string(where) +
         " drive [" + std::string(1, run.ldrive) + "]";
}

void diskette_box(Host& host, std::string_view text) {
  Screen& s = host.screen();
  const int l = static_cast<int>(text.size());
  // The frame leaves one blank column on either side of the text: 40 characters stand in columns
  // 20 to 59 inside a box from 18 to 61. A text of 76 characters already takes the full width, 0
  // to 79.
  s.box(21, (76 - l) / 2, 23, (82 + l) / 2, "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB");
  s.say(22, (80 - l) / 2, text);
  host.refresh();
}

void list_file(Host& host, const TransferRun& run, std::string_view name) {
  Screen& s = host.screen();
  s.say(run.lrow, run.lclm, name);
  s.say(run.lrow, run.lclm + 12, " *");
  host.refresh();
}

// Writes at the current list position, so it must come before next_list_position moves on from the
// file that list_file showed.
void mark_file(Host& host, const TransferRun& run, std::string_view mark) {
  host.screen().say(run.lrow, run.lclm + 12, mark);
  host.refresh();
}

void next_list_position(TransferRun& run) {
  // Rows 11 to 22 in two columns give 24 places; the 25th name goes back to the first place and
  // overwrites what stands there.
  if (++run.lrow > 22) {
    run.lrow = 11;
    run.lclm = run.lclm == 5 ? 23 : 5;
  }
}

bool removable_drive(Host& host, const Value& answer) {
  const std::string d = answer.is_text() ? trim(answer.str()) : std::string();
  const bool named =
      d.size() == 1 && (d[0] == 'A' || d[0] == 'B') &&
      !is_blank(trim(host.setting(std::string("KESTREL_DRIVE_") + d).value_or(""), kWhitespace));
  return named;
}

std::string default_directory(Host& host) {
  // The current directory as this machine names it: the path the user knows and may type.
  std::string dir = host.dos().host_path("C:.").string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  // Pads short paths but leaves longer ones whole; as_directory takes the blanks off again.
  if (dir.size() < 30) dir.resize(30, ' ');
  return dir;
}

std::string as_directory(std::string_view typed) {
  std::string dir = trim(typed);
  // A path typed with this machine's separators goes on with them; a DOS path with backslashes.
  const char separator =
      dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos ? '/' : '\\';
  // "/data/x" becomes "/data/x/" and "C:\DATA" becomes "C:\DATA\". "A:" stays as it is, since a
  // backslash would turn the drive's current directory into its root, and an empty input stays
  // empty.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += separator;
  return dir;
}

bool writable(Host& host, const std::string& dir) {
  dos::Dos& d = host.dos();
  // A file without a name, where the file system has them: a program killed while it is open leaves nothing.
  std::error_code ec;
  fs::path real;
  try {
    real = d.host_path(dir);
  } catch (const dos::DosError&) {
    return false;
  }
  if (fs::is_directory(real, ec)) {
    const int fd = ::open(real.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    // These two errors mean that unnamed files are not supported here, so the named probe decides;
    // other errors, such as a missing permission, are the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
  }
  // Else a name of the table engine's temporary files: a probe left by a program killed right here is
  // removed by the next start on that directory (db::recover), instead of staying among the user's files.
  std::string name = "~KSW";
  for (int n = 1; (d.exists(dir + name) || d.is_directory(dir + name)) && n < 1000; ++n)
    name = "~KSW." + std::to_string(n);
  const int test = d.fcreate(dir + name);
  if (test < 0) return false;
  d.fclose(test);
  d.erase(dir + name);
  return true;
}

bool has_memo_file(const fs::path& table) {
  std::ifstream in(table, std::ios::binary);
  char version = 0;
  // A dBASE III table with memo fields says so in its first byte.
  return in.get(version) && static_cast<unsigned char>(version) == 0x83;
}

bool on_diskette(Host& host, char drive, const fs::path& dir) {
  auto real = [](fs::path p) {
    std::error_code ec;
    p = fs::weakly_canonical(p, ec);
    // Drops the empty last component that a closing slash can leave, which would spoil the
    // comparison by components; the root "/" is kept.
    return p.has_filename() || !p.has_relative_path() ? p : p.parent_path();
  };
  fs::path root;
  try {
    root = real(host.dos().host_path(std::string(1, drive) + ":\\"));
  } catch (const dos::DosError&) {
    return false;
  }
  const fs::path d = real(dir);
  auto r = root.begin();
  auto p = d.begin();
  for (; r != root.end() && p != d.end(); ++r, ++p) {
    // Whole components are compared, so /d/AB does not count as lying in /d/A.
    if (*r != *p) return false;
  }
  // If `dir` ran out first, it is a parent of the diskette directory and the answer is false; the
  // diskette directory itself gives true.
  return r == root.end();
}

}  // namespace kestrel::utilities
