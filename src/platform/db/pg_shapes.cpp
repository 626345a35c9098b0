// PostgreSQL table shapes: a table's columns and types from the server's catalogue, its unique
// keys, and the types of a result's columns by their source columns.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/pg_backend_internal.h"

namespace kalvo::db::pg {

namespace {

ColumnType typeFromName(const std::string& typname, int typmod, int& width) {
  width = 0;
  if (typname == "kalvo_date") return ColumnType::Date;
  if (typname == "kalvo_autoinc") return ColumnType::AutoInc;
  if (typname == "numeric") return ColumnType::Currency;
  if (typname == "float8" || typname == "float4") return ColumnType::Float;
  if (typname == "int4" || typname == "int8") return ColumnType::Integer;
  if (typname == "int2") return ColumnType::SmallInt;
  if (typname == "bool") return ColumnType::Logical;
  if ((typname == "varchar" || typname == "bpchar") && typmod > 4) {
    width = typmod - 4;
    return ColumnType::String;
  }
  return ColumnType::Memo;
}

}  // namespace

ColumnType typeFromOid(Oid oid) {
  switch (oid) {
    case kNumeric:
      return ColumnType::Currency;
    case kFloat4:
    case kFloat8:
      return ColumnType::Float;
    case kInt4:
    case kInt8:
      return ColumnType::Integer;
    case kInt2:
      return ColumnType::SmallInt;
    case kBool:
      return ColumnType::Logical;
    case kText:
    case kVarchar:
    case kBpchar:
    default:
      return ColumnType::Memo;
  }
}

// The column type of a table column (oid, attribute number), from the table's own definition.
ColumnType PgBackend::sourceColumnType(Oid table, int attnum, Oid fallback) {
  auto it = sourceTypes_.find(table);
  if (it == sourceTypes_.end()) {
    Statement& q = prepare(
        "SELECT a.attnum, t.typname, a.atttypmod FROM pg_attribute a JOIN pg_type t ON "
        "t.oid = a.atttypid WHERE a.attrelid = $1::oid AND a.attnum > 0");
    StatementReset guard(q);
    q.bind(0, Value(static_cast<int64_t>(table)));
    std::map<int, ColumnType> types;
    while (q.step()) {
      int width = 0;
      const int num = static_cast<int>(q.column(0, ColumnType::Integer).toInt());
      types[num] = typeFromName(q.column(1, ColumnType::Memo).toString(),
                                static_cast<int>(q.column(2, ColumnType::Integer).toInt()), width);
    }
    it = sourceTypes_.emplace(table, std::move(types)).first;
  }
  auto c = it->second.find(attnum);
  return c == it->second.end() ? typeFromOid(fallback) : c->second;
}

TableShape PgBackend::loadShape(const std::string& canonical) {
  sourceTypes_.clear();
  forgetInserts(canonical);
  TableShape s;
  s.name = canonical;
  Statement& q = prepare(
      "SELECT c.relname, a.attname, t.typname, a.atttypmod, c.oid::int8, a.attnum, "
      "quote_ident(a.attname), c.relkind = 'v' OR " +
      kHasChangeTrigger +
      " FROM pg_class c "
      "JOIN pg_namespace n ON n.oid = c.relnamespace "
      "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
      "JOIN pg_type t ON t.oid = a.atttypid "
      "WHERE upper(c.relname) = $1 AND c.relkind IN ('r','v','p','m') "
      "AND n.nspname = current_schema() ORDER BY a.attnum");
  int64_t oid = 0;
  // Each column (by its number) as the server prints it in an index's expression, and its
  // place among the shape's columns.
  std::map<int64_t, std::pair<std::string, size_t>> printed;
  {
    StatementReset guard(q);
    q.bind(0, Value(canonical));
    while (q.step()) {
      s.exists = true;
      s.real = q.column(0, ColumnType::Memo).toString();
      s.quoted = quoteIdent(s.real);
      oid = q.column(4, ColumnType::Integer).toInt();
      // Another program's writes to a table without the change trigger go unseen by the change
      // table: looks then count every ended transaction as a change.
      if (feed_ == Feed::Read && q.column(7, ColumnType::Integer).toInt() == 0) feed_ = Feed::Told;
      const std::string name = q.column(1, ColumnType::Memo).toString();
      const std::string upper = upperAscii(name);
      if (upper == "KALVO_ROWID") {
        s.rowIdReal = name;
        s.rowIdQuoted = quoteIdent(name);
        continue;
      }
      printed[q.column(5, ColumnType::Integer).toInt()] = {q.column(6, ColumnType::Memo).toString(),
                                                           s.columns.size()};
      ColumnInfo c;
      c.name = upper;
      c.real = name;
      c.quoted = quoteIdent(name);
      c.type = typeFromName(q.column(2, ColumnType::Memo).toString(),
                            static_cast<int>(q.column(3, ColumnType::Integer).toInt()), c.width);
      s.byName.emplace(upper, s.columns.size());
      s.columnNames.push_back(upper);
      s.columns.push_back(std::move(c));
    }
  }
  if (s.exists && !s.rowIdQuoted.empty()) loadUniqueKeys(oid, printed, s);
  // Without the hidden row id a PostgreSQL row cannot be addressed; such a table reads in
  // physical order and cannot be written through a cursor.
  return s;
}

// The table's unique indexes that order its rows completely by key expressions (see
// TableShape::uniqueKeyExprs): valid, checked at once, over every row (no WHERE), with the
// default operator class, and each part a column's key expression (a COALESCE of the column
// with the lowest value of its kind, as the tables are made): two rows without a value there
// hold the same key and cannot both be in the index (on the bare column they could).
void PgBackend::loadUniqueKeys(int64_t oid,
                               const std::map<int64_t, std::pair<std::string, size_t>>& printed,
                               TableShape& s) {
  Statement& q = prepare(
      "SELECT i.indexrelid::int8, pg_get_indexdef(i.indexrelid, k, false), "
      "i.indkey[k - 1] = 0 AND EXISTS (SELECT 1 FROM pg_opclass o WHERE "
      "o.oid = i.indclass[k - 1] AND o.opcdefault) "
      "FROM pg_index i CROSS JOIN LATERAL generate_series(1, i.indnkeyatts) k "
      "WHERE i.indrelid = $1::oid AND i.indisunique AND i.indisvalid AND i.indimmediate AND "
      "i.indpred IS NULL ORDER BY 1, k");
  StatementReset guard(q);
  q.bind(0, Value(oid));
  struct Index {
    bool ok = true;
    std::vector<std::string> exprs;
  };
  std::map<int64_t, Index> indexes;
  while (q.step()) {
    Index& index = indexes[q.column(0, ColumnType::Integer).toInt()];
    const std::string text = q.column(1, ColumnType::Memo).toString();
    bool matched = false;
    for (const auto& [attnum, column] : printed) {
      const ColumnInfo& c = s.columns[column.second];
      if (isKeyExprText(text, column.first, c.type)) {
        index.exprs.push_back(keyExpr(c, Dialect::Postgres));
        matched = true;
        break;
      }
    }
    // An expression (no column number) over the default operator class.
    if (!matched || q.column(2, ColumnType::Integer).toInt() == 0) index.ok = false;
  }
  for (auto& [id, index] : indexes) {
    if (index.ok && !index.exprs.empty()) s.uniqueKeyExprs.push_back(std::move(index.exprs));
  }
}

// Whether `text`, an index part as the server prints it, is the key expression (see keyExpr)
// of the column printed as `name` of kind `type`, or the same over the column's own type.
bool PgBackend::isKeyExprText(const std::string& text, const std::string& name, ColumnType type) {
  std::vector<std::string> forms;
  auto both = [&](const std::string& cast, const std::string& rest) {
    forms.push_back("COALESCE(" + name + ", " + rest + ")");
    forms.push_back("COALESCE((" + name + ")::" + cast + ", " + rest + ")");
  };
  switch (type) {
    case ColumnType::String:
    case ColumnType::Memo:
      forms.push_back("COALESCE(" + name + ", ''::character varying)");
      both("text", "''::text");
      break;
    case ColumnType::Currency:
      forms.push_back("COALESCE(" + name + ", '-922337203685477.5807'::numeric)");
      break;
    case ColumnType::Float:
    case ColumnType::Date:
      both("double precision", "'-1e+308'::double precision");
      break;
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
      both("bigint", "'-9223372036854775807'::bigint");
      break;
    case ColumnType::Logical:
      forms.push_back("COALESCE(" + name + ", false)");
      break;
  }
  return std::find(forms.begin(), forms.end(), text) != forms.end();
}

}  // namespace kalvo::db::pg
