// The demo's attendance workbooks.
#include "demo_workbooks.h"

#include <algorithm>

#include "demo_calendar.h"
#include "platform/xls/workbook_writer.h"

namespace kalvo::demo {

namespace {

// Turns the staff into attendance rows and spreads them over .xls workbooks. writeWorkbooks takes
// each employee's pay days from the period calendar, and rowFor fills the other columns from the
// employee's position using fixed modulo patterns. One unknown-employee row is inserted among
// them. The rows are then cut into equal data sheets, written by writeHeading and writeRow, behind
// a cover sheet in each workbook.
struct AttendanceRow {
  std::string code;
  std::string name;
  double payDays = 0, ot15 = 0, ot20 = 0, dayShift = 0, nightShift = 0, permanent = 0, holiday = 0,
         other = 0, deduction = 0;
};

// The pattern columns depend only on the position n, so the same staff always gives the same
// sheets. For example, n = 6 gives ot15 3, ot20 4, dayShift 1 and zeros elsewhere. Hourly-rated
// staff get payDays in hours, 8 per working day.
AttendanceRow rowFor(const StaffMember& s, size_t n, double endCycleDays) {
  AttendanceRow r;
  r.code = s.code;
  r.name = s.name;
  r.payDays = s.hourlyRated() ? endCycleDays * 8 : endCycleDays;
  r.ot15 = static_cast<double>(n % 4) * 1.5;
  r.ot20 = n % 3 == 0 ? 4 : 0;
  r.dayShift = static_cast<double>(n % 5);
  r.nightShift = n % 2 ? 3 : 0;
  r.permanent = n % 6 == 1 ? 2 : 0;
  r.holiday = n % 7 == 0 ? 1 : 0;
  r.other = n % 9 == 4 ? 1 : 0;
  r.deduction = n % 3 == 2 ? 2 : 0;
  return r;
}

void writeHeading(xls::WorksheetWriter& sheet) {
  sheet.setText("A1", "Employee Name");
  sheet.setText("D1", "Emp No");
  sheet.setText("AZ1", "Pay Day");
  sheet.setText("BA1", "OT 1.5");
  sheet.setText("BB1", "OT 2.0");
  sheet.setText("BD1", "Day Shift");
  sheet.setText("BE1", "Night Shift");
  sheet.setText("BF1", "Perm Shift");
  sheet.setText("BG1", "Holiday");
  sheet.setText("BH1", "Other Shift");
  sheet.setText("BM1", "Deduction");
}

void writeRow(xls::WorksheetWriter& sheet, int row, const AttendanceRow& r) {
  const std::string n = std::to_string(row);
  sheet.setText("A" + n, r.name);
  sheet.setText("D" + n, r.code);
  // Attendance sheets add up their day columns; the file keeps the formula's last result.
  sheet.setFormulaNumber("AZ" + n, r.payDays);
  sheet.setNumber("BA" + n, r.ot15);
  sheet.setNumber("BB" + n, r.ot20);
  sheet.setNumber("BD" + n, r.dayShift);
  sheet.setNumber("BE" + n, r.nightShift);
  sheet.setNumber("BF" + n, r.permanent);
  sheet.setNumber("BG" + n, r.holiday);
  sheet.setNumber("BH" + n, r.other);
  sheet.setNumber("BM" + n, r.deduction);
}

}  // namespace

std::vector<std::string> writeWorkbooks(const std::string& folder,
                                        const std::vector<StaffMember>& staff,
                                        const std::string& period) {
  const PayPeriod p = payPeriodOf(period);
  // Semi-monthly staff are counted from the day after p.mid to p.end; everyone else over the whole
  // period.
  const double secondHalf = workingDays(p.mid + 1, p.end);
  const double wholeMonth = workingDays(p.start, p.end);

  std::vector<AttendanceRow> rows;
  rows.reserve(staff.size() + 1);
  for (size_t n = 0; n < staff.size(); ++n) {
    const StaffMember& s = staff[n];
    double days = s.semiMonthly ? secondHalf : wholeMonth;
    // A leaver's sheet counts the days up to the last day of work.
    if (!s.terminated.isEmpty() && s.terminated >= p.start && s.terminated <= p.end) {
      days = workingDays(s.semiMonthly ? p.mid + 1 : p.start, s.terminated);
    }
    rows.push_back(rowFor(s, n, days));
  }
  AttendanceRow unknown;
  unknown.code = kUnknownEmployee;
  unknown.name = "Visitor Without Record";
  unknown.payDays = 1;
  // The unknown number goes in the middle of the first sheet, so it is skipped among real rows.
  rows.insert(rows.begin() + static_cast<long>(std::min<size_t>(rows.size(), 3)), unknown);

  // A small company still gets several sheets and workbooks; a large one full sheets.
  const size_t perSheet = std::clamp<size_t>((rows.size() + 3) / 4, 1, kRowsPerSheet);
  // Up to 4 × 499 = 1996 rows, each workbook holds two data sheets; above that, four. So 31 rows
  // make two workbooks of two sheets each.
  const size_t sheetsPerFile = rows.size() <= 4 * kRowsPerSheet ? 2 : 4;
  std::vector<std::string> files;
  size_t next = 0;
  int sheetNo = 0;
  // Each pass writes one workbook, so the last one may hold fewer sheets. Sheet numbers carry on
  // across workbooks, so the second file opens with "Team 3".
  while (next < rows.size()) {
    xls::WorkbookWriter book;
    xls::WorksheetWriter& cover = book.addSheet("Cover");
    cover.setText("A1", "Attendance for period " + period);
    cover.setText("A2", "Data sheets follow this cover sheet.");
    for (size_t s = 0; s < sheetsPerFile && next < rows.size(); ++s) {
      xls::WorksheetWriter& sheet = book.addSheet("Team " + std::to_string(++sheetNo));
      writeHeading(sheet);
      // Data starts at row 2, under the heading, and each sheet takes at most perSheet rows.
      for (int row = 2; row <= static_cast<int>(perSheet) + 1 && next < rows.size(); ++row) {
        writeRow(sheet, row, rows[next++]);
      }
    }
    // Files are named ATTEND1.xls upward. folder is joined to the name with no separator added.
    const std::string name = "ATTEND" + std::to_string(files.size() + 1) + ".xls";
    book.save(folder + name);
    files.push_back(name);
  }
  return files;
}

}  // namespace kalvo::demo
