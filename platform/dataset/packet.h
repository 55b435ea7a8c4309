// Data packets and change packets: the binary form in which rows travel between the client
// dataset and the application server, and in which a dataset saves its change log.
//
// Layout (all numbers little-endian; "varint" is an unsigned LEB128 number of at most five bytes
// whose value fits in 32 bits):
//
//   magic       4 bytes  "SLDS"
//   version     u16      1
//   kind        u8       1 data packet, 2 change packet
//   flags       u8       0
//   code page   u16      code page of every text in the packet (936, 950, 1252, 65001)
//   fields      u16      field count, then per field:
//                          name length u8 (1..255), name bytes,
//                          type u8 (1..25, field_type.h), flags u8 (bit 0 read-only,
//                          bit 1 required, others 0), size u32 (declared size; texts: bytes)
//   rows        u32      row count, then the rows.
//
// A record is a null bitmap of ceil(fields / 8) bytes (bit i of byte i / 8 set: field i is null;
// unused high bits 0) followed by the value of each non-null field in field order:
//   smallint i16, word u16, integer and auto-increment i32, large integer i64, boolean u8 (0 or
//   1), float f64, currency and BCD i64 (the amount times 10000), date, time and date-time f64
//   (days since 1899-12-30), text and binary types varint length and the bytes.
// A data packet row is one record. A change packet row is a state byte (1 inserted, 2 modified,
// 3 deleted) followed by: inserted, the new record; deleted, the original record; modified, the
// original record, a changed-field bitmap (same size as the null bitmap, bit set: the field was
// changed) and the new record.
//
// Reading is strict: a wrong magic, version or kind, a truncated packet, a length or count that
// runs past the end, a length not written in its shortest form, an unknown type or state, a boolean
// other than 0 or 1, a duplicate field name (compared without regard to ASCII case), set padding
// bits or bytes after the last row are refused with a message that names what and where; nothing is
// read past the end of the input.
//
// Thread safety: readers and writers are plain values; distinct objects may be used from
// different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/variant.h"
#include "platform/dataset/field_type.h"

namespace dataset {

inline constexpr char kPacketMagic[4] = {'S', 'L', 'D', 'S'};
inline constexpr std::uint16_t kPacketVersion = 1;

enum class PacketKind : std::uint8_t { kData = 1, kChange = 2 };

// Update status of a row: also the state byte of a change packet row (kUnmodified never travels).
enum class RowState : std::uint8_t { kUnmodified = 0, kInserted = 1, kModified = 2, kDeleted = 3 };

struct FieldDesc {
  std::string name;
  FieldType type = FieldType::kString;
  std::uint32_t size = 0;
  bool readOnly = false;
  bool required = false;
  friend bool operator==(const FieldDesc&, const FieldDesc&) = default;
};

// One value as stored: `whole` for whole numbers, booleans (0/1) and currency (times 10000),
// `real` for floats and date-times, `bytes` for texts and binary types (a view into the packet
// or the record it came from).
struct RawValue {
  std::int64_t whole = 0;
  double real = 0;
  std::string_view bytes;
};

// Writes a packet field by field and row by row. The caller writes exactly `rowCount` rows and,
// per record, the null bitmap then the non-null values in field order; `Finish` hands over the
// bytes. Misuse (a value of the wrong storage class) is a programming error and not checked.
class PacketWriter {
 public:
  PacketWriter(PacketKind kind, int codePage, std::span<const FieldDesc> fields,
               std::uint32_t rowCount);

  void BeginRow(RowState state);  // change packets only
  // `nulls` holds one bit per field as in the layout.
  void WriteBitmap(std::span<const std::uint8_t> bits);
  void WriteValue(FieldType type, const RawValue& value);
  std::vector<std::uint8_t> Finish() { return std::move(out_); }
  // The packet written so far (for sizing).
  std::size_t Size() const { return out_.size(); }
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void Put(const void* data, std::size_t size);
  void PutVarint(std::uint32_t value);
  std::vector<std::uint8_t> out_;
};

// Reads a packet in place; the input must outlive the reader and every RawValue it hands out.
class PacketReader {
 public:
  // Reads and checks the header and the field descriptors.
  [[nodiscard]] bool Open(std::span<const std::uint8_t> packet, std::string* error);

  PacketKind Kind() const { return kind_; }
  int CodePage() const { return codePage_; }
  const std::vector<FieldDesc>& Fields() const { return fields_; }
  std::uint32_t RowCount() const { return rowCount_; }
  std::size_t BitmapSize() const { return (fields_.size() + 7) / 8; }

  // Per row of a change packet, first the state.
  [[nodiscard]] bool ReadState(RowState* state, std::string* error);
  // A null bitmap or changed bitmap; the span views the packet.
  [[nodiscard]] bool ReadBitmap(std::span<const std::uint8_t>* bits, std::string* error);
  [[nodiscard]] bool ReadValue(FieldType type, RawValue* value, std::string* error) {
    // Texts shorter than 128 bytes, the common case of every packet, take the inline path.
    if (IsVarType(type) && pos_ < in_.size() && in_[pos_] < 0x80 &&
        in_.size() - pos_ - 1 >= in_[pos_]) {
      const std::size_t length = in_[pos_];
      value->bytes = std::string_view(reinterpret_cast<const char*>(in_.data() + pos_ + 1), length);
      pos_ += 1 + length;
      return true;
    }
    return ReadValueSlow(type, value, error);
  }
  // After the last row: nothing may follow.
  [[nodiscard]] bool Finish(std::string* error);

 private:
  static bool IsVarType(FieldType type) {
    const StorageClass storage = StorageOf(type);
    return storage == StorageClass::kText || storage == StorageClass::kBinary;
  }
  [[nodiscard]] bool ReadValueSlow(FieldType type, RawValue* value, std::string* error);
  [[nodiscard]] bool Need(std::size_t bytes, const char* what, std::string* error) {
    return in_.size() - pos_ >= bytes || Truncated(bytes, what, error);
  }
  [[nodiscard]] bool Truncated(std::size_t bytes, const char* what, std::string* error);
  [[nodiscard]] bool ReadVarint(std::uint32_t* value, std::string* error);

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  PacketKind kind_ = PacketKind::kData;
  int codePage_ = 0;
  std::vector<FieldDesc> fields_;
  std::uint32_t rowCount_ = 0;
};

inline bool BitSet(std::span<const std::uint8_t> bits, std::size_t index) {
  return (bits[index / 8] >> (index % 8)) & 1;
}

// A whole packet as values, for the server and for tests. Values: Null for a null field;
// otherwise by type: smallint int16, word uint16, integer and auto-increment int32, large integer
// int64, boolean bool, float double, currency and BCD Currency, the date types a date, texts
// byte strings, binary types byte arrays.
struct PacketRow {
  RowState state = RowState::kUnmodified;
  std::vector<core::Variant> values;     // data rows, inserted and modified rows: the new values
  std::vector<core::Variant> originals;  // modified and deleted rows
  std::vector<bool> changed;             // modified rows
};

struct Packet {
  PacketKind kind = PacketKind::kData;
  int codePage = 0;
  std::vector<FieldDesc> fields;
  std::vector<PacketRow> rows;
};

[[nodiscard]] bool DecodePacket(std::span<const std::uint8_t> bytes, Packet* packet,
                                std::string* error);
// Fails (with a message) when a value does not convert to its field's type, a row has the wrong
// number of values, a state does not fit the kind or a field descriptor is not valid.
[[nodiscard]] bool EncodePacket(const Packet& packet, std::vector<std::uint8_t>* bytes,
                                std::string* error);

// Conversions between a Variant and the stored form of a type; ToRaw fails (false, message) when
// the value does not convert. `storage` receives the bytes of texts and binary values.
[[nodiscard]] bool VariantToRaw(const core::Variant& value, FieldType type, RawValue* raw,
                                std::string* storage, std::string* error);
core::Variant RawToVariant(FieldType type, const RawValue& raw);

}  // namespace dataset
