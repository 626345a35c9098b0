// Totals: the gross-to-net totals, the statutory items and the summaries of the pay header.
#pragma once

namespace kalvo::engine {

class TCountPayTrxObject;

// Not built yet: will write the gross-to-net totals, the statutory items and the summaries of
// the header. The driver calls it with the pay header in edit.
void ComputeTotals(TCountPayTrxObject& run);

}  // namespace kalvo::engine
