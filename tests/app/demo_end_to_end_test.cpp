// The whole demo company end to end, on SQLite and on PostgreSQL: the demo workbooks of 201503
// imported for the end of the month (cycle "E") and then for the middle of the month ("M"), and
// every imported employee's pay header checked against figures worked out by hand from the demo's
// data (tools/kalvo_demo) and the published CPF and SDF rules.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "demo_staff.h"
#include "engine/statutory/wage_summary.h"
#include "import_run_support.h"
#include "platform/base/amount.h"
#include "platform/db/table.h"

namespace kalvo::app::importtest {
namespace {

// One pay header of 201503 as worked out by hand. Amounts as the header stores them: deductions,
// no-pay leave and absence, and the employee's CPF negative.
struct Expected {
  const char* emp;
  char cycle;
  const char* payType;
  const char* residency;  // CPF class and age group, or why there is no CPF
  const char* basic;
  const char* allowances;  // TOTAL_ALLOWANCE: pay items of codes flagged as allowances
  const char* deductions;  // TOTAL_DEDUCTION: pay items of codes flagged as deductions
  const char* nplAbsence;  // TOTAL_NPL
  const char* overtime;
  const char* shift;
  const char* restDays;
  const char* gross;
  const char* cpfEmployee;
  const char* cpfEmployer;
  const char* sdf;
  const char* levy;
  const char* funds;  // the union dues and the self-help fund items
  const char* nett;
  char paidBy;  // 'B' by bank (telegraphic transfer), 'C' in cash
};

// How each kind of figure is worked out (the demo company's setup: tools/kalvo_demo).
//
// March 2015: the 1st and every Sunday are off days, Saturdays half days, no holidays: 11 working
// days up to the 15th and 13 from the 16th, 24 in the month. The end of the month is imported
// first, so its run finds no mid-month wage summary: its overtime rates have no mid-month
// overtime wage, and its CPF, SDF and funds are those of the end-of-month wages alone. The
// mid-month run deducts no CPF (DEDUCT_MID_CPF "F") and charges no levy, SDF or funds.
//
// The workbook line of the employee at index n (E00001 is n = 0), the same in both imports:
// overtime (n % 4) x 1.5 hours at 1.5, 4 hours at 2.0 when n % 3 == 0, 1 holiday hour (paid at
// 1.0) when n % 7 == 0; n % 5 day shifts (5.00), 3 night shifts (8.00, or 10.00 in category CA03)
// when n is odd, 2 permanent shifts (6.00) when n % 6 == 1, 1 other shift (4.00) when
// n % 9 == 4; 2 hours of undertime when n % 3 == 2; the hours of an hourly-paid employee: 8 a
// working day of the half month (13 x 8 = 104). The end-of-month rows the payroll users entered:
// 1 no-pay day when n % 5 == 2, 2 no-pay hours when n % 6 == 3, 1 absent day when n % 4 == 3, a
// rest day at 1.0 when n % 3 == 0 and one at 2.0 when n % 9 == 0.
//
// - Basic: the prepared header's basic; monthly 100 % of the salary, or 40 % and 60 % for the
//   semi-monthly; daily rate x working days of the cycle (from the hire, to the last day);
//   hourly the imported hours x the hourly rate.
// - Allowances (end of the month): transport 150.00 (monthly) or meal 60.00 (the others); site
//   allowance <ALW1> x 2 when n % 5 == 0 (300.00 monthly, 0.00 otherwise); the bonus (AWS);
//   the items paid by the day and hour (basis "C", days at / 26, hours at x 12 / 2,288):
//   E00008 relief duty at the group rate, 2 days at (4,600.00 + 150.00 transport) / 26 = 182.69
//   and 3 hours at 4,750.00 x 12 / 2,288 = 24.91: 440.11; E00020 (daily-rated) leave encashment,
//   1 day at the day rate 95.00 and 4 hours at 95.00 / 8 = 11.88: 142.52; E00029 leave
//   encashment, 1.5 days at 3,600.00 / 26 = 138.46: 207.69.
// - Deductions: canteen -30.00 when n % 4 == 0; uniform -100 - <DED1> when n % 6 == 0 (-70.00
//   beside the canteen deduction, -100.00 without); advance -50.00 (transport above 100) or
//   -20.00 when n % 7 == 0; undertime -(2 x the "NPL Hr-C" rate the header held when imported),
//   which is the salary plus the end-of-month allowance, x 12 / 2,288 hours (monthly), the day
//   rate / 8 + 12 x allowance / 2,288 (daily) or the hourly rate, the allowance counting only at
//   the end of the month; the union dues and the self-help fund (below).
// - No-pay leave and absence: a day at (salary + allowance) / 26 (monthly), day rate + allowance
//   / 26 (daily), hourly rate x 8 (hourly); an hour at the undertime rate above; each rounded to
//   the cent, then negative.
// - Overtime at the current salary: factor x 12 x min(salary + transport, 4,500.00) / 2,288
//   (monthly, classification OT1; transport only at the end of the month), factor x day rate / 8
//   (daily), factor x hourly rate (hourly); the rate to the cent, then x hours to the cent.
// - Rest days: salary / 26 (monthly), the day rate (daily), hourly rate x 8 (hourly), x factor,
//   to the cent.
// - Gross: basic + allowances + no-pay leave + overtime + shifts + rest days. Nett: gross +
//   deductions + the employee's CPF.
// - CPF (end of the month): OW = gross less the bonus, plus undertime (every pay item of an
//   ordinary-wage code), AW = the bonus; the published 2015 rates of the class and age group (the
//   age group moves up the month after the birthday's month): total rounded to the dollar, employee
//   share without its cents, employer the rest. PRs count years from the month of approval (up to
//   12 months the 1st year, up to 24 the 2nd); a PR approved in April pays none yet.
// - Levy (end of the month; work-pass holders; the demo's illustrative rates of the first half of
//   2015, 9.00 a day and at most 265.00 a month): 265.00 for a whole month; the pass cancelled on
//   11 March 10 days (E00006: 90.00); a new pass from 21 March 11 days (E00008: 99.00); the pass
//   expiring on 20 March 20 days (E00016: 180.00). The hire of 9 March (E00014) holds a pass
//   from June 2014, which gives the whole month.
// - SDF (end of the month, published): 0.25 % of the month's wage (OW + AW above), the wage
//   capped at 4,500.00 (11.25), at least 2.00; to the cent.
// - Funds (end of the month; the demo's illustrative brackets up to 2,000.00, 3,500.00, 5,000.00
//   and above): union dues of members 6.00, 9.00, 12.00, 15.00 of basic + the transport or meal
//   allowance + no-pay leave + the mid-month header's basic as prepared (not yet imported); the
//   self-help fund of the employee's race by the month's wage: CDAC 0.50, 1.00, 1.50, 3.00;
//   mosque fund 2.00, 3.50, 5.00, 11.00; SINDA 1.00, 3.00, 5.00, 9.00; EUCF 1.00, 2.00, 4.00,
//   10.00. Both are deductions.
// - Paid in cash: the daily-rated (EMP_BNK "CASH"); the others by bank (telegraphic transfer).
//
// Worked in full, one row per pay type:
// - E00001, monthly "SN", 3,000.00, born January 1962 (53): allowances 150.00 + 300.00; deductions
//   -30.00 - 70.00 - 50.00 and the funds below; overtime 1 hour at
//   12 x 3,150.00 / 2,288 = 16.52 and 4 hours at 33.04: 148.68; rest days 3,000.00 / 26 = 115.38
//   and 230.77; gross 3,944.83; CPF 35 % = 1,380.69 -> 1,381, employee 19 % = 749.52 -> 749,
//   employer 632; SDF 0.25 % = 9.86; union dues on 3,150.00: -9.00; CDAC on 3,944.83: -1.50;
//   deductions -150.00 - 10.50 = -160.50; nett 3,944.83 - 160.50 - 749.00 = 3,035.33 by bank.
// - E00002, semi-monthly "SM", 4,250.00: end of month 60 % = 2,550.00, transport 150.00, 1.5
//   hours at 1.5 x 12 x 4,400.00 / 2,288 = 34.62: 51.93; 1 day shift, 3 night shifts, 2
//   permanent shifts: 5.00 + 24.00 + 12.00; gross 2,792.93; CPF (born February 1963, 52) 35 % =
//   977.53 -> 978, 19 % = 530.66 -> 530, employer 448. Mid-month 40 % = 1,700.00, overtime at
//   1.5 x 12 x 4,250.00 / 2,288 = 33.44: 50.16, the same shifts: gross 1,791.16, no CPF.
// - E00003, daily "D1", 90.00 a day: 13 days = 1,170.00; meal 60.00; undertime 2 x (11.25 +
//   12 x 60.00 / 2,288 = 11.56) = -23.12; 1 no-pay day at 90.00 + 60.00 / 26 = 92.31; 3 hours at
//   1.5 x 90.00 / 8 = 16.88: 50.64; 2 day shifts 10.00; gross 1,198.33; CPF (51) on 1,175.21: 35 %
//   = 411.32 -> 411, 19 % = 223.29 -> 223, employer 188; nett 952.21 in cash. Mid-month 11 days
//   = 990.00, undertime 2 x 11.25, no CPF.
// - E00005, hourly "HR1", 12.50 an hour, PR since 2011 (citizen rates), 48: 104 hours =
//   1,300.00; meal 60.00; canteen -30.00; 4 day shifts and 1 other shift: 24.00; gross 1,384.00;
//   CPF 37 % = 512.08 -> 512, 20 % = 276.80 -> 276, employer 236; nett 1,078.00.
// - E00004, daily work-permit holder "D1W", 38.00 a day, no CPF. E00006, hourly work-permit
//   holder "HRW", 7.80 an hour from 10 March (7.30 before). The other rows follow the same rules.
//
// What the rows show: every pay type (SN, SM, D1, D1W, HR1, HRW); CPF classes citizen (E00001),
// PR in the 1st year (E00015), 2nd year (E00025), from the 3rd year (E00005), 1st and 2nd year
// with full employer rates (E00017, E00027), PR approved in the period (E00010, E00020, E00030:
// from 2 March, the 1st year, no share of the month before: the 1st is a Sunday), PR approved
// after the period (E00007, no CPF), work-pass holders without CPF and with the levy (E00004,
// E00006, E00008, E00014, E00016, E00026, E00028); every age group (E00011 55-60, E00021 60-65,
// E00023 above 65); the bonus (E00011: AWS 3,000.00 as AW, the total wage above 5,000.00); a hire
// on 9 March (E00014: 5.5 days mid-month); the leaver of 25 March (E00013: 8.5 days at the end of
// the month); a salary change within the month (E00006, E00022, E00030: the new salary from the
// 10th); formula items (site allowance, uniform deduction, advance: E00001, E00029 and others);
// no-pay leave, absence, undertime, overtime, shifts and rest days of every pay type.
// clang-format off
const Expected kTable[] = {
    {"E00001", 'E', "SN", "citizen, 50-55", "3000.00", "450.00", "-160.50", "0.00", "148.68", "0.00", "346.15", "3944.83", "-749.00", "632.00", "9.86", "0.00", "-10.50", "3035.33", 'B'},
    {"E00002", 'E', "SM", "citizen, 50-55", "2550.00", "150.00", "-1.00", "0.00", "51.93", "41.00", "0.00", "2792.93", "-530.00", "448.00", "6.98", "0.00", "-1.00", "2261.93", 'B'},
    {"E00003", 'E', "D1", "citizen, 50-55", "1170.00", "60.00", "-25.12", "-92.31", "50.64", "10.00", "0.00", "1198.33", "-223.00", "188.00", "2.94", "0.00", "-2.00", "950.21", 'C'},
    {"E00004", 'E', "D1W", "work pass", "494.00", "60.00", "0.00", "-50.43", "70.09", "39.00", "38.00", "650.66", "0.00", "0.00", "2.00", "265.00", "0.00", "650.66", 'C'},
    {"E00005", 'E', "HR1", "PR 3rd yr, 50 and below", "1300.00", "60.00", "-31.00", "0.00", "0.00", "24.00", "0.00", "1384.00", "-276.00", "236.00", "3.46", "0.00", "-1.00", "1077.00", 'B'},
    {"E00006", 'E', "HRW", "work pass", "811.20", "60.00", "-15.60", "0.00", "17.55", "24.00", "0.00", "912.75", "0.00", "0.00", "2.24", "90.00", "0.00", "897.15", 'B'},
    {"E00007", 'E', "SN", "PR from April", "2800.00", "150.00", "-111.00", "0.00", "193.39", "5.00", "107.69", "3256.08", "0.00", "0.00", "8.14", "0.00", "-11.00", "3145.08", 'B'},
    {"E00008", 'E', "SN", "work pass", "4600.00", "590.11", "-50.00", "-365.38", "182.90", "46.00", "0.00", "5053.63", "0.00", "0.00", "11.25", "99.00", "0.00", "5003.63", 'B'},
    {"E00009", 'E', "SM", "citizen, 50 and below", "2160.00", "150.00", "-70.34", "0.00", "0.00", "15.00", "0.00", "2325.00", "-457.00", "389.00", "5.71", "0.00", "-1.00", "1797.66", 'B'},
    {"E00010", 'E', "D1", "PR 1st yr, 50 and below", "1235.00", "60.00", "-9.50", "-24.38", "121.72", "44.00", "285.00", "1721.34", "-86.00", "69.00", "4.30", "0.00", "-9.50", "1625.84", 'C'},
    {"E00011", 'E', "SN", "citizen, 55-60", "3100.00", "3450.00", "-11.00", "0.00", "76.71", "0.00", "0.00", "6626.71", "-861.00", "796.00", "11.25", "0.00", "-11.00", "5754.71", 'B'},
    {"E00013", 'E', "D1", "citizen, 50 and below", "680.00", "60.00", "-107.00", "-82.31", "80.00", "10.00", "80.00", "827.69", "-165.00", "141.00", "2.07", "0.00", "-7.00", "555.69", 'C'},
    {"E00014", 'E', "D1W", "work pass", "494.00", "60.00", "0.00", "0.00", "10.70", "55.00", "0.00", "619.70", "0.00", "0.00", "2.00", "265.00", "0.00", "619.70", 'C'},
    {"E00015", 'E', "HR1", "PR 1st yr, 50 and below", "1300.00", "60.00", "-46.00", "0.00", "68.75", "20.00", "0.00", "1448.75", "-71.00", "57.00", "3.56", "0.00", "-1.00", "1331.75", 'B'},
    {"E00016", 'E', "HRW", "work pass", "811.20", "60.00", "0.00", "-78.00", "115.05", "24.00", "62.40", "994.65", "0.00", "0.00", "2.49", "180.00", "0.00", "994.65", 'B'},
    {"E00017", 'E', "SN", "PR 1st yr full ER, 50 and below", "2800.00", "150.00", "-31.00", "0.00", "0.00", "5.00", "0.00", "2955.00", "-147.00", "503.00", "7.39", "0.00", "-1.00", "2777.00", 'B'},
    {"E00019", 'E', "SM", "citizen, 50 and below", "2160.00", "150.00", "-115.50", "0.00", "245.86", "15.00", "415.38", "2986.24", "-597.00", "508.00", "7.47", "0.00", "-15.50", "2273.74", 'B'},
    {"E00020", 'E', "D1", "PR 1st yr, 50 and below", "1235.00", "202.52", "-2.00", "-97.31", "80.15", "56.00", "0.00", "1476.36", "-73.00", "60.00", "3.69", "0.00", "-2.00", "1401.36", 'C'},
    {"E00021", 'E', "SN", "citizen, 60-65", "3200.00", "450.00", "-70.14", "0.00", "0.00", "0.00", "0.00", "3650.00", "-271.00", "307.00", "9.04", "0.00", "-5.00", "3308.86", 'B'},
    {"E00022", 'E', "SM", "citizen, 50 and below", "2550.00", "150.00", "-65.00", "-46.16", "259.61", "29.00", "163.46", "3105.91", "-621.00", "528.00", "7.76", "0.00", "-15.00", "2419.91", 'B'},
    {"E00023", 'E', "D1", "citizen, above 65", "1170.00", "60.00", "-1.00", "-92.31", "50.64", "14.00", "0.00", "1202.33", "-60.00", "90.00", "3.01", "0.00", "-1.00", "1141.33", 'C'},
    {"E00025", 'E', "HR1", "PR 2nd yr, 50 and below", "1300.00", "60.00", "-109.50", "0.00", "100.00", "20.00", "100.00", "1580.00", "-237.00", "142.00", "3.95", "0.00", "-9.50", "1233.50", 'B'},
    {"E00026", 'E', "HRW", "work pass", "811.20", "60.00", "0.00", "0.00", "17.55", "36.00", "0.00", "924.75", "0.00", "0.00", "2.31", "265.00", "0.00", "924.75", 'B'},
    {"E00027", 'E', "SN", "PR 2nd yr full ER, 50 and below", "2800.00", "150.00", "-34.44", "0.00", "69.63", "5.00", "0.00", "3024.63", "-449.00", "509.00", "7.48", "0.00", "-3.50", "2541.19", 'B'},
    {"E00028", 'E', "SN", "work pass", "4600.00", "150.00", "0.00", "-415.20", "348.10", "34.00", "530.77", "5247.67", "0.00", "0.00", "11.25", "265.00", "0.00", "5247.67", 'B'},
    {"E00029", 'E', "SM", "citizen, 50 and below", "2160.00", "357.69", "-83.00", "0.00", "19.67", "15.00", "0.00", "2552.36", "-510.00", "434.00", "6.38", "0.00", "-3.00", "1959.36", 'B'},
    {"E00030", 'E', "D1", "PR 1st yr, 50 and below", "1235.00", "60.00", "-25.38", "0.00", "26.72", "44.00", "0.00", "1365.72", "-67.00", "54.00", "3.35", "0.00", "-1.00", "1273.34", 'C'},
    {"E00002", 'M', "SM", "citizen, 50-55", "1700.00", "0.00", "0.00", "0.00", "50.16", "41.00", "0.00", "1791.16", "0.00", "0.00", "0.00", "0.00", "0.00", "1791.16", 'B'},
    {"E00003", 'M', "D1", "citizen, 50-55", "990.00", "0.00", "-22.50", "0.00", "50.64", "10.00", "0.00", "1050.64", "0.00", "0.00", "0.00", "0.00", "0.00", "1028.14", 'C'},
    {"E00004", 'M', "D1W", "work pass", "418.00", "0.00", "0.00", "0.00", "70.09", "39.00", "0.00", "527.09", "0.00", "0.00", "0.00", "0.00", "0.00", "527.09", 'C'},
    {"E00005", 'M', "HR1", "PR 3rd yr, 50 and below", "1300.00", "0.00", "0.00", "0.00", "0.00", "24.00", "0.00", "1324.00", "0.00", "0.00", "0.00", "0.00", "0.00", "1324.00", 'B'},
    {"E00006", 'M', "HRW", "work pass", "811.20", "0.00", "-15.60", "0.00", "17.55", "24.00", "0.00", "852.75", "0.00", "0.00", "0.00", "0.00", "0.00", "837.15", 'B'},
    {"E00009", 'M', "SM", "citizen, 50 and below", "1440.00", "0.00", "-37.76", "0.00", "0.00", "15.00", "0.00", "1455.00", "0.00", "0.00", "0.00", "0.00", "0.00", "1417.24", 'B'},
    {"E00010", 'M', "D1", "PR 1st yr, 50 and below", "1045.00", "0.00", "0.00", "0.00", "121.72", "44.00", "0.00", "1210.72", "0.00", "0.00", "0.00", "0.00", "0.00", "1210.72", 'C'},
    {"E00013", 'M', "D1", "citizen, 50 and below", "880.00", "0.00", "0.00", "0.00", "80.00", "10.00", "0.00", "970.00", "0.00", "0.00", "0.00", "0.00", "0.00", "970.00", 'C'},
    {"E00014", 'M', "D1W", "work pass", "209.00", "0.00", "0.00", "0.00", "10.70", "55.00", "0.00", "274.70", "0.00", "0.00", "0.00", "0.00", "0.00", "274.70", 'C'},
    {"E00015", 'M', "HR1", "PR 1st yr, 50 and below", "1300.00", "0.00", "-25.00", "0.00", "68.75", "20.00", "0.00", "1388.75", "0.00", "0.00", "0.00", "0.00", "0.00", "1363.75", 'B'},
    {"E00016", 'M', "HRW", "work pass", "811.20", "0.00", "0.00", "0.00", "115.05", "24.00", "0.00", "950.25", "0.00", "0.00", "0.00", "0.00", "0.00", "950.25", 'B'},
    {"E00019", 'M', "SM", "citizen, 50 and below", "1440.00", "0.00", "0.00", "0.00", "236.00", "15.00", "0.00", "1691.00", "0.00", "0.00", "0.00", "0.00", "0.00", "1691.00", 'B'},
    {"E00020", 'M', "D1", "PR 1st yr, 50 and below", "1045.00", "0.00", "0.00", "0.00", "80.15", "56.00", "0.00", "1181.15", "0.00", "0.00", "0.00", "0.00", "0.00", "1181.15", 'C'},
    {"E00022", 'M', "SM", "citizen, 50 and below", "1700.00", "0.00", "0.00", "0.00", "250.77", "29.00", "0.00", "1979.77", "0.00", "0.00", "0.00", "0.00", "0.00", "1979.77", 'B'},
    {"E00023", 'M', "D1", "citizen, above 65", "990.00", "0.00", "0.00", "0.00", "50.64", "14.00", "0.00", "1054.64", "0.00", "0.00", "0.00", "0.00", "0.00", "1054.64", 'C'},
    {"E00025", 'M', "HR1", "PR 2nd yr, 50 and below", "1300.00", "0.00", "0.00", "0.00", "100.00", "20.00", "0.00", "1420.00", "0.00", "0.00", "0.00", "0.00", "0.00", "1420.00", 'B'},
    {"E00026", 'M', "HRW", "work pass", "811.20", "0.00", "0.00", "0.00", "17.55", "36.00", "0.00", "864.75", "0.00", "0.00", "0.00", "0.00", "0.00", "864.75", 'B'},
    {"E00029", 'M', "SM", "citizen, 50 and below", "1440.00", "0.00", "0.00", "0.00", "18.88", "15.00", "0.00", "1473.88", "0.00", "0.00", "0.00", "0.00", "0.00", "1473.88", 'B'},
    {"E00030", 'M', "D1", "PR 1st yr, 50 and below", "1045.00", "0.00", "-23.76", "0.00", "26.72", "44.00", "0.00", "1115.72", "0.00", "0.00", "0.00", "0.00", "0.00", "1091.96", 'C'},
};
// clang-format on

class DemoEndToEndTest : public BothEnginesImportFixture {
 protected:
  // Imports the demo workbooks for `cycle` and returns the employees the import computed.
  std::set<std::string> importCycle(const std::string& cycle) {
    login_.payCycle = login_.editCycle = cycle;
    log_.lines.clear();
    ImportSettings settings;
    settings.folder = demo_.importFolder;
    EXPECT_EQ(import(settings), ImportOutcome::Completed);
    std::set<std::string> computed;
    for (const std::string& line : log_.lines) {
      EXPECT_EQ(line.find("ERROR CODE"), std::string::npos) << line;
      const size_t end = line.find("] processed ");
      if (!line.empty() && line.front() == '[' && end != std::string::npos) {
        computed.insert(line.substr(1, end - 1));
      }
    }
    return computed;
  }

  // The amount of the employee's pay item of `code` in the cycle (0 when there is none).
  Amount item(const std::string& emp, char cycle, const std::string& code) {
    db::Table t(*conn_, "P_DTRXAW");
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    return t.findKey({"201503", std::string(1, cycle), emp, code}) ? t.field("AMOUNT").asAmount()
                                                                   : Amount();
  }
};

TEST_P(DemoEndToEndTest, EveryImportedEmployeeMatchesTheHandWorkedTable) {
  const std::set<std::string> endOfMonth = importCycle("E");
  const std::set<std::string> midMonth = importCycle("M");
  // Cycle "M" after "E": each mid-month employee is asked for "E" again, and nothing else.
  std::vector<std::string> endMonthAgain;
  for (const std::string& emp : midMonth) {
    endMonthAgain.push_back(engine::EndMonthCycleAgainMessage(emp, "201503"));
  }
  EXPECT_EQ(errorLog(), endMonthAgain);
  EXPECT_EQ(ui_.texts("message"), std::vector<std::string>{});

  // The table holds every employee each import computed, and no other.
  std::set<std::string> tableEnd, tableMid;
  for (const Expected& e : kTable) (e.cycle == 'E' ? tableEnd : tableMid).insert(e.emp);
  EXPECT_EQ(tableEnd, endOfMonth);
  EXPECT_EQ(tableMid, midMonth);

  const std::vector<demo::StaffMember> staff = demo::planStaff(demo_.employees);
  db::Table h(*conn_, "P_HTRX");
  h.setIndex("PERIOD;CYCLE;EMPCODE");
  h.open();
  for (const Expected& e : kTable) {
    SCOPED_TRACE(std::string(e.emp) + " " + e.cycle + " " + e.payType + " " + e.residency);
    for (const demo::StaffMember& s : staff) {
      if (s.code == e.emp) {
        EXPECT_EQ(s.payType, e.payType);
      }
    }
    ASSERT_TRUE(h.findKey({"201503", std::string(1, e.cycle), e.emp}));
    const auto expect = [&h](const char* column, const char* expected) {
      EXPECT_EQ(h.field(column).asAmount().toString(2), Amount::parse(expected).toString(2))
          << column;
    };
    expect("BASIC", e.basic);
    expect("TOTAL_ALLOWANCE", e.allowances);
    expect("TOTAL_DEDUCTION", e.deductions);
    expect("TOTAL_NPL", e.nplAbsence);
    expect("OTAMT", e.overtime);
    expect("SHIFTAMT", e.shift);
    expect("RESTAMT", e.restDays);
    expect("GROSS_WAGE", e.gross);
    expect("CPFEMPEE", e.cpfEmployee);
    expect("CPFEMPER", e.cpfEmployer);
    expect("SDF", e.sdf);
    expect("FWL", e.levy);
    expect("NETT_WAGE", e.nett);
    Amount funds;
    for (const char* code : {"UNION", "CDAC", "MOSQ", "SINDA", "EUCF"}) {
      funds += item(e.emp, e.cycle, code);
    }
    EXPECT_EQ(funds.toString(2), Amount::parse(e.funds).toString(2)) << "funds";
    expect(e.paidBy == 'C' ? "CASHAMT" : "BANKAMT", e.nett);
    expect(e.paidBy == 'C' ? "BANKAMT" : "CASHAMT", "0");
    expect("CHEQAMT", "0");
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoEndToEndTest,
                         ::testing::Values(db::Dialect::Sqlite, db::Dialect::Postgres), engineName);

}  // namespace
}  // namespace kalvo::app::importtest
