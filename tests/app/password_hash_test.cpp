// Password hashes: salted, checked by libcrypt, and told apart from passwords kept in the clear.
#include "app/password_hash.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <string>

namespace kalvo::app {
namespace {

TEST(PasswordHash, EachHashIsSaltedAndFitsOnlyItsPassword) {
  const std::string a = hashPassword("demo");
  const std::string b = hashPassword("demo");
  EXPECT_EQ(a.rfind("$y$", 0), 0u);
  EXPECT_NE(a, b);
  EXPECT_LE(a.size(), 128u);  // the catalogue's width of the password columns
  for (const std::string& hash : {a, b}) {
    EXPECT_TRUE(passwordHashFits("demo", hash));
    EXPECT_FALSE(passwordHashFits("Demo", hash));
    EXPECT_FALSE(passwordHashFits("", hash));
    EXPECT_FALSE(needsNewHash(hash));
  }
  // A hash cut short (a column too narrow) fits nothing.
  EXPECT_FALSE(passwordHashFits("demo", a.substr(0, 40)));
  EXPECT_TRUE(passwordHashFits("", hashPassword("")));
}

TEST(PasswordHash, StoredValuesThatAreNoHashAreComparedAsTheyStand) {
  // An old method's hash (MD5-based, made here with a fixed salt) still lets its user in and is
  // due for a new hash.
  crypt_data data{};
  const std::string md5 = crypt_r("demo", "$1$abcdefgh$", &data);
  struct Case {
    std::string stored;
    const char* password;
    bool hash, fits, renew;
  };
  const Case cases[] = {
      {"demo", "demo", false, true, true},
      {"demo", "demo ", false, false, true},
      {"", "", false, true, true},
      // Twelve characters could be a password of the old columns, whatever they look like.
      {"$y$j9T$abcde", "$y$j9T$abcde", false, true, true},
      {"$zz$" + std::string(40, 'a'), "demo", false, false, true},  // no method libcrypt knows
      {md5, "demo", true, true, true},
      {md5, "demo2", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.password);
    EXPECT_EQ(isPasswordHash(c.stored), c.hash);
    EXPECT_EQ(storedPasswordFits(c.password, c.stored), c.fits);
    EXPECT_EQ(needsNewHash(c.stored), c.renew);
  }
}

}  // namespace
}  // namespace kalvo::app
