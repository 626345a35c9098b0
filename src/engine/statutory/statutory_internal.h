// Shared lookups of the statutory steps on the run context (inside src/engine/statutory only).
#pragma once

#include <string>

#include "engine/count_pay_trx.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine::statutory_detail {

// Throws an Error naming the dataset when it is not open, so each accessor below fails with a
// message instead of dereferencing null.
template <class T>
T& required(T* dataset, const char* what) {
  if (dataset == nullptr) throw Error(std::string("The ") + what + " is not open.");
  return *dataset;
}

inline db::Table& header(TCountPayTrxObject& run) {
  return required(run.TableEmployeeHTRX, "pay header table (P_HTRX)");
}
inline db::Table& payItems(TCountPayTrxObject& run) {
  return required(run.TablePayTrxAllowance, "pay item table (P_DTRXAW)");
}
// Returns the employee dataset as a Dataset, not as a Table.
inline db::Dataset& employee(TCountPayTrxObject& run) {
  return required(run.TableEmployee, "employee list");
}
// Reads from whichever employee row is current.
inline std::string employeeText(TCountPayTrxObject& run, const char* column) {
  return employee(run).field(column).asString();
}
inline std::string companyText(TCountPayTrxObject& run, const char* column) {
  return required(run.TableCompanySetup, "company parameter table (PAYPARA1)")
      .field(column)
      .asString();
}

}  // namespace kalvo::engine::statutory_detail
