// TSysClassDesc and TSysPropDesc: the metadata of one class (a business record type) and of its
// properties (columns), and their descriptor stream in both directions.
//
// The stream: a header that always travels, then, in the full form or when the header's
// FullDesc byte is set, the rest of the header, a property count and the property records
// (field order and sizes in SaveToStream). Texts are 8-bit in the deployment's code page.
// Fields whose meaning belongs to the server (the Reserved* members) are kept and written back
// unchanged. Word fields marked "low 8 bits" keep only those bits in memory (a DataType of 300
// comes back as 44), exactly as peers do; booleans read any non-zero byte as true and are
// written as 1.
//
// Ownership: a class descriptor owns its properties (std::unique_ptr); each property points back
// to its owner. Copying is not offered; move a descriptor or stream it.
//
// Failures: loading a stream that ends early raises StreamError (sys_stream.h) and leaves the
// descriptor partly loaded; TryLoadFromBytes turns that into false and a message. Lookups answer
// nullptr when nothing matches.
//
// Thread safety: none; one descriptor belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/entity/sys_stream.h"
#include "platform/core/variant.h"

namespace logquery {

class TSysClassDesc;

// Value type codes of TSysPropDesc::DataType, by the groups the client treats alike.
enum class DataTypeGroup {
  kText,
  kInteger,
  kDecimal,
  kMoney,
  kDateTime,
  kYesNo,
  kDate,
  kTime,
  kPlain,
  kLongText,
  kStamp,
  kUnknown
};
DataTypeGroup GroupOfDataType(int dataType);

class TSysPropDesc {
 public:
  TSysPropDesc() = default;
  TSysPropDesc(const TSysPropDesc&) = default;
  TSysPropDesc& operator=(const TSysPropDesc&) = default;

  void LoadFromStream(TSysStream& stream);
  void SaveToStream(TSysStream& stream) const;

  // DisplayLabel when set, else Caption.
  const std::string& GetDisplayLabel() const {
    return DisplayLabel.empty() ? Caption : DisplayLabel;
  }
  TSysClassDesc* Owner() const { return owner_; }

  // Streamed fields, in stream order.
  std::int32_t PropId = 0;  // word
  std::string Caption;
  std::uint8_t DataType = 0;      // word, low 8 bits
  std::int32_t DisplayIndex = 0;  // word; the client's display position once initialised
  std::string ReservedText1;
  std::string FieldName;
  std::int32_t MaxLength = 0;     // word
  std::int32_t DisplayWidth = 0;  // word
  std::int32_t Decimals = 0;      // word
  std::uint8_t RefKind = 0;       // word, low 8 bits
  std::int32_t RefClass = 0;      // word
  std::int32_t RefStyle = 0;      // int
  std::int32_t NamePropNo = 0;    // int
  bool CheckRef = false;
  std::string Condition;
  std::uint8_t AutoKey = 0;  // word, low 8 bits
  bool IsKey = false;
  bool Editable = false;
  bool Browsable = false;
  bool Visible = false;
  bool Required = false;
  bool AllowStar = false;
  bool Searchable = false;
  bool ReservedFlag1 = false;
  bool ShowTotal = false;
  bool ReservedFlag2 = false;
  bool BlankZero = false;
  bool ReservedFlag3 = false;
  bool CopyCodeName = false;
  bool SearchPanelFlag = false;  // read by the query form's search panel
  bool EditorFlag = false;       // read by the small editors
  bool ReservedFlag4 = false;
  bool ReservedFlag5 = false;
  std::string ReservedText2;
  std::string DefaultValue;
  std::string DisplayFormat;
  std::string ReservedText3;
  std::string ReservedText4;
  std::string DisplayLabel;
  std::string TextCode;
  std::int32_t DisplayOrder = 0;  // word
  std::string RefTable;
  std::string RefCodeColumn;
  std::uint8_t RefCodeType = 0;  // word, low 8 bits
  std::string RefNameColumn;
  std::string LinkCondition;

  // Client state, never streamed.
  std::string ExpText;          // expression text of TextCode
  std::string ConditionBackup;  // Condition while a search runs
  bool Placed = false;          // mark while display positions are computed

 private:
  friend class TSysClassDesc;
  TSysClassDesc* owner_ = nullptr;
};

// The header record, in stream order.
struct TSysClassDescRec {
  std::int32_t ClassID = 0;
  std::uint8_t LangType = 0;  // int, low 8 bits
  bool FullDesc = false;
  bool SelectMode = false;
  std::uint8_t SearchMode = 1;
  std::uint8_t SearchOption = 0;
  std::string ServerText;
  std::string FromText;
  // Full form only:
  std::uint8_t ReservedWord = 0;  // word, low 8 bits
  std::string ClassCaption;
  std::string TableName;
  std::uint8_t ReservedByte1 = 0;
  std::string KeyFields;
  std::uint8_t ReservedByte2 = 0;
  std::string ReservedText1;
  std::string ReservedText2;
};

class TSysClassDesc {
 public:
  TSysClassDesc(std::int32_t langType, std::int32_t classId);
  TSysClassDesc(TSysClassDesc&& other) noexcept;
  TSysClassDesc& operator=(TSysClassDesc&& other) noexcept;
  TSysClassDesc(const TSysClassDesc&) = delete;
  TSysClassDesc& operator=(const TSysClassDesc&) = delete;
  ~TSysClassDesc();

  void LoadFromStream(TSysStream& stream, bool full);
  void SaveToStream(TSysStream& stream, bool full) const;
  // The byte array's elements from its lower to its upper bound; raises StreamError when the
  // value is not a byte array or the stream is short.
  void LoadFromVariant(const core::Variant& packet, bool full);
  core::Variant SaveToVariant(bool full) const;  // byte array, bounds 0 to size - 1
  std::vector<std::uint8_t> SaveToBytes(bool full) const;
  // Non-throwing load for the server side.
  [[nodiscard]] bool TryLoadFromBytes(std::span<const std::uint8_t> bytes, bool full,
                                      std::string* error);

  int PropCount() const { return static_cast<int>(props_.size()); }
  TSysPropDesc* AddProp(std::unique_ptr<TSysPropDesc> prop);
  void ClearProps();
  // The list entry at `index` (0-based), in list order.
  TSysPropDesc* PropAt(int index) const { return props_[static_cast<std::size_t>(index)].get(); }

  // The property numbered n: the n-th entry when its number is n, else the first entry with that
  // number, else the n-th entry (the last one when n is out of range); nullptr for an empty list.
  TSysPropDesc* PropByNo(int n) const;
  // First property whose FieldName / Caption matches without regard to case; nullptr if none.
  TSysPropDesc* PropByColumn(std::string_view name) const;
  TSysPropDesc* PropByCaption(std::string_view caption) const;
  TSysPropDesc* PropByDisplayIndex(int index) const;

  // Display positions: each property, taken by the smallest DisplayOrder among those not yet
  // placed (ties: the first in PropByNo order), gets the next DisplayIndex from 0; the positions
  // are what the stream then carries in DisplayIndex.
  void AssignDisplayPositions();

  void SetSearchMode(std::uint8_t value);  // clears ServerText when the value changes
  void SetSearchOption(std::uint8_t value) { rec_.SearchOption = value; }
  void SetSelectMode(bool value) { rec_.SelectMode = value; }
  void SetServerText(std::string_view text);

  TSysClassDescRec& Rec() { return rec_; }
  const TSysClassDescRec& Rec() const { return rec_; }
  std::int32_t ClassID() const { return rec_.ClassID; }
  std::uint8_t LangType() const { return rec_.LangType; }
  const std::string& ClassCaption() const { return rec_.ClassCaption; }
  const std::string& TableName() const { return rec_.TableName; }
  const std::string& KeyFields() const { return rec_.KeyFields; }

 private:
  TSysClassDescRec rec_;
  std::vector<std::unique_ptr<TSysPropDesc>> props_;
};

// Case-insensitive comparison of names and captions: ASCII letters fold in any code page; other
// characters compare by their Unicode value in the host code page, so that the trail byte of a
// double-byte character never matches a letter of another case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace logquery
