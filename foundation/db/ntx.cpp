// Index files (.NTX): B-trees of 1024-byte pages.
#include "foundation/db/ntx.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/db/bytes.h"
#include "foundation/db/error.h"
#include "foundation/parallel/ordered.h"

namespace kestrel::db {
namespace {

constexpr int kPage = kNtxPage;
constexpr size_t kMaxDepth = 48;

// Raw page access. Items are addressed through the offset array, so that inserting or removing reorders
// offsets only.
struct Layout {
  int max;  // maximum items
  int isz;  // item size
  int ksz;  // key size

  int base() const { return 2 + 2 * (max + 1); }
  static int count(const unsigned char* p) { return get_u16(p); }
  static int slot(const unsigned char* p, int i) { return get_u16(p + 2 + 2 * i); }
  static const unsigned char* item(const unsigned char* p, int i) { return p + slot(p, i); }
  static unsigned char* item(unsigned char* p, int i) { return p + slot(p, i); }
  static uint32_t child(const unsigned char* p, int i) { return get_u32(item(p, i)); }
  static uint32_t rec(const unsigned char* p, int i) { return get_u32(item(p, i) + 4); }
  static const unsigned char* key(const unsigned char* p, int i) { return item(p, i) + 8; }
  static void set_child(unsigned char* p, int i, uint32_t c) { put_u32(item(p, i), c); }
  static bool leaf(const unsigned char* p) { return child(p, 0) == 0; }

  void init(unsigned char* p) const {
    std::memset(p, 0, kPage);
    for (int i = 0; i <= max; ++i) put_u16(p + 2 + 2 * i, static_cast<uint32_t>(base() + i * isz));
  }
  void set_entry(unsigned char* p, int i, uint32_t recno, const unsigned char* k) const {
    unsigned char* it = item(p, i);
    put_u32(it + 4, recno);
    std::memcpy(it + 8, k, static_cast<size_t>(ksz));
  }
  // Needs count < max.
  void insert_at(unsigned char* p, int i, uint32_t left, uint32_t recno, const unsigned char* k) const {
    int n = count(p);
    int free_slot = slot(p, n + 1);
    if (i == n) {
      // Appending: the new item takes the rightmost item's slot and that one moves to the free slot, so a
      // page filled in order keeps its items in slot order.
      int last = slot(p, n);
      std::memcpy(p + free_slot, p + last, 4);
      // The rightmost item carries a child only; other readers take a nonzero record number there for an
      // entry, so the rest of it stays zero.
      std::memset(p + free_slot + 4, 0, static_cast<size_t>(4 + ksz));
      unsigned char* it = p + last;
      put_u32(it, left);
      put_u32(it + 4, recno);
      std::memcpy(it + 8, k, static_cast<size_t>(ksz));
      put_u16(p, static_cast<uint32_t>(n + 1));
      return;
    }
    std::memmove(p + 2 + 2 * (i + 1), p + 2 + 2 * i, static_cast<size_t>(2 * (n + 1 - i)));
    put_u16(p + 2 + 2 * i, static_cast<uint32_t>(free_slot));
    unsigned char* it = p + free_slot;
    put_u32(it, left);
    put_u32(it + 4, recno);
    std::memcpy(it + 8, k, static_cast<size_t>(ksz));
    put_u16(p, static_cast<uint32_t>(n + 1));
  }
  void remove_at(unsigned char* p, int i) const {
    int n = count(p);
    int s = slot(p, i);
    std::memmove(p + 2 + 2 * i, p + 2 + 2 * (i + 1), static_cast<size_t>(2 * (n - i)));
    put_u16(p + 2 + 2 * n, static_cast<uint32_t>(s));
    put_u16(p, static_cast<uint32_t>(n - 1));
  }
};

// (key, recno) of an item against a target compared on the target key's length.
int compare(const unsigned char* key, uint32_t rec, std::string_view target, uint32_t trec) {
  int c = std::memcmp(key, target.data(), target.size());
  if (c != 0) return c;
  return rec < trec ? -1 : rec > trec ? 1 : 0;
}

}  // namespace

int ntx_max_items(int key_size) {
  return (kPage - 2) / (key_size + 8 + 2) - 1;
}

std::string key_bytes(const Value& v, int key_size, int decimals) {
  size_t size = static_cast<size_t>(key_size);
  std::string k;
  switch (v.type()) {
    case Type::kDate:
      k = v.date().dtos();
      break;
    case Type::kLogical:
      k = v.logical() ? "T" : "F";
      break;
    case Type::kNum: {
      double n = v.num();
      bool neg = n < 0;
      std::string t = str_number(std::fabs(n), key_size, decimals);
      if (t.find('*') != std::string::npos) {
        t.assign(size, '9');
        if (decimals > 0 && decimals <= key_size - 2) t[size - static_cast<size_t>(decimals) - 1] = '.';
      }
      for (char& c : t)
        if (c == ' ') c = '0';
      if (neg && t.find_first_of("123456789") != std::string::npos)
        for (char& c : t)
          if (c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
      return t;
    }
    case Type::kNil:
      break;
    default:
      k = v.str();
      break;
  }
  k.resize(size, ' ');
  return k;
}

// ---------------------------------------------------------------------------------------------------------
// Opening and the header

IndexFile::IndexFile(File f, size_t cache_pages)
    : file_(std::move(f)), capacity_(std::max<size_t>(cache_pages, 16)) {}

IndexFile::~IndexFile() {
  try {
    if (file_.is_open()) flush();
  } catch (const std::exception&) {
    // A failing write while closing cannot be reported; the index can be rebuilt from its key text.
  }
}

void IndexFile::fault(uint32_t off, const std::string& what) const {
  throw OpenError(path(), off ? "index page at " + std::to_string(off) + ": " + what : what);
}

std::shared_ptr<IndexFile> IndexFile::open(const std::filesystem::path& path, bool writable, Share share,
                                           size_t cache_pages) {
  std::shared_ptr<IndexFile> x(new IndexFile(File::open(path, writable, share), cache_pages));
  x->read_header();
  return x;
}

void IndexFile::read_header() {
  uint64_t size = file_.size();
  if (size % kPage != 0) fault(0, "file size " + std::to_string(size) + " is not a multiple of 1024");
  if (size < 2 * kPage) fault(0, "file is shorter than two pages");
  if (size / kPage > 0xFFFFFFFFull / kPage) fault(0, "file is too large for an index");
  pages_ = static_cast<uint32_t>(size / kPage);
  unsigned char h[kPage];
  file_.read_exact(h, kPage, 0, "the index header");
  signature_ = get_u16(h);
  if (signature_ != 6 && signature_ != 3) fault(0, "unknown signature " + std::to_string(signature_));
  disk_version_ = get_u16(h + 2);
  root_ = get_u32(h + 4);
  free_ = get_u32(h + 8);
  item_size_ = get_u16(h + 12);
  key_size_ = get_u16(h + 14);
  key_dec_ = get_u16(h + 16);
  max_items_ = get_u16(h + 18);
  half_ = get_u16(h + 20);
  if (key_size_ < 1) fault(0, "key size 0");
  if (item_size_ != key_size_ + 8)
    fault(0, "item size " + std::to_string(item_size_) + " is not key size " + std::to_string(key_size_) +
                 " + 8");
  if (max_items_ < 2 || 2 + 2 * (max_items_ + 1) + (max_items_ + 1) * item_size_ > kPage)
    fault(0, "maximum of " + std::to_string(max_items_) + " items does not fit a page");
  if (half_ < 1 || half_ > max_items_ / 2)
    fault(0, "half page " + std::to_string(half_) + " is out of range");
  if (key_dec_ >= key_size_ && key_dec_ != 0) fault(0, "key decimals exceed the key size");
  if (h[278] > 1) fault(0, "unique flag is " + std::to_string(h[278]) + ", not 0 or 1");
  unique_ = h[278] == 1;
  size_t tl = 0;
  while (tl < 256 && h[22 + tl] != 0) ++tl;
  key_text_.assign(reinterpret_cast<const char*>(h + 22), tl);
  auto bad_page = [&](uint32_t off) { return off % kPage != 0 || off < kPage || off / kPage >= pages_; };
  if (bad_page(root_)) fault(0, "root page offset " + std::to_string(root_) + " is outside the file");
  if (free_ != 0 && bad_page(free_))
    fault(0, "free page offset " + std::to_string(free_) + " is outside the file");
  check_free_chain();
  // The height comes from the leftmost path; every other descent must meet a leaf at the same depth.
  uint32_t off = root_;
  for (size_t depth = 0;; ++depth) {
    if (depth >= kMaxDepth) fault(off, "tree is deeper than any index can be");
    Frame* f = frame(off);
    validate(off, f->d, depth);
    f->checked = true;
    if (Layout::leaf(f->d)) {
      height_ = depth + 1;
      break;
    }
    off = Layout::child(f->d, 0);
  }
  trim();
}

void IndexFile::check_free_chain() {
  uint32_t off = free_;
  for (uint32_t steps = 0; off != 0; ++steps) {
    if (steps >= pages_) fault(0, "free page chain runs in a loop");
    unsigned char b[4];
    file_.read_exact(b, 4, off, "the free page chain");
    uint32_t next = get_u32(b);
    if (next != 0 && (next % kPage != 0 || next < kPage || next / kPage >= pages_))
      fault(off, "free page chain points outside the file");
    off = next;
  }
}

void IndexFile::write_header() {
  unsigned char h[kPage] = {};
  put_u16(h, signature_);
  put_u16(h + 2, disk_version_);
  put_u32(h + 4, root_);
  put_u32(h + 8, free_);
  put_u16(h + 12, static_cast<uint32_t>(item_size_));
  put_u16(h + 14, static_cast<uint32_t>(key_size_));
  put_u16(h + 16, static_cast<uint32_t>(key_dec_));
  put_u16(h + 18, static_cast<uint32_t>(max_items_));
  put_u16(h + 20, static_cast<uint32_t>(half_));
  std::memcpy(h + 22, key_text_.data(), std::min<size_t>(key_text_.size(), 255));
  h[278] = unique_ ? 1 : 0;
  file_.write_at(h, kPage, 0);
  header_dirty_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// The page cache: pages are loaded on first use and written back when evicted or flushed. Eviction only
// happens between operations (trim), so page pointers stay valid for the length of one operation.

IndexFile::Frame* IndexFile::frame(uint32_t off) {
  size_t idx = off / kPage;
  if (idx < table_.size() && table_[idx]) {
    table_[idx]->ref = true;
    return table_[idx];
  }
  if (idx >= table_.size()) table_.resize(std::max<size_t>(idx + 1, pages_), nullptr);
  Frame* f;
  if (!spare_.empty()) {
    f = spare_.back();
    spare_.pop_back();
  } else {
    frames_.push_back(std::make_unique<Frame>());
    f = frames_.back().get();
  }
  if (!file_.mapped() && ++misses_ == 64) file_.map_for_reading();
  size_t got = file_.read_at(f->d, kPage, off);
  if (got < kPage) std::memset(f->d + got, 0, kPage - got);
  f->off = off;
  f->dirty = false;
  f->ref = true;
  f->checked = false;
  table_[idx] = f;
  ++cached_;
  return f;
}

void IndexFile::write_frame(Frame& f) {
  file_.write_at(f.d, kPage, f.off);
  f.dirty = false;
}

void IndexFile::trim() {
  while (cached_ > capacity_) {
    if (hand_ >= frames_.size()) hand_ = 0;
    Frame* f = frames_[hand_++].get();
    if (f->off == 0) continue;
    if (f->ref) {
      f->ref = false;
      continue;
    }
    if (f->dirty) write_frame(*f);
    table_[f->off / kPage] = nullptr;
    --cached_;
    f->off = 0;
    spare_.push_back(f);
  }
}

void IndexFile::validate(uint32_t off, const unsigned char* d, size_t depth) const {
  Layout L{max_items_, item_size_, key_size_};
  int n = Layout::count(d);
  if (n > max_items_) fault(off, "holds " + std::to_string(n) + " items, more than the maximum");
  // Two items overlap when their offsets, in order, are closer than an item. Offsets that rise by an item
  // or more from slot to slot (a page filled in order) are in order already; others are put in order by
  // marking them in a bitmap of the page's bytes (a mark made twice is an overlap too).
  bool rising = true;
  for (int i = 0, last = -kPage; i <= max_items_; ++i) {
    const int s = Layout::slot(d, i);
    if (s < L.base() || s + item_size_ > kPage)
      fault(off, "item offset " + std::to_string(s) + " is outside the page");
    rising = rising && s - last >= item_size_;
    last = s;
  }
  bool overlap = false;
  if (!rising) {
    uint64_t marks[kPage / 64] = {};
    for (int i = 0; i <= max_items_; ++i) {
      const int s = Layout::slot(d, i);
      const uint64_t bit = uint64_t{1} << (s % 64);
      overlap |= (marks[s / 64] & bit) != 0;
      marks[s / 64] |= bit;
    }
    int last = -kPage;
    for (int w = 0; w < kPage / 64 && !overlap; ++w) {
      for (uint64_t m = marks[w]; m != 0 && !overlap; m &= m - 1) {
        const int s = w * 64 + std::countr_zero(m);
        overlap = s - last < item_size_;
        last = s;
      }
    }
  }
  if (overlap) fault(off, "items overlap");
  bool leaf = Layout::leaf(d);
  if (leaf) {
    for (int i = 0; i < n; ++i)
      if (Layout::child(d, i) != 0) fault(off, "mixes leaf and branch items");
    if (n == 0 && depth > 0) fault(off, "is an empty page below the root");
  } else {
    if (n == 0) fault(off, "is an empty branch page");
    for (int i = 0; i <= n; ++i) {
      uint32_t c = Layout::child(d, i);
      if (c == 0) fault(off, "mixes leaf and branch items");
      if (c % kPage != 0 || c / kPage >= pages_ || c == off)
        fault(off, "child page offset is outside the file");
    }
  }
}

unsigned char* IndexFile::tree_page(uint32_t off, size_t depth) {
  if (off % kPage != 0 || off < kPage || off / kPage >= pages_) fault(off, "page offset is outside the file");
  Frame* f = frame(off);
  if (!f->checked) {
    validate(off, f->d, depth);
    f->checked = true;
  }
  bool leaf = Layout::leaf(f->d);
  if (leaf != (depth + 1 == height_) || depth >= height_) fault(off, "leaves are not all at the same depth");
  return f->d;
}

const unsigned char* IndexFile::read_tree_page(uint32_t off, size_t depth, bool& cached) {
  const size_t idx = off / kPage;
  const auto* d = reinterpret_cast<const unsigned char*>(file_.mapped_bytes(off, kPage));
  cached = d == nullptr || off % kPage != 0 || off < kPage || idx >= pages_ ||
           (idx < table_.size() && table_[idx] != nullptr);
  if (cached) return tree_page(off, depth);
  return mapped_tree_page(off, depth, d);
}

// The checks of tree_page for a page at `d`, where the mapping holds it.
const unsigned char* IndexFile::mapped_tree_page(uint32_t off, size_t depth, const unsigned char* d) const {
  // Every line of the page asked for at once: the checks below read all of it, in no line's order. The
  // next page too, which a walk over a tree built in key order reads next.
  const bool next = file_.mapped_bytes(off + kPage, kPage) != nullptr;
  for (int i = 0; i < (next ? 2 * kPage : kPage); i += 64) __builtin_prefetch(d + i);
  validate(off, d, depth);
  if (Layout::leaf(d) != (depth + 1 == height_) || depth >= height_)
    fault(off, "leaves are not all at the same depth");
  return d;
}

unsigned char* IndexFile::dirty_page(uint32_t off) {
  Frame* f = frame(off);
  f->dirty = true;
  f->checked = true;
  return f->d;
}

uint32_t IndexFile::alloc_page() {
  Layout L{max_items_, item_size_, key_size_};
  uint32_t off;
  Frame* f;
  if (free_ != 0) {
    off = free_;
    f = frame(off);
    uint32_t next = get_u32(f->d);
    if (next != 0 && (next % kPage != 0 || next < kPage || next / kPage >= pages_ || next == off))
      fault(off, "free page chain points outside the file");
    free_ = next;
  } else {
    if (pages_ == 0xFFFFFFFFu / kPage) fault(0, "index file is full");
    off = pages_ * static_cast<uint32_t>(kPage);
    ++pages_;
    f = frame(off);
  }
  L.init(f->d);
  f->dirty = true;
  f->checked = true;
  header_dirty_ = true;
  return off;
}

void IndexFile::free_page(uint32_t off) {
  Frame* f = frame(off);
  std::memset(f->d, 0, kPage);
  put_u32(f->d, free_);
  free_ = off;
  f->dirty = true;
  f->checked = false;
  header_dirty_ = true;
}

void IndexFile::flush() {
  std::vector<Frame*> dirty;
  for (auto& f : frames_)
    if (f->off != 0 && f->dirty) dirty.push_back(f.get());
  std::sort(dirty.begin(), dirty.end(), [](const Frame* a, const Frame* b) { return a->off < b->off; });
  // Neighbouring pages (those of an index that grew at its end) go to the file in one write.
  constexpr size_t kRun = 64;
  std::vector<unsigned char> run;
  for (size_t i = 0; i < dirty.size();) {
    size_t j = i + 1;
    while (j < dirty.size() && j - i < kRun && dirty[j]->off == dirty[j - 1]->off + kPage) ++j;
    if (j - i == 1) {
      write_frame(*dirty[i]);
    } else {
      run.resize((j - i) * kPage);
      for (size_t k = i; k < j; ++k) std::memcpy(run.data() + (k - i) * kPage, dirty[k]->d, kPage);
      file_.write_at(run.data(), run.size(), dirty[i]->off);
      for (size_t k = i; k < j; ++k) dirty[k]->dirty = false;
    }
    i = j;
  }
  if (header_dirty_) write_header();
}

void IndexFile::refresh() {
  flush();
  for (auto& f : frames_) {
    if (f->off == 0) continue;
    table_[f->off / kPage] = nullptr;
    f->off = 0;
    spare_.push_back(f.get());
  }
  cached_ = 0;
  hand_ = 0;
  read_header();
  changed();
}

void IndexFile::sync() {
  flush();
  file_.sync();
}

void IndexFile::adopt(IndexFile&& o) {
  file_ = std::move(o.file_);
  key_text_ = std::move(o.key_text_);
  key_size_ = o.key_size_;
  key_dec_ = o.key_dec_;
  item_size_ = o.item_size_;
  max_items_ = o.max_items_;
  half_ = o.half_;
  unique_ = o.unique_;
  signature_ = o.signature_;
  disk_version_ = o.disk_version_;
  root_ = o.root_;
  free_ = o.free_;
  pages_ = o.pages_;
  height_ = o.height_;
  header_dirty_ = o.header_dirty_;
  table_ = std::move(o.table_);
  cached_ = o.cached_;
  frames_ = std::move(o.frames_);
  spare_ = std::move(o.spare_);
  hand_ = 0;
  misses_ = 0;
  o.table_.clear();
  o.frames_.clear();
  o.cached_ = 0;
  ++version_;
}

// ---------------------------------------------------------------------------------------------------------
// Cursors

bool IndexFile::descend_left(Cursor& c, uint32_t off) {
  for (;;) {
    unsigned char* p = tree_page(off, c.path.size());
    c.path.push_back({off, 0});
    if (Layout::leaf(p)) return Layout::count(p) > 0;
    off = Layout::child(p, 0);
  }
}

bool IndexFile::descend_right(Cursor& c, uint32_t off) {
  for (;;) {
    unsigned char* p = tree_page(off, c.path.size());
    int n = Layout::count(p);
    if (Layout::leaf(p)) {
      c.path.push_back({off, static_cast<uint16_t>(n > 0 ? n - 1 : 0)});
      return n > 0;
    }
    c.path.push_back({off, static_cast<uint16_t>(n)});
    off = Layout::child(p, n);
  }
}

bool IndexFile::first(Cursor& c) {
  c.path.clear();
  bool ok = descend_left(c, root_);
  c.version = ok ? version_ : ~0ull;
  trim();
  return ok;
}

bool IndexFile::last(Cursor& c) {
  c.path.clear();
  bool ok = descend_right(c, root_);
  c.version = ok ? version_ : ~0ull;
  trim();
  return ok;
}

// From a leaf whose items are used up: climbs to the first ancestor with an item after the child taken.
bool IndexFile::climb_next(Cursor& c) {
  c.path.pop_back();
  while (!c.path.empty()) {
    Cursor::Step& t = c.path.back();
    unsigned char* p = tree_page(t.page, c.path.size() - 1);
    if (t.idx < Layout::count(p)) return true;
    c.path.pop_back();
  }
  return false;
}

bool IndexFile::next(Cursor& c) {
  if (!valid(c)) return false;
  Cursor::Step& t = c.path.back();
  unsigned char* p = tree_page(t.page, c.path.size() - 1);
  bool ok;
  if (Layout::leaf(p)) {
    if (t.idx + 1 < Layout::count(p)) {
      ++t.idx;
      ok = true;
    } else {
      ok = climb_next(c);
    }
  } else {
    ++t.idx;
    ok = descend_left(c, Layout::child(p, t.idx));
  }
  if (!ok) c.version = ~0ull;
  trim();
  return ok;
}

bool IndexFile::prev(Cursor& c) {
  if (!valid(c)) return false;
  Cursor::Step& t = c.path.back();
  unsigned char* p = tree_page(t.page, c.path.size() - 1);
  bool ok = false;
  if (Layout::leaf(p)) {
    if (t.idx > 0) {
      --t.idx;
      ok = true;
    } else {
      c.path.pop_back();
      while (!c.path.empty()) {
        Cursor::Step& u = c.path.back();
        if (u.idx > 0) {
          --u.idx;
          ok = true;
          break;
        }
        c.path.pop_back();
      }
    }
  } else {
    ok = descend_right(c, Layout::child(p, t.idx));
  }
  if (!ok) c.version = ~0ull;
  trim();
  return ok;
}

int IndexFile::lower_bound(const unsigned char* p, std::string_view key, uint32_t recno) const {
  int lo = 0, hi = Layout::count(p);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compare(Layout::key(p, mid), Layout::rec(p, mid), key, recno) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool IndexFile::seek(Cursor& c, std::string_view key, uint32_t recno) {
  if (key.size() > static_cast<size_t>(key_size_)) key = key.substr(0, static_cast<size_t>(key_size_));
  c.path.clear();
  uint32_t off = root_;
  bool ok;
  for (;;) {
    prefetch(off);
    unsigned char* p = tree_page(off, c.path.size());
    int i = lower_bound(p, key, recno);
    c.path.push_back({off, static_cast<uint16_t>(i)});
    if (Layout::leaf(p)) {
      ok = i < Layout::count(p) || climb_next(c);
      break;
    }
    off = Layout::child(p, i);
  }
  c.version = ok ? version_ : ~0ull;
  trim();
  return ok;
}

uint32_t IndexFile::recno(const Cursor& c) {
  const Cursor::Step& t = c.path.back();
  return Layout::rec(frame(t.page)->d, t.idx);
}

std::string_view IndexFile::key(const Cursor& c) {
  const Cursor::Step& t = c.path.back();
  return std::string_view(reinterpret_cast<const char*>(Layout::key(frame(t.page)->d, t.idx)),
                          static_cast<size_t>(key_size_));
}

// ---------------------------------------------------------------------------------------------------------
// Changes

bool IndexFile::insert(std::string_view key, uint32_t recno) {
  if (key.size() != static_cast<size_t>(key_size_)) throw Error(path().string() + ": key of the wrong size");
  Cursor& c = scratch_;
  if (unique_ && seek(c, key, 0) && std::memcmp(this->key(c).data(), key.data(), key.size()) == 0)
    return false;
  c.path.clear();
  uint32_t off = root_;
  // Entries added in key order (records appended in the order of the key) each go after every item of
  // the pages they pass: while they do, each page is asked first whether its last item is below the entry.
  const bool after_last = appending_;
  appending_ = true;
  for (;;) {
    prefetch(off);
    unsigned char* p = tree_page(off, c.path.size());
    const int n = Layout::count(p);
    int i;
    if (after_last && n > 0 && compare(Layout::key(p, n - 1), Layout::rec(p, n - 1), key, recno) < 0) {
      i = n;
    } else {
      i = lower_bound(p, key, recno);
      appending_ = appending_ && i == n;
    }
    if (i < n && compare(Layout::key(p, i), Layout::rec(p, i), key, recno) == 0) {
      trim();
      return false;
    }
    c.path.push_back({off, static_cast<uint16_t>(i)});
    if (Layout::leaf(p)) break;
    off = Layout::child(p, i);
  }
  insert_up(c, c.path.size() - 1, c.path.back().idx, 0, key, recno, 0);
  changed();
  ++disk_version_;
  header_dirty_ = true;
  trim();
  return true;
}

// Puts (left, key, recno) at `pos` of the page at path[level], with `right` as the child after it; a full
// page splits around its middle item, which moves up.
void IndexFile::insert_up(Cursor& c, size_t level, int pos, uint32_t left, std::string_view key,
                          uint32_t recno, uint32_t right) {
  Layout L{max_items_, item_size_, key_size_};
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  uint32_t off = c.path[level].page;
  unsigned char* p = dirty_page(off);
  int n = Layout::count(p);
  if (n < max_items_) {
    L.insert_at(p, pos, left, recno, k);
    if (right) Layout::set_child(p, pos + 1, right);
    return;
  }
  // Gather the max + 1 items in order, then deal them out to this page and a new right sibling.
  struct Item {
    uint32_t child;
    uint32_t rec;
    const unsigned char* key;
  };
  std::vector<Item> items;
  items.reserve(static_cast<size_t>(n) + 1);
  std::string keep(static_cast<size_t>(kPage), '\0');
  std::memcpy(keep.data(), p, kPage);
  const auto* old = reinterpret_cast<const unsigned char*>(keep.data());
  for (int i = 0; i < n; ++i)
    items.push_back({Layout::child(old, i), Layout::rec(old, i), Layout::key(old, i)});
  uint32_t rightmost = Layout::child(old, n);
  items.insert(items.begin() + pos, Item{left, recno, k});
  if (static_cast<size_t>(pos) + 1 < items.size())
    items[static_cast<size_t>(pos) + 1].child = right;
  else
    rightmost = right;
  size_t mid = items.size() / 2;
  uint32_t roff = alloc_page();
  unsigned char* rp = dirty_page(roff);
  p = dirty_page(off);
  L.init(p);
  for (size_t i = 0; i < mid; ++i)
    L.insert_at(p, static_cast<int>(i), items[i].child, items[i].rec, items[i].key);
  Layout::set_child(p, static_cast<int>(mid), items[mid].child);
  for (size_t i = mid + 1; i < items.size(); ++i)
    L.insert_at(rp, static_cast<int>(i - mid - 1), items[i].child, items[i].rec, items[i].key);
  Layout::set_child(rp, static_cast<int>(items.size() - mid - 1), rightmost);
  std::string up(reinterpret_cast<const char*>(items[mid].key), static_cast<size_t>(key_size_));
  uint32_t up_rec = items[mid].rec;
  if (level == 0) {
    uint32_t nroot = alloc_page();
    unsigned char* np = dirty_page(nroot);
    L.insert_at(np, 0, off, up_rec, reinterpret_cast<const unsigned char*>(up.data()));
    Layout::set_child(np, 1, roff);
    root_ = nroot;
    ++height_;
    header_dirty_ = true;
    return;
  }
  insert_up(c, level - 1, c.path[level - 1].idx, off, up, up_rec, roff);
}

bool IndexFile::remove(std::string_view key, uint32_t recno) {
  if (key.size() != static_cast<size_t>(key_size_)) throw Error(path().string() + ": key of the wrong size");
  Layout L{max_items_, item_size_, key_size_};
  Cursor& c = scratch_;
  c.path.clear();
  uint32_t off = root_;
  int found = -1;
  for (;;) {
    prefetch(off);
    unsigned char* p = tree_page(off, c.path.size());
    int i = lower_bound(p, key, recno);
    c.path.push_back({off, static_cast<uint16_t>(i)});
    if (i < Layout::count(p) && compare(Layout::key(p, i), Layout::rec(p, i), key, recno) == 0) {
      found = i;
      break;
    }
    if (Layout::leaf(p)) {
      trim();
      return false;
    }
    off = Layout::child(p, i);
  }
  unsigned char* p = dirty_page(off);
  if (Layout::leaf(p)) {
    L.remove_at(p, found);
  } else {
    // A branch entry gives way to its predecessor, the last entry of its left subtree, taken from a leaf.
    size_t level = c.path.size() - 1;
    descend_right(c, Layout::child(p, found));
    Cursor::Step& leaf = c.path.back();
    unsigned char* lp = dirty_page(leaf.page);
    p = dirty_page(c.path[level].page);
    L.set_entry(p, found, Layout::rec(lp, leaf.idx), Layout::key(lp, leaf.idx));
    L.remove_at(lp, leaf.idx);
  }
  fix_underflow(c, c.path.size() - 1);
  changed();
  ++disk_version_;
  header_dirty_ = true;
  trim();
  return true;
}

// Restores the minimum fill of the page at path[level] and above: borrow from a sibling through the parent,
// or merge with one and take the separator down.
void IndexFile::fix_underflow(Cursor& c, size_t level) {
  Layout L{max_items_, item_size_, key_size_};
  for (; level > 0; --level) {
    uint32_t poff = c.path[level].page;
    unsigned char* p = dirty_page(poff);
    if (Layout::count(p) >= half_) return;
    uint32_t qoff = c.path[level - 1].page;
    unsigned char* q = dirty_page(qoff);
    int ci = c.path[level - 1].idx;
    int nq = Layout::count(q);
    uint32_t soff = ci > 0 ? Layout::child(q, ci - 1) : 0;
    uint32_t roff = ci < nq ? Layout::child(q, ci + 1) : 0;
    if (soff) {
      tree_page(soff, level);
      unsigned char* s = dirty_page(soff);
      int ns = Layout::count(s);
      if (ns > half_) {  // rotate right: the separator comes down to p, s's last entry goes up
        p = dirty_page(poff);
        q = dirty_page(qoff);
        L.insert_at(p, 0, Layout::child(s, ns), Layout::rec(q, ci - 1), Layout::key(q, ci - 1));
        L.set_entry(q, ci - 1, Layout::rec(s, ns - 1), Layout::key(s, ns - 1));
        uint32_t ch = Layout::child(s, ns - 1);
        L.remove_at(s, ns - 1);
        Layout::set_child(s, ns - 1, ch);
        return;
      }
    }
    if (roff) {
      tree_page(roff, level);
      unsigned char* r = dirty_page(roff);
      if (Layout::count(r) > half_) {  // rotate left
        p = dirty_page(poff);
        q = dirty_page(qoff);
        int np = Layout::count(p);
        L.insert_at(p, np, Layout::child(p, np), Layout::rec(q, ci), Layout::key(q, ci));
        Layout::set_child(p, np + 1, Layout::child(r, 0));
        L.set_entry(q, ci, Layout::rec(r, 0), Layout::key(r, 0));
        L.remove_at(r, 0);
        return;
      }
    }
    // Merge a with the separator and b into a; b is freed.
    int k = soff ? ci - 1 : ci;
    uint32_t aoff = soff ? soff : poff;
    uint32_t boff = soff ? poff : roff;
    unsigned char* a = dirty_page(aoff);
    unsigned char* b = dirty_page(boff);
    q = dirty_page(qoff);
    int na = Layout::count(a);
    int nb = Layout::count(b);
    L.insert_at(a, na, Layout::child(a, na), Layout::rec(q, k), Layout::key(q, k));
    for (int j = 0; j < nb; ++j)
      L.insert_at(a, na + 1 + j, Layout::child(b, j), Layout::rec(b, j), Layout::key(b, j));
    Layout::set_child(a, na + 1 + nb, Layout::child(b, nb));
    L.remove_at(q, k);
    Layout::set_child(q, k, aoff);
    free_page(boff);
  }
  unsigned char* r = dirty_page(root_);
  if (Layout::count(r) == 0 && !Layout::leaf(r)) {
    uint32_t old = root_;
    root_ = Layout::child(r, 0);
    --height_;
    free_page(old);
    header_dirty_ = true;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Integrity

uint64_t IndexFile::check(unsigned threads) {
  uint64_t n = 0;
  if (threads > 1 && check_in_parallel(threads, n)) return n;
  Walk w;
  w.seen.assign(pages_, false);
  n = check_page(root_, 0, w);
  check_free_pages(w.seen);
  trim();
  return n;
}

void IndexFile::check_free_pages(std::vector<bool>& seen) {
  uint32_t off = free_;
  while (off != 0) {
    if (seen[off / kPage]) fault(off, "free page is also in the tree or the free chain loops");
    seen[off / kPage] = true;
    off = get_u32(frame(off)->d);
  }
}

// The walk of check() with the subtrees below the top levels of the tree walked side by side. The top levels
// are walked first, in key order, into a list of what the walk meets there: their keys, and the subtrees
// between them. Runs of that list are then walked on threads of their own, each from the key before it (the
// entry the walk in one go meets last before it), and the pages they reached are put together in order, so
// that every check of the walk in one go is made. False, to walk in one go, where that is not worth it or a
// fault was found (the walk in one go throws the first).
bool IndexFile::check_in_parallel(unsigned threads, uint64_t& entries) {
  // Pages read where the mapping holds them are the file's: no page may hold a change not written.
  if (height_ < 2 || pages_ < 64) return false;
  for (const auto& f : frames_)
    if (f->off != 0 && f->dirty) return false;
  file_.map_for_reading();
  if (file_.mapped_bytes(0, static_cast<size_t>(pages_) * kPage) == nullptr) return false;
  const size_t ks = static_cast<size_t>(key_size_);
  const auto page_at = [&](uint32_t off) {
    return reinterpret_cast<const unsigned char*>(file_.mapped_bytes(off, kPage));
  };
  // The top levels: down to the first one of some pages per thread, above the leaves.
  size_t split = 1;
  for (uint64_t below = static_cast<uint64_t>(Layout::count(page_at(root_))) + 1;
       below < 8ull * threads && split + 1 < height_; ++split)
    below *= static_cast<uint64_t>(half_) + 1;
  struct Met {
    uint32_t page;
    int item;  // the page's key, or -1: the subtree of that page
  };
  std::vector<Met> met;
  std::vector<bool> seen(pages_, false);
  uint64_t total = 0;
  try {
    const auto top = [&](const auto& self, uint32_t off, size_t depth) -> void {
      const unsigned char* p = mapped_tree_page(off, depth, page_at(off));
      if (seen[off / kPage]) fault(off, "page is reached twice");
      seen[off / kPage] = true;
      const int n = Layout::count(p);
      if (depth > 0 && n < half_) fault(off, "holds fewer items than half a page");
      if (Layout::rec(p, n) != 0) fault(off, "the rightmost item holds a record number");
      for (int i = 0; i <= n; ++i) {
        const uint32_t child = Layout::child(p, i);
        if (depth + 1 == split)
          met.push_back({child, -1});
        else
          self(self, child, depth + 1);
        if (i < n) met.push_back({off, i});
      }
      total += static_cast<uint64_t>(n);
    };
    top(top, root_, 0);
  } catch (const OpenError&) {
    return false;
  }
  std::vector<size_t> subtrees;  // where `met` lists them
  for (size_t m = 0; m < met.size(); ++m)
    if (met[m].item < 0) subtrees.push_back(m);
  // The list cut into runs of about as many subtrees each, every run starting at a subtree: a run is walked
  // on its own from the key before it, if any (every subtree but the first has one), meeting its subtrees
  // and the keys between and after them in order.
  const size_t runs = std::min(subtrees.size(), 8 * static_cast<size_t>(threads));
  const auto run_start = [&](size_t r) {
    return r < runs ? subtrees[r * subtrees.size() / runs] : met.size();
  };
  struct Run {
    Walk w;
    uint64_t entries = 0;
    bool fault = false;
  };
  bool sound = true;
  parallel::ordered<Run>(
      runs, threads, 4 * static_cast<size_t>(threads),
      [&](size_t r) {
        Run run;
        Walk& w = run.w;
        w.apart = true;
        w.seen.assign(pages_, false);
        const auto key_of = [&](const Met& m) {
          return reinterpret_cast<const char*>(Layout::key(page_at(m.page), m.item));
        };
        const size_t from = run_start(r), to = run_start(r + 1);
        if (from > 0) {
          w.last_key.assign(key_of(met[from - 1]), ks);
          w.last_rec = Layout::rec(page_at(met[from - 1].page), met[from - 1].item);
          w.any = true;
        }
        try {
          for (size_t m = from; m < to; ++m) {
            if (met[m].item < 0) {
              run.entries += check_page(met[m].page, split, w);
              continue;
            }
            const char* k = key_of(met[m]);
            const uint32_t rec = Layout::rec(page_at(met[m].page), met[m].item);
            if (w.any) {
              const int cmp = std::memcmp(w.last_key.data(), k, ks);
              if (cmp > 0 || (cmp == 0 && (unique_ || w.last_rec >= rec)))
                fault(met[m].page, "keys are out of order");
            }
            w.last_key.assign(k, ks);
            w.last_rec = rec;
            w.any = true;
          }
        } catch (const OpenError&) {
          run.fault = true;
        }
        return run;
      },
      [&](size_t, Run& run) {
        if (run.fault) sound = false;
        for (uint32_t page : run.w.pages) {
          if (seen[page]) sound = false;
          seen[page] = true;
        }
        total += run.entries;
      });
  if (!sound) return false;
  check_free_pages(seen);
  trim();
  entries = total;
  return true;
}

uint64_t IndexFile::check_page(uint32_t off, size_t depth, Walk& w) {
  bool cached = false;
  const unsigned char* p =
      w.apart ? mapped_tree_page(off, depth,
                                 reinterpret_cast<const unsigned char*>(file_.mapped_bytes(off, kPage)))
              : read_tree_page(off, depth, cached);
  if (w.seen[off / kPage]) fault(off, "page is reached twice");
  w.seen[off / kPage] = true;
  if (w.apart) w.pages.push_back(off / kPage);
  int n = Layout::count(p);
  if (depth > 0 && n < half_) fault(off, "holds fewer items than half a page");
  bool leaf = Layout::leaf(p);
  if (!leaf && Layout::rec(p, n) != 0) fault(off, "the rightmost item holds a record number");
  uint64_t total = 0;
  // The key before item i when it is this page's (read in place; last_key holds it only from where a
  // child page was checked, and when this page is done).
  const char* before = nullptr;
  const size_t ks = static_cast<size_t>(key_size_);
  for (int i = 0; i <= n; ++i) {
    if (!leaf) {
      if (before != nullptr) w.last_key.assign(before, ks);
      before = nullptr;
      uint32_t child = Layout::child(p, i);
      total += check_page(child, depth + 1, w);
      // The pages below are done with: the cache keeps to its size through the walk instead of holding the
      // whole tree until the end (this page is read again should it have gone). A page read in the
      // mapping stays where it is.
      if (cached) {
        trim();
        p = tree_page(off, depth);
      }
    }
    if (i == n) break;
    const char* k = reinterpret_cast<const char*>(Layout::key(p, i));
    uint32_t r = Layout::rec(p, i);
    if (w.any) {
      int cmp = std::memcmp(before != nullptr ? before : w.last_key.data(), k, ks);
      if (cmp > 0 || (cmp == 0 && (unique_ || w.last_rec >= r))) fault(off, "keys are out of order");
    }
    before = k;
    w.last_rec = r;
    w.any = true;
    ++total;
  }
  if (before != nullptr) w.last_key.assign(before, ks);
  return total;
}

// ---------------------------------------------------------------------------------------------------------
// Bulk build

IndexFile::Builder::Builder(int key_size, int decimals, std::string key_text, bool unique)
    : key_size_(key_size), decimals_(decimals), key_text_(std::move(key_text)), unique_(unique) {
  if (key_size_ < 1 || key_size_ > kMaxKeySize)
    throw Error("index key of " + std::to_string(key_size_) + " bytes: keys are 1 to " +
                std::to_string(kMaxKeySize) + " bytes");
  if (key_text_.size() > 255) throw Error("index key text longer than 255 characters");
}

void IndexFile::Builder::add(std::string_view key, uint32_t recno) {
  size_t ks = static_cast<size_t>(key_size_);
  keys_.append(key.substr(0, ks));
  if (key.size() < ks) keys_.append(ks - key.size(), ' ');
  recnos_.push_back(recno);
}

namespace {

struct SortItem {
  uint64_t prefix;
  uint32_t rec;
  uint32_t idx;
};

uint64_t big_endian_prefix(const char* k, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | (i < n ? static_cast<unsigned char>(k[i]) : 0);
  return v;
}

}  // namespace

std::shared_ptr<IndexFile> IndexFile::Builder::finish(const std::filesystem::path& target, Share share,
                                                      size_t cache_pages) {
  const size_t ks = static_cast<size_t>(key_size_);
  const size_t n_all = recnos_.size();
  std::vector<SortItem> order(n_all);
  for (size_t i = 0; i < n_all; ++i)
    order[i] = {big_endian_prefix(keys_.data() + i * ks, ks), recnos_[i], static_cast<uint32_t>(i)};
  const char* kd = keys_.data();
  const auto before = [&](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (ks > 8) {
      int c = std::memcmp(kd + a.idx * ks + 8, kd + b.idx * ks + 8, ks - 8);
      if (c != 0) return c < 0;
    }
    return a.rec < b.rec;
  };
  // Records mostly stand in the order of the key (appended in it): one pass tells.
  if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
  if (unique_) {
    auto same_key = [&](const SortItem& a, const SortItem& b) {
      return a.prefix == b.prefix && std::memcmp(kd + a.idx * ks, kd + b.idx * ks, ks) == 0;
    };
    order.erase(std::unique(order.begin(), order.end(), same_key), order.end());
  }

  const int max = ntx_max_items(key_size_);
  const Layout L{max, key_size_ + 8, key_size_};
  // Shape of the tree: at each level the fewest pages that hold the items, the items spread evenly; all but
  // one item per page boundary stay at the level, the others move up as separators.
  struct Level {
    uint64_t pages, items, done = 0;
    int n = 0;
    unsigned char page[kPage];
    int target() const { return static_cast<int>(items / pages + (done < items % pages ? 1 : 0)); }
  };
  std::vector<std::unique_ptr<Level>> levels;
  uint64_t n = order.size();
  for (;;) {
    uint64_t pages = (n + 1 + static_cast<uint64_t>(max)) / (static_cast<uint64_t>(max) + 1);
    if (pages == 0) pages = 1;
    auto lv = std::make_unique<Level>();
    lv->pages = pages;
    lv->items = n - (pages - 1);
    L.init(lv->page);
    levels.push_back(std::move(lv));
    if (pages == 1) break;
    n = pages - 1;
  }
  uint64_t total_pages = 1;
  for (auto& lv : levels) total_pages += lv->pages;
  if (total_pages > 0xFFFFFFFFull / kPage) throw Error(target.string() + ": index too large");

  File out = File::create_temp_beside(target);
  std::string buf;
  buf.reserve(1 << 20);
  uint32_t next_off = kPage;
  uint64_t written_to = kPage;
  auto emit = [&](Level& lv, uint32_t rightmost) {
    Layout::set_child(lv.page, lv.n, rightmost);
    buf.append(reinterpret_cast<const char*>(lv.page), kPage);
    if (buf.size() >= (1 << 20)) {
      out.write_at(buf.data(), buf.size(), written_to);
      written_to += buf.size();
      buf.clear();
    }
    uint32_t off = next_off;
    next_off += kPage;
    ++lv.done;
    lv.n = 0;
    L.init(lv.page);
    return off;
  };
  for (const SortItem& it : order) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(kd + it.idx * ks);
    uint32_t left = 0;
    for (size_t lvl = 0;; ++lvl) {
      Level& lv = *levels[lvl];
      if (lv.n < lv.target()) {
        L.insert_at(lv.page, lv.n, left, it.rec, k);
        ++lv.n;
        break;
      }
      left = emit(lv, left);
    }
  }
  uint32_t child = 0;
  for (auto& lv : levels) child = emit(*lv, child);
  out.write_at(buf.data(), buf.size(), written_to);

  std::shared_ptr<IndexFile> x(new IndexFile(std::move(out), cache_pages));
  x->key_text_ = key_text_;
  x->key_size_ = key_size_;
  x->key_dec_ = decimals_;
  x->item_size_ = key_size_ + 8;
  x->max_items_ = max;
  x->half_ = max / 2;
  x->unique_ = unique_;
  x->root_ = child;
  x->free_ = 0;
  x->pages_ = next_off / kPage;
  x->height_ = levels.size();
  x->write_header();
  x->file_.replace(target);
  x->file_.set_share(share);
  return x;
}

}  // namespace kestrel::db
