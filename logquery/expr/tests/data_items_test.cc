// Data items: a plain client data set and class entities (through a small implementation of the
// entity interface over client data sets), open, closed and empty, inside and outside a skipped
// IIF branch; reads, defaults, writes and name resolution through masters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logquery/expr/entity_access.h"
#include "logquery/expr/expression.h"
#include "logquery/expr/items.h"
#include "logquery/expr/tests/expr_fixture.h"
#include "logquery/expr/tests/test_entity.h"
#include "platform/dataset/client_dataset.h"

namespace logquery::testing {
namespace {

using core::Variant;
using dataset::ClientDataSet;
using dataset::FieldDesc;
using dataset::FieldType;

// The fields both kinds of tests use, one of each field group.
std::vector<FieldDesc> SampleFields() {
  return {
      {"NAME", FieldType::kString, 20}, {"QTY", FieldType::kInteger},
      {"FLAG", FieldType::kBoolean},    {"AMT", FieldType::kCurrency},
      {"PRICE", FieldType::kFloat},     {"D", FieldType::kDate},
      {"T", FieldType::kTime},          {"S", FieldType::kDateTime},
      {"DT", FieldType::kString, 10},   {"RO", FieldType::kInteger, 0, true},
      {"BLOB", FieldType::kBlob},
  };
}

// Opens the data set with the sample fields and, unless `empty`, one row whose fields are all
// null when `nulls`, else filled.
void Fill(ClientDataSet& dataSet, bool empty, bool nulls) {
  dataSet.CreateDataSet(SampleFields());
  if (empty) return;
  dataSet.Append();
  if (!nulls) {
    dataSet.FieldByName("NAME").SetValue(Variant("abc"));
    dataSet.FieldByName("QTY").SetValue(Variant(7));
    dataSet.FieldByName("FLAG").SetValue(Variant(true));
    dataSet.FieldByName("AMT").SetValue(Variant(core::Currency{125000}));
    dataSet.FieldByName("PRICE").SetValue(Variant(2.5));
    dataSet.FieldByName("D").SetValue(Variant::FromDate(Day(2024, 1, 2)));
    dataSet.FieldByName("DT").SetValue(Variant("dt"));
  }
  dataSet.Post();
}

struct ReadCase {
  const char* text;
  Variant expected;
};

void ExpectReads(ExprTest& test, const std::vector<ReadCase>& cases,
                 const std::function<Outcome(const char*)>& run) {
  (void)test;
  for (const ReadCase& c : cases) {
    const Outcome outcome = run(c.text);
    EXPECT_EQ(outcome.error, "") << c.text;
    EXPECT_EQ(outcome.value, c.expected) << c.text << ": " << outcome;
    EXPECT_EQ(outcome.value.VarType(), c.expected.VarType()) << c.text;
  }
}

// ---- plain data set ---------------------------------------------------------------------------

class DataSetItemTest : public ExprTest {
 protected:
  TDataSetItem& Item() { return *engine_->DefaultItem(); }
  ClientDataSet dataSet_;
};

TEST_F(DataSetItemTest, OnlyAnOpenDataSetIsAdded) {
  engine_->AddDataSet(nullptr);
  engine_->AddDataSet(&dataSet_, "ds");  // closed
  EXPECT_EQ(engine_->Items().size(), 20u);
  EXPECT_EQ(engine_->DefaultItem(), nullptr);
  Fill(dataSet_, false, false);
  engine_->AddDataSet(&dataSet_, "ds");
  ASSERT_EQ(engine_->Items().size(), 21u);
  EXPECT_EQ(engine_->DefaultItem(), engine_->Items()[20].get());
  EXPECT_EQ(Item().ItemName(), "DataSet");
  EXPECT_EQ(Item().ItemKind(), kItemData);
  EXPECT_EQ(Item().ListIndex(), 20);
  // References are upper-cased, so the item's own name never matches.
  EXPECT_EQ(Error("DataSet"), "没有定义变量[DataSet]!!");
}

TEST_F(DataSetItemTest, ReadsTheLiveRow) {
  Fill(dataSet_, false, false);
  engine_->AddDataSet(&dataSet_, "ds");
  ExpectReads(*this,
              {
                  {"NAME", Variant("abc")},
                  {"name + \"!\"", Variant("abc!")},  // field names without regard to case
                  {"QTY * 2", Variant(14LL)},
                  {"FLAG", Variant(true)},
                  {"AMT", Variant(core::Currency{125000})},
                  {"PRICE / 2", Variant(1.25)},
                  {"D", Variant::FromDate(Day(2024, 1, 2))},
                  {"IIF(QTY > 5, \"many\", \"few\")", Variant("many")},
              },
              [this](const char* t) { return Run(t); });
  dataSet_.Edit();
  dataSet_.FieldByName("QTY").SetValue(Variant(3));
  EXPECT_EQ(Value("IIF(QTY > 5, \"many\", \"few\")"), Variant("few"));  // the edit buffer
}

TEST_F(DataSetItemTest, NullFieldsReadAsTheirGroupDefault) {
  Fill(dataSet_, false, true);
  engine_->AddDataSet(&dataSet_, "ds");
  ExpectReads(*this,
              {
                  {"NAME", Variant("")},
                  {"QTY", Variant(0)},
                  {"FLAG", Variant(false)},
                  {"AMT", Variant(core::Currency{0})},
                  {"PRICE", Variant(core::Currency{0})},
                  {"D", Variant::FromDate(FixedDay())},
                  {"T", Variant::FromDate(FixedTimeOfDay())},
                  {"S", Variant::FromDate(FixedNow())},
                  {"BLOB", Variant::Null()},
              },
              [this](const char* t) { return Run(t); });
}

TEST_F(DataSetItemTest, EmptyDataSet) {
  Fill(dataSet_, true, false);
  engine_->AddDataSet(&dataSet_, "ds");
  EXPECT_EQ(Error("QTY"), "数据对象\"ds\"没有数据!!");
  EXPECT_EQ(Value("IIF(1 > 2, QTY, 5)"), Variant(5LL));
  // While skipping, the defaults for a data set without rows.
  engine_->SetSkipMode(true);
  struct Case {
    const char* field;
    Variant expected;
  };
  const Case cases[] = {
      {"NAME", Variant("")},
      {"QTY", Variant(0)},
      {"FLAG", Variant(false)},
      {"AMT", Variant(core::Currency{0})},
      {"D", Variant::FromDate(FixedDay())},
      {"T", Variant::FromDate(FixedDay())},  // today's date, not the time
      {"S", Variant::FromDate(FixedDay())},
      {"BLOB", Variant::Null()},
      {"NOPE", Variant(0)},  // no such field: 0 while skipping
  };
  for (const Case& c : cases) {
    Variant value("unset");
    Item().GetFieldValue(c.field, &value);
    EXPECT_EQ(value, c.expected) << c.field;
    EXPECT_EQ(value.VarType(), c.expected.VarType()) << c.field;
  }
  engine_->SetSkipMode(false);
  EXPECT_FALSE(engine_->ExecuteAssignments("QTY = 1", false));
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "数据对象\"ds\"没有数据!!");
}

TEST_F(DataSetItemTest, ClosedDataSetReportsNotOpenEvenWhileSkipping) {
  Fill(dataSet_, false, false);
  engine_->AddDataSet(&dataSet_, "ds");
  dataSet_.Close();
  EXPECT_EQ(Error("QTY"), "数据对象\"ds\"没有打开!!");
  EXPECT_EQ(Error("IIF(1 > 2, QTY, 5)"), "数据对象\"ds\"没有打开!!");
  EXPECT_FALSE(engine_->ExecuteAssignments("QTY = 1", false));
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "数据对象\"ds\"没有打开!!");
}

TEST_F(DataSetItemTest, UnknownFields) {
  Fill(dataSet_, false, false);
  engine_->AddDataSet(&dataSet_, "ds");
  EXPECT_EQ(Error("NOPE"), "没有定义变量[NOPE]!!");
  // In a discarded branch a qualified name is not looked up, except as the branch's first
  // token, which is read before IIF turns skipping on.
  EXPECT_EQ(Value("IIF(1 > 2, 1 + X.Y, 5)"), Variant(5LL));
  EXPECT_EQ(Value("IIF(1 < 2, 5, 1 + X.Y)"), Variant(5LL));
  EXPECT_EQ(Error("IIF(1 > 2, X.Y, 5)"), "没有定义变量[X.Y]!!");
  Variant value;
  EXPECT_THROW(Item().GetFieldValue("NOPE", &value), TExpErr);
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "没有名称为[NOPE]数据的字段!!");
  engine_->SetSkipMode(true);
  EXPECT_THROW(Item().SetFieldValue("NOPE", Variant(1)), TExpErr);  // also while skipping
}

TEST_F(DataSetItemTest, AssignmentsWriteTheLiveFields) {
  Fill(dataSet_, false, false);
  engine_->AddDataSet(&dataSet_, "ds");
  ASSERT_TRUE(dataSet_.FieldByName("RO").ReadOnly());
  EXPECT_TRUE(engine_->ExecuteAssignments("QTY = QTY + 1, NAME = \"xy\", RO = 4", false))
      << core::HostToUtf8(engine_->LastError());
  EXPECT_EQ(dataSet_.State(), dataset::DataSetState::kEdit);
  EXPECT_EQ(dataSet_.FieldByName("QTY").Value(), Variant(8));
  EXPECT_EQ(dataSet_.FieldByName("NAME").Value(), Variant("xy"));
  EXPECT_EQ(dataSet_.FieldByName("RO").Value(), Variant(4));
  EXPECT_FALSE(dataSet_.FieldByName("RO").ReadOnly());  // cleared and left cleared
  // A value the field refuses is swallowed; the list goes on.
  EXPECT_TRUE(engine_->ExecuteAssignments("QTY = \"abc\", NAME = \"z\"", false));
  EXPECT_EQ(dataSet_.FieldByName("QTY").Value(), Variant(8));
  EXPECT_EQ(dataSet_.FieldByName("NAME").Value(), Variant("z"));
  // Nothing is written while skipping.
  engine_->SetSkipMode(true);
  Item().SetFieldValue("QTY", Variant(99));
  EXPECT_EQ(dataSet_.FieldByName("QTY").Value(), Variant(8));
}

// ---- class entities ---------------------------------------------------------------------------

// A log entity (class 1017) under a user master (2002) under a department root (7).
class DataObjItemTest : public ExprTest {
 protected:
  DataObjItemTest() {
    log_.AddProp("用户", "NAME");
    log_.AddProp("数量", "QTY");
    log_.AddProp("是否", "FLAG");
    log_.AddProp("金额", "AMT");
    log_.AddProp("日期", "D");
    log_.AddProp("时间", "T");
    log_.AddProp("时刻", "S");
    log_.AddProp("DATE", "DT");  // a property named like a function
    log_.AddProp("备注", "NOTE", false);
    user_.AddProp("名称", "NAME");
    user_.AddProp("编号", "QTY");
    dept_.AddProp("部门名", "NAME");
    log_.SetMaster(&user_);
    user_.SetMaster(&dept_);
  }
  void OpenAll(bool nulls = false) {
    Fill(log_.DataSet(), false, nulls);
    Fill(user_.DataSet(), false, false);
    user_.DataSet().Edit();
    user_.DataSet().FieldByName("NAME").SetValue(Variant("alice"));
    user_.DataSet().Post();
    Fill(dept_.DataSet(), false, false);
    dept_.DataSet().Edit();
    dept_.DataSet().FieldByName("NAME").SetValue(Variant("sales"));
    dept_.DataSet().Post();
  }
  std::function<Outcome(const char*)> Runner() {
    return [this](const char* t) { return Run(t); };
  }

  TestEntity dept_{7, "部门", "DEPTS"};
  TestEntity user_{2002, "用户类", "USERS"};
  TestEntity log_{1017, "日志", "SYSLOG"};
};

TEST_F(DataObjItemTest, AttachAddsAnOpenEntityOnly) {
  engine_->AttachEntity(nullptr);
  engine_->AttachEntity(&log_);  // closed
  EXPECT_EQ(engine_->Items().size(), 20u);
  OpenAll();
  engine_->AttachEntity(&log_);
  engine_->AttachEntity(&user_);
  ASSERT_EQ(engine_->Items().size(), 22u);
  EXPECT_EQ(engine_->Items()[20]->ItemName(), "C1017");
  EXPECT_EQ(engine_->Items()[21]->ItemName(), "C2002");
  EXPECT_EQ(engine_->DefaultItem(), engine_->Items()[20].get());  // the first one stays
  // The second entity is reached through its item name, which resolves to a data item.
  EXPECT_EQ(Error("C2002"), "没有名称为[C2002]数据对象的属性!!");
}

// Engines one after another, as the entity layer builds them per cell: each one's data item is
// named after the class the entity has now and reads that entity, whichever entity and class
// the engine before had.
TEST_F(DataObjItemTest, EachEngineNamesAndReadsItsOwnEntity) {
  OpenAll();
  struct Step {
    TestEntity* entity;
    std::int32_t classId;
    const char* name;
    const char* text;
    Variant value;
  };
  const Step steps[] = {
      {&log_, 1017, "C1017", "用户", Variant("abc")},
      {&log_, 1017, "C1017", "数量 + 0", Variant(7LL)},
      {&user_, 2002, "C2002", "名称", Variant("alice")},
      {&log_, 1017, "C1017", "用户", Variant("abc")},
      {&log_, 1018, "C1018", "用户", Variant("abc")},  // the same entity, now another class
      {&dept_, 7, "C7", "部门名", Variant("sales")},
      {&log_, 1018, "C1018", "用户", Variant("abc")},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.entity->SetClassID(step.classId);
    TSysExpression engine;
    engine.AttachEntity(step.entity);
    ASSERT_EQ(engine.Items().size(), 21u);
    EXPECT_EQ(engine.Items()[20]->ItemName(), step.name);
    EXPECT_EQ(engine.Items()[20]->Expression(), &engine);
    EXPECT_EQ(engine.DefaultItem(), engine.Items()[20].get());
    EXPECT_EQ(engine.Evaluate(core::Utf8ToHost(step.text)), step.value);
  }
  log_.SetClassID(1017);
}

TEST_F(DataObjItemTest, NamesResolveByCaptionFieldNameAndMasters) {
  OpenAll();
  engine_->AttachEntity(&log_);
  ExpectReads(*this,
              {
                  {"用户", Variant("abc")},
                  {"name", Variant("abc")},  // by field name, without regard to case
                  {"SYSLOG.用户", Variant("abc")},
                  {"syslog.数量", Variant(7)},
                  {"日志.用户", Variant("abc")},
                  {"USERS.名称", Variant("alice")},
                  {"USERS.NAME", Variant("alice")},  // masters: by field name as well
                  {"用户类.编号", Variant(7)},
                  {"DEPTS.部门名", Variant("sales")},  // the master's master
                  {"部门.NAME", Variant("sales")},
                  {"DATE", Variant("dt")},  // the property shadows the function
                  {"IIF(数量 > 5, 用户 + \"!\", \"-\")", Variant("abc!")},
              },
              Runner());
  // Own prefix: captions only; unknown names; details are never searched.
  EXPECT_EQ(Error("SYSLOG.NAME"), "没有定义变量[SYSLOG.NAME]!!");
  EXPECT_EQ(Error("USERS.NOPE"), "没有定义变量[USERS.NOPE]!!");
  EXPECT_EQ(Error("DATE()"), "语法错误!!");
}

TEST_F(DataObjItemTest, MastersAreSearchedOnlyForMasterDetailEntities) {
  OpenAll();
  TestEntity plain{1017, "日志", "SYSLOG"};
  plain.AddProp("用户", "NAME");
  Fill(plain.DataSet(), false, false);
  engine_->AttachEntity(&plain);
  EXPECT_EQ(Value("用户"), Variant("abc"));
  EXPECT_EQ(Error("USERS.名称"), "没有定义变量[USERS.名称]!!");
}

TEST_F(DataObjItemTest, NullFieldsReadTheConvertedDefaultText) {
  OpenAll(/*nulls=*/true);
  engine_->AttachEntity(&log_);
  struct Case {
    const char* prop;
    const char* defaultText;
    Variant expected;
  };
  const Case cases[] = {
      {"是否", "N", Variant(false)},
      {"是否", "Y", Variant(true)},
      {"是否", "t", Variant(true)},
      {"是否", "是", Variant(true)},
      {"是否", "Tt", Variant(true)},  // occurs within the truth letters
      {"是否", "Yes", Variant(false)},
      {"是否", "", Variant(false)},
      {"用户", "abc", Variant("abc")},
      {"用户", "", Variant("")},
      {"数量", "12", Variant(12LL)},
      {"数量", "", Variant(0)},
      {"金额", "12.5", Variant(core::Currency{125000})},
      {"金额", "", Variant(core::Currency{0})},
      {"日期", "2024-01-02", Variant::FromDate(Day(2024, 1, 2))},
      {"日期", "", Variant::FromDate(FixedDay())},
      {"时间", "08:15", Variant::FromDate(8.25 / 24)},
      {"时间", "", Variant::FromDate(FixedTimeOfDay())},
      {"时刻", "2024-01-02 06:00", Variant::FromDate(Day(2024, 1, 2) + 0.25)},
      {"时刻", "", Variant::FromDate(FixedNow())},
  };
  for (const Case& c : cases) {
    log_.PropNamed(c.prop).defaultText = Host(c.defaultText);
    const Outcome outcome = Run(c.prop);
    EXPECT_EQ(outcome.error, "") << c.prop << " " << c.defaultText;
    EXPECT_EQ(outcome.value, c.expected) << c.prop << " " << c.defaultText << ": " << outcome;
    EXPECT_EQ(outcome.value.VarType(), c.expected.VarType()) << c.prop << " " << c.defaultText;
  }
  // A default text that does not convert raises the data layer's error, not the engine's.
  log_.PropNamed("数量").defaultText = "abc";
  Variant value;
  EXPECT_THROW((void)engine_->TryEvaluate(Host("数量"), &value, false), core::VariantError);
  log_.PropNamed("日期").defaultText = "soon";
  EXPECT_THROW((void)engine_->TryEvaluate(Host("日期"), &value, false), core::VariantError);
}

TEST_F(DataObjItemTest, UnboundPropertyIsReportedEvenWhileSkipping) {
  OpenAll();
  engine_->AttachEntity(&log_);
  EXPECT_EQ(Error("备注"), "没有名称为[备注]数据对象的属性!!");
  EXPECT_EQ(Error("IIF(1 > 2, 备注, 1)"), "没有名称为[备注]数据对象的属性!!");
  EXPECT_FALSE(engine_->ExecuteAssignments(Host("备注 = 1"), false));
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "没有名称为[备注]数据对象的属性!!");
  // An unknown name read directly: 0 while skipping.
  engine_->SetSkipMode(true);
  Variant value;
  engine_->DefaultItem()->GetFieldValue("NOPE", &value);
  EXPECT_EQ(value, Variant(0));
}

TEST_F(DataObjItemTest, ClosedEntities) {
  OpenAll();
  engine_->AttachEntity(&log_);
  user_.DataSet().Close();
  EXPECT_EQ(Error("USERS.名称"), "数据对象类\"用户类\"没有执行Search或Read!!");
  EXPECT_EQ(Value("IIF(1 > 2, USERS.名称, 1)"), Variant(1LL));  // another entity: quiet
  EXPECT_FALSE(engine_->ExecuteAssignments(Host("USERS.名称 = \"x\""), false));
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "数据对象类\"日志\"没有执行Search或Read!!");
  log_.DataSet().Close();
  EXPECT_EQ(Error("用户"), "数据对象类\"日志\"没有执行Search或Read!!");
  EXPECT_EQ(Error("IIF(1 > 2, 用户, 1)"), "数据对象类\"日志\"没有执行Search或Read!!");
  EXPECT_FALSE(engine_->ExecuteAssignments(Host("数量 = 1"), false));
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "数据对象类\"日志\"没有执行Search或Read!!");
}

TEST_F(DataObjItemTest, EmptyEntities) {
  OpenAll();
  engine_->AttachEntity(&log_);
  user_.DataSet().Close();
  Fill(user_.DataSet(), /*empty=*/true, false);
  // The message names the attached entity, whichever entity has no rows.
  EXPECT_EQ(Error("USERS.名称"), "数据对象类\"日志\"没有数据!!");
  EXPECT_EQ(Value("IIF(1 > 2, USERS.名称, 1)"), Variant(1LL));
  EXPECT_FALSE(engine_->ExecuteAssignments(Host("USERS.名称 = \"x\""), false));
  EXPECT_EQ(core::HostToUtf8(engine_->LastError()), "数据对象类\"日志\"没有数据!!");
  log_.DataSet().Close();
  Fill(log_.DataSet(), /*empty=*/true, false);
  EXPECT_EQ(Error("用户"), "数据对象类\"日志\"没有数据!!");
  engine_->SetSkipMode(true);
  Variant value;
  engine_->DefaultItem()->GetFieldValue(Host("日期"), &value);
  EXPECT_EQ(value, Variant::FromDate(FixedDay()));
}

TEST_F(DataObjItemTest, AssignmentsWriteTheLiveFields) {
  OpenAll();
  engine_->AttachEntity(&log_);
  EXPECT_TRUE(engine_->ExecuteAssignments(Host("数量 = 数量 * 3, USERS.名称 = \"bob\""), false))
      << core::HostToUtf8(engine_->LastError());
  EXPECT_EQ(log_.DataSet().FieldByName("QTY").Value(), Variant(21));
  EXPECT_EQ(user_.DataSet().FieldByName("NAME").Value(), Variant("bob"));
  EXPECT_EQ(user_.DataSet().State(), dataset::DataSetState::kEdit);
  EXPECT_EQ(Value("USERS.名称 + \"!\""), Variant("bob!"));
  engine_->SetSkipMode(true);
  engine_->DefaultItem()->SetFieldValue(Host("数量"), Variant(1));
  EXPECT_EQ(log_.DataSet().FieldByName("QTY").Value(), Variant(21));
}

}  // namespace
}  // namespace logquery::testing
