// What the expression engine needs from a class entity: its data set, its class header, its
// properties with their bound fields and default texts, and its master. The entity layer
// implements these two interfaces; the engine's data items (items.h) read and write the live
// fields through them and never keep values of their own.
//
// Texts are in the host code page. Names are compared by the engine without regard to ASCII
// case, so implementations answer them as stored.
//
// Contract: the engine borrows the entity for its lifetime. Properties are the entity's own and
// live as long as it does; `BoundField` may change when the entity reopens, so it is asked for
// at every use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dataset {
class ClientDataSet;
class Field;
}  // namespace dataset

namespace logquery {

class ExpressionEntity;

class ExpressionProperty {
 public:
  virtual ~ExpressionProperty() = default;
  virtual std::string_view Caption() const = 0;
  virtual std::string_view FieldName() const = 0;
  // Whether the property is bound to a field of its entity; stays true while the entity is
  // closed.
  virtual bool IsBound() const = 0;
  // The bound field while the entity's data set is open; null otherwise.
  virtual dataset::Field* BoundField() const = 0;
  // The entity that owns the property; the bound field belongs to its data set.
  virtual const ExpressionEntity& Owner() const = 0;
};

class ExpressionEntity {
 public:
  virtual ~ExpressionEntity() = default;
  // The rows of the entity; open after Search or Read.
  virtual dataset::ClientDataSet& DataSet() const = 0;
  virtual std::int32_t ClassID() const = 0;
  virtual std::string_view ClassCaption() const = 0;
  virtual std::string_view TableName() const = 0;
  // The properties of the class, in property-number order.
  virtual int PropCount() const = 0;
  virtual const ExpressionProperty& Prop(int index) const = 0;
  // The first property whose caption equals `name` without regard to ASCII case; failing that,
  // with `orFieldName`, the first whose field name does; null when none does. Comparison as
  // core::EqualsIgnoreCase, byte by byte. This default scans the properties (twice for a name
  // that is none); an entity whose properties are fixed answers from a PropNameIndex.
  virtual const ExpressionProperty* PropByName(std::string_view name, bool orFieldName) const;
  // Non-zero while PropByName answers every name without a point as it did when the value was
  // last seen (same properties, same names); a new value whenever that may change. The engine
  // then reuses what a text's names resolved to for this entity. 0: nothing may be reused.
  virtual std::uint64_t NameGeneration() const { return 0; }
  // True for master-detail entities, whose masters are searched for "Table.Name" references.
  virtual bool IsMasterDetail() const = 0;
  // The master of a master-detail entity; null for the root and for other entities.
  virtual const ExpressionEntity* Master() const = 0;
  // The property's default text for new rows (quotes removed); false when it has none.
  virtual bool GetDefaultValue(const ExpressionProperty& prop, std::string* text) const = 0;
};

}  // namespace logquery
