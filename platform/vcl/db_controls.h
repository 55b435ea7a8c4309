// Data sources and data-aware controls over the client dataset (platform/dataset).
//
// `DataSource` is the component a form designs (`DSMaster`, `DSList`): it connects a dataset to
// its controls, can be disabled (its controls then hear nothing), and tells its own handlers of
// data changes (scrolls, record and dataset changes) and state changes (open, close, edit,
// insert, browse).
//
// `DBEdit` and `DBMemo` show one field of the current record and follow the dataset: every
// scroll, record change, state change or reload puts the field's text in the control (the
// display text while browsing, the edit text while editing; empty with no field or no record).
// A person typing into one puts the dataset into edit state and writes the field through its
// text (the field's own conversion, or its set-text handler); a value the field refuses raises
// the dataset's error, as the platform does. Read-only controls, read-only fields and controls
// without a field refuse typing.
//
// A control drops its data source when the source is destroyed; a data source drops its dataset
// when the dataset is destroyed (platform/dataset).
//
// Thread safety: none; user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dataset/client_dataset.h"
#include "platform/vcl/component.h"
#include "platform/vcl/std_controls.h"

namespace vcl {

class DataSource : public Component {
 public:
  explicit DataSource(Component* owner = nullptr);
  ~DataSource() override;

  dataset::ClientDataSet* DataSet() const { return source_.DataSet(); }
  void SetDataSet(dataset::ClientDataSet* dataSet) { source_.SetDataSet(dataSet); }
  bool Enabled() const { return source_.Enabled(); }
  void SetEnabled(bool v) { source_.SetEnabled(v); }
  // The dataset's state; inactive without an open dataset.
  dataset::DataSetState State() const;

  // `field` is set when one field of the record changed.
  std::function<void(DataSource&, const dataset::Field* field)> onDataChange;
  std::function<void(DataSource&)> onStateChange;

  // For data-aware controls (borrowed links; remove before destroying).
  void AddLink(dataset::DataLink* link) { source_.AddLink(link); }
  void RemoveLink(dataset::DataLink* link) { source_.RemoveLink(link); }

 private:
  dataset::DataSource source_;
};

// The link of a data-aware control to one field; shared by the field controls.
class FieldDataLink : public dataset::DataLink {
 public:
  // `changed` is called whenever the control must show the field again.
  explicit FieldDataLink(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~FieldDataLink() override;
  FieldDataLink(const FieldDataLink&) = delete;
  FieldDataLink& operator=(const FieldDataLink&) = delete;

  DataSource* Source() const { return source_; }
  void SetSource(DataSource* source);
  // Leaves the source without telling the control (the control is going).
  void Detach();
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string_view name);
  // The field in the open dataset; nullptr when there is none.
  dataset::Field* GetField() const;
  // The text to show now (see the header comment).
  std::string FieldText() const;
  // Whether the field may be written (open dataset, a current record or edit state, the field
  // not read-only).
  bool CanModify() const;
  // Puts the dataset into edit state when it browses; writes the text into the field.
  void WriteText(std::string_view text);

  void DataEvent(dataset::DataEvent event, const dataset::Field* field) override;

 private:
  DataSource* source_ = nullptr;
  std::string fieldName_;
  std::function<void()> changed_;
};

class DBEdit : public Edit {
 public:
  explicit DBEdit(Component* owner = nullptr);
  ~DBEdit() override;

  DataSource* GetDataSource() const { return link_.Source(); }
  void SetDataSource(DataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string_view name) { link_.SetFieldName(name); }
  dataset::Field* GetField() const { return link_.GetField(); }

  bool UserType(std::string_view text) override;

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  void Show();
  FieldDataLink link_;
};

class DBMemo : public Memo {
 public:
  explicit DBMemo(Component* owner = nullptr);
  ~DBMemo() override;

  DataSource* GetDataSource() const { return link_.Source(); }
  void SetDataSource(DataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string_view name) { link_.SetFieldName(name); }
  dataset::Field* GetField() const { return link_.GetField(); }

  bool UserType(std::string_view text) override;

 protected:
  void Notification(Component* component, Operation operation) override;

 private:
  void Show();
  FieldDataLink link_;
};

}  // namespace vcl
