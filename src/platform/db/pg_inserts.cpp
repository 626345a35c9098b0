// PostgreSQL inserts: inserts sent without waiting (their rows told on this side), the insert that
// gives the row id to columns of its own, row ids taken ahead, and the table facts and sequences
// they rest on.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/pg_backend_internal.h"

namespace kalvo::db::pg {

// Sends an insert bound on `st` inside a batch without waiting for its answer, when the row
// it returns can be told on this side: the row id is one of the ids this connection holds of
// the table's sequence, and every other column is what the server stores for the value bound
// (NULL where none is). The statement then steps through that row. As for a batch's other
// writes, a failure (a key already there, a constraint) fails the transaction at the next
// statement or the commit. False (nothing sent) where the insert must run as it always did:
// outside a batch; a table with triggers, rules, row security, defaults or types this side
// does not follow; a value the server would refuse or read otherwise.
bool PgBackend::sendInsert(PgStatement& st) {
  if (batches_ == 0 || kept_) return false;
  InsertPlan* plan = insertPlan(st);
  if (plan == nullptr) return false;
  throwKept();
  int64_t id = 0;
  if (!rowIdFor(*plan, id)) return false;
  const std::string idText = std::to_string(id);
  PgStatement::LocalRow& row = st.localRow();
  const size_t n = plan->param.size();
  row.texts.resize(n + 1);
  row.nulls.assign(n + 1, 0);
  for (size_t c = 0; c < n; ++c) {
    const int p = plan->param[c];
    if (p == kTheRowId) {
      if (!pgStoredText(plan->store[c], idText, row.texts[c])) return false;
    } else if (p < 0 || st.nulls()[static_cast<size_t>(p)]) {
      if (plan->notNull[c]) return false;
      row.nulls[c] = 1;
    } else if (!pgStoredText(plan->store[c], st.params()[static_cast<size_t>(p)], row.texts[c])) {
      return false;
    }
  }
  row.texts[n] = idText;
  row.types = &plan->types;
  PgStatement& send = *plan->send;
  const size_t given = st.params().size();
  for (size_t i = 0; i < given; ++i) send.bindText(i, st.params()[i], st.nulls()[i] != 0);
  send.bindText(given, row.texts[n], false);
  flushGroup();
  sendWrite(send, {}, serial_);
  return true;
}

// The cursor's insert that sets the columns `takeRowId` to the new row's id (see
// Backend::insertTakingRowId): the id is taken from the row id column's sequence as the insert
// runs, as the column's own default takes it, so the ids keep the order in which all users
// inserted their rows. Not where the table is not a plain one whose row ids come from a
// sequence this connection may use. Inside a batch, where the insert and the update both go
// without waiting (see sendInsert), only for a table whose ids are taken ahead (see
// takeRowIdAhead): with one taken the insert goes without waiting, the columns given that id;
// without one it takes its own as it runs.
Statement* PgBackend::insertTakingRowId(Statement& insert,
                                        const std::vector<std::string>& takeRowId) {
  auto& cursorInsert = static_cast<PgStatement&>(insert);
  const RowWrite* write = cursorInsert.rowWrite();
  if (write == nullptr || write->kind != RowWrite::Kind::Insert) return nullptr;
  if (batches_ > 0 && inOrder_.count(write->table) == 0) return nullptr;
  std::string key = cursorInsert.sql();
  for (const std::string& c : takeRowId) key += "\n" + c;
  auto it = takingTexts_.find(key);
  if (it == takingTexts_.end()) {
    it = takingTexts_.emplace(key, makeInsertTakingRowId(cursorInsert, takeRowId)).first;
  }
  return it->second;
}

void PgBackend::takeRowIdAhead(const TableShape& shape) {
  if (!cached()) return;
  const std::string& canonical = shape.name;
  if (aheadIds_.count(canonical) != 0) return;  // one is taken already
  if (shape.rowIdReal.empty() || !idsFromSequence(tableFacts(shape.real), shape.rowIdReal)) {
    return;
  }
  const std::string& sequence = sequenceOf(shape.real, shape.rowIdReal);
  if (sequence.empty()) return;
  PgStatement& next = prepareTyped("SELECT nextval(" + sequence + "::regclass)", {});
  throwKept();
  inOrder_.insert(canonical);
  sendWrite(next, {}, 0, &aheadIds_[canonical]);
}

// The plan of a cursor's insert "INSERT INTO t (c,...) VALUES ($1,...) RETURNING c,...,id"
// (or "DEFAULT VALUES"), made once per statement; null where sendInsert may not send it.
PgBackend::InsertPlan* PgBackend::insertPlan(PgStatement& st) {
  auto it = plans_.find(&st);
  if (it == plans_.end()) it = plans_.emplace(&st, makeInsertPlan(st)).first;
  return it->second.get();
}

std::unique_ptr<PgBackend::InsertPlan> PgBackend::makeInsertPlan(PgStatement& st) {
  // An insert that takes the row id into columns of its own (see insertTakingRowId) is planned
  // as the cursor's insert it was made of, those columns given the id.
  const RowWrite* write = st.rowWrite();
  if (write == nullptr || write->kind != RowWrite::Kind::Insert) return nullptr;
  const std::string& table = write->tableReal;
  const std::vector<std::string>& given = write->given;
  std::vector<std::string> returned = write->returned;
  returned.push_back(write->rowIdReal);
  const PGresult* desc = st.description();
  if (PQnparams(desc) != static_cast<int>(given.size()) ||
      PQnfields(desc) != static_cast<int>(returned.size())) {
    return nullptr;
  }
  const TableFacts& facts = tableFacts(table);
  const std::string& rowId = returned.back();
  if (!idsFromSequence(facts, rowId) ||
      std::find(given.begin(), given.end(), rowId) != given.end()) {
    return nullptr;
  }
  auto plan = std::make_unique<InsertPlan>();
  plan->table = write->table;
  plan->sequenceTable = quoteIdent(table);
  plan->sequenceColumn = rowId;
  const std::vector<std::string>& takingId = st.takingId();
  for (size_t c = 0; c + 1 < returned.size(); ++c) {
    auto f = facts.columns.find(returned[c]);
    if (f == facts.columns.end() || !f->second.told || f->second.generated) return nullptr;
    const auto at = std::find(given.begin(), given.end(), returned[c]);
    const bool id = std::find(takingId.begin(), takingId.end(), returned[c]) != takingId.end();
    if (at == given.end() && !id && f->second.hasDefault) return nullptr;
    plan->param.push_back(id                  ? kTheRowId
                          : at == given.end() ? -1
                                              : static_cast<int>(at - given.begin()));
    plan->store.push_back(f->second.store);
    plan->notNull.push_back(f->second.notNull ? 1 : 0);
  }
  for (size_t c = 0; c < returned.size(); ++c) {
    plan->types.push_back(PQftype(desc, static_cast<int>(c)));
  }
  // The same insert with the row id given and nothing returned.
  std::string cols, values;
  std::vector<Oid> types;
  for (size_t i = 0; i < given.size(); ++i) {
    cols += quoteIdent(given[i]) + ",";
    values += "$" + std::to_string(i + 1) + ",";
    types.push_back(PQparamtype(desc, static_cast<int>(i)));
  }
  for (const std::string& c : takingId) {
    cols += quoteIdent(c) + ",";
    values += "$" + std::to_string(given.size() + 1) + ",";
  }
  types.push_back(kInt8);
  plan->send = &prepareTyped("INSERT INTO " + quoteIdent(table) + " (" + cols + quoteIdent(rowId) +
                                 ") VALUES (" + values + "$" + std::to_string(given.size() + 1) +
                                 ") RETURNING " + kXidColumn,
                             types);
  return plan;
}

// The text for insertTakingRowId ("" where there is none): the insert's values are selected
// beside the id that a one-row WITH takes from the sequence, the parameters typed as the
// server typed the insert's.
PgStatement* PgBackend::makeInsertTakingRowId(PgStatement& insert,
                                              const std::vector<std::string>& takeRowId) {
  const RowWrite& write = *insert.rowWrite();
  const TableFacts& facts = tableFacts(write.tableReal);
  const std::string& rowId = write.rowIdReal;
  if (!idsFromSequence(facts, rowId)) return nullptr;
  std::vector<std::string> columns = write.given;
  for (const std::string& name : takeRowId) {
    auto f = facts.columns.find(name);
    if (f == facts.columns.end() || f->second.generated ||
        std::find(columns.begin(), columns.end(), name) != columns.end()) {
      return nullptr;
    }
    columns.push_back(name);
  }
  if (std::find(columns.begin(), columns.end(), rowId) != columns.end()) return nullptr;
  const std::string& sequenceLiteral = sequenceOf(write.tableReal, rowId);
  if (sequenceLiteral.empty()) return nullptr;
  const PGresult* desc = insert.description();
  if (PQnparams(desc) != static_cast<int>(write.given.size())) return nullptr;
  std::string cols, values, returning;
  std::vector<Oid> types;
  for (size_t i = 0; i < write.given.size(); ++i) {
    values += "$" + std::to_string(i + 1) + ",";
    types.push_back(PQparamtype(desc, static_cast<int>(i)));
  }
  for (const std::string& c : columns) cols += quoteIdent(c) + ",";
  for (size_t i = write.given.size(); i < columns.size(); ++i) values += "kalvo_id,";
  for (const std::string& c : write.returned) returning += quoteIdent(c) + ",";
  const std::string text = "WITH kalvo_n AS (SELECT nextval(" + sequenceLiteral +
                           "::regclass) AS kalvo_id) INSERT INTO " + quoteIdent(write.tableReal) +
                           " (" + cols + quoteIdent(rowId) + ") SELECT " + values +
                           "kalvo_id FROM kalvo_n RETURNING " + returning + quoteIdent(rowId);
  PgStatement& taking = prepareTyped(text, types);
  if (taking.rowWrite() == nullptr) {
    taking.setRowWrite(write, std::vector<std::string>(
                                  columns.begin() + static_cast<std::ptrdiff_t>(write.given.size()),
                                  columns.end()));
  }
  return &taking;
}

// The table's sequence of row ids as an SQL literal ("" when the row id column has none);
// asked once per table.
const std::string& PgBackend::sequenceOf(const std::string& table, const std::string& rowId) {
  auto it = sequences_.find(table);
  if (it != sequences_.end()) return it->second;
  std::string sequence, quoted;
  {
    Statement& q = prepare("SELECT pg_get_serial_sequence($1, $2)");
    StatementReset guard(q);
    q.bind(0, Value(quoteIdent(table)));
    q.bind(1, Value(rowId));
    if (q.step()) sequence = q.column(0, ColumnType::Memo).toString();
  }
  if (!sequence.empty()) {
    if (char* literal = PQescapeLiteral(conn_, sequence.c_str(), sequence.size())) {
      quoted = literal;
      PQfreemem(literal);
    }
  }
  return sequences_.emplace(table, std::move(quoted)).first->second;
}

// Whether the plain table's row id column `rowId` takes its ids from a sequence this
// connection may use, and may be given them.
bool PgBackend::idsFromSequence(const TableFacts& facts, const std::string& rowId) {
  auto id = facts.columns.find(rowId);
  return facts.plain && id != facts.columns.end() && id->second.sequence &&
         !id->second.identityAlways;
}

// What the catalogue says of the table (by its real name) and its columns; read once.
const PgBackend::TableFacts& PgBackend::tableFacts(const std::string& table) {
  const std::string key = upperAscii(table);
  auto it = facts_.find(key);
  if (it != facts_.end()) return *it->second;
  auto facts = std::make_unique<TableFacts>();
  // The connection's texts go to the server unchanged only when both speak UTF-8.
  const char* server = PQparameterStatus(conn_, "server_encoding");
  const bool utf8 = server != nullptr && std::strcmp(server, "UTF8") == 0 &&
                    std::strcmp(pg_encoding_to_char(PQclientEncoding(conn_)), "UTF8") == 0;
  Statement& q = prepare(
      "SELECT a.attname, COALESCE(b.typname, t.typname), "
      "CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END, "
      "a.atthasdef OR t.typdefault IS NOT NULL, a.attnotnull OR t.typnotnull, "
      "a.attgenerated <> '', a.attidentity = 'a', "
      "t.typtype = 'd' AND (b.typtype <> 'b' OR EXISTS (SELECT 1 FROM pg_constraint k "
      "WHERE k.contypid = t.oid)), "
      "COALESCE(has_sequence_privilege(pg_get_serial_sequence(c.oid::regclass::text, "
      "a.attname), 'USAGE'), false), "
      "c.relkind = 'r' AND NOT c.relhasrules AND NOT c.relrowsecurity AND NOT EXISTS "
      "(SELECT 1 FROM pg_trigger g WHERE g.tgrelid = c.oid AND NOT g.tgisinternal AND g.tgfoid IS "
      "DISTINCT FROM " +
      kChangeTriggerFunction +
      ") "
      "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
      "a.attisdropped JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_type b ON "
      "t.typtype = 'd' AND b.oid = t.typbasetype WHERE c.oid = to_regclass($1)");
  StatementReset guard(q);
  q.bind(0, Value(quoteIdent(table)));
  facts->plain = utf8;
  bool any = false;
  while (q.step()) {
    any = true;
    auto flag = [&](int i) { return q.column(i, ColumnType::Integer).toInt() != 0; };
    ColumnFacts c;
    c.told = pgColumnStore(q.column(1, ColumnType::Memo).toString(),
                           static_cast<int>(q.column(2, ColumnType::Integer).toInt()), c.store) &&
             !flag(7);
    c.hasDefault = flag(3);
    c.notNull = flag(4);
    c.generated = flag(5);
    c.identityAlways = flag(6);
    c.sequence = flag(8);
    facts->plain = facts->plain && flag(9);
    facts->columns.emplace(q.column(0, ColumnType::Memo).toString(), c);
  }
  if (!any) facts->plain = false;
  return *facts_.emplace(key, std::move(facts)).first->second;
}

// The next row id of the plan's table, from the ids this connection took of its sequence in the
// open transaction; takes more (twice as many each time, up to the limit) when none is left.
// Rows of one key stand in the order they were inserted (their row ids break the tie): ids taken
// in an earlier transaction go, as another user or this connection outside a transaction may
// have taken later ones since (dropIdBlocks).
int64_t PgBackend::takeRowId(InsertPlan& plan) {
  RowIds& ids = rowIds_[plan.table];
  ++ids.taken;
  ids.sequenceTable = plan.sequenceTable;
  ids.sequenceColumn = plan.sequenceColumn;
  if (ids.next >= ids.ids.size()) {
    Statement& q =
        prepare("SELECT nextval(pg_get_serial_sequence($1, $2)) FROM generate_series(1, $3)");
    StatementReset guard(q);
    q.bind(0, Value(plan.sequenceTable));
    q.bind(1, Value(plan.sequenceColumn));
    q.bind(2, Value(ids.block));
    ids.ids.clear();
    ids.next = 0;
    while (q.step()) ids.ids.push_back(q.column(0, ColumnType::Integer).toInt());
    if (ids.ids.empty()) throw DbError(kRunText, "no row id came from the sequence");
    ids.block = std::min<int64_t>(ids.block * 2, limits().idBlockMost);
  }
  return ids.ids[ids.next++];
}

// The row id of a row sent by `plan`: the one taken ahead for its table (see takeRowIdAhead),
// waiting for the round trip that takes it when that has not run yet. A table whose ids were
// taken ahead keeps their order: it never takes one from a block, and without one taken ahead
// (false) its row goes as an insert that takes its own.
bool PgBackend::rowIdFor(InsertPlan& plan, int64_t& id) {
  if (inOrder_.count(plan.table) == 0) {
    id = takeRowId(plan);
    return true;
  }
  auto ahead = aheadIds_.find(plan.table);
  if (ahead == aheadIds_.end()) return false;
  if (ahead->second.empty()) sync();
  if (ahead->second.empty()) return false;
  id = std::strtoll(ahead->second.c_str(), nullptr, 10);
  aheadIds_.erase(ahead);
  return id > 0;
}

std::vector<std::string> PgBackend::renewIdBlocks(
    std::vector<std::pair<const char*, std::vector<std::string>>>& statements) {
  static const char* const kIdsSql =
      "SELECT string_agg(nextval(pg_get_serial_sequence($1, $2))::text, ',') "
      "FROM generate_series(1, $3::int)";
  std::vector<std::string> tables;
  for (auto& [table, ids] : rowIds_) {
    ids.ids.clear();
    ids.next = 0;
    // As many as the transaction before took and as many again; a table that took none keeps
    // taking a few (transactions of a run mostly insert into the same tables), fewer each time.
    ids.want =
        ids.taken > 0 ? std::min<int64_t>(2 * ids.taken, limits().idBlockMost) : ids.want / 2;
    ids.taken = 0;
    if (ids.want > 0 && !ids.sequenceTable.empty()) {
      statements.push_back(
          {kIdsSql, {ids.sequenceTable, ids.sequenceColumn, std::to_string(ids.want)}});
      tables.push_back(table);
    }
  }
  return tables;
}

void PgBackend::takeRenewedIds(const std::vector<std::string>& tables,
                               const std::vector<std::string>& values, size_t first) {
  for (size_t i = 0; i < tables.size() && first + i < values.size(); ++i) {
    RowIds& ids = rowIds_[tables[i]];
    const std::string& list = values[first + i];

    for (size_t p = 0; p < list.size();) {
      size_t e = list.find(',', p);
      if (e == std::string::npos) e = list.size();
      ids.ids.push_back(std::strtoll(list.c_str() + p, nullptr, 10));
      p = e + 1;
    }
  }
}

// Drops what was read of the tables' inserts (all tables, or the one of `canonical`): their
// definitions may have changed.
void PgBackend::forgetInserts(const std::string& canonical) {
  takingTexts_.clear();
  sequences_.clear();
  if (canonical.empty()) {
    facts_.clear();
    plans_.clear();
    rowIds_.clear();
    return;
  }
  facts_.erase(canonical);
  for (auto it = plans_.begin(); it != plans_.end();) {
    it = it->second != nullptr && it->second->table != canonical ? std::next(it) : plans_.erase(it);
  }
}

}  // namespace kalvo::db::pg
