// Writing workbooks and reading them back, and reading streams that are damaged or unusual,
// which the writer's stream makes easy to build.
#include "platform/xls/workbook_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/xls/biff_internal.h"
#include "platform/xls/workbook.h"
#include "support/temp_folder.h"

namespace kalvo::xls {
namespace {

class WriterTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Saves `stream` as a workbook and opens it.
  Workbook reopen(const std::vector<std::uint8_t>& stream, const char* name = "w.xls") {
    WorkbookWriter::saveCompoundFile(file(name), "Workbook", stream);
    return Workbook::open(file(name));
  }

  test::TempFolder dir_{"kalvo-xls-writer"};
};

// The record offsets of a stream, in order.
std::vector<biff::Record> records(const std::vector<std::uint8_t>& stream, std::size_t from = 0) {
  std::vector<biff::Record> out;
  biff::RecordCursor cursor(stream, from);
  biff::Record r;
  while (cursor.next(r) && !(r.type == 0 && r.size == 0)) out.push_back(r);
  return out;
}

std::string text(std::size_t n, char first) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST_F(WriterTest, RoundTripKeepsEveryValue) {
  WorkbookWriter writer;
  writer.addSheet("Cover").setText("A1", "skipped by the import");
  WorksheetWriter& sheet = writer.addSheet("March 2024");
  sheet.setText("A1", "Name")
      .setNumber("B1", 12.5)
      .setNumber("C1", -0.000123)
      .setNumber("D1", 1e20)
      .setBoolean("E1", true)
      .setBoolean("F1", false)
      .setDate("G1", DateTime::fromYmd(2024, 3, 15))
      .setDate("H1", DateTime::fromYmdHms(2024, 2, 29, 17, 45, 0))
      .setFormulaNumber("I1", 7.25)
      .setFormulaText("J1", "done")
      .setFormulaText("K1", "")
      .setText("L1", "")
      .setText("IV65536", "last cell")
      .setNumber("B1", 13.5);  // replaces the earlier value
  writer.save(file("round.xls"));
  EXPECT_FALSE(std::filesystem::exists(file("round.xls.tmp~")));

  Workbook wb = Workbook::open(file("round.xls"));
  ASSERT_EQ(wb.sheetCount(), 2u);
  EXPECT_EQ(wb.sheetName(1), "March 2024");
  const std::pair<const char*, const char*> expected[] = {
      {"A1", "Name"},           {"B1", "13.5"},  {"C1", "-0.000123"}, {"D1", "1E20"},
      {"E1", "True"},           {"F1", "False"}, {"G1", "15/3/2024"}, {"H1", "29/2/2024 17:45:00"},
      {"I1", "7.25"},           {"J1", "done"},  {"K1", ""},          {"L1", ""},
      {"IV65536", "last cell"}, {"M1", ""}};
  for (auto [address, value] : expected) {
    EXPECT_EQ(wb.cell(1, address).text(), value) << address;
  }
  EXPECT_EQ(wb.cell(1, "E1").kind(), CellKind::Boolean);
  EXPECT_EQ(wb.cell(1, "G1").kind(), CellKind::Date);
  EXPECT_EQ(wb.cell(0, "A1").text(), "skipped by the import");
}

// 10,000 distinct texts, some 16-bit and some longer than a record, split across many CONTINUE
// records at every kind of boundary.
TEST_F(WriterTest, LongSharedStringTableRoundTrips) {
  WorkbookWriter writer;
  WorksheetWriter& sheet = writer.addSheet("Strings");
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i) {
    std::string s = "Employee " + std::to_string(i);
    if (i % 9 == 4) s += " \xE2\x82\xAC\xC5\x81";     // 16-bit characters
    if (i % 13 == 6) s += " Zo\xC3\xAB";              // Latin-1 stays 8-bit
    if (i % 2500 == 7) s += text(9000 + i % 3, 'a');  // longer than a record
    if (i == 5000) s = "\xF0\x9F\x98\x80 surrogate pair";
    texts.push_back(s);
    sheet.setText("A" + std::to_string(i + 1), s);
  }
  std::vector<std::uint8_t> stream = writer.workbookStream();
  std::size_t continues = 0;
  for (const biff::Record& r : records(stream)) continues += r.type == biff::kContinue;
  EXPECT_GT(continues, 10u);

  Workbook wb = reopen(stream);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(wb.cell(0, "A" + std::to_string(i + 1)).text(), texts[i]) << "row " << i + 1;
  }
}

TEST_F(WriterTest, RefusesWhatASpreadsheetProgramRefuses) {
  WorkbookWriter writer;
  writer.addSheet("Jan");
  for (const char* name :
       {"", "jan", "a:b", "a/b", "a[1]", "x?", "1234567890123456789012345678901X"}) {
    EXPECT_THROW(writer.addSheet(name), XlsError) << name;
  }
  WorksheetWriter& sheet = writer.addSheet("Feb");
  EXPECT_THROW(sheet.setNumber("IW1", 1), XlsError);
  EXPECT_THROW(sheet.setNumber("A65537", 1), XlsError);
  EXPECT_THROW(sheet.setText("1A", "x"), XlsError);
  EXPECT_THROW(sheet.setFormulaText("A1", std::string(256, 'x')), XlsError);
  EXPECT_THROW(writer.save(file("no/such/folder/w.xls")), XlsError);
  EXPECT_FALSE(std::filesystem::exists(file("no")));
}

// Chart, macro and dialog sheets are not worksheets; the sheet list skips them.
TEST_F(WriterTest, OnlyWorksheetsCount) {
  WorkbookWriter writer;
  for (const char* name : {"One", "Chart", "Macro", "Dialog", "Two"}) {
    writer.addSheet(name).setText("A1", name);
  }
  std::vector<std::uint8_t> stream = writer.workbookStream();
  int sheet = 0;
  for (const biff::Record& r : records(stream)) {
    if (r.type != biff::kBoundSheet) continue;
    auto* payload = const_cast<std::uint8_t*>(r.data);
    std::uint32_t bof = biff::get32(payload);
    if (sheet == 1) {  // a chart sheet: its BOUNDSHEET and its BOF say so
      payload[5] = 2;
      stream[bof + 4 + 2] = 0x20;
    } else if (sheet == 2) {
      payload[5] = 1;         // an Excel 4.0 macro sheet
    } else if (sheet == 3) {  // a dialog sheet: a worksheet whose WSBOOL says dialog
      std::vector<std::uint8_t> wsbool = {0x81, 0x00, 0x02, 0x00, 0x10, 0x04};
      std::size_t at = bof + 4 + 16;  // after the BOF
      stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), wsbool.begin(), wsbool.end());
      // Later sheets moved by the inserted record.
      for (const biff::Record& b : records(stream)) {
        if (b.type != biff::kBoundSheet) continue;
        std::uint32_t offset = biff::get32(b.data);
        if (offset > bof) {
          offset += static_cast<std::uint32_t>(wsbool.size());
          for (int k = 0; k < 4; ++k)
            stream[b.offset + 4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
        }
      }
      break;
    }
    ++sheet;
  }
  Workbook wb = reopen(stream);
  ASSERT_EQ(wb.sheetCount(), 2u);
  EXPECT_EQ(wb.sheetName(0), "One");
  EXPECT_EQ(wb.sheetName(1), "Two");
  EXPECT_EQ(wb.cell(1, "A1").text(), "Two");
}

TEST_F(WriterTest, ProtectedAndOldWorkbooksAreNamed) {
  WorkbookWriter writer;
  writer.addSheet("S").setNumber("A1", 1);
  std::vector<std::uint8_t> stream = writer.workbookStream();
  std::vector<std::uint8_t> protectedStream = stream;
  std::vector<std::uint8_t> filePass = {0x2F, 0x00, 0x02, 0x00, 0x00, 0x00};
  std::size_t afterBof = records(stream)[1].offset;
  protectedStream.insert(protectedStream.begin() + static_cast<std::ptrdiff_t>(afterBof),
                         filePass.begin(), filePass.end());
  try {
    reopen(protectedStream, "p.xls");
    ADD_FAILURE() << "opened";
  } catch (const XlsError& e) {
    EXPECT_NE(std::string(e.what()).find("protected with a password"), std::string::npos);
  }
  std::vector<std::uint8_t> old = stream;
  old[0] = 0x09;
  old[1] = 0x04;  // a BIFF4 BOF
  try {
    reopen(old, "o.xls");
    ADD_FAILURE() << "opened";
  } catch (const XlsError& e) {
    EXPECT_NE(std::string(e.what()).find("older than 5.0"), std::string::npos);
  }
}

// A stream cut short or with scrambled bytes anywhere either reads or fails with an XlsError:
// never a crash, a read outside the data, or an endless loop on a bad length.
TEST_F(WriterTest, DamagedStreamsFailCleanly) {
  WorkbookWriter writer;
  writer.addSheet("First").setText("A1", "x");
  WorksheetWriter& sheet = writer.addSheet("Data");
  for (int row = 1; row <= 40; ++row) {
    std::string r = std::to_string(row);
    sheet.setText("A" + r, "Name " + r + (row % 3 ? "" : " \xE2\x82\xAC"))
        .setNumber("B" + r, row * 1.25)
        .setFormulaText("C" + r, "t" + r)
        .setBoolean("D" + r, row % 2 == 0)
        .setDate("E" + r, DateTime::fromYmd(2024, 1, 1) + row);
  }
  const std::vector<std::uint8_t> good = writer.workbookStream();
  auto readAll = [&](const std::vector<std::uint8_t>& stream) {
    try {
      Workbook wb = reopen(stream);
      for (std::size_t s = 0; s < wb.sheetCount(); ++s) {
        for (int row = 1; row <= 41; ++row) {
          for (const char* col : {"A", "B", "C", "D", "E"}) {
            try {
              wb.cell(s, col + std::to_string(row)).text();
            } catch (const XlsError&) {
            }
          }
        }
      }
    } catch (const XlsError&) {
    }
  };
  std::size_t end = records(good).back().offset + 4;  // the data, without the zero padding
  for (std::size_t cut = 0; cut < end; cut += 97) {
    std::vector<std::uint8_t> stream(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    readAll(stream);
  }
  std::mt19937 random(20240315);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::uint8_t> stream = good;
    for (int k = 0; k < 4; ++k) {
      stream[random() % end] = static_cast<std::uint8_t>(random());
    }
    readAll(stream);
  }
  // A worksheet whose record length runs past the stream: the sheet fails, the workbook stays.
  std::vector<std::uint8_t> stream = good;
  const biff::Record last = records(good).back();  // the last sheet's EOF
  stream[last.offset + 2] = 0xFF;
  Workbook wb = reopen(stream);
  EXPECT_EQ(wb.cell(0, "A1").text(), "x");
  try {
    wb.cell(1, "A1");
    ADD_FAILURE() << "read a damaged sheet";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.sheet(), "Data");
    EXPECT_NE(std::string(e.what()).find("is damaged"), std::string::npos);
  }
}

}  // namespace
}  // namespace kalvo::xls
