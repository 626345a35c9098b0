// BIFF record reading shared by the workbook reader and writer: record ids, bounds-checked
// little-endian access, record walking, CONTINUE-aware string reading. Internal to platform/xls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::xls::biff {

// Record ids (BIFF5 and BIFF8 share them).
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kWindow1 = 0x003D;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kWsBool = 0x0081;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kStyle = 0x0293;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kWindow2 = 0x023E;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kBof = 0x0809;
// BOF ids of BIFF2, BIFF3 and BIFF4, which this reader does not read.
inline constexpr std::uint16_t kBofBiff2 = 0x0009;
inline constexpr std::uint16_t kBofBiff3 = 0x0209;
inline constexpr std::uint16_t kBofBiff4 = 0x0409;

// BOF substream types.
inline constexpr std::uint16_t kGlobalsSubstream = 0x0005;
inline constexpr std::uint16_t kWorksheetSubstream = 0x0010;

inline constexpr std::uint16_t kBiff5Version = 0x0500;
inline constexpr std::uint16_t kBiff8Version = 0x0600;
// The largest record payload a BIFF8 writer may emit; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordData = 8224;

// Raised for a structure that does not hold together (a record past the end of the stream, a
// string longer than its record, a missing EOF). The workbook turns it into an XlsError.
class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline double getDouble(const std::uint8_t* p) {
  std::uint64_t bits =
      static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The number an RK value stands for: a 30-bit integer or the top 30 bits of a double, either
// optionally divided by 100.
double decodeRk(std::uint32_t rk);

// One record: its id and payload, which lies wholly inside the stream.
struct Record {
  std::uint16_t type = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;  // stream offset of the record header
};

// Walks the records of a stream from a start offset. next() throws Fault for a record whose
// header or payload runs past the end of the stream; every step moves forward, so a walk ends.
class RecordCursor {
 public:
  RecordCursor(const std::vector<std::uint8_t>& stream, std::size_t offset)
      : stream_(stream), pos_(offset) {}

  // Reads the next record into `out`; false at the end of the stream.
  bool next(Record& out);
  // The id of the record next() would read, or 0xFFFF... when none follows.
  bool peekType(std::uint16_t& type) const;

 private:
  const std::vector<std::uint8_t>& stream_;
  std::size_t pos_;
};

// The payload of a record followed by its CONTINUE records, read as one sequence in which
// strings restart their character width at each continuation as BIFF8 prescribes.
class ContinuedReader {
 public:
  void addSegment(const std::uint8_t* data, std::size_t size) { segments_.push_back({data, size}); }

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  void skip(std::size_t n);
  bool atEnd();

  // A BIFF8 string of `count` characters, 8-bit (Latin-1) or UTF-16 as `highByte` says at the
  // start; a continuation inside the characters begins with a fresh flag byte. Returns UTF-8.
  std::string chars(std::size_t count, bool highByte);
  // A BIFF8 unicode string with a 16-bit length (XLUnicodeRichExtendedString), its rich-text
  // runs and far-east data skipped.
  std::string richString();

 private:
  struct Segment {
    const std::uint8_t* data;
    std::size_t size;
  };
  // Moves past exhausted segments; false when there is no more data.
  bool settle();

  std::vector<Segment> segments_;
  std::size_t segment_ = 0;
  std::size_t pos_ = 0;
};

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, std::uint32_t codePoint);
// An 8-bit string in the given Windows code page (1252 and Latin-1 decoded; others taken as
// 1252, as the attendance data is plain ASCII) as UTF-8.
std::string decode8Bit(const std::uint8_t* data, std::size_t size, int codePage);
// A BIFF8 string's characters from a plain buffer (no continuation), as UTF-8; `size` is the
// bytes available; throws Fault when they are too few.
std::string decodeBiff8Chars(const std::uint8_t* data, std::size_t size, std::size_t count,
                             bool highByte, std::size_t& used);

// True when a number format code shows dates or times: a day, month, year, hour or second code
// outside quoted text, [brackets], and escaped (\x) or padding (_x, *x) characters.
bool isDateFormatCode(std::string_view code);
// True for the built-in number formats that show dates or times (14-22, 45-47).
bool isBuiltInDateFormat(std::uint16_t id);

}  // namespace kalvo::xls::biff
