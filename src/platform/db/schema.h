// Schema catalogue: every payroll table with its columns, widths and indexes, kept as data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/value.h"

namespace kalvo::db {

struct ColumnDef {
  std::string name;
  ColumnType type;
  int width = 0;  // String only
};

struct IndexDef {
  std::string name;    // "PRIMARY", "HTRX1", ...
  std::string fields;  // "EMPCODE;PERIOD;CYCLE"
  bool unique = false;
  // A search index over the upper-cased text fields, for the searches that ignore letter case
  // (a locate of an employee code as typed in a workbook); not an order a cursor can walk.
  bool caseless = false;
};

struct TableDef {
  std::string name;  // upper case, without ".ADT"
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
  // Where the table lives: in each company database, or in the base folder's company list.
  bool companyList = false;
};

// Every table the system names.
const std::vector<TableDef>& catalogue();
// The table's definition (any case, with or without ".ADT"), or nullptr.
const TableDef* findTableDef(std::string_view name);
// The definition of a column, or nullptr.
const ColumnDef* findColumnDef(const TableDef& table, std::string_view column);
// Fields of a named index of the table ("" when the index is not known).
std::string indexFieldsByName(std::string_view table, std::string_view indexName);

// CREATE TABLE and CREATE INDEX statements for the dialect. Column names that are reserved words
// or hold "%" are quoted.
std::vector<std::string> tableDdl(const TableDef& table, Dialect dialect);
// Creates the table (and its indexes) on the connection. For the demo tool and tests only.
void createTable(Connection& conn, const TableDef& table);
// Creates every company-database table of the catalogue (or the company-list tables).
void createCompanyTables(Connection& conn);
// On PostgreSQL, gives a table made outside the catalogue's DDL the trigger that records its
// writes in the change table, where the database has one (see the db README): a table without
// it makes every connection count each ended transaction as a change.
void addChangeTrigger(Connection& conn, std::string_view table);
void createCompanyListTables(Connection& conn);

}  // namespace kalvo::db
