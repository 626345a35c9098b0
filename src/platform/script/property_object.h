// PropertyObject: what a host object exposes to scripts as Name.Property.
#pragma once

#include <string_view>

#include "platform/script/value.h"

namespace kalvo::script {

// An object of the host that scripts reach by name and read or write by property, as in
// "VA01.AsFloat". Property names are resolved once, when a script is compiled.
class PropertyObject {
 public:
  virtual ~PropertyObject() = default;

  // The index of the property `name` (any letter case), or -1 when the object has none.
  virtual int propertyIndex(std::string_view name) const = 0;
  // The property's value. May throw kalvo::Error, which the script reports at the reading place.
  virtual Value getProperty(int index) const = 0;
  // Stores a value into the property; throws kalvo::Error when it is read-only or the value
  // does not fit.
  virtual void setProperty(int index, const Value& value) = 0;
};

}  // namespace kalvo::script
