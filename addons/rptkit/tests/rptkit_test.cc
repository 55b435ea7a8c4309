// Tests of Rptkit.so loaded by file name as its callers load it: reports of client datasets with
// Chinese texts and group sums printed and previewed as PDFs and read back with pdftotext, page
// ranges, designs that are refused with a message, the designer, and reference counting.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "addons/rptkit/rptkit_api.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/printer.h"
#include "platform/vcl/std_controls.h"
#include "testing/temp_dir.h"

// fontconfig and cairo keep process-wide font caches that they never give back; LeakSanitizer
// would report them at exit. Only those two libraries are excused.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // Answers the LeakSanitizer suppression list, one "leak:" pattern per line, matched against the
  // library that made the leaked allocation.
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace {

using dataset::ClientDataSet;
using dataset::FieldType;

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Converts the PDF into a .txt file beside it. -layout keeps the cells of a row on one line, which
// LineWith relies on. A failing command is recorded as a test failure.
std::string PdfText(const std::string& pdf) {
  const std::string txt = pdf + ".txt";
  const std::string command = "pdftotext -layout -enc UTF-8 '" + pdf + "' '" + txt + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return Slurp(txt);
}

// pdftotext ends each page with a form feed, so counting form feeds counts pages.
int PageCount(const std::string& text) {
  int pages = 0;
  for (char c : text) pages += c == '\f' ? 1 : 0;
  return pages;
}

// The first line of `text` that holds every one of `parts` in this order; "" when none does.
std::string LineWith(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::size_t at = 0;
    bool all = true;
    for (const std::string& part : parts) {
      at = line.find(part, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += part.size();
    }
    if (all) return line;
  }
  return "";
}

// The tests are written in UTF-8, while datasets and messages hold the host code page.
std::string H(const std::string& utf8) { return core::Utf8ToHost(utf8); }

class RptkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With code page 936 the Chinese texts go through a real conversion at every crossing.
    core::SetHostCodePage(936);
    // The library is loaded by file name and looked up by its export, as outside callers do.
    // RTLD_NOW resolves every symbol at once, so a missing one fails here.
    library_ = dlopen(RPTKIT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    create_ = reinterpret_cast<rptkit::CreateReportFunction>(dlsym(library_, "CreateReport"));
    ASSERT_NE(create_, nullptr);
    // The report is created on application_; the tests read its messages and previews back from
    // responder_.
    ASSERT_TRUE(create_(&report_, &application_));
    ASSERT_NE(report_, nullptr);
    // The PDF printer replaces the installed one, and TearDown restores the previous printer.
    previous_ = vcl::SetPrinter(&printer_);

    // The format row has a PopName and a memo for the design. The memo stays empty until
    // SetDesign, and LoadFormat reads an empty memo as the design that prints every field.
    format_.CreateDataSet(
        {{"PopName", FieldType::kString, 20}, {rptkit::kDesignField, FieldType::kMemo}});
    format_.Append();
    format_.FieldByName("PopName").SetAsString(H("销售单"));
    format_.Post();
    format_.MergeChangeLog();

    sales_.CreateDataSet({{"Region", FieldType::kString, 10},
                          {"Item", FieldType::kString, 20},
                          {"Qty", FieldType::kInteger},
                          {"Amount", FieldType::kFloat}});
    struct Sale {
      const char* region;
      const char* item;
      int qty;
      double amount;
    };
    // Worked sums: 华东 has quantity 2+1=3 and amount 10.25+20.25=30.50, 华北 has 5 and 7.50, and 华南
    // has 3+1=4 and -1+100=99.00; the total is 12 and 137.00. Each region's rows are adjacent, and
    // the tests expect one group per region.
    for (const Sale& s : {Sale{"华东", "钢笔 Pen", 2, 10.25}, Sale{"华东", "墨水", 1, 20.25},
                          Sale{"华北", "纸张", 5, 7.5}, Sale{"华南", "文件夹", 3, -1.0},
                          Sale{"华南", "订书机", 1, 100.0}}) {
      sales_.Append();
      sales_.FieldByName("Region").SetAsString(H(s.region));
      sales_.FieldByName("Item").SetAsString(H(s.item));
      sales_.FieldByName("Qty").SetAsInteger(s.qty);
      sales_.FieldByName("Amount").SetAsFloat(s.amount);
      sales_.Post();
    }
    sales_.MergeChangeLog();
    // The cursor goes back to the first row before any test prints.
    sales_.First();
  }

  // Release must answer 0, because every test leaves exactly the one reference CreateReport gave.
  // The library is unloaded only after the object is gone, and code page 0 resets the host
  // setting.
  void TearDown() override {
    if (report_ != nullptr) {
      EXPECT_EQ(report_->Release(), 0u);
    }
    vcl::SetPrinter(previous_);
    if (library_ != nullptr) dlclose(library_);
    core::SetHostCodePage(0);
  }

  // Writes the design into the format row in the host code page and posts it.
  void SetDesign(const std::string& utf8) {
    format_.Edit();
    format_.FieldByName(rptkit::kDesignField).SetAsString(H(utf8));
    format_.Post();
  }

  std::string Messages() const {
    std::string all;
    for (const vcl::MessageBoxRequest& box : responder_.Shown()) {
      all += core::HostToUtf8(box.text) + "\n";
    }
    return all;
  }

  // Prints the format over `tables`; answers the PDF's text ("" when nothing was printed).
  std::string PrintReport(const std::vector<ClientDataSet*>& tables, int first = -1, int last = 0) {
    const rptkit::ReportHandle h = report_->LoadFormat(&format_);
    EXPECT_NE(h, 0) << Messages();
    for (ClientDataSet* t : tables) EXPECT_TRUE(report_->AddDataSet(h, t));
    const std::size_t before = printer_.Documents().size();
    const bool printed = first < 0 ? report_->Print(h, 1) : report_->PrintTo(h, first, last, 1);
    EXPECT_TRUE(report_->FreeFormat(h));
    if (!printed || printer_.Documents().size() != before + 1) return "";
    return PdfText(printer_.Documents().back());
  }

  sltest::TempDir dir_;
  vcl::ScriptedResponder responder_;
  vcl::Application application_;
  // Printed documents are written under the test's temporary folder and listed by Documents().
  vcl::PdfPrinter printer_{"Office", dir_.Path("printed"), ""};
  vcl::Printer* previous_ = nullptr;
  void* library_ = nullptr;
  rptkit::CreateReportFunction create_ = nullptr;
  rptkit::IReport* report_ = nullptr;
  ClientDataSet format_, sales_;
};

// Four columns of widths 30, 50, 20 and 30, grouped by Region. Qty is summed with no decimals and
// Amount with two, followed by a total line.
const char* const kSalesDesign =
    "title 销售汇总 Sales\n"
    "footer center 第 {page} 页，共 {pages} 页\n"
    "band 1\n"
    "column Region 30 left 地区\n"
    "column Item 50 left 商品\n"
    "column Qty 20 right 数量\n"
    "column Amount 30 right 金额\n"
    "group Region 地区小计\n"
    "sum Qty 0\n"
    "sum Amount 2\n"
    "total 合计\n";

TEST_F(RptkitTest, PrintedReportShowsRowsGroupSumsTotalsAndPageNumbers) {
  SetDesign(kSalesDesign);
  const std::string text = PrintReport({&sales_});
  ASSERT_FALSE(text.empty()) << Messages();
  EXPECT_EQ(PageCount(text), 1) << text;
  EXPECT_NE(LineWith(text, {"销售汇总 Sales"}), "") << text;
  EXPECT_NE(LineWith(text, {"地区", "商品", "数量", "金额"}), "") << text;
  EXPECT_NE(LineWith(text, {"华东", "钢笔 Pen", "2", "10.25"}), "") << text;
  // One sum line after each group, with that group's sums, in the order of the rows.
  const std::vector<std::vector<std::string>> sums = {{"地区小计", "3", "30.50"},
                                                      {"地区小计", "5", "7.50"},
                                                      {"地区小计", "4", "99.00"},
                                                      {"合计", "12", "137.00"}};
  // Each sum line is searched only after the previous one, so the loop checks their order as well
  // as their values.
  std::size_t at = 0;
  for (const auto& parts : sums) {
    const std::string line = LineWith(text.substr(at), parts);
    ASSERT_NE(line, "") << parts[0] << " " << parts[2] << "\n" << text;
    at = text.find(line, at) + line.size();
  }
  // A group's sum line comes after its last row (墨水) and before the next group's first row (纸张).
  EXPECT_LT(text.find("墨水"), text.find("30.50"));
  EXPECT_GT(text.find("纸张"), text.find("30.50"));
  EXPECT_NE(LineWith(text, {"第 1 页，共 1 页"}), "") << text;
  EXPECT_TRUE(responder_.Shown().empty()) << Messages();
}

// 150 more rows of one region, each with quantity 1 and amount 1, raise the totals to 12+150=162
// and 137+150=287.00 and fill several pages.
TEST_F(RptkitTest, LongReportsBreakIntoPagesAndPrintToPrintsARange) {
  SetDesign(kSalesDesign);
  sales_.Last();
  for (int i = 0; i < 150; ++i) {
    sales_.Append();
    sales_.FieldByName("Region").SetAsString(H("西部"));
    sales_.FieldByName("Item").SetAsString("item" + std::to_string(i));
    sales_.FieldByName("Qty").SetAsInteger(1);
    sales_.FieldByName("Amount").SetAsFloat(1);
    sales_.Post();
  }
  const std::string all = PrintReport({&sales_});
  const int pages = PageCount(all);
  ASSERT_GE(pages, 3) << all;
  EXPECT_NE(
      LineWith(all, {"第 " + std::to_string(pages) + " 页，共 " + std::to_string(pages) + " 页"}),
      "");
  EXPECT_NE(LineWith(all, {"合计", "162", "287.00"}), "") << all;
  // The column captions head every page.
  std::size_t captions = 0;
  // 数量 appears only as a column caption, so its count equals the number of pages that carry
  // captions.
  for (std::size_t at = all.find("数量"); at != std::string::npos; at = all.find("数量", at + 1)) {
    ++captions;
  }
  EXPECT_EQ(captions, static_cast<std::size_t>(pages));

  // Page 2 alone: its footer still gives the total page count, and the title is not repeated
  // there.
  const std::string second = PrintReport({&sales_}, 2, 2);
  EXPECT_EQ(PageCount(second), 1);
  EXPECT_NE(LineWith(second, {"第 2 页，共 " + std::to_string(pages) + " 页"}), "") << second;
  EXPECT_EQ(second.find("销售汇总"), std::string::npos);
  // A last page of 0 means through the end, so starting at page 2 leaves pages-1 pages.
  const std::string tail = PrintReport({&sales_}, 2, 0);
  EXPECT_EQ(PageCount(tail), pages - 1);
  // A range without pages prints nothing and says so.
  struct Range {
    int first, last;
  };
  // A first page past the end and a reversed range are both refused: one message naming the total,
  // and no document.
  for (const Range& r : {Range{pages + 1, 0}, Range{3, 2}}) {
    const std::size_t shown = responder_.Shown().size();
    const std::size_t printed = printer_.Documents().size();
    EXPECT_EQ(PrintReport({&sales_}, r.first, r.last), "");
    EXPECT_EQ(printer_.Documents().size(), printed);
    ASSERT_EQ(responder_.Shown().size(), shown + 1);
    EXPECT_NE(core::HostToUtf8(responder_.Shown().back().text)
                  .find("内没有页，报表共 " + std::to_string(pages) + " 页"),
              std::string::npos)
        << core::HostToUtf8(responder_.Shown().back().text);
  }
}

// Preview goes to the display, not the printer. Its pages arrive as plain text with cells two
// blanks apart, and the PDF is left in place, so the test removes it.
TEST_F(RptkitTest, PreviewHandsThePdfAndItsPagesToTheDisplay) {
  SetDesign(kSalesDesign);
  const rptkit::ReportHandle h = report_->LoadFormat(&format_);
  ASSERT_NE(h, 0);
  ASSERT_TRUE(report_->AddTable(h, &sales_));
  ASSERT_TRUE(report_->Preview(h));
  ASSERT_TRUE(report_->FreeFormat(h));
  ASSERT_EQ(responder_.Previews().size(), 1u);
  const vcl::PreviewRequest& preview = responder_.Previews()[0];
  EXPECT_EQ(core::HostToUtf8(preview.title), "销售汇总 Sales");
  ASSERT_EQ(preview.pages.size(), 1u);
  const std::string page = core::HostToUtf8(preview.pages[0]);
  EXPECT_NE(page.find("华东  钢笔 Pen  2  10.25"), std::string::npos) << page;
  EXPECT_NE(page.find("地区小计  3  30.50"), std::string::npos) << page;
  ASSERT_TRUE(std::filesystem::exists(preview.file));
  const std::string text = PdfText(preview.file);
  EXPECT_NE(LineWith(text, {"合计", "12", "137.00"}), "") << text;
  EXPECT_TRUE(printer_.Documents().empty());
  std::filesystem::remove(preview.file);
}

// With no design, the title is the format's PopName, each table becomes a band, and each field's
// name is its caption.
TEST_F(RptkitTest, AnEmptyDesignPrintsEveryFieldOfEveryTableUnderTheFormatName) {
  ClientDataSet detail;
  detail.CreateDataSet({{"Code", FieldType::kString, 10}, {"Memo", FieldType::kString, 20}});
  detail.Append();
  detail.FieldByName("Code").SetAsString("D-1");
  detail.FieldByName("Memo").SetAsString(H("明细备注"));
  detail.Post();
  const std::string text = PrintReport({&sales_, &detail});
  EXPECT_NE(LineWith(text, {"销售单"}), "") << text;
  EXPECT_NE(LineWith(text, {"Region", "Item", "Qty", "Amount"}), "") << text;
  EXPECT_NE(LineWith(text, {"华南", "订书机"}), "") << text;
  EXPECT_NE(LineWith(text, {"Code", "Memo"}), "") << text;
  EXPECT_NE(LineWith(text, {"D-1", "明细备注"}), "") << text;
}

// Texts that do not read are refused by LoadFormat itself, which answers 0 and shows exactly one
// message that starts with the parse error.
TEST_F(RptkitTest, UnreadableDesignsAreRefusedWithAMessage) {
  struct Case {
    const char* design;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"titel 销售", "打印格式无法读取：第 1 行，未知的关键字“titel”"},
      {"band 1\ncolumn Amount -3", "打印格式无法读取：第 2 行，列宽超出范围"},
      {"column Amount 3", "打印格式无法读取：第 1 行，“column”必须写在 band 之后"},
  };
  for (const Case& c : cases) {
    SetDesign(c.design);
    const std::size_t shown = responder_.Shown().size();
    EXPECT_EQ(report_->LoadFormat(&format_), 0) << c.design;
    ASSERT_EQ(responder_.Shown().size(), shown + 1) << c.design;
    EXPECT_EQ(core::HostToUtf8(responder_.Shown().back().text).rfind(c.message, 0), 0u)
        << core::HostToUtf8(responder_.Shown().back().text);
  }
  // Designs that read but do not fit the tables are refused when printed.
  const std::vector<Case> printCases = {
      {"band 1\ncolumn Nope 10", "打印格式的字段“Nope”在第 1 个数据表中不存在"},
      {"band 1\ncolumn Item 10\ngroup Gone", "打印格式的分组字段“Gone”在第 1 个数据表中不存在"},
      {"band 1\ncolumn Item 10\nsum Item", "打印格式的合计字段“Item”不是数值"},
  };
  // These designs read, so LoadFormat succeeds. The field checks happen during layout inside
  // Print, giving one message and no document.
  for (const Case& c : printCases) {
    SetDesign(c.design);
    const std::size_t shown = responder_.Shown().size();
    EXPECT_EQ(PrintReport({&sales_}), "") << c.design;
    ASSERT_EQ(responder_.Shown().size(), shown + 1) << c.design;
    EXPECT_EQ(core::HostToUtf8(responder_.Shown().back().text).rfind(c.message, 0), 0u)
        << core::HostToUtf8(responder_.Shown().back().text);
  }
  // None of the refused designs reached the printer.
  EXPECT_TRUE(printer_.Documents().empty());
}

// Print and AddDataSet each show the bad-handle message, while FreeFormat fails without one, so
// two messages are expected.
TEST_F(RptkitTest, OperationsOnUnknownHandlesOrWithoutPrinterFailWithAMessage) {
  EXPECT_FALSE(report_->Print(12345, 1));
  EXPECT_FALSE(report_->AddDataSet(12345, &sales_));
  EXPECT_FALSE(report_->FreeFormat(12345));
  EXPECT_EQ(responder_.Shown().size(), 2u);
  EXPECT_EQ(core::HostToUtf8(responder_.Shown()[0].text), "打印格式没有装入。");

  // A dataset that was never created is not active, so it is refused just like null.
  ClientDataSet closed;
  EXPECT_EQ(report_->LoadFormat(&closed), 0);
  EXPECT_EQ(report_->LoadFormat(nullptr), 0);
  EXPECT_EQ(core::HostToUtf8(responder_.Shown().back().text), "没有可用的打印格式。");

  // With the printer cleared, Print fails with the no-printer message.
  vcl::SetPrinter(nullptr);
  const rptkit::ReportHandle h = report_->LoadFormat(&format_);
  ASSERT_NE(h, 0);
  report_->AddDataSet(h, &sales_);
  EXPECT_FALSE(report_->Print(h, 1));
  EXPECT_EQ(core::HostToUtf8(responder_.Shown().back().text), "没有装载打印机，请安装打印机！！！");
  EXPECT_TRUE(report_->FreeFormat(h));
  // A freed handle is gone, so freeing it a second time answers false.
  EXPECT_FALSE(report_->FreeFormat(h));
}

TEST_F(RptkitTest, TheDesignerWritesAReadableDesignBackToTheFormatRow) {
  SetDesign(kSalesDesign);
  const rptkit::ReportHandle h = report_->LoadFormat(&format_);
  ASSERT_NE(h, 0);
  struct Case {
    const char* edited;  // null: the designer is cancelled
    bool saved;
    const char* message;
  };
  const std::vector<Case> cases = {
      {nullptr, false, nullptr},
      {"title 新标题\nband 1\ncolumn Item 40 left 商品", true, nullptr},
      {"title 坏\nband one", false, "打印格式无法读取：第 2 行，数据表序号不是整数"},
  };
  for (const Case& c : cases) {
    const std::string before = format_.FieldByName(rptkit::kDesignField).AsString();
    std::vector<std::string> shownLines;
    // The callback runs on the next modal form. It records the lines the memo opened with; for an
    // edit it then replaces them and confirms with Ok, while returning early leaves the result
    // short of Ok.
    responder_.OnNextForm([&](vcl::Form& form) {
      auto* memo = form.Find<vcl::Memo>("memDesign");
      ASSERT_NE(memo, nullptr);
      shownLines = memo->Lines();
      if (c.edited == nullptr) return;
      memo->Lines() = {};
      std::istringstream in(c.edited);
      for (std::string line; std::getline(in, line);) memo->Lines().push_back(H(line));
      form.SetModalResult(vcl::ModalResult::kOk);
    });
    const std::size_t shown = responder_.Shown().size();
    EXPECT_EQ(report_->Design(h), c.saved);
    ASSERT_FALSE(shownLines.empty());
    // The stored text is shown as is, so the memo's first line is the row's first line.
    EXPECT_EQ(shownLines[0], before.substr(0, before.find('\n')));
    const std::string after =
        core::HostToUtf8(format_.FieldByName(rptkit::kDesignField).AsString());
    // A saved edit equals the memo's lines joined by newlines; a cancel or a refused text leaves
    // the row as it was.
    if (c.saved) {
      EXPECT_EQ(after, c.edited);
    } else {
      EXPECT_EQ(after, core::HostToUtf8(before));
    }
    if (c.message != nullptr) {
      ASSERT_EQ(responder_.Shown().size(), shown + 1);
      EXPECT_EQ(core::HostToUtf8(responder_.Shown().back().text).rfind(c.message, 0), 0u);
    } else {
      EXPECT_EQ(responder_.Shown().size(), shown);
    }
  }
  // Design posted its change, so the row is back in browse state.
  EXPECT_EQ(format_.State(), dataset::DataSetState::kBrowse);
  // The handle prints the new design.
  ASSERT_TRUE(report_->AddDataSet(h, &sales_));
  ASSERT_TRUE(report_->Print(h, 1));
  report_->FreeFormat(h);
  const std::string text = PdfText(printer_.Documents().back());
  EXPECT_NE(LineWith(text, {"新标题"}), "") << text;
  // The new design has no group, so no group sum line is printed.
  EXPECT_EQ(text.find("地区小计"), std::string::npos) << text;
}

// Counts: 1 from CreateReport, 2 after AddRef, and 3 after QueryInterface adds one. The two
// releases bring it back to 1 for TearDown.
TEST_F(RptkitTest, ReferenceCounting) {
  EXPECT_EQ(report_->AddRef(), 2u);
  rptkit::IReport* same = report_->QueryInterface("IReport");
  EXPECT_EQ(same, report_);
  EXPECT_EQ(report_->QueryInterface("IUnknownThing"), nullptr);
  EXPECT_EQ(report_->QueryInterface(nullptr), nullptr);
  EXPECT_EQ(same->Release(), 2u);
  EXPECT_EQ(report_->Release(), 1u);
  // Each object counts alone.
  rptkit::IReport* other = nullptr;
  // A second object with no application keeps its own count and is freed by its single release.
  ASSERT_TRUE(create_(&other, nullptr));
  ASSERT_NE(other, report_);
  EXPECT_EQ(other->Release(), 0u);
  // A null out-parameter is refused.
  EXPECT_FALSE(create_(nullptr, nullptr));
  // TearDown releases the last reference and expects 0.
}

}  // namespace
