// Data sources and the data-aware edit and memo.
#include "platform/vcl/db_controls.h"

#include "platform/vcl/forms.h"

namespace vcl {

// ---- DataSource

DataSource::DataSource(Component* owner) : Component(owner) {
  // The inner source's callbacks forward to this component's handlers. The handlers are looked up
  // at call time, so handlers assigned later still take effect.
  source_.SetOnDataChange([this](dataset::DataSource&, const dataset::Field* field) {
    if (onDataChange) onDataChange(*this, field);
  });
  source_.SetOnStateChange([this](dataset::DataSource&) {
    if (onStateChange) onStateChange(*this);
  });
}

DataSource::~DataSource() {
  // The controls detach their links while the source still exists.
  SendFreeNotifications();
  // Handlers of a half-destroyed component must not run.
  source_.SetOnDataChange(nullptr);
  source_.SetOnStateChange(nullptr);
}

dataset::DataSetState DataSource::State() const {
  const dataset::ClientDataSet* data = DataSet();
  // A source without a dataset reports kInactive.
  return data != nullptr ? data->State() : dataset::DataSetState::kInactive;
}

// ---- FieldDataLink

FieldDataLink::~FieldDataLink() { Detach(); }

void FieldDataLink::Detach() {
  // Unlike SetSource, Detach does not call changed_, so a control that is being destroyed is not
  // asked to redisplay.
  if (source_ != nullptr) source_->RemoveLink(this);
  source_ = nullptr;
}

void FieldDataLink::SetSource(DataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) source_->RemoveLink(this);
  source_ = source;
  if (source_ != nullptr) source_->AddLink(this);
  // changed_ runs after the switch, so the control shows the field from the new source. With
  // nullptr that means empty text.
  if (changed_) changed_();
}

void FieldDataLink::SetFieldName(std::string_view name) {
  fieldName_ = std::string(name);
  // The redisplay happens even when the name is unchanged.
  if (changed_) changed_();
}

dataset::Field* FieldDataLink::GetField() const {
  // Answers nullptr when there is no source or field name, no dataset, or the dataset is closed.
  // FindField may also answer nullptr.
  if (source_ == nullptr || fieldName_.empty()) return nullptr;
  const dataset::ClientDataSet* data = source_->DataSet();
  if (data == nullptr || !data->Active()) return nullptr;
  return data->FindField(fieldName_);
}

std::string FieldDataLink::FieldText() const {
  const dataset::Field* field = GetField();
  if (field == nullptr) return {};
  const dataset::ClientDataSet& data = field->DataSet();
  const dataset::DataSetState state = data.State();
  const bool editing =
      state == dataset::DataSetState::kEdit || state == dataset::DataSetState::kInsert;
  // A browsed dataset with no records shows empty text. In edit or insert state the record's text
  // is shown even then.
  if (!editing && data.IsEmpty()) return {};
  return editing ? field->Text() : field->DisplayText();
}

bool FieldDataLink::CanModify() const {
  const dataset::Field* field = GetField();
  // source_ is only dereferenced once a field was found, and finding one requires a source. A
  // disabled source refuses writing.
  return field != nullptr && !field->ReadOnly() && source_->Enabled();
}

void FieldDataLink::WriteText(std::string_view text) {
  dataset::Field* field = GetField();
  if (field == nullptr) return;
  dataset::ClientDataSet& data = field->DataSet();
  // The dataset enters edit state only from browse. In edit or insert state the text is written
  // straight into the field.
  if (data.State() == dataset::DataSetState::kBrowse) data.Edit();
  field->SetText(text);
}

void FieldDataLink::DataEvent(dataset::DataEvent event, const dataset::Field* field) {
  // A change of another field of the record leaves this one as it is.
  if (event == dataset::DataEvent::kRecordChange && field != nullptr && field != GetField()) {
    return;
  }
  if (changed_) changed_();
}

// ---- DBEdit

DBEdit::DBEdit(Component* owner) : Edit(owner), link_([this] { Show(); }) {}

// The link leaves the source here, before the Edit part is destroyed. ~FieldDataLink then finds no
// source left to leave.
DBEdit::~DBEdit() { link_.Detach(); }

void DBEdit::SetDataSource(DataSource* source) {
  // The free-notification pair follows the source, so destroying the source reaches Notification,
  // which clears the link.
  if (link_.Source() != nullptr) RemoveFreeNotification(link_.Source());
  link_.SetSource(source);
  if (source != nullptr) FreeNotification(source);
}

void DBEdit::Show() {
  // No redisplay during teardown, when the Edit part may already be going.
  if (Destroying()) return;
  Edit::SetText(link_.FieldText());
}

bool DBEdit::UserType(std::string_view text) {
  if (ReadOnly() || !link_.CanModify() || !CanFocus()) return false;
  // Focus moves to the control before the write. Show then rereads the field, so the control shows
  // the field's own conversion of the typed text.
  if (Form* form = ParentForm()) form->SetActiveControl(this);
  link_.WriteText(text);
  Show();
  return true;
}

void DBEdit::Notification(Component* component, Operation operation) {
  Edit::Notification(component, operation);
  // The source is still whole at this point, because ~DataSource sends its notifications first.
  // SetSource(nullptr) removes the link and redisplays empty text.
  if (operation == Operation::kRemove && component == link_.Source()) link_.SetSource(nullptr);
}

// ---- DBMemo

DBMemo::DBMemo(Component* owner) : Memo(owner), link_([this] { Show(); }) {}

DBMemo::~DBMemo() { link_.Detach(); }

void DBMemo::SetDataSource(DataSource* source) {
  // As in DBEdit, the free-notification pair follows the source.
  if (link_.Source() != nullptr) RemoveFreeNotification(link_.Source());
  link_.SetSource(source);
  if (source != nullptr) FreeNotification(source);
}

void DBMemo::Show() {
  // No redisplay during teardown.
  if (Destroying()) return;
  Memo::SetText(link_.FieldText());
}

bool DBMemo::UserType(std::string_view text) {
  if (ReadOnly() || !link_.CanModify() || !CanFocus()) return false;
  if (Form* form = ParentForm()) form->SetActiveControl(this);
  // The field gets the memo's own text: lines joined with CR LF, whatever breaks were typed.
  Memo::SetText(text);
  // What is written is Memo::Text() after the memo's own conversion, not the raw text that was
  // typed.
  link_.WriteText(Memo::Text());
  Show();
  return true;
}

void DBMemo::Notification(Component* component, Operation operation) {
  Memo::Notification(component, operation);
  // The destruction of the source clears the link and empties the memo.
  if (operation == Operation::kRemove && component == link_.Source()) link_.SetSource(nullptr);
}

}  // namespace vcl
