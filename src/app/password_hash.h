// Password hashes: the salted, deliberately slow hashes in which the company database and the
// settings keep passwords (libcrypt's yescrypt, in the "$y$..." form of the system's own
// password files).
#pragma once

#include <string>
#include <string_view>

namespace kalvo::db {
class Field;
}

namespace kalvo::app {

// The longest password the login dialog takes (its password box holds 12 characters).
inline constexpr size_t kMaxPasswordLength = 12;

// A new salted hash of `password` with the preferred method and cost. Throws kalvo::Error when
// the system cannot make one (no random source); the password is never part of the message.
std::string hashPassword(std::string_view password);

// Whether `stored` is a password hash. A value of at most 12 characters is never one: the
// password columns held at most 12 characters before passwords were hashed, so such a value is
// a password written in the clear by an older tool.
bool isPasswordHash(std::string_view stored);

// Whether `password` is the one that the hash `hash` was made from; false for a value that is
// not a hash.
bool passwordHashFits(std::string_view password, std::string_view hash);

// Whether `password` is the stored password: checked by its hash, or, for a value that is not a
// hash (written before passwords were hashed), compared exactly as it always was.
bool storedPasswordFits(std::string_view password, std::string_view stored);

// Whether a stored value that fitted at a login should be replaced by a new hash: it is kept in
// the clear, or by a method or cost that the system no longer counts as sound.
bool needsNewHash(std::string_view stored);

// Whether the text column `field` is wide enough for `hash` (an old 12-character column is
// not: a hash cut to its width would lock the user out).
bool holdsHash(const db::Field& field, std::string_view hash);

}  // namespace kalvo::app
