// What the backup and the restore share: the run's variables, the diskette marker, the status display, the
// prompt line, the diskette box and the file list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/host.h"

namespace kestrel::utilities {

inline constexpr const char* kMarkerFile = "PER_BACK.MEM";
inline constexpr const char* kInputPrompt =
    "Enter Source: path and file info, Target drive                      [ESC]-Quit";
inline constexpr const char* kWaitPrompt =
    "Wait Mode:                 Press ANY KEY to Continue                [ESC]-Quit";
inline constexpr const char* kAccessPrompt =
    "Backup:                       DISK ACCESS                           [ESC]-Quit";
// The restore's own: the same line naming the restore.
inline constexpr const char* kRestoreAccessPrompt =
    "Restore:                      DISK ACCESS                           [ESC]-Quit";
inline constexpr const char* kNoRemovable = "SORRY, Drive does not contain a removable media";
inline constexpr uint8_t kCheckMark = 251;

// The variables of one backup or restore run.
struct TransferRun {
  std::string lpath;    // the hard-disk directory, ending in a backslash
  std::string lsource;  // the file pattern (backup)
  char ldrive = 'A';
  int ldisk_no = 1;        // the diskette asked for
  double lbackno = 0;      // the set number
  uint64_t lbyte_tot = 0;  // bytes in the set
  uint64_t lbyte_cop = 0;  // bytes copied so far
  static constexpr size_t linc = 1024;
  std::string lname;  // the file being copied
  uint64_t lpos = 0;  // bytes of it copied to or from the current diskette
  int lrow = 11;
  int lclm = 5;
  bool lexit = false;     // the run is over
  bool complete = false;  // every byte of the set arrived (restore)
};

// The marker of a backup diskette.
struct DisketteMark {
  int px_disk = 0;
  double px_number = 0;
  double px_byte = 0;
};
// The marker on the diskette in `drive`: nullopt when there is none; DosError when it is not a whole memory
// file holding the three numbers.
std::optional<DisketteMark> read_mark(Host& host, char drive);
void write_mark(Host& host, char drive, const DisketteMark& mark);

// HPROMPT: `text` on row 24 from column 1, padded to 78 columns, black on white.
bool hprompt(Host& host, std::string_view text);
// HSTAT: the estimated time, the bytes to copy, the bytes copied and the percentage.
void hstat(Host& host, const TransferRun& run);
// The status labels at column 42, rows 9 to 12.
void status_labels(Host& host);
// The diskette box on rows 21 to 23 with `text` in it.
void diskette_box(Host& host, std::string_view text);
// "PLEASE Put Backup Disk No [ n] in <where> drive [A]".
std::string diskette_text(const TransferRun& run, std::string_view where);

// The file list: the name and its mark at the list position, the check mark, the next position.
void list_file(Host& host, const TransferRun& run, std::string_view name);
void mark_file(Host& host, const TransferRun& run, std::string_view mark);
void next_list_position(TransferRun& run);

// The drive answer: A or B with a directory named by its setting; otherwise the removable-media notice.
bool removable_drive(Host& host, const Value& answer);
// The input of a directory: its default, the current directory as this machine names it with a closing
// "/", padded to 30 columns.
std::string default_directory(Host& host);
// A path as typed, without the blanks around it and ending in a separator: "/" when it was typed with
// slashes only, else a backslash.
std::string as_directory(std::string_view typed);
// Whether a file can be made in `dir` (a DOS directory ending in "\" or a drive "A:"): a test file is
// made without a name (or, where the file system cannot, created and erased under a name that nothing
// there has), so no file of the user's is touched and a kill leaves none.
bool writable(Host& host, const std::string& dir);
// Whether the table file `table` says it has memo fields, which live in the file of its name with ".DBT".
bool has_memo_file(const std::filesystem::path& table);

// True when the host directory `dir` lies on the diskette now in `drive`: wiping or writing that diskette
// would touch it.
bool on_diskette(Host& host, char drive, const std::filesystem::path& dir);

}  // namespace kestrel::utilities
