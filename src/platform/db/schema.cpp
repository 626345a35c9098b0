// Schema catalogue lookups and the DDL generated from it for SQLite and PostgreSQL.
#include "platform/db/schema.h"

#include <unordered_map>

#include "platform/base/error.h"
#include "platform/db/connection_internal.h"

namespace kalvo::db {

namespace {

const std::unordered_map<std::string, const TableDef*>& tablesByName() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<std::string, const TableDef*>();
    for (const TableDef& t : catalogue()) m->emplace(canonicalTableName(t.name), &t);
    return m;
  }();
  return *map;
}

std::string columnType(const ColumnDef& c, Dialect dialect) {
  const bool pg = dialect == Dialect::Postgres;
  switch (c.type) {
    case ColumnType::String:
      return pg ? "varchar(" + std::to_string(c.width) + ") COLLATE \"C\""
                : "VARCHAR(" + std::to_string(c.width) + ")";
    case ColumnType::Currency:
      return pg ? "numeric(19,4)" : "CURRENCY INTEGER";
    case ColumnType::Float:
      return pg ? "double precision" : "DOUBLE";
    case ColumnType::Integer:
      return pg ? "integer" : "INTEGER";
    case ColumnType::SmallInt:
      return pg ? "smallint" : "SMALLINT";
    case ColumnType::Date:
      return pg ? "kalvo_date" : "DATE REAL";
    case ColumnType::AutoInc:
      return pg ? "kalvo_autoinc" : "AUTOINC INTEGER";
    case ColumnType::Memo:
      return pg ? "text COLLATE \"C\"" : "TEXT";
    case ColumnType::Logical:
      return pg ? "boolean" : "LOGICAL INTEGER";
  }
  return "TEXT";
}

// PostgreSQL domains that let the layer tell dates and auto-increment columns apart from plain
// numbers when it reads a table's shape.
const char* const kPgDomains =
    "DO $$BEGIN "
    "IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'kalvo_date') THEN "
    "CREATE DOMAIN kalvo_date AS double precision; END IF; "
    "IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'kalvo_autoinc') THEN "
    "CREATE DOMAIN kalvo_autoinc AS integer; END IF; "
    "END$$";

// What tells other connections that a transaction wrote the company tables (see the db README,
// "Other users' writes on a server"): the change table, its floor, and the functions that add
// to it and prune it, made once per schema. Every table's statement trigger (kalvo_note_change)
// adds one row for each transaction that writes it, whatever program writes; kalvo_tell adds
// what a transaction tells of its writes. Both run as the owner, who alone holds rights on the
// change table: a row's transaction is set by the server, so nobody speaks for another
// transaction. A role reads the table (SELECT on kalvo_changes and kalvo_changes_floor) and
// prunes it (EXECUTE on kalvo_prune_changes) only when a site grants it.
const char* const kPgChangeFeed = R"(DO $feed$
DECLARE s text := quote_ident(current_schema());
BEGIN
IF to_regclass(s || '.kalvo_changes') IS NOT NULL THEN RETURN; END IF;
CREATE TABLE kalvo_changes (xid xid8 NOT NULL, told text);
CREATE INDEX kalvo_changes_xid ON kalvo_changes (xid);
CREATE TABLE kalvo_changes_floor (below xid8 NOT NULL, mark xid8 NOT NULL,
  marked timestamptz NOT NULL);
INSERT INTO kalvo_changes_floor VALUES ('0', '0', statement_timestamp());
REVOKE ALL ON kalvo_changes, kalvo_changes_floor FROM PUBLIC;
EXECUTE format($f$CREATE FUNCTION %1$s.kalvo_change_own() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp AS
  $b$BEGIN NEW.xid := pg_current_xact_id(); RETURN NEW; END$b$ $f$, s);
CREATE TRIGGER kalvo_change_own BEFORE INSERT OR UPDATE ON kalvo_changes
  FOR EACH ROW EXECUTE FUNCTION kalvo_change_own();
EXECUTE format($f$CREATE FUNCTION %1$s.kalvo_note_change() RETURNS trigger LANGUAGE plpgsql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS
  $b$BEGIN
    IF current_setting('kalvo.noted', true) IS DISTINCT FROM pg_current_xact_id()::text THEN
      INSERT INTO %1$s.kalvo_changes (told) VALUES (NULL);
      PERFORM set_config('kalvo.noted', pg_current_xact_id()::text, true);
    END IF;
    RETURN NULL;
  END$b$ $f$, s);
EXECUTE format($f$CREATE FUNCTION %1$s.kalvo_tell(told text) RETURNS text LANGUAGE sql
  SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS
  $b$INSERT INTO %1$s.kalvo_changes (told) VALUES (told) RETURNING xid::text$b$ $f$, s);
EXECUTE format($f$CREATE FUNCTION %1$s.kalvo_prune_changes(keep interval) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS
  $b$DECLARE f record;
  BEGIN
    IF NOT pg_try_advisory_xact_lock(1801546870, 1) THEN RETURN; END IF;
    SELECT * INTO f FROM %1$s.kalvo_changes_floor;
    IF f.marked > statement_timestamp() - keep THEN RETURN; END IF;
    DELETE FROM %1$s.kalvo_changes WHERE xid < f.mark;
    UPDATE %1$s.kalvo_changes_floor SET below = f.mark,
      mark = pg_snapshot_xmax(pg_current_snapshot()), marked = statement_timestamp();
  END$b$ $f$, s);
EXECUTE format('REVOKE ALL ON FUNCTION %1$s.kalvo_prune_changes(interval) FROM PUBLIC', s);
END$feed$)";

// The statement trigger that records in the change table each transaction that writes the table
// (quoted name).
std::string changeTriggerDdl(const std::string& qname) {
  return "CREATE OR REPLACE TRIGGER kalvo_note_change AFTER INSERT OR UPDATE OR DELETE OR "
         "TRUNCATE ON " +
         qname + " FOR EACH STATEMENT EXECUTE FUNCTION kalvo_note_change()";
}

// The physical name of a table or column: upper case in SQLite; lower case in PostgreSQL, where
// unquoted names in hand-written SQL fold to lower case.
std::string physicalName(std::string_view name, Dialect dialect) {
  std::string u = upperAscii(name);
  if (dialect == Dialect::Postgres) {
    for (char& c : u) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return u;
}

}  // namespace

const TableDef* findTableDef(std::string_view name) {
  const auto& m = tablesByName();
  auto it = m.find(canonicalTableName(name));
  return it == m.end() ? nullptr : it->second;
}

const ColumnDef* findColumnDef(const TableDef& table, std::string_view column) {
  const std::string u = upperAscii(column);
  for (const ColumnDef& c : table.columns) {
    if (upperAscii(c.name) == u) return &c;
  }
  return nullptr;
}

std::string indexFieldsByName(std::string_view table, std::string_view indexName) {
  const TableDef* t = findTableDef(table);
  if (!t) return {};
  const std::string u = upperAscii(indexName);
  for (const IndexDef& i : t->indexes) {
    if (upperAscii(i.name) == u && !i.caseless) return i.fields;
  }
  return {};
}

std::vector<std::string> tableDdl(const TableDef& table, Dialect dialect) {
  const bool pg = dialect == Dialect::Postgres;
  const std::string name = canonicalTableName(table.name);
  const std::string qname = quoteIdent(physicalName(name, dialect));
  const std::string rowId = quoteIdent(physicalName("KALVO_ROWID", dialect));
  std::vector<std::string> out;
  if (pg) out.push_back(kPgDomains);
  std::string create =
      "CREATE TABLE " + qname + " (" + rowId + " " +
      (pg ? "bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY");
  for (const ColumnDef& c : table.columns) {
    create += ", " + quoteIdent(physicalName(c.name, dialect)) + " " + columnType(c, dialect);
  }
  out.push_back(create + ")");
  for (const IndexDef& idx : table.indexes) {
    std::string cols;
    for (const std::string& f : splitFieldList(idx.fields)) {
      const ColumnDef* c = findColumnDef(table, f);
      if (!c) {
        throw Error("Index " + idx.name + " of table " + name + " names the unknown column " + f +
                    ".");
      }
      ColumnInfo info;
      info.name = f;
      info.real = physicalName(f, dialect);
      info.quoted = quoteIdent(info.real);
      info.type = c->type;
      info.width = c->width;
      const bool text = c->type == ColumnType::String || c->type == ColumnType::Memo;
      const std::string e = keyExpr(info, dialect);
      cols += (cols.empty() ? "" : ", ") + (idx.caseless && text ? "UPPER(" + e + ")" : e);
    }
    // The row id breaks ties in index order; SQLite keeps it in every index by itself, and a
    // unique index needs no tie-breaker.
    if (pg && !idx.unique) cols += ", " + rowId;
    out.push_back(std::string(idx.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                  quoteIdent(physicalName(name + "_" + idx.name, dialect)) + " ON " + qname + " (" +
                  cols + ")");
  }
  if (pg) {
    out.push_back(kPgChangeFeed);
    out.push_back(changeTriggerDdl(qname));
  }
  return out;
}

void createTable(Connection& conn, const TableDef& table) {
  for (const std::string& sql : tableDdl(table, conn.dialect())) conn.executeDdl(sql);
}

namespace {
void createWhere(Connection& conn, bool companyList) {
  const bool own = !conn.inTransaction();
  if (own) conn.begin();
  try {
    for (const TableDef& t : catalogue()) {
      if (t.companyList == companyList) createTable(conn, t);
    }
    if (own) conn.commit();
  } catch (...) {
    if (own && conn.inTransaction()) conn.rollback();
    throw;
  }
}
}  // namespace

void createCompanyTables(Connection& conn) { createWhere(conn, false); }

void addChangeTrigger(Connection& conn, std::string_view table) {
  if (conn.dialect() != Dialect::Postgres) return;
  const std::string qname = quoteIdent(physicalName(canonicalTableName(table), Dialect::Postgres));
  // Only where the change table was made: a database without it records nothing.
  std::string sql =
      "DO $t$BEGIN IF to_regproc(quote_ident(current_schema()) || "
      "'.kalvo_note_change') IS NOT NULL THEN EXECUTE $q$" +
      changeTriggerDdl(qname) + "$q$; END IF; END$t$";
  conn.executeDdl(sql);
}
void createCompanyListTables(Connection& conn) { createWhere(conn, true); }

}  // namespace kalvo::db
