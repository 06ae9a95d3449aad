// Index files (.NTX): B-trees of 1024-byte pages. Page 0 is the header; every data page holds a count, an
// array of item offsets in key order and the items (left child page, record number, key bytes). Branch pages
// carry one extra item for the rightmost child. Equal keys are ordered by record number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/db/fileio.h"
#include "foundation/value/value.h"

namespace kestrel::db {

constexpr int kNtxPage = 1024;
constexpr int kMaxKeySize = 250;

// The largest number of items a page holds for keys of `key_size` bytes.
int ntx_max_items(int key_size);

// Key bytes of `v` for an index of `key_size` bytes and `decimals`: character text blank-padded or cut,
// a date as DTOS, a logical as T or F, a number at the key size and decimals with leading zeros, negative
// numbers with each digit d written as the byte 0x2C - d (so they sort below zero, larger magnitudes lower).
// A number too large for the key is held at the largest magnitude the key can show.
std::string key_bytes(const Value& v, int key_size, int decimals);

class IndexFile {
 public:
  static constexpr size_t kDefaultCachePages = 16384;

  // A position in key order. Stays usable while the index is unchanged (see valid()).
  struct Cursor {
    struct Step {
      uint32_t page;
      uint16_t idx;  // the item at the last step; the child taken at the steps above it
    };
    std::vector<Step> path;
    uint64_t version = ~0ull;
  };

  // Opens an index file and checks its header, its free-page chain and the leftmost path of the tree; a
  // damaged page met later throws OpenError when it is first read.
  static std::shared_ptr<IndexFile> open(const std::filesystem::path& path, bool writable, Share share,
                                         size_t cache_pages = kDefaultCachePages);

  // Collects the entries of a new index and writes it bottom-up: sorted once, every page filled in turn.
  class Builder {
   public:
    Builder(int key_size, int decimals, std::string key_text, bool unique);
    void add(std::string_view key, uint32_t recno);
    size_t size() const { return recnos_.size(); }
    // Writes the index into a temporary file beside `target`, renames it over `target` and opens it.
    std::shared_ptr<IndexFile> finish(const std::filesystem::path& target, Share share,
                                      size_t cache_pages = kDefaultCachePages);

   private:
    int key_size_;
    int decimals_;
    std::string key_text_;
    bool unique_;
    std::string keys_;
    std::vector<uint32_t> recnos_;
  };

  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  const std::filesystem::path& path() const { return file_.path(); }
  const std::string& key_text() const { return key_text_; }
  int key_size() const { return key_size_; }
  int key_decimals() const { return key_dec_; }
  bool unique() const { return unique_; }
  int max_items() const { return max_items_; }

  // Cursor movement; each gives false (and leaves the cursor unusable) when there is no such entry.
  bool first(Cursor& c);
  bool last(Cursor& c);
  bool next(Cursor& c);
  bool prev(Cursor& c);
  // Positions on the first entry whose key, compared on the length of `key`, and record number are at
  // least (`key`, `recno`); recno 0 finds the first entry of the key.
  bool seek(Cursor& c, std::string_view key, uint32_t recno = 0);
  bool valid(const Cursor& c) const { return c.version == version_ && !c.path.empty(); }
  uint32_t recno(const Cursor& c);
  std::string_view key(const Cursor& c);

  // Adds an entry; false when it is there already, or the index is unique and holds the key.
  bool insert(std::string_view key, uint32_t recno);
  // Removes the entry; false when there is none.
  bool remove(std::string_view key, uint32_t recno);

  // Writes changed pages and the header.
  void flush();
  // For an index other programs may change (a shared open): writes this one's changed pages, forgets every
  // cached page and reads the header again, so that the next search sees the entries others added or removed.
  void refresh();
  void sync();
  // Walks the whole tree checking order, balance, page fill and item layout; throws OpenError at the first
  // fault and otherwise gives the number of entries. A tree of many pages that the file's mapping holds,
  // with no change held in the cache, is walked on up to `threads` threads, its subtrees side by side (a
  // fault found there is looked for again on one thread, so that the first one is the one thrown).
  uint64_t check(unsigned threads = 1);
  // Takes over a newly built file (reindex) in place of this one.
  void adopt(IndexFile&& other);

 private:
  struct Frame {
    uint32_t off = 0;
    bool dirty = false;
    bool ref = false;
    bool checked = false;
    unsigned char d[kNtxPage];
  };

  IndexFile(File f, size_t cache_pages);
  void read_header();
  void write_header();
  void check_free_chain();
  Frame* frame(uint32_t off);
  // Asks the processor for every line of a cached page at once, ahead of a search that would otherwise
  // wait for them one by one.
  void prefetch(uint32_t off) const {
    const size_t idx = off / kNtxPage;
    if (idx >= table_.size() || !table_[idx]) return;
    const char* p = reinterpret_cast<const char*>(table_[idx]);
    for (size_t i = 0; i < sizeof(Frame); i += 64) __builtin_prefetch(p + i);
  }
  unsigned char* tree_page(uint32_t off, size_t depth);
  // As tree_page, for reading only: a page that is not cached is read where the file's mapping holds it,
  // without a copy into the cache (`cached` says which). For a walk over the whole file.
  const unsigned char* read_tree_page(uint32_t off, size_t depth, bool& cached);
  unsigned char* dirty_page(uint32_t off);
  uint32_t alloc_page();
  void free_page(uint32_t off);
  void validate(uint32_t off, const unsigned char* d, size_t depth) const;
  void trim();
  void write_frame(Frame& f);
  [[noreturn]] void fault(uint32_t off, const std::string& what) const;

  bool descend_left(Cursor& c, uint32_t off);
  bool descend_right(Cursor& c, uint32_t off);
  bool climb_next(Cursor& c);
  int lower_bound(const unsigned char* p, std::string_view key, uint32_t recno) const;
  void insert_up(Cursor& c, size_t level, int pos, uint32_t left, std::string_view key, uint32_t recno,
                 uint32_t right);
  void fix_underflow(Cursor& c, size_t level);
  void changed() { ++version_; }
  // The state of a walk over the tree in key order: the last entry met, the pages reached. A walk `apart`
  // (on a thread of its own) reads every page where the mapping holds it, and lists the pages it reaches.
  struct Walk {
    std::string last_key;
    uint32_t last_rec = 0;
    bool any = false;
    std::vector<bool> seen;
    bool apart = false;
    std::vector<uint32_t> pages;
  };
  uint64_t check_page(uint32_t off, size_t depth, Walk& w);
  const unsigned char* mapped_tree_page(uint32_t off, size_t depth, const unsigned char* d) const;
  bool check_in_parallel(unsigned threads, uint64_t& entries);
  void check_free_pages(std::vector<bool>& seen);

  File file_;
  size_t capacity_;
  std::string key_text_;
  int key_size_ = 0;
  int key_dec_ = 0;
  int item_size_ = 0;
  int max_items_ = 0;
  int half_ = 0;
  bool unique_ = false;
  uint16_t signature_ = 6;
  uint16_t disk_version_ = 0;
  uint32_t root_ = 0;
  uint32_t free_ = 0;
  uint32_t pages_ = 0;  // pages in the file, allocated ones included
  size_t height_ = 0;
  uint64_t version_ = 0;
  bool header_dirty_ = false;
  std::vector<Frame*> table_;  // cached frame by page number, or nullptr
  size_t cached_ = 0;
  std::vector<std::unique_ptr<Frame>> frames_;
  std::vector<Frame*> spare_;
  size_t hand_ = 0;
  Cursor scratch_;          // the path of an insert or remove
  bool appending_ = false;  // the last insert went after every item of each page it passed
  uint32_t misses_ = 0;     // pages read into the cache
};

}  // namespace kestrel::db
