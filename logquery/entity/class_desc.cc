// Class and property descriptors and their stream.
#include "logquery/entity/class_desc.h"

#include <algorithm>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace logquery {

// Codes 1 to 10 are all text; the others are mapped one by one, and any other value, such as 0 or
// a negative code, gives kUnknown. For example, 15 joins 11 and 12 as kInteger, while 16 alone is
// kMoney.
DataTypeGroup GroupOfDataType(int dataType) {
  if (dataType >= 1 && dataType <= 10) return DataTypeGroup::kText;
  switch (dataType) {
    case 11:
    case 12:
    case 15:
      return DataTypeGroup::kInteger;
    case 13:
    case 14:
    case 17:
    case 18:
    case 19:
    case 20:
      return DataTypeGroup::kDecimal;
    case 16:
      return DataTypeGroup::kMoney;
    case 21:
      return DataTypeGroup::kDateTime;
    case 22:
      return DataTypeGroup::kYesNo;
    case 23:
      return DataTypeGroup::kDate;
    case 24:
      return DataTypeGroup::kTime;
    case 25:
      return DataTypeGroup::kPlain;
    case 26:
      return DataTypeGroup::kLongText;
    case 27:
      return DataTypeGroup::kStamp;
    default:
      return DataTypeGroup::kUnknown;
  }
}

// The stream carries no field names, so the reads must match SaveToStream in order and width. One
// read added or dropped shifts every later field.
void TSysPropDesc::LoadFromStream(TSysStream& s) {
  PropId = s.ReadWord();
  Caption = s.ReadString();
  DataType = static_cast<std::uint8_t>(s.ReadWord());
  DisplayIndex = s.ReadWord();
  ReservedText1 = s.ReadString();
  FieldName = s.ReadString();
  MaxLength = s.ReadWord();
  DisplayWidth = s.ReadWord();
  Decimals = s.ReadWord();
  RefKind = static_cast<std::uint8_t>(s.ReadWord());
  RefClass = s.ReadWord();
  RefStyle = s.ReadInt();
  NamePropNo = s.ReadInt();
  CheckRef = s.ReadByte() != 0;
  Condition = s.ReadString();
  AutoKey = static_cast<std::uint8_t>(s.ReadWord());
  // The seventeen flags are consecutive bytes in this array's order, which must stay identical to
  // the array in SaveToStream.
  bool* const flags[] = {
      &IsKey,        &Editable,        &Browsable,  &Visible,       &Required,     &AllowStar,
      &Searchable,   &ReservedFlag1,   &ShowTotal,  &ReservedFlag2, &BlankZero,    &ReservedFlag3,
      &CopyCodeName, &SearchPanelFlag, &EditorFlag, &ReservedFlag4, &ReservedFlag5};
  for (bool* flag : flags) *flag = s.ReadByte() != 0;
  ReservedText2 = s.ReadString();
  DefaultValue = s.ReadString();
  DisplayFormat = s.ReadString();
  ReservedText3 = s.ReadString();
  ReservedText4 = s.ReadString();
  DisplayLabel = s.ReadString();
  TextCode = s.ReadString();
  DisplayOrder = s.ReadWord();
  RefTable = s.ReadString();
  RefCodeColumn = s.ReadString();
  RefCodeType = static_cast<std::uint8_t>(s.ReadWord());
  RefNameColumn = s.ReadString();
  LinkCondition = s.ReadString();
}

// Writes the fields in the same order and widths that LoadFromStream reads. The int32 word fields
// are cast to uint32 for WriteWord.
void TSysPropDesc::SaveToStream(TSysStream& s) const {
  s.WriteWord(static_cast<std::uint32_t>(PropId));
  s.WriteString(Caption);
  s.WriteWord(DataType);
  s.WriteWord(static_cast<std::uint32_t>(DisplayIndex));
  s.WriteString(ReservedText1);
  s.WriteString(FieldName);
  s.WriteWord(static_cast<std::uint32_t>(MaxLength));
  s.WriteWord(static_cast<std::uint32_t>(DisplayWidth));
  s.WriteWord(static_cast<std::uint32_t>(Decimals));
  s.WriteWord(RefKind);
  s.WriteWord(static_cast<std::uint32_t>(RefClass));
  s.WriteInt(RefStyle);
  s.WriteInt(NamePropNo);
  s.WriteByte(CheckRef ? 1 : 0);
  s.WriteString(Condition);
  s.WriteWord(AutoKey);
  const bool flags[] = {IsKey,         Editable,      Browsable,     Visible,         Required,
                        AllowStar,     Searchable,    ReservedFlag1, ShowTotal,       ReservedFlag2,
                        BlankZero,     ReservedFlag3, CopyCodeName,  SearchPanelFlag, EditorFlag,
                        ReservedFlag4, ReservedFlag5};
  for (bool flag : flags) s.WriteByte(flag ? 1 : 0);
  s.WriteString(ReservedText2);
  s.WriteString(DefaultValue);
  s.WriteString(DisplayFormat);
  s.WriteString(ReservedText3);
  s.WriteString(ReservedText4);
  s.WriteString(DisplayLabel);
  s.WriteString(TextCode);
  s.WriteWord(static_cast<std::uint32_t>(DisplayOrder));
  s.WriteString(RefTable);
  s.WriteString(RefCodeColumn);
  s.WriteWord(RefCodeType);
  s.WriteString(RefNameColumn);
  s.WriteString(LinkCondition);
}

// Only ClassID and LangType are set. The other header fields keep their defaults (SearchMode 1),
// and the property list starts empty.
TSysClassDesc::TSysClassDesc(std::int32_t langType, std::int32_t classId) {
  rec_.ClassID = classId;
  rec_.LangType = static_cast<std::uint8_t>(langType);
}

// The moved properties still point at other, so owner_ is reset to this for each one.
TSysClassDesc::TSysClassDesc(TSysClassDesc&& other) noexcept
    : rec_(std::move(other.rec_)), props_(std::move(other.props_)) {
  for (auto& prop : props_) prop->owner_ = this;
}

// Self-move is skipped, because ClearProps would otherwise destroy the list about to be taken. The
// old properties are released first, then the moved ones are re-pointed at this.
TSysClassDesc& TSysClassDesc::operator=(TSysClassDesc&& other) noexcept {
  if (this != &other) {
    ClearProps();
    rec_ = std::move(other.rec_);
    props_ = std::move(other.props_);
    for (auto& prop : props_) prop->owner_ = this;
  }
  return *this;
}

TSysClassDesc::~TSysClassDesc() { ClearProps(); }

void TSysClassDesc::ClearProps() {
  // Last to first, as the properties were created.
  while (!props_.empty()) props_.pop_back();
}

// prop must not be null, since it is dereferenced. The returned pointer stays valid until
// ClearProps, a full load or destruction, because reallocating the vector moves only the
// unique_ptrs.
TSysPropDesc* TSysClassDesc::AddProp(std::unique_ptr<TSysPropDesc> prop) {
  prop->owner_ = this;
  props_.push_back(std::move(prop));
  return props_.back().get();
}

// The first eight fields are always read. The rest is read only when full is requested or the
// stream's own FullDesc byte is set; otherwise the remaining header fields and the properties are
// left untouched.
void TSysClassDesc::LoadFromStream(TSysStream& s, bool full) {
  rec_.ClassID = s.ReadInt();
  rec_.LangType = static_cast<std::uint8_t>(s.ReadInt());
  rec_.FullDesc = s.ReadByte() != 0;
  rec_.SelectMode = s.ReadByte() != 0;
  rec_.SearchMode = s.ReadByte();
  rec_.SearchOption = s.ReadByte();
  rec_.ServerText = s.ReadString();
  rec_.FromText = s.ReadString();
  if (!full && !rec_.FullDesc) return;
  rec_.ReservedWord = static_cast<std::uint8_t>(s.ReadWord());
  rec_.ClassCaption = s.ReadString();
  rec_.TableName = s.ReadString();
  rec_.ReservedByte1 = s.ReadByte();
  rec_.KeyFields = s.ReadString();
  rec_.ReservedByte2 = s.ReadByte();
  rec_.ReservedText1 = s.ReadString();
  rec_.ReservedText2 = s.ReadString();
  // The old properties are cleared only after the count is read. When a record is short,
  // StreamError leaves the properties loaded so far in the list.
  const std::uint16_t count = s.ReadWord();
  ClearProps();
  for (std::uint16_t i = 0; i < count; ++i) {
    auto prop = std::make_unique<TSysPropDesc>();
    prop->LoadFromStream(s);
    AddProp(std::move(prop));
  }
}

// With full false and FullDesc clear, writing stops after FromText, and a reader passing full
// false stops at the same point because it reads that same FullDesc byte.
void TSysClassDesc::SaveToStream(TSysStream& s, bool full) const {
  s.WriteInt(rec_.ClassID);
  s.WriteInt(rec_.LangType);
  s.WriteByte(rec_.FullDesc ? 1 : 0);
  s.WriteByte(rec_.SelectMode ? 1 : 0);
  s.WriteByte(rec_.SearchMode);
  s.WriteByte(rec_.SearchOption);
  s.WriteString(rec_.ServerText);
  s.WriteString(rec_.FromText);
  if (!full && !rec_.FullDesc) return;
  s.WriteWord(rec_.ReservedWord);
  s.WriteString(rec_.ClassCaption);
  s.WriteString(rec_.TableName);
  s.WriteByte(rec_.ReservedByte1);
  s.WriteString(rec_.KeyFields);
  s.WriteByte(rec_.ReservedByte2);
  s.WriteString(rec_.ReservedText1);
  s.WriteString(rec_.ReservedText2);
  const int count = PropCount();
  s.WriteWord(static_cast<std::uint32_t>(count));
  // By number, so that a list kept in another order still streams as properties 1 to count.
  for (int i = 1; i <= count; ++i) PropByNo(i)->SaveToStream(s);
}

// Any variant that is not a byte array is rejected before reading. A short array raises
// StreamError from LoadFromStream.
void TSysClassDesc::LoadFromVariant(const core::Variant& packet, bool full) {
  if (!packet.IsByteArray()) throw StreamError("descriptor is not a byte array");
  MemoryStream memory(packet.Bytes());
  TSysStream stream(memory);
  LoadFromStream(stream, full);
}

std::vector<std::uint8_t> TSysClassDesc::SaveToBytes(bool full) const {
  MemoryStream memory;
  TSysStream stream(memory);
  SaveToStream(stream, full);
  return memory.TakeBytes();
}

core::Variant TSysClassDesc::SaveToVariant(bool full) const {
  return core::Variant::FromBytes(SaveToBytes(full), 0);
}

// Only StreamError is caught, and the descriptor may be partly loaded when false is returned.
// Other exceptions propagate. error may be null.
bool TSysClassDesc::TryLoadFromBytes(std::span<const std::uint8_t> bytes, bool full,
                                     std::string* error) {
  try {
    MemoryStream memory(bytes);
    TSysStream stream(memory);
    LoadFromStream(stream, full);
    return true;
  } catch (const StreamError& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

// When entry n-1 carries number n, the lookup needs no scan. Otherwise it scans by PropId, and
// only when no entry has that number does it fall back to the index. With numbers 1, 3, 2,
// PropByNo(2) finds the third entry by scanning, while PropByNo(5) returns the last.
TSysPropDesc* TSysClassDesc::PropByNo(int n) const {
  if (props_.empty()) return nullptr;
  const int count = PropCount();
  if (n >= 1 && n <= count && props_[static_cast<std::size_t>(n - 1)]->PropId == n) {
    return props_[static_cast<std::size_t>(n - 1)].get();
  }
  for (const auto& prop : props_) {
    if (prop->PropId == n) return prop.get();
  }
  if (n < 1 || n > count) return props_.back().get();
  return props_[static_cast<std::size_t>(n - 1)].get();
}

namespace {

// True for an empty text, so two empty names take the byte-wise path.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

}  // namespace

// Outside ASCII both texts are converted to UTF-16, and only a to z are folded, so other letters
// must match exactly. Lengths that differ after conversion give false.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return core::EqualsIgnoreCase(a, b);
  const std::u16string wa = core::HostToUtf16(a);
  const std::u16string wb = core::HostToUtf16(b);
  return std::equal(wa.begin(), wa.end(), wb.begin(), wb.end(),
                    [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// Linear scan; when two FieldNames differ only in case, the first in list order wins.
TSysPropDesc* TSysClassDesc::PropByColumn(std::string_view name) const {
  for (const auto& prop : props_) {
    if (SameNameIgnoringCase(prop->FieldName, name)) return prop.get();
  }
  return nullptr;
}

TSysPropDesc* TSysClassDesc::PropByCaption(std::string_view caption) const {
  for (const auto& prop : props_) {
    if (SameNameIgnoringCase(prop->Caption, caption)) return prop.get();
  }
  return nullptr;
}

TSysPropDesc* TSysClassDesc::PropByDisplayIndex(int index) const {
  for (const auto& prop : props_) {
    if (prop->DisplayIndex == index) return prop.get();
  }
  return nullptr;
}

// Each position scans numbers 1 to count for the unplaced property with the smallest DisplayOrder,
// and strict less-than keeps the earliest on ties. For example, DisplayOrder 5, 2, 2 for
// properties 1 to 3 gives DisplayIndex 2, 0, 1. The work grows with the square of the count.
void TSysClassDesc::AssignDisplayPositions() {
  const int count = PropCount();
  for (auto& prop : props_) prop->Placed = false;
  for (int position = 0; position < count; ++position) {
    TSysPropDesc* best = nullptr;
    for (int i = 1; i <= count; ++i) {
      TSysPropDesc* prop = PropByNo(i);
      if (!prop->Placed && (best == nullptr || prop->DisplayOrder < best->DisplayOrder)) {
        best = prop;
      }
    }
    // Numbers outside 1 to count make PropByNo visit some entries twice and others never; those
    // keep the DisplayIndex they came with.
    if (best == nullptr) break;
    best->DisplayIndex = position;
    best->Placed = true;
  }
}

// A changed mode empties ServerText; setting the same value keeps it.
void TSysClassDesc::SetSearchMode(std::uint8_t value) {
  if (value != rec_.SearchMode) rec_.ServerText.clear();
  rec_.SearchMode = value;
}

void TSysClassDesc::SetServerText(std::string_view text) {
  if (text != rec_.ServerText) rec_.ServerText = std::string(text);
}

}  // namespace logquery
