// VariableObject: the formula variables as script objects.
#include "formula/variable_object.h"

#include <array>

#include "platform/base/error.h"
#include "platform/db/table.h"

namespace kalvo::formula {

namespace {

// The order matches kPropertyNames, so the index that propertyIndex finds is the enum value:
// "AsString" is found at 4, which is kAsString.
enum Property { kValue, kAsFloat, kAsCurrency, kAsInteger, kAsString, kIsNull, kFieldName };
constexpr std::array<std::string_view, 7> kPropertyNames = {
    "value", "asfloat", "ascurrency", "asinteger", "asstring", "isnull", "fieldname"};

// Only ASCII capitals in `a` are lowered, and `lower` must already be lower case: "IsNull" matches
// "isnull".
bool sameName(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// Returns -1 for a name that is no property.
int VariableObject::propertyIndex(std::string_view name) const {
  for (size_t i = 0; i < kPropertyNames.size(); ++i) {
    if (sameName(name, kPropertyNames[i])) return static_cast<int>(i);
  }
  return -1;
}

script::Value VariableObject::getProperty(int index) const {
  if (index == kFieldName) return script::Value(column_);
  // Without an open table, a current row or the column, the variable reads as null.
  const db::Field* f = table_.isOpen() && !table_.eof() ? table_.findField(column_) : nullptr;
  const bool isNull = f == nullptr || f->isNull();
  const bool text = f != nullptr && f->type() == db::ColumnType::String;
  switch (index) {
    case kIsNull:
      return script::Value(isNull);
    case kAsString:
      return script::Value(isNull ? std::string() : f->asString());
    case kAsInteger:
      return script::Value(isNull ? int64_t{0} : f->asInt());
    case kValue:
      // A null Value is the script's Empty; text columns give text and every other column a
      // double.
      if (isNull) return script::Value();
      if (text) return script::Value(f->asString());
      return script::Value(f->asDouble());
    // AsFloat and AsCurrency both read as a double, 0.0 when null.
    default:  // AsFloat, AsCurrency
      return script::Value(isNull ? 0.0 : f->asDouble());
  }
}

void VariableObject::setProperty(int index, const script::Value& value) {
  // The owner of the record is the host's to set: a script that rewrote it would hand the record
  // to another user.
  if (index == kIsNull || index == kFieldName || column_ == "USERID") {
    throw Error("The formula variable V" + column_ + " cannot be set here.");
  }
  if (!table_.isOpen() || table_.eof()) {
    throw Error("The formula variable V" + column_ +
                " cannot be set: the formula variables have not been filled.");
  }
  db::Field& f = table_.field(column_);
  // Only a record in Browse is edited and posted here; a record already being edited keeps the
  // change unposted for its editor.
  const bool wasBrowsing = table_.state() == db::DatasetState::Browse;
  if (wasBrowsing) table_.edit();
  try {
    if (value.isEmpty()) {
      f.clear();
    } else if (f.type() == db::ColumnType::String || value.isString()) {
      f.setString(value.toString());
    } else {
      f.setDouble(value.toDouble());
    }
    if (wasBrowsing) table_.post();
  } catch (...) {
    // Cancels only the edit this call opened.
    if (wasBrowsing) table_.cancel();
    throw;
  }
}

}  // namespace kalvo::formula
