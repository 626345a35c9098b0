// Helpers shared by the formula host's source files. Internal to formula/.
#pragma once

#include <string>

#include "engine/count_pay_trx.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::formula {

// The run's table, or kalvo::Error naming it when the run has none.
template <typename T>
T& required(T* table, const char* what) {
  if (table == nullptr) throw Error(std::string("The ") + what + " table is not open.");
  return *table;
}

// The employee being computed (the run's employee query).
inline db::Dataset& requiredEmployee(engine::TCountPayTrxObject& run) {
  if (run.TableEmployee == nullptr) throw Error("The employee list is not open.");
  return *run.TableEmployee;
}

}  // namespace kalvo::formula
