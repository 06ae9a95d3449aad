// The DOS layer: drives and DOS-style paths over the host file system, file services, raw file I/O in
// blocks, and DOS command lines run in-process.
//
// Drive C is the root of the file system. Drives A and B are the directories named by the settings
// KESTREL_DRIVE_A and KESTREL_DRIVE_B (no setting, or no such directory: no diskette in the drive, "drive not
// ready"); KESTREL_DRIVE_A_SIZE / KESTREL_DRIVE_B_SIZE give a capacity in bytes that the files in that
// directory tree may not exceed, so a directory behaves like a diskette of that size. A drive setting holding
// "{n}" names one directory per diskette ("/media/backup/disk{n}"): the diskette in the drive is number 1
// until set_diskette() puts another one in, and the capacity holds for each diskette's directory. Other drive
// letters are invalid drives.
//
// Names are looked up case-blind ("tnamem.dbf" finds TNAMEM.DBF); new files get upper-case names; listings
// and DOS forms of paths are upper case. Paths given as texts never leave their drive: ".." works as in DOS
// but not above a drive's root, and A and B paths stay inside their directories (symbolic links included).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dos/error.h"
#include "foundation/dos/settings.h"
#include "foundation/value/value.h"

namespace kestrel::dos {

struct DirEntry {
  std::string name;  // upper case, as DOS lists it
  uint64_t size = 0;
  Date date;
  std::string time;  // "HH:MM:SS"
  bool directory = false;
  bool read_only = false;
};

enum OpenMode : int { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum SeekOrigin : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

class Dos {
 public:
  // `start_dir` becomes the current directory of drive C, the current drive; `program` is the running
  // program's file (empty: the executable of this process). DosError when a drive size setting is not a
  // number of bytes.
  Dos(SettingLookup settings, const std::filesystem::path& start_dir,
      const std::filesystem::path& program = {});
  ~Dos();  // closes the raw files still open
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // ---- Drives and directories
  // A drive is ready when it is C, or A/B with its directory present.
  bool drive_ready(char drive) const;
  std::optional<uint64_t> capacity(char drive) const;
  // A drive whose setting names one directory per diskette.
  bool per_diskette(char drive) const;
  // Puts diskette `number` (1 and up) in a per-diskette drive: its directory becomes the drive, at its root.
  // Nothing changes on other drives.
  void set_diskette(char drive, int number);
  char current_drive() const { return current_; }
  // The current drive as GETDRV() gives it: 0 = A, 1 = B, 2 = C.
  int drive_number() const { return current_ - 'A'; }
  // DosError (drive not ready, invalid drive) leaves the current drive as it was.
  void set_current_drive(char drive);
  // CURDIR(): the current directory of the drive (0: the current drive) without drive letter and without
  // leading or trailing backslash; "" at the root.
  std::string curdir(char drive = 0) const;
  // CD: changes the current directory of the drive the path names (not the current drive).
  void change_dir(std::string_view path);
  // The drive the path names becomes the current drive and the path its current directory.
  void set_default(std::string_view path);
  // GETORIG(): the program file in DOS form ("C:\USR\LOCAL\BIN\KESTREL").
  const std::string& program_path() const { return program_; }

  // ---- Paths
  // The host path of a DOS path (drive letter optional, "\" or "/" between names, blanks around ignored).
  // Existing names are found case-blind; names that do not exist come back in upper case. DosError for an
  // invalid drive, a drive that is not ready, or a path that leaves its drive.
  std::filesystem::path host_path(std::string_view dos_path) const;
  // The DOS form of a host path: "A:\..." inside a drive directory, "C:\..." elsewhere; upper case.
  std::string to_dos(const std::filesystem::path& host) const;
  // The full DOS form of a DOS path ("zzz\tnamem.dbf" -> "C:\DATA\ZZZ\TNAMEM.DBF").
  std::string full_path(std::string_view dos_path) const;
  // A path as an error text names it: on a diskette drive (A:, B:) in DOS form, as its screens show it;
  // anywhere else by its real path on this machine, as the user knows it ("/srv/data/TNAMEM.DBF", not
  // "C:\SRV\DATA\TNAMEM.DBF").
  std::string said_path(std::string_view dos_path) const;
  std::string said_host(const std::filesystem::path& host) const;

  // ---- File services (DosError for what cannot be done, unless a function says otherwise)
  // FILE(): a file (not a directory) of that name exists; with * or ? in the name, any file matching.
  // False, not an error, on a drive that is not ready.
  bool exists(std::string_view path) const;
  bool is_directory(std::string_view path) const;
  // FERASE / FRENAME: false with ferror() set when they fail. A rename never replaces an existing file and
  // never moves a file to another drive.
  bool erase(std::string_view path);
  bool rename(std::string_view from, std::string_view to);
  // DEL with a pattern: the number of files erased.
  int erase_matching(std::string_view pattern);
  // Wipes a diskette: erases the plain files directly in the current directory of drive A or B and nothing
  // else (subdirectories, symbolic links and whatever they lead to stay). The number of files erased;
  // DosError for a drive that is not ready or a file that cannot be erased.
  int erase_plain_files(char drive);
  // COPY: the files matching `source` (a pattern, a file or a directory) to `target` (a pattern such as
  // "*.SAV", a file name, or a directory; empty: the current directory). Each copy keeps the source's date,
  // is written under a temporary name and renamed into place, so a failed copy leaves no half file under
  // the target name and the previous target intact. Returns the number of files copied (0 when nothing
  // matches); DosError at the first file that cannot be copied, the files before it staying copied.
  int copy(std::string_view source, std::string_view target = "");
  // DIR / ADIR / DIRECTORY(): the entries matching the pattern, sorted by name; a directory or a path
  // ending in "\" lists everything in it. With `directories`, subdirectories too, and "." and ".." outside
  // a drive's root.
  std::vector<DirEntry> list(std::string_view pattern, bool directories = false) const;
  // DISKSPACE(): bytes free on the drive (0: the current drive); on a sized drive the capacity less the
  // bytes its files hold.
  uint64_t free_space(char drive = 0) const;
  void make_dir(std::string_view path);
  void remove_dir(std::string_view path);
  // Whole files: read one, or write one (in place of an existing one, through a temporary file). A write
  // that does not fit on a sized drive is refused before anything is written.
  std::string read_file(std::string_view path) const;
  void write_file(std::string_view path, std::string_view bytes);
  // A DOS command line run in-process (never by a shell): COPY, DEL/ERASE, REN/RENAME, MD/MKDIR,
  // RD/RMDIR, CD/CHDIR, with ">nul" and the like ignored. Returns the number of files the command
  // touched; DosError "Bad command or file name" for any other command.
  int run_command(std::string_view line);

  // ---- Raw file I/O (FOPEN, FCREATE, FREAD, FWRITE, FSEEK, FCLOSE, FERROR)
  // A handle (5 and up), or -1 with ferror() set.
  int fopen(std::string_view path, int mode = kRead);
  int fcreate(std::string_view path);
  // Bytes read (0 at the end of the file or on error, see ferror()).
  size_t fread(int handle, char* buffer, size_t count);
  std::string fread(int handle, size_t count);
  // Bytes written. Fewer than asked means the disk is full: ferror() is kDiskFull (or what the system said).
  size_t fwrite(int handle, std::string_view data);
  // The new position, or -1 with ferror() set.
  int64_t fseek(int handle, int64_t offset, int origin = kFromStart);
  bool fclose(int handle);
  // The DOS error code of the last raw operation, erase or rename; 0 when it succeeded.
  int ferror() const { return error_; }

  // The setting lookup this layer was made with (the shell-out reads SHELL from it).
  const SettingLookup& settings() const { return settings_; }

 private:
  struct Drive {
    std::filesystem::path root;  // empty for A/B without a setting
    std::string pattern;         // the setting with "{n}" for a per-diskette drive, else empty
    std::optional<uint64_t> capacity;
    std::vector<std::string> cwd;  // names as on disk, below the root
  };
  struct Parsed {
    char drive;
    std::vector<std::string> parts;  // from the root, ".." resolved
    bool dir_form;                   // ended in "\" or named only a drive
  };
  struct Limit {
    std::filesystem::path root;
    uint64_t capacity;
  };
  struct Handle {
    int fd;
    std::optional<Limit> limit;
  };

  const Drive& drive(char letter) const;
  Drive& drive(char letter);
  std::filesystem::path ready_root(char letter) const;
  Parsed parse(std::string_view text) const;
  std::filesystem::path resolve(const Parsed& p) const;
  std::string dos_form(const Parsed& p) const;
  std::string said(const Parsed& p) const;
  std::string said_in(const Parsed& dir, const std::string& name) const;
  std::optional<Limit> limit_for(const std::filesystem::path& host) const;
  uint64_t free_under(const Limit& limit) const;
  // A pattern's directory and name pattern; a directory or a path ending in "\" gives "*.*". `named_file`
  // tells a plain file name from a pattern.
  void split_pattern(std::string_view text, Parsed& dir, std::string& pattern,
                     bool* named_file = nullptr) const;
  void copy_one(const std::filesystem::path& from, const std::filesystem::path& dir, const std::string& name,
                const std::string& shown);
  bool fail(int code);
  int add_handle(int fd, const std::filesystem::path& host);

  SettingLookup settings_;
  std::array<Drive, 3> drives_;
  char current_ = 'C';
  std::string program_;
  std::map<int, Handle> handles_;
  int error_ = 0;
};

}  // namespace kestrel::dos
