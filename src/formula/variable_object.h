// VariableObject: one column of the user's formula variables record as a script object.
#pragma once

#include <string>
#include <string_view>

#include "platform/script/property_object.h"

namespace kalvo::db {
class Table;
}

namespace kalvo::formula {

// The script object "V" + column ("VA01", "VB10", "VUSERID") over the column of the current
// row of the variables table. Properties, any letter case: Value (Empty when the variable is
// null, a number for amounts, text for text columns), AsFloat, AsCurrency, AsInteger, AsString,
// IsNull (read-only) and FieldName (read-only). Reading needs no record: with the table closed or
// on no row the variable reads as null. Writing stores the value into the record at once (edit
// and post); it throws kalvo::Error when there is no record to write to.
class VariableObject : public script::PropertyObject {
 public:
  VariableObject(db::Table& table, std::string column)
      : table_(table), column_(std::move(column)) {}

  int propertyIndex(std::string_view name) const override;
  script::Value getProperty(int index) const override;
  void setProperty(int index, const script::Value& value) override;

 private:
  db::Table& table_;
  std::string column_;
};

}  // namespace kalvo::formula
