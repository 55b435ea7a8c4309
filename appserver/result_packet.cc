// Result set to data packet, written straight through PacketWriter: the log screen's day query
// sends thousands of rows per call, and a detour through dataset::Packet would copy every value.
#include "appserver/result_packet.h"

#include <limits>

#include "platform/core/code_page.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"

namespace appserver {
namespace {

using dataset::FieldType;
using dataset::StorageClass;

// The text of a value in the deployment code page; numbers and dates print as texts when
// SQLite's loose typing put them into a text column.
std::string TextOf(const core::Variant& value, int codePage) {
  // A byte string is treated as UTF-8 and converted into the given code page. Any other variant
  // type goes through TryToByteString, and its result is returned without conversion.
  if (value.VarType() == core::kVarByteString) {
    return core::FromUtf8(value.ToByteString(), codePage);
  }
  std::string text;
  // A value that cannot become a byte string gives an empty text. The second pass then writes it
  // as an empty string, not as null, because only IsNull and IsEmpty mark a text value null.
  if (value.TryToByteString(&text)) return text;
  return {};
}

}  // namespace

bool BuildPacket(const ResultSet& rows, int codePage, std::vector<std::uint8_t>* packet,
                 std::string* error) {
  const std::size_t fieldCount = rows.columns.size();
  // Both bounds are checked before any field is described. An answer with 70000 columns fails
  // here, and its count appears in the message.
  if (fieldCount == 0 || fieldCount > 0xFFFF) {
    *error = "a data packet needs 1 to 65535 columns, the answer has " + std::to_string(fieldCount);
    return false;
  }
  std::vector<dataset::FieldDesc> fields(fieldCount);
  std::vector<StorageClass> storage(fieldCount);
  for (std::size_t f = 0; f < fieldCount; ++f) {
    const Column& column = rows.columns[f];
    // A name must be 1 to 255 bytes long. The message counts columns from 1, so the third column
    // is reported as column 3.
    if (column.name.empty() || column.name.size() > 255) {
      *error = "column " + std::to_string(f + 1) + " has no usable name";
      return false;
    }
    fields[f].name = column.name;
    fields[f].type = column.type;
    fields[f].size = column.size;
    // The storage class is fixed per column at this point and decides which RawValue member the
    // second pass fills.
    storage[f] = dataset::StorageOf(column.type);
  }
  // Texts converted up front: the field sizes go into the header before the rows.
  std::vector<std::vector<std::string>> texts(rows.rows.size());
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const auto& row = rows.rows[r];
    // Every row must hold exactly one value per column. Because this is checked in the first pass,
    // a short row fails before any writer exists.
    if (row.size() != fieldCount) {
      *error = "row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) + " values";
      return false;
    }
    texts[r].resize(fieldCount);
    for (std::size_t f = 0; f < fieldCount; ++f) {
      const core::Variant& value = row[f];
      // Null and empty values leave their text slot empty and never raise a field's size.
      if (value.IsNull() || value.IsEmpty()) continue;
      if (storage[f] == StorageClass::kText) {
        texts[r][f] = TextOf(value, codePage);
        // A text column declared with size 20 whose longest converted value is 23 bytes goes into
        // the header with size 23.
        if (texts[r][f].size() > fields[f].size) {
          fields[f].size = static_cast<std::uint32_t>(texts[r][f].size());
        }
      } else if (fields[f].type == FieldType::kInteger || fields[f].type == FieldType::kSmallint) {
        std::int64_t whole = 0;
        if (value.TryToInt64(&whole) && (whole < std::numeric_limits<std::int32_t>::min() ||
                                         whole > std::numeric_limits<std::int32_t>::max())) {
          fields[f].type = FieldType::kLargeint;
        } else if (fields[f].type == FieldType::kSmallint && (whole < -32768 || whole > 32767)) {
          fields[f].type = FieldType::kInteger;
        }
      }
    }
  }
  // The writer takes the widened field descriptions and the row count up front, which is why the
  // whole first pass has to finish before this line.
  dataset::PacketWriter writer(dataset::PacketKind::kData, codePage, fields,
                               static_cast<std::uint32_t>(rows.rows.size()));
  // One null bit per column, rounded up to whole bytes: 9 columns need 2 bytes.
  std::vector<std::uint8_t> nulls((fieldCount + 7) / 8);
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const auto& row = rows.rows[r];
    // The bitmap is reused for every row, so it is cleared before each one.
    std::fill(nulls.begin(), nulls.end(), 0);
    std::vector<dataset::RawValue> raws(fieldCount);
    for (std::size_t f = 0; f < fieldCount; ++f) {
      const core::Variant& value = row[f];
      bool isNull = value.IsNull() || value.IsEmpty();
      dataset::RawValue& raw = raws[f];
      if (!isNull) {
        switch (storage[f]) {
          case StorageClass::kText:
            raw.bytes = texts[r][f];
            break;
          case StorageClass::kBinary:
            if (value.IsByteArray()) {
              const auto bytes = value.Bytes();
              raw.bytes =
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else {
              // A binary column whose value is not a byte array is sent as null rather than
              // failing the call.
              isNull = true;
            }
            break;
          case StorageClass::kWhole:
            // A failed conversion marks the value null instead of refusing the packet. For whole
            // numbers, the int64 lands in raw.whole.
            isNull = !value.TryToInt64(&raw.whole);
            break;
          case StorageClass::kBoolean: {
            bool truth = false;
            isNull = !value.TryToBool(&truth);
            // Booleans are sent as the whole numbers 1 or 0.
            raw.whole = truth ? 1 : 0;
            break;
          }
          case StorageClass::kCurrency: {
            core::Currency amount;
            isNull = !value.TryToCurrency(&amount);
            // Currency is sent as its scaled whole value in raw.whole.
            raw.whole = amount.scaled;
            break;
          }
          case StorageClass::kFloat:
            isNull = !value.TryToDouble(&raw.real);
            break;
          case StorageClass::kDate:
            // Dates go into raw.real, the same member that floats use.
            isNull = !value.TryToDate(&raw.real);
            break;
        }
      }
      // Column f sets bit f % 8 of byte f / 8, so column 10 sets bit 2 of byte 1.
      if (isNull) nulls[f / 8] |= static_cast<std::uint8_t>(1u << (f % 8));
    }
    // The bitmap comes before the row's values. Null columns write no value at all, so a reader
    // needs the bitmap to know which values follow.
    writer.WriteBitmap(nulls);
    for (std::size_t f = 0; f < fieldCount; ++f) {
      // Each value is written with its column's type after any widening from the first pass.
      if (!dataset::BitSet(nulls, f)) writer.WriteValue(fields[f].type, raws[f]);
    }
  }
  *packet = writer.Finish();
  return true;
}

bool BuildCompressedPacket(const ResultSet& rows, int codePage, core::Variant* out,
                           std::string* error) {
  std::vector<std::uint8_t> packet;
  // An error from BuildPacket is passed on unchanged, and out is left untouched.
  if (!BuildPacket(rows, codePage, &packet, error)) return false;
  *out = core::Variant::FromBytes(dataset::DeflateBytes(packet));
  return true;
}

}  // namespace appserver
