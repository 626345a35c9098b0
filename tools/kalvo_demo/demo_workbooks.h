// The demo's attendance workbooks in the import's layout.
#pragma once

#include <string>
#include <vector>

#include "demo_staff.h"

namespace kalvo::demo {

// The employee number that no employee has; one workbook row carries it.
inline constexpr const char* kUnknownEmployee = "E99999";
// Data rows per worksheet: the heading takes row 1 and the import reads rows 1 to 500 unless
// told otherwise, so every row lies within the default row limit.
inline constexpr int kRowsPerSheet = 499;

// Writes the attendance workbooks of `period` for the staff into `folder` (which must exist):
// each workbook has a cover sheet first (the import never reads it), then data sheets with a
// heading row and one employee per row (name A, employee number D, pay days AZ, OT 1.5 BA,
// OT 2.0 BB, day shift BD, night BE, permanent BF, holiday BG, other BH, deduction BM). Every
// employee appears once, plus one row for kUnknownEmployee. Returns the file names written.
std::vector<std::string> writeWorkbooks(const std::string& folder,
                                        const std::vector<StaffMember>& staff,
                                        const std::string& period);

}  // namespace kalvo::demo
