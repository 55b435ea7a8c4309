// The client dataset: an in-memory record set loaded from a data packet, with a cursor, editing
// through a record buffer, a change log that produces change packets, indexes, filters, locate,
// bookmarks, events and data sources. The log-query module reads and edits every row through it;
// the application server builds its replies with it.
//
// Model. Rows keep their natural order (load order; Insert places a row before the current one,
// Append after the last). The visible rows are those not deleted that pass the filter, in the
// order of the current index (its fields, then natural order: sorting is stable). RecNo counts
// visible rows from 1. A bookmark names a row for the dataset's lifetime (until the next load or
// Close): it survives re-sorting, filtering and other rows' changes.
//
// Values. Each field has a null state and a value of its type (field_type.h); Field::Value is a
// core::Variant of the kind named in packet.h. Text is 8-bit in the host code page; a packet in
// another code page is converted on load. Typed setters convert and raise DataSetError when the
// value does not fit the field. Without a get-text or set-text handler a field converts itself:
// dates through the process's short date format, numbers with "." as the point, booleans as
// "True"/"False".
//
// Change log. Every Post and Delete is logged against the saved state (the state of the last
// load, MergeChangeLog or CancelUpdates). ChangeCount is the number of rows that differ from the
// saved state (a row edited twice counts once; an inserted row deleted again leaves no trace).
// DeltaPacket carries inserted rows, modified rows with their original values and a changed-field
// bitmap, and deleted rows with their original values. MergeChangeLog makes the changes the saved
// state; CancelUpdates brings every row back to it. Both keep the current row where it still
// exists.
//
// Editing. Edit, Insert and Append open the record buffer (Edit on an empty dataset inserts);
// Post checks required fields, writes the buffer and logs the change; Cancel drops it. Moving
// the cursor while editing posts a modified buffer and cancels an unmodified one.
//
// Events fire in the platform's order (Before* handlers may raise to stop the operation; the
// exception reaches the caller and the state stays as it was). OnPostError sees a failure of the
// post itself and chooses fail (raise), abort (raise AbortError) or retry. Data sources hear of
// data and state changes unless controls are disabled; EnableControls that ends the last
// DisableControls tells them once that the whole dataset changed.
//
// Errors: misuse (no active dataset, not in edit mode, a read-only field, an unknown field or
// index, a value that does not convert, a filter that does not parse) raises DataSetError with a
// message that says what. Loading a packet reports failure as a result.
//
// Thread safety: none; one dataset belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/variant.h"
#include "platform/dataset/field_type.h"
#include "platform/dataset/filter.h"
#include "platform/dataset/packet.h"

namespace dataset {

class DataSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when an OnPostError handler chose to abort: a silent end of the operation.
class AbortError : public DataSetError {
 public:
  AbortError() : DataSetError("Operation aborted") {}
};

enum class DataSetState { kInactive, kBrowse, kEdit, kInsert };
enum class DataAction { kFail, kAbort, kRetry };
enum class DataEvent { kActiveChange, kStateChange, kDataSetChange, kRecordChange, kScroll };

using Bookmark = std::uint64_t;
inline constexpr Bookmark kNoBookmark = 0;

class ClientDataSet;
class Field;

// Text handlers: the entity layer installs its own. GetText answers the field's text
// (`displayText` asks for the form shown to the user); SetText stores a typed text.
using GetTextHandler = std::function<std::string(const Field& field, bool displayText)>;
using SetTextHandler = std::function<void(Field& field, std::string_view text)>;

class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  ClientDataSet& DataSet() const { return *dataSet_; }
  int Index() const { return index_; }
  const std::string& FieldName() const { return desc_.name; }
  FieldType DataType() const { return desc_.type; }
  std::uint32_t Size() const { return desc_.size; }
  bool ReadOnly() const { return desc_.readOnly; }
  void SetReadOnly(bool value) { desc_.readOnly = value; }
  bool Required() const { return desc_.required; }
  void SetRequired(bool value) { desc_.required = value; }
  // Free for the owner: the entity layer keeps the bound property there.
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t value) { tag_ = value; }
  const FieldDesc& Desc() const { return desc_; }

  bool IsNull() const;
  core::Variant Value() const;  // Null when null or when there is no current row
  // The value when the current edit began (Null while inserting); outside an edit, Value().
  core::Variant OldValue() const;
  // The value of the saved state (Null for an inserted row).
  core::Variant OriginalValue() const;

  std::string AsString() const;  // the field's own conversion; "" for null
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  core::Currency AsCurrency() const;
  bool AsBoolean() const;
  core::DateTime AsDateTime() const;
  // Null gives 0, 0, 0, 0, false and 0.

  // Setters need edit or insert state and a field that is not read-only.
  void SetValue(const core::Variant& value);  // Null or Empty clears
  void SetAsString(std::string_view text);    // "" clears, except for text fields
  void SetAsInteger(std::int32_t value);
  void SetAsLargeInt(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(core::Currency value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(core::DateTime value);
  void Clear();

  // Through the handlers when installed, else the field's own conversion.
  std::string Text() const;
  std::string DisplayText() const;
  void SetText(std::string_view text);
  void SetOnGetText(GetTextHandler handler) { onGetText_ = std::move(handler); }
  void SetOnSetText(SetTextHandler handler) { onSetText_ = std::move(handler); }
  const GetTextHandler& OnGetText() const { return onGetText_; }
  const SetTextHandler& OnSetText() const { return onSetText_; }

 private:
  friend class ClientDataSet;
  Field(ClientDataSet* dataSet, int index, FieldDesc desc)
      : dataSet_(dataSet), index_(index), desc_(std::move(desc)) {}

  ClientDataSet* dataSet_;
  int index_;
  FieldDesc desc_;
  std::intptr_t tag_ = 0;
  GetTextHandler onGetText_;
  SetTextHandler onSetText_;
};

// Receives the events of a data source (grid models, data-aware controls).
class DataLink {
 public:
  virtual ~DataLink() = default;
  // `field` is set for kRecordChange of one field, else null.
  virtual void DataEvent(DataEvent event, const Field* field) = 0;
};

// Connects controls to a dataset. Neither owns the other; whichever is destroyed first detaches.
class DataSource {
 public:
  explicit DataSource(ClientDataSet* dataSet = nullptr);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  ClientDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(ClientDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  // Links are borrowed; a link must be removed before it is destroyed.
  void AddLink(DataLink* link);
  void RemoveLink(DataLink* link);
  // Data changes (kDataSetChange, kRecordChange, kScroll) and state changes (kStateChange,
  // kActiveChange).
  void SetOnDataChange(std::function<void(DataSource&, const Field*)> handler) {
    onDataChange_ = std::move(handler);
  }
  void SetOnStateChange(std::function<void(DataSource&)> handler) {
    onStateChange_ = std::move(handler);
  }

 private:
  friend class ClientDataSet;
  void Notify(DataEvent event, const Field* field);

  ClientDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  std::vector<DataLink*> links_;
  std::function<void(DataSource&, const Field*)> onDataChange_;
  std::function<void(DataSource&)> onStateChange_;
};

struct IndexDef {
  std::string name;
  std::string fields;         // ";"-separated
  std::string descFields;     // those of `fields` sorted descending
  std::string caseInsFields;  // those of `fields` compared without regard to case
  friend bool operator==(const IndexDef&, const IndexDef&) = default;
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;  // a text key matches a field that starts with it
};

// Handlers are plain members of a plain struct: copy one to chain it.
struct DataSetEvents {
  using Handler = std::function<void(ClientDataSet&)>;
  Handler beforeOpen, afterOpen, beforeClose, afterClose;
  Handler beforeInsert, afterInsert, onNewRecord;
  Handler beforeEdit, afterEdit;
  Handler beforePost, afterPost;
  Handler beforeCancel, afterCancel;
  Handler beforeDelete, afterDelete;
  Handler beforeScroll, afterScroll;
  std::function<void(ClientDataSet&, const DataSetError&, DataAction&)> onPostError;
};

class RowPeek;

class ClientDataSet {
 public:
  ClientDataSet();
  ~ClientDataSet();
  ClientDataSet(const ClientDataSet&) = delete;
  ClientDataSet& operator=(const ClientDataSet&) = delete;

  // ---- opening and closing
  // Loads a data packet (not compressed) and opens; on failure the dataset is left closed and
  // the message says why. Index and filter settings are kept and applied to the new rows.
  [[nodiscard]] bool LoadFromPacket(std::span<const std::uint8_t> packet, std::string* error);
  // The same from a Variant byte array; raises DataSetError on failure.
  void SetData(const core::Variant& packet);
  // Opens an empty dataset with these fields.
  void CreateDataSet(std::vector<FieldDesc> fields);
  void Close();
  bool Active() const { return state_ != DataSetState::kInactive; }
  DataSetState State() const { return state_; }
  int CodePage() const { return codePage_; }

  // The visible and hidden rows as they are now (changes included), in natural order.
  std::vector<std::uint8_t> DataPacket() const;
  core::Variant Data() const;
  // The change log as a change packet.
  std::vector<std::uint8_t> DeltaPacket() const;
  core::Variant Delta() const;

  // ---- fields
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field& Fields(int index) const;
  Field* FindField(std::string_view name) const;  // without regard to ASCII case
  Field& FieldByName(std::string_view name) const;

  // ---- navigation
  bool IsEmpty() const { return view_.empty(); }
  int RecordCount() const { return static_cast<int>(view_.size()); }
  int RecNo() const;  // 1-based; 0 when empty or inserting
  void SetRecNo(int recNo);
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  Bookmark GetBookmark() const;                 // kNoBookmark when there is no current row
  bool BookmarkValid(Bookmark bookmark) const;  // the row exists and is visible
  void GotoBookmark(Bookmark bookmark);         // raises when not valid
  // The bookmark of the visible row at `recNo` (1-based), without moving the cursor;
  // kNoBookmark outside 1..RecordCount().
  Bookmark BookmarkAt(int recNo) const;
  // Calls `visit` once for every visible row with the row's position in the view (1-based, as
  // RecNo), the fields answering for that row as under a RowPeek (the same rules: read only, no
  // event, the cursor stays). The rows come in the order they lie in memory, which for a sorted
  // view is not the view's: work that gathers a value per row and puts it in view order itself
  // (totals) saves a cache miss per row that way.
  void PeekRowsInMemoryOrder(const std::function<void(int recNo)>& visit);
  // RowsVersion changes whenever the rows, their values, their visibility or the state may have
  // changed (every data event but a scroll); a change of index alone leaves it. ViewVersion
  // changes with RowsVersion and with every change of order too. Both are unique in the process,
  // so a value kept from another dataset (or an earlier one at the same address) never matches.
  std::uint64_t RowsVersion() const { return rowsVersion_; }
  std::uint64_t ViewVersion() const { return viewVersion_; }
  // Finds the first visible row whose fields (";"-separated) hold the values (one value, or a
  // variant array with one per field) and makes it current. Raises DataSetError when a value
  // does not convert to its field's type.
  bool Locate(std::string_view fieldNames, const core::Variant& values, LocateOptions options = {});

  // ---- editing
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  bool Modified() const { return modified_; }

  // ---- change log
  int ChangeCount() const { return changeCount_; }
  RowState UpdateStatus() const;  // of the current row
  void MergeChangeLog();
  void CancelUpdates();

  // ---- indexes
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(std::string_view names);  // "" for natural order; clears IndexName
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(std::string_view name);  // "" for natural order; clears IndexFieldNames
  const std::vector<IndexDef>& IndexDefs() const { return indexDefs_; }
  const IndexDef* FindIndex(std::string_view name) const;
  void AddIndex(IndexDef def);  // raises on a duplicate name, unknown or unsortable field
  void DeleteIndex(std::string_view name);
  // Drops definitions that name fields the current data lacks (after a load of other columns).
  void UpdateIndexDefs();

  // ---- filters
  const std::string& Filter() const { return filterText_; }
  void SetFilter(std::string_view text);  // raises when filtered and the text does not parse
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value);  // raises when the text does not parse
  bool FilterCaseInsensitive() const { return filterCaseInsensitive_; }
  void SetFilterCaseInsensitive(bool value);

  // ---- controls and events
  void DisableControls() { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  DataSetEvents& Events() { return events_; }

  // Bytes held by rows, records and the order (not counting the allocator's own overhead).
  std::size_t MemoryUsage() const;

 private:
  friend class Field;
  friend class DataSource;
  friend class RowPeek;
  struct Row;
  class RecordPtr;
  class Arena;
  struct Layout;
  class RecordBuilder;
  struct SortKey;
  class RecordCells;

  // Current row (edit buffer while editing), or null.
  const Row* CurrentRow() const;
  // The row the fields read: the peeked row while a RowPeek lives, else the current row.
  const Row* ShownRow() const { return peek_ != nullptr ? peek_ : CurrentRow(); }
  bool ReadCell(int field, RawValue* raw) const;  // current values; false for null
  core::Variant CurrentValue(int field) const;
  // The current value of a stored row as its record holds it (null: `*null`); false while the
  // value lives in the edit buffer instead.
  bool CurrentRaw(int field, RawValue* raw, bool* null) const;
  bool CurrentIsNull(int field) const;
  void SetFieldValue(int field, core::Variant value);
  void CheckActive() const;
  void CheckBrowseMode();
  void CheckEditing(const Field& field) const;

  void Notify(DataEvent event, const Field* field = nullptr);
  // The data-set-change notice of a new order of the same rows: RowsVersion stays.
  void NotifyOrderChange();
  // The incremental changes of the view (an insert, a delete, a post that moves a row) leave
  // naturalView_ behind; it is taken again at the next RebuildView.
  void DropNaturalView();
  void Fire(const DataSetEvents::Handler& handler);
  void ScrollTo(int position, bool bof, bool eof);
  void RebuildView();
  bool Visible(const Row& row) const;
  int PlaceInView(Row* row);  // its position in the view, -1 when it is not shown
  int PositionOf(const Row* row) const;
  void ApplyIndex(const IndexDef* def);
  std::vector<SortKey> ParseIndex(const IndexDef& def) const;
  int CompareRows(const Row& a, const Row& b) const;
  void BuildEditBuffer(const Row* row);
  RecordPtr RecordFromBuffer() const;
  Row* RowOf(Bookmark bookmark) const;  // null when freed or unknown
  void FreeRow(Row* row, bool keepInNatural);
  void InternalPost();
  void AssignSequence(Row* row, const Row* before);
  void WriteRecord(PacketWriter& writer, const std::uint8_t* record) const;
  void ClearData();
  void Open(std::vector<FieldDesc> fields, std::deque<Row> rows, std::unique_ptr<Arena> arena,
            std::int64_t nextSeq);

  DataSetState state_ = DataSetState::kInactive;
  int codePage_ = 0;
  std::vector<std::unique_ptr<Field>> fields_;
  std::unique_ptr<Layout> layout_;

  std::unique_ptr<Arena> arena_;
  std::deque<Row> rows_;  // by bookmark - bookmarkBase_
  Bookmark bookmarkBase_ = 1;
  std::vector<Row*> natural_;  // every row not freed, by sequence
  std::vector<Row*> view_;     // visible rows in index order
  // After a sort: the visible rows in natural order as RebuildView found them, and where each
  // row of the view came from (view_[i] == naturalView_[viewFromNatural_[i]]). Dropped by any
  // later change of the view; without sort keys view_ itself is in natural order.
  std::vector<Row*> naturalView_;
  std::vector<std::uint32_t> viewFromNatural_;
  bool naturalViewValid_ = false;
  std::uint64_t rowsVersion_ = 0;  // set by the constructor
  std::uint64_t viewVersion_ = 0;
  std::int64_t nextSeq_ = 0;
  int cursor_ = -1;            // position in view_
  const Row* peek_ = nullptr;  // RowPeek's row
  bool bof_ = true, eof_ = true;
  int changeCount_ = 0;

  // Edit buffer.
  std::vector<core::Variant> buffer_;
  std::vector<core::Variant> oldValues_;
  Row* editRow_ = nullptr;  // the row being edited, or null while inserting
  bool appending_ = false;
  bool modified_ = false;

  std::string indexFieldNames_;
  std::string indexName_;
  std::vector<IndexDef> indexDefs_;
  std::vector<SortKey> sortKeys_;

  std::string filterText_;
  bool filtered_ = false;
  bool filterCaseInsensitive_ = false;
  FilterExpression filter_;

  int disableCount_ = 0;
  bool eventsPending_ = false;
  std::vector<DataSource*> sources_;
  DataSetEvents events_;
};

// Reading a visible row without moving the cursor, for a view that shows rows as they scroll
// into sight. While a RowPeek lives the fields (Value, AsString, Text, DisplayText with its
// handlers, OldValue, OriginalValue) and GetBookmark and UpdateStatus answer for the row at
// `recNo` (1-based) instead of the current row; RecNo, Bof, Eof, the state and the edit buffer
// stay as they were, and no event fires, so a master's after-scroll does not re-query its details
// for every row shown. The row being edited shows its edit buffer; while a row is inserted the
// other rows show their stored values. Outside 1..RecordCount() the peek reads nothing (Valid()
// is false) and the fields keep answering for the current row.
//
// A peek only reads: the dataset must not be changed, moved or closed while one lives, and peeks
// do not nest (a second one on the same dataset ends the first's effect when it ends).
class RowPeek {
 public:
  RowPeek(ClientDataSet& data, int recNo);
  ~RowPeek();
  RowPeek(const RowPeek&) = delete;
  RowPeek& operator=(const RowPeek&) = delete;
  bool Valid() const { return valid_; }

 private:
  ClientDataSet& data_;
  bool valid_ = false;
};

}  // namespace dataset
