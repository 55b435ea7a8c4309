// The entity layer against the scripted server: the exact SQL and condition texts, the display
// and entry conversions, the post checks and their collected message, saving with AutoSave, the
// master-detail tree save and the rights queries.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/entity/kv_right.h"
#include "logquery/entity/master_detail.h"
#include "logquery/entity/sys_class_entity.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet_compression.h"
#include "platform/vcl/message_box.h"
#include "testing/fake_app_server.h"

namespace {

using core::Variant;
using logquery::TSysClassEntity;
using logquery::TSysMasterDetail;
using logquery::TSysPropDesc;
using sltest::FakeAppServer;

// Both object ids are the ones whose pooled connections TearDown frees, so no connection outlives
// the fixture's server port.
const std::string kIcomm = net::kIcommObjectId;
const std::string kIGeneral = net::kIGeneralObjectId;

// Source literals are UTF-8, but the entity works in the host code page that SetUp sets to 936, so
// every expected or typed text that holds Chinese goes through this first.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// On a failed compression the EXPECT records a non-fatal failure with the library's error text and
// the empty Variant is returned, so the test goes on and fails later on the answer. Every packet
// answer in this file is sent through here.
Variant Compressed(const Variant& packet) {
  Variant out;
  std::string error;
  EXPECT_TRUE(dataset::CompressPacket(packet, &out, &error)) << error;
  return out;
}

// One property of a scripted class, given positionally as field, caption, data type, reference
// kind, reference class, key, required, decimals, blank zero and default. The defaults let a row
// stop early; for example the Price row sets two decimals and blank zero and leaves the default
// empty.
struct PropDef {
  const char* field;
  const char* caption;
  int dataType;
  int refKind = 0;
  int refClass = 0;
  bool key = false;
  bool required = false;
  int decimals = 0;
  bool blankZero = false;
  const char* defaultValue = "";
};

// Class 501 "单据" on table TBill.
const PropDef kBillProps[] = {
    {"BillNo", "单号", 1, 0, 0, true, true},
    {"Qty", "数量", 11},
    {"Price", "单价", 13, 0, 0, false, false, 2, true},
    {"Status", "状态", 1, 1, 9},
    {"IsValid", "有效", 1, 1, 1},
    {"Memo", "备注", 1, 0, 0, false, true},
    {"Flag", "标志", 22},
    {"Made", "日期", 23},
    {"Note", "附注", 1, 0, 0, false, false, 0, false, "'001'"},
};

// Builds a class descriptor with one property per PropDef, in array order. PropId and DisplayOrder
// both take the 1-based position, so the first entry, BillNo, is property 1 and is shown first.
Variant Descriptor(int classId, const char* caption, const char* table, const PropDef* props,
                   std::size_t count) {
  logquery::TSysClassDesc desc(0, classId);
  desc.Rec().FullDesc = true;
  desc.Rec().ClassCaption = Host(caption);
  desc.Rec().TableName = table;
  int n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto prop = std::make_unique<TSysPropDesc>();
    const PropDef& p = props[i];
    prop->PropId = ++n;
    prop->FieldName = p.field;
    prop->Caption = Host(p.caption);
    prop->DataType = static_cast<std::uint8_t>(p.dataType);
    prop->RefKind = static_cast<std::uint8_t>(p.refKind);
    prop->RefClass = p.refClass;
    prop->IsKey = p.key;
    prop->Required = p.required;
    prop->Decimals = p.decimals;
    prop->BlankZero = p.blankZero;
    prop->DefaultValue = p.defaultValue;
    prop->DisplayOrder = n;
    desc.AddProp(std::move(prop));
  }
  return desc.SaveToVariant(true);
}

// Values for the first eight columns of BillPacket, in the same order. Note has no member, so
// loaded rows leave it unset and a default can fill it on Post.
struct BillRow {
  const char* billNo;
  int qty;
  double price;
  const char* status;
  const char* valid;
  const char* memo;
  const char* flag;
  const char* made;
};

// The column names match kBillProps, and the Fields indexes 0 to 7 follow the CreateDataSet order.
// Only IsValid goes through Host, because rows may give it Chinese text such as 否 while the other
// columns hold ASCII.
Variant BillPacket(const std::vector<BillRow>& rows) {
  dataset::ClientDataSet data;
  data.CreateDataSet({{"BillNo", dataset::FieldType::kString, 20},
                      {"Qty", dataset::FieldType::kInteger},
                      {"Price", dataset::FieldType::kFloat},
                      {"Status", dataset::FieldType::kString, 10},
                      {"IsValid", dataset::FieldType::kString, 10},
                      {"Memo", dataset::FieldType::kString, 40},
                      {"Flag", dataset::FieldType::kString, 10},
                      {"Made", dataset::FieldType::kString, 20},
                      {"Note", dataset::FieldType::kString, 20}});
  for (const BillRow& r : rows) {
    data.Append();
    data.Fields(0).SetAsString(r.billNo);
    data.Fields(1).SetAsInteger(r.qty);
    data.Fields(2).SetAsFloat(r.price);
    data.Fields(3).SetAsString(r.status);
    data.Fields(4).SetAsString(Host(r.valid));
    data.Fields(5).SetAsString(r.memo);
    data.Fields(6).SetAsString(r.flag);
    data.Fields(7).SetAsString(r.made);
    data.Post();
  }
  // Merging turns the appended rows into base data, so an entity loaded from this packet starts
  // with ChangeCount 0 and the save tests count only their own edits.
  data.MergeChangeLog();
  return data.Data();
}

// One-column packet for the lookups.
Variant OneColumn(const char* name, const std::vector<const char*>& values) {
  dataset::ClientDataSet data;
  data.CreateDataSet({{name, dataset::FieldType::kString, 20}});
  for (const char* v : values) {
    data.Append();
    data.Fields(0).SetAsString(v);
    data.Post();
  }
  return data.Data();
}

// Reads the argument at index as a wide string and converts it to host text; at() throws if the
// call recorded fewer arguments.
std::string ArgText(const sltest::RecordedCall& call, std::size_t index) {
  return core::Utf16ToHost(call.args.at(index).value.ToWideString());
}

// Runs each test against a FakeAppServer on a fresh port, with the module loaded, the class 501
// descriptor scripted and the message boxes captured.
class EntityTest : public ::testing::Test {
 protected:
  // The port is only known after Start, so the server is started before its address and port are
  // written. The code page is set first because the lookup handler and the descriptor both convert
  // text through it.
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    ASSERT_TRUE(server_.Start());
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", "L-7");
    SetStringByName("OrgCode", "0101");
    logquery::ModuleLoad();
    // These are default answers: 302 returns the class 501 descriptor and 334 returns 1. Tests
    // that need another class or another result register their own answer after SetUp, as the log
    // class and name tests do.
    server_.Answer(kIcomm, 302,
                   FakeAppServer::Result(Compressed(
                       Descriptor(501, "单据", "TBill", kBillProps, std::size(kBillProps)))));
    server_.Answer(kIcomm, 334, FakeAppServer::Result(Variant(1)));
    // Lookups: the enumeration value 正常 is 1; everything else finds nothing.
    server_.Handle(kIcomm, 301, [](const net::Request& request) {
      const std::string sql = core::Utf16ToHost(request.args.at(1).value.ToWideString());
      if (sql.find(Host("EnumValueName='正常'")) != std::string::npos) {
        return FakeAppServer::Result(Compressed(OneColumn("EnumValueID", {"1"})));
      }
      return FakeAppServer::Result(Compressed(OneColumn("X", {})));
    });
  }
  // Undoes SetUp in reverse. The module is unloaded before the pooled connections for both object
  // ids are freed, the server is stopped, and the code page goes back to 0.
  void TearDown() override {
    logquery::ModuleUnload();
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), kIcomm.c_str());
    FreeConnection("127.0.0.1", server_.Port(), kIGeneral.c_str());
    server_.Stop();
    core::SetHostCodePage(0);
  }

  // An entity of class 501 loaded with `rows`.
  void Load(TSysClassEntity& entity, const std::vector<BillRow>& rows) {
    server_.Answer(kIcomm, 304, FakeAppServer::Result(Compressed(BillPacket(rows))));
    ASSERT_TRUE(entity.SearchWhere("1=1", "", 0, 1));
  }

  // Returns copies of the recorded calls with the given operation code, in the order the server
  // received them.
  std::vector<sltest::RecordedCall> CallsOf(std::int32_t operation) {
    std::vector<sltest::RecordedCall> found;
    for (auto& call : server_.Calls()) {
      if (call.operation == operation) found.push_back(call);
    }
    return found;
  }

  FakeAppServer server_;
  // Message boxes shown through the VCL are recorded here instead of being displayed, and Shown()
  // keeps growing for the whole test.
  vcl::ScriptedResponder boxes_;
};

// The cases show the rule for each type code. Code 1 trims and quotes, so " abc " becomes 'abc',
// and it doubles inner quotes. Code 11 turns non-numeric text such as "1;DROP TABLE x" or "1."
// into 0. Code 13 returns its text unchanged, spaces included. Code 25 leaves "7" bare and quotes
// anything else with its quotes doubled.
TEST(QuoteValue, ByCode) {
  const struct {
    int code;
    const char* text;
    const char* expected;
  } cases[] = {
      {1, " abc ", "'abc'"},
      {1, "", "''"},
      {1, "O'Brien", "'O''Brien'"},
      {23, "2026-01-02", "'2026-01-02'"},
      {11, "", "0"},
      {11, "42", "42"},
      {13, " -1.5e3 ", " -1.5e3 "},
      {11, "1;DROP TABLE x", "0"},
      {11, "1.", "0"},
      {25, "7", "7"},
      {25, "x' OR '1'='1", "'x'' OR ''1''=''1'"},
  };
  // Streams the code and the text so a failing case can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(TSysClassEntity::QuoteValue(c.code, c.text), c.expected) << c.code << " " << c.text;
  }
}

// Bracketed captions and qualified names turn into column names, and tokens come back separated by
// single spaces. Text between # marks passes through as written. A bad number after a numeric
// column becomes 0, and a qualifier that is not this class's caption (别的) is kept as written.
TEST_F(EntityTest, BuildServerConditionTurnsCaptionsAndNamesIntoColumnsAndCodes) {
  TSysClassEntity entity(501);
  ASSERT_TRUE(entity.Init(0));
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[状态] = '正常'", "Status = '1'"},
      {"Qty>=5 AND Qty<10", "Qty >= 5 AND Qty < 10"},
      {"[数量] = #Qty+1#", "Qty = Qty+1"},
      {"([备注] like 'a%') or (Qty<>3)", "( Memo like 'a%' ) or ( Qty <> 3 )"},
      {"[数量] = 1;DROP", "Qty = 0"},
      {"((Qty=1))", "(( Qty = 1 ))"},
      {"[单据.单号]='B01'", "BillNo = 'B01'"},
      {"[别的.单号]='B01'", "[别的.单号] = 'B01'"},
      {"[备注] = 'O''Brien' and [状态]='正常'", "Memo = 'O''Brien' and Status = '1'"},
      {"([备注]) = 'x''' OR Qty = '#Qty+''y''#'", "( Memo ) = 'x''' OR Qty = Qty+''y''"},
      {"", ""},
  };
  // The same entity serves every case, so each case depends on BuildServerCondition replacing the
  // previous ServerCondition rather than adding to it.
  for (const auto& c : cases) {
    entity.BuildServerCondition(Host(c.text));
    EXPECT_EQ(core::HostToUtf8(entity.ServerCondition()), c.expected) << c.text;
  }
}

// Covers a search on an entity that has not been initialised: the descriptor is fetched first
// (302), and the rows are fetched after it (304).
TEST_F(EntityTest, SearchSendsTheConditionAndLoadsAndBindsTheRows) {
  TSysClassEntity entity(501);
  server_.Answer(kIcomm, 304,
                 FakeAppServer::Result(
                     Compressed(BillPacket({{"B01", 3, 2.5, "1", "1", "m", "Y", "2026-03-04"}}))));
  ASSERT_TRUE(entity.SearchWhere(Host("[数量] > 2"), "BillNo", 0, 1));
  // Operation 307 is dropped before the order is compared, because reusing a connection adds those
  // calls.
  std::vector<std::int32_t> operations;
  for (std::int32_t op : server_.Operations()) {
    if (op != 307) operations.push_back(op);  // probes of the reused connection
  }
  EXPECT_EQ(operations, (std::vector<std::int32_t>{302, 304}));
  // Argument 3 carries the condition after caption translation, so [数量] > 2 arrives as Qty > 2.
  // Argument 2 is empty and argument 4 carries the order text.
  const auto search = CallsOf(304).at(0);
  EXPECT_EQ(ArgText(search, 2), "");
  EXPECT_EQ(ArgText(search, 3), "Qty > 2");
  EXPECT_EQ(ArgText(search, 4), "BillNo");
  EXPECT_EQ(entity.RecordCount(), 1);
  EXPECT_EQ(entity.KeyText(), "B01");
  EXPECT_EQ(entity.KeyFieldNames(), "BillNo");
  // IsValid stores "1", and with its reference kind 1 and class 1 it is displayed as 是.
  EXPECT_EQ(entity.FieldByName("IsValid").DisplayText(), Host("是"));
}

// Row 1 rounds Price to its two decimals (3.456 shows 3.46), while row 2's 1e-07 is below the
// blank-zero limit and shows as nothing. Flag shows "Y" as 1 and "Yes" as 0. IsValid shows the
// stored 否 as written, and Made shows "" for text that is not a date.
TEST_F(EntityTest, DisplayTextByDataType) {
  TSysClassEntity entity(501);
  Load(entity, {{"B01", 0, 3.456, "1", "否", "m", "Y", "2026-03-04"},
                {"B02", 5, 0.0000001, "2", "1", "m", "Yes", "x"}});
  const struct {
    int row;
    const char* field;
    const char* expected;
  } cases[] = {
      {1, "Price", "3.46"},      {2, "Price", ""},  // BlankZero below 1e-06
      {1, "IsValid", "否"},      {2, "IsValid", "是"}, {1, "Flag", "1"},
      {2, "Flag", "0"},          {1, "Qty", "0"},      {2, "Qty", "5"},
      {1, "Made", "2026-03-04"}, {2, "Made", ""},  // not a date: conversion error gives ""
      {1, "BillNo", "B01"},
  };
  // SetRecNo is 1-based, matching the row numbers in the table.
  for (const auto& c : cases) {
    entity.SetRecNo(c.row);
    const TSysPropDesc* prop = entity.ClassDesc().PropByColumn(c.field);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(entity.DisplayText(*prop), Host(c.expected)) << c.row << " " << c.field;
  }
}

// A real number column shows its stored double as it shows the same number's text (the texts
// of a text column given the real data type): every picture, the blank-zero limit, halves,
// extremes, subnormal and non-finite values, and random doubles.
TEST_F(EntityTest, RealColumnsShowTheirDoublesAsTheirTexts) {
  // The fixed list covers halves that do not round evenly in binary (2.675, 0.125), the doubles
  // either side of the 1e-6 blank-zero limit found with nextafter, large magnitudes, a negative
  // subnormal, the smallest subnormal, infinity and NaN.
  std::vector<double> values = {0,
                                -0.0,
                                2.675,
                                -2.675,
                                0.125,
                                0.5,
                                2.5,
                                -0.4,
                                1e-6,
                                -1e-6,
                                std::nextafter(1e-6, 0.0),
                                std::nextafter(1e-6, 1.0),
                                std::nextafter(-1e-6, 0.0),
                                5e-7,
                                1e-7,
                                999999.995,
                                123456789.125,
                                1.0 / 3,
                                1e15,
                                1e20,
                                -1e-310,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // The fixed seed 17 gives the same values on every run. Each round adds a quarter step in
  // [-500000, 499999.75], a thousandth step in [0, 99999.999] and a raw bit pattern, which is kept
  // only if it is finite.
  std::mt19937_64 random(17);
  for (int i = 0; i < 300; ++i) {
    // For example, a draw of 4000001 gives 4000001 % 4000000 = 1, then 1 / 4 = 0.25, then 0.25 -
    // 500000 = -499999.75.
    values.push_back(static_cast<double>(random() % 4000000) / 4 - 500000);
    values.push_back(static_cast<double>(random() % 100000000) / 1000);
    const double bits = std::bit_cast<double>(random());
    if (std::isfinite(bits)) values.push_back(bits);
  }
  std::vector<std::string> numbers, texts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    numbers.push_back("B" + std::to_string(i));
    // The text is the Variant's own rendering of the double, so the memo column holds exactly what
    // the real column holds, but as text.
    texts.push_back(Variant(values[i]).ToByteString());
  }
  // Both vectors are complete before any c_str() is taken. Growing them afterwards could move the
  // strings and leave the rows pointing at freed buffers, so they must also stay alive until Load
  // has built the packet.
  std::vector<BillRow> rows;
  for (std::size_t i = 0; i < values.size(); ++i) {
    rows.push_back({numbers[i].c_str(), 0, values[i], "1", "1", texts[i].c_str(), "Y", ""});
  }
  TSysClassEntity entity(501);
  Load(entity, rows);
  TSysPropDesc& price = *entity.ClassDesc().PropByColumn("Price");  // a real field
  TSysPropDesc& memo = *entity.ClassDesc().PropByColumn("Memo");    // a text field
  // Giving the text column data type 13, Price's type, sends its text through the real display
  // path. Every later comparison then checks the double route against the text route.
  memo.DataType = 13;
  // There are four pictures and two blank-zero settings, which makes eight passes over every
  // value. The descriptors are changed through references, so each pass reconfigures the entity's
  // own properties.
  for (const int decimals : {0, 2, 3, 10}) {
    for (const bool blankZero : {false, true}) {
      price.Decimals = memo.Decimals = decimals;
      price.BlankZero = memo.BlankZero = blankZero;
      for (std::size_t i = 0; i < values.size(); ++i) {
        entity.SetRecNo(static_cast<int>(i) + 1);
        // ASSERT stops at the first mismatch, so a broken picture does not flood the output with
        // hundreds of lines.
        ASSERT_EQ(entity.DisplayText(price), entity.DisplayText(memo))
            << texts[i] << " with " << decimals << " decimals, blank zero " << blankZero;
      }
    }
  }
}

// Typed real text is truncated, not rounded: 3.456 is stored as 3.45 and -3.459 as -3.45. Only the
// leading number of "1.2.3" is kept, and Qty drops the fraction of 7.9. Only 是 and T map to 1, and
// the date is padded to 2026-01-02.
TEST_F(EntityTest, SetValueTextConvertsTypedText) {
  TSysClassEntity entity(501);
  Load(entity, {{"B01", 1, 1, "1", "1", "m", "Y", ""}});
  const struct {
    const char* field;
    const char* typed;
    const char* stored;
  } cases[] = {
      {"IsValid", "是", "1"},
      {"IsValid", "Yes", "0"},
      {"IsValid", "", "0"},
      {"Price", "3.456", "3.45"},
      {"Price", "1.2.3", "1.2"},
      {"Price", "-3.459", "-3.45"},
      {"Price", "", "0"},
      {"Qty", "7.9", "7"},
      {"Flag", "T", "1"},
      {"Flag", "Yes", "0"},
      {"Made", "2026-1-2", "2026-01-02"},
  };
  // Every case writes into the same open edit. The qualified Cancel at the end calls the
  // ClientDataSet version directly, with no virtual dispatch to the entity.
  entity.Edit();
  for (const auto& c : cases) {
    const TSysPropDesc* prop = entity.ClassDesc().PropByColumn(c.field);
    entity.SetValueText(*prop, Host(c.typed));
    EXPECT_EQ(entity.FieldByName(c.field).AsString(), Host(c.stored)) << c.field << " " << c.typed;
  }
  entity.dataset::ClientDataSet::Cancel();
}

// Both BillNo and Memo are required and left empty, so the one box lists both messages in property
// order, each after a CRLF. Post throws AbortError and leaves the row in insert with its typed
// Qty, and no save call (305) is made.
TEST_F(EntityTest, PostRefusingTwoPropertiesShowsOneMessageAndKeepsTheRow) {
  TSysClassEntity entity(501);
  Load(entity, {});
  entity.Insert();
  entity.FieldByName("Qty").SetAsInteger(4);
  EXPECT_THROW(entity.Post(), dataset::AbortError);
  EXPECT_EQ(entity.State(), dataset::DataSetState::kInsert);
  EXPECT_EQ(entity.FieldByName("Qty").AsInteger(), 4);
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text,
            Host("\r\n属性\"单号\"的值不能为空！\r\n属性\"备注\"的值不能为空！"));
  EXPECT_TRUE(CallsOf(305).empty());
  entity.Cancel();
}

// Post fills Note from its default '001' with the quotes removed, then saves with one 305 call. It
// merges the changes afterwards, so ChangeCount is back to 0, and no box is shown.
TEST_F(EntityTest, PostFillsDefaultsAndSavesAtOnce) {
  TSysClassEntity entity(501);
  Load(entity, {});
  server_.Answer(kIcomm, 305, FakeAppServer::Result(Variant(1)));
  entity.Insert();
  entity.FieldByName("BillNo").SetText("B09");
  entity.FieldByName("Memo").SetText("x");
  entity.Post();
  EXPECT_EQ(entity.State(), dataset::DataSetState::kBrowse);
  EXPECT_EQ(entity.FieldByName("Note").AsString(), "001");  // quotes of the default removed
  EXPECT_EQ(entity.ChangeCount(), 0);                       // merged after the save
  ASSERT_EQ(CallsOf(305).size(), 1u);
  EXPECT_TRUE(boxes_.Shown().empty());
}

// An answer of 0 shows the generic save error. A string answer starting with @ shows its text
// without the @. Either way the row returns to edit with the typed value, and one 334 call names
// TSysClassEntity.Save.
TEST_F(EntityTest, AutoSaveFailureReturnsToEditWithTheTypedValues) {
  const struct {
    Variant answer;
    const char* box;
  } cases[] = {
      {Variant(0), "数据保存错误！\r\n请查询系统或业务日志。"},
      {Variant(u"@单号重复"), "单号重复"},
  };
  for (const auto& c : cases) {
    // Each case builds a new entity, so the second case does not start from the first case's
    // failed edit.
    TSysClassEntity entity(501);
    Load(entity, {{"B01", 1, 1, "1", "1", "m", "Y", ""}});
    server_.Answer(kIcomm, 305, FakeAppServer::Result(c.answer));
    // Calls are cleared so CallsOf(334) counts this case only. Boxes are not cleared, so the count
    // is taken before Post.
    server_.ClearCalls();
    const std::size_t before = boxes_.Shown().size();
    entity.Edit();
    entity.FieldByName("Memo").SetText("typed");
    EXPECT_THROW(entity.Post(), dataset::AbortError);
    EXPECT_EQ(entity.State(), dataset::DataSetState::kEdit);
    EXPECT_EQ(entity.FieldByName("Memo").AsString(), "typed");
    ASSERT_EQ(boxes_.Shown().size(), before + 1);
    EXPECT_EQ(boxes_.Shown().back().text, Host(c.box));
    ASSERT_EQ(CallsOf(334).size(), 1u);
    EXPECT_EQ(ArgText(CallsOf(334)[0], 1), "TSysClassEntity.Save");
    entity.dataset::ClientDataSet::Cancel();
  }
}

// Class 1017 reuses the bill properties with the caption 日志 and the table SysLogs. A text answer
// to the search makes SearchWhere return false and show kLogQueryErrorText, and no 334 call
// follows.
TEST_F(EntityTest, FailedSearchOfTheLogClassShowsTheLogMessageWithoutLogging) {
  TSysClassEntity entity(1017);
  server_.Answer(kIcomm, 302,
                 FakeAppServer::Result(Compressed(
                     Descriptor(1017, "日志", "SysLogs", kBillProps, std::size(kBillProps)))));
  server_.Answer(kIcomm, 304, FakeAppServer::Result(Variant(u"bad")));
  EXPECT_FALSE(entity.SearchWhere("1=1", "", 0, 1));
  ASSERT_FALSE(boxes_.Shown().empty());
  EXPECT_EQ(boxes_.Shown().back().text, Host(logquery::kLogQueryErrorText.data()));
  EXPECT_TRUE(CallsOf(334).empty());
}

// With true, each table.column reference is replaced by the current row's value, quoted for its
// type: O'B becomes 'O''B' and Qty becomes 1. The whole result is upper-cased. With false only the
// case changes, and text that is only spaces gives "".
TEST_F(EntityTest, TranslateConditionDoublesQuotesOfInsertedValues) {
  TSysClassEntity entity(501);
  Load(entity, {{"O'B", 1, 1, "1", "1", "m", "Y", ""}});
  EXPECT_EQ(entity.TranslateCondition("x = tbill.billno and q = TBill.Qty", true),
            "X = 'O''B' AND Q = 1");
  EXPECT_EQ(entity.TranslateCondition("x = tbill.billno", false), "X = TBILL.BILLNO");
  EXPECT_EQ(entity.TranslateCondition("  ", true), "");
}

// Values are spliced in one pass: a value that holds another property's name is not expanded
// again inside its own literal, and names inside the condition's own literals stay as written.
// Either would otherwise splice a literal into a literal and let the value's text out of it.
TEST_F(EntityTest, ReferencesAreReplacedOnceAndNeverInsideLiterals) {
  const struct {
    const char* billNo;
    const char* memo;
    const char* text;
    const char* translated;  // TranslateCondition(text, true)
    const char* expanded;    // ExpandFieldRefs of a property with LinkCondition = text
  } cases[] = {
      {"TBILL.MEMO", ") OR 1=1 --", "tbill.billno = 1", "'TBILL.MEMO' = 1", "TBILL.BILLNO = 1"},
      {"[MEMO]", "a') OR ('1'='1", "[billno] = x", "[BILLNO] = X", "'[MEMO]' = X"},
      {"[备注]", "o'b", "[单号] <> y", "[单号] <> Y", "'[备注]' <> Y"},
      {"B01", "o'b", "tbill.memo = 'tbill.billno [memo]'", "'o''b' = 'TBILL.BILLNO [MEMO]'",
       "TBILL.MEMO = 'TBILL.BILLNO [MEMO]'"},
      {"B01", "o'b", "'it''s tbill.qty' or [qty] = tbill.qty", "'IT''S TBILL.QTY' OR [QTY] = 1",
       "'IT''S TBILL.QTY' OR 1 = TBILL.QTY"},
      {"B01", "o'b", "'a'[memo]'b' or 'c'tbill.memo", "'A'[MEMO]'B' OR 'C' 'o''b'",
       "'A' 'o''b' 'B' OR 'C'TBILL.MEMO"},
  };
  // Each case loads a new entity so the row values and the edited LinkCondition do not carry over.
  for (const auto& c : cases) {
    TSysClassEntity entity(501);
    // The temporaries from Host live until the end of this full expression, so their c_str()
    // pointers stay valid through Load.
    Load(entity, {{Host(c.billNo).c_str(), 1, 1, "1", "1", Host(c.memo).c_str(), "Y", ""}});
    EXPECT_EQ(core::HostToUtf8(entity.TranslateCondition(Host(c.text), true)), c.translated)
        << c.text;
    // Note's LinkCondition is set on the entity's own descriptor, so ExpandFieldRefs reads the
    // text just written. Its result is upper-cased like TranslateCondition's, with the spliced
    // values kept as stored.
    TSysPropDesc& note = *entity.ClassDesc().PropByColumn("Note");
    note.LinkCondition = Host(c.text);
    EXPECT_EQ(core::HostToUtf8(entity.ExpandFieldRefs(note)), c.expanded) << c.text;
  }
}

// Both levels use class 501. The single 304 answer serves both searches, so head and lines hold
// the same row.
TEST_F(EntityTest, MasterDetailTreeSavesInOneCallHeadFirst) {
  TSysMasterDetail head(501);
  TSysMasterDetail lines(501);
  head.AddDetail("Lines", &lines);
  lines.DetailKey = "BillNo;Qty";
  server_.Answer(
      kIcomm, 304,
      FakeAppServer::Result(Compressed(BillPacket({{"B01", 3, 1, "1", "1", "m", "Y", ""}}))));
  ASSERT_TRUE(head.SearchWhere("1=1", "", 0, 1));
  ASSERT_TRUE(lines.SearchWhere("1=1", "", 0, 1));
  // With no MasterKey, the master's key text, B01, is used.
  EXPECT_EQ(lines.MasterKeyText(), "B01");
  lines.MasterKey = "Memo;Nope;BillNo";  // a column the master lacks is left out
  EXPECT_EQ(lines.MasterKeyText(), "m;B01");
  lines.MasterKey.clear();
  // Splitting stops at the first empty item, so "a;b;;c" gives only a and b.
  EXPECT_EQ(logquery::SplitKeyList("a;b;;c"), (std::vector<std::string>{"a", "b"}));
  // Values follow DetailKey's columns and quote by type, so B'01 is quoted with its quote doubled
  // and 3 stays bare. An empty second value leaves Qty out of the condition.
  EXPECT_EQ(lines.DetailCondition("B'01;3"), "BillNo='B''01' AND Qty=3");
  EXPECT_EQ(lines.DetailCondition("B01;"), "BillNo='B01'");

  // Calls are cleared first so the empty save can be shown to reach the server not at all.
  server_.ClearCalls();
  EXPECT_TRUE(head.DoSave(""));  // nothing changed: no call
  EXPECT_TRUE(server_.Calls().empty());

  // Edits on both levels go out in one 306 call. Arguments 1 and 2 are arrays bounded 0 to 1, one
  // descriptor and one packet per level, and both change logs are merged afterwards.
  server_.Answer(kIcomm, 306, FakeAppServer::Result(Variant(1)));
  head.Edit();
  head.FieldByName("Memo").SetText("h");
  lines.Edit();
  lines.FieldByName("Memo").SetText("d");
  ASSERT_TRUE(head.DoSave("t"));
  const auto saves = CallsOf(306);
  ASSERT_EQ(saves.size(), 1u);
  const Variant& descriptors = saves[0].args.at(1).value;
  const Variant& packets = saves[0].args.at(2).value;
  ASSERT_TRUE(descriptors.IsVariantArray());
  EXPECT_EQ(descriptors.LowBound(), 0);
  EXPECT_EQ(descriptors.HighBound(), 1);
  EXPECT_EQ(packets.HighBound(), 1);
  EXPECT_EQ(head.ChangeCount(), 0);
  EXPECT_EQ(lines.ChangeCount(), 0);
}

// A detail's own values and its master's go in together: a detail value holding a master's name
// stays inside its literal instead of having the master's value spliced into it.
TEST_F(EntityTest, MasterDetailReferencesAreReplacedOnce) {
  TSysMasterDetail head(501);
  TSysMasterDetail lines(501);
  head.AddDetail("Lines", &lines);
  server_.Answer(
      kIcomm, 304,
      FakeAppServer::Result(Compressed(BillPacket({{"B01", 3, 1, "1", "1", "m", "Y", ""}}))));
  ASSERT_TRUE(head.SearchWhere("1=1", "", 0, 1));
  ASSERT_TRUE(lines.SearchWhere("1=1", "", 0, 1));
  // The detail's Memo is edited to text that names the master's column, both bracketed and bare.
  lines.Edit();
  lines.FieldByName("Memo").SetText("[TBILL.BILLNO] TBILL.BILLNO");
  EXPECT_EQ(lines.TranslateCondition("x = tbill.memo", true), "X = '[TBILL.BILLNO] TBILL.BILLNO'");
  // With false the edited detail value is not used. The 'm' spliced in matches the row as loaded,
  // which is also the head's Memo.
  EXPECT_EQ(lines.TranslateCondition("x = tbill.memo", false), "X = 'm'");
  TSysPropDesc& note = *lines.ClassDesc().PropByColumn("Note");
  // The detail's own [memo] and the master's [tbill.billno] are both replaced in one pass. The
  // master's value arrives quoted as 'B01', and the names inside the detail's literal stay as they
  // are.
  note.LinkCondition = "[memo] = [tbill.billno]";
  EXPECT_EQ(lines.ExpandFieldRefs(note), "'[TBILL.BILLNO] TBILL.BILLNO' = 'B01'");
}

TEST_F(EntityTest, RightsQueriesAndFlags) {
  // rights holds one character per flag column in the order of the columns array, or "" for no
  // row. ext holds the extension codes returned. expectedCalls is how many 326 queries the
  // constructor should send.
  struct Case {
    const char* user;
    const char* fun;
    const char* org;
    const char* rights;  // '0'/'1' for the eight columns, or "" for no row
    std::vector<const char*> ext;
    int expectedCalls;
    bool expectOrgClause;
  };
  const Case cases[] = {
      {"5", "9801", "*", "10010000", {"2", "5"}, 2, false},
      {"5", "9801", "01'x", "11111111", {}, 2, true},
      {"5", "9801", "01", "", {"1"}, 2, true},
      {"", "9801", "*", "11111111", {}, 0, false},
      {"5", " ", "*", "11111111", {}, 0, false},
  };
  for (const Case& c : cases) {
    server_.ClearCalls();
    std::vector<std::string> sqls;
    // The handler reads the query name from argument 1 and the SQL from argument 2.
    // GetOprRightData gets the eight flag columns, and any other name gets FunExCode rows. The
    // reply carries 1 plus the name and the compressed packet.
    server_.Handle(kIcomm, 326, [&](const net::Request& request) {
      const std::string name = core::Utf16ToHost(request.args.at(1).value.ToWideString());
      sqls.push_back(core::Utf16ToHost(request.args.at(2).value.ToWideString()));
      dataset::ClientDataSet data;
      if (name == "GetOprRightData") {
        const char* columns[] = {"IsAccess", "IsInsert", "IsUpdate",  "IsDelete",
                                 "IsQuery",  "IsPrint",  "IsConvert", "IsChecked"};
        std::vector<dataset::FieldDesc> fields;
        for (const char* column : columns)
          fields.push_back({column, dataset::FieldType::kString, 1});
        data.CreateDataSet(fields);
        if (*c.rights != 0) {
          data.Append();
          for (int i = 0; i < 8; ++i) data.Fields(i).SetAsString(std::string(1, c.rights[i]));
          data.Post();
        }
      } else {
        data.CreateDataSet({{"FunExCode", dataset::FieldType::kString, 4}});
        for (const char* code : c.ext) {
          data.Append();
          data.Fields(0).SetAsString(code);
          data.Post();
        }
      }
      return FakeAppServer::Result(Variant(1), {request.args.at(1).value, Compressed(data.Data())});
    });
    // The constructor sends the queries, so sqls is full when it returns. Its argument order is
    // user, org, fun, while RightsSql takes user, fun, org.
    logquery::TKvRight right(c.user, c.org, c.fun);
    EXPECT_EQ(static_cast<int>(sqls.size()), c.expectedCalls) << c.user << c.fun;
    // An empty user or a blank function code sends nothing and leaves every flag false.
    if (c.expectedCalls == 0) {
      EXPECT_FALSE(right.IsAccess || right.IsInsert || right.ExtRight1);
      continue;
    }
    EXPECT_EQ(sqls[0], logquery::TKvRight::RightsSql(c.user, c.fun, c.org));
    // Org "*" leaves the tUsrRightOrg clause out. Any other org adds it, with quotes doubled as
    // 01''x shows.
    EXPECT_EQ(sqls[0].find("tUsrRightOrg") != std::string::npos, c.expectOrgClause);
    if (std::string(c.org) == "01'x") {
      EXPECT_NE(sqls[0].find("OrgCode='01''x'"), std::string::npos) << sqls[0];
    }
    const bool flags[] = {right.IsAccess, right.IsInsert, right.IsUpdate,  right.IsDelete,
                          right.IsQuery,  right.IsPrint,  right.IsConvert, right.IsChecked};
    for (int i = 0; i < 8; ++i) {
      // A flag is set only when the row exists and its character is '1'. For example, "10010000"
      // sets IsAccess and IsDelete.
      EXPECT_EQ(flags[i], *c.rights != 0 && c.rights[i] == '1') << c.org << " flag " << i;
    }
    const bool ext[] = {right.ExtRight1, right.ExtRight2, right.ExtRight3, right.ExtRight4,
                        right.ExtRight5};
    // ExtRightN is set when a returned code equals n as text, so {"2","5"} sets ExtRight2 and
    // ExtRight5.
    for (int n = 1; n <= 5; ++n) {
      bool expected = false;
      for (const char* code : c.ext) expected |= std::string(code) == std::to_string(n);
      EXPECT_EQ(ext[n - 1], expected) << "ext " << n;
    }
  }
}

// Records the text of every message box shown through this application and answers OK without
// showing anything.
class RecordingApplication : public vcl::Application {
 public:
  vcl::ModalResult MessageBox(std::string_view text, std::string_view, vcl::MsgButtons,
                              vcl::MsgIcon) override {
    texts.emplace_back(text);
    return vcl::ModalResult::kOk;
  }
  std::vector<std::string> texts;
};

// The recording application is installed as the module's application, so the script error box can
// be told apart from boxes_.
TEST_F(EntityTest, ScriptsAndExpressionFormatsRunThroughTheEngine) {
  RecordingApplication host;
  logquery::SetModuleApplication(&host);
  TSysClassEntity entity(501);
  Load(entity, {{"B01", 6, 2.5, "1", "1", "m", "Y", ""}});
  TSysPropDesc& qty = *entity.ClassDesc().PropByColumn("Qty");
  TSysPropDesc& price = *entity.ClassDesc().PropByColumn("Price");
  // A text result is the picture; a number is no picture (the default two decimals); "@@" is too
  // short for an expression and is taken as a picture without placeholders.
  const struct {
    const char* format;
    const char* shown;
  } formats[] = {{"@\"#0.000\"@", "2.500"}, {"@1+1@", "2.50"}, {"@@", "2.5"}};
  // Each format is set on the same Price property, and the stored 2.5 is displayed under each in
  // turn.
  for (const auto& f : formats) {
    price.DisplayFormat = f.format;
    EXPECT_EQ(entity.DisplayText(price), f.shown) << f.format;
  }
  entity.Edit();
  // Setting the Qty text runs its expression, which assigns Price from the new quantity: 7 * 2
  // gives 14.
  qty.ExpText = Host("单价 = 数量 * 2");
  entity.FieldByName("Qty").SetText("7");
  EXPECT_EQ(entity.FieldByName("Price").AsFloat(), 14.0);
  EXPECT_TRUE(host.texts.empty());
  // The incomplete expression raises the syntax box through the module's application, and boxes_
  // records nothing.
  qty.ExpText = Host("单价 = ");
  entity.FieldByName("Qty").SetText("8");
  ASSERT_EQ(host.texts.size(), 1u);  // the error box is modal on the module's application
  EXPECT_EQ(core::HostToUtf8(host.texts[0]), "语法错误!!");
  EXPECT_TRUE(boxes_.Shown().empty());
  entity.dataset::ClientDataSet::Cancel();
  // Restores the module's own application before host goes out of scope, so the module keeps no
  // pointer to the local object.
  logquery::SetModuleApplication(logquery::OwnApplication());
}

// Class 502, whose names trip a name index: a caption repeated, a caption equal to another
// property's field name in other case, two GBK characters whose trail bytes are the letters A
// and a (which the engine's byte-wise comparison has always taken as one name), a caption equal
// to another field name.
const PropDef kNameProps[] = {
    {"Code", "编码", 1}, {"Alias", "编码", 1}, {"Name", "code", 1}, {"Upper", "癆", 1},
    {"Lower", "癮", 1},  {"Qty", "数量", 11},  {"qty2", "QTY", 11}, {"Other", "其它", 1},
};

// PropByName must agree with the base ExpressionEntity scan on every name, with and without field
// names. The name list includes the empty name, the table name and a prefix, Cod.
TEST_F(EntityTest, PropertyNamesResolveAsTheScanOfTheProperties) {
  server_.Answer(kIcomm, 302,
                 FakeAppServer::Result(Compressed(
                     Descriptor(502, "名称", "TNames", kNameProps, std::size(kNameProps)))));
  TSysClassEntity entity(502);
  // Init fetches the class 502 descriptor answered above. PropCount confirms that all eight
  // properties were loaded, duplicates included.
  ASSERT_TRUE(entity.Init(0));
  ASSERT_EQ(entity.PropCount(), 8);
  const std::string names[] = {
      "Code", "CODE",       "code",       "coDE",    Host("编码"), "Alias",  "alias",
      "Name", Host("癆"),   Host("癮"),   "UPPER",   "lower",      "Qty",    "qty",
      "QTY2", Host("数量"), Host("其它"), "Nothing", "",           "TNames", "Cod",
  };
  for (const std::string& name : names) {
    for (const bool fields : {true, false}) {
      // The entity interface's own scan of the properties is the reference.
      EXPECT_EQ(entity.PropByName(name, fields),
                entity.logquery::ExpressionEntity::PropByName(name, fields))
          << core::HostToUtf8(name) << " " << fields;
    }
  }
  auto fieldOf = [&entity](std::string_view name, bool fields) {
    const logquery::ExpressionProperty* prop = entity.PropByName(name, fields);
    return prop == nullptr ? std::string("-") : std::string(prop->FieldName());
  };
  EXPECT_EQ(fieldOf(Host("编码"), false), "Code");  // the first of two equal captions
  // Captions are matched before field names and without regard to case. Name's caption "code"
  // therefore wins over Code's field name, and qty2's caption QTY wins over the field Qty.
  EXPECT_EQ(fieldOf("CODE", true), "Name");         // a caption before a field name
  EXPECT_EQ(fieldOf("qty", true), "qty2");
  EXPECT_EQ(fieldOf("ALIAS", true), "Alias");
  EXPECT_EQ(fieldOf("alias", false), "-");        // a field name, and only captions were asked for
  EXPECT_EQ(fieldOf(Host("癮"), true), "Upper");  // trail bytes fold: the first property wins
  EXPECT_EQ(fieldOf("Nothing", true), "-");
}

// A 0 answer to the rights query makes the constructor throw EServerError carrying
// kRightsErrorText. If the constructor returns instead, FAIL reports it, and an exception of any
// other type ends the test as an error.
TEST_F(EntityTest, RightsQueryRefusedRaisesItsMessage) {
  server_.Answer(kIcomm, 326, FakeAppServer::Result(Variant(0)));
  try {
    logquery::TKvRight right("5", "*", "9801");
    FAIL() << "no error";
  } catch (const logquery::EServerError& e) {
    EXPECT_EQ(std::string(e.what()), Host(logquery::kRightsErrorText.data()));
  }
}

}  // namespace
