// Dataset and Field: named columns of the current row, with the conversions of the old accessors.
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/error.h"
#include "platform/db/connection_internal.h"

namespace kalvo::db {

bool Field::isNull() const { return owner_->currentValue(index_).isNull(); }
const Value& Field::value() const { return owner_->currentValue(index_); }
std::string Field::asString() const { return value().toString(); }
double Field::asDouble() const { return value().toDouble(); }
Amount Field::asAmount() const { return value().toAmount(); }
int64_t Field::asInt() const { return value().toInt(); }
DateTime Field::asDate() const { return value().toDate(); }

bool Field::asBool() const {
  const Value& v = value();
  if (const auto* s = std::get_if<std::string>(&v.storage())) {
    const std::string u = upperAscii(*s);
    return u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == "1";
  }
  return v.toInt() != 0;
}

void Field::setValue(Value v) { owner_->setCurrentValue(index_, std::move(v)); }

Dataset::~Dataset() = default;

bool Dataset::isEmpty() { return eof() && bof(); }

namespace {

// Out of line, so that the lookups that find their field stay short.
[[noreturn, gnu::noinline, gnu::cold]] void throwFieldNotFound(std::string_view name) {
  throw Error("Field '" + std::string(name) + "' not found");
}

}  // namespace

Field& Dataset::field(std::string_view name) {
  Field* f = findField(name);
  if (!f) throwFieldNotFound(name);
  return *f;
}

namespace {

char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Eight letters at a time, each with its lower-case bit cleared: a name hashes alike in any letter
// case (other characters that differ only in that bit share a hash, and the compare tells them
// apart).
size_t Dataset::NameHash::operator()(std::string_view name) const {
  constexpr uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  const char* p = name.data();
  size_t n = name.size();
  uint64_t h = n * 0x9E3779B97F4A7C15ull;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ (w & kFold)) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  h = (h ^ (w & kFold)) * 0x100000001B3ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

bool Dataset::NameEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // names are mostly asked for as they are stored (upper case)
  for (size_t i = 0; i < a.size(); ++i) {
    if (upperChar(a[i]) != upperChar(b[i])) return false;
  }
  return true;
}

Field* Dataset::findField(std::string_view name) {
  Recent& r = recent_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % kRecent];
  if (r.data == name.data() && r.index < fields_.size() && fields_[r.index]->name() == name) {
    return fields_[r.index].get();
  }
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  r.data = name.data();
  r.index = it->second;
  return fields_[it->second].get();
}

bool Dataset::locate(const std::vector<std::string>&, const std::vector<Value>&, bool) {
  throw Error("This dataset cannot be searched.");
}

void Dataset::edit() { throw Error("This dataset cannot be edited."); }
void Dataset::append() { throw Error("This dataset cannot be edited."); }
void Dataset::post() {
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
    throw Error("This dataset cannot be edited.");
  }
}
void Dataset::cancel() {
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) state_ = DatasetState::Browse;
}
void Dataset::remove() { throw Error("This dataset cannot be edited."); }

const Value& Dataset::currentValue(size_t i) const {
  if (settlePending_) const_cast<Dataset*>(this)->settle();
  return row_[i];
}

void Dataset::setCurrentValue(size_t i, Value v) {
  if (settlePending_) settle();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) {
    throw Error("The field '" + fields_[i]->name() +
                "' cannot be changed: the table is not in edit or insert mode.");
  }
  const Field& f = *fields_[i];
  row_[i] = coerceValue(v, f.type(), f.width());
  changed_[i] = true;
}

void Dataset::setFields(std::vector<std::unique_ptr<Field>> fields) {
  fields_ = std::move(fields);
  byName_.clear();
  for (size_t i = 0; i < fields_.size(); ++i) byName_.emplace(upperAscii(fields_[i]->name()), i);
  std::fill(std::begin(recent_), std::end(recent_), Recent());
  row_.assign(fields_.size(), Value());
  changed_.assign(fields_.size(), false);
}

void Dataset::clearFields() {
  fields_.clear();
  byName_.clear();
  std::fill(std::begin(recent_), std::end(recent_), Recent());
  row_.clear();
  changed_.clear();
}

}  // namespace kalvo::db
