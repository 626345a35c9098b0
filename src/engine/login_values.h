// LoginValues: what the login gave the import (user, period, cycle), read by the core.
#pragma once

#include <string>

namespace kalvo::engine {

// Filled by the login; the data module, the run context and formula evaluation read it.
struct LoginValues {
  std::string loginUserId;  // the user ID as typed at the login
  std::string payPeriod;    // "YYYYMM"
  std::string payYear;      // first four characters of the period
  std::string payCycle;     // "M", "E", ...
  // The hidden edit boxes that the login fills; the data module reads these texts.
  std::string editPeriod;
  std::string editCycle;
};

}  // namespace kalvo::engine
