// BIFF record walking and string decoding.
#include "platform/xls/biff_internal.h"

#include <algorithm>
#include <cctype>

namespace kalvo::xls::biff {

namespace {

// Code points of the Windows-1252 bytes 0x80..0x9F (0 where the code page leaves a hole; such a
// byte is taken as the Latin-1 control character of the same value).
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Collects UTF-16 code units into UTF-8, pairing surrogates; a lone surrogate becomes U+FFFD.
class Utf16Sink {
 public:
  // The sink writes into `out` by reference, so `out` must outlive it.
  explicit Utf16Sink(std::string& out) : out_(out) {}
  void put(std::uint16_t unit) {
    // A high surrogate still waiting for its low half is emitted as U+FFFD before the new one is
    // held.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      flush();
      high_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (high_ != 0) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        appendUtf8(out_, 0x10000 + ((static_cast<std::uint32_t>(high_) - 0xD800) << 10) +
                             (unit - 0xDC00u));
        high_ = 0;
      } else {
        appendUtf8(out_, 0xFFFD);
      }
      return;
    }
    flush();
    appendUtf8(out_, unit);
  }
  // Callers must flush at the end so that a trailing high surrogate still yields U+FFFD.
  void flush() {
    if (high_ != 0) appendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

 private:
  std::string& out_;
  std::uint16_t high_ = 0;
};

}  // namespace

double decodeRk(std::uint32_t rk) {
  double value;
  // With bit 1 set, the upper 30 bits are a signed integer, and the arithmetic shift keeps the
  // sign: 0x192 gives 100, and 0x193 gives 1.00. Otherwise they are the top bits of a double whose
  // low 34 bits are zero.
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100.0 : value;
}

bool RecordCursor::next(Record& out) {
  if (pos_ >= stream_.size()) return false;
  // The subtraction is ordered so that it cannot wrap. The header holds the id and then the
  // payload size.
  if (stream_.size() - pos_ < 4) throw Fault("a record header runs past the end of the stream");
  const std::uint8_t* header = stream_.data() + pos_;
  std::size_t size = get16(header + 2);
  if (stream_.size() - pos_ - 4 < size) throw Fault("a record runs past the end of the stream");
  out.type = get16(header);
  out.data = header + 4;
  out.size = size;
  out.offset = pos_;
  pos_ += 4 + size;
  return true;
}

bool RecordCursor::peekType(std::uint16_t& type) const {
  // A truncated header gives false here, while next() throws for it.
  if (pos_ >= stream_.size() || stream_.size() - pos_ < 4) return false;
  type = get16(stream_.data() + pos_);
  return true;
}

bool ContinuedReader::settle() {
  // The loop also passes over zero-length segments.
  while (segment_ < segments_.size() && pos_ >= segments_[segment_].size) {
    ++segment_;
    pos_ = 0;
  }
  return segment_ < segments_.size();
}

bool ContinuedReader::atEnd() { return !settle(); }

std::uint8_t ContinuedReader::u8() {
  if (!settle()) throw Fault("a string table entry runs past the end of its record");
  return segments_[segment_].data[pos_++];
}

std::uint16_t ContinuedReader::u16() {
  // The low byte is read in its own statement because two u8() calls in one expression would run
  // in an unspecified order.
  std::uint16_t lo = u8();
  return static_cast<std::uint16_t>(lo | (u8() << 8));
}

std::uint32_t ContinuedReader::u32() {
  std::uint32_t lo = u16();
  return lo | (static_cast<std::uint32_t>(u16()) << 16);
}

void ContinuedReader::skip(std::size_t n) {
  while (n > 0) {
    if (!settle()) throw Fault("a string table entry runs past the end of its record");
    std::size_t step = std::min(n, segments_[segment_].size - pos_);
    pos_ += step;
    n -= step;
  }
}

std::string ContinuedReader::chars(std::size_t count, bool highByte) {
  std::string out;
  out.reserve(count);
  Utf16Sink sink(out);
  for (std::size_t i = 0; i < count; ++i) {
    // A continuation is recognised only once the current segment is used up. The next segment's
    // first byte is then a flag that resets the character width; a count of 0 reads nothing.
    if (segment_ < segments_.size() && pos_ >= segments_[segment_].size) {
      // The characters go on in the next CONTINUE record, which starts with its own flag byte.
      if (!settle()) throw Fault("a string runs past the end of its record");
      highByte = (u8() & 0x01) != 0;
    }
    if (highByte) {
      sink.put(u16());
    } else {
      // 8-bit characters are taken as code points 0..255.
      sink.put(u8());
    }
  }
  sink.flush();
  return out;
}

std::string ContinuedReader::richString() {
  // The layout is count, flags, a run count (flag 0x08), a far-east size (flag 0x04), the
  // characters, then 4 bytes per run and the far-east bytes.
  std::size_t count = u16();
  std::uint8_t flags = u8();
  std::size_t runs = (flags & 0x08) ? u16() : 0;
  std::size_t farEast = (flags & 0x04) ? u32() : 0;
  std::string s = chars(count, (flags & 0x01) != 0);
  skip(runs * 4);
  skip(farEast);
  return s;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decode8Bit(const std::uint8_t* data, std::size_t size, int codePage) {
  std::string out;
  out.reserve(size);
  // Only code page 28591 selects Latin-1; every other code page goes through the 1252 table.
  bool latin1 = codePage == 28591;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t b = data[i];
    // Table holes and all other bytes keep their value as the code point, so 0xE9 gives U+00E9.
    if (b >= 0x80 && b <= 0x9F && !latin1 && kCp1252High[b - 0x80] != 0) {
      appendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      appendUtf8(out, b);
    }
  }
  return out;
}

bool isDateFormatCode(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      std::size_t end = code.find('"', i + 1);
      // An unclosed quote or bracket makes the code count as no date.
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '[') {
      std::size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown or padded, not a code
    } else {
      // The first date or time letter outside the skipped parts decides: "dd/mm" is true, and
      // "0.00" and "\"d\"0" are false.
      switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

bool isBuiltInDateFormat(std::uint16_t id) {
  return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

std::string decodeBiff8Chars(const std::uint8_t* data, std::size_t size, std::size_t count,
                             bool highByte, std::size_t& used) {
  // `used` reports the bytes consumed (two per character when highByte is set) so the caller can
  // step past the string.
  std::size_t bytes = highByte ? count * 2 : count;
  if (bytes > size) throw Fault("a string runs past the end of its record");
  used = bytes;
  std::string out;
  out.reserve(count);
  Utf16Sink sink(out);
  for (std::size_t i = 0; i < count; ++i) {
    sink.put(highByte ? get16(data + 2 * i) : data[i]);
  }
  sink.flush();
  return out;
}

}  // namespace kalvo::xls::biff
