// Table files (.DBF, dBASE III, version 0x03 or 0x83 with a .DBT memo file): header, field descriptors,
// fixed-length records with a delete flag, 0x1A after the last record.
#include "foundation/db/dbf.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>

#include "foundation/db/bytes.h"
#include "foundation/db/error.h"
#include "foundation/db/paths.h"

namespace kestrel::db {
namespace {

// Turns table files into records and field values and back. Opening a table checks its header and
// fixes every width and offset, so a record's place is plain arithmetic afterwards: header length
// plus (record number - 1) times record length. Changes to stored records gather in the read-ahead
// window and appended ones in a buffer of their own; write_pending() sends both to the file, and
// appended records go out before the count that covers them. A new table is built by DbfWriter in
// temporary files that commit() renames over the target. Decoding and encoding fields is left to
// free functions that work on a record's bytes.
constexpr unsigned char kEof = 0x1A;

// The year is kept in one byte as years since 1900, clamped to 0 to 255: 2024 is written as 124.
// An empty date becomes year byte 0 with month and day 1.
void put_date(unsigned char* p, Date d) {
  int y = d.empty() ? 0 : d.year() - 1900;
  p[0] = static_cast<unsigned char>(std::clamp(y, 0, 255));
  p[1] = static_cast<unsigned char>(d.empty() ? 1 : d.month());
  p[2] = static_cast<unsigned char>(d.empty() ? 1 : d.day());
}

// Needs fields that checked_fields() has passed, since offsets and widths are copied as they
// stand. DbfWriter calls it twice, with count 0 to take up the header's space and at commit with
// the real count.
std::string header_bytes(const std::vector<FieldDef>& fields, uint32_t count, Date today) {
  bool memo = std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
  int rl = 1;
  for (const FieldDef& f : fields) rl += f.len;
  // 32 bytes of fixed header, 32 for each field and one for the end mark: three fields give 129.
  size_t hl = 32 * fields.size() + 33;
  std::string h(hl, '\0');
  auto* p = reinterpret_cast<unsigned char*>(h.data());
  p[0] = memo ? 0x83 : 0x03;
  put_date(p + 1, today);
  put_u32(p + 4, count);
  put_u16(p + 8, static_cast<uint16_t>(hl));
  put_u16(p + 10, static_cast<uint16_t>(rl));
  p[29] = 0x01;
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = p + 32 + 32 * i;
    const FieldDef& f = fields[i];
    // At most 10 of the 11 name bytes are filled, so the last one keeps its zero from the string's
    // fill. load() finds the name's length by that zero.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = static_cast<unsigned char>(f.type);
    put_u32(d + 12, static_cast<uint32_t>(f.offset));
    d[16] = static_cast<unsigned char>(f.len);
    d[17] = static_cast<unsigned char>(f.dec);
  }
  p[hl - 1] = 0x0D;
  return h;
}

bool valid_name_char(char c, bool first) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '_');
}

// Numbers as fields hold them: blanks, an optional sign, digits and a point. Anything else reads as far as
// it is a number.
double parse_number(std::string_view t) {
  // For " -12.50" the blank is skipped, the sign sets `neg`, `whole` becomes 12, `frac` 50 and
  // `scale` 100, and the result is -(12 + 0.5). Blanks alone pass every step and give 0.
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  int64_t whole = 0;
  int digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 18)
    whole = whole * 10 + (t[i++] - '0'), ++digits;
  double v = static_cast<double>(whole);
  if (i < t.size() && t[i] == '.') {
    ++i;
    int64_t frac = 0;
    int64_t scale = 1;
    // The decimals are gathered as an integer and divided once, which rounds once instead of at
    // each digit. The limit on `scale` keeps both integers within 64 bits; decimals after the
    // eighteenth are dropped.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && scale < 1000000000000000000ll)
      frac = frac * 10 + (t[i++] - '0'), scale *= 10;
    v += static_cast<double>(frac) / static_cast<double>(scale);
  }
  return neg ? -v : v;
}

// Blanks may only come before the digits: "        12" gives 12, while "12        " throws. A
// field of blanks gives 0, which decode_field() takes as no memo.
uint32_t memo_block(const FieldDef& f, std::string_view raw, const MemoFile* memo) {
  uint64_t block = 0;
  bool any = false;
  for (char c : raw) {
    if (c == ' ' && !any) continue;
    // Testing `block` before it is multiplied keeps the product far inside 64 bits, however long
    // the field is. The test after the loop catches a last digit that goes past 32 bits.
    if (c < '0' || c > '9' || block > 0xFFFFFFFFull) {
      std::filesystem::path p = memo ? memo->path() : std::filesystem::path("memo");
      throw OpenError(p, "memo field " + f.name + " holds \"" + std::string(raw) + "\", not a block number");
    }
    block = block * 10 + static_cast<uint64_t>(c - '0');
    any = true;
  }
  if (block > 0xFFFFFFFFull) throw OpenError(memo ? memo->path() : "memo", "memo block number too large");
  return static_cast<uint32_t>(block);
}

}  // namespace

double FieldRef::number() const {
  return parse_number(bytes);
}

// Cannot recurse more than once, since kind_of() never returns kUnset. The kind is worked out
// without the field's offset, so a text under 8 bytes is tested as kText and no byte before the
// field is read.
bool FieldRef::other_empty(const FieldDef& def, const char* p, size_t n, const MemoFile* memo) {
  const std::string_view bytes(p, n);
  if (def.kind == FieldKind::kUnset) {
    FieldDef known = def;
    known.kind = kind_of(def.type, n);
    return FieldRef{&known, bytes, memo}.is_empty();
  }
  // A number is empty by its value, so "0.00" counts as empty just as blanks do. A memo with a
  // block number has to be read from the memo file to be told, and that can throw.
  return def.type == 'N' ? parse_number(bytes) == 0.0 : decode_field(def, bytes, memo).is_empty();
}

Value FieldRef::value() const {
  return decode_field(*def, bytes, memo);
}

Value decode_field(const FieldDef& f, std::string_view raw, const MemoFile* memo) {
  const FieldRef r{&f, raw, memo};
  switch (f.type) {
    case 'C':
      return Value::chr(std::string(raw));
    case 'N':
      return Value::num(r.number(), f.len, f.dec);
    case 'D':
      return Value::date(r.date());
    case 'L':
      return Value::logical(r.logical());
    case 'M': {
      uint32_t block = memo_block(f, raw, memo);
      // Tested before `memo` is needed, so a blank memo field decodes even when there is no memo
      // file.
      if (block == 0) return Value::memo("");
      if (!memo) throw OpenError("memo", "memo field " + f.name + " has no memo file");
      return Value::memo(memo->read(block));
    }
  }
  // Any other type letter gives a nil value, not an error.
  return Value();
}

// `out` must have room for the field's whole width; D writes 8 bytes and M 10 whatever `len` says,
// which holds because checked_fields() and load() accept no other widths for them. Every throw
// comes before the first byte is written, so a refused value leaves the field as it was.
void encode_field(const FieldDef& f, const Value& v, char* out, MemoFile* memo) {
  size_t len = static_cast<size_t>(f.len);
  auto mismatch = [&]() {
    return Error("type mismatch: field " + f.name + " (" + std::string(1, f.type) +
                 ") given a value of type " + std::string(1, v.type_letter()));
  };
  switch (f.type) {
    case 'C': {
      if (!v.is_text()) throw mismatch();
      const std::string& s = v.str();
      size_t n = std::min(len, s.size());
      std::memcpy(out, s.data(), n);
      std::memset(out + n, ' ', len - n);
      return;
    }
    case 'N': {
      if (!v.is_num()) throw mismatch();
      std::string t = str_number(v.num(), f.len, f.dec);
      // A star in the text marks a number too wide for the field. It is turned into an error here
      // so that stars are never stored; the message shows the number again at width 20.
      if (t.find('*') != std::string::npos)
        throw Error("value " + str_number(v.num(), 20, f.dec) + " does not fit field " + f.name + " (N " +
                    std::to_string(f.len) + "," + std::to_string(f.dec) + ")");
      std::memcpy(out, t.data(), len);
      return;
    }
    case 'D': {
      if (!v.is_date()) throw mismatch();
      std::memcpy(out, v.date().dtos().data(), 8);
      return;
    }
    case 'L':
      if (!v.is_logical()) throw mismatch();
      out[0] = v.logical() ? 'T' : 'F';
      return;
    case 'M': {
      if (!v.is_text()) throw mismatch();
      if (v.str().empty()) {
        std::memset(out, ' ', 10);
        return;
      }
      if (!memo) throw Error("field " + f.name + ": the table has no memo file");
      char buf[16];
      // The largest 32-bit number has exactly 10 digits, so the text always fits. Block 12 becomes
      // eight blanks and "12", the form memo_block() reads. A changed memo gets a new block each
      // time, and the field's former block number is simply overwritten.
      std::snprintf(buf, sizeof buf, "%10u", memo->append(v.str()));
      std::memcpy(out, buf, 10);
      return;
    }
  }
}

void convert_field(const FieldDef& f, const Value& v, char* out, MemoFile* memo) {
  // Blanked first, so that the early return below leaves a blank field when no conversion applies.
  // A number too wide for the field still throws from encode_field().
  std::memset(out, ' ', static_cast<size_t>(f.len));
  Value c;
  switch (f.type) {
    case 'C':
    case 'M':
      if (v.is_text())
        c = f.type == 'C' ? Value::chr(v.str()) : Value::memo(v.str());
      else if (v.is_num())
        c = Value::chr(num_text(v));
      else if (v.is_date())
        c = Value::chr(v.date().dtos());
      else if (v.is_logical())
        c = Value::chr(v.logical() ? "T" : "F");
      break;
    // Blank text leaves the number blank instead of storing a 0. Text that is not blank is read as
    // far as it is a number, so "12 pcs" gives 12 and "abc" gives 0.
    case 'N':
      if (v.is_num())
        c = v;
      else if (v.is_text() && v.str().find_first_not_of(' ') != std::string::npos)
        c = Value::num(parse_number(v.str()));
      break;
    case 'D':
      if (v.is_date())
        c = v;
      else if (v.is_text())
        c = Value::date(Date::from_dtos(v.str()));
      break;
    // The first character alone decides: "Yes" becomes T and "no" becomes F, while "maybe" leaves
    // the field blank.
    case 'L':
      if (v.is_logical())
        c = v;
      else if (v.is_text() && !v.str().empty() && std::strchr("TtYyFfNn", v.str()[0]))
        c = Value::logical(std::strchr("TtYy", v.str()[0]) != nullptr);
      break;
  }
  if (c.is_nil()) return;
  // Numbers, dates and logicals became character values above; a memo field takes them as memo
  // values.
  if (c.is_text() && f.type == 'M') c = Value::memo(c.str());
  if (c.is_text() && f.type == 'C') c = Value::chr(c.str());
  encode_field(f, c, out, memo);
}

Date system_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::vector<FieldDef> checked_fields(std::vector<FieldDef> fields) {
  if (fields.empty()) throw Error("a table needs at least one field");
  // With 1024 fields the header is 32801 bytes long, which still fits its two-byte length.
  if (fields.size() > 1024) throw Error("a table holds at most 1024 fields");
  std::set<std::string> seen;
  // Starts behind the delete flag and ends as the record length: fields C 10, N 8 and D get
  // offsets 1, 11 and 19, and the record is 27 bytes.
  int offset = 1;
  for (FieldDef& f : fields) {
    f.name = upper(f.name);
    std::string what = "field " + f.name + ": ";
    if (f.name.empty() || f.name.size() > 10) throw Error(what + "a field name has 1 to 10 characters");
    for (size_t i = 0; i < f.name.size(); ++i)
      if (!valid_name_char(f.name[i], i == 0)) throw Error(what + "a field name is letters, digits and _");
    if (!seen.insert(f.name).second) throw Error(what + "duplicate field name");
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    switch (f.type) {
      case 'C':
        if (f.len < 1 || f.len > 255) throw Error(what + "character width must be 1 to 255");
        f.dec = 0;
        break;
      case 'N':
        if (f.len < 1 || f.len > 20) throw Error(what + "numeric width must be 1 to 20");
        // Decimals need a point and at least one digit before it, so a width of 5 allows 3 at
        // most, as in "9.999".
        if (f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
          throw Error(what + "too many decimals for the width");
        break;
      case 'D':
        f.len = 8, f.dec = 0;
        break;
      case 'L':
        f.len = 1, f.dec = 0;
        break;
      case 'M':
        f.len = 10, f.dec = 0;
        break;
      default:
        throw Error(what + "unknown field type '" + std::string(1, f.type) + "'");
    }
    f.offset = offset;
    // Must follow the fixing of width and offset, as both decide whether a short text may be
    // tested by the word that ends with it.
    set_kind(f);
    offset += f.len;
  }
  // The header keeps the record length in two bytes.
  if (offset > 65535) throw Error("record too long");
  return fields;
}

// ---------------------------------------------------------------------------------------------------------
// DbfFile

std::shared_ptr<DbfFile> DbfFile::open(const std::filesystem::path& path, bool writable, Share share,
                                       Clock clock) {
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<DbfFile> t(new DbfFile());
  t->file_ = File::open(path, writable, share);
  t->exclusive_ = share == Share::kExclusive;
  // If this throws, the half-made table is destroyed with nothing held back, so its destructor
  // writes nothing to the refused file.
  t->load(std::move(clock));
  if (t->version_ == 0x83 && t->has_memo_fields())
    t->memo_ = MemoFile::open(sibling_file(path, "DBT"), writable, share);
  return t;
}

// Runs for open() and again for adopt(), so it must reset every piece of state tied to the file's
// contents: window, held appends, changes and place in the mapping.
void DbfFile::load(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(system_today);
  const std::filesystem::path& p = path();
  uint64_t size = file_.size();
  unsigned char h[32];
  if (size < 32)
    throw OpenError(p, "file is shorter than a table header (" + std::to_string(size) + " bytes)");
  file_.read_exact(h, 32, 0, "the header");
  version_ = h[0];
  if (version_ != 0x03 && version_ != 0x83) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "unknown version byte 0x%02X", version_);
    throw OpenError(p, buf);
  }
  int yy = h[1];
  // Year bytes under 80 count from 2000 and the others from 1900: 24 and 124 both give 2024, and
  // 95 gives 1995.
  last_update_ = Date::from_ymd(yy < 80 ? 2000 + yy : 1900 + yy, h[2], h[3]);
  count_ = get_u32(h + 4);
  header_length_ = get_u16(h + 8);
  record_length_ = get_u16(h + 10);
  // 65 bytes is the least possible: the fixed part, one descriptor and the end mark.
  if (header_length_ < 33 + 32)
    throw OpenError(p, "header length " + std::to_string(header_length_) + " leaves no room for a field");
  if (static_cast<uint64_t>(header_length_) > size)
    throw OpenError(p, "header length " + std::to_string(header_length_) + " is past the end of the file");
  std::vector<unsigned char> hdr(static_cast<size_t>(header_length_));
  file_.read_exact(hdr.data(), hdr.size(), 0, "the field descriptors");
  // Counts descriptors until one would start with the end mark, looking only at every 32nd byte,
  // so a 0x0D inside a descriptor does not end the list.
  size_t n = 0;
  while (32 + 32 * n < hdr.size() && hdr[32 + 32 * n] != 0x0D) ++n;
  if (32 + 32 * n >= hdr.size()) throw OpenError(p, "field descriptors have no end mark 0x0D");
  if (n == 0) throw OpenError(p, "table has no fields");
  size_t expect = 32 * n + 33;
  // One byte more after the end mark is accepted: three fields may have a header of 129 or 130
  // bytes.
  if (hdr.size() != expect && hdr.size() != expect + 1)
    throw OpenError(p, "header length " + std::to_string(header_length_) + " does not match " +
                           std::to_string(n) + " fields");
  std::set<std::string> seen;
  int offset = 1;
  fields_.clear();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* d = hdr.data() + 32 + 32 * i;
    FieldDef f;
    size_t len = 0;
    while (len < 11 && d[len] != 0) ++len;
    f.name = upper(std::string_view(reinterpret_cast<const char*>(d), std::min<size_t>(len, 11)));
    std::string what = "field " + std::to_string(i + 1);
    if (f.name.empty()) throw OpenError(p, what + " has no name");
    what += " (" + f.name + ")";
    if (len > 10) throw OpenError(p, what + " has a name longer than 10 characters");
    if (!seen.insert(f.name).second) throw OpenError(p, what + " is a duplicate field name");
    f.type = static_cast<char>(d[11]);
    f.len = d[16];
    f.dec = d[17];
    switch (f.type) {
      case 'C':
        if (f.len == 0) throw OpenError(p, what + " has width 0");
        break;
      case 'N':
        if (f.len == 0 || f.dec >= f.len) throw OpenError(p, what + " has a bad numeric width or decimals");
        break;
      case 'D':
        if (f.len != 8) throw OpenError(p, what + " is a date of width " + std::to_string(f.len));
        break;
      case 'L':
        if (f.len != 1) throw OpenError(p, what + " is a logical of width " + std::to_string(f.len));
        break;
      case 'M':
        if (f.len != 10) throw OpenError(p, what + " is a memo of width " + std::to_string(f.len));
        if (version_ != 0x83)
          throw OpenError(p, what + " is a memo field but the version byte says no memo file");
        break;
      default: {
        char buf[64];
        std::snprintf(buf, sizeof buf, " has unknown type 0x%02X", d[11]);
        throw OpenError(p, what + buf);
      }
    }
    f.offset = offset;
    set_kind(f);
    offset += f.len;
    fields_.push_back(std::move(f));
  }
  // `offset` is now 1 plus all the widths. Their agreement with the header is what lets callers
  // cut fields out of a record buffer without checking bounds.
  if (offset != record_length_)
    throw OpenError(p, "record length " + std::to_string(record_length_) + " is not 1 + the field widths (" +
                           std::to_string(offset) + ")");
  // Worked out in 64 bits, because count times length can pass 32. A longer file is accepted,
  // since an end mark or uncounted records may follow the last counted one.
  uint64_t need = static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(count_) * record_length_;
  if (size < need)
    throw OpenError(p, "file holds fewer records than its header counts (" + std::to_string(count_) +
                           " records need " + std::to_string(need) + " bytes, the file has " +
                           std::to_string(size) + ")");
  field_count_ = static_cast<int>(fields_.size());
  stored_ = count_;
  held_.clear();
  random_reads_ = 0;
  mapped_for_place_ = false;
  place_records_ = 0;
  // start_window() relies on the buffer holding at least one whole record.
  ra_.resize(std::max<size_t>(kReadAhead, static_cast<size_t>(record_length_)));
  // A `last_read_` of 0 means nothing has been read yet: the first read goes straight to the file,
  // and the window starts only when the record after it is asked for.
  ra_first_ = ra_n_ = last_read_ = 0;
  dirty_first_ = dirty_end_ = 0;
}

// The body runs while the files are still open. A reservation not yet filled is dropped without
// calling its callback.
DbfFile::~DbfFile() {
  try {
    write_pending();
  } catch (const std::exception&) {
    // Nothing can be reported from here; callers that care write the changes first.
  }
}

int DbfFile::field_index(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (iequals(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

bool DbfFile::has_memo_fields() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const FieldDef& f) { return f.type == 'M'; });
}

// Moves the read-ahead window to start at stored record `recno`, what it held written first. A run that goes
// on where the window ended doubles the read; a new run starts at one page, so that a few neighbouring
// records (one day's punches of one employee) do not pull in the whole window.
void DbfFile::start_window(uint32_t recno) const {
  const size_t rl = static_cast<size_t>(record_length_);
  // Must come first: the changed records live in the buffer about to be overwritten, and their
  // place in it is counted from the old `ra_first_`.
  write_window();
  const bool continues = ra_n_ != 0 && recno == ra_first_ + ra_n_;
  // With records of 100 bytes a run reads 40 records from 4 KiB, then 81 from 8 KiB, and so on up
  // to the whole buffer.
  ra_span_ = continues ? std::min(ra_span_ * 2, ra_.size()) : std::min(kFirstReadAhead, ra_.size());
  // At least one record is read even when it is longer than the span, and never one past
  // `stored_`, as appended records held back are not in the file.
  const auto n =
      static_cast<uint32_t>(std::min<uint64_t>(std::max(ra_span_ / rl, size_t{1}), stored_ - recno + 1));
  // Emptied before the read, so that a failed read leaves no window instead of one that claims
  // half-overwritten records.
  ra_n_ = 0;
  file_.read_exact(ra_.data(), n * rl,
                   static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(recno - 1) * rl,
                   "the records");
  ra_first_ = recno;
  ra_n_ = n;
}

// Comes into play only for records outside the window. Changes held back lie inside it, so the
// file is up to date for any stored record that gets here.
void DbfFile::read_outside(uint32_t recno, char* buf) const {
  size_t rl = static_cast<size_t>(record_length_);
  if (recno == 0 || recno > count_) throw Error(path().string() + ": no record " + std::to_string(recno));
  // Held appends are numbered on from the stored ones: with 100 stored, record 103 starts two
  // record lengths into `held_`.
  if (recno > stored_) {
    std::memcpy(buf, held_.data() + (recno - stored_ - 1) * rl, rl);
  } else if (last_read_ != 0 && recno == last_read_ + 1) {
    start_window(recno);
    std::memcpy(buf, ra_.data(), rl);
  } else {
    // Records read out of order (through an index, a seek) come straight from the file cache.
    if (!file_.mapped() && ++random_reads_ == 16) file_.map_for_reading();
    uint64_t off = static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(recno - 1) * rl;
    file_.read_exact(buf, rl, off, "the records");
  }
  last_read_ = recno;
  unsigned char flag = static_cast<unsigned char>(buf[0]);
  if (flag != kLive && flag != kDeleted) bad_flag(recno, buf[0]);
}

const char* DbfFile::place_again(uint32_t recno) const {
  place_records_ = 0;
  // The subtraction is unsigned, so record 0 wraps to the largest number and is refused along with
  // those past the end.
  if (!exclusive_ || dirty_end_ != 0 || !held_.empty() || recno - 1 >= stored_) return nullptr;
  const uint64_t rl = static_cast<uint64_t>(record_length_);
  const uint64_t at = static_cast<uint64_t>(header_length_) + (recno - 1) * rl;
  if (file_.mapped_bytes(at, rl) == nullptr && map_in_place(recno) == nullptr) return nullptr;
  // Asking for zero bytes at the end of the header gives the address of record 1, from which every
  // later record is reached by its number.
  place_ = file_.mapped_bytes(static_cast<uint64_t>(header_length_), 0);
  // Counts only records that lie wholly inside the mapping: 1000 mapped bytes after the header
  // hold 3 records of 300 bytes.
  place_records_ = static_cast<uint32_t>(
      std::min<uint64_t>(stored_, (file_.mapped_size() - static_cast<uint64_t>(header_length_)) / rl));
  place_map_ = file_.map_id();
  return place_ + (recno - 1) * rl;
}

const char* DbfFile::map_in_place(uint32_t recno) const {
  if (mapped_for_place_) return nullptr;  // a mapping that does not reach: the read path renews it
  // Mapped for a pass that has gone on past its first read-ahead, not for the few records an open, a seek
  // or a short run reads.
  if (recno != last_read_ + 1 || recno != ra_first_ + ra_n_ || ra_n_ == 0) return nullptr;
  // Set before the attempt, so a file that cannot be mapped is not tried again at every record;
  // load() clears it for new files.
  mapped_for_place_ = true;
  file_.map_for_reading();
  const size_t rl = static_cast<size_t>(record_length_);
  return file_.mapped_bytes(static_cast<uint64_t>(header_length_) + (recno - 1) * rl, rl);
}

std::string_view DbfFile::stored_records() {
  write_pending();
  const size_t bytes = static_cast<size_t>(count_) * static_cast<size_t>(record_length_);
  if (count_ == 0) return {};
  file_.map_for_reading();
  if (const char* p = file_.mapped_bytes(static_cast<uint64_t>(header_length_), bytes))
    return std::string_view(p, bytes);
  // The copy is kept in the object because the caller gets only a view of it; a later call that
  // has to read again overwrites it.
  whole_.resize(bytes);
  file_.read_exact(whole_.data(), bytes, static_cast<uint64_t>(header_length_), "the records");
  return whole_;
}

void DbfFile::bad_flag(uint32_t recno, char flag) const {
  char b[80];
  std::snprintf(b, sizeof b, "record %u has an unknown delete flag 0x%02X", recno,
                static_cast<unsigned char>(flag));
  throw OpenError(path(), b);
}

void DbfFile::write(uint32_t recno, const char* buf) {
  size_t rl = static_cast<size_t>(record_length_);
  if (recno == 0 || recno > count_) throw Error(path().string() + ": no record " + std::to_string(recno));
  // Needs neither the pending flag nor the header date: the append raised the flag, and
  // write_held() writes the date with the count.
  if (recno > stored_) {
    std::memcpy(held_.data() + (recno - stored_ - 1) * rl, buf, rl);
    return;
  }
  if (recno >= ra_first_ && recno < ra_first_ + ra_n_) {
    // A shared table's changes may only grow by a neighbour. With records 10 to 12 held, 9 or 13
    // joins them, while 8 or 14 has the three written first and starts a new run.
    if (dirty_end_ != 0 && !exclusive_ && (recno + 1 < dirty_first_ || recno > dirty_end_)) write_window();
    place_records_ = 0;  // held back: not in place
    std::memcpy(ra_.data() + (recno - ra_first_) * rl, buf, rl);
    if (dirty_end_ == 0) {
      dirty_first_ = recno, dirty_end_ = recno + 1;
    } else {
      dirty_first_ = std::min(dirty_first_, recno);
      dirty_end_ = std::max(dirty_end_, recno + 1);
    }
    if (pending_flag_) *pending_flag_ = true;
  } else if (exclusive_) {
    // A change outside the window starts a window at it, as a pass that reads there would: records read
    // where the file's mapping holds them and changed in record order still reach the file in one write per
    // window, not one each.
    start_window(recno);
    std::memcpy(ra_.data(), buf, rl);
    dirty_first_ = recno, dirty_end_ = recno + 1;
    place_records_ = 0;
    if (pending_flag_) *pending_flag_ = true;
  } else {
    // The record goes straight to the file, as a window started here could hold it back across
    // records of other programs.
    write_window();
    file_.write_at(buf, rl, static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(recno - 1) * rl);
  }
  // The first change of a session puts today's date in the header. The count written with it is
  // `stored_`, so appends still held are not counted early.
  if (!dated_) write_header_counts();
}

void DbfFile::write_run(uint32_t first, const char* buf, uint32_t n) {
  if (n == 0) return;
  if (!exclusive_) throw Error(path().string() + ": records written as a run without exclusive use");
  // The size is compared with what is left after `first`, since `first + n` could wrap around in
  // 32 bits.
  if (first == 0 || first > stored_ || n > stored_ - first + 1)
    throw Error(path().string() + ": no records " + std::to_string(first) + " to " +
                std::to_string(first + n - 1));
  // Older changes must reach the file before the run does, or they would overwrite it later.
  write_pending();
  const size_t rl = static_cast<size_t>(record_length_);
  file_.write_at(buf, n * rl, static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(first - 1) * rl);
  // The window read before may hold some of them as they were.
  ra_first_ = ra_n_ = last_read_ = 0;
  if (!dated_) write_header_counts();
}

// Starts where the counted records end and stops at the first byte that is no delete flag. After a
// normal close that is the end mark, so the answer is 0; a record cut short at the end of the file
// is not counted.
uint32_t DbfFile::uncounted() const {
  const uint64_t rl = static_cast<uint64_t>(record_length_);
  const uint64_t end = static_cast<uint64_t>(header_length_) + stored_ * rl;
  const uint64_t size = file_.size();
  uint32_t n = 0;
  for (uint64_t at = end; at + rl <= size; at += rl, ++n) {
    unsigned char flag = 0;
    if (file_.read_at(&flag, 1, at) != 1 || (flag != kLive && flag != kDeleted)) break;
  }
  return n;
}

// Call it before appending: held appends are written first, and they go to the very place where
// uncounted records begin.
uint32_t DbfFile::count_uncounted() {
  write_pending();
  const uint32_t n = uncounted();
  if (n == 0) return 0;
  count_ += n;
  stored_ += n;
  ra_first_ = ra_n_ = last_read_ = 0;
  write_header_counts();
  return n;
}

void DbfFile::write_window() const {
  if (dirty_end_ == 0) return;
  size_t rl = static_cast<size_t>(record_length_);
  // With a window from record 41 and changes in 45 to 47, the write takes three records from four
  // record lengths into the buffer.
  const char* from = ra_.data() + (dirty_first_ - ra_first_) * rl;
  size_t n = (dirty_end_ - dirty_first_) * rl;
  // The object itself is never const (tables are made by open()); only reads that move the window come here
  // through a const path.
  const_cast<File&>(file_).write_at(
      from, n, static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(dirty_first_ - 1) * rl);
  // Cleared only after the write has succeeded, so a failed write keeps the changes for another
  // try.
  dirty_first_ = dirty_end_ = 0;
}

void DbfFile::write_pending() {
  write_window();
  write_held();
}

void DbfFile::refresh() {
  if (exclusive_) return;
  // The callback appends a record of its own, so it has to run before the held records are written
  // and the count is read again.
  realise_reservation();
  write_pending();
  unsigned char h[8];
  file_.read_exact(h, 8, 0, "the header");
  count_ = stored_ = get_u32(h + 4);
  ra_first_ = ra_n_ = last_read_ = 0;
}

void DbfFile::write_held() {
  if (held_.empty()) return;
  // The records and the end mark go first, then the count.
  held_.push_back(static_cast<char>(kEof));
  // The write starts at the old end mark and replaces it. If it fails, the new mark is taken off
  // again, so that `held_` is back to whole records and the write can be repeated.
  try {
    file_.write_at(held_.data(), held_.size(),
                   static_cast<uint64_t>(header_length_) + static_cast<uint64_t>(stored_) * record_length_);
  } catch (...) {
    held_.pop_back();
    throw;
  }
  held_.clear();
  // Raised before the header is written, because write_header_counts() stores this number.
  stored_ = count_;
  write_header_counts();
}

void DbfFile::realise_reservation() {
  if (!reserved_) return;
  // Taken out of the member before the call, because the callback gets back here through
  // append_reserved() and append(). If it returns without writing its record, the reservation
  // stays and every later append throws until cancel_reservation().
  std::function<void()> f = std::move(realise_);
  realise_ = nullptr;
  if (f) f();
  if (reserved_) throw Error(path().string() + ": an appended record was not written");
}

// The count does not change yet. The number stays right because any other append first has this
// reservation written.
uint32_t DbfFile::reserve(std::function<void()> realise) {
  realise_reservation();
  // One more would wrap to 0, which stands for no reservation.
  if (count_ == 0xFFFFFFFFu) throw Error(path().string() + ": table is full");
  reserved_ = count_ + 1;
  realise_ = std::move(realise);
  return reserved_;
}

void DbfFile::append_reserved(uint32_t recno, const char* buf) {
  if (recno != reserved_ || recno != count_ + 1)
    throw Error(path().string() + ": record " + std::to_string(recno) + " was not reserved");
  // Cleared before append(), which would otherwise try to realise this same reservation.
  reserved_ = 0;
  realise_ = nullptr;
  append(buf);
}

uint32_t DbfFile::append(const char* buf) {
  return append_many(buf, 1);
}

uint32_t DbfFile::append_many(const char* buf, uint32_t n) {
  realise_reservation();
  // Nothing is added; the number returned is the one the next record would get.
  if (n == 0) return count_ + 1;
  if (0xFFFFFFFFull - count_ < n) throw Error(path().string() + ": table is full");
  held_.append(buf, static_cast<size_t>(record_length_) * n);
  place_records_ = 0;
  const uint32_t first = count_ + 1;
  count_ += n;
  if (pending_flag_) *pending_flag_ = true;
  // With records of 100 bytes the 2622nd held one passes 256 KiB and sends them all to the file.
  if (held_.size() >= kHeldAppends) write_held();
  return first;
}

// Writes header bytes 1 to 7 in one go, three of date and four of count; the version byte and the
// lengths stay untouched.
void DbfFile::write_header_counts() {
  unsigned char h[7];
  Date today = clock_();
  put_date(h, today);
  put_u32(h + 3, stored_);
  file_.write_at(h, 7, 1);
  last_update_ = today;
  dated_ = true;
}

void DbfFile::sync() {
  write_pending();
  file_.sync();
  if (memo_) memo_->sync();
}

void DbfFile::adopt(File dbf, std::unique_ptr<MemoFile> memo) {
  // The new files were written from reads of this one, which saw every held-back change: those are in them.
  dirty_first_ = dirty_end_ = 0;
  file_ = std::move(dbf);
  memo_ = std::move(memo);
  // The clock is moved out of its member into the parameter, and load() puts it back.
  load(std::move(clock_));
}

// ---------------------------------------------------------------------------------------------------------
// DbfWriter

DbfWriter::DbfWriter(std::filesystem::path target, std::vector<FieldDef> fields, Date today,
                     bool target_in_use_ok)
    : target_(std::move(target)),
      fields_(checked_fields(std::move(fields))),
      today_(today),
      target_in_use_ok_(target_in_use_ok) {
  header_length_ = static_cast<int>(32 * fields_.size() + 33);
  record_length_ = 1;
  for (const FieldDef& f : fields_) record_length_ += f.len;
  file_ = File::create_temp_beside(target_);
  // The count is still 0; this header takes up the space so that records can follow it directly.
  std::string h = header_bytes(fields_, 0, today_);
  file_.write_at(h.data(), h.size(), 0);
  written_ = h.size();
  if (std::any_of(fields_.begin(), fields_.end(), [](const FieldDef& f) { return f.type == 'M'; })) {
    File m = File::create_temp_beside(sibling_file(target_, "DBT"));
    MemoFile::write_empty(m);
    memo_ = MemoFile::from_file(std::move(m));
  }
}

// Also cleans up after a commit() that threw, since `committed_` is set as its last step.
DbfWriter::~DbfWriter() {
  if (!committed_) {
    file_.discard();
    if (memo_) memo_->file().discard();
  }
}

// Takes exactly record_length() bytes from `record`, delete flag included, and checks none of
// them.
void DbfWriter::add(const char* record) {
  buffer_.append(record, static_cast<size_t>(record_length_));
  ++count_;
  if (buffer_.size() >= 256 * 1024) flush_buffer();
}

std::string DbfWriter::add_memo(std::string_view text) {
  if (text.empty() || !memo_) return std::string(10, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%10u", memo_->append(text));
  return buf;
}

void DbfWriter::flush_buffer() {
  file_.write_at(buffer_.data(), buffer_.size(), written_);
  written_ += buffer_.size();
  buffer_.clear();
}

void DbfWriter::commit() {
  buffer_.push_back(static_cast<char>(kEof));
  flush_buffer();
  std::string h = header_bytes(fields_, count_, today_);
  // Only the first 32 bytes are written again: they hold the count, and the descriptors have not
  // changed.
  file_.write_at(h.data(), 32, 0);
  // Refuse to replace a table that some program (this one included) has open.
  File guard;
  std::error_code ec;
  if (!target_in_use_ok_ && std::filesystem::exists(target_, ec))
    guard = File::open(target_, false, Share::kExclusive);
  std::filesystem::path memo_target = sibling_file(target_, "DBT");
  if (memo_) {
    memo_->sync();
    // The memo file is renamed first, so the new table never appears before the memos its block
    // numbers point to.
    memo_->file().replace(memo_target);
  }
  file_.replace(target_);
  committed_ = true;
}

// Gives null for a table without memo fields. Call it after commit(), as the destructor can
// discard only a memo file it still has.
std::unique_ptr<MemoFile> DbfWriter::take_memo() {
  return std::move(memo_);
}

// With no records added, the file is the header followed directly by the end mark.
void create_table(const std::filesystem::path& path, std::vector<FieldDef> fields, Date today) {
  DbfWriter w(path, std::move(fields), today);
  w.commit();
}

}  // namespace kestrel::db
