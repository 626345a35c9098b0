// Reading the real fixture workbooks (saved by LibreOffice as BIFF8 and Gnumeric as BIFF5) and
// workbooks that are not, or no longer, readable.
#include "platform/xls/workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kalvo::xls {
namespace {

// The fixture folder comes from a build-time define.
const std::string kDir = std::string(KALVO_FIXTURES) + "/xls/";

// `name` becomes the test-name suffix, and `biff5` is what isBiff5() must report for `file`.
struct Format {
  const char* name;
  const char* file;
  bool biff5;
};
const Format kFormats[] = {{"Biff8", "attendance.xls", false},
                           {"Biff5", "attendance-95.xls", true}};

class FixtureTest : public ::testing::TestWithParam<Format> {
 protected:
  // Each test opens the fixture of its own parameter anew.
  static Workbook open() { return Workbook::open(kDir + GetParam().file); }
};

TEST_P(FixtureTest, SheetsInOrderHiddenIncluded) {
  Workbook wb = open();
  EXPECT_EQ(wb.isBiff5(), GetParam().biff5);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < wb.sheetCount(); ++i) names.push_back(wb.sheetName(i));
  // "Data" also holds an embedded chart, whose records nest inside the worksheet's.
  EXPECT_EQ(names, (std::vector<std::string>{"Summary", "Data", "Hidden", "Strings"}));
  // Index 4 is one past the last sheet and throws instead of giving a name.
  EXPECT_THROW(wb.sheetName(4), XlsError);
}

// Addresses are read in any letter case and with $ signs. An address that parses but lies outside
// the .xls grid, such as IW1 or A65537, is an empty cell, not an error.
TEST_P(FixtureTest, CellTable) {
  struct Case {
    std::size_t sheet;
    const char* address;
    CellKind kind;
    const char* text;
  };
  const Case cases[] = {
      {0, "A1", CellKind::Text, "Attendance March 2024"},
      {0, "A2", CellKind::Number, "99"},
      {1, "A2", CellKind::Text, "Alice Tan"},
      {1, "d2", CellKind::Text, "E0001"},  // any letter case
      {1, "$D$2", CellKind::Text, "E0001"},
      {1, "B2", CellKind::Number, "42"},   // RK integer
      {1, "B3", CellKind::Number, "1.5"},  // RK double
      {1, "B4", CellKind::Number, "0.1"},  // RK scaled by 100
      {1, "B5", CellKind::Number, "3.14159265358979"},
      {1, "B6", CellKind::Number, "-7"},
      {1, "B7", CellKind::Number, "12345678901"},
      {1, "B8", CellKind::Number, "1234.5678"},
      {1, "B9", CellKind::Number, "0"},
      {1, "G2", CellKind::Number, "1"},  // MULRK run (BIFF8)
      {1, "J2", CellKind::Number, "4.5"},
      {1, "C2", CellKind::Number, "84"},  // formula results
      {1, "C7", CellKind::Number, "3141.59265358979"},
      {1, "C3", CellKind::Text, "abcd"},
      {1, "C5", CellKind::Boolean, "True"},
      {1, "C9", CellKind::Boolean, "False"},
      {1, "C6", CellKind::Text, ""},
      {1, "E2", CellKind::Date, "15/3/2024"},
      {1, "E3", CellKind::Date, "15/3/2024 8:30:00"},
      {1, "E4", CellKind::Date, "17:45:00"},
      {1, "AA3", CellKind::Text, "far column"},
      {1, "ba12", CellKind::Number, "2.5"},
      {1, "F2", CellKind::Empty, ""},  // formatted but blank
      {1, "Z99", CellKind::Empty, ""},
      {1, "IV65536", CellKind::Empty, ""},  // last cell of a .xls sheet
      {1, "IW1", CellKind::Empty, ""},      // beyond the .xls grid
      {1, "A65537", CellKind::Empty, ""},
      {2, "A1", CellKind::Text, "secret"},
      {2, "B1", CellKind::Number, "7"},
      {3, "B1", CellKind::Number, "1200"},
  };
  Workbook wb = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " of sheet " + std::to_string(c.sheet));
    CellValue v = wb.cell(c.sheet, c.address);
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(v.text(), c.text);
  }
  // The date cell's serial and the number cell's value are checked directly, not only as their
  // texts.
  EXPECT_DOUBLE_EQ(wb.cell(1, "E2").dateValue().serial(), DateTime::fromYmd(2024, 3, 15).serial());
  EXPECT_DOUBLE_EQ(wb.cell(1, "B8").numberValue(), 1234.5678);
}

TEST_P(FixtureTest, ErrorCellsFailToReadNamingSheetAndCell) {
  Workbook wb = open();
  // Each error cell reports its error text, but reading it as text throws an XlsError that names
  // the Data sheet, the cell and the error.
  for (auto [address, error] : {std::pair{"C4", "#DIV/0!"}, std::pair{"C8", "#N/A"}}) {
    CellValue v = wb.cell(1, address);
    ASSERT_EQ(v.kind(), CellKind::Error) << address;
    EXPECT_EQ(v.errorText(), error);
    try {
      v.text();
      ADD_FAILURE() << "no error for " << address;
    } catch (const XlsError& e) {
      EXPECT_EQ(e.sheet(), "Data");
      EXPECT_EQ(e.cell(), address);
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
  }
}

// The Strings sheet holds 1,200 distinct texts; in BIFF8 their shared-string table runs over
// CONTINUE records, some breaking inside a 16-bit text. Same texts as make_fixtures.py makes.
TEST_P(FixtureTest, EveryTextOfALongStringTable) {
  // Each expected text is built again here. For i = 3 (3 % 7 == 3, 3 % 5 == 3), BIFF8 gives "Emp
  // 0003", a euro sign and three L-with-stroke letters, while BIFF5 gives "Emp 0003-x-x-x". For i
  // = 5 (5 % 11 == 5), BIFF8 adds " Zoë" and BIFF5 leaves the text plain. ASSERT stops at the
  // first wrong row, so one fault is not reported 1,200 times.
  Workbook wb = open();
  bool wide = !GetParam().biff5;
  for (int i = 1; i <= 1200; ++i) {
    char base[16];
    std::snprintf(base, sizeof base, "Emp %04d", i);
    std::string expected = base;
    if (!wide) {
      if (i % 7 == 3) {
        for (int k = 0; k < i % 5; ++k) expected += "-x";
      }
    } else if (i % 7 == 3) {
      expected += " \xE2\x82\xAC";                             // euro sign
      for (int k = 0; k < i % 5; ++k) expected += "\xC5\x81";  // L with stroke
    } else if (i % 11 == 5) {
      expected += " Zo\xC3\xAB";
    }
    ASSERT_EQ(wb.cell(3, "A" + std::to_string(i)).text(), expected) << "row " << i;
  }
}

// Gives the instances the suffixes Biff8 and Biff5 instead of numbers.
std::string formatName(const ::testing::TestParamInfo<Format>& format) { return format.param.name; }
INSTANTIATE_TEST_SUITE_P(Formats, FixtureTest, ::testing::ValuesIn(kFormats), formatName);

TEST(WorkbookAddress, InvalidAddressesFailNamingTheSheet) {
  Workbook wb = Workbook::open(kDir + "attendance.xls");
  // The list includes an empty address, a row or column missing or out of order, row 0, a sign or
  // blank inside, trailing text, one column past XFD, one row past 1048576, and letters or digits
  // long enough to overflow a counter.
  for (const char* address : {"", "12", "D", "1A", "D0", "D-1", "D 12", "A1B", "XFE1", "A1048577",
                              "ZZZZZZZZZZZZZZ1", "A99999999999999999999"}) {
    SCOPED_TRACE(address);
    try {
      wb.cell(1, address);
      ADD_FAILURE() << "accepted";
    } catch (const XlsError& e) {
      EXPECT_EQ(e.sheet(), "Data");
      EXPECT_NE(std::string(e.what()).find("not a valid cell address"), std::string::npos);
    }
  }
  // A sheet index beyond the workbook throws as well.
  EXPECT_THROW(wb.cell(9, "A1"), XlsError);
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte; a missing file gives an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each unreadable file gives an XlsError naming the file and saying why.
TEST(WorkbookOpen, UnreadableFilesGiveClearErrors) {
  test::TempFolder dir("kalvo-xls");
  std::string fixture = readBytes(kDir + "attendance.xls");
  // The fixture must be large enough for cutting it in half and keeping only its first 600 bytes
  // to give two different truncations.
  ASSERT_GT(fixture.size(), 20000u);
  writeBytes(dir.file("half.xls"), fixture.substr(0, fixture.size() / 2));
  writeBytes(dir.file("header.xls"), fixture.substr(0, 600));
  writeBytes(dir.file("empty.xls"), "");
  writeBytes(dir.file("notes.xls"), "Name;Hours\nAlice;8\n");
  // Starts as a zip archive does, so it must not be mistaken for a workbook despite its .xls name.
  writeBytes(dir.file("book.xlsx.xls"), std::string("PK\x03\x04", 4) + std::string(200, 'x'));
  writeBytes(dir.file("biff4.xls"), std::string("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10));
  std::filesystem::create_directories(dir.file("folder.xls"));
  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {
      {dir.file("missing.xls"), "does not exist"},
      {dir.file("half.xls"), "is damaged"},
      {dir.file("header.xls"), "is damaged"},
      {dir.file("empty.xls"), "is not an Excel workbook"},
      {dir.file("notes.xls"), "is not an Excel workbook"},
      {dir.file("book.xlsx.xls"), "is not an Excel workbook"},
      {dir.file("biff4.xls"), "older than 5.0"},
      {dir.file("folder.xls"), "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      Workbook::open(c.file);
      ADD_FAILURE() << "opened";
    } catch (const XlsError& e) {
      std::string message = e.what();
      // Each message must name the file in single quotes and give the reason listed for its case.
      EXPECT_NE(message.find("'" + c.file + "'"), std::string::npos) << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace kalvo::xls
