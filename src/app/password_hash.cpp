// Password hashes with libcrypt (yescrypt).
#include "app/password_hash.h"

#include <crypt.h>
#include <string.h>

#include <memory>

#include "platform/base/error.h"
#include "platform/db/dataset.h"

namespace kalvo::app {

namespace {

// yescrypt: memory-hard, salted, its cost written into each hash; the system's own default.
constexpr const char* kMethod = "$y$";

// libcrypt's work area (about 32 KB, too large for the stack of a window's slot), wiped when it
// goes, since it held the password.
struct CryptArea {
  CryptArea() : data(std::make_unique<crypt_data>()) {}
  ~CryptArea() { explicit_bzero(data.get(), sizeof(crypt_data)); }
  CryptArea(const CryptArea&) = delete;
  CryptArea& operator=(const CryptArea&) = delete;
  std::unique_ptr<crypt_data> data;
};

// The hash of `password` with the method, cost and salt of `setting`; "" when libcrypt refuses
// (a malformed or disabled setting).
std::string hashWith(std::string_view password, const char* setting) {
  CryptArea area;
  const std::string phrase(password);
  const char* out = crypt_rn(phrase.c_str(), setting, area.data.get(), sizeof(crypt_data));
  return out ? std::string(out) : std::string();
}

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool sameText(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string hashPassword(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libcrypt takes them from the system's random source.
  if (!crypt_gensalt_rn(kMethod, 0, nullptr, 0, setting, sizeof setting)) {
    throw Error("A password hash could not be made: the system gave no random salt.");
  }
  std::string hash = hashWith(password, setting);
  if (hash.empty()) throw Error("A password hash could not be made.");
  return hash;
}

bool isPasswordHash(std::string_view stored) {
  if (stored.size() <= kMaxPasswordLength || stored[0] != '$') return false;
  const std::string s(stored);
  const int check = crypt_checksalt(s.c_str());
  return check == CRYPT_SALT_OK || check == CRYPT_SALT_METHOD_LEGACY ||
         check == CRYPT_SALT_TOO_CHEAP;
}

bool passwordHashFits(std::string_view password, std::string_view hash) {
  if (!isPasswordHash(hash)) return false;
  const std::string setting(hash);
  const std::string computed = hashWith(password, setting.c_str());
  return !computed.empty() && sameText(computed, hash);
}

bool storedPasswordFits(std::string_view password, std::string_view stored) {
  if (isPasswordHash(stored)) return passwordHashFits(password, stored);
  return sameText(password, stored);
}

bool needsNewHash(std::string_view stored) {
  if (!isPasswordHash(stored)) return true;
  const std::string s(stored);
  return crypt_checksalt(s.c_str()) != CRYPT_SALT_OK;
}

bool holdsHash(const db::Field& field, std::string_view hash) {
  return field.width() <= 0 || static_cast<size_t>(field.width()) >= hash.size();
}

}  // namespace kalvo::app
