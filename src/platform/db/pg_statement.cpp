// PostgreSQL statements: binding values as the server's texts, running or queueing in the
// pipeline, the texts with a read's limit written in, and values read back from the server's texts.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/pg_backend_internal.h"

namespace kalvo::db::pg {

namespace {

// Writes the text of a value as a PostgreSQL parameter into `out` (its buffer is reused).
void paramText(const Value& v, std::string& out) {
  char buf[48];
  auto put = [&](std::to_chars_result r) { out.assign(buf, r.ptr); };
  // Storage alternatives 0 to 5 are taken as empty text, string, int64, double, Amount and
  // DateTime in turn; the number kinds are written into buf and copied up to where to_chars
  // stopped, so `out` keeps only the digits.
  switch (v.storage().index()) {
    case 0:
      out.clear();
      break;
    case 1:
      out = std::get<std::string>(v.storage());
      break;
    case 2:
      put(std::to_chars(buf, buf + sizeof buf, std::get<int64_t>(v.storage())));
      break;
    case 3:
      // As printf's "%.17g": every double comes back exactly.
      put(std::to_chars(buf, buf + sizeof buf, std::get<double>(v.storage()),
                        std::chars_format::general, 17));
      break;
    case 4:
      // An Amount goes as its text with four decimal places.
      out = std::get<Amount>(v.storage()).toString(4);
      break;
    case 5:
      // A DateTime goes as its serial number, printed like a double, and valueOfText reads a Date
      // column back through parseDouble, so the value survives the round trip.
      put(std::to_chars(buf, buf + sizeof buf, std::get<DateTime>(v.storage()).serial(),
                        std::chars_format::general, 17));
      break;
  }
}

// A number as the server prints it; strtod's answer where the quick reader stops short.
double parseDouble(const char* p, size_t len) {
  double d = 0;
  const auto r = std::from_chars(p, p + len, d);
  // The fast reader's value is used only when it consumed the whole text; otherwise strtod reads
  // the text again from its start.
  if (r.ec == std::errc() && r.ptr == p + len) return d;
  return std::strtod(p, nullptr);
}

int64_t parseInteger(const char* p, size_t len) {
  long long n = 0;
  const auto r = std::from_chars(p, p + len, n);
  // For example "12.0" stops from_chars at the dot, so strtoll reads it and gives 12.
  if (r.ec == std::errc() && r.ptr == p + len) return n;
  return std::strtoll(p, nullptr, 10);
}

// The value of a column's text as the server sent it (`oid` its type), read as `type`.
Value valueOfText(const char* p, size_t len, Oid oid, ColumnType type) {
  // A boolean's text starts with 't' or 'f', so it becomes 1 or 0 whatever kind was asked for.
  if (oid == kBool) return Value(static_cast<int64_t>(p[0] == 't'));
  switch (type) {
    case ColumnType::String:
    case ColumnType::Memo:
      return Value(std::string(p, len));
    case ColumnType::Currency:
      return Value(Amount::parse(std::string_view(p, len)));
    case ColumnType::Float:
      return Value(parseDouble(p, len));
    case ColumnType::Date:
      return Value(DateTime(parseDouble(p, len)));
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
    case ColumnType::Logical:
      // A column asked for as a whole-number kind keeps the server's kind of value when the server
      // sent a float or numeric; any other non-integer type comes back as text.
      if (oid == kFloat8 || oid == kFloat4) return Value(parseDouble(p, len));
      if (oid == kNumeric) return Value(Amount::parse(std::string_view(p, len)));
      if (oid != kInt2 && oid != kInt4 && oid != kInt8) return Value(std::string(p, len));
      return Value(parseInteger(p, len));
  }
  return Value();
}

}  // namespace

PgStatement::PgStatement(PgBackend& owner, std::string name, std::string sql, PGresult* desc)
    : owner_(owner), name_(std::move(name)), sql_(std::move(sql)), desc_(desc) {
  // syncReads reads the transaction id from the last column only when this flag is set.
  const int fields = PQnfields(desc_);
  tellsXid_ = fields > 0 && std::strcmp(PQfname(desc_, fields - 1), "kalvo_xid") == 0;
  const int n = PQnparams(desc_);
  params_.resize(static_cast<size_t>(n));
  // Every parameter counts as NULL until it is bound.
  isNull_.assign(static_cast<size_t>(n), 1);
  ptrs_.resize(static_cast<size_t>(n));
}

void PgStatement::bind(int index, const Value& v) {
  // An index outside the statement's parameters is ignored.
  if (index < 0 || index >= static_cast<int>(params_.size())) return;
  const size_t i = static_cast<size_t>(index);
  // An empty DateTime binds as NULL, like a null Value.
  isNull_[i] = v.isNull() || (std::holds_alternative<DateTime>(v.storage()) &&
                              std::get<DateTime>(v.storage()).isEmpty());
  if (!isNull_[i]) paramText(v, params_[i]);
  // Binding the limit parameter picks again which prepared text runs.
  if (index == limitAt_) chooseLimited();
}

Value PgStatement::column(int i, ColumnType type) {
  if (local_.on) {
    const auto k = static_cast<size_t>(i);
    // The single row that sendInsert produced is read from these kept texts, nulls and types, not
    // from a PGresult.
    if (local_.nulls[k]) return Value();
    return valueOfText(local_.texts[k].c_str(), local_.texts[k].size(), (*local_.types)[k], type);
  }
  // A NULL comes as an empty text.
  const int length = PQgetlength(res_, row_, i);
  // The server gives NULL as an empty text, so PQgetisnull is asked only when the length is zero.
  if (length == 0 && PQgetisnull(res_, row_, i)) return Value();
  return valueOfText(PQgetvalue(res_, row_, i), static_cast<size_t>(length), PQftype(res_, i),
                     type);
}

void PgStatement::readRow(const std::vector<ColumnInfo>& columns, TableRow& out) {
  out.values.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    out.values.push_back(column(static_cast<int>(i), columns[i].type));
  }
  // The row id is the column after the shape's own columns.
  out.rowId = column(static_cast<int>(columns.size()), ColumnType::Integer).toInt();
}

void PgStatement::setReadShape(const ReadShape& shape) {
  if (shapeSet_) return;
  shapeSet_ = true;
  // The limit is written into the text only when it is the last parameter, so the limited text
  // keeps exactly the first limitAt_ parameters.
  if (shape.limitParam >= 0 && shape.limitParam + 1 == static_cast<int>(params_.size())) {
    limitAt_ = shape.limitParam;
    limitText_ = shape.limitAt;
  }
}

void PgStatement::chooseLimited() {
  limited_ = nullptr;
  const std::string& limit = params_[static_cast<size_t>(limitAt_)];
  // Only 1 to 9 digits qualify. With "25" the text up to limitText_ followed by "25" is used; with
  // "", "-1" or "1234567890", limited_ stays null and the parameterised text runs.
  if (isNull_[static_cast<size_t>(limitAt_)] || limit.empty() || limit.size() > 9 ||
      !std::all_of(limit.begin(), limit.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return;
  }
  for (const auto& [text, st] : limitedTexts_) {
    if (text == limit) {
      limited_ = st;
      return;
    }
  }
  // At most kLimitedTexts limits get their own prepared text; any further limit runs the
  // parameterised one.
  if (limitedTexts_.size() >= kLimitedTexts) return;
  std::vector<Oid> types;
  for (int i = 0; i < limitAt_; ++i) types.push_back(PQparamtype(desc_, i));
  // Preparing reads the answers waiting in the pipeline first, as any first use of a text does.
  limited_ = &owner_.prepareTyped(sql_.substr(0, limitText_) + limit, types);
  limitedTexts_.emplace_back(limit, limited_);
}

bool PgStatement::send() {
  // The pointers go into params_, so they are rebuilt just before each send.
  for (size_t i = 0; i < params_.size(); ++i) ptrs_[i] = isNull_[i] ? nullptr : params_[i].c_str();
  return PQsendQueryPrepared(owner_.conn(), runName().c_str(), runParams(), ptrs_.data(), nullptr,
                             nullptr, 0) != 0;
}

void PgStatement::copyBindings(const PgStatement& other) {
  params_ = other.params_;
  isNull_ = other.isNull_;
  ptrs_.resize(params_.size());
  // The copied limit may differ from the one last chosen.
  if (limitAt_ >= 0) chooseLimited();
}

void PgStatement::adopt(PGresult* r) {
  if (res_) PQclear(res_);
  res_ = r;
  const char* n = PQcmdTuples(res_);
  // PQcmdTuples gives an empty text for a command that reports no row count, and that counts as 0
  // changes.
  changes_ = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
  row_ = -1;
}

bool PgStatement::step() {
  // A kept insert row yields exactly one row.
  if (local_.on) return ++row_ < 1;
  // A result is sought in order: a queued insert through sendInsert, then a send after the waiting
  // writes by sync, and only then the statement run alone in its own round trip.
  if (!res_ && insert_ && owner_.sendInsert(*this)) {
    local_.on = true;
    row_ = 0;
    return true;
  }
  if (!res_ && owner_.sync(this)) {
    ++row_;
    return row_ < PQntuples(res_);
  }
  if (!res_) {
    for (size_t i = 0; i < params_.size(); ++i)
      ptrs_[i] = isNull_[i] ? nullptr : params_[i].c_str();
    ++owner_.traffic.statements;
    ++owner_.traffic.roundTrips;
    res_ = PQexecPrepared(owner_.conn(), runName().c_str(), runParams(), ptrs_.data(), nullptr,
                          nullptr, 0);
    PGresult* r = res_;
    // res_ is cleared before check receives the failed result, so the statement does not keep a
    // failed answer.
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
      res_ = nullptr;
      owner_.check(r, sql_);
    }
    const char* n = PQcmdTuples(res_);
    changes_ = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
    row_ = -1;
  }
  // row_ starts at -1, so the first step moves to row 0.
  ++row_;
  return row_ < PQntuples(res_);
}

ColumnType PgStatement::columnType(int i) {
  const Oid table = PQftable(desc_, i);
  const Oid oid = PQftype(desc_, i);
  // A column taken from a table gets its type from that table's catalogue definition, which is
  // cached per table; a computed column gets its type from its type oid alone.
  if (table != InvalidOid) return owner_.sourceColumnType(table, PQftablecol(desc_, i), oid);
  return typeFromOid(oid);
}

}  // namespace kalvo::db::pg
