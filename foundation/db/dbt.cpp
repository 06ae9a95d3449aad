// Memo files (.DBT, dBASE III): 512-byte blocks, block 0 the header with the next free block number; a memo
// starts at the beginning of a block and ends with 0x1A 0x1A.
#include "foundation/db/dbt.h"

#include <cstring>

#include "foundation/db/bytes.h"
#include "foundation/db/error.h"

namespace kestrel::db {

std::unique_ptr<MemoFile> MemoFile::open(const std::filesystem::path& path, bool writable, Share share) {
  return from_file(File::open(path, writable, share));
}

std::unique_ptr<MemoFile> MemoFile::from_file(File file) {
  std::unique_ptr<MemoFile> m(new MemoFile(std::move(file)));
  const std::filesystem::path& path = m->path();
  m->size_ = m->file_.size();
  if (m->size_ < kBlock) throw OpenError(path, "memo file is shorter than its header block");
  unsigned char head[4];
  m->file_.read_exact(head, 4, 0, "the memo header");
  m->next_free_ = get_u32(head);
  uint64_t blocks = (m->size_ + kBlock - 1) / kBlock;
  if (m->next_free_ == 0) throw OpenError(path, "memo header gives next free block 0");
  if (m->next_free_ > blocks + 1)
    throw OpenError(path, "memo header gives next free block " + std::to_string(m->next_free_) +
                              " past the end of the file (" + std::to_string(blocks) + " blocks)");
  return m;
}

void MemoFile::write_empty(File& file) {
  unsigned char head[kBlock] = {};
  put_u32(head, 1);
  head[16] = 0x03;
  file.write_at(head, kBlock, 0);
}

std::string MemoFile::read(uint32_t block) const {
  uint64_t start = static_cast<uint64_t>(block) * kBlock;
  if (block == 0 || start >= size_)
    throw OpenError(path(), "memo block " + std::to_string(block) + " lies past the end of the file");
  std::string text;
  char buf[4096];
  uint64_t pos = start;
  bool pending_1a = false;  // the previous chunk ended with a single 0x1A
  while (pos < size_) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, size_ - pos));
    size_t got = file_.read_at(buf, want, pos);
    if (got == 0) break;
    if (pending_1a) {
      if (buf[0] == 0x1A) {
        text.pop_back();
        return text;
      }
      pending_1a = false;
    }
    const void* hit = nullptr;
    for (size_t i = 0; i + 1 < got; ++i) {
      if (buf[i] == 0x1A && buf[i + 1] == 0x1A) {
        hit = buf + i;
        break;
      }
    }
    if (hit) {
      text.append(buf, static_cast<const char*>(hit) - buf);
      return text;
    }
    text.append(buf, got);
    pending_1a = buf[got - 1] == 0x1A;
    pos += got;
  }
  // Other writers may end the last memo of the file with a single 0x1A (perhaps padded with zeros).
  size_t end = text.find_last_not_of('\0');
  if (end != std::string::npos && text[end] == 0x1A) {
    text.resize(end);
    return text;
  }
  throw OpenError(path(), "memo at block " + std::to_string(block) + " has no end mark");
}

uint32_t MemoFile::append(std::string_view text) {
  if (text.find("\x1A\x1A") != std::string_view::npos)
    throw Error(path().string() + ": memo text holds the end mark 0x1A 0x1A");
  uint64_t end_blocks = (size_ + kBlock - 1) / kBlock;
  uint64_t first = std::max<uint64_t>(next_free_, end_blocks);
  uint64_t total = text.size() + 2;
  uint64_t nblocks = (total + kBlock - 1) / kBlock;
  if (first + nblocks > 0xFFFFFFFFull) throw OpenError(path(), "memo file is full");
  std::string out(static_cast<size_t>(nblocks * kBlock), '\0');
  std::memcpy(out.data(), text.data(), text.size());
  out[text.size()] = 0x1A;
  out[text.size() + 1] = 0x1A;
  file_.write_at(out.data(), out.size(), first * kBlock);
  next_free_ = static_cast<uint32_t>(first + nblocks);
  size_ = std::max<uint64_t>(size_, static_cast<uint64_t>(next_free_) * kBlock);
  unsigned char head[4];
  put_u32(head, next_free_);
  file_.write_at(head, 4, 0);
  return static_cast<uint32_t>(first);
}

}  // namespace kestrel::db
