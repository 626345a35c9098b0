// What a PostgreSQL server stores for a parameter's text in a column of a known type, told on
// this side: an insert sent without waiting for its answer returns the row the server would have
// returned. Internal to platform/db.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::db {

// How a column keeps what it is given.
struct PgColumnStore {
  enum class Kind { Text, Varchar, Numeric, Float, SmallInt, Integer, BigInt, Bool };
  Kind kind = Kind::Text;
  int width = -1;      // Varchar: most characters kept (-1: any)
  int precision = -1;  // Numeric: most digits (-1: any, and the scale as given)
  int scale = -1;      // Numeric: decimals kept (-1: as given)
};

// The column's store by the type's name (domains by their base type's) and modifier; false for a
// type whose stored text this side does not tell.
bool pgColumnStore(std::string_view typeName, int typmod, PgColumnStore& out);

// The text the server gives back for `text` stored in the column, into `out` (the texts of
// numbers as this side reads them to the same value). False where the server would refuse the
// text, or reads it in a way this side does not follow (the insert then runs as it always did).
// Texts must be UTF-8, as the connection's encoding is.
bool pgStoredText(const PgColumnStore& column, std::string_view text, std::string& out);

}  // namespace kalvo::db
