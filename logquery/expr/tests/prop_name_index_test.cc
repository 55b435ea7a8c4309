// The property name index against the scanning lookup it replaces: the same property for every
// name, under the engine's case rule (ASCII letters only, byte by byte, trail bytes included),
// with the first of several equal names kept and captions taking precedence over field names.
#include "logquery/expr/prop_name_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/expr/entity_access.h"
#include "logquery/expr/expression.h"
#include "platform/dataset/client_dataset.h"

namespace logquery {
namespace {

// Properties with raw byte names (no code page conversion), for names no text editor shows.
class RawProp : public ExpressionProperty {
 public:
  RawProp(const ExpressionEntity* owner, std::string caption, std::string fieldName)
      : owner_(owner), caption_(std::move(caption)), fieldName_(std::move(fieldName)) {}
  std::string_view Caption() const override { return caption_; }
  std::string_view FieldName() const override { return fieldName_; }
  bool IsBound() const override { return true; }
  dataset::Field* BoundField() const override {
    return owner_->DataSet().Active() ? owner_->DataSet().FindField(fieldName_) : nullptr;
  }
  const ExpressionEntity& Owner() const override { return *owner_; }

 private:
  const ExpressionEntity* owner_;
  std::string caption_, fieldName_;
};

// An entity whose PropByName answers from a PropNameIndex, as a class entity's does.
class IndexedEntity : public ExpressionEntity {
 public:
  void Add(std::string caption, std::string fieldName) {
    props_.push_back(std::make_unique<RawProp>(this, std::move(caption), std::move(fieldName)));
  }
  void BuildIndex() { index_.Build(*this); }
  const PropNameIndex& Index() const { return index_; }

  dataset::ClientDataSet& DataSet() const override { return dataSet_; }
  std::int32_t ClassID() const override { return 7; }
  std::string_view ClassCaption() const override { return "Raw"; }
  std::string_view TableName() const override { return "TRaw"; }
  int PropCount() const override { return static_cast<int>(props_.size()); }
  const ExpressionProperty& Prop(int index) const override {
    return *props_[static_cast<std::size_t>(index)];
  }
  const ExpressionProperty* PropByName(std::string_view name, bool orFieldName) const override {
    const int found = index_.Find(name, orFieldName);
    return found < 0 ? nullptr : props_[static_cast<std::size_t>(found)].get();
  }
  std::uint64_t NameGeneration() const override { return index_.Generation(); }
  bool IsMasterDetail() const override { return false; }
  const ExpressionEntity* Master() const override { return nullptr; }
  bool GetDefaultValue(const ExpressionProperty&, std::string*) const override { return false; }

 private:
  mutable dataset::ClientDataSet dataSet_;
  std::vector<std::unique_ptr<RawProp>> props_;
  PropNameIndex index_;
};

// "\xB0\x41" and "\xB0\x61" are two different GBK characters whose trail bytes are the ASCII
// letters A and a (lead bytes from 0xA0 up are name bytes to the tokenizer); "\xC4" and "\xE4" are
// A and a with diaeresis in code page 1252.
void AddSampleProps(IndexedEntity& entity) {
  entity.Add("Code", "BillCode");      // 0
  entity.Add("code", "Other");         // 1: same caption in another case: 0 keeps it
  entity.Add("Qty", "Code");           // 2: a field name equal to caption 0
  entity.Add("Amount", "QTY");         // 3: a field name equal to caption 2 in another case
  entity.Add("\xB0\x41", "Gbk1");      // 4
  entity.Add("\xB0\x61", "Gbk2");      // 5: equal to 4 under the byte-wise fold
  entity.Add("\xC4X", "Latin1");       // 6
  entity.Add("\xE4X", "Latin2");       // 7: not equal to 6: only ASCII letters fold
  entity.Add("", "Blank");             // 8: no caption
  entity.Add("Dup", "Dup");            // 9
  entity.Add("Only", "fieldonly");     // 10
  entity.Add("Tail", "fieldOnly");     // 11: same field name as 10 in another case
  entity.Add("Lower\xFFz", "Mixed");   // 12: a 0xFF byte between letters
  entity.Add("LOWER\xFFZ", "Mixed2");  // 13: equal to 12
}

TEST(PropNameIndexTest, AnswersWhatTheScanAnswers) {
  IndexedEntity entity;
  AddSampleProps(entity);
  entity.BuildIndex();
  struct Case {
    std::string name;
    int withFields;  // expected position, orFieldName = true; -1: none
    int captionsOnly;
  };
  const Case cases[] = {
      {"Code", 0, 0},
      {"CODE", 0, 0},
      {"cOdE", 0, 0},
      {"qty", 2, 2},  // a caption before the field name "QTY" of 3
      {"BillCode", 0, -1},
      {"billcode", 0, -1},
      {"OTHER", 1, -1},
      {"\xB0\x41", 4, 4},
      {"\xB0\x61", 4, 4},  // folds onto the first, as the byte-wise comparison always did
      {"\xC4X", 6, 6},
      {"\xC4x", 6, 6},
      {"\xE4X", 7, 7},  // 0xE4 is not folded onto 0xC4
      {"\xE4x", 7, 7},
      {"gbk2", 5, -1},
      {"", 8, 8},
      {"dup", 9, 9},
      {"FIELDONLY", 10, -1},  // the first of two field names
      {"lower\xFFZ", 12, 12},
      {"Lower\xFEz", -1, -1},
      {"Cod", -1, -1},
      {"Codes", -1, -1},
      {"IIF", -1, -1},
      {"Xyz", -1, -1},           // a length some name has, a first byte none has
      {"CodeCodeCode", -1, -1},  // a first byte some name has, a length none has
      {"dUP", 9, 9},
      {std::string("Co\0de", 5), -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entity.Index().Find(c.name, true), c.withFields) << c.name;
    EXPECT_EQ(entity.Index().Find(c.name, false), c.captionsOnly) << c.name;
    // The entity interface's own scan is the reference.
    for (const bool fields : {true, false}) {
      const ExpressionProperty* scanned = entity.ExpressionEntity::PropByName(c.name, fields);
      EXPECT_EQ(entity.PropByName(c.name, fields), scanned) << c.name << " " << fields;
    }
  }
}

// Every name of every property, in upper, lower and its own case, against the scan.
TEST(PropNameIndexTest, EveryCaseVariantOfEveryNameAgreesWithTheScan) {
  IndexedEntity entity;
  AddSampleProps(entity);
  entity.BuildIndex();
  auto variants = [](std::string_view name) {
    std::string upper(name), lower(name);
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return std::vector<std::string>{std::string(name), upper, lower};
  };
  int checked = 0;
  for (int i = 0; i < entity.PropCount(); ++i) {
    for (std::string_view name : {entity.Prop(i).Caption(), entity.Prop(i).FieldName()}) {
      for (const std::string& variant : variants(name)) {
        for (const bool fields : {true, false}) {
          const ExpressionProperty* scanned = entity.ExpressionEntity::PropByName(variant, fields);
          EXPECT_EQ(entity.PropByName(variant, fields), scanned) << variant << " " << fields;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 14 * 2 * 3 * 2);
}

// Names of 63 bytes and more share one length class: a long name is told from another by the
// full comparison.
TEST(PropNameIndexTest, LongNamesAreComparedInFull) {
  IndexedEntity entity;
  const std::string longCaption = "L" + std::string(80, 'x');
  entity.Add(longCaption, "Short");
  entity.Add("Lx", "L" + std::string(62, 'y'));
  entity.BuildIndex();
  EXPECT_EQ(entity.Index().Find("l" + std::string(80, 'X'), false), 0);
  EXPECT_EQ(entity.Index().Find("L" + std::string(70, 'x'), true), -1);
  EXPECT_EQ(entity.Index().Find("L" + std::string(62, 'Y'), true), 1);
  EXPECT_EQ(entity.Index().Find("L" + std::string(62, 'Y'), false), -1);
  EXPECT_EQ(entity.Index().Find("lX", false), 1);
  EXPECT_EQ(entity.Index().Find("Lxx", true), -1);
}

TEST(PropNameIndexTest, RebuildingReplacesAndClearForgets) {
  IndexedEntity entity;
  entity.Add("First", "F1");
  entity.BuildIndex();
  EXPECT_EQ(entity.Index().Find("FIRST", true), 0);
  EXPECT_EQ(entity.Index().NameCount(), 2u);
  entity.Add("Second", "first");  // a field name equal to caption 0: that caption still wins
  entity.BuildIndex();
  EXPECT_EQ(entity.Index().Find("second", true), 1);
  EXPECT_EQ(entity.Index().Find("first", true), 0);
  EXPECT_EQ(entity.Index().NameCount(), 3u);
  PropNameIndex copy = entity.Index();
  copy.Clear();
  EXPECT_EQ(copy.Find("First", true), -1);
  EXPECT_EQ(copy.NameCount(), 0u);
}

// Many properties: the table grows past its first size and every name is still found where
// the scan finds it.
TEST(PropNameIndexTest, LargeClassesKeepEveryName) {
  IndexedEntity entity;
  for (int i = 0; i < 300; ++i) {
    entity.Add("Caption" + std::to_string(i), "F" + std::to_string(i % 250));
  }
  entity.BuildIndex();
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(entity.Index().Find("CAPTION" + std::to_string(i), false), i);
    EXPECT_EQ(entity.Index().Find("f" + std::to_string(i), true), i < 250 ? i : -1);
  }
}

// The engine resolves names through the entity's index: a name in any case reads the property
// the scan would, and a name that is no property still reaches the functions.
TEST(PropNameIndexTest, EngineResolvesThroughTheIndex) {
  IndexedEntity entity;
  entity.Add("Code", "BillCode");
  entity.Add("code", "Qty");
  entity.Add("\xB0\x41", "Gbk");
  entity.BuildIndex();
  entity.DataSet().CreateDataSet({{"BillCode", dataset::FieldType::kString, 10},
                                  {"Qty", dataset::FieldType::kInteger},
                                  {"Gbk", dataset::FieldType::kInteger}});
  entity.DataSet().Append();
  entity.DataSet().FieldByName("BillCode").SetValue(core::Variant("B7"));
  entity.DataSet().FieldByName("Qty").SetValue(core::Variant(3));
  entity.DataSet().FieldByName("Gbk").SetValue(core::Variant(9));
  entity.DataSet().Post();
  TSysExpression engine;
  engine.AttachEntity(&entity);
  EXPECT_EQ(engine.Evaluate("CODE"), core::Variant("B7"));  // the first "code" caption
  EXPECT_EQ(engine.Evaluate("qty * 2"), core::Variant(6LL));
  EXPECT_EQ(engine.Evaluate("\xB0\x61 + 1"), core::Variant(10LL));
  EXPECT_EQ(engine.Evaluate("IIF(QTY > 2, \"big\", \"small\")"), core::Variant("big"));
  EXPECT_EQ(engine.Evaluate("TRaw.code"), core::Variant("B7"));
  core::Variant value;
  EXPECT_FALSE(engine.TryEvaluate("TRaw.Qty", &value, false));  // captions only after a prefix
  EXPECT_FALSE(engine.TryEvaluate("Nothing", &value, false));
}

// One row: BillCode "B7", Qty 3.
void FillRow(IndexedEntity& entity) {
  entity.DataSet().CreateDataSet(
      {{"BillCode", dataset::FieldType::kString, 10}, {"Qty", dataset::FieldType::kInteger}});
  entity.DataSet().Append();
  entity.DataSet().FieldByName("BillCode").SetValue(core::Variant("B7"));
  entity.DataSet().FieldByName("Qty").SetValue(core::Variant(3));
  entity.DataSet().Post();
}

// What a text gives on a fresh engine over `entity`: the value's text, or "error".
std::string OnFreshEngine(const IndexedEntity& entity, std::string_view text) {
  TSysExpression engine;
  engine.AttachEntity(&entity);
  core::Variant value;
  if (!engine.TryEvaluate(text, &value, false)) return "error";
  return value.ToByteString();
}

// Engines that run the same text one after another reuse what its names resolved to, but only
// for the same entity with the same names: a property named like a function takes precedence
// as soon as the entity has one, and the answers follow the entity back and forth.
TEST(PropNameIndexTest, NamesResolveAfreshWhenTheEntityOrItsNamesChange) {
  IndexedEntity plain, shadowing;
  plain.Add("Code", "BillCode");
  plain.Add("Quantity", "Qty");
  plain.BuildIndex();
  FillRow(plain);
  shadowing.Add("Code", "BillCode");
  shadowing.Add("IIF", "Qty");  // a property named like the function
  shadowing.BuildIndex();
  FillRow(shadowing);
  constexpr std::string_view kText = "IIF(QTY > 2, CODE, \"small\")";
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(OnFreshEngine(plain, kText), "B7") << round;
    EXPECT_EQ(OnFreshEngine(plain, kText), "B7") << round;
    // IIF reads the property (3); the "(" after it leaves the text unfinished.
    EXPECT_EQ(OnFreshEngine(shadowing, kText), "error") << round;
    EXPECT_EQ(OnFreshEngine(shadowing, "IIF + 1"), "4") << round;
  }
  EXPECT_EQ(OnFreshEngine(plain, "IIF + 1"), "error");
  // The plain entity gains the same property: once its index is built again, IIF is that.
  plain.Add("IIF", "Qty");
  plain.BuildIndex();
  EXPECT_EQ(OnFreshEngine(plain, kText), "error");
  EXPECT_EQ(OnFreshEngine(plain, "IIF + 1"), "4");
}

}  // namespace
}  // namespace logquery
