// TSysClassEntity: the record set of one class. A client dataset that carries the class
// descriptor, fetches its rows from the application server (logquery/host AppServer()), binds
// every column to its property, shows and accepts values in the property's format, checks
// entries and posts, and saves its change log back to the server.
//
// Binding. After rows are loaded each field named like a property is bound both ways (the
// field's tag is the property's position + 1) and gets the entity's text handlers, so
// `Field::Text()` / `Field::SetText()` go through FieldGetText / FieldSetText.
//
// Posting. Use the entity's own Post / Cancel / Delete (they hide the dataset's non-virtual
// ones): they fill keys and defaults, run the checks and save at once with AutoSave. The
// pre-post checks run from the dataset's beforePost event, which the entity installs; a screen
// that wants its own beforePost copies the entity's handler and calls it first.
//
// Literals. Every value placed between single quotes in SQL text has its inner quotes doubled,
// so no value can end a literal early; number codes accept only plain decimal numbers.
//
// Failures are reported as the operations below say: a false result after an error log entry
// on the server and a message box, or a silent abort (dataset::AbortError) for refused posts.
//
// Contract: user-interface thread only; the module must be loaded (message boxes, session).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logquery/entity/class_desc.h"
#include "logquery/expr/entity_access.h"
#include "logquery/expr/prop_name_index.h"
#include "platform/core/date_time.h"
#include "platform/core/variant.h"
#include "platform/dataset/client_dataset.h"

namespace logquery {

// Upper case for host text: ASCII letters only, and never the trail byte of a double-byte
// character.
std::string HostUpper(std::string_view text);
// Every single quote doubled, for a value placed inside a SQL literal.
std::string DoubleQuotes(std::string_view text);
// A name in a condition text and the SQL that replaces it.
struct Reference {
  std::string name;
  std::string value;
};

class TSysClassEntity;

// The expression engine's view of one property of an entity.
class EntityProp final : public ExpressionProperty {
 public:
  EntityProp(TSysClassEntity* owner, TSysPropDesc* desc) : owner_(owner), desc_(desc) {}
  TSysPropDesc& Desc() const { return *desc_; }
  std::string_view Caption() const override { return desc_->Caption; }
  std::string_view FieldName() const override { return desc_->FieldName; }
  bool IsBound() const override { return bound_; }
  dataset::Field* BoundField() const override;
  const ExpressionEntity& Owner() const override;

 private:
  friend class TSysClassEntity;
  TSysClassEntity* owner_;
  TSysPropDesc* desc_;
  bool bound_ = false;
  dataset::Field* field_ = nullptr;
  dataset::Field* nameField_ = nullptr;
};

// Message texts of the entity layer (UTF-8; shown in the host code page).
inline constexpr std::string_view kLogQueryErrorText =
    "日志查询时出错，可能是查询条件或应用服务器或网络有问题！";
inline constexpr std::string_view kDataErrorText = "数据有错误！\r\n请查询系统或业务日志。";
inline constexpr std::string_view kSaveErrorText = "数据保存错误！";
inline constexpr std::string_view kSaveErrorBoxText = "数据保存错误！\r\n请查询系统或业务日志。";

class TSysClassEntity : public dataset::ClientDataSet, public ExpressionEntity {
 public:
  using EntityEvent = std::function<void(TSysClassEntity& sender)>;
  using ValidatePropEvent =
      std::function<void(TSysClassEntity& sender, TSysPropDesc& prop, bool& accept,
                         const std::string& oldValue, const std::string& text)>;
  using BeforeSetPropTextEvent = std::function<void(
      TSysClassEntity& sender, TSysPropDesc& prop, const std::string& oldValue, std::string& text)>;
  using PropEvent = std::function<void(TSysClassEntity& sender, TSysPropDesc& prop)>;
  using ReferenceChosenEvent = std::function<void(
      TSysClassEntity& sender, dataset::ClientDataSet& refDataset, TSysPropDesc& prop)>;

  explicit TSysClassEntity(std::int32_t classNumber);
  ~TSysClassEntity() override;
  TSysClassEntity(const TSysClassEntity&) = delete;
  TSysClassEntity& operator=(const TSysClassEntity&) = delete;

  // ---- descriptor
  TSysClassDesc& ClassDesc() { return classDesc_; }
  const TSysClassDesc& ClassDesc() const { return classDesc_; }
  bool Initialized() const { return initialized_; }
  std::int32_t ClassID() const override { return classDesc_.ClassID(); }
  std::int32_t LangType() const { return classDesc_.LangType(); }
  std::string_view ClassCaption() const override { return classDesc_.ClassCaption(); }
  std::string_view TableName() const override { return classDesc_.TableName(); }
  bool SelectMode() const { return classDesc_.Rec().SelectMode; }
  virtual bool Init(int langType);

  // ---- settings and state
  bool AutoSave = true;
  bool CheckOnPost = true;
  const std::string& ColumnList() const { return columnList_; }
  const std::string& ServerCondition() const { return serverCondition_; }
  const std::string& LastConditionColumn() const { return lastConditionColumn_; }
  bool ConditionsChanged() const { return conditionsChanged_; }
  const std::string& ErrorText() const { return errorText_; }
  bool PostFailed() const { return postFailed_; }
  core::DateTime SearchStart = 0;
  double SearchTimes[7] = {};
  double CallElapsed = 0;
  double LoadElapsed = 0;
  std::int32_t TotalCount = 0;
  std::int32_t PackedSize = 0;

  // ---- events of the owning screen
  EntityEvent OnBeforeInsertPost, OnBeforeEditPost, OnBeforeDeleteRecord;
  ValidatePropEvent OnValidateProp;
  BeforeSetPropTextEvent OnBeforeSetPropText;
  PropEvent OnPropChanged;
  ReferenceChosenEvent OnReferenceChosen;

  // ---- opening and querying
  virtual bool OpenClientDataSet(dataset::ClientDataSet& dataset, std::string_view sql);
  virtual bool Read(std::string_view condition, int mode);
  virtual bool Search(std::string_view columns, std::string_view where, int option, int mode,
                      std::string_view order);
  virtual bool SearchWhere(std::string_view where, std::string_view order, int option, int mode);
  virtual bool SearchColumns(std::string_view columns, std::string_view where, int option, int mode,
                             std::string_view order);
  bool SetClassData(const core::Variant& packet);

  // ---- conditions and lookups
  virtual void BuildServerCondition(std::string_view text);
  virtual std::string TranslateCondition(std::string_view text, bool withValues);
  virtual std::string ExpandFieldRefs(const TSysPropDesc& prop);
  std::string RefCondition(const TSysPropDesc& prop);
  virtual TSysPropDesc* FindProp(std::string_view name, bool searchRelated);
  bool OpenReference(dataset::ClientDataSet& dataset, const TSysPropDesc& prop, bool exact,
                     std::string_view text, std::string* code, std::string* matchColumn);
  virtual void FillPickList(const TSysPropDesc& prop, std::vector<std::string>* items,
                            std::vector<std::string>* codes);
  static std::string QuoteValue(int dataType, std::string_view text);

  // ---- values as text
  std::string DisplayText(const TSysPropDesc& prop);
  std::string FieldGetText(const dataset::Field& field, bool displayText);
  void FieldSetText(dataset::Field& field, std::string_view text);
  std::string KeyText() const;
  std::string KeyFieldNames() const;
  dataset::Field* FieldOf(const TSysPropDesc& prop) const;
  dataset::Field* NameFieldOf(const TSysPropDesc& prop) const;

  // ---- editing
  void SetPropText(TSysPropDesc& prop, std::string_view text);
  void SetValueText(const TSysPropDesc& prop, std::string_view text);
  bool ValidateProp(TSysPropDesc& prop, std::string_view text, bool interactive,
                    const std::string& oldValue);
  bool ReferenceExists(const TSysPropDesc& prop, std::string* text);
  void ApplyReference(dataset::ClientDataSet* rows, const TSysPropDesc& prop, std::string* text,
                      std::string_view typedText, std::string_view matchColumn);
  virtual bool GetDefaultValue(const TSysPropDesc& prop, std::string* text) const;
  virtual void PropChanged(TSysPropDesc& prop);
  virtual void Post();
  virtual void PostChecked(bool check);
  void Cancel();
  void Delete();
  virtual bool Save(std::string_view text);
  virtual void DataChanged() {}

  // ---- ExpressionEntity
  dataset::ClientDataSet& DataSet() const override;
  int PropCount() const override { return static_cast<int>(props_.size()); }
  const ExpressionProperty& Prop(int index) const override;
  // From the name index built with the properties when the descriptor is applied.
  const ExpressionProperty* PropByName(std::string_view name, bool orFieldName) const override;
  std::uint64_t NameGeneration() const override { return nameIndex_.Generation(); }
  bool IsMasterDetail() const override { return false; }
  const ExpressionEntity* Master() const override { return nullptr; }
  bool GetDefaultValue(const ExpressionProperty& prop, std::string* text) const override;

 protected:
  // The names of this entity's current row that `upperText` holds ("TABLE.FIELD"), with their
  // quoted values, for one ReplaceReferences pass; false when one of those values is empty.
  bool ConditionReferences(const std::string& upperText, std::vector<Reference>* refs);
  // "[FIELD]" and "[CAPTION]" of every bound property with its quoted value.
  std::vector<Reference> FieldReferences();

  virtual void DoPropChanged(TSysPropDesc& prop);
  virtual bool ValidatePropValue(TSysPropDesc& prop, std::string_view text,
                                 const std::string& oldValue);
  virtual void BeforeSetPropText(TSysPropDesc& prop, std::string& text,
                                 const std::string& oldValue);
  virtual void BeforeInsertPost();
  virtual void BeforeEditPost();
  virtual void BeforeDeleteRecord();
  virtual void ReferenceChosen(dataset::ClientDataSet& refDataset, TSysPropDesc& prop);

  // Takes the descriptor packet GetClassDesc answered: loads it, expands the system variables
  // of the conditions, fetches the expression texts and prepares the property bindings. Init
  // calls it after the server call; a test or fuzz harness calls it to set up an entity of a
  // fixed class without a server. Throws what loading the packet throws.
  void ApplyClassDesc(const core::Variant& answer);
  // The descriptor as Search and Read send it (full, or the short header).
  core::Variant SearchDescriptor();
  // The descriptor as Save and the tree save send it.
  core::Variant SaveDescriptor() const;
  // Condition translation around a server call, and its undoing.
  void TranslatePropConditions();
  void RestorePropConditions();
  // WriteErrorLog on the server at `location`; its own failure is not reported.
  static void LogError(std::string_view location, std::string_view message);
  static void ShowText(std::string_view hostText);
  // The message box of a failed save: the text after "@", or the standard text.
  static void ShowSaveError(std::string_view message);
  EntityProp* Binding(const TSysPropDesc& prop) const;
  std::string FieldText(const dataset::Field& field) const;
  std::string DisplayText(const TSysPropDesc& prop, const EntityProp* binding);

 private:
  void Bind();
  void PrePostChecks();
  void AfterDelete();
  std::string ConvertConditionValue(std::string_view value, std::string_view written);

  TSysClassDesc classDesc_;
  bool initialized_ = false;
  std::vector<std::unique_ptr<EntityProp>> props_;  // PropAt order
  std::unordered_map<const TSysPropDesc*, EntityProp*> byDesc_;
  // The expression engine's lookup by caption and field name over props_; captions and field
  // names come only from the descriptor packet, so it is built with props_ in ApplyClassDesc.
  PropNameIndex nameIndex_;
  std::string columnList_;
  std::string serverCondition_;
  std::string lastConditionColumn_;
  bool conditionsChanged_ = false;
  std::string errorText_;
  bool postFailed_ = false;
  int postDepth_ = 0;
  int deleteDepth_ = 0;
  int cancelDepth_ = 0;
};

// `text` with the names of `refs` replaced in one pass from left to right: at each character the
// first entry of `refs` whose name starts there wins. Names inside the text's own quoted
// literals stay as written (a value spliced into a literal would end it early), and inserted
// values are never scanned again, so a value can hold any name without being expanded. A blank
// separates an inserted literal from a quote right next to it, so that the two never merge.
std::string ReplaceReferences(std::string_view text, const std::vector<Reference>& refs);
// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace logquery
