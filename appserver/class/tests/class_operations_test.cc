/*
 * Tests the class operations by registering them into a local OperationTable and calling their
 * handlers directly, with a CallContext built over the fixture's store. SetUp creates the schemas
 * and demo metadata, then four SysLogs rows that the search cases depend on. The helpers mirror
 * what a client does: Describe inflates a 302 answer into a TSysClassDesc, ShortDesc resends it in
 * short form, Search and SearchError call 304, and WhereChanges builds change packets for class 7.
 * Texts inside descriptors and packets are compared in code page 936 by way of Gbk, while error
 * answers are searched as UTF-8.
 */
#include "appserver/class_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "appserver/database.h"
#include "appserver/metadata.h"
#include "appserver/operations.h"
#include "appserver/schema.h"
#include "appserver/settings.h"
#include "appserver/tests/store_fixture.h"
#include "logquery/entity/class_desc.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"
#include "platform/net/wire.h"

namespace appserver {
namespace {

using core::Variant;
using dataset::FieldType;
using dataset::RowState;
using logquery::TSysClassDesc;

// Expected captions and packet texts are written in UTF-8 here but travel as code page 936 bytes,
// which is the page these packets carry (checked at
// PacketTakesFieldTypesAndTextsFromTheDescriptor).
std::string Gbk(std::string_view utf8) { return core::FromUtf8(utf8, 936); }

// Error answers come back as wide strings; this turns them into UTF-8 so that find() can match the
// UTF-8 needles used in the tests.
std::string Utf8Of(const Variant& text) {
  return core::FromUtf16(text.ToWideString(), core::kCodePageUtf8);
}

// Produces the compressed byte-array form that the operations inflate before decoding a descriptor
// or a change packet.
Variant Compress(const std::vector<std::uint8_t>& bytes) {
  return Variant::FromBytes(dataset::DeflateBytes(bytes), 0);
}

// Runs on a fresh SQLite file, or on PostgreSQL in the peer build of this test.
class ClassOperationsTest : public appserver_test::StoreTest {
 protected:
  // Order matters: the base store must be open before the schemas, the metadata schema before the
  // demo metadata, and the rows before the handlers are called.
  void SetUp() override {
    StoreTest::SetUp();
    // Stops here when the base setup failed, because db_ could not be opened then.
    if (HasFatalFailure()) return;
    std::string error;
    db_ = Open();
    ASSERT_NE(db_, nullptr);
    ASSERT_TRUE(CreateSchema(*db_, &error)) << error;
    ASSERT_TRUE(CreateMetadataSchema(*db_, &error)) << error;
    ASSERT_TRUE(InsertDemoMetadata(*db_, &error)) << error;
    struct Log {
      int id;
      const char* time;
      const char* type;
      const char* user;
      const char* content;
    };
    // The search cases depend on these rows: type E is held by ids 1 and 3, user admin by ids 1
    // and 4, and only ids 1 and 2 fall on 2026-12-01.
    const Log logs[] = {{1, "2026-12-01 08:00:00", "E", "admin", "服务启动"},
                        {2, "2026-12-01 09:30:00", "P", "zhang", "保存数据"},
                        {3, "2026-12-02 10:00:00", "E", "zhang", "It's an English line"},
                        {4, "2026-12-03 11:00:00", "P", "admin", "查询"}};
    // Each content is spliced into a SQL literal, so its quotes are doubled; "It's" is sent as
    // "It''s".
    for (const Log& l : logs) {
      Exec("INSERT INTO SysLogs (LogId, LogTime, LogType, UserCode, LogContent) VALUES (" +
           std::to_string(l.id) + ", '" + l.time + "', '" + l.type + "', '" + l.user + "', '" +
           core::ReplaceAll(l.content, "'", "''") + "')");
    }
    RegisterClassOperations(table_);
  }

  void Exec(const std::string& sql) {
    std::string error;
    ASSERT_TRUE(db_->Execute(sql, {}, nullptr, &error)) << sql << ": " << error;
  }

  // Answers -1 when no row came back, a value that no COUNT query can match, so a failed query
  // also fails the comparison.
  std::int64_t Count(const std::string& sql) {
    ResultSet rows;
    std::string error;
    EXPECT_TRUE(db_->Execute(sql, {}, &rows, &error)) << error;
    return rows.rows.empty() ? -1 : rows.rows[0][0].ToInt64();
  }

  // A fresh CallContext over the fixture's database, settings and session is built for every call.
  // Handlers write their out-values back into args, which the RefreshStamp test reads afterwards.
  Variant Call(std::int32_t op, std::vector<net::Argument>& args) {
    const OperationTable::Entry* entry = table_.Find("Icomm", op);
    EXPECT_NE(entry, nullptr);
    CallContext ctx{*db_, settings_, &session_};
    return entry->handler(ctx, args);
  }

  // Wraps each value as an argument with the flag false, for operations whose arguments are only
  // read.
  Variant Call(std::int32_t op, std::vector<Variant> values) {
    std::vector<net::Argument> args;
    for (Variant& v : values) args.push_back({std::move(v), false});
    return Call(op, args);
  }

  // The descriptor of 302, read back as the client reads it.
  TSysClassDesc Describe(int classId, int langType = 0) {
    // Argument 0 is the session text, 1 the class id and 2 the language type; GetClassDesc reads
    // only 1 and 2.
    const Variant answer = Call(kOpGetClassDesc, {Variant(u"L"), classId, langType});
    // This placeholder is what the test gets back when 302 answered a text, so the later
    // expectations fail instead of crashing.
    TSysClassDesc desc(0, 0);
    if (!answer.IsByteArray()) {
      ADD_FAILURE() << "302 answered " << Utf8Of(answer);
      return desc;
    }
    Variant plain;
    std::string error;
    EXPECT_TRUE(dataset::DecompressPacket(answer, &plain, &error)) << error;
    desc.LoadFromVariant(plain, true);
    return desc;
  }

  // The short form a client sends with its searches.
  Variant ShortDesc(int classId) {
    // Clearing FullDesc and saving with false gives the short form, so the server uses the stored
    // class's own property conditions.
    TSysClassDesc desc = Describe(classId);
    desc.Rec().FullDesc = false;
    return Compress(desc.SaveToBytes(false));
  }

  static dataset::Packet Unpack(const Variant& compressed) {
    dataset::Packet packet;
    Variant plain;
    std::string error;
    EXPECT_TRUE(compressed.IsByteArray());
    EXPECT_TRUE(dataset::DecompressPacket(compressed, &plain, &error)) << error;
    EXPECT_TRUE(dataset::DecodePacket(plain.Bytes(), &packet, &error)) << error;
    return packet;
  }

  // 304 in normal mode: the packet, and the count beside it.
  dataset::Packet Search(const Variant& desc, std::u16string columns, std::u16string where,
                         std::u16string order, std::int32_t* count = nullptr) {
    // Normal mode answers two elements, the compressed packet and the row count; a text answer
    // means the handler refused the call.
    const Variant answer = Call(kOpSearchClass, {Variant(u"@L"), desc, columns, where, order});
    if (!answer.IsVariantArray()) {
      ADD_FAILURE() << "304 answered " << (answer.IsString() ? Utf8Of(answer) : "?");
      return {};
    }
    EXPECT_EQ(answer.ArrayLength(), 2u);
    if (count != nullptr) *count = answer.At(1).ToInt32();
    return Unpack(answer.At(0));
  }

  std::string SearchError(const Variant& desc, std::u16string columns, std::u16string where) {
    const Variant answer = Call(kOpSearchClass, {Variant(u"@L"), desc, columns, where, u""});
    // Any answer that is not a wide string counts as success, so the refusal tests compare against
    // "(no error)".
    return answer.VarType() == core::kVarWideString ? Utf8Of(answer) : "(no error)";
  }

  static std::vector<std::string> Column(const dataset::Packet& packet, std::size_t field) {
    std::vector<std::string> values;
    for (const auto& row : packet.rows) {
      // Values are read as byte strings, so texts stay in the packet's code page; NULL is shown as
      // "<null>".
      values.push_back(row.values[field].IsNull() ? "<null>" : row.values[field].ToByteString());
    }
    return values;
  }

  // A change packet of class 7 (tableid, swherename, swheretxt).
  static Variant WhereChanges(std::vector<dataset::PacketRow> rows) {
    // Field names must match class 7's columns, or MapFields refuses the packet. codePage 936
    // tells ApplyChanges which page to convert the byte-string values from.
    dataset::Packet packet;
    packet.kind = dataset::PacketKind::kChange;
    packet.codePage = 936;
    packet.fields = {{"tableid", FieldType::kInteger},
                     {"swherename", FieldType::kString, 20},
                     {"swheretxt", FieldType::kString}};
    packet.rows = std::move(rows);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(dataset::EncodePacket(packet, &bytes, &error)) << error;
    return Compress(bytes);
  }

  // Values follow the field order of WhereChanges; names that are not ASCII must already be in
  // code page 936, hence the Gbk calls below.
  static dataset::PacketRow Inserted(int table, std::string name, std::string text) {
    dataset::PacketRow row;
    row.state = RowState::kInserted;
    row.values = {Variant(table), Variant(name), Variant(text)};
    return row;
  }

  std::unique_ptr<Database> db_;
  // The session that every handler call in these tests runs under.
  Session session_{"L", 1, "admin"};
  OperationTable table_;
};

TEST_F(ClassOperationsTest, DescriptorOfEachDemoClassReadsBack) {
  struct Case {
    int classId;
    int langType;
    const char* caption;  // UTF-8
    const char* table;
    int props;
    const char* firstField;
    const char* firstCaption;
  };
  // Language 1 has no captions of its own and falls back to the defaults. Language 3 has its own
  // class caption, yet its first property keeps the default caption, so the fallback is decided
  // per caption.
  const Case cases[] = {
      {1017, 0, "系统日志", "SysLogs", 11, "LogId", "日志号"},
      {1017, 1, "系统日志", "SysLogs", 11, "LogId", "日志号"},  // PRC falls back to default
      {1017, 2, "System log", "SysLogs", 11, "LogId", "Log number"},
      {1017, 3, "系統日誌", "SysLogs", 11, "LogId", "日志号"},
      {7, 0, "保存的查询条件", "tSysWhere", 5, "tableid", "类号"},
      {1023, 2, "Print formats", "tSysPrnFormat", 15, "FunCode", "Function code"},
      {2002, 0, "用户", "Users", 7, "UserID", "用户号"},
      {2005, 0, "用户组成员", "UserGroupUsers", 2, "UGrpCode", "用户组"},
      {3001, 0, "销售单据", "tDemoBill", 6, "BillNo", "单据号"},
      {3001, 2, "Sales bills", "tDemoBill", 6, "BillNo", "Bill number"},
  };
  for (const Case& c : cases) {
    const TSysClassDesc desc = Describe(c.classId, c.langType);
    EXPECT_EQ(desc.ClassID(), c.classId);
    EXPECT_EQ(desc.LangType(), c.langType);
    EXPECT_EQ(desc.ClassCaption(), Gbk(c.caption)) << c.classId << "/" << c.langType;
    EXPECT_EQ(desc.TableName(), c.table);
    ASSERT_EQ(desc.PropCount(), c.props) << c.classId;
    EXPECT_EQ(desc.PropByNo(1)->FieldName, c.firstField);
    EXPECT_EQ(desc.PropByNo(1)->Caption, Gbk(c.firstCaption)) << c.classId << "/" << c.langType;
  }
  // Class 1017 is checked further: LogId is its key, LogType has RefKind 1, and LogContent has
  // DataType 26, which reaches packets as a memo field.
  const TSysClassDesc logs = Describe(1017);
  EXPECT_EQ(logs.KeyFields(), "");  // keeps the server's row order on the client
  EXPECT_EQ(logs.PropByColumn("LogType")->RefKind, 1);
  EXPECT_EQ(logs.PropByColumn("LogContent")->DataType, 26);
  EXPECT_TRUE(logs.PropByColumn("LogId")->IsKey);
}

// Reads, searches and saves load the class without its captions: everything else must be what the
// full load answers, down to the last byte of the descriptor stream.
TEST_F(ClassOperationsTest, ClassWithoutCaptionsDiffersOnlyInItsCaptions) {
  // Each class is loaded twice with the same language and code page 936, once with its captions
  // and once without.
  for (const int classId : {7, 1017, 1023, 2002, 2005}) {
    for (const int langType : {0, 2}) {
      std::unique_ptr<StoredClass> full;
      std::unique_ptr<StoredClass> bare;
      std::string error;
      ASSERT_TRUE(LoadStoredClass(*db_, classId, langType, 936, &full, &error)) << error;
      ASSERT_TRUE(LoadStoredClass(*db_, classId, langType, 936, &bare, &error, false)) << error;
      ASSERT_NE(full, nullptr);
      ASSERT_NE(bare, nullptr);
      EXPECT_FALSE(full->desc.ClassCaption().empty()) << classId;
      EXPECT_TRUE(bare->desc.ClassCaption().empty()) << classId;
      EXPECT_EQ(bare->readOnly, full->readOnly) << classId;
      // Blanking every caption in the full load should make both descriptor streams identical, so
      // any other difference breaks the byte comparison.
      full->desc.Rec().ClassCaption.clear();
      for (int i = 0; i < full->desc.PropCount(); ++i) {
        full->desc.PropAt(i)->Caption.clear();
        full->desc.PropAt(i)->DisplayLabel.clear();
      }
      EXPECT_EQ(bare->desc.SaveToBytes(true), full->desc.SaveToBytes(true))
          << classId << "/" << langType;
    }
  }
}

TEST_F(ClassOperationsTest, UnknownClassAnswersAText) {
  // 4242 is not in the demo metadata; LoadClass answers that class's absence as a ClassError,
  // which WithTextErrors turns into a text answer that contains the id.
  const Variant answer = Call(kOpGetClassDesc, {Variant(u"L"), 4242, 0});
  ASSERT_EQ(answer.VarType(), core::kVarWideString);
  EXPECT_NE(Utf8Of(answer).find("4242"), std::string::npos);
}

TEST_F(ClassOperationsTest, SearchBuildsItsSelectFromTheDescriptor) {
  struct Case {
    std::u16string where;
    std::u16string order;
    std::vector<std::string> ids;
  };
  // Tracing the cases: type E gives rows 1 and 3, and LogTime desc puts 3 first. Admin gives rows
  // 1 and 4, and an order that already starts with ORDER BY is not given a second one. The between
  // range on 2026-12-01 gives rows 1 and 2, and 1 = 2 gives no row with a count of 0.
  const Case cases[] = {
      {u"", u"", {"1", "2", "3", "4"}},
      {u"LogType = 'E'", u"LogTime desc", {"3", "1"}},
      {u"SysLogs.UserCode = 'admin'", u"ORDER BY LogId DESC", {"4", "1"}},
      {u"LogTime between '2026-12-01 00:00:00' and '2026-12-01 23:59:59'", u"LogId", {"1", "2"}},
      {u"1 = 2", u"", {}},
  };
  const Variant desc = ShortDesc(1017);
  for (const Case& c : cases) {
    // Starts at -5 so that a count the handler never wrote fails the comparison.
    std::int32_t count = -5;
    const dataset::Packet packet = Search(desc, u"", c.where, c.order, &count);
    // An empty column list selects all 11 properties of the class.
    ASSERT_EQ(packet.fields.size(), 11u);
    std::vector<std::string> ids;
    for (const auto& row : packet.rows) ids.push_back(std::to_string(row.values[0].ToInt64()));
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(count, static_cast<std::int32_t>(c.ids.size()));
  }
}

TEST_F(ClassOperationsTest, PacketTakesFieldTypesAndTextsFromTheDescriptor) {
  const dataset::Packet packet = Search(ShortDesc(1017), u"", u"LogId = 1", u"");
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(packet.codePage, 936);
  struct Case {
    const char* name;
    FieldType type;
  };
  const Case cases[] = {{"LogId", FieldType::kInteger},
                        {"LogTime", FieldType::kDateTime},
                        {"LogType", FieldType::kString},
                        {"LogContent", FieldType::kMemo}};
  for (const Case& c : cases) {
    bool found = false;
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
      if (packet.fields[i].name != c.name) continue;
      found = true;
      EXPECT_EQ(packet.fields[i].type, c.type) << c.name;
    }
    EXPECT_TRUE(found) << c.name;
  }
  // Field 10 is LogContent; its value was stored in UTF-8 and must arrive converted to code page
  // 936.
  EXPECT_EQ(packet.rows[0].values[10].ToByteString(), Gbk("服务启动"));
  core::DateTime time = 0;
  ASSERT_TRUE(packet.rows[0].values[1].TryToDate(&time));
  EXPECT_EQ(core::FormatDateTime("yyyy-mm-dd hh:nn:ss", time), "2026-12-01 08:00:00");
}

TEST_F(ClassOperationsTest, KeysBeyondThirtyTwoBitsWidenTheirField) {
  // 5000000000 is larger than the int32 maximum of 2147483647, so a 32-bit field could not hold
  // it.
  Exec(
      "INSERT INTO SysLogs (LogId, LogTime, LogType) VALUES (5000000000, '2026-12-04 00:00:00', "
      "'E')");
  const dataset::Packet packet = Search(ShortDesc(1017), u"LogId", u"LogId > 4", u"");
  ASSERT_EQ(packet.rows.size(), 1u);
  // The descriptor declares an integer, but the packet field is expected to widen to kLargeint
  // rather than cut the value.
  EXPECT_EQ(packet.fields[0].type, FieldType::kLargeint);
  EXPECT_EQ(packet.rows[0].values[0].ToInt64(), 5000000000);
}

TEST_F(ClassOperationsTest, DatesAndBlobsOfPrintFormatsTravel) {
  // Fields follow the order of the column list, so LrDate is field 1 and PrnData field 2. The demo
  // print format 9801 holds the date 2025-12-09 and the bytes RPT1.
  const dataset::Packet packet =
      Search(ShortDesc(1023), u"FunCode, LrDate, PrnData, PopName", u"FunCode = '9801'", u"");
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(packet.fields[1].type, FieldType::kDate);
  EXPECT_EQ(packet.fields[2].type, FieldType::kBlob);
  core::DateTime date = 0;
  ASSERT_TRUE(packet.rows[0].values[1].TryToDate(&date));
  EXPECT_EQ(core::FormatDateTime("yyyy-mm-dd", date), "2025-12-09");
  ASSERT_TRUE(packet.rows[0].values[2].IsByteArray());
  const auto design = packet.rows[0].values[2].Bytes();
  EXPECT_EQ(std::string(design.begin(), design.end()), "RPT1");
  EXPECT_EQ(packet.rows[0].values[3].ToByteString(), Gbk("日志列表"));
}

TEST_F(ClassOperationsTest, ColumnListIsCheckedAgainstTheClass) {
  const Variant desc = ShortDesc(1017);
  // The table prefix is matched without regard to case and then stripped, so "sysLogs.usercode"
  // finds the property and the field takes the stored spelling.
  const dataset::Packet packet = Search(desc, u"LogTime, sysLogs.usercode", u"LogId = 3", u"");
  ASSERT_EQ(packet.fields.size(), 2u);
  EXPECT_EQ(packet.fields[1].name, "UserCode");  // the class's own spelling
  EXPECT_EQ(Column(packet, 1), std::vector<std::string>{"zhang"});
  struct Case {
    std::u16string columns;
  };
  // Every entry must be refused. PasswordHash is not a column of the class, and neither the
  // sub-select nor the text with a semicolon names a column. The trailing comma leaves an empty
  // name after it, which matches no property.
  const Case refused[] = {{u"PasswordHash"},
                          {u"LogTime, (SELECT PasswordHash FROM SysPasswords)"},
                          {u"LogTime; DELETE FROM SysLogs"},
                          {u"LogTime,"}};
  for (const Case& c : refused) {
    EXPECT_NE(SearchError(desc, c.columns, u""), "(no error)");
  }
}

TEST_F(ClassOperationsTest, ClientTextRunsOnlyAsOneReadOnlyStatement) {
  const Variant desc = ShortDesc(1017);
  // Conditions are client SQL spliced into the statement; each must be refused, whether it adds a
  // second statement or reads the password or session tables.
  const std::u16string conditions[] = {
      u"1=1; DELETE FROM SysLogs",
      u"1=1) OR (1=1; DROP TABLE SysLogs",
      u"LogId IN (SELECT UserID FROM SysPasswords)",
      u"LogId IN (SELECT 1 FROM SysSessions)",
  };
  for (const std::u16string& where : conditions) {
    EXPECT_NE(SearchError(desc, u"", where), "(no error)");
  }
  // All four rows survive, so none of the refused texts ran a delete.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysLogs"), 4);
}

TEST_F(ClassOperationsTest, FromTextAndPropertyConditionsNarrowTheSearch) {
  TSysClassDesc desc = Describe(1017);
  // The client's FromText replaces the table with a sub-select aliased SysLogs, so only the type P
  // rows, 2 and 4, are visible.
  desc.Rec().FromText = "(SELECT * FROM SysLogs WHERE LogType = 'P') SysLogs";
  EXPECT_EQ(Column(Search(Compress(desc.SaveToBytes(false)), u"LogId", u"", u"LogId"), 0),
            (std::vector<std::string>{"2", "4"}));

  // A full descriptor carries its own property conditions; UserCode = 'admin' is combined by AND
  // with LogType = 'P', which leaves only row 4.
  TSysClassDesc full = Describe(1017);
  full.Rec().FullDesc = true;
  full.PropByColumn("UserCode")->Condition = "SysLogs.UserCode = 'admin'";
  EXPECT_EQ(Column(Search(Compress(full.SaveToBytes(true)), u"LogId", u"LogType = 'P'", u""), 0),
            std::vector<std::string>{"4"});
}

TEST_F(ClassOperationsTest, TimingModeAnswersThePacketAndFiveStamps) {
  // Passing the timing column list as the columns switches 304 into timing mode; the first
  // argument is "L" here and not "@L".
  const Variant answer =
      Call(kOpSearchClass, {Variant(u"L"), ShortDesc(1017), u"@TIME@", u"LogType = 'E'", u""});
  ASSERT_TRUE(answer.IsVariantArray());
  ASSERT_EQ(answer.ArrayLength(), 6u);
  EXPECT_EQ(Unpack(answer.At(0)).rows.size(), 2u);
  // The five stamps are taken in the order received, built, queried, packed and answered, so each
  // must not be earlier than the one before it.
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(answer.At(i).IsDate()) << i;
    if (i > 1) {
      EXPECT_LE(answer.At(i - 1).ToDate(), answer.At(i).ToDate()) << i;
    }
  }
}

TEST_F(ClassOperationsTest, ReadAnswersABarePacket) {
  // Read answers a bare compressed packet with no count beside it; class 2005 has two properties,
  // so the packet has two fields.
  const Variant answer = Call(kOpReadClass, {Variant(u"L"), ShortDesc(2005), u"UGrpCode = '00'"});
  ASSERT_TRUE(answer.IsByteArray());
  EXPECT_EQ(Unpack(answer).fields.size(), 2u);
  // Three raw bytes that were never deflated fail to inflate, so the answer is a text.
  const Variant bad = Call(kOpReadClass, {Variant(u"L"), Variant::FromBytes({1, 2, 3}), u""});
  EXPECT_EQ(bad.VarType(), core::kVarWideString);
}

TEST_F(ClassOperationsTest, SaveInsertsModifiesAndDeletesByKey) {
  const Variant desc = ShortDesc(7);
  // The second row's name is sent in code page 936 and its text contains a quote; both travel as
  // parameters, so the quote needs no doubling there.
  Variant answer = Call(
      kOpSaveClass,
      {Variant(u"L"), desc,
       WhereChanges({Inserted(1017, "a", "LogType = 'E'"), Inserted(1017, Gbk("今天"), "x'y")}),
       u""});
  ASSERT_EQ(answer.VarType(), core::kVarInteger) << Utf8Of(answer);
  EXPECT_EQ(answer.ToInt32(), 1);
  // Only the check query doubles the quote. SaveTime is the class's stamp column, filled by the
  // server on insert.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere WHERE swherename = '今天' AND swheretxt = "
                  "'x''y' AND SaveTime IS NOT NULL"),
            1);

  dataset::PacketRow modified;
  modified.state = RowState::kModified;
  // The row is found by its original key values, and changed marks which fields go into the
  // UPDATE; tableid is left unchanged.
  modified.originals = {Variant(1017), Variant("a"), Variant("LogType = 'E'")};
  modified.values = {Variant(1017), Variant("b"), Variant("LogType = 'P'")};
  modified.changed = {false, true, true};
  dataset::PacketRow deleted;
  deleted.state = RowState::kDeleted;
  deleted.originals = {Variant(1017), Variant(Gbk("今天")), Variant("x'y")};
  answer = Call(kOpSaveClass, {Variant(u"L"), desc, WhereChanges({modified, deleted}), u""});
  ASSERT_EQ(answer.VarType(), core::kVarInteger) << Utf8Of(answer);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere WHERE tableid = 1017 AND swherename = 'b' AND "
                  "swheretxt = 'LogType = ''P'''"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere WHERE swherename IN ('a', '今天')"), 0);
}

TEST_F(ClassOperationsTest, SaveRefusesWhatTheMetadataDoesNotAllow) {
  dataset::Packet logChange;
  logChange.kind = dataset::PacketKind::kChange;
  logChange.codePage = 936;
  logChange.fields = {{"LogId", FieldType::kInteger}};
  dataset::PacketRow gone;
  gone.state = RowState::kDeleted;
  gone.originals = {Variant(1)};
  logChange.rows = {gone};
  std::vector<std::uint8_t> logBytes;
  std::string error;
  ASSERT_TRUE(dataset::EncodePacket(logChange, &logBytes, &error));

  dataset::Packet foreign;
  foreign.kind = dataset::PacketKind::kChange;
  foreign.codePage = 936;
  foreign.fields = {{"tableid", FieldType::kInteger},
                    {"swherename", FieldType::kString},
                    {"PasswordHash", FieldType::kString}};
  dataset::PacketRow row;
  row.state = RowState::kInserted;
  row.values = {Variant(7), Variant("n"), Variant("x")};
  foreign.rows = {row};
  std::vector<std::uint8_t> foreignBytes;
  ASSERT_TRUE(dataset::EncodePacket(foreign, &foreignBytes, &error));

  dataset::PacketRow missing;
  missing.state = RowState::kDeleted;
  missing.originals = {Variant(99), Variant("nobody"), Variant("")};

  struct Case {
    // Tracing the cases: read-only classes are refused before their changes are read. PasswordHash
    // is not a column of class 7. The missing row fails the exact-one-row check, whose message
    // contains 删除. Three deflated bytes inflate fine but do not decode as a packet.
    const char* name;
    Variant desc;
    Variant changes;
    const char* expected;  // part of the answer text
  };
  const Case cases[] = {
      {"read-only log class", ShortDesc(1017), Compress(logBytes), "只读"},
      {"read-only users", ShortDesc(2002), Compress(logBytes), "只读"},
      {"column outside the class", ShortDesc(7), Compress(foreignBytes), "PasswordHash"},
      {"row that is not there", ShortDesc(7), WhereChanges({missing}), "删除"},
      {"not a change packet", ShortDesc(7), Compress({1, 2, 3}), "变更数据"},
  };
  for (const Case& c : cases) {
    const Variant answer = Call(kOpSaveClass, {Variant(u"L"), c.desc, c.changes, u""});
    ASSERT_EQ(answer.VarType(), core::kVarWideString) << c.name;
    EXPECT_NE(Utf8Of(answer).find(c.expected), std::string::npos)
        << c.name << ": " << Utf8Of(answer);
  }
  // None of the refused saves changed either table.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SysLogs"), 4);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere WHERE tableid = 7"), 0);
}

TEST_F(ClassOperationsTest, SaveClassesIsAllOrNothing) {
  const std::int64_t before = Count("SELECT COUNT(*) FROM tSysWhere");
  dataset::PacketRow duplicate = Inserted(1017, "dup", "1=1");
  const Variant descs = Variant::FromVariants({ShortDesc(7), ShortDesc(7)});
  // The second packet inserts the same key again and fails: the first must not stay.
  const Variant failing = Variant::FromVariants(
      {WhereChanges({Inserted(1017, "first", "1=1"), duplicate}), WhereChanges({duplicate})});
  // The first packet succeeds on its own, so the unchanged count proves that the whole transaction
  // was rolled back.
  Variant answer = Call(kOpSaveClasses, {Variant(u"L"), descs, failing, u""});
  EXPECT_EQ(answer.VarType(), core::kVarWideString);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere"), before);

  // With each key inserted only once, both packets commit together and two rows are added.
  const Variant fine = Variant::FromVariants(
      {WhereChanges({Inserted(1017, "first", "1=1")}), WhereChanges({duplicate})});
  answer = Call(kOpSaveClasses, {Variant(u"L"), descs, fine, u""});
  ASSERT_EQ(answer.VarType(), core::kVarInteger) << Utf8Of(answer);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere"), before + 2);

  // One change packet against two descriptors has different bounds and is refused before any
  // transaction starts.
  const Variant uneven =
      Call(kOpSaveClasses, {Variant(u"L"), descs, Variant::FromVariants({Variant()}), u""});
  EXPECT_EQ(uneven.VarType(), core::kVarWideString);
}

TEST_F(ClassOperationsTest, RefreshStampReadsTheSavedStamp) {
  ASSERT_EQ(Call(kOpSaveClass,
                 {Variant(u"L"), ShortDesc(7), WhereChanges({Inserted(1017, "s", "1=1")}), u""})
                .ToInt32(),
            1);
  struct Case {
    std::u16string stamp;
    std::int32_t classId;
    std::u16string key;
    std::u16string value;
    int status;  // -1: refused
  };
  // Tracing the cases: the key value is trimmed, so " s " finds the row, and column names are
  // matched regardless of case. "none" matches no row. "abc" cannot be parsed for the integer key
  // tableid, so status 0 comes back without a query. The last four cases name no usable column or
  // no class, and throw.
  const Case cases[] = {
      {u"SaveTime", 7, u"swherename", u" s ", 1},
      {u"savetime", 7, u"SWHERENAME", u"s", 1},
      {u"SaveTime", 7, u"swherename", u"none", 0},
      {u"SaveTime", 7, u"tableid", u"abc", 0},
      {u"SaveTime; DELETE FROM tSysWhere", 7, u"swherename", u"s", -1},
      {u"PasswordHash", 7, u"swherename", u"s", -1},
      {u"SaveTime", 7, u"1=1 OR swherename", u"s", -1},
      {u"SaveTime", 4242, u"swherename", u"s", -1},
  };
  for (const Case& c : cases) {
    // Arguments 0 and 6 are out-values that RefreshStamp writes. Argument 0 starts at -9 so that
    // an unwritten status fails the comparison.
    std::vector<net::Argument> args = {{Variant(-9), true},       {Variant(u"L"), false},
                                       {Variant(c.stamp), false}, {Variant(c.classId), false},
                                       {Variant(c.key), false},   {Variant(c.value), false},
                                       {Variant(), true}};
    if (c.status < 0) {
      EXPECT_THROW(Call(kOpRefreshStamp, args), OperationError);
      continue;
    }
    Call(kOpRefreshStamp, args);
    EXPECT_EQ(args[0].value.ToInt32(), c.status);
    EXPECT_EQ(args[6].value.IsDate(), c.status == 1);
  }
  // Neither the refused calls nor the lookups added or removed a row.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysWhere WHERE swherename = 's'"), 1);
}

TEST_F(ClassOperationsTest, DemoMetadataCanBeWrittenTwice) {
  // The schema and demo metadata are written a second time over SetUp's; neither the property
  // count nor the enum values of type 1 may grow.
  std::string error;
  ASSERT_TRUE(CreateMetadataSchema(*db_, &error)) << error;
  ASSERT_TRUE(InsertDemoMetadata(*db_, &error)) << error;
  EXPECT_EQ(Describe(1017).PropCount(), 11);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tSysEnumValue WHERE EnumTypeID = 1"), 2);
}

}  // namespace
}  // namespace appserver
