// Sign-on passwords: stored as salted one-way hashes, compared by the sign-on's rules.
#include "catalog/password.h"

#include <crypt.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kestrel::catalog {
namespace {

std::string_view trim_right(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Clear-text copies are wiped before their memory goes back to the allocator.
class Secret {
 public:
  explicit Secret(std::string s) : s_(std::move(s)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { explicit_bzero(s_.data(), s_.size()); }
  const char* c_str() const { return s_.c_str(); }

 private:
  std::string s_;
};

// crypt_gensalt_ra returns memory from malloc, so it must go back through free and not delete.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The work area of libcrypt, kept on the heap because it is large. It has to be zeroed before its
// first use, and it is wiped afterwards because it can hold traces of the phrase.
struct CryptScratch {
  CryptScratch() : data(std::make_unique<crypt_data>()) { std::memset(data.get(), 0, sizeof(crypt_data)); }
  ~CryptScratch() { explicit_bzero(data.get(), sizeof(crypt_data)); }
  std::unique_ptr<crypt_data> data;
};

// Runs the hash of `setting` over the phrase; empty on failure.
std::string run_crypt(const Secret& phrase, const std::string& setting) {
  CryptScratch scratch;
  const char* out = crypt_rn(phrase.c_str(), setting.c_str(), scratch.data.get(), sizeof(crypt_data));
  // `out` points into the scratch area, so it is copied before the destructor wipes that.
  return out == nullptr ? std::string() : std::string(out);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Goes through all bytes even after a difference, so the time taken does not tell where the
  // texts part.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string new_setting() {
  for (const char* prefix : {"$y$", "$6$"}) {
    // A cost of 0 takes the method's default, and a null source of random bytes lets libcrypt draw
    // its own; SHA-512 is tried when yescrypt is not supported.
    std::unique_ptr<char, FreeDeleter> setting(crypt_gensalt_ra(prefix, 0, nullptr, 0));
    if (setting) return std::string(setting.get());
  }
  throw std::runtime_error("Cannot make a password hash: no yescrypt or SHA-512 support in libcrypt");
}

}  // namespace

std::string normalise_password(std::string_view clear) {
  std::string out(trim_right(clear));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string hash_password(std::string_view clear) {
  // libcrypt reads up to the first NUL, so all text after it would be ignored.
  if (clear.find('\0') != std::string_view::npos)
    throw std::invalid_argument("A password cannot hold a NUL character");
  const Secret phrase(normalise_password(clear));
  std::string hash = run_crypt(phrase, new_setting());
  if (hash.empty() || hash[0] == '*')
    throw std::runtime_error("Cannot make a password hash: libcrypt failed");
  return hash;
}

bool is_password_hash(std::string_view stored) {
  const std::string_view s = trim_right(stored);
  if (s.size() < 4 || s[0] != '$') return false;
  const std::string setting(s);
  return crypt_checksalt(setting.c_str()) == CRYPT_SALT_OK;
}

bool check_password(std::string_view typed, std::string_view stored) {
  if (typed.find('\0') != std::string_view::npos) return false;
  const std::string_view hash = trim_right(stored);
  // A blank stored password is matched by a blank typed one and nothing else.
  if (hash.empty()) return trim_right(typed).empty();
  if (!is_password_hash(hash)) return false;
  const Secret phrase(normalise_password(typed));
  // The stored hash starts with its method, cost and salt, so it serves as the setting for the new
  // run.
  const std::string computed = run_crypt(phrase, std::string(hash));
  return !computed.empty() && constant_time_equal(computed, hash);
}

std::string demo_password() {
  const char* value = std::getenv(kDemoPasswordSetting);
  // A setting that is present but empty counts as not set.
  if (value == nullptr || *value == '\0') return std::string(kDefaultDemoPassword);
  return value;
}

}  // namespace kestrel::catalog
