// RowStore: the packing of report values.
#include "platform/report/row_store.h"

#include <cstring>

#include "platform/base/error.h"

namespace kalvo::report {
namespace {

// Ten-thousandths as an unsigned number whose small magnitudes (either sign) are small.
uint64_t zigzag(int64_t v) {
  // Small magnitudes of either sign map to small results, because v >> 63 is all ones for a
  // negative v and zero otherwise: 0 gives 0, -1 gives 1, 1 gives 2 and -2 gives 3.
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
// The inverse of zigzag: the low bit carries the sign. For example, 3 gives 1 ^ -1 = -2.
int64_t unzigzag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

// Seven bits a byte, the low bits first; the high bit marks that another byte follows.
void putVarint(std::string& out, uint64_t v) {
  // For example, 300 (binary 1 0010 1100) is written as 0xAC and then 0x02. Any value below 128
  // takes a single byte.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads the bytes that putVarint wrote until it meets one whose high bit is clear, and leaves p
// just past them.
uint64_t getVarint(const char*& p) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    v |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

// Copies the double's native bytes as they are; memcpy is used because an offset in data_ need not
// be aligned for a double.
void putDouble(std::string& out, double d) {
  char bytes[sizeof d];
  std::memcpy(bytes, &d, sizeof d);
  out.append(bytes, sizeof d);
}

double getDouble(const char*& p) {
  double d = 0;
  std::memcpy(&d, p, sizeof d);
  p += sizeof d;
  return d;
}

}  // namespace

RowStore::RowStore(std::vector<std::string> columns)
    : columns_(std::make_shared<const std::vector<std::string>>(std::move(columns))) {}

// The count is checked before anything is written, so a rejected row leaves data_ and starts_
// unchanged.
void RowStore::append(const std::vector<FieldValue>& values) {
  if (values.size() != columns_->size()) {
    throw Error("A report row has " + std::to_string(values.size()) + " values for " +
                std::to_string(columns_->size()) + " columns.");
  }
  // The offset is recorded before the row's bytes are written, so it is the position of the row's
  // first kind byte.
  starts_.push_back(data_.size());
  for (const FieldValue& v : values) {
    // The kind byte comes first because record() switches on it to learn how many bytes follow; a
    // Null value has none.
    data_.push_back(static_cast<char>(v.kind()));
    switch (v.kind()) {
      case FieldValue::Kind::Null:
        break;
      case FieldValue::Kind::Text: {
        const std::string text = v.asText();
        putVarint(data_, text.size());
        data_ += text;
        break;
      }
      case FieldValue::Kind::Number:
        putDouble(data_, v.asNumber());
        break;
      case FieldValue::Kind::Amount:
        putVarint(data_, zigzag(v.asAmount().raw()));
        break;
      case FieldValue::Kind::Date:
        putDouble(data_, v.asDate().serial());
        break;
    }
  }
}

void RowStore::shrinkToFit() {
  data_.shrink_to_fit();
  starts_.shrink_to_fit();
}

// Walks the row's bytes in the order append wrote them. starts_.at throws std::out_of_range when
// index is not below size().
Record RowStore::record(size_t index) const {
  std::vector<FieldValue> values;
  values.reserve(columns_->size());
  const char* p = data_.data() + starts_.at(index);
  for (size_t c = 0; c < columns_->size(); ++c) {
    switch (static_cast<FieldValue::Kind>(*p++)) {
      case FieldValue::Kind::Null:
        values.emplace_back();
        break;
      case FieldValue::Kind::Text: {
        const size_t length = getVarint(p);
        values.push_back(FieldValue::text(std::string(p, length)));
        p += length;
        break;
      }
      case FieldValue::Kind::Number:
        values.push_back(FieldValue::number(getDouble(p)));
        break;
      case FieldValue::Kind::Amount:
        values.push_back(FieldValue::amount(Amount::fromRaw(unzigzag(getVarint(p)))));
        break;
      case FieldValue::Kind::Date:
        values.push_back(FieldValue::date(DateTime(getDouble(p))));
        break;
    }
  }
  // Every record gets the same columns_ pointer instead of its own copy of the names.
  return Record(columns_, std::move(values));
}

}  // namespace kalvo::report
