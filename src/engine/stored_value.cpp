// StoredValue: "as text" and "as a number" writes of computed values.
#include "engine/stored_value.h"

#include <cstdint>

#include "engine/round_util.h"
#include "platform/base/format.h"
#include "platform/db/dataset.h"

namespace kalvo::engine {

Amount AsText(double value) { return Amount::parse(formatFloat(value, "0.00")); }

Amount AsText(Amount value) {
  // Away from a halfway value the double of an amount below a billion lies within 1e-7 of it,
  // and the nearest cent is more than 1e-4 away from the halfway point: its text rounds as the
  // exact amount does. Formatting a double is the costly part of writing a total.
  constexpr int64_t kBillion = 10'000'000'000'000;  // in ten-thousandths
  const int64_t raw = value.raw();
  const bool halfway = raw % 100 == 50 || raw % 100 == -50;
  if (!halfway && raw > -kBillion && raw < kBillion) return RoundCents(value);
  return AsText(value.toDouble());
}

void SetAsText(db::Field& field, double value) { field.setAmount(AsText(value)); }

void SetAsText(db::Field& field, Amount value) { field.setAmount(AsText(value)); }

void SetAsNumber(db::Field& field, Amount value) { field.setAmount(value); }

}  // namespace kalvo::engine
