// Dataset: rows with named fields, walked by a cursor; the base of Table and Query.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace kalvo::db {

class Dataset;

// One column of the current row. Getters convert: a null reads as "", 0 or the empty date;
// asString of a number is its general form ("12.5"), of a date "dd/mm/yyyy"; asDouble and
// asAmount of a text parse it (kalvo::Error when it is not a number). Setters need the dataset in
// edit or append state (kalvo::Error otherwise); a text is right-trimmed and cut to the width.
class Field {
 public:
  Field(Dataset& owner, size_t index, std::string name, ColumnType type, int width)
      : owner_(&owner), index_(index), name_(std::move(name)), type_(type), width_(width) {}

  const std::string& name() const { return name_; }
  // The field's place among its dataset's fields (fieldAt).
  size_t index() const { return index_; }
  ColumnType type() const { return type_; }
  int width() const { return width_; }

  bool isNull() const;
  const Value& value() const;
  std::string asString() const;
  double asDouble() const;
  Amount asAmount() const;
  int64_t asInt() const;
  DateTime asDate() const;
  bool asBool() const;
  // Whether the field holds `key` as a seek of the key compares them: the text cut to the
  // field's width and right-trimmed, a null holding the empty text.
  bool holdsKey(std::string_view key) const;

  void setValue(Value v);
  void setString(std::string_view s) { setValue(Value(s)); }
  void setDouble(double d) { setValue(Value(d)); }
  void setAmount(Amount a) { setValue(Value(a)); }
  void setInt(int64_t i) { setValue(Value(i)); }
  void setDate(DateTime d) { setValue(Value(d)); }
  void setBool(bool b) { setValue(Value(b)); }
  void clear() { setValue(Value()); }

 private:
  Dataset* owner_;
  size_t index_;
  std::string name_;
  ColumnType type_;
  int width_;
};

enum class DatasetState { Inactive, Browse, Edit, Insert };

class Dataset {
 public:
  virtual ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  virtual bool isOpen() const = 0;
  virtual void close() = 0;

  // Cursor movement. eof() is true past the last row or when there is none; bof() before the
  // first. A pending edit or append is posted before the cursor moves.
  virtual void first() = 0;
  virtual void last() = 0;
  virtual void next() = 0;
  virtual void prior() = 0;
  // Not const: a detail table whose master moved goes to its first row here, which reads the
  // database (and posts a pending edit).
  bool eof() {
    if (settlePending_) settle();
    return eof_;
  }
  bool bof() {
    if (settlePending_) settle();
    return bof_;
  }
  bool isEmpty();

  // Field of the current row by name, any letter case. Throws kalvo::Error
  // ("Field 'X' not found") when the dataset has no such column.
  Field& field(std::string_view name) {
    Field* f = findField(name);
    if (f == nullptr) throwFieldNotFound(name);
    return *f;
  }
  // The field, or nullptr when the dataset has no such column.
  Field* findField(std::string_view name);
  size_t fieldCount() const { return fields_.size(); }
  Field& fieldAt(size_t i) { return *fields_[i]; }

  // Moves to the first row (in cursor order) whose columns equal the values; texts compare
  // without regard to case when asked. Returns whether a row was found; a miss keeps the position.
  [[nodiscard]] virtual bool locate(const std::vector<std::string>& columns,
                                    const std::vector<Value>& values, bool caseInsensitive = false);

  DatasetState state() const { return state_; }
  // Whether a change is pending: the dataset is in edit or insert state.
  bool isEditing() const { return state_ == DatasetState::Edit || state_ == DatasetState::Insert; }
  virtual void edit();
  virtual void append();
  virtual void post();
  virtual void cancel();
  virtual void remove();

  // Values of the current row, in field order (internal use by Field).
  const Value& currentValue(size_t i) const;
  void setCurrentValue(size_t i, Value v);

 protected:
  Dataset() = default;
  void setFields(std::vector<std::unique_ptr<Field>> fields);
  void clearFields();
  std::vector<Value>& row() { return row_; }
  // Shows `values` (as many as there are fields, kept by the caller until it shows others) in
  // place of the dataset's own row, without a copy: a query's rows as they were read. Null shows
  // the own row again.
  void showValues(const Value* values) { shown_ = values; }
  // The fields changed since the marks were last cleared. Marks are set, taken back and cleared
  // only by the calls below, which keep them as bits in words too: a walk of the marks steps
  // over 64 fields at a time.
  const std::vector<bool>& changed() const { return changed_; }
  void markChanged(size_t i) {
    changed_[i] = true;
    changedWords_[i / 64] |= uint64_t{1} << (i % 64);
    anyMarked_ = true;
  }
  void unmarkChanged(size_t i) {
    changed_[i] = false;
    changedWords_[i / 64] &= ~(uint64_t{1} << (i % 64));
  }
  // Most rows shown had no field changed: their marks are cleared at once.
  void clearChanged() {
    if (anyMarked_) clearMarks();
  }
  // Calls `f(i)` for each field marked changed, in field order; `f` may take back the mark of i.
  template <class F>
  void forEachChanged(F&& f) const {
    for (size_t w = 0; w < changedWords_.size(); ++w) {
      for (uint64_t bits = changedWords_[w]; bits != 0; bits &= bits - 1) {
        f(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
      }
    }
  }
  // In edit state: the value each changed field held before its first change since the edit
  // began (kept by setCurrentValue; the other entries mean nothing).
  std::vector<Value>& originals() { return originals_; }
  void setEof(bool v) { eof_ = v; }
  void setBof(bool v) { bof_ = v; }
  void setState(DatasetState s) { state_ = s; }
  // Asks for settle() before the next read of the position or the row (a detail whose master
  // moved goes back to its first row only when it is next used).
  void requestSettle() { settlePending_ = true; }
  virtual void settle() { settlePending_ = false; }
  void settled() { settlePending_ = false; }
  bool settlePending() const { return settlePending_; }

 private:
  [[noreturn]] static void throwFieldNotFound(std::string_view name);

  std::vector<std::unique_ptr<Field>> fields_;
  // Names looked up in any letter case without building an upper-case copy: an open-addressed
  // table (a power of two long, at most half full) of the fields by a hash of the name that
  // ignores the letter-case bit, and the names in upper case to compare with.
  struct Slot {
    uint32_t hash = 0;
    uint32_t field = 0;  // index + 1; 0 is an empty slot
  };
  std::vector<Slot> slots_ = std::vector<Slot>(1);
  std::vector<std::string> upperNames_;
  // The field last found by a name text at an address (by the address), checked by the name.
  struct Recent {
    const char* name = nullptr;
    uint32_t field = 0;  // index + 1; 0 when none
  };
  static constexpr size_t kRecent = 256;
  std::array<Recent, kRecent> recent_{};
  Field* lookUp(std::string_view name);
  std::vector<Value> row_;
  std::vector<Value> originals_;
  const Value* shown_ = nullptr;
  std::vector<bool> changed_;
  std::vector<uint64_t> changedWords_;
  bool anyMarked_ = false;  // a mark may be set (none is when false)
  void clearMarks();
  bool eof_ = true;
  bool bof_ = true;
  DatasetState state_ = DatasetState::Inactive;
  bool settlePending_ = false;
};

}  // namespace kalvo::db
