// Building blocks of the schema catalogue: column shorthands and the table groups that
// catalogue() joins. Internal to platform/db.
#pragma once

#include <string>
#include <vector>

#include "platform/db/schema.h"

namespace kalvo::db::catalogue_detail {

inline ColumnDef stringCol(std::string name, int width) {
  return {std::move(name), ColumnType::String, width};
}
inline ColumnDef currencyCol(std::string name) {
  return {std::move(name), ColumnType::Currency, 0};
}
inline ColumnDef floatCol(std::string name) { return {std::move(name), ColumnType::Float, 0}; }
inline ColumnDef integerCol(std::string name) { return {std::move(name), ColumnType::Integer, 0}; }
inline ColumnDef smallIntCol(std::string name) {
  return {std::move(name), ColumnType::SmallInt, 0};
}
inline ColumnDef dateCol(std::string name) { return {std::move(name), ColumnType::Date, 0}; }
inline ColumnDef autoIncCol(std::string name) { return {std::move(name), ColumnType::AutoInc, 0}; }
inline ColumnDef memoCol(std::string name) { return {std::move(name), ColumnType::Memo, 0}; }
inline ColumnDef logicalCol(std::string name) { return {std::move(name), ColumnType::Logical, 0}; }

// Appends prefix + n + suffix for n = first..last ("CHAR1".."CHAR10"); with digits > 0 the
// number is zero-padded to that many digits ("A01".."A70").
void appendNumbered(std::vector<ColumnDef>& columns, const std::string& prefix, int first, int last,
                    ColumnType type, int width = 0, const std::string& suffix = "", int digits = 0);

// The pay-transaction key in key order: PERIOD string 6, CYCLE string 1, EMPCODE string 12.
std::vector<ColumnDef> payTrxKey();

// Table groups, each appended to the catalogue in this order.
// Pay header, its detail tables, result and log tables (catalogue_pay.cpp).
void appendPayTables(std::vector<TableDef>& tables);
// Employee, leave, company setup and statutory tables (catalogue_setup.cpp).
void appendSetupTables(std::vector<TableDef>& tables);
// Import, login, formula, claim, loan and other working tables; the company list
// (catalogue_working.cpp).
void appendWorkingTables(std::vector<TableDef>& tables);

}  // namespace kalvo::db::catalogue_detail
