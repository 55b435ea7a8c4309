// Bill printing through a stored format with a scripted server: only the selected rows print,
// the server is asked to raise their print counters (Icomm 341, arguments in order) and exactly
// those rows are stamped locally without leaving changes behind; the selected-rows condition.
#include "logquery/forms/print_formats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/net/wire.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/printer.h"
#include "testing/fake_app_server.h"
#include "testing/temp_dir.h"

// fontconfig and cairo keep process-wide font caches that they never give back; LeakSanitizer
// would report them at exit. Only those two libraries are excused.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace {

using logquery::TSysMasterDetail;
using logquery::TSysPropDesc;
using sltest::FakeAppServer;

// Bills keyed on BillNo, with or without the print-time column.
class BillEntity : public TSysMasterDetail {
 public:
  // Class 600 keyed on BillNo. The rows are B1 to B4, with Amount 100 to 400 and PrnTimes 0 to 3.
  // B'2 holds a quote, so the selected-rows condition must double it. MergeChangeLog makes the
  // rows count as saved, so ChangeCount starts at 0, and First leaves the cursor on row 1.
  explicit BillEntity(bool withTime) : TSysMasterDetail(600) {
    const char* fields[] = {"BillNo", "Amount"};
    for (int i = 0; i < 2; ++i) {
      auto prop = std::make_unique<TSysPropDesc>();
      prop->PropId = i + 1;
      prop->FieldName = fields[i];
      prop->IsKey = i == 0;
      ClassDesc().AddProp(std::move(prop));
    }
    std::vector<dataset::FieldDesc> desc = {{"BillNo", dataset::FieldType::kString, 10},
                                            {"Amount", dataset::FieldType::kInteger, 0},
                                            {"PrnTimes", dataset::FieldType::kInteger, 0},
                                            {"PrnDate", dataset::FieldType::kString, 10}};
    if (withTime) desc.push_back({"PrnTime", dataset::FieldType::kString, 8});
    CreateDataSet(desc);
    const char* numbers[] = {"B1", "B'2", "B3", "B4"};
    for (int i = 0; i < 4; ++i) {
      Append();
      FieldByName("BillNo").SetAsString(numbers[i]);
      FieldByName("Amount").SetAsInteger(100 * (i + 1));
      FieldByName("PrnTimes").SetAsInteger(i);
      // The qualified name calls the base class's Post directly, so no override of Post on the
      // entity runs.
      dataset::ClientDataSet::Post();
    }
    MergeChangeLog();
    First();
  }
};

class PrintFormatsTest : public ::testing::Test {
 protected:
  // The server starts before its port is stored for the client, and LoginId L-9 comes back as the
  // first argument of 341. Answer makes operation 341 on the Icomm object reply 1. The format
  // table holds a single row, PopName "Bill" with IsBill "1".
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    ASSERT_TRUE(server_.Start());
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", "L-9");
    logquery::ModuleLoad();
    logquery::SetRptkitLibraryPath(RPTKIT_PATH);
    server_.Answer(net::kIcommObjectId, 341, FakeAppServer::Result(core::Variant(1)));
    // The one format: a bill printing the bill numbers and amounts.
    formats_ = std::make_unique<TSysMasterDetail>(1023);
    formats_->CreateDataSet({{"PopName", dataset::FieldType::kString, 20},
                             {"IsBill", dataset::FieldType::kString, 1},
                             {"PrnDesign", dataset::FieldType::kString, 400}});
    formats_->Append();
    formats_->FieldByName("PopName").SetAsString("Bill");
    formats_->FieldByName("IsBill").SetAsString("1");
    formats_->FieldByName("PrnDesign")
        .SetAsString("title Bills\nband 1\ncolumn BillNo 30 left No\ncolumn Amount 30 right Sum\n");
    // As in BillEntity, this is the base class's Post.
    formats_->dataset::ClientDataSet::Post();
    vcl::SetPrinter(&printer_);
  }
  // The printer is detached and the library path restored. Connections to both objects are
  // released before the server stops.
  void TearDown() override {
    vcl::SetPrinter(nullptr);
    logquery::SetRptkitLibraryPath("Rptkit.so");
    logquery::ModuleUnload();
    FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
    FreeConnection("127.0.0.1", server_.Port(), net::kIGeneralObjectId);
    server_.Stop();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  std::string LastBox() const {
    return boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text);
  }

  FakeAppServer server_;
  sltest::TempDir dir_{"sl-print-formats"};
  // Declared after dir_, so dir_ exists before its path is used here.
  vcl::PdfPrinter printer_{"PDF", dir_.Path("out"), ""};
  std::unique_ptr<TSysMasterDetail> formats_;
  vcl::ScriptedResponder boxes_;
};

// Rows 2 and 4 are selected and the cursor is left on row 3. In the condition each term carries a
// trailing space before " or ", which gives the double space. The menu caption "Bill" matches the
// format's PopName.
TEST_F(PrintFormatsTest, BillPrintsSelectedRowsRaisesCountersAndStampsExactlyThose) {
  for (const bool withTime : {true, false}) {
    server_.ClearCalls();
    logquery::TfrmBaseA form(nullptr);
    BillEntity bills(withTime);
    logquery::TPrintFormats print(form);
    print.PrnFormat = std::move(formats_);
    print.PrnTableList = {logquery::PrnTableOf(bills, "MainCds")};
    vcl::DataSource source(&form);
    source.SetDataSet(&bills);
    vcl::DBGrid grid(&form);
    grid.SetDataSource(&source);
    grid.SetMultiSelect(true);
    form.PrnSelectDBGridEh = &grid;
    bills.SetRecNo(2);
    ASSERT_TRUE(grid.SelectCurrentRow(true));
    bills.SetRecNo(4);
    ASSERT_TRUE(grid.SelectCurrentRow(true));
    bills.SetRecNo(3);
    EXPECT_EQ(logquery::GetSelectedWhere(&grid, &bills), "BillNo='B''2'  or BillNo='B4' ");

    vcl::MenuItem item(&form);
    item.SetCaption("Bill");
    item.SetTag(1);
    const std::size_t printed = printer_.Documents().size();
    print.PrnFormatPrintClick(item);
    ASSERT_EQ(printer_.Documents().size(), printed + 1) << LastBox();
    EXPECT_TRUE(boxes_.Shown().empty()) << LastBox();

    // Keeps the arguments of the last 341 call. The server is cleared at the start of each
    // iteration, so earlier iterations do not count.
    const auto calls = server_.Calls();
    std::vector<net::Argument> stamp;
    for (const auto& call : calls) {
      if (call.operation == 341) stamp = call.args;
    }
    ASSERT_EQ(stamp.size(), 8u);
    EXPECT_EQ(stamp[0].value.ToByteString(), "L-9");
    EXPECT_EQ(stamp[1].value.ToByteString(), "");
    EXPECT_EQ(stamp[2].value.ToInt32(), 600);
    EXPECT_EQ(stamp[3].value.ToByteString(), "PrnDate");
    EXPECT_EQ(stamp[4].value.ToByteString(), "PrnTimes");
    EXPECT_EQ(stamp[6].value.ToInt32(), 1);
    EXPECT_EQ(stamp[7].value.ToByteString(), "BillNo='B''2'  or BillNo='B4' ");

    // Rows 2 and 4 stamped, 1 and 3 not; nothing left to send back; the cursor back on row 3.
    EXPECT_FALSE(bills.Filtered());
    EXPECT_EQ(bills.FieldByName("BillNo").AsString(), "B3");
    EXPECT_EQ(bills.ChangeCount(), 0);
    const int before[] = {0, 1, 2, 3};
    const bool stamped[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
      bills.SetRecNo(i + 1);
      EXPECT_EQ(bills.FieldByName("PrnTimes").AsInteger(), before[i] + (stamped[i] ? 1 : 0)) << i;
      EXPECT_EQ(bills.FieldByName("PrnDate").AsString().size(), stamped[i] ? 10u : 0u) << i;
      if (withTime) {
        EXPECT_EQ(bills.FieldByName("PrnTime").AsString().size(), stamped[i] ? 8u : 0u) << i;
      }
    }
    // Hands the format table back so the next iteration can move it in again.
    formats_ = std::move(print.PrnFormat);
  }
}

// Preview shows the report but makes no 341 call, so row 1 keeps PrnTimes 0. A filter that hides
// every row makes printing refuse with a message and no document, then leaves the table's own
// filter in place and IsAutoSearch on.
TEST_F(PrintFormatsTest, PreviewOfABillChangesNoCounterAndEmptyTablesAreRefused) {
  logquery::TfrmBaseA form(nullptr);
  BillEntity bills(false);
  logquery::TPrintFormats print(form);
  print.PrnFormat = std::move(formats_);
  print.PrnTableList = {logquery::PrnTableOf(bills, "MainCds")};
  vcl::MenuItem item(&form);
  item.SetCaption("Bill");
  item.SetTag(1);
  print.PrnFormatPreviewClick(item);
  ASSERT_EQ(boxes_.Previews().size(), 1u) << LastBox();
  for (const auto& call : server_.Calls()) EXPECT_NE(call.operation, 341);
  bills.First();
  EXPECT_EQ(bills.FieldByName("PrnTimes").AsInteger(), 0);

  // A table that shows no rows prints nothing and says so; its filter comes back.
  bills.SetFilter("Amount > 1000");
  bills.SetFiltered(true);
  item.SetTag(0);
  print.PrnFormatPrintClick(item);
  EXPECT_EQ(LastBox(), "没有要打印的数据！");
  EXPECT_TRUE(printer_.Documents().empty());
  EXPECT_TRUE(bills.Filtered());
  EXPECT_EQ(bills.Filter(), "Amount > 1000");
  EXPECT_TRUE(form.IsAutoSearch);
}

}  // namespace
