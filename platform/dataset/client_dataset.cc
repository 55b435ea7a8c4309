// The client dataset: compact records, the visible order, editing, the change log and events.
#include "platform/dataset/client_dataset.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/number_format.h"
#include "platform/core/text.h"
#include "platform/dataset/collation.h"

namespace dataset {

// A record is a u32 header (its size; the top bit set when it was allocated on its own rather
// than in the dataset's arena), the null bitmap, an 8-byte slot per fixed-size field, a u32 end
// offset per text or binary field (its start is the previous one's end) and the bytes of the
// texts and binary values. Slots are read with memcpy, so no alignment is assumed.
struct ClientDataSet::Layout {
  std::size_t fieldCount = 0;
  // One bit per field, rounded up to whole bytes: 9 fields take 2 bytes.
  std::size_t bitmapBytes = 0;
  // Fixed slots start after the 4-byte header and the null bitmap.
  std::size_t slotsOffset = 0;
  // Every fixed slot comes before every end offset, whatever the field order, so this is where the
  // first text or binary field's end offset sits.
  std::size_t firstVarSlot = 0;
  // The size of a record whose texts and binary values are all empty. It is where the variable
  // bytes begin, and a text field whose slot is firstVarSlot starts here.
  std::size_t varDataOffset = 0;
  std::vector<FieldType> types;
  std::vector<StorageClass> storage;
  std::vector<std::uint32_t> slot;  // per field: the offset of its slot or of its end offset
  std::vector<bool> isVar;

  // Two passes: the first counts fixed and variable fields so that the end offsets can go after
  // all fixed slots, and the second hands out slots in field order within each group. For
  // (Integer, String, Float): bitmapBytes 1, slotsOffset 5, firstVarSlot 5 + 2 * 8 = 21; Integer
  // gets 5, Float 13, String 21, and varDataOffset is 25.
  explicit Layout(const std::vector<FieldDesc>& fields) {
    fieldCount = fields.size();
    bitmapBytes = (fieldCount + 7) / 8;
    slotsOffset = 4 + bitmapBytes;
    std::size_t fixed = 0, var = 0;
    for (const FieldDesc& f : fields) {
      types.push_back(f.type);
      storage.push_back(StorageOf(f.type));
      isVar.push_back(storage.back() == StorageClass::kText ||
                      storage.back() == StorageClass::kBinary);
      (isVar.back() ? var : fixed) += 1;
    }
    firstVarSlot = slotsOffset + fixed * 8;
    std::size_t nextFixed = slotsOffset, nextVar = firstVarSlot;
    for (std::size_t i = 0; i < fieldCount; ++i) {
      slot.push_back(static_cast<std::uint32_t>(isVar[i] ? nextVar : nextFixed));
      (isVar[i] ? nextVar : nextFixed) += isVar[i] ? 4 : 8;
    }
    varDataOffset = nextVar;
  }

  std::span<const std::uint8_t> Bitmap(const std::uint8_t* record) const {
    return {record + 4, bitmapBytes};
  }
  bool IsNull(const std::uint8_t* record, std::size_t i) const {
    // Bit i % 8 of bitmap byte i / 8, lowest bit first; a set bit means null, so a zeroed bitmap
    // means every field has a value.
    return (record[4 + i / 8] >> (i % 8)) & 1;
  }
  // False for null.
  bool Read(const std::uint8_t* record, std::size_t i, RawValue* raw) const {
    if (IsNull(record, i)) return false;
    // Offsets are measured from the record's first byte, so a record can be read wherever it lies:
    // in an arena block, in its own allocation or in a builder's scratch.
    const std::uint8_t* at = record + slot[i];
    switch (storage[i]) {
      case StorageClass::kFloat:
      case StorageClass::kDate:
        std::memcpy(&raw->real, at, 8);
        break;
      case StorageClass::kText:
      case StorageClass::kBinary: {
        // End offsets are absolute within the record, and a field's start is the previous variable
        // field's end. An empty or null value has start equal to end, and the next field still
        // finds its start.
        std::uint32_t start = static_cast<std::uint32_t>(varDataOffset), end;
        // The first text's end offset sits right after the fixed slots.
        if (slot[i] != firstVarSlot) std::memcpy(&start, at - 4, 4);
        std::memcpy(&end, at, 4);
        // The view points into the record and is only good while that record lives.
        raw->bytes = std::string_view(reinterpret_cast<const char*>(record + start), end - start);
        break;
      }
      default:
        // Whole numbers and every other storage class that is neither float, date, text nor binary
        // take the 8-byte slot as an int64.
        std::memcpy(&raw->whole, at, 8);
        break;
    }
    return true;
  }
};

namespace {

// The top bit of the header marks a record allocated on its own. Sizes therefore stay below 2^31,
// which RecordBuilder::Check enforces.
constexpr std::uint32_t kOwnRecord = 0x80000000u;

std::uint32_t RecordSize(const std::uint8_t* record) {
  std::uint32_t size;
  std::memcpy(&size, record, 4);
  // The size with the ownership flag masked off, so arena and own records read alike.
  return size & ~kOwnRecord;
}

}  // namespace

// A record pointer that frees records allocated on their own and leaves arena records to the
// arena (loaded rows share a few large blocks; records written by a post have their own).
class ClientDataSet::RecordPtr {
 public:
  RecordPtr() = default;
  explicit RecordPtr(std::uint8_t* record) : record_(record) {}
  // The source is left empty, so exactly one RecordPtr frees an own record.
  RecordPtr(RecordPtr&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  RecordPtr& operator=(RecordPtr&& other) noexcept {
    if (this != &other) {
      Free();
      record_ = std::exchange(other.record_, nullptr);
    }
    return *this;
  }
  ~RecordPtr() { Free(); }
  std::uint8_t* get() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }
  void reset() {
    Free();
    record_ = nullptr;
  }

 private:
  // Reads the header to decide. An arena record therefore needs its block alive until the
  // RecordPtr is reset or destroyed, which is why ClearData clears rows_ before resetting arena_.
  void Free() {
    if (record_ == nullptr) return;
    std::uint32_t header;
    std::memcpy(&header, record_, 4);
    if ((header & kOwnRecord) != 0) delete[] record_;
  }
  std::uint8_t* record_ = nullptr;
};

struct ClientDataSet::Row {
  RecordPtr current;
  RecordPtr original;  // the saved record while modified
  // The row's place in natural order. Loaded rows get r * kSeqGap, so there is room to insert rows
  // between neighbours without renumbering them all.
  std::int64_t seq = 0;
  std::uint32_t index = 0;  // in rows_: the bookmark is bookmarkBase_ + index
  RowState status = RowState::kUnmodified;
  // A deleted row stays in natural_ and keeps its records until the change log is merged or
  // cancelled, because DeltaPacket still has to write it.
  bool deleted = false;
  bool freed = false;  // its slot stays so that later bookmarks keep their numbers
};

// Blocks that hold the records of a load; freed all at once. A record is built in place at the
// end of the current block (Open, Extend, Commit), so that a load copies every value once, from
// the packet into its record, and never again.
class ClientDataSet::Arena {
 public:
  // `expected`: the bytes the load is likely to need, so that one block usually holds them all
  // (each block is fresh memory the system has to map page by page, and a row never straddles).
  explicit Arena(std::size_t expected = 0) : nextBlock_(std::max(kBlock, expected)) {}

  // Open and Commit in one step, for a size known up front.
  std::uint8_t* Allocate(std::size_t size) {
    std::uint8_t* at = Open(size);
    Commit(size);
    return at;
  }
  // Room for at least `size` bytes at the end of the current block (a new block if it has less);
  // the bytes stay free until Commit.
  std::uint8_t* Open(std::size_t size) {
    // A record that does not fit in the rest of the block starts a fresh block. The old block's
    // free tail is never used again, but it stays held.
    if (blocks_.empty() || used_ + size > blockSize_) NewBlock(size);
    return blocks_.back().get() + used_;
  }
  // Room for `size` bytes in place of the open record whose first `kept` bytes are written; the
  // written bytes move to a new block when the current one is too small.
  std::uint8_t* Extend(std::size_t kept, std::size_t size) {
    // While the record still fits, it stays where it is and the written bytes need no copy.
    if (used_ + size <= blockSize_) return blocks_.back().get() + used_;
    const std::uint8_t* from = blocks_.back().get() + used_;
    // At least double what is written, so a record that keeps growing moves only a logarithmic
    // number of times. For example, 300 kept bytes in a full block move into a block of max(size,
    // 600).
    NewBlock(std::max(size, 2 * kept));
    std::uint8_t* to = blocks_.back().get();
    if (kept > 0) std::memcpy(to, from, kept);
    // The old copy stays in its block as dead bytes until the arena is freed; only Commit marks
    // bytes as used.
    return to;
  }
  // The open record takes its `size` bytes.
  void Commit(std::size_t size) { used_ += size; }
  std::size_t Held() const { return held_; }

 private:
  void NewBlock(std::size_t size) {
    // Only the first block uses the expected size. Later blocks are 1 MiB or, for a larger record,
    // exactly the record's size.
    blockSize_ = std::max(nextBlock_, size);
    nextBlock_ = kBlock;
    blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(blockSize_));
    used_ = 0;
    // Counts whole blocks, including free tails and abandoned copies, which is what MemoryUsage
    // reports.
    held_ += blockSize_;
  }

  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::size_t nextBlock_;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t used_ = 0, blockSize_ = 0, held_ = 0;
};

struct ClientDataSet::SortKey {
  int field = 0;
  bool descending = false;
  bool caseInsensitive = false;
};

// Lets a filter read a stored record's cells without building Variants.
class ClientDataSet::RecordCells final : public RowCells {
 public:
  RecordCells(const Layout& layout, const std::uint8_t* record)
      : layout_(layout), record_(record) {}
  bool Read(int field, RawValue* value) const override {
    return layout_.Read(record_, static_cast<std::size_t>(field), value);
  }

 private:
  const Layout& layout_;
  const std::uint8_t* record_;
};

namespace {

// The spacing between natural-order sequence numbers: 2^20 leaves about twenty halvings for
// inserts at one spot before AssignSequence has to renumber.
constexpr std::int64_t kSeqGap = std::int64_t{1} << 20;

}  // namespace

// Builds a record field by field: with an arena, in place at the end of its current block;
// without, in a reused scratch buffer of which Finish hands out an exact-size copy.
class ClientDataSet::RecordBuilder {
 public:
  RecordBuilder(const Layout& layout, Arena* arena) : layout_(layout), arena_(arena) {}

  // Fields are then given in order, each by SetNull or Set.
  void Begin() {
    size_ = 0;
    if (arena_ != nullptr) {
      // In an arena the fixed part is opened directly in the block. capacity_ starts at exactly
      // that size, and Reserve then asks Extend, which keeps the record in place while the block
      // has room.
      Check(layout_.varDataOffset);
      record_ = arena_->Open(layout_.varDataOffset);
      capacity_ = layout_.varDataOffset;
    } else {
      Reserve(layout_.varDataOffset);
    }
    // A zeroed fixed part means no field is null and every slot reads as zero until Set or SetNull
    // writes it.
    std::memset(record_, 0, layout_.varDataOffset);
    size_ = layout_.varDataOffset;
  }
  void SetNull(std::size_t i) {
    // A null text or binary field still records an end offset equal to the current size, so the
    // next variable field's start stays right.
    record_[4 + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    if (layout_.isVar[i]) SetEnd(i);
  }
  void Set(std::size_t i, const RawValue& raw) {
    switch (layout_.storage[i]) {
      case StorageClass::kFloat:
      case StorageClass::kDate:
        std::memcpy(record_ + layout_.slot[i], &raw.real, 8);
        return;
      case StorageClass::kText:
      case StorageClass::kBinary:
        // Reserve may move the record, to a new arena block or a larger scratch buffer, so record_
        // is only used after it returns.
        Reserve(size_ + raw.bytes.size());
        if (!raw.bytes.empty()) std::memcpy(record_ + size_, raw.bytes.data(), raw.bytes.size());
        size_ += raw.bytes.size();
        // Texts are appended in the order the calls come. Fields must therefore be set in field
        // order, or a later field's start would be taken from the wrong end offset.
        SetEnd(i);
        return;
      default:
        std::memcpy(record_ + layout_.slot[i], &raw.whole, 8);
        return;
    }
  }
  // The arena's record, or a record of its own (freed by RecordPtr).
  std::uint8_t* Finish() {
    const auto size = static_cast<std::uint32_t>(size_);
    // Only a record copied out of the scratch buffer gets the ownership flag, so RecordPtr deletes
    // it and leaves arena records alone.
    const std::uint32_t header = arena_ != nullptr ? size : size | kOwnRecord;
    std::memcpy(record_, &header, 4);
    if (arena_ != nullptr) {
      arena_->Commit(size_);
      return record_;
    }
    // An exact-size copy: the scratch buffer stays with the builder and is reused by the next
    // Begin.
    auto* record = new std::uint8_t[size];
    std::memcpy(record, record_, size);
    return record;
  }

 private:
  static void Check(std::size_t size) {
    // Sizes from 2^31 up would collide with the ownership flag in the header.
    if (size >= kOwnRecord) throw DataSetError("a record is larger than 2 GiB");
  }
  void Reserve(std::size_t size) {
    Check(size);
    if (size <= capacity_) return;
    // In an arena the record may see its block's whole free end; beyond that it doubles.
    const std::size_t capacity = std::max(size, capacity_ * 2);
    if (arena_ != nullptr) {
      record_ = arena_->Extend(size_, capacity);
    } else {
      auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
      // Only the bytes written so far are copied; the rest of the new buffer is left uninitialised
      // until written.
      if (size_ > 0) std::memcpy(grown.get(), scratch_.get(), size_);
      scratch_ = std::move(grown);
      record_ = scratch_.get();
    }
    capacity_ = capacity;
  }
  void SetEnd(std::size_t i) {
    const auto end = static_cast<std::uint32_t>(size_);
    std::memcpy(record_ + layout_.slot[i], &end, 4);
  }
  const Layout& layout_;
  Arena* arena_;
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::uint8_t* record_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

namespace {

// Folds a compare result of any size to -1, 0 or 1, so that negation for descending keys and
// comparisons with other results behave alike.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

template <typename T>
int Compare3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares two non-null cells of one field.
int CompareCells(StorageClass storage, const RawValue& a, const RawValue& b, bool caseInsensitive,
                 int codePage) {
  // Each comparison returns -1, 0 or 1. Texts go through the collation of the given code page, and
  // a case-insensitive key folds both sides first. Binary values compare byte by byte, and whole
  // numbers as int64.
  switch (storage) {
    case StorageClass::kFloat:
    case StorageClass::kDate:
      return Compare3(a.real, b.real);
    case StorageClass::kText:
      if (caseInsensitive) {
        return CollateCompare(FoldCase(a.bytes, codePage), FoldCase(b.bytes, codePage), codePage);
      }
      return CollateCompare(a.bytes, b.bytes, codePage);
    case StorageClass::kBinary:
      return Sign(a.bytes.compare(b.bytes));
    default:
      return Compare3(a.whole, b.whole);
  }
}

// Order-preserving 64-bit images of numbers, for the bulk sort.
std::uint64_t OrderedBits(double value) {
  // Without this, -0 would have its sign bit set and sort below +0.
  if (value == 0) value = 0;  // -0 sorts with 0
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // A negative number has every bit flipped, so a larger magnitude maps lower. A positive number
  // only gains the top bit, which puts it above every negative. For example, 1.0 (0x3FF0...)
  // becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400F..., below it.
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}
std::uint64_t OrderedBits(std::int64_t value) {
  // Flipping the sign bit maps INT64_MIN to 0, -1 to 0x7FFF... and 0 to 0x8000..., so unsigned
  // order matches signed order.
  return static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63);
}

// Semicolon-separated names, each trimmed, with empty items dropped: "a; ;b;" gives {"a", "b"}.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> result;
  while (!names.empty()) {
    const std::size_t semi = names.find(';');
    const std::string_view item = core::Trim(names.substr(0, semi));
    if (!item.empty()) result.emplace_back(item);
    if (semi == std::string_view::npos) break;
    names.remove_prefix(semi + 1);
  }
  return result;
}

bool NameListed(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& n) { return core::EqualsIgnoreCase(n, name); });
}

// Returns the first problem as a message, or an empty string when all fields pass. Duplicates are
// found case-insensitively, by a linear scan per field.
std::string ValidateFields(const std::vector<FieldDesc>& fields) {
  std::vector<std::string> seen;
  for (const FieldDesc& f : fields) {
    if (f.name.empty() || f.name.size() > 255) return "field names must have 1 to 255 bytes";
    if (!IsKnownFieldType(static_cast<int>(f.type))) {
      return "field \"" + f.name + "\" has an unknown type";
    }
    if (NameListed(seen, f.name)) return "field \"" + f.name + "\" appears twice";
    seen.push_back(f.name);
  }
  return {};
}

}  // namespace

// ---- Field ---------------------------------------------------------------------------------

bool Field::IsNull() const { return dataSet_->CurrentIsNull(index_); }
core::Variant Field::Value() const { return dataSet_->CurrentValue(index_); }

core::Variant Field::OldValue() const {
  const ClientDataSet& ds = *dataSet_;
  // A RowPeek on another row must not see the edit's saved values.
  const bool peekingElsewhere = ds.peek_ != nullptr && ds.peek_ != ds.editRow_;
  if ((ds.state_ == DataSetState::kEdit || ds.state_ == DataSetState::kInsert) &&
      !peekingElsewhere) {
    // The values the edit buffer started with. For an insert these are all null.
    return ds.oldValues_[index_];
  }
  return Value();
}

core::Variant Field::OriginalValue() const {
  const ClientDataSet& ds = *dataSet_;
  // A peeked row comes first. While inserting with no peek there is no stored row, so the result
  // is null.
  const ClientDataSet::Row* row = ds.peek_ != nullptr                  ? ds.peek_
                                  : ds.state_ == DataSetState::kInsert ? nullptr
                                                                       : ds.CurrentRow();
  if (row == nullptr || row->status == RowState::kInserted) return core::Variant::Null();
  // An unmodified row has no saved record, and its current record is its original.
  const std::uint8_t* record = row->original ? row->original.get() : row->current.get();
  RawValue raw;
  if (!ds.layout_->Read(record, index_, &raw)) return core::Variant::Null();
  return RawToVariant(desc_.type, raw);
}

std::string Field::AsString() const {
  // Texts and whole numbers of a stored row straight from its record: a grid or an export asks
  // this for every cell, and a Variant built and converted per cell cost two copies of the text.
  RawValue raw;
  bool null = false;
  // CurrentRaw returns false while the edited row is shown, since its values then live in
  // Variants, and the code falls through to Value().
  if (dataSet_->CurrentRaw(index_, &raw, &null)) {
    if (null) return {};
    switch (desc_.type) {
      case FieldType::kSmallint:
        // Whole numbers are cast to the field's own width before printing, so a Word slot prints
        // as unsigned 16-bit and a Smallint as signed 16-bit.
        return std::to_string(static_cast<std::int16_t>(raw.whole));
      case FieldType::kWord:
        return std::to_string(static_cast<std::uint16_t>(raw.whole));
      case FieldType::kInteger:
      case FieldType::kAutoInc:
        return std::to_string(static_cast<std::int32_t>(raw.whole));
      case FieldType::kLargeint:
        return std::to_string(raw.whole);
      default:
        // Other fixed types, such as floats, dates and booleans, take the Variant path below.
        if (StorageOf(desc_.type) == StorageClass::kText) return std::string(raw.bytes);
        break;
    }
  }
  const core::Variant v = Value();
  if (v.IsNull()) return {};
  switch (desc_.type) {
    case FieldType::kDate:
      return core::DateToStr(v.ToDate());
    case FieldType::kTime:
      return core::TimeToStr(v.ToDate());
    case FieldType::kDateTime:
      return core::DateTimeToStr(v.ToDate());
    default:
      break;
  }
  // Binary values come back as their raw bytes.
  if (v.IsByteArray()) {
    const auto bytes = v.Bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return v.ToByteString();
}

namespace {
template <typename T, typename F>
T NullOr(const core::Variant& v, F convert) {
  // A null reads as T{}: 0, false, an empty currency or a zero date. Conversion failures surface
  // as DataSetError.
  if (v.IsNull()) return T{};
  try {
    return convert(v);
  } catch (const core::VariantError& e) {
    throw DataSetError(e.what());
  }
}
}  // namespace

std::int32_t Field::AsInteger() const {
  return NullOr<std::int32_t>(Value(), [](const core::Variant& v) { return v.ToInt32(); });
}
std::int64_t Field::AsLargeInt() const {
  return NullOr<std::int64_t>(Value(), [](const core::Variant& v) { return v.ToInt64(); });
}
double Field::AsFloat() const {
  return NullOr<double>(Value(), [](const core::Variant& v) { return v.ToDouble(); });
}
core::Currency Field::AsCurrency() const {
  return NullOr<core::Currency>(Value(), [](const core::Variant& v) { return v.ToCurrency(); });
}
bool Field::AsBoolean() const {
  return NullOr<bool>(Value(), [](const core::Variant& v) { return v.ToBool(); });
}
core::DateTime Field::AsDateTime() const {
  return NullOr<core::DateTime>(Value(), [](const core::Variant& v) { return v.ToDate(); });
}

void Field::SetValue(const core::Variant& value) {
  dataSet_->CheckEditing(*this);
  // An empty Variant is stored as null.
  if (value.IsNull() || value.IsEmpty()) {
    dataSet_->SetFieldValue(index_, core::Variant::Null());
    return;
  }
  RawValue raw;
  std::string storage, error;
  // The value is converted to the field's storage and back, so the buffer holds exactly what a
  // post will write. A value that does not fit throws before the buffer changes.
  if (!VariantToRaw(value, desc_.type, &raw, &storage, &error)) {
    throw DataSetError("field \"" + desc_.name + "\": " + error);
  }
  dataSet_->SetFieldValue(index_, RawToVariant(desc_.type, raw));
}

void Field::SetAsString(std::string_view text) {
  const StorageClass storage = StorageOf(desc_.type);
  // Text is stored as given, untrimmed, and binary takes the bytes as they are. Only the other
  // types are trimmed and treat an empty string as null.
  if (storage == StorageClass::kText) {
    SetValue(core::Variant(text));
    return;
  }
  if (storage == StorageClass::kBinary) {
    SetValue(core::Variant::FromBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
    return;
  }
  const std::string_view trimmed = core::Trim(text);
  if (trimmed.empty()) {
    SetValue(core::Variant::Null());
    return;
  }
  if (storage == StorageClass::kDate) {
    core::DateTime value = 0;
    // A Time field accepts only a time; a Date field accepts a date or a date-time; other date
    // fields accept a date-time only.
    const bool ok = desc_.type == FieldType::kTime   ? core::TryStrToTime(trimmed, &value)
                    : desc_.type == FieldType::kDate ? core::TryStrToDate(trimmed, &value) ||
                                                           core::TryStrToDateTime(trimmed, &value)
                                                     : core::TryStrToDateTime(trimmed, &value);
    if (!ok) {
      throw DataSetError("'" + std::string(trimmed) + "' is not a valid " +
                         (desc_.type == FieldType::kTime ? "time" : "date") + " for field \"" +
                         desc_.name + "\"");
    }
    SetValue(core::Variant::FromDate(value));
    return;
  }
  if (storage == StorageClass::kFloat) {
    double value = 0;
    if (!core::TryStrToFloat(trimmed, &value)) {
      throw DataSetError("'" + std::string(trimmed) + "' is not a valid number for field \"" +
                         desc_.name + "\"");
    }
    SetValue(core::Variant(value));
    return;
  }
  try {
    // Whole numbers are written as such: "4.5" is no integer, even though it would round.
    if (storage == StorageClass::kWhole) {
      std::string_view digits = trimmed;
      // Only digits with one optional sign pass: "4.5", "1e3" and a lone "-" are all rejected
      // here, before any conversion could round them.
      if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw DataSetError("not a whole number");
      }
    }
    SetValue(core::Variant(trimmed));
  } catch (const DataSetError&) {
    throw DataSetError("'" + std::string(trimmed) + "' is not a valid " +
                       std::string(FieldTypeName(desc_.type)) + " value for field \"" + desc_.name +
                       "\"");
  }
}

void Field::SetAsInteger(std::int32_t value) { SetValue(core::Variant(value)); }
void Field::SetAsLargeInt(std::int64_t value) { SetValue(core::Variant(value)); }
void Field::SetAsFloat(double value) { SetValue(core::Variant(value)); }
void Field::SetAsCurrency(core::Currency value) { SetValue(core::Variant(value)); }
void Field::SetAsBoolean(bool value) { SetValue(core::Variant(value)); }
void Field::SetAsDateTime(core::DateTime value) { SetValue(core::Variant::FromDate(value)); }
void Field::Clear() { SetValue(core::Variant::Null()); }

// An installed getter replaces the default text entirely. The flag tells it whether display text
// is wanted.
std::string Field::Text() const { return onGetText_ ? onGetText_(*this, false) : AsString(); }

std::string Field::DisplayText() const {
  if (onGetText_) return onGetText_(*this, true);
  // A non-null binary value shows as its type name in capitals in parentheses, not as its bytes.
  if (StorageOf(desc_.type) == StorageClass::kBinary && !IsNull()) {
    return "(" + core::AsciiUpper(FieldTypeName(desc_.type)) + ")";
  }
  return AsString();
}

void Field::SetText(std::string_view text) {
  // An installed setter takes the text instead of the default parsing, and is left to store it
  // itself.
  if (onSetText_) {
    onSetText_(*this, text);
  } else {
    SetAsString(text);
  }
}

// ---- DataSource ----------------------------------------------------------------------------

DataSource::DataSource(ClientDataSet* dataSet) { SetDataSet(dataSet); }
DataSource::~DataSource() { SetDataSet(nullptr); }

void DataSource::SetDataSet(ClientDataSet* dataSet) {
  // Moves this source's registration from the old dataset to the new one. Links are told
  // kActiveChange even when the source only detaches.
  if (dataSet_ == dataSet) return;
  if (dataSet_ != nullptr) std::erase(dataSet_->sources_, this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->sources_.push_back(this);
  Notify(DataEvent::kActiveChange, nullptr);
}

void DataSource::AddLink(DataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}
void DataSource::RemoveLink(DataLink* link) { std::erase(links_, link); }

void DataSource::Notify(DataEvent event, const Field* field) {
  // A disabled source drops events rather than queuing them.
  if (!enabled_) return;
  const std::vector<DataLink*> links = links_;  // a link may detach itself while told
  for (DataLink* link : links) link->DataEvent(event, field);
  // State and active changes go to onStateChange; every other event goes to onDataChange with its
  // field.
  if (event == DataEvent::kStateChange || event == DataEvent::kActiveChange) {
    if (onStateChange_) onStateChange_(*this);
  } else if (onDataChange_) {
    onDataChange_(*this, field);
  }
}

// ---- ClientDataSet: opening ----------------------------------------------------------------

namespace {
// Versions come from one counter for every dataset of the process (datasets of other threads
// included), so that a kept version can only match the dataset that gave it.
std::uint64_t FreshRowsVersion() {
  // Only uniqueness is needed, so relaxed ordering is enough.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Both versions start equal, meaning the view matches the rows.
ClientDataSet::ClientDataSet() : rowsVersion_(FreshRowsVersion()), viewVersion_(rowsVersion_) {}

ClientDataSet::~ClientDataSet() {
  // Sources outlive the dataset safely this way: they see no dataset instead of a dangling one.
  for (DataSource* source : sources_) source->dataSet_ = nullptr;
}

void ClientDataSet::CheckActive() const {
  if (state_ == DataSetState::kInactive)
    throw DataSetError("Cannot perform this operation on a closed dataset");
}

void ClientDataSet::ClearData() {
  natural_.clear();
  view_.clear();
  DropNaturalView();
  // Moving the base past every old row means a bookmark kept from the old data falls below the
  // base, and RowOf rejects it. For example, with 10 rows and base 0, the base becomes 10 and old
  // bookmark 3 no longer matches.
  bookmarkBase_ += rows_.size();
  // Rows are freed before the arena, because RecordPtr reads each record's header to decide
  // whether to free it.
  rows_.clear();
  arena_.reset();
  buffer_.clear();
  oldValues_.clear();
  editRow_ = nullptr;
  modified_ = false;
  cursor_ = -1;
  bof_ = eof_ = true;
  changeCount_ = 0;
}

void ClientDataSet::Close() {
  if (state_ == DataSetState::kInactive) return;
  Fire(events_.beforeClose);
  ClearData();
  fields_.clear();
  layout_.reset();
  // Only the compiled filter and the parsed keys are dropped. The filter text, Filtered, IndexName
  // and IndexFieldNames stay, and Open applies them again to the next fields.
  filter_ = FilterExpression();
  sortKeys_.clear();
  state_ = DataSetState::kInactive;
  Notify(DataEvent::kActiveChange);
  Fire(events_.afterClose);
}

void ClientDataSet::Open(std::vector<FieldDesc> fields, std::deque<Row> rows,
                         std::unique_ptr<Arena> arena, std::int64_t nextSeq) {
  // Index and filter are checked against the new fields before anything changes.
  std::vector<std::unique_ptr<Field>> newFields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    newFields.push_back(std::unique_ptr<Field>(new Field(this, static_cast<int>(i), fields[i])));
  }
  // The new fields have to be in place before ParseIndex runs, because it looks fields up by name
  // in fields_.
  fields_.swap(newFields);
  layout_ = std::make_unique<Layout>(fields);
  try {
    sortKeys_.clear();
    if (!indexName_.empty()) {
      const IndexDef* def = FindIndex(indexName_);
      if (def == nullptr) throw DataSetError("index \"" + indexName_ + "\" not found");
      sortKeys_ = ParseIndex(*def);
    } else if (!indexFieldNames_.empty()) {
      sortKeys_ = ParseIndex(IndexDef{"", indexFieldNames_, "", ""});
    }
    filter_ = FilterExpression();
    if (filtered_) {
      std::string error;
      if (!FilterExpression::Compile(filterText_, fields, codePage_, filterCaseInsensitive_,
                                     &filter_, &error)) {
        throw DataSetError(error);
      }
    }
  } catch (...) {
    fields_.clear();
    layout_.reset();
    throw;
  }
  rows_ = std::move(rows);
  arena_ = std::move(arena);
  natural_.reserve(rows_.size());
  // rows_ is a deque, so these pointers stay valid as later posts append rows.
  for (Row& row : rows_) natural_.push_back(&row);
  nextSeq_ = nextSeq;
  state_ = DataSetState::kBrowse;
  RebuildView();
  cursor_ = view_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = view_.empty();
  Notify(DataEvent::kActiveChange);
  Fire(events_.afterOpen);
  Fire(events_.afterScroll);
}

bool ClientDataSet::LoadFromPacket(std::span<const std::uint8_t> packet, std::string* error) {
  // The old data is closed before the packet is read, so a failed load leaves the dataset closed
  // rather than holding old data.
  Close();
  Fire(events_.beforeOpen);
  PacketReader reader;
  if (!reader.Open(packet, error)) return false;
  if (reader.Kind() != PacketKind::kData) {
    *error = "a change packet cannot be loaded as data";
    return false;
  }
  const int hostPage = core::HostCodePage();
  const bool convert = reader.CodePage() != hostPage;
  std::vector<FieldDesc> fields = reader.Fields();
  if (convert) {
    // Names are converted through UTF-16 into the host code page. They are then checked again,
    // since the converted names may exceed 255 bytes or fall together.
    for (FieldDesc& f : fields)
      f.name = core::FromUtf16(core::ToUtf16(f.name, reader.CodePage()), hostPage);
    const std::string problem = ValidateFields(fields);
    if (!problem.empty()) {
      *error = "packet fields after code page conversion: " + problem;
      return false;
    }
  }
  const Layout layout(fields);
  // Records hold about what the packet holds per row, plus their fixed part. A row takes at
  // least its null bitmap in the packet, which bounds a forged row count.
  const std::size_t likelyRows = std::min<std::size_t>(
      reader.RowCount(), packet.size() / std::max<std::size_t>(1, reader.BitmapSize()));
  // A row takes at least its null bitmap in the packet, so a claimed row count is capped. For
  // example, a 1000-byte packet with 2-byte bitmaps allows at most 500 rows, whatever count it
  // states.
  auto arena = std::make_unique<Arena>(packet.size() + likelyRows * layout.varDataOffset);
  RecordBuilder builder(layout, arena.get());
  std::deque<Row> rows;
  std::string converted;
  for (std::uint32_t r = 0; r < reader.RowCount(); ++r) {
    std::span<const std::uint8_t> nulls;
    if (!reader.ReadBitmap(&nulls, error)) return false;
    builder.Begin();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (BitSet(nulls, i)) {
        builder.SetNull(i);
        continue;
      }
      RawValue raw;
      if (!reader.ReadValue(fields[i].type, &raw, error)) return false;
      if (convert && layout.storage[i] == StorageClass::kText) {
        // One string reused for every converted text. raw.bytes points into it only until
        // builder.Set copies the bytes into the record.
        converted = core::FromUtf16(core::ToUtf16(raw.bytes, reader.CodePage()), hostPage);
        raw.bytes = converted;
      }
      builder.Set(i, raw);
    }
    Row& row = rows.emplace_back();
    row.current = RecordPtr(builder.Finish());
    // Sequence numbers and bookmark indexes both follow packet order.
    row.seq = static_cast<std::int64_t>(r) * kSeqGap;
    row.index = r;
  }
  if (!reader.Finish(error)) return false;
  // Texts were converted to the host code page as they were loaded, so from here on the records
  // hold host-page text.
  codePage_ = hostPage;
  const auto nextSeq = static_cast<std::int64_t>(rows.size()) * kSeqGap;
  try {
    Open(std::move(fields), std::move(rows), std::move(arena), nextSeq);
  } catch (const DataSetError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

void ClientDataSet::SetData(const core::Variant& packet) {
  if (!packet.IsByteArray()) throw DataSetError("a data packet must be a byte array");
  std::string error;
  if (!LoadFromPacket(packet.Bytes(), &error)) throw DataSetError(error);
}

void ClientDataSet::CreateDataSet(std::vector<FieldDesc> fields) {
  // Checked before Close, so invalid fields leave the current data open.
  const std::string problem = ValidateFields(fields);
  if (!problem.empty()) throw DataSetError(problem);
  Close();
  Fire(events_.beforeOpen);
  codePage_ = core::HostCodePage();
  Open(std::move(fields), {}, std::make_unique<Arena>(), 0);
}

// ---- packets -------------------------------------------------------------------------------

void ClientDataSet::WriteRecord(PacketWriter& writer, const std::uint8_t* record) const {
  // The bitmap comes first, then only the values of non-null fields in field order, so a reader
  // needs the bitmap to know which values follow.
  writer.WriteBitmap(layout_->Bitmap(record));
  RawValue raw;
  for (std::size_t i = 0; i < layout_->fieldCount; ++i) {
    if (layout_->Read(record, i, &raw)) writer.WriteValue(layout_->types[i], raw);
  }
}

namespace {
std::vector<FieldDesc> DescsOf(const std::vector<std::unique_ptr<Field>>& fields) {
  std::vector<FieldDesc> descs;
  for (const auto& f : fields) descs.push_back(f->Desc());
  return descs;
}
}  // namespace

std::vector<std::uint8_t> ClientDataSet::DataPacket() const {
  CheckActive();
  std::uint32_t count = 0;
  // A size estimate for the writer: a small allowance plus the record sizes, which roughly match
  // what the packet holds per row.
  std::size_t bytes = 64;
  for (const Row* row : natural_) {
    if (!row->deleted) {
      ++count;
      bytes += RecordSize(row->current.get());
    }
  }
  const std::vector<FieldDesc> descs = DescsOf(fields_);
  PacketWriter writer(PacketKind::kData, codePage_, descs, count);
  writer.Reserve(bytes);
  for (const Row* row : natural_) {
    // Rows go out in natural order with their current values; deleted rows are left out and the
    // change log is not written.
    if (!row->deleted) WriteRecord(writer, row->current.get());
  }
  return writer.Finish();
}

core::Variant ClientDataSet::Data() const { return core::Variant::FromBytes(DataPacket()); }

std::vector<std::uint8_t> ClientDataSet::DeltaPacket() const {
  CheckActive();
  std::uint32_t count = 0;
  for (const Row* row : natural_) {
    // Rows that were inserted and then deleted were freed and dropped from natural_ by Delete, so
    // they never appear here.
    if (row->deleted || row->status != RowState::kUnmodified) ++count;
  }
  const std::vector<FieldDesc> descs = DescsOf(fields_);
  PacketWriter writer(PacketKind::kChange, codePage_, descs, count);
  std::vector<std::uint8_t> changed(layout_->bitmapBytes);
  for (const Row* row : natural_) {
    if (row->deleted) {
      writer.BeginRow(RowState::kDeleted);
      // A row modified and then deleted is written with its original values.
      WriteRecord(writer, row->original ? row->original.get() : row->current.get());
    } else if (row->status == RowState::kInserted) {
      writer.BeginRow(RowState::kInserted);
      WriteRecord(writer, row->current.get());
    } else if (row->status == RowState::kModified) {
      writer.BeginRow(RowState::kModified);
      // A modified row is written as its original record, a bitmap of changed fields and its
      // current record.
      WriteRecord(writer, row->original.get());
      std::fill(changed.begin(), changed.end(), 0);
      for (std::size_t i = 0; i < layout_->fieldCount; ++i) {
        RawValue a, b;
        const bool hasA = layout_->Read(row->original.get(), i, &a);
        const bool hasB = layout_->Read(row->current.get(), i, &b);
        // Floats compare by their bits, so 0.0 against -0.0 counts as a change while a NaN equals
        // itself.
        const bool same = hasA == hasB && (!hasA || (a.whole == b.whole && a.bytes == b.bytes &&
                                                     std::bit_cast<std::uint64_t>(a.real) ==
                                                         std::bit_cast<std::uint64_t>(b.real)));
        if (!same) changed[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      }
      writer.WriteBitmap(changed);
      WriteRecord(writer, row->current.get());
    }
  }
  return writer.Finish();
}

core::Variant ClientDataSet::Delta() const { return core::Variant::FromBytes(DeltaPacket()); }

// ---- fields --------------------------------------------------------------------------------

Field& ClientDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw DataSetError("field index " + std::to_string(index) + " out of range");
  }
  return *fields_[index];
}

Field* ClientDataSet::FindField(std::string_view name) const {
  for (const auto& f : fields_) {
    if (core::EqualsIgnoreCase(f->FieldName(), name)) return f.get();
  }
  return nullptr;
}

Field& ClientDataSet::FieldByName(std::string_view name) const {
  Field* field = FindField(name);
  if (field == nullptr) throw DataSetError("field \"" + std::string(name) + "\" not found");
  return *field;
}

const ClientDataSet::Row* ClientDataSet::CurrentRow() const {
  if (cursor_ < 0 || cursor_ >= static_cast<int>(view_.size())) return nullptr;
  return view_[cursor_];
}

// While the edited row is shown, reads come from the edit buffer; a peek at any other row reads
// that row's stored record.
core::Variant ClientDataSet::CurrentValue(int field) const {
  if ((state_ == DataSetState::kEdit || state_ == DataSetState::kInsert) &&
      (peek_ == nullptr || peek_ == editRow_)) {
    return buffer_[field];
  }
  const Row* row = ShownRow();
  RawValue raw;
  if (row == nullptr || !layout_->Read(row->current.get(), field, &raw)) {
    return core::Variant::Null();
  }
  return RawToVariant(layout_->types[field], raw);
}

bool ClientDataSet::CurrentRaw(int field, RawValue* raw, bool* null) const {
  if ((state_ == DataSetState::kEdit || state_ == DataSetState::kInsert) &&
      (peek_ == nullptr || peek_ == editRow_)) {
    return false;
  }
  const Row* row = ShownRow();
  *null = row == nullptr || !layout_->Read(row->current.get(), field, raw);
  return true;
}

// CurrentValue(field).IsNull() without building the value (a text would be copied for nothing).
bool ClientDataSet::CurrentIsNull(int field) const {
  if ((state_ == DataSetState::kEdit || state_ == DataSetState::kInsert) &&
      (peek_ == nullptr || peek_ == editRow_)) {
    return buffer_[field].IsNull();
  }
  const Row* row = ShownRow();
  return row == nullptr || layout_->IsNull(row->current.get(), static_cast<std::size_t>(field));
}

void ClientDataSet::CheckEditing(const Field& field) const {
  if (state_ != DataSetState::kEdit && state_ != DataSetState::kInsert) {
    throw DataSetError("dataset not in edit or insert mode");
  }
  // ReadOnly is tested here, so every setter going through SetValue is refused on a read-only
  // field.
  if (field.ReadOnly()) {
    throw DataSetError("field \"" + field.FieldName() + "\" cannot be modified");
  }
}

void ClientDataSet::SetFieldValue(int field, core::Variant value) {
  buffer_[field] = std::move(value);
  modified_ = true;
  // Only the buffer changes. Rows change when Post runs InternalPost.
  Notify(DataEvent::kRecordChange, fields_[field].get());
}

// ---- events --------------------------------------------------------------------------------

void ClientDataSet::Fire(const DataSetEvents::Handler& handler) {
  if (handler) handler(*this);
}

void ClientDataSet::Notify(DataEvent event, const Field* field) {
  // Any event other than a scroll may change what rows hold, so both versions move on and cached
  // views of the data become stale.
  if (event != DataEvent::kScroll) rowsVersion_ = viewVersion_ = FreshRowsVersion();
  if (disableCount_ > 0) {
    // While controls are disabled the events are not queued. One kDataSetChange is sent when the
    // last EnableControls call comes.
    eventsPending_ = true;
    return;
  }
  // A copy, because a handler may attach or detach sources while being told.
  const std::vector<DataSource*> sources = sources_;
  for (DataSource* source : sources) source->Notify(event, field);
}

void ClientDataSet::NotifyOrderChange() {
  // Only the order changed, so the rows version goes back to its old value and only the view
  // version moves on.
  const std::uint64_t version = rowsVersion_;
  Notify(DataEvent::kDataSetChange);
  rowsVersion_ = version;  // viewVersion_ has moved on
}

void ClientDataSet::EnableControls() {
  // Disable and enable calls nest. Extra enables are ignored instead of driving the count below
  // zero.
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0 && eventsPending_) {
    eventsPending_ = false;
    Notify(DataEvent::kDataSetChange);
  }
}

// ---- order and visibility ------------------------------------------------------------------

bool ClientDataSet::Visible(const Row& row) const {
  if (row.deleted) return false;
  // With no active filter, or one that keeps every row, no record is evaluated.
  if (!filtered_ || filter_.KeepsAll()) return true;
  return filter_.Matches(RecordCells(*layout_, row.current.get()));
}

int ClientDataSet::CompareRows(const Row& a, const Row& b) const {
  for (const SortKey& key : sortKeys_) {
    RawValue va, vb;
    const bool hasA = layout_->Read(a.current.get(), key.field, &va);
    const bool hasB = layout_->Read(b.current.get(), key.field, &vb);
    int c = 0;
    if (hasA != hasB) {
      // Nulls sort before values ascending and, being negated with everything else, after them
      // descending.
      c = hasA ? 1 : -1;  // nulls first
    } else if (hasA) {
      c = CompareCells(layout_->storage[key.field], va, vb, key.caseInsensitive, codePage_);
    }
    if (c != 0) return key.descending ? -c : c;
  }
  // Ties fall back to natural order. Only a row compared with itself gives 0, and this is what
  // keeps the stable bulk sort and PlaceInView consistent with each other.
  return Compare3(a.seq, b.seq);
}

void ClientDataSet::RebuildView() {
  view_.clear();
  DropNaturalView();
  for (Row* row : natural_) {
    if (Visible(*row)) view_.push_back(row);
  }
  // Without keys the view stays in natural order, since natural_ is kept sorted by seq.
  if (sortKeys_.empty() || view_.size() < 2) return;

  // Each key becomes a 64-bit image per row whose unsigned order is the index order (texts: the
  // rank of the distinct text in collation order), so the sort itself compares integers only.
  const std::size_t n = view_.size();
  const std::size_t m = sortKeys_.size();
  std::vector<std::uint64_t> keys(n * m);
  // order is 1 for a value ascending and for a null descending, which puts nulls first ascending
  // and last descending, as CompareRows does. A null's key stays 0 and is never compared, because
  // order differs first.
  std::vector<std::uint8_t> order(n * m);  // 0 sorts before 1: where the null goes
  for (std::size_t k = 0; k < m; ++k) {
    const SortKey& key = sortKeys_[k];
    const StorageClass storage = layout_->storage[key.field];
    std::vector<std::string> folded;
    std::vector<std::string_view> distinct;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::uint32_t> textIds;
    const bool text = storage == StorageClass::kText || storage == StorageClass::kBinary;
    if (text) {
      textIds.assign(n, 0);
      // Sized once before the loop: the ids map and distinct hold views into these strings, so the
      // strings must not move.
      if (key.caseInsensitive) folded.resize(n);
    }
    for (std::size_t r = 0; r < n; ++r) {
      RawValue raw;
      const bool has = layout_->Read(view_[r]->current.get(), key.field, &raw);
      // For example, an ascending key gives a null 0 and a value 1, and a descending key gives a
      // null 1 and a value 0.
      order[r * m + k] = (has != key.descending) ? 1 : 0;
      if (!has) continue;
      std::uint64_t image = 0;
      switch (storage) {
        case StorageClass::kFloat:
        case StorageClass::kDate:
          image = OrderedBits(raw.real);
          break;
        case StorageClass::kText:
        case StorageClass::kBinary: {
          std::string_view value = raw.bytes;
          if (key.caseInsensitive && storage == StorageClass::kText) {
            folded[r] = FoldCase(value, codePage_);
            value = folded[r];
          }
          const auto [it, added] =
              ids.try_emplace(value, static_cast<std::uint32_t>(distinct.size()));
          if (added) distinct.push_back(value);
          textIds[r] = it->second;
          break;
        }
        default:
          image = OrderedBits(raw.whole);
          break;
      }
      // Descending keys store the complement, so one unsigned ascending sort serves both
      // directions.
      keys[r * m + k] = key.descending ? ~image : image;
    }
    if (text) {
      std::vector<std::uint32_t> sorted(distinct.size());
      std::iota(sorted.begin(), sorted.end(), 0);
      if (storage == StorageClass::kText) {
        std::vector<std::string> collation(distinct.size());
        for (std::size_t d = 0; d < distinct.size(); ++d) {
          collation[d] = CollationKey(distinct[d], codePage_);
        }
        // Texts are ranked by collation key, and ties are broken by their bytes, so every distinct
        // text gets a distinct rank.
        std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
          const int c = collation[a].compare(collation[b]);
          return c != 0 ? c < 0 : distinct[a] < distinct[b];
        });
      } else {
        std::sort(sorted.begin(), sorted.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
      }
      std::vector<std::uint32_t> rank(distinct.size());
      for (std::size_t i = 0; i < sorted.size(); ++i)
        rank[sorted[i]] = static_cast<std::uint32_t>(i);
      for (std::size_t r = 0; r < n; ++r) {
        // Only rows holding a value: their order byte is 1 ascending and 0 descending. Text images
        // are ranks, so the sort itself compares integers only.
        if (order[r * m + k] == (key.descending ? 0 : 1)) {
          const std::uint64_t image = rank[textIds[r]];
          keys[r * m + k] = key.descending ? ~image : image;
        }
      }
    }
  }
  std::vector<std::uint32_t> positions(n);
  std::iota(positions.begin(), positions.end(), 0);
  // Stable, so rows with equal keys keep natural order, as the seq tie-break in CompareRows does.
  std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::size_t ra = a * m, rb = b * m;
    for (std::size_t k = 0; k < m; ++k) {
      if (order[ra + k] != order[rb + k]) return order[ra + k] < order[rb + k];
      if (keys[ra + k] != keys[rb + k]) return keys[ra + k] < keys[rb + k];
    }
    return false;
  });
  std::vector<Row*> sortedView(n);
  for (std::size_t i = 0; i < n; ++i) sortedView[i] = view_[positions[i]];
  // The rows in natural order are kept rather than freed: totals read them in memory order.
  naturalView_.swap(view_);
  // positions[i] is the natural index of sorted row i, so naturalView_[viewFromNatural_[i]] is
  // view_[i].
  viewFromNatural_.swap(positions);
  naturalViewValid_ = true;
  view_.swap(sortedView);
}

void ClientDataSet::DropNaturalView() {
  naturalView_.clear();
  viewFromNatural_.clear();
  naturalViewValid_ = false;
}

void ClientDataSet::PeekRowsInMemoryOrder(const std::function<void(int recNo)>& visit) {
  if (!Active()) return;
  struct Restore {  // also when `visit` throws
    ClientDataSet* data;
    const Row* saved;
    ~Restore() { data->peek_ = saved; }
  } restore{this, peek_};
  const std::size_t n = view_.size();
  // The natural order is used only when it still has the view's size. Incremental changes drop it
  // through DropNaturalView.
  if (naturalViewValid_ && naturalView_.size() == n && viewFromNatural_.size() == n) {
    std::vector<std::uint32_t> recNoOf(n);
    // Inverts the permutation. For positions {2, 0, 1}, recNoOf becomes {1, 2, 0}, so the first
    // row in natural order is visited as record number 2.
    for (std::size_t i = 0; i < n; ++i)
      recNoOf[viewFromNatural_[i]] = static_cast<std::uint32_t>(i);
    for (std::size_t j = 0; j < n; ++j) {
      peek_ = naturalView_[j];
      visit(static_cast<int>(recNoOf[j]) + 1);
    }
    return;
  }
  // Unsorted, the view is in natural order; after incremental changes of a sorted one, its own
  // order is the only one known.
  for (std::size_t i = 0; i < n; ++i) {
    peek_ = view_[i];
    visit(static_cast<int>(i) + 1);
  }
}

int ClientDataSet::PlaceInView(Row* row) {
  DropNaturalView();
  if (!Visible(*row)) return -1;
  // upper_bound works because view_ is always in CompareRows order: sorted by the keys, or by seq
  // when there are none.
  const auto it = std::upper_bound(view_.begin(), view_.end(), row,
                                   [this](Row* a, Row* b) { return CompareRows(*a, *b) < 0; });
  // The insert may reallocate and invalidate `it`, so the position is taken from the returned
  // iterator.
  const auto placed = view_.insert(it, row);  // before begin(): the insert may move the view
  return static_cast<int>(placed - view_.begin());
}

int ClientDataSet::PositionOf(const Row* row) const {
  const auto it = std::find(view_.begin(), view_.end(), row);
  return it == view_.end() ? -1 : static_cast<int>(it - view_.begin());
}

// ---- navigation ----------------------------------------------------------------------------

int ClientDataSet::RecNo() const {
  // An insert has no stored row yet, so it has no record number.
  if (state_ == DataSetState::kInsert || cursor_ < 0) return 0;
  return cursor_ + 1;
}

void ClientDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == DataSetState::kEdit || state_ == DataSetState::kInsert) {
    // Leaving an edit posts it only when a field was set, and cancels it otherwise.
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

void ClientDataSet::ScrollTo(int position, bool bof, bool eof) {
  Fire(events_.beforeScroll);
  cursor_ = position;
  bof_ = bof;
  eof_ = eof;
  // Scrolls do not bump the data versions (see Notify).
  Notify(DataEvent::kScroll);
  Fire(events_.afterScroll);
}

void ClientDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (view_.empty()) return;
  // Out-of-range numbers are clamped: 0 goes to the first row, and 100 in a 10-row view goes to
  // the last.
  ScrollTo(std::clamp(recNo, 1, RecordCount()) - 1, false, false);
}

void ClientDataSet::First() {
  CheckBrowseMode();
  ScrollTo(view_.empty() ? -1 : 0, true, view_.empty());
}

void ClientDataSet::Last() {
  CheckBrowseMode();
  ScrollTo(static_cast<int>(view_.size()) - 1, view_.empty(), true);
}

int ClientDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0) return 0;
  if (view_.empty()) {
    bof_ = eof_ = true;
    return 0;
  }
  // Moving further past an end that was already reached does nothing and reports 0.
  if ((distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  // long long keeps cursor_ plus a large distance from overflowing int.
  const long long target = static_cast<long long>(cursor_) + distance;
  const int last = static_cast<int>(view_.size()) - 1;
  const int clamped = static_cast<int>(std::clamp<long long>(target, 0, last));
  const int moved = clamped - cursor_;
  // The flags record whether the move was cut short at either end. For example, cursor 8 in 10
  // rows moved by 5 gives target 13, stops at 9, returns 1 and sets eof.
  ScrollTo(clamped, target<0, target> last);
  return moved;
}

Bookmark ClientDataSet::GetBookmark() const {
  const Row* row = peek_ != nullptr                  ? peek_
                   : state_ == DataSetState::kInsert ? nullptr
                                                     : CurrentRow();
  return row == nullptr ? kNoBookmark : bookmarkBase_ + row->index;
}

Bookmark ClientDataSet::BookmarkAt(int recNo) const {
  if (recNo < 1 || recNo > RecordCount()) return kNoBookmark;
  return bookmarkBase_ + view_[static_cast<std::size_t>(recNo - 1)]->index;
}

RowPeek::RowPeek(ClientDataSet& data, int recNo) : data_(data) {
  if (recNo < 1 || recNo > data.RecordCount()) return;
  // An out-of-range number leaves peek_ as it was, and the destructor then does nothing.
  data_.peek_ = data_.view_[static_cast<std::size_t>(recNo - 1)];
  valid_ = true;
}

RowPeek::~RowPeek() {
  if (valid_) data_.peek_ = nullptr;
}

ClientDataSet::Row* ClientDataSet::RowOf(Bookmark bookmark) const {
  if (state_ == DataSetState::kInactive || bookmark < bookmarkBase_ ||
      bookmark - bookmarkBase_ >= rows_.size()) {
    return nullptr;
  }
  // rows_ is only read here; the cast lets a const lookup hand back a row that non-const callers
  // may change.
  Row& row = const_cast<Row&>(rows_[bookmark - bookmarkBase_]);
  // Freed rows keep their slot so the bookmarks of later rows stay valid; they themselves resolve
  // to nothing.
  return row.freed ? nullptr : &row;
}

bool ClientDataSet::BookmarkValid(Bookmark bookmark) const {
  const Row* row = RowOf(bookmark);
  // A bookmark also has to be visible: a deleted or filtered-out row is not valid.
  return row != nullptr && PositionOf(row) >= 0;
}

void ClientDataSet::GotoBookmark(Bookmark bookmark) {
  CheckBrowseMode();
  if (!BookmarkValid(bookmark)) throw DataSetError("record not found");
  ScrollTo(PositionOf(RowOf(bookmark)), false, false);
}

bool ClientDataSet::Locate(std::string_view fieldNames, const core::Variant& values,
                           LocateOptions options) {
  CheckBrowseMode();
  std::vector<Field*> fields;
  for (const std::string& name : SplitNames(fieldNames)) fields.push_back(&FieldByName(name));
  if (fields.empty()) throw DataSetError("no field to locate on");
  std::vector<core::Variant> keys;
  if (values.IsVariantArray()) {
    for (std::int32_t i = values.LowBound(); i <= values.HighBound(); ++i)
      keys.push_back(values.At(i));
  } else {
    keys.push_back(values);
  }
  if (keys.size() != fields.size()) {
    throw DataSetError("locate got " + std::to_string(keys.size()) + " values for " +
                       std::to_string(fields.size()) + " fields");
  }
  struct Key {
    int field;
    StorageClass storage;
    bool isNull;
    RawValue raw;
    std::string text;
  };
  std::vector<Key> prepared;
  // Every key is converted to its field's storage up front, so the scan below compares raw values
  // only. A value that does not fit throws before anything moves.
  for (std::size_t k = 0; k < fields.size(); ++k) {
    Key key{fields[k]->Index(),
            StorageOf(fields[k]->DataType()),
            keys[k].IsNull() || keys[k].IsEmpty(),
            {},
            {}};
    if (!key.isNull) {
      std::string error;
      if (!VariantToRaw(keys[k], fields[k]->DataType(), &key.raw, &key.text, &error)) {
        throw DataSetError("locate: the value does not fit field \"" + fields[k]->FieldName() +
                           "\": " + error);
      }
      if (key.storage == StorageClass::kText && options.caseInsensitive) {
        key.text = FoldCase(key.text, codePage_);
      }
    }
    prepared.push_back(std::move(key));
  }
  // Views into the texts only once the vector no longer moves them (short texts live inside the
  // string object).
  for (Key& key : prepared) key.raw.bytes = key.text;
  std::string folded;
  for (std::size_t pos = 0; pos < view_.size(); ++pos) {
    const std::uint8_t* record = view_[pos]->current.get();
    bool match = true;
    for (const Key& key : prepared) {
      RawValue raw;
      const bool has = layout_->Read(record, key.field, &raw);
      if (!has || key.isNull) {
        // A null key matches only a null cell, and a null cell matches only a null key.
        match = !has && key.isNull;
      } else if (key.storage == StorageClass::kText) {
        std::string_view text = raw.bytes;
        if (options.caseInsensitive) {
          folded = FoldCase(text, codePage_);
          text = folded;
        }
        // partialKey matches texts that begin with the key; case-insensitive matching folds the
        // cell the same way the key was folded.
        match = options.partialKey ? text.starts_with(key.raw.bytes) : text == key.raw.bytes;
      } else if (key.storage == StorageClass::kBinary) {
        match = raw.bytes == key.raw.bytes;
      } else if (key.storage == StorageClass::kFloat || key.storage == StorageClass::kDate) {
        // Floats and dates need exact equality.
        match = raw.real == key.raw.real;
      } else {
        match = raw.whole == key.raw.whole;
      }
      if (!match) break;
    }
    if (match) {
      // Scrolls to the first matching row in view order. When nothing matches the cursor stays
      // where it was and false is returned.
      ScrollTo(static_cast<int>(pos), false, false);
      return true;
    }
  }
  return false;
}

// ---- editing -------------------------------------------------------------------------------

void ClientDataSet::BuildEditBuffer(const Row* row) {
  // Without a row (an insert) every field starts null. oldValues_ copies the starting values for
  // OldValue.
  buffer_.assign(fields_.size(), core::Variant::Null());
  if (row != nullptr) {
    RawValue raw;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (layout_->Read(row->current.get(), i, &raw))
        buffer_[i] = RawToVariant(layout_->types[i], raw);
    }
  }
  oldValues_ = buffer_;
  modified_ = false;
}

void ClientDataSet::Edit() {
  CheckActive();
  if (state_ == DataSetState::kEdit || state_ == DataSetState::kInsert) return;
  // Editing an empty view turns into an insert.
  if (view_.empty()) {
    Insert();
    return;
  }
  Fire(events_.beforeEdit);
  BuildEditBuffer(view_[cursor_]);
  editRow_ = view_[cursor_];
  state_ = DataSetState::kEdit;
  Notify(DataEvent::kStateChange);
  Fire(events_.afterEdit);
}

void ClientDataSet::Insert() {
  // Any pending edit is posted or cancelled first. No row exists until Post, and a null editRow_
  // is what marks the edit as an insert.
  CheckBrowseMode();
  Fire(events_.beforeInsert);
  Fire(events_.beforeScroll);
  BuildEditBuffer(nullptr);
  editRow_ = nullptr;
  appending_ = false;
  state_ = DataSetState::kInsert;
  Notify(DataEvent::kStateChange);
  Fire(events_.onNewRecord);
  Fire(events_.afterInsert);
  Fire(events_.afterScroll);
}

void ClientDataSet::Append() {
  Insert();
  // Set after Insert, which clears it, so the post appends at the end of natural order instead of
  // before the current row.
  appending_ = true;
}

ClientDataSet::RecordPtr ClientDataSet::RecordFromBuffer() const {
  // Without an arena: posted records are allocated on their own, so replacing one frees it.
  RecordBuilder builder(*layout_, nullptr);
  builder.Begin();
  std::string storage, error;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (buffer_[i].IsNull()) {
      builder.SetNull(i);
      continue;
    }
    RawValue raw;
    // Buffer values were converted when set, so this cannot fail.
    if (!VariantToRaw(buffer_[i], layout_->types[i], &raw, &storage, &error)) {
      throw DataSetError(error);
    }
    builder.Set(i, raw);
  }
  return RecordPtr(builder.Finish());
}

void ClientDataSet::AssignSequence(Row* row, const Row* before) {
  if (before == nullptr) {
    // Appending takes the next free number after the last row.
    row->seq = nextSeq_;
    nextSeq_ += kSeqGap;
    natural_.push_back(row);
    return;
  }
  // natural_ is sorted by seq, so a binary search finds `before`. The new row gets the midpoint
  // between it and its predecessor: between 0 and 1048576 it gets 524288. Before the first row the
  // gap below is two steps, so before seq 0 it gets -1048576.
  auto pos = std::lower_bound(natural_.begin(), natural_.end(), before->seq,
                              [](const Row* r, std::int64_t seq) { return r->seq < seq; });
  const std::int64_t high = before->seq;
  std::int64_t low = pos == natural_.begin() ? high - 2 * kSeqGap : (*(pos - 1))->seq;
  // Each insert into the same gap halves it, so about twenty inserts at one spot exhaust it.
  // Renumbering keeps the order and restores full gaps.
  if (high - low < 2) {
    // No room between the neighbours: spread every row out again (rare).
    for (std::size_t i = 0; i < natural_.size(); ++i) {
      natural_[i]->seq = static_cast<std::int64_t>(i) * kSeqGap;
    }
    nextSeq_ = static_cast<std::int64_t>(natural_.size()) * kSeqGap;
    AssignSequence(row, before);
    return;
  }
  row->seq = low + (high - low) / 2;
  natural_.insert(pos, row);
}

void ClientDataSet::InternalPost() {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i]->Required() && buffer_[i].IsNull()) {
      throw DataSetError("field \"" + fields_[i]->FieldName() + "\" must have a value");
    }
  }
  // The record is built before the row is touched, so a failure leaves the row as it was.
  auto record = RecordFromBuffer();
  Row* row = editRow_;
  if (row != nullptr) {
    // The first post of an unmodified row saves its record as the original and counts one change.
    // Later posts, and posts to inserted rows, only replace the current record.
    if (row->status == RowState::kUnmodified) {
      row->original = std::move(row->current);
      row->status = RowState::kModified;
      ++changeCount_;
    }
    row->current = std::move(record);
    // Without sorting or filtering the row keeps its place, and the cursor stays put.
    if (!sortKeys_.empty() || filtered_) {
      // The edited row is normally the current one: no search through the view for it.
      const bool atCursor = cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) &&
                            view_[static_cast<std::size_t>(cursor_)] == row;
      const int old = atCursor ? cursor_ : PositionOf(row);
      if (old >= 0) view_.erase(view_.begin() + old);
      DropNaturalView();
      const int now = PlaceInView(row);
      // When the new values hide the row behind the filter, the cursor stays at the old position,
      // clamped to the view.
      cursor_ = now >= 0 ? now : std::min(old, static_cast<int>(view_.size()) - 1);
    }
  } else {
    // A deque keeps existing rows in place as this one is appended, so the pointers held in
    // natural_ and view_ stay valid.
    row = &rows_.emplace_back();
    row->current = std::move(record);
    row->status = RowState::kInserted;
    if (rows_.size() > std::numeric_limits<std::uint32_t>::max())
      throw DataSetError("too many rows");
    row->index = static_cast<std::uint32_t>(rows_.size() - 1);
    // A non-appending insert goes before the current row in natural order.
    const Row* before = (!appending_ && cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()))
                            ? view_[cursor_]
                            : nullptr;
    AssignSequence(row, before);
    ++changeCount_;
    // Answered by the insertion itself: a search for the row made appending rows quadratic.
    const int now = PlaceInView(row);
    // A new row the filter hides leaves the cursor on the old position, clamped, with -1 becoming
    // 0 when the view is not empty.
    cursor_ = now >= 0 ? now : std::min(std::max(cursor_, 0), static_cast<int>(view_.size()) - 1);
  }
  bof_ = eof_ = view_.empty();
}

void ClientDataSet::Post() {
  CheckActive();
  if (state_ != DataSetState::kEdit && state_ != DataSetState::kInsert) return;
  Fire(events_.beforePost);
  for (;;) {
    try {
      InternalPost();
      break;
    } catch (const DataSetError& e) {
      // With no error handler, or one that answers kFail, the error goes to the caller with the
      // edit still open. kAbort throws AbortError, and any other answer runs InternalPost again,
      // on the buffer the handler may have changed.
      if (!events_.onPostError) throw;
      DataAction action = DataAction::kFail;
      events_.onPostError(*this, e, action);
      if (action == DataAction::kFail) throw;
      if (action == DataAction::kAbort) throw AbortError();
    }
  }
  buffer_.clear();
  oldValues_.clear();
  editRow_ = nullptr;
  modified_ = false;
  state_ = DataSetState::kBrowse;
  Notify(DataEvent::kStateChange);
  Notify(DataEvent::kDataSetChange);
  Fire(events_.afterPost);
}

void ClientDataSet::Cancel() {
  if (state_ != DataSetState::kEdit && state_ != DataSetState::kInsert) return;
  Fire(events_.beforeCancel);
  // Rows are never touched during an edit, so dropping the buffer undoes it.
  buffer_.clear();
  oldValues_.clear();
  editRow_ = nullptr;
  modified_ = false;
  state_ = DataSetState::kBrowse;
  Notify(DataEvent::kStateChange);
  Notify(DataEvent::kDataSetChange);
  Fire(events_.afterCancel);
}

void ClientDataSet::FreeRow(Row* row, bool keepInNatural) {
  // Callers that rebuild natural_ themselves pass true to skip the search.
  if (!keepInNatural) {
    const auto pos = std::lower_bound(natural_.begin(), natural_.end(), row->seq,
                                      [](const Row* r, std::int64_t seq) { return r->seq < seq; });
    if (pos != natural_.end() && *pos == row) natural_.erase(pos);
  }
  row->current.reset();
  row->original.reset();
  // The slot stays in rows_ so that later rows keep their bookmark numbers.
  row->freed = true;
}

void ClientDataSet::Delete() {
  CheckActive();
  // An unposted insert has no row, so deleting it means cancelling it.
  if (state_ == DataSetState::kInsert) {
    Cancel();
    return;
  }
  if (view_.empty()) throw DataSetError("cannot delete from an empty dataset");
  Fire(events_.beforeDelete);
  Fire(events_.beforeScroll);
  // A pending edit of the row is dropped, not posted.
  if (state_ == DataSetState::kEdit) {
    buffer_.clear();
    oldValues_.clear();
    editRow_ = nullptr;
    modified_ = false;
    state_ = DataSetState::kBrowse;
  }
  Row* row = view_[cursor_];
  view_.erase(view_.begin() + cursor_);
  DropNaturalView();
  // An inserted row leaves no trace and takes back its change. Other rows stay as deleted for the
  // delta; only an unmodified one adds a change, since a modified row was already counted.
  if (row->status == RowState::kInserted) {
    --changeCount_;
    FreeRow(row, false);
  } else {
    if (row->status == RowState::kUnmodified) ++changeCount_;
    row->deleted = true;
  }
  // The cursor lands on the row that followed, or on the new last row.
  cursor_ = std::min(cursor_, static_cast<int>(view_.size()) - 1);
  bof_ = eof_ = view_.empty();
  Notify(DataEvent::kStateChange);
  Notify(DataEvent::kDataSetChange);
  Fire(events_.afterDelete);
  Fire(events_.afterScroll);
}

// ---- change log ----------------------------------------------------------------------------

RowState ClientDataSet::UpdateStatus() const {
  if (state_ == DataSetState::kInsert && peek_ == nullptr) return RowState::kInserted;
  const Row* row = ShownRow();
  return row == nullptr ? RowState::kUnmodified : row->status;
}

void ClientDataSet::MergeChangeLog() {
  CheckBrowseMode();
  std::vector<Row*> kept;
  kept.reserve(natural_.size());
  // Deleted rows are freed, and every other row becomes unmodified with its original dropped. The
  // view needs no rebuild, since deleted rows were already out of it.
  for (Row* row : natural_) {
    if (row->deleted) {
      FreeRow(row, true);  // natural_ is being rebuilt
      continue;
    }
    row->status = RowState::kUnmodified;
    row->original.reset();
    kept.push_back(row);
  }
  natural_.swap(kept);
  changeCount_ = 0;
  Notify(DataEvent::kDataSetChange);
}

void ClientDataSet::CancelUpdates() {
  CheckActive();
  Cancel();
  const Row* current = CurrentRow();
  // Remembered as a bookmark, because CancelUpdates may free the row itself if it was inserted.
  const Bookmark currentId = current ? bookmarkBase_ + current->index : kNoBookmark;
  const int oldCursor = cursor_;
  std::vector<Row*> kept;
  kept.reserve(natural_.size());
  for (Row* row : natural_) {
    if (row->status == RowState::kInserted) {
      FreeRow(row, true);
      continue;
    }
    // Modified rows get their original record back, deleted rows come back, and inserted rows are
    // freed.
    if (row->original) row->current = std::move(row->original);
    row->status = RowState::kUnmodified;
    row->deleted = false;
    kept.push_back(row);
  }
  natural_.swap(kept);
  changeCount_ = 0;
  RebuildView();
  int position = -1;
  if (const Row* row = RowOf(currentId); row != nullptr) position = PositionOf(row);
  const bool same = position >= 0;
  // When the current row is gone or now hidden, the cursor keeps its old position, clamped, and
  // afterScroll is fired.
  if (!same) position = view_.empty() ? -1 : std::clamp(oldCursor, 0, RecordCount() - 1);
  cursor_ = position;
  bof_ = eof_ = view_.empty();
  Notify(DataEvent::kDataSetChange);
  if (!same) Fire(events_.afterScroll);
}

// ---- indexes -------------------------------------------------------------------------------

std::vector<ClientDataSet::SortKey> ClientDataSet::ParseIndex(const IndexDef& def) const {
  const std::vector<std::string> desc = SplitNames(def.descFields);
  const std::vector<std::string> caseIns = SplitNames(def.caseInsFields);
  std::vector<SortKey> keys;
  for (const std::string& name : SplitNames(def.fields)) {
    const Field& field = FieldByName(name);
    // Large-object fields are refused as index fields.
    if (IsLargeObject(field.DataType())) {
      throw DataSetError("field \"" + field.FieldName() + "\" of type " +
                         std::string(FieldTypeName(field.DataType())) + " cannot be indexed");
    }
    // Descending and case-insensitive flags are matched by name, case-insensitively, against the
    // index's own lists.
    keys.push_back(SortKey{field.Index(), NameListed(desc, name), NameListed(caseIns, name)});
  }
  return keys;
}

void ClientDataSet::ApplyIndex(const IndexDef* def) {
  std::vector<SortKey> keys;
  // Parsed before anything changes, so a bad index throws and leaves the current order in place.
  // An inactive dataset only records the names; Open parses them then.
  if (def != nullptr && Active()) keys = ParseIndex(*def);
  if (!Active()) return;
  CheckBrowseMode();
  const Row* current = CurrentRow();
  sortKeys_ = std::move(keys);
  RebuildView();
  const int position = current ? PositionOf(current) : -1;
  // The current row stays current when it is still in view; otherwise the cursor goes to the first
  // row.
  cursor_ = position >= 0 ? position : (view_.empty() ? -1 : 0);
  NotifyOrderChange();
}

void ClientDataSet::SetIndexFieldNames(std::string_view names) {
  const IndexDef def{"", std::string(names), "", ""};
  ApplyIndex(names.empty() ? nullptr : &def);
  // Names are stored only after ApplyIndex succeeded, and setting one kind of index clears the
  // other.
  indexFieldNames_ = std::string(names);
  indexName_.clear();
}

void ClientDataSet::SetIndexName(std::string_view name) {
  const IndexDef* def = nullptr;
  if (!name.empty()) {
    def = FindIndex(name);
    if (def == nullptr) throw DataSetError("index \"" + std::string(name) + "\" not found");
  }
  ApplyIndex(def);
  indexName_ = def ? def->name : std::string();
  indexFieldNames_.clear();
}

const IndexDef* ClientDataSet::FindIndex(std::string_view name) const {
  for (const IndexDef& def : indexDefs_) {
    // Case-insensitive. The pointer is only good until indexDefs_ changes.
    if (core::EqualsIgnoreCase(def.name, name)) return &def;
  }
  return nullptr;
}

void ClientDataSet::AddIndex(IndexDef def) {
  if (def.name.empty()) throw DataSetError("an index needs a name");
  if (FindIndex(def.name) != nullptr)
    throw DataSetError("index \"" + def.name + "\" already exists");
  // While active, a definition naming unknown or large-object fields is refused. While inactive it
  // is checked only when Open applies it.
  if (Active()) (void)ParseIndex(def);
  indexDefs_.push_back(std::move(def));
}

void ClientDataSet::DeleteIndex(std::string_view name) {
  const IndexDef* def = FindIndex(name);
  if (def == nullptr) throw DataSetError("index \"" + std::string(name) + "\" not found");
  // Read before the erase, which invalidates def.
  const bool current = core::EqualsIgnoreCase(def->name, indexName_);
  indexDefs_.erase(indexDefs_.begin() + (def - indexDefs_.data()));
  if (current) SetIndexName("");
}

void ClientDataSet::UpdateIndexDefs() {
  if (!Active()) return;
  // Drops each definition that no longer parses against the current fields, but never the index in
  // use.
  std::erase_if(indexDefs_, [this](const IndexDef& def) {
    if (core::EqualsIgnoreCase(def.name, indexName_)) return false;
    try {
      (void)ParseIndex(def);
      return false;
    } catch (const DataSetError&) {
      return true;
    }
  });
}

// ---- filters -------------------------------------------------------------------------------

namespace {
FilterExpression CompileOrThrow(std::string_view text, const std::vector<FieldDesc>& fields,
                                int codePage, bool caseInsensitive) {
  FilterExpression filter;
  std::string error;
  if (!FilterExpression::Compile(text, fields, codePage, caseInsensitive, &filter, &error)) {
    throw DataSetError(error);
  }
  return filter;
}
}  // namespace

void ClientDataSet::SetFilter(std::string_view text) {
  if (Active() && filtered_) {
    CheckBrowseMode();
    // Compiled before anything is stored, so a bad expression leaves the old filter and its text
    // in place.
    filter_ = CompileOrThrow(text, DescsOf(fields_), codePage_, filterCaseInsensitive_);
    filterText_ = std::string(text);
    RebuildView();
    Notify(DataEvent::kDataSetChange);
    First();
    return;
  }
  // While inactive or unfiltered the text is only stored; Open or SetFiltered compiles it.
  filterText_ = std::string(text);
}

void ClientDataSet::SetFiltered(bool value) {
  if (Active()) {
    CheckBrowseMode();
    filter_ = value
                  ? CompileOrThrow(filterText_, DescsOf(fields_), codePage_, filterCaseInsensitive_)
                  : FilterExpression();
    // Set only after compiling succeeded, so a bad filter text leaves Filtered unchanged.
    filtered_ = value;
    RebuildView();
    Notify(DataEvent::kDataSetChange);
    First();
    return;
  }
  filtered_ = value;
}

void ClientDataSet::SetFilterCaseInsensitive(bool value) {
  filterCaseInsensitive_ = value;
  // The filter is recompiled under the new case rule, which also rebuilds the view and moves to
  // the first row.
  if (Active() && filtered_) SetFilter(filterText_);
}

// ---- memory --------------------------------------------------------------------------------

std::size_t ClientDataSet::MemoryUsage() const {
  std::size_t bytes = sizeof(*this);
  // Freed row slots still count, since they stay in rows_. Arena records are counted through the
  // blocks the arena holds, including unused tails.
  bytes += rows_.size() * sizeof(Row) + (arena_ ? arena_->Held() : 0);
  bytes += (natural_.capacity() + view_.capacity() + naturalView_.capacity()) * sizeof(Row*) +
           viewFromNatural_.capacity() * sizeof(std::uint32_t);
  for (const Row* row : natural_) {
    std::uint32_t header;
    std::memcpy(&header, row->current.get(), 4);
    // Only records allocated on their own are added, arena ones being counted already. Deleted
    // rows count too, since natural_ keeps them.
    if ((header & kOwnRecord) != 0) bytes += RecordSize(row->current.get());
    if (row->original) {
      std::memcpy(&header, row->original.get(), 4);
      if ((header & kOwnRecord) != 0) bytes += RecordSize(row->original.get());
    }
  }
  for (const auto& f : fields_) bytes += sizeof(Field) + f->FieldName().capacity();
  return bytes;
}

}  // namespace dataset
