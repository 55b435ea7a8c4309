// The condition builder, the reference chooser, the print-format dialog and printing through
// stored print formats, headless against sl_appserver on SQLite with demo data; printed formats
// are real PDFs, read back with pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/edit_but_prop.h"
#include "logquery/forms/frm_base_aac.h"
#include "logquery/forms/frm_prn_set.h"
#include "logquery/forms/frm_where.h"
#include "logquery/forms/print_formats.h"
#include "logquery/host/module_state.h"
#include "logquery/screens/sys_log_query.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/printer.h"
#include "testing/demo_session.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

// fontconfig and cairo keep process-wide font caches that they never give back; LeakSanitizer
// would report them at exit. Only those two libraries are excused.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace {

using logquery::TSysClassEntity;
using logquery::TSysMasterDetail;

std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// Standard output of a command (no shell-sensitive input: the paths are the test's own).
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

int PdfPages(const std::string& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

// The numbers that begin the printed rows of a bill: a row is the right-aligned number running
// into the user code (letters) and the type "E" at the end of the line.
std::vector<std::string> RowNumbers(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) continue;
    std::size_t j = i;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
    const std::size_t last = line.find_last_not_of(' ');
    if (j >= line.size() || !std::isalpha(static_cast<unsigned char>(line[j])) ||
        line[last] != 'E') {
      continue;
    }
    out.push_back(line.substr(i, j - i));
  }
  return out;
}

// The demo sales bills (class 3001) by number: print count and print date (yyyy-mm-dd, empty
// when never printed).
using BillStamps = std::map<std::string, std::pair<int, std::string>>;

BillStamps StampsOf(TSysClassEntity& bills) {
  BillStamps out;
  for (bills.First(); !bills.Eof(); bills.Next()) {
    const dataset::Field& date = bills.FieldByName("PrnDate");
    out[bills.FieldByName("BillNo").AsString()] = {
        bills.FieldByName("PrnTimes").AsInteger(),
        date.IsNull() ? "" : core::FormatDateTime("yyyy-mm-dd", date.AsDateTime())};
  }
  return out;
}

// The bill numbers a printed text holds, in the order printed.
std::vector<std::string> BillNumbers(const std::string& text) {
  std::vector<std::string> out;
  const std::string prefix = "XS2026-";
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    out.push_back(text.substr(at, prefix.size() + 3));
  }
  return out;
}

constexpr const char* kListDesign =
    "title Log report 日志报表\n"
    "footer center 第 {page} 页，共 {pages} 页\n"
    "band 1\n"
    "column LogId 20 right No\n"
    "column UserCode 30 left 用户\n"
    "column LogType 15 center Type\n";

class PrintE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(session_.Start(APPSERVER_PATH, dir_, 300, &why)) << why;
    SetUserInfor("admin", Host("系统管理员").c_str());
    logquery::SetRptkitLibraryPath(RPTKIT_PATH);
  }
  void TearDown() override {
    vcl::SetPrinter(nullptr);
    logquery::UnloadRptkit();
    vcl::FreeReleasedForms();
    session_.Stop();
  }
  std::string LastBox() const {
    return boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text);
  }
  // Adds a print format row for a function code, with a design text.
  void AddFormat(const char* funCode, int serial, const char* name, const char* bill,
                 const char* autoPrint, const char* design) {
    TSysMasterDetail formats(1023);
    ASSERT_TRUE(formats.Init(0));
    ASSERT_TRUE(formats.SearchWhere("1=2", "", 0, 1));
    formats.Append();
    formats.FieldByName("FunCode").SetAsString(funCode);
    formats.FieldByName("SerialNo").SetAsInteger(serial);
    formats.FieldByName("PopName").SetAsString(Host(name));
    formats.FieldByName("IsEnabled").SetAsString("1");
    formats.FieldByName("IsBill").SetAsString(bill);
    formats.FieldByName("DefValue").SetAsString("0");
    formats.FieldByName("IsAutoPrint").SetAsString(autoPrint);
    formats.FieldByName("PrnDesign").SetAsString(Host(design));
    ASSERT_TRUE(formats.DoSave("")) << LastBox();
  }

  // The bills as the server keeps them, read by a search of their own.
  BillStamps ServerBills() {
    TSysClassEntity bills(3001);
    EXPECT_TRUE(bills.SearchWhere("1=1", "BillNo", 0, 1)) << LastBox();
    return StampsOf(bills);
  }

  sltest::TempDir dir_{"sl-print-e2e"};
  // The query screens load and save their grids' column layouts: kept in the test's folder.
  sltest::ScopedEnv layouts_{"SL_GRIDKIT_LAYOUT_DIR", dir_.Path("layouts")};
  sltest::DemoSession session_;
  vcl::ScriptedResponder boxes_;
};

TEST_F(PrintE2eTest, SavedConditionNamesAreUniquePerClass) {
  TSysMasterDetail logs(1017);
  TSysMasterDetail users(2002);
  ASSERT_TRUE(logs.Init(0));
  ASSERT_TRUE(users.Init(0));
  auto addCondition = [&](const char* name, const char* text, bool expectSaved) {
    boxes_.OnNextForm([&, name, text, expectSaved](vcl::Form& f) {
      auto& w = dynamic_cast<logquery::TfrmWhere&>(f);
      EXPECT_TRUE(w.PageChangeAllowed());
      EXPECT_FALSE(w.GBEdit->Enabled());
      w.actAddExecute();
      ASSERT_EQ(w.OperateStat(), logquery::TOperateStat::msAdd);
      bool allow = true;
      w.PagbaseChanging(allow);
      EXPECT_FALSE(allow) << "no page change while adding";
      w.actSaveExecute();
      EXPECT_EQ(LastBox(), "查询名称不能为空！！！");
      w.EdtSearchName->SetText(Host(name));
      w.actSaveExecute();
      EXPECT_EQ(LastBox(), "查询条件不能为空！！！");
      w.MemWhere->SetText(text);
      const std::size_t before = boxes_.Shown().size();
      w.actSaveExecute();
      if (expectSaved) {
        EXPECT_EQ(boxes_.Shown().size(), before) << LastBox();
        EXPECT_EQ(w.OperateStat(), logquery::TOperateStat::msQuery);
        EXPECT_TRUE(w.PageChangeAllowed());
      } else {
        EXPECT_EQ(LastBox(), "查询名称重复，请修改！！！");
        EXPECT_EQ(w.OperateStat(), logquery::TOperateStat::msAdd);
        w.actCancelExecute();
      }
      w.Close();
    });
  };
  addCondition("近期", "LogType='E'", true);
  logquery::EditWheres(logs);
  addCondition("近期", "LogType='P'", false);
  logquery::EditWheres(logs);
  addCondition("近期", "IsActive=1", true);  // the same name in another class
  logquery::EditWheres(users);
  EXPECT_EQ(boxes_.PendingScripts(), 0u);

  TSysClassEntity saved(7);
  ASSERT_TRUE(saved.SearchWhere("swherename='" + Host("近期") + "'", "tableid", 0, 1));
  ASSERT_EQ(saved.RecordCount(), 2);
  EXPECT_EQ(saved.FieldByName("tableid").AsString(), "1017");
  EXPECT_EQ(saved.FieldByName("swheretxt").AsString(), "LogType='E'");
  saved.Next();
  EXPECT_EQ(saved.FieldByName("tableid").AsString(), "2002");
}

TEST_F(PrintE2eTest, ChooserNarrowsWithContainsAndReturnsTheChosenValue) {
  const auto saved = logquery::TFrmEditButProp::DefaultEntityFactory();
  // The demo metadata marks no property for the chooser; this installation marks two.
  logquery::TFrmEditButProp::DefaultEntityFactory() = [&](std::int32_t classId) {
    auto entity = saved(classId);
    for (const char* field : {"UserCode", "UserName"}) {
      entity->ClassDesc().PropByColumn(field)->EditorFlag = true;
    }
    return entity;
  };
  std::vector<std::string> codes;
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& c = dynamic_cast<logquery::TFrmEditButProp&>(f);
    ASSERT_EQ(c.Cmbxm->Items().size(), 2u);
    c.BtbnAllClick();
    EXPECT_EQ(c.Entity()->RecordCount(), 6) << "the fixed condition leaves the active users";
    c.Cmbxm->SetItemIndex(c.Cmbxm->IndexOf(Host("用户编码")));
    c.Cmbfh->SetItemIndex(c.Cmbfh->IndexOf(Host("包含")));
    c.EdtValue->SetText("an");
    c.BtbnsearchClick();
    for (c.Entity()->First(); !c.Entity()->Eof(); c.Entity()->Next()) {
      codes.push_back(c.Entity()->FieldByName("UserCode").AsString());
    }
    c.Entity()->Locate("UserCode", core::Variant(std::string("wangwu")));
    c.BtbnOkClick();
  });
  std::string value;
  // Property 2 of the users class is the user code.
  logquery::ChooseForClass(2002, 2, "IsActive=1", "", 2, &value);
  logquery::TFrmEditButProp::DefaultEntityFactory() = saved;
  EXPECT_EQ(codes, (std::vector<std::string>{"zhangsan", "wangwu"})) << LastBox();
  EXPECT_EQ(value, "wangwu");
}

TEST_F(PrintE2eTest, FormatDialogNumbersRefusesDefaultPlusAutoAndRestoresFilters) {
  TSysMasterDetail logs(1017);
  ASSERT_TRUE(logs.Init(0));
  ASSERT_TRUE(logs.SearchWhere("1=1", "LogId", 0, 1));
  const int all = logs.RecordCount();
  logquery::TPrnTableList tables = {logquery::PrnTableOf(logs, "MainCds")};
  tables[0].filter = "LogType='E'";
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& d = dynamic_cast<logquery::TFrmPrnSet&>(f);
    EXPECT_TRUE(logs.Filtered());
    EXPECT_LT(logs.RecordCount(), all);
    EXPECT_EQ(d.DialogState(), logquery::TFrmPrnSet::kBrowsing);
    EXPECT_FALSE(d.btnEdit->Enabled()) << "no rows yet";
    d.btnAddClick();
    EXPECT_EQ(d.edtSerialNo->Text(), "1");
    EXPECT_EQ(d.edtFunCode->Text(), "9901");
    EXPECT_TRUE(d.chkEnabled->Checked());
    EXPECT_TRUE(d.chkBill->Checked());
    EXPECT_FALSE(d.chkDefault->Checked());
    EXPECT_FALSE(d.btnAdd->Enabled());
    bool allow = true;
    d.PgBaseChanging(allow);
    EXPECT_FALSE(allow);
    d.edtPopName->SetText(Host("清单"));
    d.chkDefault->SetChecked(true);
    d.chkAutoPrint->SetChecked(true);
    d.btnSaveClick();
    EXPECT_EQ(LastBox(), "同一打印格式中，不能既是默认格式又支持自动打印！");
    EXPECT_EQ(d.DialogState(), logquery::TFrmPrnSet::kAdding);
    d.chkAutoPrint->SetChecked(false);
    d.btnSaveClick();
    ASSERT_EQ(d.DialogState(), logquery::TFrmPrnSet::kBrowsing) << LastBox();
    d.btnAddClick();
    EXPECT_EQ(d.edtSerialNo->Text(), "2");
    d.edtPopName->SetText("Bill");
    d.btnSaveClick();
    ASSERT_EQ(d.DialogState(), logquery::TFrmPrnSet::kBrowsing) << LastBox();
    // A third one, deleted again after the confirmation.
    d.btnAddClick();
    EXPECT_EQ(d.edtSerialNo->Text(), "3");
    d.edtPopName->SetText("Tmp");
    d.btnSaveClick();
    ASSERT_EQ(d.Formats()->FieldByName("PopName").AsString(), "Tmp");
    boxes_.Answer(vcl::ModalResult::kNo);
    d.btnDeleteClick();
    EXPECT_EQ(LastBox(), "确定要删除吗？");
    EXPECT_EQ(d.Formats()->RecordCount(), 3);
    boxes_.Answer(vcl::ModalResult::kYes);
    d.btnDeleteClick();
    EXPECT_EQ(d.Formats()->RecordCount(), 2);
    d.Formats()->Locate("PopName", core::Variant(std::string("Bill")));
    EXPECT_TRUE(d.btnSet->Enabled());
    // The designer (headless: its memo worked by the script) writes the design to the row.
    boxes_.OnNextForm([](vcl::Form& designer) {
      EXPECT_EQ(designer.Name(), "frmRptDesign");
      auto* memo = designer.Find<vcl::Memo>("memDesign");
      ASSERT_NE(memo, nullptr);
      memo->SetText(Host(kListDesign));
      designer.SetModalResult(vcl::ModalResult::kOk);
    });
    d.btnSetClick();
    d.btnPreClick();
    d.btnExitClick();
  });
  logquery::ShowPrnSet("9901", tables);
  EXPECT_FALSE(logs.Filtered());
  EXPECT_EQ(logs.RecordCount(), all);
  ASSERT_EQ(boxes_.Previews().size(), 1u) << LastBox();
  EXPECT_TRUE(std::filesystem::exists(boxes_.Previews()[0].file));
  EXPECT_NE(boxes_.Previews()[0].pages[0].find(Host("日志报表")), std::string::npos);
  EXPECT_EQ(boxes_.Previews()[0].pages[0].find("\nP"), std::string::npos)
      << "the preview showed the filtered rows only";

  TSysClassEntity check(1023);
  ASSERT_TRUE(check.SearchWhere("FunCode='9901'", "SerialNo", 0, 1));
  ASSERT_EQ(check.RecordCount(), 2);
  EXPECT_EQ(check.FieldByName("SerialNo").AsInteger(), 1);
  EXPECT_EQ(check.FieldByName("IsAutoPrint").AsString(), "0");
  EXPECT_EQ(check.FieldByName("DefValue").AsString(), "1");
  EXPECT_EQ(check.FieldByName("OrgCode").AsString(), "*");
  EXPECT_EQ(check.FieldByName("UserCode").AsString(), "admin");
  check.Next();
  EXPECT_EQ(check.FieldByName("SerialNo").AsInteger(), 2);
  EXPECT_NE(check.FieldByName("PrnDesign").AsString().find("Log report"), std::string::npos);
}

TEST_F(PrintE2eTest, PrintedFormatIsARealPdfAndBillsPrintOnlyTheSelectedRows) {
  AddFormat("9902", 1, "清单 List", "0", "0", kListDesign);
  AddFormat("9902", 2, "自动", "0", "1", kListDesign);
  AddFormat("9902", 3, "单据 Bill", "1", "0", kListDesign);
  logquery::TfrmBaseA form(nullptr);
  form.FunCode = "9902";
  form.SetTableMasterID(1017);
  TSysMasterDetail& logs = *form.MasterEntity();
  ASSERT_TRUE(logs.SearchWhere("LogType='E'", "LogId", 0, 1));
  ASSERT_GT(logs.RecordCount(), 5);
  logquery::TPrintFormats print(form);
  print.PrnTableList = {logquery::PrnTableOf(logs, "MainCds")};
  auto* grid = vcl::Create<vcl::DBGrid>(&form, "dgrdsearch", &form);
  grid->SetDataSource(form.DSMaster);
  grid->SetMultiSelect(true);
  form.PrnSelectDBGridEh = grid;

  print.LoadPrnFormatMenu();
  vcl::MenuItem& menu = form.PopMPrint->Items();
  ASSERT_EQ(menu.Count(), 4);
  EXPECT_EQ(menu.Items(0)->Caption(), Host("打印"));
  EXPECT_EQ(menu.Items(1)->Caption(), Host("清单 List"));
  EXPECT_EQ(menu.Items(1)->Tag(), 0);
  EXPECT_FALSE(menu.Items(2)->Visible()) << "auto-print formats are hidden";
  EXPECT_EQ(menu.Items(3)->Tag(), 1);
  EXPECT_EQ(form.PopMPrev->Items().Count(), 4);
  EXPECT_FALSE(form.PopMPrev->Items().Items(2)->Visible());

  // No printer: refused with the message.
  vcl::SetPrinter(nullptr);
  menu.Items(1)->Click();
  EXPECT_EQ(LastBox(), "没有装载打印机，请安装打印机！！！");

  vcl::PdfPrinter printer("PDF", dir_.Path("printed"), "");
  vcl::SetPrinter(&printer);
  logs.SetRecNo(4);
  const std::string current = logs.FieldByName("LogId").AsString();
  const std::size_t boxes = boxes_.Shown().size();
  menu.Items(1)->Click();
  ASSERT_EQ(printer.Documents().size(), 1u) << LastBox();
  EXPECT_EQ(boxes_.Shown().size(), boxes) << LastBox();
  EXPECT_EQ(logs.FieldByName("LogId").AsString(), current) << "back on the current record";
  const std::string pdf = printer.Documents()[0];
  const int pages = PdfPages(pdf);
  ASSERT_GE(pages, 1);
  const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Log report"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("日志报表"), std::string::npos);
  EXPECT_NE(text.find("第 1 页，共 " + std::to_string(pages) + " 页"), std::string::npos);
  logs.Last();
  EXPECT_NE(text.find(logs.FieldByName("LogId").AsString()), std::string::npos)
      << "every row printed";

  // A bill prints the selected rows only, and leaves the table as it was.
  logs.SetRecNo(2);
  const std::string second = logs.FieldByName("LogId").AsString();
  ASSERT_TRUE(grid->SelectCurrentRow(true));
  logs.SetRecNo(5);
  const std::string fifth = logs.FieldByName("LogId").AsString();
  ASSERT_TRUE(grid->SelectCurrentRow(true));
  logs.SetRecNo(3);
  const std::string third = logs.FieldByName("LogId").AsString();
  const int rows = logs.RecordCount();
  menu.Items(3)->Click();
  ASSERT_EQ(printer.Documents().size(), 2u) << LastBox();
  EXPECT_FALSE(logs.Filtered());
  EXPECT_EQ(logs.RecordCount(), rows);
  EXPECT_EQ(logs.FieldByName("LogId").AsString(), third);
  const std::string bill = CommandOutput("pdftotext -layout '" + printer.Documents()[1] + "' -");
  const std::vector<std::string> printed = RowNumbers(bill);
  EXPECT_EQ(printed, (std::vector<std::string>{second, fifth})) << bill;
  EXPECT_EQ(PdfPages(printer.Documents()[1]), 1);

  // The format settings from the screen: the menus are rebuilt afterwards, the position and
  // the automatic search come back.
  logs.SetRecNo(6);
  const std::string sixth = logs.FieldByName("LogId").AsString();
  form.IsAutoSearch = true;
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& d = dynamic_cast<logquery::TFrmPrnSet&>(f);
    EXPECT_FALSE(form.IsAutoSearch);
    EXPECT_EQ(d.Formats()->RecordCount(), 3);
    d.Formats()->Locate("SerialNo", core::Variant(2));
    boxes_.Answer(vcl::ModalResult::kYes);
    d.btnDeleteClick();
    d.btnExitClick();
  });
  print.actPrintSetExecute();
  EXPECT_TRUE(form.IsAutoSearch);
  EXPECT_EQ(logs.FieldByName("LogId").AsString(), sixth);
  ASSERT_EQ(form.PopMPrint->Items().Count(), 3) << "the deleted format left the menu";
  EXPECT_EQ(form.PopMPrint->Items().Items(2)->Caption(), Host("单据 Bill"));

  // Preview renders a PDF for the display; nothing goes to the printer.
  form.PopMPrev->Items().Items(1)->Click();
  ASSERT_EQ(boxes_.Previews().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(boxes_.Previews()[0].file));
  EXPECT_EQ(printer.Documents().size(), 2u);

  // The third output mode (the report's PrintTo) goes to the printer as well, every row.
  ASSERT_EQ(form.PopMPrint->Items().Items(1)->Caption(), Host("清单 List"));
  print.DoPrnFormat(form.PopMPrint->Items().Items(1), 2);
  ASSERT_EQ(printer.Documents().size(), 3u) << LastBox();
  const std::string printedTo =
      CommandOutput("pdftotext -layout '" + printer.Documents()[2] + "' -");
  EXPECT_NE(printedTo.find("日志报表"), std::string::npos) << printedTo.substr(0, 400);
  EXPECT_EQ(RowNumbers(printedTo).size(), static_cast<std::size_t>(logs.RecordCount()));
}

// The log query screen itself: at show its master is its print table and its grid selects the
// bills; its popups carry the plain grid print and the stored formats of its function code (the
// demo's default format and one added here); a format prints the searched rows to a PDF,
// the print action goes through the default format, the first item prints the grid; the
// settings action opens the format dialog over the screen's print tables.
TEST_F(PrintE2eTest, TheLogQueryPrintsThroughItsStoredFormatFromItsPrintPopup) {
  AddFormat("9801", 2, "清单 List", "0", "0", kListDesign);
  vcl::PdfPrinter printer("PDF", dir_.Path("screen"), "");
  vcl::SetPrinter(&printer);
  logquery::TfrmsysLogQuery form(nullptr);
  form.FunCode = "9801";
  form.IsRight = false;
  form.Show();
  ASSERT_TRUE(form.Visible()) << LastBox();
  const logquery::TPrnTableList& tables = form.PrintFormats().PrnTableList;
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].name, "MainCds");
  EXPECT_EQ(tables[0].dataSet, static_cast<dataset::ClientDataSet*>(form.MasterEntity()));
  EXPECT_EQ(form.PrnSelectDBGridEh, form.dgrdsearch);
  vcl::MenuItem& print = form.PopMPrint->Items();
  ASSERT_EQ(print.Count(), 3);
  EXPECT_EQ(print.Items(0)->Caption(), Host("打印"));
  EXPECT_EQ(print.Items(1)->Caption(), Host("日志列表"));
  EXPECT_EQ(print.Items(1)->Tag(), 0);
  EXPECT_EQ(print.Items(2)->Caption(), Host("清单 List"));
  ASSERT_EQ(form.PopMPrev->Items().Count(), 3);
  EXPECT_EQ(form.PopMPrev->Items().Items(0)->Caption(), Host("预览"));

  // The screen's own range over the demo log, which lies in the last 90 days.
  ASSERT_TRUE(form.dtpBgnDate->UserType(core::FormatDateTime("yyyy-mm-dd", core::Today() - 89) +
                                        " 00:00:00"));
  form.actRefreshExecute();
  TSysMasterDetail& logs = *form.MasterEntity();
  ASSERT_GT(logs.RecordCount(), 0) << LastBox();
  logs.First();
  const std::string newest = logs.FieldByName("LogId").AsString();

  print.Items(2)->Click();
  ASSERT_EQ(printer.Documents().size(), 1u) << LastBox();
  const std::string text = CommandOutput("pdftotext -layout '" + printer.Documents()[0] + "' -");
  EXPECT_NE(text.find("Log report"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(RowNumbers(text).size(), 0u) << text.substr(0, 400);
  EXPECT_NE(text.find(newest), std::string::npos) << "the searched rows printed";

  // The print action goes through the default format, the demo's.
  form.actPrintExecute();
  ASSERT_EQ(printer.Documents().size(), 2u) << LastBox();
  const std::string demo = CommandOutput("pdftotext -layout '" + printer.Documents()[1] + "' -");
  EXPECT_EQ(demo.find("Log report"), std::string::npos) << "not the added format";
  EXPECT_EQ(logs.FieldByName("LogId").AsString(), newest) << "back on the current row";

  print.Items(0)->Click();
  ASSERT_EQ(printer.Documents().size(), 3u) << LastBox();
  const std::string grid = CommandOutput("pdftotext -layout '" + printer.Documents()[2] + "' -");
  EXPECT_NE(grid.find("打印人："), std::string::npos) << grid.substr(0, 400);
  EXPECT_EQ(grid.find("Log report"), std::string::npos) << "the grid, not the format";

  bool opened = false;
  boxes_.OnNextForm([&](vcl::Form& f) {
    auto& d = dynamic_cast<logquery::TFrmPrnSet&>(f);
    opened = true;
    EXPECT_EQ(d.Formats()->RecordCount(), 2);
    d.btnExitClick();
  });
  form.actPrintSetExecute();
  EXPECT_TRUE(opened);
  EXPECT_EQ(form.PopMPrint->Items().Count(), 3) << "the menus are rebuilt";
}

// The demo's sales bill screen (a query screen on class 3001, function code 9803, with the
// stored formats "销售单据" as a bill and "单据清单" as a list): the bill format prints the two
// selected bills only, the server raises their print counts and dates (operation 341) and the
// screen stamps the same rows locally without anything to send back; a second print raises
// them again; the current bill alone prints when none is selected; the list prints every bill
// and raises nothing.
TEST_F(PrintE2eTest, BillFormatPrintsTheSelectedBillsAndRaisesTheirPrintCountsOnTheServer) {
  vcl::PdfPrinter printer("PDF", dir_.Path("bills"), "");
  vcl::SetPrinter(&printer);
  logquery::TfrmBaseAAC form(nullptr);
  form.SetName("frmDemoBills");
  form.FunCode = "9803";
  form.SetTableMasterID(3001);
  form.Show();
  ASSERT_TRUE(form.Visible()) << "the administrator's rights open the screen: " << LastBox();
  EXPECT_EQ(form.PrnSelectDBGridEh, form.dgrdsearch);
  form.dgrdsearch->SetMultiSelect(true);  // a bill screen lets the user pick its bills
  vcl::MenuItem& menu = form.PopMPrint->Items();
  ASSERT_EQ(menu.Count(), 3);
  EXPECT_EQ(menu.Items(1)->Caption(), Host("销售单据"));
  EXPECT_EQ(menu.Items(1)->Tag(), 1) << "a bill format";
  EXPECT_EQ(menu.Items(2)->Caption(), Host("单据清单"));
  EXPECT_EQ(menu.Items(2)->Tag(), 0);

  form.actRefreshExecute();
  TSysMasterDetail& bills = *form.MasterEntity();
  ASSERT_EQ(bills.RecordCount(), 6) << LastBox();
  const std::string today = core::FormatDateTime("yyyy-mm-dd", core::Today());
  const BillStamps before = {
      {"XS2026-001", {0, ""}}, {"XS2026-002", {2, "2026-12-04"}}, {"XS2026-003", {0, ""}},
      {"XS2026-004", {0, ""}}, {"XS2026-005", {1, "2026-12-13"}}, {"XS2026-006", {0, ""}},
  };
  ASSERT_EQ(ServerBills(), before);
  ASSERT_EQ(StampsOf(bills), before);

  // Bills 002 (printed twice before) and 004 (never) selected; the current one is 005.
  auto go = [&](const char* billNo) {
    ASSERT_TRUE(bills.Locate("BillNo", core::Variant(std::string(billNo)))) << billNo;
  };
  go("XS2026-002");
  ASSERT_TRUE(form.dgrdsearch->SelectCurrentRow(true));
  go("XS2026-004");
  ASSERT_TRUE(form.dgrdsearch->SelectCurrentRow(true));
  go("XS2026-005");
  const std::size_t boxes = boxes_.Shown().size();
  menu.Items(1)->Click();
  ASSERT_EQ(printer.Documents().size(), 1u) << LastBox();
  EXPECT_EQ(boxes_.Shown().size(), boxes) << LastBox();
  const std::string bill = CommandOutput("pdftotext -layout '" + printer.Documents()[0] + "' -");
  EXPECT_NE(bill.find("销售单据 Sales bill"), std::string::npos) << bill.substr(0, 400);
  EXPECT_EQ(BillNumbers(bill), (std::vector<std::string>{"XS2026-002", "XS2026-004"})) << bill;
  EXPECT_NE(bill.find("48560.50"), std::string::npos) << "the total of the two bills\n" << bill;
  EXPECT_EQ(PdfPages(printer.Documents()[0]), 1);

  EXPECT_EQ(bills.FieldByName("BillNo").AsString(), "XS2026-005") << "back on the current bill";
  BillStamps once = before;
  once["XS2026-002"] = {3, today};
  once["XS2026-004"] = {1, today};
  EXPECT_EQ(ServerBills(), once) << "raised on the server for the selected bills only";
  EXPECT_EQ(StampsOf(bills), once) << "stamped on the screen as well";
  EXPECT_EQ(bills.ChangeCount(), 0) << "the local stamps are nothing to send back";
  EXPECT_FALSE(bills.Filtered());
  EXPECT_EQ(bills.RecordCount(), 6);

  // The same selection printed again: raised again, on both sides.
  menu.Items(1)->Click();
  ASSERT_EQ(printer.Documents().size(), 2u) << LastBox();
  const std::string again = CommandOutput("pdftotext -layout '" + printer.Documents()[1] + "' -");
  EXPECT_EQ(BillNumbers(again), (std::vector<std::string>{"XS2026-002", "XS2026-004"})) << again;
  BillStamps twice = once;
  twice["XS2026-002"].first = 4;
  twice["XS2026-004"].first = 2;
  EXPECT_EQ(ServerBills(), twice);
  EXPECT_EQ(StampsOf(bills), twice);

  // Nothing selected: the current bill alone.
  go("XS2026-002");
  ASSERT_TRUE(form.dgrdsearch->SelectCurrentRow(false));
  go("XS2026-004");
  ASSERT_TRUE(form.dgrdsearch->SelectCurrentRow(false));
  ASSERT_EQ(form.dgrdsearch->SelectedRowCount(), 0);
  go("XS2026-006");
  menu.Items(1)->Click();
  ASSERT_EQ(printer.Documents().size(), 3u) << LastBox();
  const std::string single = CommandOutput("pdftotext -layout '" + printer.Documents()[2] + "' -");
  EXPECT_EQ(BillNumbers(single), (std::vector<std::string>{"XS2026-006"})) << single;
  twice["XS2026-006"] = {1, today};
  EXPECT_EQ(ServerBills(), twice);
  EXPECT_EQ(StampsOf(bills), twice);

  // The list is no bill: every bill printed (with the counts the screen shows), none raised.
  menu.Items(2)->Click();
  ASSERT_EQ(printer.Documents().size(), 4u) << LastBox();
  const std::string list = CommandOutput("pdftotext -layout '" + printer.Documents()[3] + "' -");
  EXPECT_NE(list.find("Bill list"), std::string::npos) << list.substr(0, 400);
  EXPECT_EQ(BillNumbers(list), (std::vector<std::string>{"XS2026-001", "XS2026-002", "XS2026-003",
                                                         "XS2026-004", "XS2026-005", "XS2026-006"}))
      << list;
  const std::size_t row = list.find("XS2026-002");
  ASSERT_NE(row, std::string::npos);
  const std::string line = list.substr(row, list.find('\n', row) - row);
  EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), "4") << "the screen's own stamps: " << line;
  EXPECT_EQ(ServerBills(), twice) << "a list raises no print count";
}

}  // namespace
