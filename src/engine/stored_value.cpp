// StoredValue: "as text" and "as a number" writes of computed values.
#include "engine/stored_value.h"

#include "platform/base/format.h"
#include "platform/db/dataset.h"

namespace kalvo::engine {

Amount AsText(double value) { return Amount::parse(formatFloat(value, "0.00")); }

void SetAsText(db::Field& field, double value) { field.setAmount(AsText(value)); }

void SetAsNumber(db::Field& field, Amount value) { field.setAmount(value); }

void SetAsNumber(db::Field& field, double value) { field.setAmount(Amount::fromDouble(value)); }

}  // namespace kalvo::engine
