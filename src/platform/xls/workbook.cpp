// Reading .xls workbooks: the compound file through libgsf, the BIFF records ourselves.
#include "platform/xls/workbook.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/xls/biff_internal.h"

namespace kalvo::xls {

namespace {

using biff::Fault;
using biff::get16;
using biff::get32;

// Cells of a .xls worksheet: BIFF rows and columns are 16-bit.
constexpr std::uint32_t kSheetRows = 65536;
// cell() checks addresses against these limits. A well-formed address past them, such as row
// 70000, gives Empty without a search.
constexpr std::uint32_t kSheetColumns = 256;
// A workbook stream larger than this is refused rather than read into memory.
constexpr gsf_off_t kMaxStreamSize = gsf_off_t{512} * 1024 * 1024;

// Deleter that drops the reference on a libgsf GObject, so every early throw in readWorkbookStream
// still releases the handles already made.
struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Frees a GError owned by a unique_ptr. Callers read its message while the pointer is still held.
struct GErrorFree {
  void operator()(GError* e) const {
    if (e != nullptr) g_error_free(e);
  }
};

// libgsf checks its own arguments with g_return_if_fail, which a damaged compound file trips
// ("ole_seek_block: assertion ... failed") on its way to the failure that this reader reports in
// the user's terms. Those notes are the library's internals: they stay off standard error.
void quietGsfNote(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// std::call_once runs gsf_init and installs the log handlers once per process, even when several
// threads open workbooks.
void initGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    for (const char* domain : {"libgsf", "libgsf:msole"}) {
      g_log_set_handler(domain,
                        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                        quietGsfNote, nullptr);
    }
  });
}

[[noreturn]] void failFile(const std::string& path, const std::string& why,
                           std::string detail = {}) {
  throw XlsError("The workbook file '" + path + "' " + why, std::move(detail));
}

[[noreturn]] void failDamaged(const std::string& path, std::string detail) {
  failFile(path, "is damaged and cannot be read.", std::move(detail));
}

// Compares byte by byte, ignoring case. It is true only when both strings end at the same point,
// so "Book" matches neither "Workbook" nor "Books".
bool equalsNoCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}

// The first bytes of the file, to tell a compound file from other formats before libgsf runs.
std::vector<std::uint8_t> fileHead(const std::string& path, std::size_t n) {
  // A missing or short file yields a shorter or empty vector. The caller treats fewer than 8 bytes
  // as "not a compound file".
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> head(n);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(n));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// Reads the "Workbook" (BIFF8) or else the "Book" (BIFF5) stream of the compound file.
std::vector<std::uint8_t> readWorkbookStream(const std::string& path) {
  std::error_code ec;
  // Because ec is passed, an error while checking reads as false, so an inaccessible path is
  // reported as not existing.
  if (!std::filesystem::exists(path, ec)) failFile(path, "does not exist.");
  if (std::filesystem::is_directory(path, ec)) failFile(path, "is a folder, not a workbook.");

  static constexpr std::uint8_t kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::vector<std::uint8_t> head = fileHead(path, 8);
  // A file whose first 8 bytes differ from the compound-file signature is never handed to libgsf.
  if (head.size() < 8 || !std::equal(head.begin(), head.end(), kOleSignature)) {
    // BIFF2 to BIFF4 files are a bare record stream starting with their BOF record.
    if (head.size() >= 2 && head[0] == 0x09 &&
        (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04)) {
      failFile(path, "was saved in an Excel format older than 5.0, which cannot be read.");
    }
    failFile(path, "is not an Excel workbook (.xls).");
  }

  initGsf();
  GError* rawError = nullptr;
  GPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &rawError));
  std::unique_ptr<GError, GErrorFree> error(rawError);
  // The GError is wrapped before the check, so it is freed on both paths. Its message becomes the
  // exception detail.
  if (!input) failFile(path, "cannot be read.", error ? error->message : "");
  // A GError out-parameter must point to null before it is passed again.
  rawError = nullptr;
  GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &rawError));
  error.reset(rawError);
  if (!ole) failDamaged(path, error ? error->message : "compound file not readable");

  GPtr<GsfInput> stream;
  // The outer loop searches every child for "Workbook" before trying "Book", so a file holding
  // both is read from its Workbook stream.
  for (const char* wanted : {"Workbook", "Book"}) {
    int children = gsf_infile_num_children(ole.get());
    for (int i = 0; i < children && !stream; ++i) {
      const char* name = gsf_infile_name_by_index(ole.get(), i);
      if (name != nullptr && equalsNoCase(name, wanted)) {
        stream.reset(gsf_infile_child_by_index(ole.get(), i));
      }
    }
    if (stream) break;
  }
  if (!stream) failFile(path, "is not an Excel workbook (.xls): it holds no workbook stream.");

  gsf_off_t size = gsf_input_size(stream.get());
  // A negative size, or one above 512 MiB, fails before any memory is allocated.
  if (size < 0 || size > kMaxStreamSize) failDamaged(path, "workbook stream size out of range");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Reads at most 64 KiB per call. Any null return from gsf_input_read is reported as the stream
    // ending early.
    std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 65536);
    if (gsf_input_read(stream.get(), chunk, bytes.data() + done) == nullptr) {
      failDamaged(path, "workbook stream ends early");
    }
    done += chunk;
  }
  return bytes;
}

// One indexed cell of a worksheet.
struct Cell {
  // The row sits in the high 16 bits, so ordering by key orders cells row by row, then by column.
  // D12 (row 11, column 3) is 0x000B0003.
  std::uint32_t key = 0;  // row << 16 | column
  CellKind kind = CellKind::Empty;
  std::uint8_t code = 0;   // Boolean value or error code
  std::uint32_t text = 0;  // Text: kLocalText | index into the sheet's texts, or SST index
  double number = 0.0;
};
// The top bit separates a sheet-local text (LABEL, RSTRING, formula STRING) from a shared-string
// index. parseSheet checks each such index against sst.size().
constexpr std::uint32_t kLocalText = 0x80000000u;

struct Sheet {
  std::string name;
  std::size_t offset = 0;  // stream offset of the worksheet's BOF
  // Set once parsing has been tried, whether or not it worked. fault keeps the reason, so every
  // later access fails with the same text.
  bool parsed = false;
  std::optional<std::string> fault;
  std::vector<Cell> cells;  // sorted by key, one per key
  std::vector<std::string> texts;
};

}  // namespace

struct Workbook::Impl {
  std::string path;
  // Kept after open() because each worksheet is parsed from it later, on its first access.
  std::vector<std::uint8_t> stream;
  // True only when the globals' BOF version equals kBiff5Version. It selects 8-bit code-page text
  // instead of BIFF8 strings.
  bool biff5 = false;
  bool date1904 = false;
  // Used only to decode BIFF5 8-bit text. A CODEPAGE record replaces this default.
  int codePage = 1252;
  std::vector<std::string> sst;
  // Indexed by the XF number that cell records give. An entry is true where that XF's number
  // format shows a date.
  std::vector<bool> xfIsDate;
  std::vector<Sheet> sheets;

  void readGlobals();
  void readSst(biff::RecordCursor& cursor, const biff::Record& first);
  bool isWorksheet(std::size_t offset) const;
  std::string readName8(const std::uint8_t* data, std::size_t size, std::size_t count) const;
  void parseSheet(Sheet& sheet) const;
  double dateSerial(double value) const;
  const Sheet& loaded(std::size_t index);
  std::string sheetString(const biff::Record& r, std::size_t at) const;
};

// The text of a LABEL or RSTRING record from byte `at`: BIFF8 has a flag byte, BIFF5 8-bit text.
std::string Workbook::Impl::sheetString(const biff::Record& r, std::size_t at) const {
  // Needs the 2-byte count first. BIFF5 text follows it directly, while BIFF8 puts a flag byte in
  // between, whose bit 0 selects 16-bit characters.
  if (r.size < at + 2) throw Fault("a text cell record is too short");
  std::size_t count = get16(r.data + at);
  if (biff5) return readName8(r.data + at + 2, r.size - at - 2, count);
  if (r.size < at + 3) throw Fault("a text cell record is too short");
  std::size_t used = 0;
  return biff::decodeBiff8Chars(r.data + at + 3, r.size - at - 3, count,
                                (r.data[at + 2] & 0x01) != 0, used);
}

std::string Workbook::Impl::readName8(const std::uint8_t* data, std::size_t size,
                                      std::size_t count) const {
  // count is a byte count of 8-bit text. It is checked against what the record holds before
  // decoding.
  if (count > size) throw Fault("a text runs past the end of its record");
  return biff::decode8Bit(data, count, codePage);
}

// first is the SST record itself. The CONTINUE records right after it are gathered into one
// reader, so a string split across records reads as one.
void Workbook::Impl::readSst(biff::RecordCursor& cursor, const biff::Record& first) {
  biff::ContinuedReader reader;
  reader.addSegment(first.data, first.size);
  std::uint16_t type = 0;
  biff::Record more;
  while (cursor.peekType(type) && type == biff::kContinue) {
    cursor.next(more);
    reader.addSegment(more.data, more.size);
  }
  // The first count is the total number of uses; the table does not need it.
  reader.u32();  // strings used in the workbook
  std::uint32_t unique = reader.u32();
  // The count comes from the file: the strings themselves bound the table, not the count.
  for (std::uint32_t i = 0; i < unique && !reader.atEnd(); ++i) {
    sst.push_back(reader.richString());
  }
}

// Says whether the BOF at offset begins a worksheet proper. It throws Fault when no BOF record is
// there at all.
bool Workbook::Impl::isWorksheet(std::size_t offset) const {
  biff::RecordCursor cursor(stream, offset);
  biff::Record r;
  if (!cursor.next(r) || r.type != biff::kBof || r.size < 4) {
    throw Fault("a sheet does not start with a BOF record");
  }
  // Any other substream type is not a worksheet.
  if (get16(r.data + 2) != biff::kWorksheetSubstream) return false;
  // Dialog sheets share the worksheet substream type; their WSBOOL record says so.
  while (cursor.next(r)) {
    // Bit 0x10 of WSBOOL set marks a dialog sheet. A WSBOOL too short to hold the bit counts as a
    // worksheet.
    if (r.type == biff::kWsBool) return r.size < 1 || (r.data[0] & 0x10) == 0;
    // The search stops at the sheet's EOF, at a nested BOF or at DIMENSIONS. A sheet with no
    // WSBOOL before these is taken as a worksheet.
    if (r.type == biff::kEof || r.type == biff::kBof || r.type == biff::kDimensions) break;
  }
  return true;
}

void Workbook::Impl::readGlobals() {
  biff::RecordCursor cursor(stream, 0);
  biff::Record r;
  if (!cursor.next(r)) throw Fault("the workbook stream is empty");
  // A BIFF2 to BIFF4 stream found inside a compound file is refused the same way as a bare one.
  if (r.type == biff::kBofBiff2 || r.type == biff::kBofBiff3 || r.type == biff::kBofBiff4) {
    failFile(path, "was saved in an Excel format older than 5.0, which cannot be read.");
  }
  if (r.type != biff::kBof || r.size < 4) {
    failFile(path,
             "is not an Excel workbook (.xls): its workbook stream does not start a workbook.");
  }
  std::uint16_t version = get16(r.data);
  // Version 0 passes and, not being kBiff5Version, is read as BIFF8, as is any version above
  // BIFF5.
  if (version < biff::kBiff5Version && version != 0) {
    failFile(path, "was saved in an Excel format older than 5.0, which cannot be read.");
  }
  biff5 = version == biff::kBiff5Version;

  std::unordered_map<std::uint16_t, bool> formatIsDate;
  std::vector<std::uint16_t> xfFormats;
  struct BoundSheet {
    std::string name;
    std::size_t offset;
    std::uint8_t type;
  };
  std::vector<BoundSheet> bound;
  bool sawEof = false;
  // The globals end at their own EOF. Worksheet substreams follow and are reached through
  // BOUNDSHEET offsets instead.
  while (!sawEof && cursor.next(r)) {
    switch (r.type) {
      case biff::kEof:
        sawEof = true;
        break;
      case biff::kFilePass:
        // failFile throws XlsError, which open() lets through instead of reporting damage. Since
        // it never returns, no break follows.
        failFile(path, "is protected with a password and cannot be read.");
      case biff::kCodePage:
        if (r.size >= 2) codePage = get16(r.data);
        break;
      case biff::kDateMode:
        if (r.size >= 2) date1904 = get16(r.data) != 0;
        break;
      case biff::kFormat: {
        // The id is at bytes 0-1. BIFF5 has a 1-byte length at byte 2 and text from byte 3; BIFF8
        // has a 2-byte length at byte 2, a flag at byte 4 and text from byte 5.
        if (r.size < 3) throw Fault("a FORMAT record is too short");
        std::uint16_t id = get16(r.data);
        std::string code;
        if (biff5) {
          code = readName8(r.data + 3, r.size - 3, r.data[2]);
        } else {
          if (r.size < 5) throw Fault("a FORMAT record is too short");
          std::size_t used = 0;
          code = biff::decodeBiff8Chars(r.data + 5, r.size - 5, get16(r.data + 2),
                                        (r.data[4] & 0x01) != 0, used);
        }
        // A later FORMAT with the same id replaces the earlier result.
        formatIsDate[id] = biff::isDateFormatCode(code);
        break;
      }
      case biff::kXf:
        if (r.size < 4) throw Fault("an XF record is too short");
        // XFs are numbered by their order in the file. Each keeps its format id until every FORMAT
        // is seen, and is then resolved to a date flag.
        xfFormats.push_back(get16(r.data + 2));
        break;
      case biff::kBoundSheet: {
        if (r.size < 7) throw Fault("a BOUNDSHEET record is too short");
        // Bytes 0-3 hold the offset of the sheet's BOF from the start of the stream, byte 5 the
        // sheet type and byte 6 the name length. Byte 4 is not read.
        BoundSheet b{{}, get32(r.data), r.data[5]};
        std::size_t count = r.data[6];
        if (biff5) {
          b.name = readName8(r.data + 7, r.size - 7, count);
        } else {
          if (r.size < 8) throw Fault("a BOUNDSHEET record is too short");
          std::size_t used = 0;
          b.name =
              biff::decodeBiff8Chars(r.data + 8, r.size - 8, count, (r.data[7] & 0x01) != 0, used);
        }
        bound.push_back(std::move(b));
        break;
      }
      case biff::kSst:
        // readSst consumes the CONTINUE records itself, so this loop resumes after the whole
        // table.
        readSst(cursor, r);
        break;
      default:
        break;
    }
  }
  if (!sawEof) throw Fault("the workbook's global records end without an EOF record");

  xfIsDate.reserve(xfFormats.size());
  for (std::uint16_t id : xfFormats) {
    auto found = formatIsDate.find(id);
    // A format id with no FORMAT record falls back to the built-in date formats.
    xfIsDate.push_back(found != formatIsDate.end() ? found->second : biff::isBuiltInDateFormat(id));
  }
  for (BoundSheet& b : bound) {
    // Type 0 is a worksheet or dialog sheet; 1 macro sheet, 2 chart, 6 module.
    if (b.type != 0) continue;
    // An offset past the stream fails the whole open, not just this sheet.
    if (b.offset >= stream.size()) throw Fault("a sheet lies beyond the end of the stream");
    // Dialog sheets are dropped here, so sheet numbers count worksheets only, in BOUNDSHEET order.
    // Hidden worksheets stay.
    if (!isWorksheet(b.offset)) continue;
    Sheet s;
    s.name = std::move(b.name);
    s.offset = b.offset;
    sheets.push_back(std::move(s));
  }
}

double Workbook::Impl::dateSerial(double value) const {
  // In the 1904 system, serial 0 is 1 January 1904, which is 1462 days after 30 December 1899, the
  // day DateTime counts from.
  if (date1904) return value + 1462.0;
  // The 1900 date system counts a 29 February 1900 that never was: serials before it are one
  // day behind the calendar.
  if (value >= 1.0 && value < 60.0) return value + 1.0;
  // Example: serial 1, which the 1900 system calls 1 January 1900, becomes 2. Serials from 60 on
  // are returned as they are.
  return value;
}

void Workbook::Impl::parseSheet(Sheet& sheet) const {
  biff::RecordCursor cursor(stream, sheet.offset);
  biff::Record r;
  // depth counts open BOFs. It is 1 inside the worksheet itself and 2 or more inside an embedded
  // chart, whose records are skipped.
  int depth = 0;
  std::size_t pendingString = SIZE_MAX;  // the cell of a FORMULA whose text comes in STRING
  std::vector<Cell>& cells = sheet.cells;

  auto numberCell = [&](std::uint32_t key, std::uint16_t xf, double value) {
    Cell c;
    c.key = key;
    // An XF index beyond the XF table reads as a plain number.
    if (xf < xfIsDate.size() && xfIsDate[xf]) {
      c.kind = CellKind::Date;
      c.number = dateSerial(value);
    } else {
      c.kind = CellKind::Number;
      c.number = value;
    }
    cells.push_back(c);
  };
  auto localText = [&](std::uint32_t key, std::string text) {
    Cell c;
    c.key = key;
    c.kind = CellKind::Text;
    // Stores the text's position in sheet.texts, with the top bit set.
    c.text = kLocalText | static_cast<std::uint32_t>(sheet.texts.size());
    sheet.texts.push_back(std::move(text));
    cells.push_back(c);
  };
  auto need = [&](std::size_t size) {
    if (r.size < size) throw Fault("a cell record is too short");
  };

  while (cursor.next(r)) {
    if (r.type == biff::kBof) {
      ++depth;  // the worksheet itself, or an embedded chart inside it
      continue;
    }
    // A record before any BOF means the offset does not point at the start of a sheet.
    if (depth == 0) throw Fault("a worksheet does not start with a BOF record");
    if (r.type == biff::kEof) {
      if (--depth == 0) break;
      continue;
    }
    if (depth != 1) continue;
    std::uint32_t key = 0;
    std::uint16_t xf = 0;
    switch (r.type) {
      case biff::kNumber:
      case biff::kRk:
      case biff::kLabelSst:
      case biff::kLabel:
      case biff::kRString:
      case biff::kBoolErr:
      case biff::kFormula:
      case biff::kMulRk:
        // Each of these records starts with row, column and XF. For MULRK, bytes 4-5 are the first
        // entry's XF.
        need(6);
        key = (static_cast<std::uint32_t>(get16(r.data)) << 16) | get16(r.data + 2);
        xf = get16(r.data + 4);
        // Any cell record ends the wait for a STRING. A STRING is therefore applied only when no
        // other cell record comes between it and its formula.
        pendingString = SIZE_MAX;
        break;
      default:
        break;
    }
    switch (r.type) {
      case biff::kNumber:
        need(14);
        numberCell(key, xf, biff::getDouble(r.data + 6));
        break;
      case biff::kRk:
        need(10);
        numberCell(key, xf, biff::decodeRk(get32(r.data + 6)));
        break;
      case biff::kMulRk: {
        std::uint32_t row = get16(r.data);
        std::uint32_t column = get16(r.data + 2);
        // The record holds 4 bytes of row and column, then 6-byte entries (XF, then RK), then a
        // 2-byte last column. Example: size 24 holds (24 - 6) / 6 = 3 entries.
        std::size_t count = (r.size - 6) / 6;
        for (std::size_t i = 0; i < count; ++i, ++column) {
          const std::uint8_t* p = r.data + 4 + 6 * i;
          // A column beyond 255 fails the whole sheet.
          if (column >= kSheetColumns) throw Fault("a MULRK record runs past the last column");
          numberCell((row << 16) | column, get16(p), biff::decodeRk(get32(p + 2)));
        }
        break;
      }
      case biff::kLabelSst: {
        need(10);
        std::uint32_t index = get32(r.data + 6);
        // The index is checked here, so cell() indexes sst without a further check.
        if (index >= sst.size()) throw Fault("a text cell names a shared string that is missing");
        Cell c;
        c.key = key;
        c.kind = CellKind::Text;
        c.text = index;
        cells.push_back(c);
        break;
      }
      case biff::kLabel:
      case biff::kRString:
        localText(key, sheetString(r, 6));
        break;
      case biff::kBoolErr: {
        need(8);
        Cell c;
        c.key = key;
        // Byte 7 set means an error cell. Byte 6 holds the boolean value or the error code.
        c.kind = r.data[7] != 0 ? CellKind::Error : CellKind::Boolean;
        c.code = r.data[6];
        cells.push_back(c);
        break;
      }
      case biff::kFormula: {
        need(14);
        const std::uint8_t* result = r.data + 6;
        // A result whose bytes 6-7 are 0xFFFF is non-numeric, with its type in result[0]. Any
        // other result is all 8 bytes read as a double.
        if (get16(result + 6) != 0xFFFF) {
          numberCell(key, xf, biff::getDouble(result));
          break;
        }
        Cell c;
        c.key = key;
        switch (result[0]) {
          case 0:  // text, in the STRING record that follows
            // An empty placeholder is stored now for the STRING record to fill. continue skips the
            // push below, because localText has already added the cell.
            localText(key, {});
            pendingString = cells.size() - 1;
            continue;
          case 1:
            c.kind = CellKind::Boolean;
            c.code = result[2];
            break;
          case 2:
            c.kind = CellKind::Error;
            c.code = result[2];
            break;
          case 3:  // empty text
            localText(key, {});
            // As in case 0, localText has already added the cell, so continue skips the push.
            continue;
          default:
            throw Fault("a formula has a result of unknown type");
        }
        cells.push_back(c);
        break;
      }
      case biff::kString: {
        // A STRING with no pending formula is ignored.
        if (pendingString == SIZE_MAX) break;
        std::string text;
        if (biff5) {
          need(2);
          text = readName8(r.data + 2, r.size - 2, get16(r.data));
        } else {
          biff::ContinuedReader reader;
          reader.addSegment(r.data, r.size);
          std::uint16_t type = 0;
          biff::Record more;
          // A long result may go on in CONTINUE records, which are joined as for the SST.
          while (cursor.peekType(type) && type == biff::kContinue) {
            cursor.next(more);
            reader.addSegment(more.data, more.size);
          }
          std::size_t count = reader.u16();
          bool high = (reader.u8() & 0x01) != 0;
          text = reader.chars(count, high);
        }
        // Replaces the placeholder text in place; the cell keeps its index.
        sheet.texts[cells[pendingString].text & ~kLocalText] = std::move(text);
        pendingString = SIZE_MAX;
        break;
      }
      default:
        break;
    }
  }
  // Each BOF must be closed by its EOF before the records run out.
  if (depth != 0) throw Fault("a worksheet ends without its EOF record");

  // Records come in row order; a later record for the same cell replaces an earlier one.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.key < b.key; });
  // stable_sort keeps equal keys in file order, so overwriting cells[kept - 1] keeps the last
  // record. cell()'s lower_bound relies on this sorted, duplicate-free order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (kept > 0 && cells[kept - 1].key == cells[i].key) {
      cells[kept - 1] = cells[i];
    } else {
      cells[kept++] = cells[i];
    }
  }
  cells.resize(kept);
  cells.shrink_to_fit();
}

const Sheet& Workbook::Impl::loaded(std::size_t index) {
  if (index >= sheets.size()) {
    // The index is shown counted from 1, so index 0 reads "worksheet number 1".
    throw XlsError("The workbook file '" + path + "' has no worksheet number " +
                   std::to_string(index + 1) + ".");
  }
  Sheet& sheet = sheets[index];
  if (!sheet.parsed) {
    // Set before parsing so a failure is not retried. The cleared cells and the stored fault make
    // every later call throw the same error.
    sheet.parsed = true;
    try {
      parseSheet(sheet);
    } catch (const Fault& fault) {
      sheet.cells.clear();
      sheet.texts.clear();
      sheet.fault = fault.what();
    }
  }
  if (sheet.fault) {
    throw XlsError("The worksheet '" + sheet.name + "' of workbook file '" + path +
                       "' is damaged and cannot be read.",
                   *sheet.fault, sheet.name);
  }
  return sheet;
}

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// Reads the whole stream and the global records at once. Worksheets are left until loaded() first
// touches them.
Workbook Workbook::open(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->stream = readWorkbookStream(path);
  try {
    impl->readGlobals();
  } catch (const Fault& fault) {
    // A Fault from the globals is reported as "is damaged". XlsError from failFile passes through
    // unchanged.
    failDamaged(path, fault.what());
  }
  return Workbook(std::move(impl));
}

const std::string& Workbook::path() const { return impl_->path; }

std::size_t Workbook::sheetCount() const { return impl_->sheets.size(); }

const std::string& Workbook::sheetName(std::size_t sheet) const {
  if (sheet >= impl_->sheets.size()) {
    throw XlsError("The workbook file '" + impl_->path + "' has no worksheet number " +
                   std::to_string(sheet + 1) + ".");
  }
  return impl_->sheets[sheet].name;
}

bool Workbook::isBiff5() const { return impl_->biff5; }

// Calls loaded() only for its parse and its throw; the Sheet it returns is discarded.
void Workbook::checkSheet(std::size_t sheet) const { impl_->loaded(sheet); }

CellValue Workbook::cell(std::size_t sheet, std::string_view address) const {
  CellAddress position;
  if (!parseCellAddress(address, position)) {
    // sheetName throws first for a bad index, so that error wins over the address error.
    const std::string& name = sheetName(sheet);
    throw XlsError(
        "'" + std::string(address) + "' is not a valid cell address (worksheet '" + name + "').",
        {}, name, std::string(address));
  }
  return cell(sheet, position);
}

CellValue Workbook::cell(std::size_t sheet, CellAddress address) const {
  const Sheet& s = impl_->loaded(sheet);
  CellValue value;
  if (address.row < kSheetRows && address.column < kSheetColumns) {
    std::uint32_t key = (address.row << 16) | address.column;
    // cells is sorted by key with one cell per key, so a single lower_bound either finds the cell
    // or shows it is absent.
    auto it = std::lower_bound(s.cells.begin(), s.cells.end(), key,
                               [](const Cell& c, std::uint32_t k) { return c.key < k; });
    if (it != s.cells.end() && it->key == key) {
      switch (it->kind) {
        case CellKind::Number:
          value = CellValue::fromNumber(it->number);
          break;
        case CellKind::Date:
          value = CellValue::fromDate(it->number);
          break;
        case CellKind::Boolean:
          value = CellValue::fromBoolean(it->code != 0);
          break;
        case CellKind::Error:
          value = CellValue::fromError(it->code);
          break;
        case CellKind::Text:
          // The top bit picks the sheet's own texts; otherwise the value is an index into the
          // shared table.
          value = CellValue::fromText((it->text & kLocalText) ? s.texts[it->text & ~kLocalText]
                                                              : impl_->sst[it->text]);
          break;
        case CellKind::Empty:
          break;
      }
    }
  }
  // Every result, an Empty one included, records its sheet and address.
  value.at(s.name, address);
  return value;
}

}  // namespace kalvo::xls
