// Thin wrapper over a POSIX file descriptor: positioned reads and writes that report faults as OpenError,
// whole-file advisory locks for exclusive use, byte-range locks for record locking, and the temporary-file
// plus rename step that makes whole-file rewrites crash safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/db/error.h"

namespace kestrel::db {

enum class Share { kNone, kShared, kExclusive };

class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file. `share` takes an operating-system lock (shared for a plain open, exclusive for an
  // exclusive one) without waiting; a conflicting holder in any process makes the open fail. Only a holder
  // that has ended (killed, say) is waited for, 2 s at most: its lock can outlast it a moment.
  static File open(const std::filesystem::path& path, bool writable, Share share);
  // Creates a new empty temporary file in the directory of `target`, locked exclusively. Its mode is the
  // mode of `target` when that exists (a replacement keeps it), else 0666 less the umask.
  static File create_temp_beside(const std::filesystem::path& target);
  // Creates the new file `path` (an error when it exists) with `mode`, locked exclusively. Changes to it
  // are not journaled: it is new.
  static File create_new(const std::filesystem::path& path, int mode);

  // Changes the whole-file lock this descriptor holds (a new index file is built locked exclusively).
  void set_share(Share share);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  uint64_t size() const;

  // Reads up to n bytes at `offset`; returns the number read (short only at the end of the file).
  size_t read_at(void* buf, size_t n, uint64_t offset) const;
  // From now on serves reads from a read-only shared mapping of the file as long as it is now: the operating
  // system's file cache without a read call, for files read in random order. Writes stay write calls, which
  // the mapping sees at once; reads past its end (the file has grown) are read calls, and renew the mapping
  // once many have been. Without a mapping (the system refuses one) every read is a read call.
  void map_for_reading() const;
  bool mapped() const { return map_ != nullptr; }
  // Names the current mapping (0: none); every new mapping has a new one, so a reader of bytes in place can
  // tell that they are no longer the current mapping's. A renewed mapping's predecessor stays mapped (its
  // bytes still the file's) until the file is truncated or closed.
  uint64_t map_id() const { return map_id_; }
  // The n bytes at `offset` in the mapping, or nullptr when there is none or it does not hold them all.
  // Valid until the mapping is renewed or dropped (a read past its end, a truncate, close).
  const char* mapped_bytes(uint64_t offset, size_t n) const {
    return map_ && offset <= map_len_ && n <= map_len_ - offset ? map_ + offset : nullptr;
  }
  // The bytes the mapping holds (0: none).
  uint64_t mapped_size() const { return map_len_; }
  // Reads exactly n bytes or throws OpenError naming `what`.
  void read_exact(void* buf, size_t n, uint64_t offset, const char* what) const;
  void write_at(const void* buf, size_t n, uint64_t offset);
  void truncate(uint64_t size);
  // Flushes what this program wrote to the file to disk; a file it has not changed since its last flush is
  // left alone (a flush of an unchanged file still costs the disk a cache flush).
  void sync();

  // Byte-range locks (fcntl); false when another process holds a conflicting lock.
  bool lock_range(uint64_t offset, uint64_t length);
  void unlock_range(uint64_t offset, uint64_t length);

  // Makes this temporary file the file `target`: flushes it to disk, renames it over `target` and flushes the
  // directory, so that a crash leaves either the old or the new file. The lock and descriptor stay with it.
  void replace(const std::filesystem::path& target);
  // Removes a temporary file that is not wanted after all.
  void discard();
  void close();

 private:
  File(int fd, std::filesystem::path path, bool writable, bool fresh = false)
      : fd_(fd), path_(std::move(path)), writable_(writable), fresh_(fresh), unsynced_(fresh) {}
  void unmap() const;
  int fd_ = -1;
  std::filesystem::path path_;
  bool writable_ = false;
  bool fresh_ = false;     // made by this program (a temporary file): its changes need no journal
  bool unsynced_ = false;  // written or truncated since it was last flushed to disk (a new file: made)
  mutable const char* map_ = nullptr;
  mutable uint64_t map_len_ = 0;
  mutable uint64_t map_id_ = 0;
  mutable uint32_t past_map_ = 0;                                  // reads past the mapping since it was made
  mutable std::vector<std::pair<const char*, uint64_t>> retired_;  // renewed mappings, still mapped
};

// Takes the whole-file lock on `fd`, the file `path`, as File::open() does: a live holder refuses it at once,
// one that has ended is waited for, 2 s at most. False when it cannot be had (errno EWOULDBLOCK when another
// program holds it).
bool lock_whole_file(int fd, Share share, const std::filesystem::path& path);
// The process id of another program holding a lock on `path`, or 0 when none is known.
int lock_holder(const std::filesystem::path& path);
// "in use by another Kestrel, process N" (or "in use by another program" when the holder is unknown).
std::string in_use_text(const std::filesystem::path& path);
// The open was refused because another program holds the file (an OpenError whose fault is in_use_text).
bool is_in_use(const OpenError& e);
// 0666 less the process's umask: the mode of a new file.
int new_file_mode();

}  // namespace kestrel::db
