// A small implementation of the entity interface over a client data set, for the tests of the
// engine's class-entity items: properties by caption and field name, a default text each, an
// optional master.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/expr/entity_access.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"

namespace logquery::testing {

// Declared ahead because TestProp keeps a TestEntity pointer; BoundField and Owner are defined
// after TestEntity for the same reason.
class TestEntity;

class TestProp : public ExpressionProperty {
 public:
  TestProp(const TestEntity* owner, std::string caption, std::string fieldName, bool bound)
      : owner_(owner),
        caption_(std::move(caption)),
        fieldName_(std::move(fieldName)),
        bound_(bound) {}
  std::string_view Caption() const override { return caption_; }
  std::string_view FieldName() const override { return fieldName_; }
  bool IsBound() const override { return bound_; }
  dataset::Field* BoundField() const override;
  const ExpressionEntity& Owner() const override;

  // Read by GetDefaultValue; an empty text counts as no default.
  std::string defaultText;

 private:
  const TestEntity* owner_;
  std::string caption_, fieldName_;
  bool bound_;
};

class TestEntity : public ExpressionEntity {
 public:
  // The class caption is converted from UTF-8 to the host code page; the table name is kept as
  // given.
  TestEntity(std::int32_t classId, std::string caption, std::string table)
      : classId_(classId), caption_(core::Utf8ToHost(caption)), table_(std::move(table)) {}

  // Captions are given in UTF-8 and stored converted; field names are stored as given. The
  // returned reference stays valid as more properties are added, since each lives in its own
  // allocation.
  TestProp& AddProp(std::string_view utf8Caption, std::string fieldName, bool bound = true) {
    props_.push_back(std::make_unique<TestProp>(this, core::Utf8ToHost(utf8Caption),
                                                std::move(fieldName), bound));
    return *props_.back();
  }
  // Compares the converted caption exactly, case included, returns the first match, and throws
  // when none matches.
  TestProp& PropNamed(std::string_view utf8Caption) {
    for (auto& prop : props_) {
      if (prop->Caption() == core::Utf8ToHost(utf8Caption)) return *prop;
    }
    throw std::logic_error("no such test property");
  }
  // Marks the entity as master-detail even when `master` is null.
  void SetMaster(const TestEntity* master) {
    masterDetail_ = true;
    master_ = master;
  }

  dataset::ClientDataSet& DataSet() const override { return dataSet_; }
  std::int32_t ClassID() const override { return classId_; }
  void SetClassID(std::int32_t classId) { classId_ = classId; }
  std::string_view ClassCaption() const override { return caption_; }
  std::string_view TableName() const override { return table_; }
  int PropCount() const override { return static_cast<int>(props_.size()); }
  const ExpressionProperty& Prop(int index) const override {
    return *props_[static_cast<std::size_t>(index)];
  }
  bool IsMasterDetail() const override { return masterDetail_; }
  const ExpressionEntity* Master() const override { return master_; }
  // Reports a default only when the property's defaultText is non-empty.
  bool GetDefaultValue(const ExpressionProperty& prop, std::string* text) const override {
    *text = static_cast<const TestProp&>(prop).defaultText;
    return !text->empty();
  }

 private:
  // Mutable so that the const DataSet() can hand out a modifiable data set.
  mutable dataset::ClientDataSet dataSet_;
  std::int32_t classId_;
  std::string caption_, table_;
  std::vector<std::unique_ptr<TestProp>> props_;
  bool masterDetail_ = false;
  const TestEntity* master_ = nullptr;
};

// Null for an unbound property or a closed data set; otherwise the field found by field name,
// which may also be null.
inline dataset::Field* TestProp::BoundField() const {
  if (!bound_ || !owner_->DataSet().Active()) return nullptr;
  return owner_->DataSet().FindField(fieldName_);
}
inline const ExpressionEntity& TestProp::Owner() const { return *owner_; }

}  // namespace logquery::testing
