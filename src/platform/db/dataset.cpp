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

bool Field::holdsKey(std::string_view key) const {
  if (width_ > 0 && key.size() > static_cast<size_t>(width_)) {
    key = key.substr(0, static_cast<size_t>(width_));
  }
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return isNull() ? key.empty() : asString() == key;
}

void Field::setValue(Value v) { owner_->setCurrentValue(index_, std::move(v)); }

Dataset::~Dataset() = default;

bool Dataset::isEmpty() { return eof() && bof(); }

void Dataset::throwFieldNotFound(std::string_view name) {
  throw Error("Field '" + std::string(name) + "' not found");
}

namespace {

char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A name's hash in any letter case: its bytes with the lower-case bit cleared (other characters
// that differ only in that bit share a hash, and the compare tells them apart), read eight at a
// time; a short name's words overlap.
[[gnu::always_inline]] inline uint32_t nameHash(std::string_view name) {
  constexpr uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* p = name.data();
  const size_t n = name.size();
  uint64_t h = n * kMul;
  auto mix = [&h](uint64_t w) {
    h = (h ^ (w & kFold)) * kMul;
    h ^= h >> 32;
  };
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 < n; i += 8) mix(load8(p + i));
    mix(load8(p + n - 8));
  } else if (n >= 4) {
    mix(load4(p) | load4(p + n - 4) << 32);
  } else {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    mix(w);
  }
  return static_cast<uint32_t>(h);
}

// Whether `name` is `upper` (a name in upper case) in any letter case. Names are mostly asked for
// as they are stored: their words compare at once (a short name's overlap), and only a name
// that differs is compared letter by letter.
[[gnu::always_inline]] inline bool sameName(const std::string& upper, std::string_view name) {
  const size_t n = name.size();
  if (upper.size() != n) return false;
  const char* a = upper.data();
  const char* b = name.data();
  bool same = false;
  if (n >= 8) {
    same = true;
    for (size_t i = 0; same && i + 8 < n; i += 8) same = load8(a + i) == load8(b + i);
    same = same && load8(a + n - 8) == load8(b + n - 8);
  } else if (n >= 4) {
    same = load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  }
  if (same) return true;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != upperChar(b[i])) return false;
  }
  return true;
}

}  // namespace

Field* Dataset::findField(std::string_view name) {
  // Names are mostly asked for by the same texts again (literals in the code): the field last
  // found by a text at the same place is checked first.
  Recent& recent = recent_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % kRecent];
  if (recent.name == name.data() && recent.field != 0 &&
      sameName(upperNames_[recent.field - 1], name)) {
    return fields_[recent.field - 1].get();
  }
  Field* f = lookUp(name);
  if (f != nullptr) recent = Recent{name.data(), static_cast<uint32_t>(f->index() + 1)};
  return f;
}

[[gnu::noinline]] Field* Dataset::lookUp(std::string_view name) {
  const uint32_t hash = nameHash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.field == 0) return nullptr;
    if (s.hash == hash && sameName(upperNames_[s.field - 1], name)) {
      return fields_[s.field - 1].get();
    }
  }
}

bool Dataset::locate(const std::vector<std::string>&, const std::vector<Value>&, bool) {
  throw Error("This dataset cannot be searched.");
}

void Dataset::edit() { throw Error("This dataset cannot be edited."); }
void Dataset::append() { throw Error("This dataset cannot be edited."); }
void Dataset::post() {
  if (isEditing()) {
    throw Error("This dataset cannot be edited.");
  }
}
void Dataset::cancel() {
  if (isEditing()) state_ = DatasetState::Browse;
}
void Dataset::remove() { throw Error("This dataset cannot be edited."); }

const Value& Dataset::currentValue(size_t i) const {
  if (settlePending_) const_cast<Dataset*>(this)->settle();
  return shown_ != nullptr ? shown_[i] : row_[i];
}

void Dataset::setCurrentValue(size_t i, Value v) {
  if (settlePending_) settle();
  if (!isEditing()) {
    throw Error("The field '" + fields_[i]->name() +
                "' cannot be changed: the table is not in edit or insert mode.");
  }
  const Field& f = *fields_[i];
  Value stored = coerceValue(std::move(v), f.type(), f.width());
  // An edit keeps what a field held before its first change (instead of a copy of the row).
  if (state_ == DatasetState::Edit && !changed_[i]) originals_[i] = std::move(row_[i]);
  row_[i] = std::move(stored);
  markChanged(i);
}

void Dataset::clearMarks() {
  // Only the marks set are cleared, not the whole row's.
  for (uint64_t& word : changedWords_) {
    if (word == 0) continue;
    const size_t base = static_cast<size_t>(&word - changedWords_.data()) * 64;
    for (uint64_t bits = word; bits != 0; bits &= bits - 1) {
      changed_[base + static_cast<size_t>(std::countr_zero(bits))] = false;
    }
    word = 0;
  }
  anyMarked_ = false;
}

void Dataset::setFields(std::vector<std::unique_ptr<Field>> fields) {
  fields_ = std::move(fields);
  upperNames_.clear();
  size_t size = 4;
  while (size < 2 * fields_.size()) size *= 2;
  slots_.assign(size, Slot());
  recent_.fill(Recent());
  for (size_t i = 0; i < fields_.size(); ++i) {
    upperNames_.push_back(upperAscii(fields_[i]->name()));
    // A name met again (a query's two columns of one name) keeps its first field.
    if (lookUp(upperNames_.back()) != nullptr) continue;
    const uint32_t hash = nameHash(upperNames_.back());
    size_t at = hash & (size - 1);
    while (slots_[at].field != 0) at = (at + 1) & (size - 1);
    slots_[at] = Slot{hash, static_cast<uint32_t>(i + 1)};
  }
  row_.assign(fields_.size(), Value());
  originals_.assign(fields_.size(), Value());
  shown_ = nullptr;
  changed_.assign(fields_.size(), false);
  changedWords_.assign((fields_.size() + 63) / 64, 0);
  anyMarked_ = false;
}

void Dataset::clearFields() {
  fields_.clear();
  slots_.assign(1, Slot());
  recent_.fill(Recent());
  upperNames_.clear();
  row_.clear();
  originals_.clear();
  shown_ = nullptr;
  changed_.clear();
  changedWords_.clear();
  anyMarked_ = false;
}

}  // namespace kalvo::db
