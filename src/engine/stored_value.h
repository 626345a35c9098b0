// StoredValue: the two ways the engine writes a computed value into a pay column.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::db {
class Field;
}

namespace kalvo::engine {

// The amount a column holds when a value is written "as text": the value as a double, formatted
// "0.00" and read back. The double decides the last cent, so an amount of 2.675 is stored as
// 2.67 (its double lies just below 2.675).
Amount AsText(double value);
// The same for an amount held exactly; only a value halfway between two cents needs its double.
Amount AsText(Amount value);

// Writes `value` "as text" (see AsText) into a currency or floating-point column.
void SetAsText(db::Field& field, double value);
void SetAsText(db::Field& field, Amount value);

// Writes `value` "as a number": the amount as computed, all four decimals.
void SetAsNumber(db::Field& field, Amount value);

}  // namespace kalvo::engine
