// Tests of the client dataset: navigation, editing and events, typed access, the change log,
// indexes, bookmarks, locate, filters, data sources and loading packets.
#include "platform/dataset/client_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"

namespace dataset {
namespace {

using core::Variant;

// In code page 936: 李 (li, C0EE), 张 (zhang, D5C5), 亍 (chu, D8A1: a second-level character, so
// byte order puts it after both while pinyin puts it first).
constexpr const char* kLi = "\xC0\xEE";
constexpr const char* kZhang = "\xD5\xC5";
constexpr const char* kChu = "\xD8\xA1";

// Encodes a calendar date as the floating day value that date fields hold. A date that
// TryEncodeDate rejects fails the test but still returns 0, so the test goes on. Callers add
// fractions for a time of day: row 5 of LogRows is row 1's day plus 0.5.
double Day(int year, int month, int day) {
  double value = 0;
  EXPECT_TRUE(core::TryEncodeDate(year, month, day, &value));
  return value;
}

// The seven columns in the order LogRows fills them. DeltaSummary reads column 0 as Id and the
// delta test reads column 6 as Amount, so the order matters. Code is the only field given a size,
// 10, which the field lookup test reads back.
std::vector<FieldDesc> LogFields() {
  return {{"Id", FieldType::kInteger},     {"Code", FieldType::kString, 10},
          {"Qty", FieldType::kFloat},      {"LogTime", FieldType::kDateTime},
          {"Note", FieldType::kMemo},      {"Flag", FieldType::kBoolean},
          {"Amount", FieldType::kCurrency}};
}

// Id, Code, Qty, LogTime, Note, Flag, Amount.
std::vector<std::vector<Variant>> LogRows() {
  const Variant null = Variant::Null();
  // The rows are built to give sorts, filters and locates ties and gaps. Rows 1 and 5 share Qty
  // 10, and rows 2 and 7 share Qty 9. Rows 1 and 7 share a LogTime, and row 5 is half a day after
  // them. Codes pair b with B and a with A, three rows hold Han text and row 8 has no code.
  // Currency values are scaled integers: 15000 reads as 1.5, which the Amount locate and filter
  // cases match.
  return {
      {Variant(1), Variant("b"), Variant(10.0), Variant::FromDate(Day(2024, 3, 5)), Variant("n1"),
       Variant(true), Variant(core::Currency{15000})},
      {Variant(2), Variant("A"), Variant(9.0), Variant::FromDate(Day(2023, 12, 31)), Variant("n2"),
       Variant(false), null},
      {Variant(3), Variant("a"), null, Variant::FromDate(Day(2024, 1, 1)), null, null,
       Variant(core::Currency{-5000})},
      {Variant(4), Variant(kZhang), Variant(-2.5), null, Variant("n4"), Variant(true),
       Variant(core::Currency{0})},
      {Variant(5), Variant("B"), Variant(10.0), Variant::FromDate(Day(2024, 3, 5) + 0.5),
       Variant("n5"), Variant(false), null},
      {Variant(6), Variant(kLi), Variant(100.0), Variant::FromDate(Day(2022, 6, 1)), Variant("n6"),
       null, null},
      {Variant(7), Variant(kChu), Variant(9.0), Variant::FromDate(Day(2024, 3, 5)), Variant("n7"),
       Variant(true), null},
      {Variant(8), null, Variant(0.0), Variant::FromDate(Day(2020, 1, 1)), Variant("n8"),
       Variant(false), null},
  };
}

// Builds a data packet whose rows are all unmodified, then encodes it. The default code page 936
// equals the host page that SetUp sets, so texts load without conversion. An encoding failure
// fails the calling test and returns whatever bytes were produced.
std::vector<std::uint8_t> MakePacket(const std::vector<FieldDesc>& fields,
                                     const std::vector<std::vector<Variant>>& rows,
                                     int codePage = 936) {
  Packet packet;
  packet.codePage = codePage;
  packet.fields = fields;
  for (const auto& values : rows)
    packet.rows.push_back(PacketRow{RowState::kUnmodified, values, {}, {}});
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(EncodePacket(packet, &bytes, &error)) << error;
  return bytes;
}

// Every test starts with host code page 936, the short date format yyyy-mm-dd, and ds_ loaded with
// the eight LogRows on row 1.
class ClientDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host page must be set before loading, because load converts packet texts to the host
    // page. The date format decides how date text is parsed and printed by fields and in filter
    // literals.
    core::SetHostCodePage(936);
    core::SetShortDateFormat("yyyy-mm-dd");
    Load(ds_);
  }

  // Static so that a test can reload ds_ or fill a fresh dataset. ASSERT_TRUE inside a void helper
  // returns only from the helper, so the caller carries on after a failed load.
  static void Load(ClientDataSet& ds) {
    std::string error;
    ASSERT_TRUE(ds.LoadFromPacket(MakePacket(LogFields(), LogRows()), &error)) << error;
  }

  // The Ids of the visible rows in order; the cursor is left where it was.
  std::string Ids() {
    std::string out;
    // Both the bookmark and the position are saved. An unposted insert has no bookmark, and a
    // filtered-out or deleted row's bookmark is not valid, so RecNo serves as the fallback.
    const Bookmark here = ds_.GetBookmark();
    const int recNo = ds_.RecNo();
    // With controls off, linked data sources are told at most once for the whole walk instead of
    // once per step.
    ds_.DisableControls();
    ds_.First();
    while (!ds_.Eof()) {
      out += (out.empty() ? "" : ",") + ds_.FieldByName("Id").AsString();
      ds_.Next();
    }
    // GotoBookmark throws on a mark that is not valid. RecNo is 0 on an empty view or during an
    // insert, so neither restore is attempted then.
    if (here != kNoBookmark && ds_.BookmarkValid(here)) {
      ds_.GotoBookmark(here);
    } else if (recNo > 0) {
      ds_.SetRecNo(recNo);
    }
    ds_.EnableControls();
    return out;
  }

  // Reads the Id of whatever the cursor shows, including an insert buffer. A null Id reads as an
  // empty string.
  std::string Current() { return ds_.FieldByName("Id").AsString(); }

  // The change packet in short: one item per row, "I4", "M2(Code:A>z)", "D3".
  std::string DeltaSummary() {
    Packet delta;
    std::string error;
    // A decode failure fails the test but leaves an empty packet, so the summary comes out empty.
    EXPECT_TRUE(DecodePacket(ds_.DeltaPacket(), &delta, &error)) << error;
    EXPECT_EQ(delta.kind, PacketKind::kChange);
    std::string out;
    for (const PacketRow& row : delta.rows) {
      if (!out.empty()) out += " ";
      switch (row.state) {
        case RowState::kInserted:
          // Inserted rows carry only current values, so their Id comes from values[0]. Deleted and
          // modified rows are named by their original Id.
          out += "I" + row.values[0].ToByteString();
          break;
        case RowState::kDeleted:
          out += "D" + row.originals[0].ToByteString();
          break;
        default: {
          // Only fields flagged in changed are listed, one after another with no separator, so two
          // edits read as "M2(Code:A>zQty:9>1)". The changed flags line up with delta.fields by
          // index.
          out += "M" + row.originals[0].ToByteString() + "(";
          for (std::size_t i = 0; i < row.changed.size(); ++i) {
            if (!row.changed[i]) continue;
            const auto text = [](const Variant& v) {
              // A null is printed as the word null, so an edit to null shows as "Qty:10>null".
              return v.IsNull() ? std::string("null") : v.ToByteString();
            };
            out += delta.fields[i].name + ":" + text(row.originals[i]) + ">" + text(row.values[i]);
          }
          out += ")";
        }
      }
    }
    return out;
  }

  ClientDataSet ds_;
};

// After a load, the cursor on row 1 counts as Bof even though no move was tried, and Eof stays
// false because rows exist.
TEST_F(ClientDataSetTest, OpensOnTheFirstRow) {
  EXPECT_TRUE(ds_.Active());
  EXPECT_EQ(ds_.State(), DataSetState::kBrowse);
  EXPECT_EQ(ds_.RecordCount(), 8);
  EXPECT_EQ(ds_.RecNo(), 1);
  EXPECT_TRUE(ds_.Bof());
  EXPECT_FALSE(ds_.Eof());
  EXPECT_FALSE(ds_.IsEmpty());
  EXPECT_EQ(Current(), "1");
}

// The steps share one dataset and run in order, so each expectation follows from the step before.
// For example, MoveBy(10) from row 5 moves only 3 rows to reach row 8 and sets Eof. MoveBy(-10)
// from row 7 moves 6 rows and sets Bof. In natural order, Id equals RecNo, which the final check
// relies on.
TEST_F(ClientDataSetTest, NavigationTable) {
  struct Step {
    const char* name;
    std::function<int(ClientDataSet&)> action;  // answers MoveBy's result or 0
    int recNo;
    bool bof, eof;
    // The number of rows actually moved, negative when moving backwards.
    int moved;
  };
  const std::vector<Step> steps = {
      {"Next", [](auto& d) { return d.MoveBy(1); }, 2, false, false, 1},
      {"MoveBy 3", [](auto& d) { return d.MoveBy(3); }, 5, false, false, 3},
      {"MoveBy 10 past the end", [](auto& d) { return d.MoveBy(10); }, 8, false, true, 3},
      {"Next at eof", [](auto& d) { return d.MoveBy(1); }, 8, false, true, 0},
      {"Prior", [](auto& d) { return d.MoveBy(-1); }, 7, false, false, -1},
      {"MoveBy -10 past the start", [](auto& d) { return d.MoveBy(-10); }, 1, true, false, -6},
      {"Prior at bof", [](auto& d) { return d.MoveBy(-1); }, 1, true, false, 0},
      {"Last",
       [](auto& d) {
         d.Last();
         return 0;
       },
       8, false, true, 0},
      {"First",
       [](auto& d) {
         d.First();
         return 0;
       },
       1, true, false, 0},
      {"RecNo 4",
       [](auto& d) {
         d.SetRecNo(4);
         return 0;
       },
       4, false, false, 0},
      {"RecNo 99 is held to the last",
       [](auto& d) {
         // Unlike Last, which this table shows setting Eof, a RecNo past the count lands on row 8
         // with Eof still false.
         d.SetRecNo(99);
         return 0;
       },
       8, false, false, 0},
  };
  // The result of action is taken before the checks because it is MoveBy's count, or 0 for steps
  // that are not moves.
  for (const Step& s : steps) {
    const int moved = s.action(ds_);
    EXPECT_EQ(ds_.RecNo(), s.recNo) << s.name;
    EXPECT_EQ(ds_.Bof(), s.bof) << s.name;
    EXPECT_EQ(ds_.Eof(), s.eof) << s.name;
    EXPECT_EQ(moved, s.moved) << s.name;
    EXPECT_EQ(Current(), std::to_string(s.recNo)) << s.name;
  }
}

// With no rows, both Bof and Eof are set and RecNo is 0. MoveBy moves nothing, fields read null
// and there is no bookmark. Delete throws rather than doing nothing.
TEST_F(ClientDataSetTest, EmptyDataSetIsBofAndEof) {
  ClientDataSet empty;
  std::string error;
  ASSERT_TRUE(empty.LoadFromPacket(MakePacket(LogFields(), {}), &error)) << error;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Bof());
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.MoveBy(1), 0);
  EXPECT_TRUE(empty.FieldByName("Code").IsNull());
  EXPECT_EQ(empty.GetBookmark(), kNoBookmark);
  EXPECT_THROW(empty.Delete(), DataSetError);
}

// Each operation and the events it fires, in order.
TEST_F(ClientDataSetTest, EventsFireInOrder) {
  std::string log;
  auto& e = ds_.Events();
  // Builds a handler that appends its own name to log, with a space before every name but the
  // first. The log is captured by reference, so clearing it between cases is enough.
  const auto record = [&log](const char* name) {
    return [&log, name](ClientDataSet&) { log += std::string(log.empty() ? "" : " ") + name; };
  };
  e.beforeInsert = record("beforeInsert");
  e.afterInsert = record("afterInsert");
  e.onNewRecord = record("newRecord");
  e.beforeEdit = record("beforeEdit");
  e.afterEdit = record("afterEdit");
  e.beforePost = record("beforePost");
  e.afterPost = record("afterPost");
  e.beforeCancel = record("beforeCancel");
  e.afterCancel = record("afterCancel");
  e.beforeDelete = record("beforeDelete");
  e.afterDelete = record("afterDelete");
  e.beforeScroll = record("beforeScroll");
  e.afterScroll = record("afterScroll");
  e.beforeOpen = record("beforeOpen");
  e.afterOpen = record("afterOpen");
  e.beforeClose = record("beforeClose");
  e.afterClose = record("afterClose");
  struct Case {
    const char* name;
    std::function<void(ClientDataSet&)> action;
    const char* events;
  };
  // The cases run in sequence on ds_. "post" ends the edit that "edit" began, "cancel" drops the
  // insert buffer that "insert" opened, and "delete" removes the row current at that point. Insert
  // fires beforeScroll before newRecord and afterScroll last. Moving during an edit posts if a
  // field changed and cancels if none did. A reload closes and reopens, then fires afterScroll
  // with no beforeScroll.
  const std::vector<Case> cases = {
      {"edit", [](auto& d) { d.Edit(); }, "beforeEdit afterEdit"},
      {"post",
       [](auto& d) {
         d.FieldByName("Code").SetAsString("x");
         d.Post();
       },
       "beforePost afterPost"},
      {"next", [](auto& d) { d.Next(); }, "beforeScroll afterScroll"},
      {"insert", [](auto& d) { d.Insert(); },
       "beforeInsert beforeScroll newRecord afterInsert afterScroll"},
      {"cancel", [](auto& d) { d.Cancel(); }, "beforeCancel afterCancel"},
      {"delete", [](auto& d) { d.Delete(); }, "beforeDelete beforeScroll afterDelete afterScroll"},
      {"edit then next posts",
       [](auto& d) {
         d.Edit();
         d.FieldByName("Qty").SetAsFloat(1);
         d.Next();
       },
       "beforeEdit afterEdit beforePost afterPost beforeScroll afterScroll"},
      {"unmodified edit then next cancels",
       [](auto& d) {
         d.Edit();
         d.Next();
       },
       "beforeEdit afterEdit beforeCancel afterCancel beforeScroll afterScroll"},
      {"reload", [](auto& d) { Load(d); },
       "beforeClose afterClose beforeOpen afterOpen afterScroll"},
  };
  for (const Case& c : cases) {
    log.clear();
    c.action(ds_);
    EXPECT_EQ(log, c.events) << c.name;
  }
}

// A throwing beforePost leaves the dataset in edit state with the typed value still in the buffer
// and nothing logged, so the caller can correct the row and post again.
TEST_F(ClientDataSetTest, BeforePostThatRaisesKeepsTheEdit) {
  ds_.Events().beforePost = [](ClientDataSet&) { throw std::runtime_error("refused"); };
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("new");
  EXPECT_THROW(ds_.Post(), std::runtime_error);
  EXPECT_EQ(ds_.State(), DataSetState::kEdit);
  EXPECT_EQ(ds_.FieldByName("Code").AsString(), "new");
  EXPECT_EQ(ds_.ChangeCount(), 0);
}

// Code is made required, so posting an appended blank row fails with a message naming the field.
// The onPostError handler runs once, and the action it sets decides the outcome. Fail rethrows as
// DataSetError, abort throws AbortError, and retry posts again after the handler has filled Code.
// Both failures leave the row in insert state.
TEST_F(ClientDataSetTest, PostErrorActions) {
  struct Case {
    DataAction action;
    const char* outcome;
  };
  for (const Case& c : std::vector<Case>{{DataAction::kFail, "DataSetError"},
                                         {DataAction::kAbort, "AbortError"},
                                         {DataAction::kRetry, "posted"}}) {
    // Each action gets a fresh dataset, so the required flag and the handler do not carry into the
    // next case or into ds_.
    ClientDataSet ds;
    Load(ds);
    ds.FieldByName("Code").SetRequired(true);
    int calls = 0;
    std::string message;
    ds.Events().onPostError = [&](ClientDataSet& d, const DataSetError& e, DataAction& action) {
      ++calls;
      message = e.what();
      action = c.action;
      // Under retry, calls stays 1, which shows that the second post succeeded without the handler
      // being called again.
      if (c.action == DataAction::kRetry) d.FieldByName("Code").SetAsString("filled");
    };
    ds.Append();
    std::string outcome = "posted";
    // AbortError is caught first, so it is recorded under its own name even if it derives from
    // DataSetError.
    try {
      ds.Post();
    } catch (const AbortError&) {
      outcome = "AbortError";
    } catch (const DataSetError&) {
      outcome = "DataSetError";
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(message.find("\"Code\" must have a value"), std::string::npos) << message;
    EXPECT_EQ(ds.State(),
              c.action == DataAction::kRetry ? DataSetState::kBrowse : DataSetState::kInsert);
  }
}

TEST_F(ClientDataSetTest, EditingRules) {
  // Writing a field in browse state throws instead of starting an edit.
  EXPECT_THROW(ds_.FieldByName("Code").SetAsString("x"), DataSetError);  // browse
  ds_.FieldByName("Code").SetReadOnly(true);
  ds_.Edit();
  // Read-only refuses the write even in edit state, and clearing the flag allows it again.
  EXPECT_THROW(ds_.FieldByName("Code").SetAsString("x"), DataSetError);
  ds_.FieldByName("Code").SetReadOnly(false);
  ds_.FieldByName("Code").SetAsString("x");
  EXPECT_TRUE(ds_.Modified());
  // Cancel restores the stored "b" and logs no change.
  ds_.Cancel();
  EXPECT_EQ(ds_.FieldByName("Code").AsString(), "b");
  EXPECT_EQ(ds_.ChangeCount(), 0);
  // Edit on an empty dataset inserts.
  ClientDataSet empty;
  empty.CreateDataSet(LogFields());
  empty.Edit();
  EXPECT_EQ(empty.State(), DataSetState::kInsert);
}

// Trace: Insert at row 3 opens a buffer with no position (RecNo 0). Posting places Id 20 before
// the old row 3, so it becomes row 3. Append goes after the last row whatever is current, so Id 21
// becomes row 10 of ten. Each insert before the first row goes ahead of the one before it, so 32,
// 31 and 30 lead.
TEST_F(ClientDataSetTest, InsertGoesBeforeTheCurrentRowAndAppendAfterTheLast) {
  ds_.SetRecNo(3);
  ds_.Insert();
  EXPECT_EQ(ds_.RecNo(), 0);
  ds_.FieldByName("Id").SetAsInteger(20);
  ds_.Post();
  EXPECT_EQ(Current(), "20");
  EXPECT_EQ(ds_.RecNo(), 3);
  ds_.First();
  ds_.Append();
  ds_.FieldByName("Id").SetAsInteger(21);
  ds_.Post();
  EXPECT_EQ(ds_.RecNo(), 10);
  // Inserting before the first row, several times, keeps the order of insertion.
  for (int id = 30; id < 33; ++id) {
    ds_.First();
    ds_.Insert();
    ds_.FieldByName("Id").SetAsInteger(id);
    ds_.Post();
  }
  EXPECT_EQ(Ids(), "32,31,30,1,2,20,3,4,5,6,7,8,21");
}

TEST_F(ClientDataSetTest, ManyInsertsAtOnePlaceKeepTheirOrder) {
  // Halving the gap between two neighbours runs out after about twenty inserts; the order must
  // hold past that.
  ds_.SetRecNo(2);
  // Sixty inserts between one pair of neighbours, well past the roughly twenty halvings the gap
  // allows.
  for (int id = 100; id < 160; ++id) {
    ds_.Insert();
    ds_.FieldByName("Id").SetAsInteger(id);
    ds_.Post();
    ds_.Next();  // back onto row 2, so that the next insert goes between the last one and it
  }
  // The new rows must come out ascending, between Id 1 and Id 2.
  std::string expected = "1";
  for (int id = 100; id < 160; ++id) expected += "," + std::to_string(id);
  expected += ",2,3,4,5,6,7,8";
  EXPECT_EQ(Ids(), expected);
}

// OldValue is the value before the current edit, that is, the last posted value. OriginalValue is
// the value as loaded or as of the last MergeChangeLog, and it survives posts until a merge. A new
// row has neither.
TEST_F(ClientDataSetTest, OldValueDuringEditAndOriginalValueAfterPost) {
  Field& code = ds_.FieldByName("Code");
  ds_.Edit();
  code.SetAsString("x");
  EXPECT_TRUE(code.OldValue() == Variant("b"));
  EXPECT_TRUE(code.Value() == Variant("x"));
  ds_.Post();
  ds_.Edit();
  code.SetAsString("y");
  EXPECT_TRUE(code.OldValue() == Variant("x"));
  EXPECT_TRUE(code.OriginalValue() == Variant("b"));
  ds_.Post();
  EXPECT_TRUE(code.OriginalValue() == Variant("b"));
  ds_.MergeChangeLog();
  EXPECT_TRUE(code.OriginalValue() == Variant("y"));
  ds_.Insert();
  EXPECT_TRUE(code.OldValue().IsNull());
  EXPECT_TRUE(code.OriginalValue().IsNull());
}

// Texts in, typed values and texts out, per type; and texts that do not fit.
TEST_F(ClientDataSetTest, TypedAccessAndOwnConversion) {
  // One field of each type, none given a size, so that text conversion can be checked per type.
  ClientDataSet ds;
  ds.CreateDataSet({{"S", FieldType::kString},
                    {"I", FieldType::kInteger},
                    {"W", FieldType::kWord},
                    {"L", FieldType::kLargeint},
                    {"F", FieldType::kFloat},
                    {"C", FieldType::kCurrency},
                    {"B", FieldType::kBoolean},
                    {"D", FieldType::kDate},
                    {"T", FieldType::kTime},
                    {"DT", FieldType::kDateTime},
                    {"M", FieldType::kMemo},
                    {"G", FieldType::kGraphic}});
  // Append puts the dataset in insert state, which SetAsString needs. All cases then overwrite the
  // same buffer.
  ds.Append();
  struct Case {
    const char* field;
    const char* input;
    const char* text;  // AsString afterwards; nullptr: the input raises
  };
  // Integer text is trimmed, while string text keeps its spaces. 3000000000 is past the 32-bit
  // Integer range, and Word refuses a negative number. Float refuses a decimal comma. Currency
  // keeps four places, so 12.34567 rounds to 12.3457. Booleans print True and False. A day that
  // does not exist fails. Time text gains seconds.
  const std::vector<Case> cases = {
      {"S", " padded ", " padded "},
      {"S", "", ""},
      {"I", " -42 ", "-42"},
      {"I", "", ""},
      {"I", "4.5", nullptr},
      {"I", "abc", nullptr},
      {"I", "3000000000", nullptr},
      {"W", "-1", nullptr},
      {"L", "9223372036854775807", "9223372036854775807"},
      {"F", "2.5e3", "2500"},
      {"F", "1,5", nullptr},
      {"C", "12.34567", "12.3457"},
      {"B", "true", "True"},
      {"B", "0", "False"},
      {"B", "maybe", nullptr},
      {"D", "2024-03-05", "2024-03-05"},
      {"D", "2024-02-30", nullptr},
      {"T", "13:30", "13:30:00"},
      {"DT", "2024-03-05 13:30:15", "2024-03-05 13:30:15"},
      {"DT", "yesterday", nullptr},
      {"M", "long text", "long text"},
  };
  for (const Case& c : cases) {
    Field& field = ds.FieldByName(c.field);
    if (c.text == nullptr) {
      // A refused text must throw DataSetError; a case with no expected text checks only that.
      EXPECT_THROW(field.SetAsString(c.input), DataSetError) << c.field << " " << c.input;
      continue;
    }
    field.SetAsString(c.input);
    EXPECT_EQ(field.AsString(), c.text) << c.field << " " << c.input;
  }
  // The typed setters bypass text. Currency -12345 reads back as "-1.2345", showing the four-place
  // scale. The graphic field displays a placeholder rather than its bytes. L still holds the value
  // set from text above.
  ds.FieldByName("I").SetAsInteger(7);
  ds.FieldByName("C").SetAsCurrency(core::Currency{-12345});
  ds.FieldByName("B").SetAsBoolean(true);
  ds.FieldByName("D").SetAsDateTime(Day(2024, 3, 5));
  ds.FieldByName("G").SetValue(Variant::FromBytes({1, 2}));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("I").AsInteger(), 7);
  EXPECT_EQ(ds.FieldByName("I").AsFloat(), 7.0);
  EXPECT_EQ(ds.FieldByName("C").AsCurrency().scaled, -12345);
  EXPECT_EQ(ds.FieldByName("C").AsString(), "-1.2345");
  EXPECT_TRUE(ds.FieldByName("B").AsBoolean());
  EXPECT_EQ(ds.FieldByName("D").AsDateTime(), Day(2024, 3, 5));
  EXPECT_EQ(ds.FieldByName("G").DisplayText(), "(GRAPHIC)");
  EXPECT_EQ(ds.FieldByName("L").AsLargeInt(), 9223372036854775807LL);
  // The short date format decides how dates read and print.
  core::SetShortDateFormat("dd/mm/yyyy");
  EXPECT_EQ(ds.FieldByName("D").AsString(), "05/03/2024");
  core::SetShortDateFormat("yyyy-mm-dd");
  // Null reads as zero values.
  ds.Edit();
  ds.FieldByName("I").Clear();
  EXPECT_TRUE(ds.FieldByName("I").IsNull());
  EXPECT_EQ(ds.FieldByName("I").AsInteger(), 0);
  EXPECT_EQ(ds.FieldByName("I").AsString(), "");
}

TEST_F(ClientDataSetTest, TextHandlersReplaceTheOwnConversion) {
  Field& code = ds_.FieldByName("Code");
  code.SetTag(1234);
  // Text() calls the handler with display false and DisplayText() with true. The field's Tag is
  // readable inside the handler.
  code.SetOnGetText([](const Field& f, bool display) {
    return (display ? "[" : "<") + f.AsString() + (display ? "]" : ">") + std::to_string(f.Tag());
  });
  code.SetOnSetText(
      [](Field& f, std::string_view text) { f.SetAsString("set:" + std::string(text)); });
  EXPECT_EQ(code.Text(), "<b>1234");
  EXPECT_EQ(code.DisplayText(), "[b]1234");
  ds_.Edit();
  // SetText goes through OnSetText, which here writes a prefixed value with SetAsString. Qty has
  // no handler, so its SetText uses the field's own conversion.
  code.SetText("z");
  EXPECT_EQ(code.AsString(), "set:z");
  ds_.FieldByName("Qty").SetText("3.5");
  EXPECT_EQ(ds_.FieldByName("Qty").AsFloat(), 3.5);
}

// Sorted by Id, so each position holds the row with that Id. While a RowPeek lives, fields and the
// bookmark show the peeked row, but RecNo stays 2. No scroll event fires and no data-change notice
// is sent. Row 8 shows "<>" because its Code is null. Positions 0 and 9 give an invalid peek that
// leaves row 2 showing.
TEST_F(ClientDataSetTest, PeekReadsAnotherRowWithoutMovingOrFiring) {
  ds_.SetIndexFieldNames("Id");
  ds_.SetRecNo(2);
  int scrolls = 0;
  ds_.Events().afterScroll = [&](ClientDataSet&) { ++scrolls; };
  int notices = 0;
  DataSource source(&ds_);
  source.SetOnDataChange([&](DataSource&, const Field*) { ++notices; });
  Field& code = ds_.FieldByName("Code");
  code.SetOnGetText([](const Field& f, bool) { return "<" + f.AsString() + ">"; });
  const struct {
    int recNo;
    bool valid;
    std::string id, display;
  } cases[] = {
      {1, true, "1", "<b>"},  {5, true, "5", "<B>"},  {8, true, "8", "<>"},
      {0, false, "2", "<A>"}, {9, false, "2", "<A>"},  // outside: the current row still shows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recNo);
    {
      RowPeek peek(ds_, c.recNo);
      EXPECT_EQ(peek.Valid(), c.valid);
      EXPECT_EQ(Current(), c.id);
      EXPECT_EQ(code.DisplayText(), c.display);
      EXPECT_EQ(ds_.GetBookmark(), c.valid ? ds_.BookmarkAt(c.recNo) : ds_.BookmarkAt(2));
      EXPECT_EQ(ds_.RecNo(), 2);
    }
    EXPECT_EQ(Current(), "2");
  }
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(ds_.BookmarkAt(0), kNoBookmark);
  EXPECT_EQ(ds_.BookmarkAt(9), kNoBookmark);
}

// Every visible row once, with the position the view gives it, in memory order where the view
// is sorted, whatever brought the view where it is; the cursor stays and nothing fires.
TEST_F(ClientDataSetTest, PeekInMemoryOrderGivesEveryShownRowItsPosition) {
  // The index definition's members here are name, fields, descending fields, and case-insensitive
  // fields. In the sorted cases, Ids 1 to 8 are still visited in ascending order, because the walk
  // follows storage while the number it passes is the view position.
  const struct {
    const char* name;
    std::function<void(ClientDataSet&)> arrange;
    std::string visited;  // Ids in visiting order
  } cases[] = {
      {"natural order", [](ClientDataSet&) {}, "1,2,3,4,5,6,7,8"},
      {"sorted", [](ClientDataSet& ds) { ds.SetIndexFieldNames("Qty;Id"); }, "1,2,3,4,5,6,7,8"},
      {"sorted descending and filtered",
       [](ClientDataSet& ds) {
         ds.AddIndex({"QtyDown", "Qty", "Qty", ""});
         ds.SetIndexName("QtyDown");
         ds.SetFilter("Id <> 5");
         ds.SetFiltered(true);
       },
       "1,2,3,4,6,7,8"},
      {"sorted, then a row deleted and a row added",
       [](ClientDataSet& ds) {
         ds.SetIndexFieldNames("Qty;Id");
         // Under Qty;Id order, position 3 holds Id 8, which is deleted. Id 9 with Qty 1.5 then
         // sorts into third place, between Id 4 and Id 2.
         ds.SetRecNo(3);
         ds.Delete();
         ds.Append();
         ds.FieldByName("Id").SetAsInteger(9);
         ds.FieldByName("Qty").SetAsFloat(1.5);
         ds.Post();
       },
       ""},  // the view's own order: checked against the positions only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientDataSet ds;
    Load(ds);
    c.arrange(ds);
    ds.SetRecNo(2);
    const Bookmark here = ds.GetBookmark();
    int notices = 0;
    DataSource source(&ds);
    source.SetOnDataChange([&](DataSource&, const Field*) { ++notices; });
    int scrolls = 0;
    ds.Events().afterScroll = [&](ClientDataSet&) { ++scrolls; };
    // What a peek at each position shows.
    std::vector<std::string> expected(static_cast<std::size_t>(ds.RecordCount()) + 1);
    for (int recNo = 1; recNo <= ds.RecordCount(); ++recNo) {
      RowPeek peek(ds, recNo);
      expected[static_cast<std::size_t>(recNo)] = ds.FieldByName("Id").AsString();
    }
    std::vector<int> seen(expected.size(), 0);
    std::string visited;
    // An ASSERT inside the visitor returns only from that visit. During each visit the fields and
    // the bookmark show the visited row while RecNo stays 2.
    ds.PeekRowsInMemoryOrder([&](int recNo) {
      ASSERT_GE(recNo, 1);
      ASSERT_LE(recNo, ds.RecordCount());
      ++seen[static_cast<std::size_t>(recNo)];
      const std::string id = ds.FieldByName("Id").AsString();
      EXPECT_EQ(id, expected[static_cast<std::size_t>(recNo)]) << "at " << recNo;
      EXPECT_EQ(ds.GetBookmark(), ds.BookmarkAt(recNo));
      EXPECT_EQ(ds.RecNo(), 2);
      visited += (visited.empty() ? "" : ",") + id;
    });
    // Each view position is visited exactly once.
    for (std::size_t recNo = 1; recNo < seen.size(); ++recNo) EXPECT_EQ(seen[recNo], 1) << recNo;
    if (!c.visited.empty()) {
      EXPECT_EQ(visited, c.visited);
    }
    EXPECT_EQ(ds.GetBookmark(), here);  // the peek ended with the walk
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(notices, 0);
  }

  // A visit that throws ends the peek too.
  ds_.SetIndexFieldNames("Qty");
  ds_.SetRecNo(4);
  const std::string current = Current();
  EXPECT_THROW(ds_.PeekRowsInMemoryOrder([](int) { throw DataSetError("stop"); }), DataSetError);
  EXPECT_EQ(Current(), current);
}

// RowsVersion moves on with every change of the rows and stays across a new order, which
// ViewVersion follows too; moving the cursor changes neither, and no two datasets share one.
TEST_F(ClientDataSetTest, VersionsTellChangedRowsFromANewOrder) {
  // Sorting changes only ViewVersion, and moving changes neither. Beginning an edit changes both
  // versions, even before any field is set. So do a filter, which changes the rows shown, and a
  // change made while controls are off.
  const struct {
    const char* name;
    std::function<void(ClientDataSet&)> act;
    bool rowsChange, viewChanges;
  } cases[] = {
      {"moving",
       [](ClientDataSet& ds) {
         ds.Next();
         ds.Last();
         ds.SetRecNo(3);
       },
       false, false},
      {"sorting", [](ClientDataSet& ds) { ds.SetIndexFieldNames("Qty"); }, false, true},
      {"sorting by a named index",
       [](ClientDataSet& ds) {
         ds.AddIndex({"ByCode", "Code", "Code", ""});
         ds.SetIndexName("ByCode");
       },
       false, true},
      {"back to natural order",
       [](ClientDataSet& ds) {
         ds.SetIndexFieldNames("Qty");
         ds.SetIndexFieldNames("");
       },
       false, true},
      {"a posted edit",
       [](ClientDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Qty").SetAsFloat(7);
         ds.Post();
       },
       true, true},
      {"an edit begun", [](ClientDataSet& ds) { ds.Edit(); }, true, true},
      {"an edit posted while sorting",
       [](ClientDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Qty").SetAsFloat(7);
         // Changing the index while a field is modified posts the edit, which is why both versions
         // move.
         ds.SetIndexFieldNames("Qty");
       },
       true, true},
      {"a deletion", [](ClientDataSet& ds) { ds.Delete(); }, true, true},
      {"a filter",
       [](ClientDataSet& ds) {
         ds.SetFilter("Id <> 5");
         ds.SetFiltered(true);
       },
       true, true},
      {"changes discarded", [](ClientDataSet& ds) { ds.CancelUpdates(); }, true, true},
      {"a reload", [](ClientDataSet& ds) { Load(ds); }, true, true},
      {"a change while the controls are off",
       [](ClientDataSet& ds) {
         ds.DisableControls();
         ds.Delete();
         ds.EnableControls();
       },
       true, true},
  };
  // A fresh dataset per case, so each case compares against a single load.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientDataSet ds;
    Load(ds);
    const std::uint64_t rows = ds.RowsVersion();
    const std::uint64_t view = ds.ViewVersion();
    c.act(ds);
    EXPECT_EQ(ds.RowsVersion() != rows, c.rowsChange);
    EXPECT_EQ(ds.ViewVersion() != view, c.viewChanges);
  }
  ClientDataSet other;
  Load(other);
  EXPECT_NE(other.RowsVersion(), ds_.RowsVersion());
  EXPECT_NE(other.ViewVersion(), ds_.ViewVersion());
}

// IsNull answers what Value().IsNull() answers for every field in every situation: stored rows,
// the edit buffer, a peek at another row or at the edited row during an edit, an insert, no row.
TEST_F(ClientDataSetTest, IsNullAgreesWithTheValueEverywhere) {
  // Compares IsNull with Value().IsNull() for every field of whatever row currently shows.
  auto check = [&](const char* where) {
    SCOPED_TRACE(where);
    for (int i = 0; i < ds_.FieldCount(); ++i) {
      const Field& field = ds_.Fields(i);
      EXPECT_EQ(field.IsNull(), field.Value().IsNull()) << field.FieldName();
    }
  };
  // Nulls are counted so that the check is known to meet both null and non-null values.
  int nulls = 0;
  for (int recNo = 1; recNo <= ds_.RecordCount(); ++recNo) {
    ds_.SetRecNo(recNo);
    check("browsing");
    for (int i = 0; i < ds_.FieldCount(); ++i) nulls += ds_.Fields(i).IsNull() ? 1 : 0;
  }
  EXPECT_GT(nulls, 0);  // the rows hold nulls to tell apart
  ds_.SetRecNo(3);      // Qty, Note and Flag null
  ds_.Edit();
  ds_.FieldByName("Qty").SetAsFloat(1);
  // Code is cleared in the buffer only, so a peek at row 3 must show the buffer's null, not the
  // stored "a".
  ds_.FieldByName("Code").Clear();
  check("editing");
  EXPECT_FALSE(ds_.FieldByName("Qty").IsNull());
  EXPECT_TRUE(ds_.FieldByName("Code").IsNull());
  {
    RowPeek peek(ds_, 3);
    check("peek at the edited row");
    EXPECT_TRUE(ds_.FieldByName("Code").IsNull());
  }
  {
    // Row 2 is not being edited, so the peek shows its stored Code "A".
    RowPeek peek(ds_, 2);
    check("peek at another row");
    EXPECT_FALSE(ds_.FieldByName("Code").IsNull());
  }
  ds_.Cancel();
  ds_.Append();
  check("inserting");
  ds_.Cancel();
  // A filter that matches nothing leaves no current row, and every field then reads null.
  ds_.SetFilter("Id = 99");
  ds_.SetFiltered(true);
  check("no row");
  EXPECT_TRUE(ds_.FieldByName("Id").IsNull());
}

// A peek at the edited row shows the buffer, with OldValue being the stored value. A peek at
// another row shows stored values with its own OldValue and an unmodified status. Once a peek
// ends, the buffer is back and the state is still edit.
TEST_F(ClientDataSetTest, PeekWhileEditingShowsTheBufferOnlyOnTheEditedRow) {
  ds_.SetIndexFieldNames("Id");
  ds_.SetRecNo(3);
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("edited");
  {
    RowPeek peek(ds_, 3);
    EXPECT_EQ(ds_.FieldByName("Code").AsString(), "edited");
    EXPECT_EQ(ds_.FieldByName("Code").OldValue().ToByteString(), "a");
  }
  {
    RowPeek peek(ds_, 1);
    EXPECT_EQ(ds_.FieldByName("Code").AsString(), "b");
    EXPECT_EQ(ds_.FieldByName("Code").OldValue().ToByteString(), "b");
    EXPECT_EQ(ds_.UpdateStatus(), RowState::kUnmodified);
  }
  EXPECT_EQ(ds_.FieldByName("Code").AsString(), "edited");
  EXPECT_EQ(ds_.State(), DataSetState::kEdit);
  ds_.Post();
  // During an insert, a peek at row 3 shows the posted edit as modified with original "a".
  // Afterwards the insert buffer shows again, with inserted status and no bookmark, since the
  // buffer is not a stored row.
  ds_.Insert();
  ds_.FieldByName("Id").SetAsInteger(99);
  {
    RowPeek peek(ds_, 3);
    EXPECT_EQ(Current(), "3");
    EXPECT_EQ(ds_.FieldByName("Code").AsString(), "edited");
    EXPECT_EQ(ds_.UpdateStatus(), RowState::kModified);
    EXPECT_EQ(ds_.FieldByName("Code").OriginalValue().ToByteString(), "a");
  }
  EXPECT_EQ(Current(), "99");
  EXPECT_EQ(ds_.UpdateStatus(), RowState::kInserted);
  EXPECT_EQ(ds_.GetBookmark(), kNoBookmark);
}

TEST_F(ClientDataSetTest, FieldsByNameWithoutRegardToCase) {
  // Names match regardless of case. FindField answers nullptr where FieldByName throws.
  EXPECT_EQ(ds_.FindField("logtime"), &ds_.Fields(3));
  EXPECT_EQ(ds_.FindField("missing"), nullptr);
  EXPECT_EQ(&ds_.FieldByName("CODE"), &ds_.Fields(1));
  EXPECT_THROW(ds_.FieldByName("missing"), DataSetError);
  // Seven fields means indexes 0 to 6; Fields(7) throws.
  EXPECT_THROW(ds_.Fields(7), DataSetError);
  EXPECT_EQ(ds_.FieldCount(), 7);
  EXPECT_EQ(ds_.Fields(4).DataType(), FieldType::kMemo);
  EXPECT_EQ(ds_.Fields(1).Size(), 10u);
}

// ---- change log ----------------------------------------------------------------------------

TEST_F(ClientDataSetTest, ChangeLogTable) {
  struct Case {
    const char* name;
    std::function<void(ClientDataSet&)> changes;
    int changeCount;
    const char* delta;
    const char* idsAfterDiscard;
  };
  // edit posts one text value at a view position. insert appends a row with Code "new". remove
  // deletes at a view position.
  const auto edit = [](ClientDataSet& d, int recNo, const char* field, const char* text) {
    d.SetRecNo(recNo);
    d.Edit();
    d.FieldByName(field).SetAsString(text);
    d.Post();
  };
  const auto insert = [](ClientDataSet& d, int id) {
    d.Append();
    d.FieldByName("Id").SetAsInteger(id);
    d.FieldByName("Code").SetAsString("new");
    d.Post();
  };
  const auto remove = [](ClientDataSet& d, int recNo) {
    d.SetRecNo(recNo);
    d.Delete();
  };
  const char* all = "1,2,3,4,5,6,7,8";
  const std::vector<Case> cases = {
      {"nothing", [](auto&) {}, 0, "", all},
      {"one edit", [&](auto& d) { edit(d, 2, "Code", "z"); }, 1, "M2(Code:A>z)", all},
      {"two edits of one row count once",
       [&](auto& d) {
         edit(d, 2, "Code", "z");
         edit(d, 2, "Qty", "1");
       },
       1, "M2(Code:A>zQty:9>1)", all},
      {"edit to null", [&](auto& d) { edit(d, 1, "Qty", ""); }, 1, "M1(Qty:10>null)", all},
      {"insert", [&](auto& d) { insert(d, 9); }, 1, "I9", all},
      {"delete", [&](auto& d) { remove(d, 3); }, 1, "D3", all},
      {"delete of an inserted row leaves no trace",
       [&](auto& d) {
         insert(d, 9);
         d.Last();
         d.Delete();
       },
       0, "", all},
      {"edit then delete sends the original",
       [&](auto& d) {
         edit(d, 4, "Code", "q");
         remove(d, 4);
       },
       1, "D4", all},
      {"edit of an inserted row stays an insert",
       [&](auto& d) {
         insert(d, 9);
         // Position 9 is the row just appended. Editing it keeps it an insert rather than adding a
         // modification.
         edit(d, 9, "Code", "q");
       },
       1, "I9", all},
      {"mixed",
       [&](auto& d) {
         // Once Id 1 is gone, position 1 holds Id 2, so the edit appears as M2.
         remove(d, 1);
         edit(d, 1, "Code", "z");
         insert(d, 9);
       },
       3, "D1 M2(Code:A>z) I9", all},
  };
  // Each case reloads ds_, so counts start at zero. CancelUpdates must then restore every row in
  // natural order, with row 2's Code "A".
  for (const Case& c : cases) {
    Load(ds_);
    c.changes(ds_);
    EXPECT_EQ(ds_.ChangeCount(), c.changeCount) << c.name;
    EXPECT_EQ(DeltaSummary(), c.delta) << c.name;
    ds_.CancelUpdates();
    EXPECT_EQ(ds_.ChangeCount(), 0) << c.name;
    EXPECT_EQ(DeltaSummary(), "") << c.name;
    EXPECT_EQ(Ids(), c.idsAfterDiscard) << c.name;
    ds_.SetRecNo(2);
    EXPECT_EQ(ds_.FieldByName("Code").AsString(), "A") << c.name;
  }
}

TEST_F(ClientDataSetTest, MergeMakesChangesTheSavedStateAndKeepsThePosition) {
  // Trace: deleting position 2 (Id 2) moves the cursor to Id 3, which is then edited to z. Id 9 is
  // appended, and SetRecNo(3) lands on Id 4. After the merge there is nothing to discard, and
  // position 2 is Id 3 with "z".
  ds_.SetRecNo(2);
  ds_.Delete();
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("z");
  ds_.Post();
  ds_.Append();
  ds_.FieldByName("Id").SetAsInteger(9);
  ds_.Post();
  ds_.SetRecNo(3);
  const std::string current = Current();
  ds_.MergeChangeLog();
  EXPECT_EQ(ds_.ChangeCount(), 0);
  EXPECT_EQ(DeltaSummary(), "");
  EXPECT_EQ(Current(), current);
  EXPECT_EQ(ds_.UpdateStatus(), RowState::kUnmodified);
  ds_.CancelUpdates();  // nothing left to discard
  EXPECT_EQ(Ids(), "1,3,4,5,6,7,8,9");
  ds_.SetRecNo(2);
  EXPECT_EQ(ds_.FieldByName("Code").AsString(), "z");
}

// The entity layer's save path: a delete is logged, the save to the server fails, and every
// unsaved change is discarded, so the row comes back where it was with its values.
TEST_F(ClientDataSetTest, FailedSaveFollowedByDiscardBringsTheRowBack) {
  ds_.SetRecNo(4);
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("edited");
  ds_.Post();
  // The merge makes "edited" part of the saved state that a later discard returns to.
  ds_.MergeChangeLog();  // saved
  ds_.SetRecNo(5);
  ds_.Delete();
  // Delete leaves the cursor on the following row.
  EXPECT_EQ(Current(), "6");
  const std::vector<std::uint8_t> delta = ds_.DeltaPacket();  // what the server refused
  EXPECT_EQ(DeltaSummary(), "D5");
  ds_.CancelUpdates();
  EXPECT_EQ(Ids(), "1,2,3,4,5,6,7,8");
  EXPECT_EQ(Current(), "6");  // the current row still exists: the position is kept
  ds_.SetRecNo(4);
  EXPECT_EQ(ds_.FieldByName("Code").AsString(), "edited");  // saved state, not the load
  ds_.SetRecNo(5);
  EXPECT_EQ(ds_.FieldByName("Code").AsString(), "B");
}

// Discarding removes the posted insert at position 3. The cursor stays at position 3, now Id 3,
// and one afterScroll fires because the current row changed. Compare the failed-save test, where
// the current row survives and nothing moves.
TEST_F(ClientDataSetTest, DiscardMovesOffARowThatNoLongerExists) {
  ds_.SetRecNo(3);
  ds_.Insert();
  ds_.FieldByName("Id").SetAsInteger(9);
  ds_.Post();
  EXPECT_EQ(ds_.RecNo(), 3);
  EXPECT_EQ(ds_.UpdateStatus(), RowState::kInserted);
  int scrolls = 0;
  ds_.Events().afterScroll = [&scrolls](ClientDataSet&) { ++scrolls; };
  ds_.CancelUpdates();
  EXPECT_EQ(ds_.RecNo(), 3);
  EXPECT_EQ(Current(), "3");
  EXPECT_EQ(scrolls, 1);  // the current row changed
}

// Only Amount changed, yet the delta row carries the loaded value of every field as originals. It
// also carries the new Amount in values, and the packet's fields and code page.
TEST_F(ClientDataSetTest, DeltaCarriesTheOriginalValuesOfEveryField) {
  ds_.SetRecNo(1);
  ds_.Edit();
  ds_.FieldByName("Amount").SetAsCurrency(core::Currency{1});
  ds_.Post();
  Packet delta;
  std::string error;
  ASSERT_TRUE(DecodePacket(ds_.DeltaPacket(), &delta, &error)) << error;
  ASSERT_EQ(delta.rows.size(), 1u);
  const auto rows = LogRows();
  for (std::size_t i = 0; i < delta.fields.size(); ++i) {
    EXPECT_TRUE(delta.rows[0].originals[i] == rows[0][i]) << delta.fields[i].name;
  }
  EXPECT_TRUE(delta.rows[0].values[6] == Variant(core::Currency{1}));
  EXPECT_EQ(delta.fields, LogFields());
  EXPECT_EQ(delta.codePage, 936);
}

// ---- indexes and bookmarks -----------------------------------------------------------------

TEST_F(ClientDataSetTest, IndexOrderTable) {
  // Each case replaces the index named SortIndexEh. Ties keep natural order. With Qty, null comes
  // first, then -2.5, 0, 9 for Ids 2 and 7, 10 for Ids 1 and 5, and 100. With LogTime;Id and Id
  // descending, Ids 7 and 1 tie on LogTime and are ordered 7 then 1.
  struct Case {
    const char* name;
    IndexDef def;
    const char* ids;
  };
  // Codes: 1 b, 2 A, 3 a, 4 张, 5 B, 6 李, 7 亍, 8 null. Qty: 10, 9, null, -2.5, 10, 100, 9, 0.
  // The simplified Chinese collation puts Han characters before Latin letters, in pinyin order
  // (亍 chu, 李 li, 张 zhang), which byte order would put the other way round.
  const std::vector<Case> cases = {
      {"texts by collation: nulls, Han in pinyin order, Latin lower first",
       {"i", "Code"},
       "8,7,6,4,3,2,1,5"},
      {"texts descending, nulls last", {"i", "Code", "Code"}, "5,1,2,3,4,6,7,8"},
      {"case-insensitive keeps natural order of equal keys",
       {"i", "Code", "", "Code"},
       "8,7,6,4,2,3,1,5"},
      {"numbers as numbers", {"i", "Qty"}, "3,4,8,2,7,1,5,6"},
      {"dates as dates, then a second field descending",
       {"i", "LogTime;Id", "Id"},
       "4,8,6,2,3,7,1,5"},
      {"two fields, the second descending", {"i", "Qty;Code", "Code"}, "3,4,8,2,7,5,1,6"},
      {"booleans false first", {"i", "Flag"}, "3,6,2,5,8,1,4,7"},
      {"currency", {"i", "Amount"}, "2,5,6,7,8,3,4,1"},
  };
  for (const Case& c : cases) {
    IndexDef def = c.def;
    def.name = "SortIndexEh";
    // DeleteIndex throws on an unknown name, so it is called only if the index exists.
    if (ds_.FindIndex("SortIndexEh") != nullptr) ds_.DeleteIndex("SortIndexEh");
    ds_.AddIndex(def);
    ds_.SetIndexName("SortIndexEh");
    EXPECT_EQ(Ids(), c.ids) << c.name;
    // A row posted afterwards lands where a full sort would put it.
    ds_.First();
    ds_.Edit();
    // Posting the same values makes the dataset place the row again, and it must land where a full
    // sort would put it.
    ds_.FieldByName("Id").SetAsInteger(ds_.FieldByName("Id").AsInteger());  // same values
    ds_.Post();
    EXPECT_EQ(Ids(), c.ids) << c.name << " after a post";
  }
  ds_.SetIndexName("");
  EXPECT_EQ(Ids(), "1,2,3,4,5,6,7,8");
}

TEST_F(ClientDataSetTest, IndexFieldNamesAndReplacingTheGridSortIndex) {
  // The text is kept exactly as given, space included. Choosing a named index afterwards clears
  // it.
  ds_.SetIndexFieldNames("Qty; Id");
  EXPECT_EQ(Ids(), "3,4,8,2,7,1,5,6");
  EXPECT_EQ(ds_.IndexFieldNames(), "Qty; Id");
  ds_.AddIndex({"SortIndexEh", "Id", "Id", ""});
  ds_.SetIndexName("SortIndexEh");
  EXPECT_EQ(ds_.IndexFieldNames(), "");
  EXPECT_EQ(Ids(), "8,7,6,5,4,3,2,1");
  // Index names are unique regardless of case.
  EXPECT_THROW(ds_.AddIndex({"sortindexeh", "Id", "", ""}), DataSetError);
  ds_.DeleteIndex("SortIndexEh");  // the current one: back to natural order
  EXPECT_EQ(ds_.IndexName(), "");
  EXPECT_EQ(Ids(), "1,2,3,4,5,6,7,8");
  ds_.AddIndex({"SortIndexEh", "Code", "", ""});
  // Size 1 shows the deleted definition really went and the new one took its place.
  EXPECT_EQ(ds_.IndexDefs().size(), 1u);
  EXPECT_THROW(ds_.SetIndexName("nothing"), DataSetError);
  EXPECT_THROW(ds_.DeleteIndex("nothing"), DataSetError);
}

TEST_F(ClientDataSetTest, MemoAndUnknownFieldsCannotBeIndexedAndLeaveTheOrder) {
  ds_.SetIndexFieldNames("Id");
  ds_.AddIndex({"byId", "Id", "Id", ""});
  ds_.SetIndexName("byId");
  const std::string before = Ids();
  try {
    // Qty is indexable, but the whole definition is refused because of Note. The message names the
    // field and its type.
    ds_.AddIndex({"SortIndexEh", "Qty;Note", "", ""});
    ADD_FAILURE() << "a memo field was indexed";
  } catch (const DataSetError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Note\" of type Memo cannot be indexed"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(ds_.SetIndexFieldNames("Note"), DataSetError);
  EXPECT_THROW(ds_.SetIndexFieldNames("Missing"), DataSetError);
  // After every refusal the current index and the row order are unchanged.
  EXPECT_EQ(ds_.IndexName(), "byId");
  EXPECT_EQ(Ids(), before);
}

TEST_F(ClientDataSetTest, IndexIsKeptAcrossLoadsAndDefinitionsRefresh) {
  // The chosen index survives a reload and orders the new rows.
  ds_.SetIndexFieldNames("Qty");
  Load(ds_);
  EXPECT_EQ(Ids(), "3,4,8,2,7,1,5,6");
  ds_.AddIndex({"byNote", "Id", "", ""});
  ds_.SetIndexFieldNames("");
  // Other columns come in: the definition naming Id no longer fits and is dropped.
  std::string error;
  ASSERT_TRUE(
      ds_.LoadFromPacket(MakePacket({{"Other", FieldType::kString}}, {{Variant("x")}}), &error))
      << error;
  // UpdateIndexDefs drops the definition byNote because the Id it names is no longer a field.
  ds_.UpdateIndexDefs();
  EXPECT_TRUE(ds_.IndexDefs().empty());
  // A current index naming a missing field makes the load fail.
  ds_.SetIndexFieldNames("Other");
  // The current index names a field the packet lacks, so the load fails with the field in the
  // error and leaves the dataset closed.
  EXPECT_FALSE(ds_.LoadFromPacket(MakePacket(LogFields(), LogRows()), &error));
  EXPECT_NE(error.find("\"Other\" not found"), std::string::npos) << error;
  EXPECT_FALSE(ds_.Active());
}

TEST_F(ClientDataSetTest, BookmarksSurviveReSortingFilteringAndOtherChanges) {
  std::vector<Bookmark> marks;
  for (const int recNo : {2, 5, 7}) {
    ds_.SetRecNo(recNo);
    marks.push_back(ds_.GetBookmark());
  }
  const std::vector<const char*> ids = {"2", "5", "7"};
  // The changes build on each other: sort by Code, a named two-field index, an insert at the
  // front, a deletion at position 1, then natural order. After each one, the three marks must
  // still reach Ids 2, 5 and 7.
  const std::vector<std::function<void(ClientDataSet&)>> changes = {
      [](auto& d) { d.SetIndexFieldNames("Code"); },
      [](auto& d) {
        d.AddIndex({"SortIndexEh", "Qty;Code", "Code", ""});
        d.SetIndexName("SortIndexEh");
      },
      [](auto& d) {
        d.First();
        d.Insert();
        d.FieldByName("Id").SetAsInteger(50);
        d.Post();
      },
      [](auto& d) {
        d.SetRecNo(1);
        d.Delete();
      },
      [](auto& d) { d.SetIndexFieldNames(""); },
  };
  for (std::size_t c = 0; c < changes.size(); ++c) {
    changes[c](ds_);
    for (std::size_t m = 0; m < marks.size(); ++m) {
      ASSERT_TRUE(ds_.BookmarkValid(marks[m])) << c;
      ds_.GotoBookmark(marks[m]);
      EXPECT_EQ(Current(), ids[m]) << "change " << c;
    }
  }
  // A filter that hides a row makes its bookmark invalid until the filter goes.
  ds_.SetFilter("Id <> 5");
  ds_.SetFiltered(true);
  // A filtered-out row's mark is not valid, and GotoBookmark throws rather than landing elsewhere.
  EXPECT_FALSE(ds_.BookmarkValid(marks[1]));
  EXPECT_THROW(ds_.GotoBookmark(marks[1]), DataSetError);
  ds_.SetFiltered(false);
  EXPECT_TRUE(ds_.BookmarkValid(marks[1]));
  // Deleted rows and rows of an earlier load are not valid.
  ds_.GotoBookmark(marks[2]);
  ds_.Delete();
  EXPECT_FALSE(ds_.BookmarkValid(marks[2]));
  // Discarding the deletion brings Id 7 back, and its old mark works again.
  ds_.CancelUpdates();
  EXPECT_TRUE(ds_.BookmarkValid(marks[2]));
  Load(ds_);
  // A reload makes earlier marks invalid even though the same Ids are loaded again.
  EXPECT_FALSE(ds_.BookmarkValid(marks[0]));
  EXPECT_FALSE(ds_.BookmarkValid(kNoBookmark));
}

// ---- locate --------------------------------------------------------------------------------

TEST_F(ClientDataSetTest, LocateTable) {
  struct Case {
    const char* fields;
    Variant values;
    LocateOptions options;
    const char* found;  // the Id, or "none"
  };
  // LocateOptions is case-insensitive then partial key, and the default is exact and
  // case-sensitive. The search starts from the first row, not the current one: Qty 9 from position
  // 4 finds Id 2. Values are converted to the field's type, so "100", a date text and 1.5 match
  // Qty, LogTime and Amount. A null value finds the row with a null Code.
  const std::vector<Case> cases = {
      {"Code", Variant("a"), {}, "3"},
      {"Code", Variant("A"), {}, "2"},
      {"code", Variant("B"), {false, false}, "5"},
      {"Code", Variant("B"), {true, false}, "1"},
      {"Code", Variant("x"), {}, "none"},
      {"Code", Variant(kLi), {}, "6"},
      {"Code", Variant::Null(), {}, "8"},
      {"Qty", Variant(9), {}, "2"},
      {"Qty", Variant("100"), {}, "6"},
      {"Qty;Code", Variant::FromVariants({Variant(9), Variant(kChu)}), {}, "7"},
      {"Qty;Flag", Variant::FromVariants({Variant(10), Variant(false)}), {}, "5"},
      {"LogTime", Variant::FromDate(Day(2024, 1, 1)), {}, "3"},
      {"LogTime", Variant("2022-06-01"), {}, "6"},
      {"Amount", Variant(1.5), {}, "1"},
  };
  for (const Case& c : cases) {
    ds_.SetRecNo(4);
    const bool found = ds_.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found ? Current() : std::string("none"), c.found) << c.fields;
    // A failed locate leaves the cursor where it was.
    if (!found) {
      EXPECT_EQ(ds_.RecNo(), 4) << "a failed locate keeps the position";
    }
  }
}

TEST_F(ClientDataSetTest, LocateWithPartialKey) {
  ClientDataSet ds;
  ds.CreateDataSet({{"Code", FieldType::kString}});
  // Rows in order: X01, 00123, 001abc, 0012. A partial "001" finds the first with that prefix,
  // 00123. Case-sensitive "001A" finds nothing. An empty partial key matches the first row.
  for (const char* code : {"X01", "00123", "001abc", "0012"}) {
    ds.Append();
    ds.FieldByName("Code").SetAsString(code);
    ds.Post();
  }
  struct Case {
    const char* key;
    LocateOptions options;
    const char* found;
  };
  const std::vector<Case> cases = {
      {"001", {false, true}, "00123"}, {"001", {false, false}, "none"},
      {"001A", {false, true}, "none"}, {"001A", {true, true}, "001abc"},
      {"x0", {true, true}, "X01"},     {"", {false, true}, "X01"},
  };
  for (const Case& c : cases) {
    const bool found = ds.Locate("Code", Variant(c.key), c.options);
    EXPECT_EQ(found ? ds.FieldByName("Code").AsString() : "none", c.found) << c.key;
  }
}

TEST_F(ClientDataSetTest, LocateRefusesValuesThatDoNotFitAndBadArguments) {
  // Unconvertible values, unknown fields, a value count that differs from the field count, and an
  // empty field list all throw rather than answering false.
  EXPECT_THROW(ds_.Locate("Qty", Variant("abc")), DataSetError);
  EXPECT_THROW(ds_.Locate("LogTime", Variant("not a date")), DataSetError);
  EXPECT_THROW(ds_.Locate("Missing", Variant(1)), DataSetError);
  EXPECT_THROW(ds_.Locate("Qty;Code", Variant(1)), DataSetError);
  EXPECT_THROW(ds_.Locate("", Variant(1)), DataSetError);
}

// ---- filters -------------------------------------------------------------------------------

TEST_F(ClientDataSetTest, FilterTable) {
  struct Case {
    std::string filter;
    std::string ids;
  };
  // Field names match regardless of case. A comparison with null is false, so Code <> 'a' drops Id
  // 8. Text comparisons use the collation, so Code < 'b' keeps A, a and the Han rows but not B.
  // LIKE '_' takes each Han code as one character. The LogTime upper bound is midday, which is
  // exactly row 5's time, so < drops it. Flag = 0 means false. AND binds tighter than OR.
  const std::vector<Case> cases = {
      {"", "1,2,3,4,5,6,7,8"},
      {"Id = 3", "3"},
      {"id>=6", "6,7,8"},
      {"Code = 'a'", "3"},
      {"CODE <> 'a'", "1,2,4,5,6,7"},
      {"Code < 'b'", "2,3,4,6,7"},
      {"Qty > 9 and Qty < 100", "1,5"},
      {"Qty = 9 or Code = 'b'", "1,2,7"},
      // A comparison with null is false, so NOT keeps the row whose Qty is null.
      {"not (Qty = 9) and Id < 4", "1,3"},
      {"Qty is null", "3"},
      {"Qty is not null and Code is null", "8"},
      {"Code like 'a%'", "3"},
      {"Code like '_'", "1,2,3,4,5,6,7"},
      {"Code not like '_'", ""},
      {"LogTime >= '2024-01-01' and LogTime < '2024-03-05 12:00'", "1,3,7"},
      {"Flag = true", "1,4,7"},
      {"Flag = 0", "2,5,8"},
      {"Amount < 0", "3"},
      {"Amount = 1.5", "1"},
      {"(Id = 1 or Id = 2) and (Id = 2 or Id = 3)", "2"},
      {"Code='" + std::string(kLi) + "' ", "6"},
      {"[Code] = 'b'", "1"},
      {"Id=1 and Code='b' or Id=2 and Code='A' ", "1,2"},
      {"Note like '%4'", "4"},
  };
  // Filtering stays on throughout, and each case only swaps the text.
  ds_.SetFiltered(true);
  for (const Case& c : cases) {
    ds_.SetFilter(c.filter);
    EXPECT_EQ(Ids(), c.ids) << c.filter;
    // RecordCount must equal the number of rows shown. Ids has one comma fewer than rows, and an
    // empty list means none.
    const int count =
        c.ids.empty() ? 0 : static_cast<int>(std::count(c.ids.begin(), c.ids.end(), ',')) + 1;
    EXPECT_EQ(ds_.RecordCount(), count) << c.filter;
  }
}

TEST_F(ClientDataSetTest, FilterTextsThatFailRaiseAClearError) {
  struct Case {
    const char* filter;
    const char* message;
  };
  // Positions count characters from 1. "Id =" fails at position 5, just past the end of the text.
  const std::vector<Case> cases = {
      {"Missing = 1", "position 1: unknown field \"Missing\""},
      {"Id =", "position 5: expected a value after \"=\""},
      {"Id = 1 and", "expected a field or a value but found end of text"},
      {"(Id = 1", "expected \")\" but found end of text"},
      {"Id = 1)", "position 7: unexpected \")\""},
      {"Code = 'abc", "position 8: text not closed by a quote"},
      {"Id 1", "expected a comparison after \"Id\""},
      {"Qty = 'many'", "'many' is not a valid number for field \"Qty\""},
      {"LogTime > 'soon'", "'soon' is not a valid date for field \"LogTime\""},
      {"Id like 'a%'", "LIKE needs a text field"},
      {"Code like 5", "LIKE needs a quoted pattern"},
      {"Code is 5", "expected NULL after IS"},
      {"Id = Code", "cannot be compared"},
      {"Id # 1", "unexpected character \"#\""},
      {"[Code = 1", "field name not closed"},
  };
  for (const Case& c : cases) {
    ds_.SetFiltered(false);
    // With filtering off, a bad text is accepted. It is parsed only when filtering is switched on.
    ds_.SetFilter(c.filter);
    try {
      ds_.SetFiltered(true);
      ADD_FAILURE() << "accepted: " << c.filter;
    } catch (const DataSetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.filter << " -> " << e.what();
    }
    // A refused filter leaves filtering off and all eight rows shown.
    EXPECT_FALSE(ds_.Filtered()) << c.filter;
    EXPECT_EQ(ds_.RecordCount(), 8) << c.filter;
  }
  // Changing the text of an active filter to a bad one keeps the old filter.
  ds_.SetFilter("Id < 3");
  ds_.SetFiltered(true);
  // With filtering on, SetFilter parses at once, and a refusal keeps both the old text and its
  // rows.
  EXPECT_THROW(ds_.SetFilter("Id <"), DataSetError);
  EXPECT_EQ(ds_.Filter(), "Id < 3");
  EXPECT_EQ(Ids(), "1,2");
}

TEST_F(ClientDataSetTest, FilterFollowsEditsAndCaseOption) {
  ds_.SetFilter("Code = 'b'");
  ds_.SetFiltered(true);
  EXPECT_EQ(Ids(), "1");
  // The case option applies at once: 'b' now matches B as well.
  ds_.SetFilterCaseInsensitive(true);
  EXPECT_EQ(Ids(), "1,5");
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("c");
  ds_.Post();  // the row leaves the filter
  EXPECT_EQ(Ids(), "5");
  ds_.Append();
  ds_.FieldByName("Id").SetAsInteger(9);
  ds_.FieldByName("Code").SetAsString("B");
  ds_.Post();
  // The new row matches, shows at the end and stays current.
  EXPECT_EQ(Ids(), "5,9");
  EXPECT_EQ(Current(), "9");
  ds_.SetFiltered(false);
  EXPECT_EQ(ds_.RecordCount(), 9);
}

// ---- data sources --------------------------------------------------------------------------

class RecordingLink : public DataLink {
 public:
  // Names are picked by the event's enumerator value, so the array must follow the enum's order. A
  // field-specific event adds ":" and the field's name.
  void DataEvent(dataset::DataEvent event, const Field* field) override {
    static const char* names[] = {"active", "state", "data", "record", "scroll"};
    log += std::string(log.empty() ? "" : " ") + names[static_cast<int>(event)];
    if (field != nullptr) log += ":" + field->FieldName();
  }
  std::string log;
};

TEST_F(ClientDataSetTest, DataSourcesHearChangesUnlessControlsAreDisabled) {
  RecordingLink link;
  DataSource source(&ds_);
  source.AddLink(&link);
  int dataChanges = 0, stateChanges = 0;
  source.SetOnDataChange([&](DataSource&, const Field*) { ++dataChanges; });
  source.SetOnStateChange([&](DataSource&) { ++stateChanges; });
  // Expected trace: Next gives scroll, Edit gives state, the field write gives record:Code, and
  // Post gives state and data.
  ds_.Next();
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("x");
  ds_.Post();
  EXPECT_EQ(link.log, "scroll state record:Code state data");
  EXPECT_EQ(dataChanges, 3);
  EXPECT_EQ(stateChanges, 2);
  link.log.clear();
  // Disabling nests: two disables need two enables before links hear anything again.
  ds_.DisableControls();
  ds_.DisableControls();
  EXPECT_TRUE(ds_.ControlsDisabled());
  ds_.Next();
  ds_.Last();
  ds_.EnableControls();
  EXPECT_TRUE(ds_.ControlsDisabled());
  EXPECT_EQ(link.log, "");
  ds_.EnableControls();
  EXPECT_FALSE(ds_.ControlsDisabled());
  // Only the final enable speaks, and only because something changed meanwhile.
  EXPECT_EQ(link.log, "data");  // once, for everything that happened meanwhile
  link.log.clear();
  ds_.DisableControls();
  ds_.EnableControls();
  EXPECT_EQ(link.log, "");  // nothing happened, nothing to tell
  // A disabled source passes nothing to its links. A removed link hears nothing, not even the
  // close.
  source.SetEnabled(false);
  ds_.First();
  EXPECT_EQ(link.log, "");
  source.SetEnabled(true);
  source.RemoveLink(&link);
  ds_.Close();
  EXPECT_EQ(link.log, "");
}

TEST_F(ClientDataSetTest, DataSourceAndDataSetDetachWhicheverGoesFirst) {
  auto ds = std::make_unique<ClientDataSet>();
  Load(*ds);
  // A source destroyed first unregisters itself from the dataset. A dataset destroyed first clears
  // the source's pointer.
  DataSource source(ds.get());
  { DataSource shortLived(ds.get()); }
  ds->Next();  // the destroyed source is not told
  ds.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
}

// ---- loading and producing packets ---------------------------------------------------------

TEST_F(ClientDataSetTest, DataPacketRoundTripsTheLoadedBytes) {
  const std::vector<std::uint8_t> packet = MakePacket(LogFields(), LogRows());
  // The dataset writes back exactly the bytes it loaded, and so does a copy made through Data and
  // SetData.
  EXPECT_EQ(ds_.DataPacket(), packet);
  ClientDataSet copy;
  copy.SetData(ds_.Data());
  EXPECT_EQ(copy.DataPacket(), packet);
  // Unsaved changes are part of the data; deleted rows are not.
  ds_.SetRecNo(2);
  ds_.Delete();
  ds_.Edit();
  ds_.FieldByName("Code").SetAsString("z");
  ds_.Post();
  // The copy takes the edited values as plain loaded rows. The deleted row is gone and the copy
  // has no change log.
  copy.SetData(ds_.Data());
  EXPECT_EQ(copy.RecordCount(), 7);
  copy.SetRecNo(2);
  EXPECT_EQ(copy.FieldByName("Code").AsString(), "z");
  EXPECT_EQ(copy.ChangeCount(), 0);
}

// Every field type through load, field values and the written packet, with a row of nulls.
TEST_F(ClientDataSetTest, EveryFieldTypeRoundTripsThroughTheDataSet) {
  std::vector<FieldDesc> fields;
  std::vector<Variant> values, nulls;
  // Every type code gets size 8 and two flags taken from the code, even codes and multiples of
  // five, so that the descriptors round-trip with varied settings. Values are chosen by storage
  // class. Code 25 gets 1 << 40, which needs more than 32 bits.
  for (int code = 1; code <= kLastFieldType; ++code) {
    const auto type = static_cast<FieldType>(code);
    fields.push_back({"F" + std::to_string(code), type, 8, code % 2 == 0, code % 5 == 0});
    nulls.push_back(Variant::Null());
    switch (StorageOf(type)) {
      case StorageClass::kText:
        values.push_back(Variant(std::string("\xC8\xD5 ") + std::to_string(code)));
        break;
      case StorageClass::kBinary:
        values.push_back(Variant::FromBytes({0, static_cast<std::uint8_t>(code), 255}));
        break;
      case StorageClass::kBoolean:
        values.push_back(Variant(true));
        break;
      case StorageClass::kFloat:
        values.push_back(Variant(-0.125));
        break;
      case StorageClass::kCurrency:
        values.push_back(Variant(core::Currency{-98765}));
        break;
      case StorageClass::kDate:
        values.push_back(Variant::FromDate(Day(2024, 3, 5) + 0.75));
        break;
      case StorageClass::kWhole:
        values.push_back(Variant(code == 25 ? Variant(std::int64_t{1} << 40)
                                            : Variant(static_cast<std::int16_t>(-300 + code))));
        break;
    }
  }
  values[3] = Variant(std::uint16_t{65535});  // Word
  const std::vector<std::uint8_t> packet = MakePacket(fields, {values, nulls});
  ClientDataSet ds;
  std::string error;
  ASSERT_TRUE(ds.LoadFromPacket(packet, &error)) << error;
  EXPECT_EQ(ds.DataPacket(), packet);
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const Field& field = ds.Fields(i);
    EXPECT_EQ(field.Desc(), fields[i]);
    std::string storage;
    RawValue raw;
    // The expected value goes through VariantToRaw and RawToVariant for the field's type, so any
    // narrowing or rounding the storage applies is applied to both sides.
    ASSERT_TRUE(VariantToRaw(values[i], field.DataType(), &raw, &storage, &error)) << error;
    EXPECT_TRUE(field.Value() == RawToVariant(field.DataType(), raw)) << field.FieldName();
    EXPECT_FALSE(field.IsNull()) << field.FieldName();
  }
  // The second row is all nulls, and every field must read null there.
  ds.Next();
  for (int i = 0; i < ds.FieldCount(); ++i) EXPECT_TRUE(ds.Fields(i).IsNull()) << i;
}

TEST_F(ClientDataSetTest, TextsOfAnotherCodePageAreConvertedOnLoad) {
  // "日志" in UTF-8 and in 936.
  const std::vector<std::uint8_t> packet = MakePacket(
      {{"\xE5\x90\x8D", FieldType::kString}}, {{Variant("\xE6\x97\xA5\xE5\xBF\x97")}}, 65001);
  ClientDataSet ds;
  std::string error;
  ASSERT_TRUE(ds.LoadFromPacket(packet, &error)) << error;
  // The load converts the field name and texts from page 65001 to the host page 936, and CodePage
  // reports the host page.
  EXPECT_EQ(ds.CodePage(), 936);
  EXPECT_EQ(ds.Fields(0).FieldName(), "\xC3\xFB");  // 名
  EXPECT_EQ(ds.Fields(0).AsString(), "\xC8\xD5\xD6\xBE");
}

// Loaded records are built in blocks of at least a megabyte: rows far larger than a block, rows
// that end exactly where one would, and enough small rows to need several blocks all come back
// whole and in order, and the dataset writes the very packet it loaded.
TEST_F(ClientDataSetTest, RowsOfEverySizeLoadWhole) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::vector<FieldDesc> fields = {
      {"Id", FieldType::kInteger}, {"Note", FieldType::kMemo}, {"Code", FieldType::kString, 20}};
  // The lengths cover empty, one byte, each side of 128, just under, at and over a megabyte, and
  // three megabytes. Next come 30000 short rows to fill several blocks, then a two-megabyte row
  // last.
  std::vector<std::size_t> lengths = {0, 1, 127, 128, kMiB - 40, kMiB, 3 * kMiB, 5, kMiB + 1};
  for (int i = 0; i < 30000; ++i) lengths.push_back(static_cast<std::size_t>(i % 97));
  lengths.push_back(2 * kMiB);
  std::vector<std::vector<Variant>> rows;
  std::vector<std::string> notes;
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    std::string note(lengths[r], static_cast<char>('a' + r % 26));
    if (!note.empty()) note.back() = '#';  // a lost or shifted last byte shows
    notes.push_back(note);
    // Every seventh row, from row 3 on, has a null Note, mixing nulls into every block.
    rows.push_back({Variant(static_cast<std::int32_t>(r)),
                    r % 7 == 3 ? Variant::Null() : Variant(note), Variant(std::to_string(r))});
  }
  const std::vector<std::uint8_t> packet = MakePacket(fields, rows);
  ClientDataSet ds;
  std::string error;
  ASSERT_TRUE(ds.LoadFromPacket(packet, &error)) << error;
  ASSERT_EQ(ds.RecordCount(), static_cast<int>(lengths.size()));
  for (std::size_t r = 0; r < lengths.size(); ++r, ds.Next()) {
    ASSERT_EQ(ds.FieldByName("Id").AsInteger(), static_cast<int>(r));
    ASSERT_EQ(ds.FieldByName("Note").IsNull(), r % 7 == 3) << r;
    if (r % 7 != 3) {
      // ASSERT_TRUE on == keeps a failure from printing megabyte strings.
      ASSERT_TRUE(ds.FieldByName("Note").AsString() == notes[r]) << r;
    }
    ASSERT_EQ(ds.FieldByName("Code").AsString(), std::to_string(r));
  }
  EXPECT_TRUE(ds.DataPacket() == packet);
}

// Texts that grow on conversion to the host's code page (two bytes in 936, three in UTF-8) make
// records larger than their packet rows, past what the load set aside for them.
TEST_F(ClientDataSetTest, TextsThatGrowOnConversionLoadWhole) {
  core::SetHostCodePage(65001);
  std::vector<std::vector<Variant>> rows;
  std::string li936;
  // Row r holds r copies of kLi in page 936. Row 2999 has 5998 bytes in the packet and 8997 after
  // conversion to UTF-8.
  for (int r = 0; r < 3000; ++r) {
    rows.push_back({Variant(li936)});
    li936 += kLi;
  }
  const std::vector<std::uint8_t> packet = MakePacket({{"Note", FieldType::kMemo}}, rows, 936);
  ClientDataSet ds;
  std::string error;
  ASSERT_TRUE(ds.LoadFromPacket(packet, &error)) << error;
  ASSERT_EQ(ds.RecordCount(), 3000);
  std::string expected;
  for (int r = 0; r < 3000; ++r, ds.Next()) {
    ASSERT_TRUE(ds.Fields(0).AsString() == expected) << r;
    // Each row expects one more three-byte sequence than the row before.
    expected += "\xE6\x9D\x8E";
  }
  core::SetHostCodePage(936);
}

TEST_F(ClientDataSetTest, LoadRefusesChangePacketsAndDamagedPacketsAndStaysClosed) {
  std::string error;
  // A change packet is refused with an error that says so, and the dataset is left closed, so
  // First then throws.
  EXPECT_FALSE(ds_.LoadFromPacket(ds_.DeltaPacket(), &error));
  EXPECT_NE(error.find("change packet"), std::string::npos);
  EXPECT_FALSE(ds_.Active());
  // A Variant that is not a packet is refused by throwing.
  EXPECT_THROW(ds_.SetData(Variant("text")), DataSetError);
  EXPECT_THROW(ds_.First(), DataSetError);
}

// Truncated, bit-flipped and random packets: every one is refused cleanly or loads a dataset that
// writes the same packet back. Run under the sanitizers, this is the in-tree fuzz test.
TEST_F(ClientDataSetTest, TruncatedAndRandomPacketsGiveACleanError) {
  const std::vector<std::uint8_t> good = MakePacket(LogFields(), LogRows());
  std::mt19937 random(2024);
  ClientDataSet ds;
  // The first good.size() rounds load every prefix of the good packet, from empty up. After that,
  // every fifth round loads up to 199 random bytes, and the others flip three bits of the good
  // packet. The fixed seed makes the rounds repeatable.
  for (int round = 0; round < 6000; ++round) {
    std::vector<std::uint8_t> bytes;
    if (round < static_cast<int>(good.size())) {
      bytes.assign(good.begin(), good.begin() + round);
    } else if (round % 5 == 0) {
      bytes.resize(random() % 200);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    } else {
      bytes = good;
      for (int f = 0; f < 3; ++f)
        bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    std::string error;
    // A packet that loads must write itself back unchanged, and the dataset must still navigate.
    // One dataset serves every round, so a failed load after a successful one must leave it closed
    // with an error text.
    if (ds.LoadFromPacket(bytes, &error)) {
      ASSERT_EQ(ds.DataPacket(), bytes) << round;
      ds.Last();
      ds.SetIndexFieldNames("");
    } else {
      EXPECT_FALSE(error.empty()) << round;
      EXPECT_FALSE(ds.Active()) << round;
    }
  }
}

TEST_F(ClientDataSetTest, CloseAndCreate) {
  // Closing clears the fields and the state. Edit and DataPacket then throw.
  ds_.Close();
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.State(), DataSetState::kInactive);
  EXPECT_EQ(ds_.FieldCount(), 0);
  EXPECT_THROW(ds_.Edit(), DataSetError);
  EXPECT_THROW(ds_.DataPacket(), DataSetError);
  // Field names that differ only in case are refused. A valid list opens an empty, active dataset.
  EXPECT_THROW(ds_.CreateDataSet({{"A", FieldType::kString}, {"a", FieldType::kString}}),
               DataSetError);
  ds_.CreateDataSet({{"A", FieldType::kString}});
  EXPECT_TRUE(ds_.Active());
  EXPECT_TRUE(ds_.IsEmpty());
}

}  // namespace
}  // namespace dataset
