// Reading a new password from the person at the terminal without showing it.
#pragma once

#include <string>

namespace kalvo::passwd {

// Reads a new password. When `in` is a terminal: writes "New password: " and "Again: " to
// `out`, reads each answer with the terminal's echo switched off (restored afterwards, also when
// the program is interrupted) and throws kalvo::Error when the two differ. Otherwise reads one
// line of `in` without a prompt (for scripts). Throws kalvo::Error when nothing could be read.
std::string readNewPassword(int in, int out);

}  // namespace kalvo::passwd
