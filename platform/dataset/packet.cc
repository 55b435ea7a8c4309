// Data and change packets: the writer, the strict reader and the Variant form.
#include "platform/dataset/packet.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace dataset {
namespace {

// Converts between in-memory Packets and their byte form. PacketWriter writes a 12-byte header,
// one descriptor per field and a row count. Callers then append rows, each a null bitmap followed
// by the values that are not null. PacketReader::Open checks that header strictly, and the row
// readers advance pos_ through the same layout in write order: in a change packet, the state byte,
// the original record unless inserted, a changed bitmap when modified, and the new record unless
// deleted. DecodePacket and EncodePacket drive that order and map values to and from Variants.
static_assert(std::endian::native == std::endian::little,
              "packets are little-endian; a big-endian host needs byte swapping here");

// Only these two flag bits exist; Open refuses a descriptor with any other bit set.
constexpr std::uint8_t kFlagReadOnly = 1;
constexpr std::uint8_t kFlagRequired = 2;

// Fixed width of a value of the type, 0 for length-prefixed ones.
std::size_t FixedWidth(FieldType type) {
  switch (type) {
    case FieldType::kSmallint:
    case FieldType::kWord:
      return 2;
    case FieldType::kInteger:
    case FieldType::kAutoInc:
      return 4;
    case FieldType::kBoolean:
      return 1;
    case FieldType::kLargeint:
    case FieldType::kFloat:
    case FieldType::kCurrency:
    case FieldType::kBcd:
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      return 8;
    default:
      return 0;
  }
}

// Positions in packet errors are 0-based byte offsets from the start of the packet.
std::string Where(std::string_view what, std::size_t pos) {
  return std::string(what) + " at byte " + std::to_string(pos);
}

}  // namespace

// ---- writer --------------------------------------------------------------------------------

PacketWriter::PacketWriter(PacketKind kind, int codePage, std::span<const FieldDesc> fields,
                           std::uint32_t rowCount) {
  // The header is 4 magic bytes, a 2-byte version, a kind byte, a zero flags byte, a 2-byte code
  // page and a 2-byte field count. Open reads it at these fixed offsets.
  Put(kPacketMagic, 4);
  const std::uint16_t version = kPacketVersion;
  Put(&version, 2);
  const std::uint8_t head[2] = {static_cast<std::uint8_t>(kind), 0};
  Put(head, 2);
  // EncodePacket checks that the code page is known and that the field count fits 16 bits before
  // it builds a writer.
  const auto page = static_cast<std::uint16_t>(codePage);
  Put(&page, 2);
  const auto count = static_cast<std::uint16_t>(fields.size());
  Put(&count, 2);
  for (const FieldDesc& field : fields) {
    // The name length is one byte; EncodePacket limits names to 1 to 255 bytes, so the whole name
    // is written.
    const auto nameLength = static_cast<std::uint8_t>(field.name.size());
    Put(&nameLength, 1);
    Put(field.name.data(), nameLength);
    const std::uint8_t typeAndFlags[2] = {
        static_cast<std::uint8_t>(field.type),
        static_cast<std::uint8_t>((field.readOnly ? kFlagReadOnly : 0) |
                                  (field.required ? kFlagRequired : 0))};
    Put(typeAndFlags, 2);
    // Each descriptor is a length byte, the name, a type byte, a flags byte and a 4-byte size.
    // That is why Open asks for nameLength + 6 bytes after the length byte.
    Put(&field.size, 4);
  }
  Put(&rowCount, 4);
}

// Copies host bytes as they are; the little-endian static_assert is what makes this the packet's
// byte order.
void PacketWriter::Put(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

// Seven bits per byte, lowest group first, with the high bit set on every byte but the last. 300
// is written as 0xAC 0x02. This always gives the shortest form, which ReadVarint requires.
void PacketWriter::PutVarint(std::uint32_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(value));
}

// The state byte leads each change-packet row; data packets have no state bytes.
void PacketWriter::BeginRow(RowState state) { out_.push_back(static_cast<std::uint8_t>(state)); }

// Written as given. Callers size the bitmap as (fields + 7) / 8 bytes and put bit i in byte i / 8
// at bit i % 8.
void PacketWriter::WriteBitmap(std::span<const std::uint8_t> bits) {
  Put(bits.data(), bits.size());
}

void PacketWriter::WriteValue(FieldType type, const RawValue& value) {
  switch (type) {
    case FieldType::kSmallint:
    case FieldType::kWord: {
      // The value is narrowed to the field width here. For packets built by EncodePacket,
      // VariantToRaw has already range-checked whole numbers.
      const auto v = static_cast<std::uint16_t>(value.whole);
      Put(&v, 2);
      return;
    }
    case FieldType::kInteger:
    case FieldType::kAutoInc: {
      const auto v = static_cast<std::int32_t>(value.whole);
      Put(&v, 4);
      return;
    }
    case FieldType::kBoolean:
      // Booleans are written as 0 or 1, the only bytes the reader accepts.
      out_.push_back(value.whole != 0 ? 1 : 0);
      return;
    case FieldType::kLargeint:
    case FieldType::kCurrency:
    case FieldType::kBcd:
      Put(&value.whole, 8);
      return;
    case FieldType::kFloat:
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      Put(&value.real, 8);
      return;
    default:
      // Text, binary and large-object types all take this length-prefixed path.
      PutVarint(static_cast<std::uint32_t>(value.bytes.size()));
      Put(value.bytes.data(), value.bytes.size());
      return;
  }
}

// ---- reader --------------------------------------------------------------------------------

bool PacketReader::Truncated(std::size_t bytes, const char* what, std::string* error) {
  *error = "packet truncated: " + Where(what, pos_) + " needs " + std::to_string(bytes) +
           " bytes, " + std::to_string(in_.size() - pos_) + " left";
  return false;
}

// Reads at most five bytes, at shifts 0 to 28. A value over 32 bits, or five bytes that all have
// the high bit set, is "too long". A zero last byte after the first, as in 0x80 0x00, is "not
// minimal".
bool PacketReader::ReadVarint(std::uint32_t* value, std::string* error) {
  const std::size_t start = pos_;
  std::uint64_t result = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (!Need(1, "length", error)) return false;
    const std::uint8_t byte = in_[pos_++];
    result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      // One form per length: a packet that reads must write back byte for byte.
      if (byte == 0 && shift > 0) {
        *error = "packet corrupt: " + Where("length", start) + " is not minimal";
        return false;
      }
      // The fifth byte can carry bits above 32; such values fall through to the too-long error.
      if (result > std::numeric_limits<std::uint32_t>::max()) break;
      *value = static_cast<std::uint32_t>(result);
      return true;
    }
  }
  *error = "packet corrupt: " + Where("length", start) + " is too long";
  return false;
}

// Resets all reader state first, so one reader can be opened again on another packet. in_ is a
// span over the caller's bytes, and text and binary values read later point into them.
bool PacketReader::Open(std::span<const std::uint8_t> packet, std::string* error) {
  in_ = packet;
  pos_ = 0;
  fields_.clear();
  // All 12 header bytes are checked for presence before any read at a fixed offset.
  if (!Need(12, "header", error)) return false;
  if (std::memcmp(in_.data(), kPacketMagic, 4) != 0) {
    *error = "not a data packet: wrong magic";
    return false;
  }
  std::uint16_t version = 0;
  std::memcpy(&version, in_.data() + 4, 2);
  if (version != kPacketVersion) {
    *error = "packet version " + std::to_string(version) + " is not supported (expected " +
             std::to_string(kPacketVersion) + ")";
    return false;
  }
  const std::uint8_t kind = in_[6];
  if (kind != static_cast<std::uint8_t>(PacketKind::kData) &&
      kind != static_cast<std::uint8_t>(PacketKind::kChange)) {
    *error = "packet kind " + std::to_string(kind) + " is not known";
    return false;
  }
  kind_ = static_cast<PacketKind>(kind);
  // The flags byte must be zero, as the writer always writes it.
  if (in_[7] != 0) {
    *error = "packet flags " + std::to_string(in_[7]) + " are not known";
    return false;
  }
  std::uint16_t page = 0, count = 0;
  std::memcpy(&page, in_.data() + 8, 2);
  std::memcpy(&count, in_.data() + 10, 2);
  if (!core::IsKnownCodePage(page)) {
    *error = "packet code page " + std::to_string(page) + " is not known";
    return false;
  }
  codePage_ = page;
  pos_ = 12;
  // Names are compared in ASCII upper case, so "Id" and "ID" cannot both appear; the same rule
  // applies when a filter looks up a field.
  std::vector<std::string> upperNames;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (!Need(1, "field name length", error)) return false;
    const std::size_t nameLength = in_[pos_++];
    if (nameLength == 0) {
      *error = "packet corrupt: " + Where("empty field name", pos_ - 1);
      return false;
    }
    // The 6 is the type byte, the flags byte and the 4-byte size that follow the name.
    if (!Need(nameLength + 6, "field descriptor", error)) return false;
    FieldDesc field;
    field.name.assign(reinterpret_cast<const char*>(in_.data() + pos_), nameLength);
    pos_ += nameLength;
    const std::uint8_t type = in_[pos_++];
    const std::uint8_t flags = in_[pos_++];
    std::memcpy(&field.size, in_.data() + pos_, 4);
    pos_ += 4;
    // Type 0 (Unknown) and codes above 25 are refused, so every field read has a known type.
    if (!IsKnownFieldType(type)) {
      *error =
          "packet corrupt: field \"" + field.name + "\" has unknown type " + std::to_string(type);
      return false;
    }
    if ((flags & ~(kFlagReadOnly | kFlagRequired)) != 0) {
      *error = "packet corrupt: field \"" + field.name + "\" has unknown flags";
      return false;
    }
    field.type = static_cast<FieldType>(type);
    field.readOnly = (flags & kFlagReadOnly) != 0;
    field.required = (flags & kFlagRequired) != 0;
    std::string upper = core::AsciiUpper(field.name);
    for (const std::string& seen : upperNames) {
      if (seen == upper) {
        *error = "packet corrupt: field \"" + field.name + "\" appears twice";
        return false;
      }
    }
    upperNames.push_back(std::move(upper));
    fields_.push_back(std::move(field));
  }
  if (!Need(4, "row count", error)) return false;
  std::memcpy(&rowCount_, in_.data() + pos_, 4);
  pos_ += 4;
  // Each row takes at least its bitmap (and a state byte in a change packet); a count that cannot
  // fit is refused before anyone reserves room for it.
  const std::size_t minRow =
      std::max<std::size_t>(1, BitmapSize() + (kind_ == PacketKind::kChange ? 1 : 0));
  if (fields_.empty() && rowCount_ != 0 && kind_ == PacketKind::kData) {
    *error = "packet corrupt: rows without fields";
    return false;
  }
  // Dividing the remaining bytes, rather than multiplying the row count, keeps this test free of
  // overflow.
  if (rowCount_ > (in_.size() - pos_) / minRow) {
    *error = "packet truncated: " + std::to_string(rowCount_) + " rows cannot fit in the " +
             std::to_string(in_.size() - pos_) + " bytes left";
    return false;
  }
  return true;
}

bool PacketReader::ReadState(RowState* state, std::string* error) {
  if (!Need(1, "row state", error)) return false;
  const std::uint8_t value = in_[pos_];
  // Only values 1 to 3 are accepted. pos_ moves past the byte only when it is valid.
  if (value < 1 || value > 3) {
    *error = "packet corrupt: " + Where("unknown row state " + std::to_string(value), pos_);
    return false;
  }
  ++pos_;
  *state = static_cast<RowState>(value);
  return true;
}

bool PacketReader::ReadBitmap(std::span<const std::uint8_t>* bits, std::string* error) {
  const std::size_t size = BitmapSize();
  if (!Need(size, "bitmap", error)) return false;
  // Bits past the last field in the final byte must be zero, such as the top 6 bits of the second
  // byte with 10 fields. This keeps one encoding per bitmap.
  const unsigned used = fields_.size() % 8;
  if (used != 0 && (in_[pos_ + size - 1] >> used) != 0) {
    *error = "packet corrupt: " + Where("bitmap padding set", pos_ + size - 1);
    return false;
  }
  *bits = in_.subspan(pos_, size);
  pos_ += size;
  return true;
}

// Reads one value at pos_ according to FixedWidth. Length-prefixed types yield a view into the
// packet bytes, with nothing copied. Fixed types are decoded into whole (integers, currency, BCD,
// boolean) or real (float and date-time).
bool PacketReader::ReadValueSlow(FieldType type, RawValue* value, std::string* error) {
  const std::size_t width = FixedWidth(type);
  if (width == 0) {
    std::uint32_t length = 0;
    if (!ReadVarint(&length, error)) return false;
    // Need refuses any length that runs past the end of the packet.
    if (!Need(length, "value", error)) return false;
    value->bytes = std::string_view(reinterpret_cast<const char*>(in_.data() + pos_), length);
    pos_ += length;
    return true;
  }
  if (!Need(width, "value", error)) return false;
  const std::uint8_t* p = in_.data() + pos_;
  switch (type) {
    case FieldType::kSmallint: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      // Smallint sign-extends while Word zero-extends, so bytes 0xFF 0xFF read as -1 and 65535
      // respectively.
      value->whole = v;
      break;
    }
    case FieldType::kWord: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      value->whole = v;
      break;
    }
    case FieldType::kInteger:
    case FieldType::kAutoInc: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      value->whole = v;
      break;
    }
    case FieldType::kBoolean:
      // Bytes other than 0 and 1 are refused, so a packet that reads writes back byte for byte.
      if (*p > 1) {
        *error = "packet corrupt: " + Where("boolean value " + std::to_string(*p), pos_);
        return false;
      }
      value->whole = *p;
      break;
    case FieldType::kLargeint:
    case FieldType::kCurrency:
    case FieldType::kBcd:
      std::memcpy(&value->whole, p, 8);
      break;
    default:
      std::memcpy(&value->real, p, 8);
      break;
  }
  pos_ += width;
  return true;
}

// Called after every row has been read; bytes left after the last row make the packet corrupt.
bool PacketReader::Finish(std::string* error) {
  if (pos_ == in_.size()) return true;
  *error = "packet corrupt: " + std::to_string(in_.size() - pos_) + " bytes after the last row";
  return false;
}

// ---- Variant form --------------------------------------------------------------------------

core::Variant RawToVariant(FieldType type, const RawValue& raw) {
  // Chooses the Variant by field type rather than storage class, so each integer width keeps its
  // own type, and currency and BCD keep their scaled integer. Unlisted types fall through:
  // text-class ones become strings and the rest byte arrays, each a copy of raw.bytes.
  switch (type) {
    case FieldType::kSmallint:
      return core::Variant(static_cast<std::int16_t>(raw.whole));
    case FieldType::kWord:
      return core::Variant(static_cast<std::uint16_t>(raw.whole));
    case FieldType::kInteger:
    case FieldType::kAutoInc:
      return core::Variant(static_cast<std::int32_t>(raw.whole));
    case FieldType::kLargeint:
      return core::Variant(static_cast<std::int64_t>(raw.whole));
    case FieldType::kBoolean:
      return core::Variant(raw.whole != 0);
    case FieldType::kFloat:
      return core::Variant(raw.real);
    case FieldType::kCurrency:
    case FieldType::kBcd:
      return core::Variant(core::Currency{raw.whole});
    case FieldType::kDate:
    case FieldType::kTime:
    case FieldType::kDateTime:
      return core::Variant::FromDate(raw.real);
    default:
      break;
  }
  if (StorageOf(type) == StorageClass::kText) return core::Variant(std::string(raw.bytes));
  return core::Variant::FromBytes(std::vector<std::uint8_t>(raw.bytes.begin(), raw.bytes.end()));
}

// Whole numbers are range-checked per type: Smallint -32768 to 32767, Word 0 to 65535, Largeint
// the full 64 bits, other whole types 32 bits. So 70000 for a Word fails. Text and binary results
// live in *storage, which raw->bytes views, so *storage must outlive raw. A VariantError from a
// conversion becomes false with its message.
bool VariantToRaw(const core::Variant& value, FieldType type, RawValue* raw, std::string* storage,
                  std::string* error) {
  try {
    switch (StorageOf(type)) {
      case StorageClass::kWhole: {
        const std::int64_t v = value.ToInt64();
        std::int64_t low = std::numeric_limits<std::int32_t>::min();
        std::int64_t high = std::numeric_limits<std::int32_t>::max();
        if (type == FieldType::kSmallint) low = -32768, high = 32767;
        if (type == FieldType::kWord) low = 0, high = 65535;
        if (type == FieldType::kLargeint) {
          low = std::numeric_limits<std::int64_t>::min();
          high = std::numeric_limits<std::int64_t>::max();
        }
        if (v < low || v > high) {
          *error = std::to_string(v) + " is out of range for a " +
                   std::string(FieldTypeName(type)) + " field";
          return false;
        }
        raw->whole = v;
        return true;
      }
      case StorageClass::kBoolean:
        raw->whole = value.ToBool() ? 1 : 0;
        return true;
      case StorageClass::kCurrency:
        raw->whole = value.ToCurrency().scaled;
        return true;
      case StorageClass::kFloat:
        raw->real = value.ToDouble();
        return true;
      case StorageClass::kDate:
        raw->real = value.ToDate();
        return true;
      case StorageClass::kText:
        *storage = value.ToByteString();
        raw->bytes = *storage;
        return true;
      case StorageClass::kBinary:
        // A byte array keeps its bytes as they are; any other Variant is converted with
        // ToByteString.
        if (value.IsByteArray()) {
          const auto bytes = value.Bytes();
          storage->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        } else {
          *storage = value.ToByteString();
        }
        raw->bytes = *storage;
        return true;
    }
  } catch (const core::VariantError& e) {
    *error = e.what();
    return false;
  }
  return false;
}

namespace {

// Reads the bitmap, then values only for fields whose bit is clear; a set bit marks a null, which
// has no bytes in the packet.
bool ReadRecord(PacketReader& reader, std::vector<core::Variant>* values, std::string* error) {
  std::span<const std::uint8_t> nulls;
  if (!reader.ReadBitmap(&nulls, error)) return false;
  const auto& fields = reader.Fields();
  values->clear();
  values->reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (BitSet(nulls, i)) {
      values->push_back(core::Variant::Null());
      continue;
    }
    RawValue raw;
    if (!reader.ReadValue(fields[i].type, &raw, error)) return false;
    values->push_back(RawToVariant(fields[i].type, raw));
  }
  return true;
}

bool WriteRecord(PacketWriter& writer, const std::vector<FieldDesc>& fields,
                 const std::vector<core::Variant>& values, std::string* error) {
  if (values.size() != fields.size()) {
    *error = "a row has " + std::to_string(values.size()) + " values for " +
             std::to_string(fields.size()) + " fields";
    return false;
  }
  std::vector<std::uint8_t> nulls((fields.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Null and Empty Variants both become null bits, so an Empty value reads back as Null.
    if (values[i].IsNull() || values[i].IsEmpty()) nulls[i / 8] |= std::uint8_t(1u << (i % 8));
  }
  writer.WriteBitmap(nulls);
  // One storage string serves every value, because each value is written before the next
  // VariantToRaw overwrites it.
  std::string storage;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (values[i].IsNull() || values[i].IsEmpty()) continue;
    RawValue raw;
    std::string message;
    if (!VariantToRaw(values[i], fields[i].type, &raw, &storage, &message)) {
      *error = "field \"" + fields[i].name + "\": " + message;
      return false;
    }
    writer.WriteValue(fields[i].type, raw);
  }
  return true;
}

}  // namespace

// Works into a local Packet and assigns *packet only after Finish succeeds, so any error leaves
// *packet as it was. The Variants own copies of texts and bytes, so the result does not point into
// bytes.
bool DecodePacket(std::span<const std::uint8_t> bytes, Packet* packet, std::string* error) {
  PacketReader reader;
  if (!reader.Open(bytes, error)) return false;
  Packet result;
  result.kind = reader.Kind();
  result.codePage = reader.CodePage();
  result.fields = reader.Fields();
  // The reserve is bounded, because Open has already refused row counts that cannot fit in the
  // remaining bytes.
  result.rows.reserve(reader.RowCount());
  for (std::uint32_t r = 0; r < reader.RowCount(); ++r) {
    PacketRow row;
    if (result.kind == PacketKind::kData) {
      if (!ReadRecord(reader, &row.values, error)) return false;
    } else {
      if (!reader.ReadState(&row.state, error)) return false;
      if (row.state != RowState::kInserted) {
        if (!ReadRecord(reader, &row.originals, error)) return false;
      }
      if (row.state == RowState::kModified) {
        std::span<const std::uint8_t> changed;
        if (!reader.ReadBitmap(&changed, error)) return false;
        for (std::size_t i = 0; i < result.fields.size(); ++i) {
          // changed gets exactly one flag per field, read from the bitmap.
          row.changed.push_back(BitSet(changed, i));
        }
      }
      if (row.state != RowState::kDeleted) {
        if (!ReadRecord(reader, &row.values, error)) return false;
      }
    }
    result.rows.push_back(std::move(row));
  }
  if (!reader.Finish(error)) return false;
  *packet = std::move(result);
  return true;
}

// Checks the field list against the same rules Open enforces (name length, known type, no
// ASCII-case duplicates) before writing anything. *bytes is assigned only at the end, so a failure
// while writing rows leaves it as it was.
bool EncodePacket(const Packet& packet, std::vector<std::uint8_t>* bytes, std::string* error) {
  if (packet.fields.size() > std::numeric_limits<std::uint16_t>::max()) {
    *error = "too many fields";
    return false;
  }
  if (packet.rows.size() > std::numeric_limits<std::uint32_t>::max()) {
    *error = "too many rows";
    return false;
  }
  if (!core::IsKnownCodePage(packet.codePage)) {
    *error = "code page " + std::to_string(packet.codePage) + " is not known";
    return false;
  }
  std::vector<std::string> upperNames;
  for (const FieldDesc& field : packet.fields) {
    if (field.name.empty() || field.name.size() > 255) {
      *error = "field name \"" + field.name + "\" must have 1 to 255 bytes";
      return false;
    }
    if (!IsKnownFieldType(static_cast<int>(field.type))) {
      *error = "field \"" + field.name + "\" has unknown type";
      return false;
    }
    std::string upper = core::AsciiUpper(field.name);
    for (const std::string& seen : upperNames) {
      if (seen == upper) {
        *error = "field \"" + field.name + "\" appears twice";
        return false;
      }
    }
    upperNames.push_back(std::move(upper));
  }
  PacketWriter writer(packet.kind, packet.codePage, packet.fields,
                      static_cast<std::uint32_t>(packet.rows.size()));
  for (const PacketRow& row : packet.rows) {
    if (packet.kind == PacketKind::kData) {
      if (!WriteRecord(writer, packet.fields, row.values, error)) return false;
      continue;
    }
    // A change-packet row must carry a state the reader accepts; unmodified rows have no place
    // there.
    if (row.state == RowState::kUnmodified) {
      *error = "a change packet row needs the state inserted, modified or deleted";
      return false;
    }
    writer.BeginRow(row.state);
    if (row.state != RowState::kInserted &&
        !WriteRecord(writer, packet.fields, row.originals, error)) {
      return false;
    }
    if (row.state == RowState::kModified) {
      std::vector<std::uint8_t> changed((packet.fields.size() + 7) / 8, 0);
      // A changed vector shorter than the field list leaves the missing fields clear, and extra
      // entries are ignored.
      for (std::size_t i = 0; i < packet.fields.size() && i < row.changed.size(); ++i) {
        if (row.changed[i]) changed[i / 8] |= std::uint8_t(1u << (i % 8));
      }
      writer.WriteBitmap(changed);
    }
    if (row.state != RowState::kDeleted && !WriteRecord(writer, packet.fields, row.values, error)) {
      return false;
    }
  }
  *bytes = writer.Finish();
  return true;
}

}  // namespace dataset
