// Writing small BIFF8 workbooks.
#include "platform/xls/workbook_writer.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/xls/biff_internal.h"
#include "platform/xls/xls_error.h"

namespace kalvo::xls {

namespace {

// The same limits as the reader: put() refuses any address outside them.
constexpr std::uint32_t kSheetRows = 65536;
constexpr std::uint32_t kSheetColumns = 256;
// Cell formats: 0..14 are the style formats spreadsheet programs expect, 15 the default cell
// format, 16 the date cell format.
constexpr std::uint16_t kGeneralXf = 15;
constexpr std::uint16_t kDateXf = 16;
constexpr std::uint16_t kDateFormatId = 164;  // first id of a workbook's own number formats
// Excel reads a workbook stream shorter than this badly; the tail after the last EOF is zeros.
constexpr std::size_t kMinStreamSize = 4096;

// Decodes UTF-8 into UTF-16 code units, which are what BIFF8 character counts measure.
std::vector<std::uint16_t> utf16(std::string_view s) {
  std::vector<std::uint16_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // A byte that cannot start a sequence keeps U+FFFD with len 1, so it costs exactly one
    // replacement character.
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      // A sequence cut short by the end of the text becomes U+FFFD for its lead byte only. The
      // bytes after it are decoded on their own.
      if (i + len > s.size()) {
        len = 1;
      } else {
        // The mask keeps the lead byte's payload bits: 0x1F for a 2-byte, 0x0F for a 3-byte and
        // 0x07 for a 4-byte sequence.
        cp = b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
          auto c = static_cast<unsigned char>(s[i + k]);
          // A byte that is not a continuation stops the sequence at one byte, and decoding resumes
          // right after the lead byte.
          if ((c & 0xC0) != 0x80) {
            cp = 0xFFFD;
            len = 1;
            break;
          }
          cp = (cp << 6) | (c & 0x3F);
        }
      }
    }
    i += len;
    // Example: U+1F600 is 0xF600 after the subtraction, which gives the pair 0xD83D, 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  return out;
}

// 8-bit storage holds only units up to 0xFF, so one larger unit makes the whole string 16-bit.
bool needsWide(const std::vector<std::uint16_t>& units) {
  return std::any_of(units.begin(), units.end(), [](std::uint16_t u) { return u > 0xFF; });
}

void put8(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
}
// Little-endian, as BIFF stores its integers.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
  put8(out, v & 0xFF);
  put8(out, (v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Low 32 bits first, which puts the double's 8 bytes in little-endian order.
void putDouble(std::vector<std::uint8_t>& out, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  put32(out, static_cast<std::uint32_t>(bits));
  put32(out, static_cast<std::uint32_t>(bits >> 32));
}
void putChars(std::vector<std::uint8_t>& out, const std::vector<std::uint16_t>& units, bool wide) {
  for (std::uint16_t u : units) {
    if (wide) {
      put16(out, u);
    } else {
      // Narrow mode keeps only the low byte, which needsWide has shown to be the whole unit.
      put8(out, u);
    }
  }
}

void record(std::vector<std::uint8_t>& out, std::uint16_t type,
            const std::vector<std::uint8_t>& payload) {
  // A 4-byte header: the type, then the payload length as 16 bits.
  put16(out, type);
  put16(out, static_cast<unsigned>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

// Short strings of FONT, FORMAT and BOUNDSHEET records: 8- or 16-bit length, flag, characters.
std::vector<std::uint8_t> shortString(std::string_view s, bool length16) {
  std::vector<std::uint16_t> units = utf16(s);
  bool wide = needsWide(units);
  std::vector<std::uint8_t> out;
  if (length16) {
    // The length counts UTF-16 units, not bytes. Flag byte 1 marks 16-bit characters.
    put16(out, static_cast<unsigned>(units.size()));
  } else {
    put8(out, static_cast<unsigned>(units.size()));
  }
  put8(out, wide ? 1 : 0);
  putChars(out, units, wide);
  return out;
}

// The shared-string table: SST and CONTINUE payloads, a string split across records going on
// after a flag byte that restates its character width.
class SstBuilder {
 public:
  // records_[0] becomes the SST payload and starts with the total-use count and the unique count.
  // Each later element becomes a CONTINUE.
  SstBuilder(std::uint32_t total, std::uint32_t unique) : records_(1) {
    put32(records_[0], total);
    put32(records_[0], unique);
  }

  void add(std::string_view text) {
    std::vector<std::uint16_t> units = utf16(text);
    bool wide = needsWide(units);
    std::size_t width = wide ? 2 : 1;
    // Needs room for the 2-byte length, the flag and one character. Otherwise the string starts in
    // a new CONTINUE, so its header is never split.
    if (space() < 3 + width) records_.emplace_back();
    put16(records_.back(), static_cast<unsigned>(units.size()));
    put8(records_.back(), wide ? 1 : 0);
    std::size_t done = 0;
    while (done < units.size()) {
      std::size_t fit = space() / width;
      // When no whole character fits, a new CONTINUE starts with a flag byte restating the width.
      // Example: a 10-character 8-bit string with 5 bytes left writes its 3-byte header and 2
      // characters, then a flag byte and the other 8 characters.
      if (fit == 0) {
        records_.emplace_back();
        put8(records_.back(), wide ? 1 : 0);
        continue;
      }
      // An empty string writes its header only, since this loop never runs.
      std::size_t n = std::min(fit, units.size() - done);
      for (std::size_t k = 0; k < n; ++k) {
        if (wide) {
          put16(records_.back(), units[done + k]);
        } else {
          put8(records_.back(), units[done + k]);
        }
      }
      done += n;
    }
  }

  void write(std::vector<std::uint8_t>& out) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      record(out, i == 0 ? biff::kSst : biff::kContinue, records_[i]);
    }
  }

 private:
  // The room left in the record being filled, out of kMaxRecordData.
  std::size_t space() const { return biff::kMaxRecordData - records_.back().size(); }
  std::vector<std::vector<std::uint8_t>> records_;
};

// The same BIFF8 BOF payload serves the globals and each worksheet; only the substream type
// differs.
std::vector<std::uint8_t> bof(std::uint16_t substream) {
  std::vector<std::uint8_t> p;
  put16(p, biff::kBiff8Version);
  put16(p, substream);
  put16(p, 0x0DBB);  // build
  put16(p, 0x07CC);  // year
  put32(p, 0);       // file history
  put32(p, 0x06);    // lowest version that can read the file
  return p;
}

// style is true for the 15 style XFs and false for the two cell XFs.
std::vector<std::uint8_t> xf(std::uint16_t format, bool style) {
  std::vector<std::uint8_t> p;
  put16(p, 0);                                    // font
  put16(p, format);                               // number format
  put16(p, style ? 0xFFF5 : 0x0001);              // locked; style records have no parent
  put8(p, 0x20);                                  // bottom aligned
  put8(p, 0);                                     // rotation
  put8(p, 0);                                     // indent
  put8(p, style ? 0 : (format != 0 ? 0x04 : 0));  // attributes this format sets
  put32(p, 0);                                    // borders
  put32(p, 0);                                    // border colours
  put16(p, 0x20C0);  // pattern colours: window text on window background
  return p;
}

// Writes row, column and XF, the same 6-byte start the reader takes from every cell record.
void cellHeader(std::vector<std::uint8_t>& p, std::uint32_t key, std::uint16_t xfIndex) {
  put16(p, key >> 16);
  put16(p, key & 0xFFFF);
  put16(p, xfIndex);
}

void initGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};

}  // namespace

// cells_ is keyed by row << 16 | column, as in the reader. A second put to the same address
// replaces the earlier cell.
WorksheetWriter& WorksheetWriter::put(std::string_view address, Cell cell) {
  CellAddress a;
  // An A1 address that is valid up to kMaxAddressRows but lies past a .xls sheet is refused here
  // instead of written.
  if (!parseCellAddress(address, a) || a.row >= kSheetRows || a.column >= kSheetColumns) {
    throw XlsError("'" + std::string(address) + "' is not a cell address of a .xls worksheet.");
  }
  cells_[(a.row << 16) | a.column] = std::move(cell);
  return *this;
}

WorksheetWriter& WorksheetWriter::setNumber(std::string_view address, double value) {
  return put(address, {Kind::Number, value, {}});
}

WorksheetWriter& WorksheetWriter::setText(std::string_view address, std::string_view text) {
  // The limit is counted in UTF-16 units, not bytes.
  if (utf16(text).size() > 32767) throw XlsError("A cell text is longer than 32767 characters.");
  return put(address, {Kind::Text, 0.0, std::string(text)});
}

WorksheetWriter& WorksheetWriter::setBoolean(std::string_view address, bool value) {
  return put(address, {Kind::Boolean, value ? 1.0 : 0.0, {}});
}

WorksheetWriter& WorksheetWriter::setDate(std::string_view address, DateTime value) {
  double serial = value.serial();
  // The 1900 date system counts a 29 February 1900 that never was.
  if (serial >= 2.0 && serial < 61.0) serial -= 1.0;
  return put(address, {Kind::Date, serial, {}});
}

WorksheetWriter& WorksheetWriter::setFormulaNumber(std::string_view address, double result) {
  return put(address, {Kind::FormulaNumber, result, {}});
}

WorksheetWriter& WorksheetWriter::setFormulaText(std::string_view address,
                                                 std::string_view result) {
  // 255 because the tStr token written later stores the length in one byte.
  if (utf16(result).size() > 255) throw XlsError("A formula text is longer than 255 characters.");
  return put(address, {Kind::FormulaText, 0.0, std::string(result)});
}

WorksheetWriter& WorkbookWriter::addSheet(std::string_view name) {
  std::vector<std::uint16_t> units = utf16(name);
  // A name must be 1 to 31 UTF-16 units long and contain none of the listed characters.
  if (units.empty() || units.size() > 31 || name.find_first_of(":\\/?*[]") != name.npos) {
    throw XlsError("'" + std::string(name) + "' is not a valid worksheet name.");
  }
  // Names are compared byte by byte after std::tolower, so "Data" and "DATA" count as the same
  // name.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const WorksheetWriter& s : sheets_) {
    if (lower(s.name()) == lower(std::string(name))) {
      throw XlsError("The workbook already has a worksheet named '" + std::string(name) + "'.");
    }
  }
  return sheets_.emplace_back(std::string(name));
}

std::vector<std::uint8_t> WorkbookWriter::workbookStream() const {
  // Shared strings in order of first use.
  std::vector<const std::string*> strings;
  // Keys are views of the cells' own strings and stay valid through this call. A repeated text
  // maps to the index of its first use.
  std::map<std::string_view, std::uint32_t> index;
  // Example: "a" in A1 and B1 and "b" in C1 give uses 3 and two unique strings, with "a" at index
  // 0.
  std::uint32_t uses = 0;
  for (const WorksheetWriter& sheet : sheets_) {
    for (const auto& [key, cell] : sheet.cells()) {
      if (cell.kind != WorksheetWriter::Kind::Text) continue;
      ++uses;
      // emplace inserts only on first sight, so a repeated text adds to uses but not to strings.
      if (index.emplace(cell.text, static_cast<std::uint32_t>(strings.size())).second) {
        strings.push_back(&cell.text);
      }
    }
  }

  std::vector<std::uint8_t> out;
  record(out, biff::kBof, bof(biff::kGlobalsSubstream));
  record(out, biff::kCodePage, {0xB0, 0x04});  // 1200: texts are Unicode
  {
    std::vector<std::uint8_t> p;
    for (unsigned v : {0u, 0u, 0x3000u, 0x1E00u, 0x0038u, 0u, 0u, 1u, 0x0258u}) put16(p, v);
    record(out, biff::kWindow1, p);
  }
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> p;
    for (unsigned v : {200u, 0u, 0x7FFFu, 400u, 0u}) put16(p, v);  // 10 pt, normal weight
    for (int k = 0; k < 4; ++k) put8(p, 0);
    std::vector<std::uint8_t> name = shortString("Arial", false);
    p.insert(p.end(), name.begin(), name.end());
    record(out, biff::kFont, p);
  }
  {
    std::vector<std::uint8_t> p;
    put16(p, kDateFormatId);
    std::vector<std::uint8_t> code = shortString("d/m/yyyy", true);
    p.insert(p.end(), code.begin(), code.end());
    record(out, biff::kFormat, p);
  }
  // Style XFs take indices 0-14, so the next two records become kGeneralXf and kDateXf.
  for (int i = 0; i < 15; ++i) record(out, biff::kXf, xf(0, true));
  record(out, biff::kXf, xf(0, false));
  record(out, biff::kXf, xf(kDateFormatId, false));
  static_assert(kGeneralXf == 15 && kDateXf == 16, "cell formats follow the 15 style formats");
  record(out, biff::kStyle, {0x00, 0x80, 0x00, 0xFF});  // "Normal" is style format 0

  std::vector<std::size_t> offsetAt;  // where each BOUNDSHEET's stream offset goes
  for (const WorksheetWriter& sheet : sheets_) {
    std::vector<std::uint8_t> p;
    put32(p, 0);
    put16(p, 0);  // visible worksheet
    std::vector<std::uint8_t> name = shortString(sheet.name(), false);
    p.insert(p.end(), name.begin(), name.end());
    // out.size() + 4 skips the record header to the put32(p, 0) placeholder, which is patched once
    // this sheet's BOF position is known.
    offsetAt.push_back(out.size() + 4);
    record(out, biff::kBoundSheet, p);
  }
  // The SST is written even when no cell has text.
  SstBuilder sst(uses, static_cast<std::uint32_t>(strings.size()));
  for (const std::string* s : strings) sst.add(*s);
  sst.write(out);
  // Ends the globals; each sheet's substream follows in the same order as its BOUNDSHEET.
  record(out, biff::kEof, {});

  for (std::size_t n = 0; n < sheets_.size(); ++n) {
    const WorksheetWriter& sheet = sheets_[n];
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // Writes this sheet's BOF offset little-endian into its BOUNDSHEET's placeholder.
    for (int k = 0; k < 4; ++k) out[offsetAt[n] + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    record(out, biff::kBof, bof(biff::kWorksheetSubstream));
    {
      // Example: cells B2 and D5 give rows 1 to 4 and columns 1 to 3, stored as 1, 5, 1, 4, with
      // the last row and column counted one past. An empty sheet writes zeros.
      std::uint32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
      bool any = false;
      for (const auto& [key, cell] : sheet.cells()) {
        std::uint32_t row = key >> 16, col = key & 0xFFFF;
        if (!any) {
          firstRow = lastRow = row;
          firstCol = lastCol = col;
          any = true;
        }
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstCol = std::min(firstCol, col);
        lastCol = std::max(lastCol, col);
      }
      std::vector<std::uint8_t> p;
      put32(p, firstRow);
      put32(p, any ? lastRow + 1 : 0);
      put16(p, firstCol);
      put16(p, any ? lastCol + 1 : 0);
      put16(p, 0);
      record(out, biff::kDimensions, p);
    }
    for (const auto& [key, cell] : sheet.cells()) {
      std::vector<std::uint8_t> p;
      using Kind = WorksheetWriter::Kind;
      switch (cell.kind) {
        case Kind::Number:
        case Kind::Date:
          // Dates are written as numbers; only their XF, whose format is d/m/yyyy, sets them
          // apart.
          cellHeader(p, key, cell.kind == Kind::Date ? kDateXf : kGeneralXf);
          putDouble(p, cell.number);
          record(out, biff::kNumber, p);
          break;
        case Kind::Text:
          cellHeader(p, key, kGeneralXf);
          // index.at finds the first-use index built above, where every text cell was entered.
          put32(p, index.at(cell.text));
          record(out, biff::kLabelSst, p);
          break;
        case Kind::Boolean:
          cellHeader(p, key, kGeneralXf);
          put8(p, cell.number != 0.0 ? 1 : 0);
          // A second byte of 0 marks a boolean, not an error.
          put8(p, 0);
          record(out, biff::kBoolErr, p);
          break;
        case Kind::FormulaNumber:
        case Kind::FormulaText: {
          cellHeader(p, key, kGeneralXf);
          std::vector<std::uint8_t> tokens;
          // The stored result and the formula agree: a tNum constant for a number, a tStr constant
          // for text, so recalculating gives the same value.
          if (cell.kind == Kind::FormulaNumber) {
            putDouble(p, cell.number);
            put8(tokens, 0x1F);  // tNum
            putDouble(tokens, cell.number);
          } else {
            // Six zero bytes and then 0xFFFF mark a text result of type 0. Its text comes in the
            // STRING record written right after, which the workbook reader uses to fill its
            // placeholder.
            for (unsigned v : {0u, 0u, 0u, 0u, 0u, 0u}) put8(p, v);  // text result: see STRING
            put16(p, 0xFFFF);
            put8(tokens, 0x17);  // tStr
            std::vector<std::uint8_t> s = shortString(cell.text, false);
            tokens.insert(tokens.end(), s.begin(), s.end());
          }
          put16(p, 0);  // options
          put32(p, 0);  // reserved
          put16(p, static_cast<unsigned>(tokens.size()));
          p.insert(p.end(), tokens.begin(), tokens.end());
          record(out, biff::kFormula, p);
          if (cell.kind == Kind::FormulaText)
            record(out, biff::kString, shortString(cell.text, true));
          break;
        }
      }
    }
    {
      std::vector<std::uint8_t> p;
      put16(p, n == 0 ? 0x06B6 : 0x00B6);  // grid, headers, zeros; the first sheet selected
      put16(p, 0);
      put16(p, 0);
      put32(p, 0x40);
      put16(p, 0);
      put16(p, 0);
      put32(p, 0);
      record(out, biff::kWindow2, p);
    }
    record(out, biff::kEof, {});
  }
  // Zero padding after the last EOF, up to kMinStreamSize.
  if (out.size() < kMinStreamSize) out.resize(kMinStreamSize, 0);
  return out;
}

void WorkbookWriter::saveCompoundFile(const std::string& path, const std::string& streamName,
                                      const std::vector<std::uint8_t>& stream) {
  initGsf();
  // Every failure gives the same message, with a short reason as detail.
  auto fail = [&](const char* why) {
    throw XlsError("The workbook file '" + path + "' cannot be written.", why);
  };
  GError* error = nullptr;
  std::unique_ptr<GsfOutput, GObjectUnref> sink(gsf_output_stdio_new(path.c_str(), &error));
  if (!sink) {
    // The message is copied before the GError is freed.
    std::string why = error != nullptr ? error->message : "cannot create the file";
    if (error != nullptr) g_error_free(error);
    fail(why.c_str());
  }
  std::unique_ptr<GsfOutfile, GObjectUnref> ole(gsf_outfile_msole_new(sink.get()));
  if (!ole) fail("cannot start the compound file");
  std::unique_ptr<GsfOutput, GObjectUnref> child(
      gsf_outfile_new_child(ole.get(), streamName.c_str(), FALSE));
  if (!child) fail("cannot add the workbook stream");
  bool ok = gsf_output_write(child.get(), stream.size(), stream.data()) != FALSE;
  // Each close call comes before && ok, so every close runs even after an earlier failure. The
  // child closes before the compound file, and the compound file before its sink.
  ok = gsf_output_close(child.get()) != FALSE && ok;
  ok = gsf_output_close(GSF_OUTPUT(ole.get())) != FALSE && ok;
  // Closing the compound file may already have closed the sink, so the sink is closed only when
  // still open.
  if (!gsf_output_is_closed(sink.get())) ok = gsf_output_close(sink.get()) != FALSE && ok;
  if (!ok) fail("writing failed");
}

void WorkbookWriter::save(const std::string& path) const {
  // Built before any file is touched, so an error here leaves nothing on disk.
  std::vector<std::uint8_t> stream = workbookStream();
  // The workbook is written beside the target and then renamed over it, so path is replaced only
  // by a completely written file.
  std::string temporary = path + ".tmp~";
  try {
    saveCompoundFile(temporary, "Workbook", stream);
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) throw XlsError("The workbook file '" + path + "' cannot be written.", ec.message());
  } catch (...) {
    // Any failure, the rename included, removes the temporary file and rethrows the same
    // exception.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace kalvo::xls
