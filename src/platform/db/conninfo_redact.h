// Keeping a connection's password out of what libpq says about the connection.
#pragma once

#include <string>

namespace kalvo::db {

// libpq's message `message` about connecting with `conninfo` (a key/value string or a
// postgresql:// URI) with no part of the connection's password left in it: each password the
// string holds, as written and as libpq decodes it, becomes "********"; and when libpq could not
// read the string at all (its message may then quote any piece of it), every quoted piece of the
// message that is not plainly outside the passwords is dropped as well (otherwise each quoted
// piece that stands over a password, as a host name split off a password holding '@' does).
std::string redactConnectionMessage(const std::string& conninfo, const std::string& message);

// `conninfo` with each password it holds as "********", to name the connection in a message.
std::string redactedConninfo(const std::string& conninfo);

}  // namespace kalvo::db
