// Tests of the PDF printer: documents read back with pdftotext (Chinese and English texts, page
// counts), the printer from the settings, the hand-over to a print queue through `lp` (a fake
// `lp` on PATH records its arguments) and the printable grid printed through the printer.
#include "platform/vcl/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/forms.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

// fontconfig and cairo keep process-wide font caches that they never give back; LeakSanitizer
// would report them at exit. Only those two libraries are excused.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this string at start-up, one suppression per line, and drops any leak
  // report whose stack passes through a library matching the pattern.
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace vcl {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so a
// failed conversion shows up as failed searches rather than a crash.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The text of a PDF as pdftotext lays it out; pages are separated by form feeds.
std::string PdfText(const std::string& pdf) {
  // The text is written beside the PDF as "<pdf>.txt". Both paths go to the shell inside single
  // quotes, so folders with blanks still work.
  const std::string txt = pdf + ".txt";
  const std::string command = "pdftotext -layout -enc UTF-8 '" + pdf + "' '" + txt + "'";
  // EXPECT rather than ASSERT: a failed pdftotext run is reported, and the test still goes on to
  // read whatever file is there.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return Slurp(txt);
}

int PageCount(const std::string& text) {
  int pages = 0;
  // pdftotext ends every page with a form feed, so the count of '\f' characters equals the page
  // count. Two pages give two form feeds, not one.
  for (char c : text) pages += c == '\f' ? 1 : 0;
  return pages;
}

// Mixes CJK and Latin text on one line, a bold 14-point line right-aligned in a 200-point box, and
// a second page. pdftotext must return each text unchanged.
TEST(PdfDocumentTest, TextsOfEveryScriptComeBackFromThePdf) {
  sltest::TempDir dir;
  const std::string path = dir.Path("doc.pdf");
  {
    PdfDocument doc(path, PageSetup{});
    Font font;
    doc.Text(50, 50, "网络日志查询 Network log", font);
    doc.Line(50, 70, 300, 70);
    Font bold = font;
    bold.style = kFsBold;
    bold.size = 14;
    doc.Text(50, 90, "合计 12.50", bold, TextAlign::kRight, 200);
    doc.NewPage();
    doc.Text(50, 50, "第二页 second page", font);
    // PageCount already counts the page opened by NewPage before Finish is called.
    EXPECT_EQ(doc.PageCount(), 2);
    // Finish runs inside the block, and the document is destroyed before pdftotext reads the file.
    doc.Finish();
  }
  const std::string text = PdfText(path);
  EXPECT_NE(text.find("网络日志查询 Network log"), std::string::npos) << text;
  EXPECT_NE(text.find("合计 12.50"), std::string::npos) << text;
  EXPECT_NE(text.find("第二页 second page"), std::string::npos) << text;
  EXPECT_EQ(PageCount(text), 2);
  // The second page's text is on the second page.
  EXPECT_GT(text.find("第二页"), text.find('\f'));
}

TEST(PdfDocumentTest, OrientationSwapsTheSides) {
  sltest::TempDir dir;
  struct Case {
    Orientation orientation;
    bool wide;
  };
  // The long side must be 297 mm in both orientations. Only which side is longer changes: portrait
  // gives height > width, landscape the reverse.
  for (const Case& c : {Case{Orientation::kPortrait, false}, Case{Orientation::kLandscape, true}}) {
    PageSetup setup;
    setup.orientation = c.orientation;
    // Each case reuses the same path and never calls Finish; only the page sizes are checked.
    PdfDocument doc(dir.Path("o.pdf"), setup);
    EXPECT_EQ(doc.PageWidth() > doc.PageHeight(), c.wide);
    EXPECT_NEAR(std::max(doc.PageWidth(), doc.PageHeight()), 297 * kPointsPerMm, 0.01);
  }
}

TEST(PdfDocumentTest, AFileThatCannotBeCreatedRaises) {
  // The parent folder does not exist, so the constructor itself must throw.
  EXPECT_THROW(PdfDocument("/nonexistent-folder/x/doc.pdf", PageSetup{}), std::runtime_error);
}

// The right edge of the first word that pdftotext -bbox finds starting with `word`; -1 if none.
double RightEdgeOf(const std::string& pdf, const std::string& word) {
  const std::string html = pdf + ".html";
  const std::string command = "pdftotext -bbox -enc UTF-8 '" + pdf + "' '" + html + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string text = Slurp(html);
  // In the -bbox output each word is an element "<word ... xMax=\"N\" ...>text</word>". Searching
  // for ">" plus the word finds a word whose text starts with it. rfind then steps back to the
  // opening tag of that element, and the +6 skips past `xMax="` so that stod reads the number and
  // stops at the closing quote.
  const std::size_t at = text.find(">" + word);
  if (at == std::string::npos) return -1;
  const std::size_t tag = text.rfind("<word", at);
  const std::size_t xMax = text.find("xMax=\"", tag);
  return std::stod(text.substr(xMax + 6));
}

TEST(PdfDocumentTest, TextIsCutToItsBox) {
  sltest::TempDir dir;
  PdfDocument doc(dir.Path("w.pdf"), PageSetup{});
  Font font;
  const std::string text = "一二三四五六七八九十";
  // The full width of ten characters. The box below is a third of it, so roughly three characters
  // fit.
  const double full = doc.TextWidth(text, font);
  EXPECT_GT(full, doc.TextWidth("一二三", font));
  EXPECT_GT(doc.LineHeight(font), 0);
  // Drawn at x = 100 in a box of full/3. Its right edge must stay within 100 + full/3, plus one
  // point of slack for rounding.
  doc.Text(100, 100, text, font, TextAlign::kLeft, full / 3);
  doc.Text(100, 200, text, font, TextAlign::kLeft, 0);
  doc.Text(100, 300, "右对齐", font, TextAlign::kRight, 200);
  doc.Finish();
  const double cut = RightEdgeOf(dir.Path("w.pdf"), "一");
  ASSERT_GT(cut, 0);
  EXPECT_LE(cut, 100 + full / 3 + 1);
  // Right-aligned in a 200-point box that starts at x = 100, so the text must end near x = 300.
  EXPECT_NEAR(RightEdgeOf(dir.Path("w.pdf"), "右对齐"), 300, 1);
}

class PdfPrinterTest : public ::testing::Test {
 protected:
  // Printer text arrives in the host code page. Code page 936 is set for each test, and TearDown
  // puts back 0 so later tests are not affected.
  void SetUp() override { core::SetHostCodePage(936); }
  void TearDown() override { core::SetHostCodePage(0); }
  sltest::TempDir dir_;
};

TEST_F(PdfPrinterTest, TextDeviceLinesInHostCodePageBecomeAPdfInTheFolder) {
  // The queue is empty, and none of these tests installs a fake lp. The result is checked only as
  // a PDF in the "out" folder.
  PdfPrinter printer("Office", dir_.Path("out"), "");
  Font font;
  printer.BeginDoc("日志");
  // The line is passed in host encoding. pdftotext returns UTF-8, so finding the UTF-8 original
  // shows the printer converted it.
  printer.WriteLine(core::Utf8ToHost("2026-12-01 10:00 操作日志写入失败"), font);
  printer.WriteLine("second line", font);
  printer.NewPage();
  printer.WriteLine(core::Utf8ToHost("最后一行"), font);
  printer.EndDoc();
  ASSERT_EQ(printer.Documents().size(), 1u);
  const std::string& pdf = printer.Documents()[0];
  EXPECT_EQ(std::filesystem::path(pdf).parent_path(), std::filesystem::path(dir_.Path("out")));
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("2026-12-01 10:00 操作日志写入失败"), std::string::npos) << text;
  EXPECT_NE(text.find("second line"), std::string::npos);
  EXPECT_LT(text.find("操作日志写入失败"), text.find("second line"));
  EXPECT_EQ(PageCount(text), 2);
  EXPECT_GT(text.find("最后一行"), text.find('\f'));
}

TEST_F(PdfPrinterTest, LongDocumentsContinueOnNewPages) {
  PdfPrinter printer("Office", dir_.Path("out"), "");
  Font font;
  font.size = 12;
  printer.BeginDoc("long");
  for (int i = 1; i <= 200; ++i) printer.WriteLine("line " + std::to_string(i), font);
  printer.EndDoc();
  const std::string text = PdfText(printer.Documents()[0]);
  EXPECT_GE(PageCount(text), 3);
  for (int i : {1, 57, 200}) {
    EXPECT_NE(text.find("line " + std::to_string(i) + "\n"), std::string::npos) << i;
  }
}

TEST_F(PdfPrinterTest, AbortLeavesNoFileAndStateErrorsRaise) {
  PdfPrinter printer("Office", dir_.Path("out"), "");
  Font font;
  // Before BeginDoc, both WriteLine and EndDoc must throw. A second BeginDoc while a document is
  // open must throw as well.
  EXPECT_THROW(printer.WriteLine("x", font), std::runtime_error);
  EXPECT_THROW(printer.EndDoc(), std::runtime_error);
  printer.BeginDoc("t");
  EXPECT_THROW(printer.BeginDoc("again"), std::runtime_error);
  printer.WriteLine("x", font);
  printer.Abort();
  EXPECT_FALSE(printer.Printing());
  EXPECT_TRUE(printer.Documents().empty());
  // is_empty throws if the folder is missing, so this also requires that the folder exists after
  // Abort even though it holds no file.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("out")));
}

// A fake lp that writes its arguments, one a line, and fails when asked to.
class FakeLp {
 public:
  // Puts the temp "bin" folder first on PATH for as long as the FakeLp lives, so a plain `lp`
  // resolves to the script. An unset PATH counts as empty.
  explicit FakeLp(const sltest::TempDir& dir, int exitCode = 0)
      : log_(dir.Path("lp.args")),
        path_("PATH", dir.Path("bin") + ":" + std::string(getenv("PATH") ? getenv("PATH") : "")) {
    std::filesystem::create_directories(dir.Path("bin"));
    const std::string lp = dir.Path("bin/lp");
    // The script appends each argument on its own line to lp.args, then exits with the code it was
    // given. A non-zero code stands for a queue that refuses the job.
    std::ofstream(lp) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log_
                      << "'; done\nexit " << exitCode << "\n";
    chmod(lp.c_str(), 0755);
  }
  // Returns the arguments of every lp run so far, in order. If lp never ran, the log does not
  // exist and the result is empty.
  std::vector<std::string> Args() const {
    std::vector<std::string> args;
    std::istringstream in(Slurp(log_));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

 private:
  std::string log_;
  sltest::ScopedEnv path_;
};

TEST_F(PdfPrinterTest, AQueueReceivesTheDocumentThroughLpWithoutAShell) {
  FakeLp lp(dir_);
  PdfPrinter printer("Office", dir_.Path("out"), "office-queue");
  // The title holds shell syntax. If it ever passed through a shell, "touch" would create the
  // "pwned" file. It must instead arrive as one untouched argument.
  const std::string title = "a; touch " + dir_.Path("pwned") + " $(id)";
  printer.BeginDoc(title);
  printer.WriteLine("hello", Font());
  printer.EndDoc();
  // Expected argv: the queue after -d, the copy count after -n and the title after -t. "--" comes
  // before the file, so a path starting with '-' cannot be taken for an option.
  const std::vector<std::string> expected = {"-d", "office-queue", "-n", "1",
                                             "-t", title,          "--", printer.Documents()[0]};
  EXPECT_EQ(lp.Args(), expected);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("pwned")));
}

TEST_F(PdfPrinterTest, ARefusingQueueIsAnError) {
  // The fake lp exits with status 3, and EndDoc must turn that into an exception.
  FakeLp lp(dir_, 3);
  PdfPrinter printer("Office", dir_.Path("out"), "q");
  printer.BeginDoc("t");
  printer.WriteLine("hello", Font());
  EXPECT_THROW(printer.EndDoc(), std::runtime_error);
}

TEST_F(PdfPrinterTest, CopiesAndAHostTextTitleGoToLp) {
  FakeLp lp(dir_);
  PdfPrinter printer("Office", dir_.Path("out"), "q");
  // PrintFile hands an existing file straight to lp with 3 copies. The fake never opens ready.pdf,
  // so the file need not exist. The host-encoded title must reach lp as UTF-8.
  printer.PrintFile(dir_.Path("ready.pdf"), core::Utf8ToHost("销售单 r"), 3);
  const std::vector<std::string> expected = {"-d", "q",        "-n", "3",
                                             "-t", "销售单 r", "--", dir_.Path("ready.pdf")};
  EXPECT_EQ(lp.Args(), expected);
}

TEST_F(PdfPrinterTest, TheSettingsDecideWhetherAPrinterIsInstalled) {
  struct Case {
    const char* name;
    const char* queue;
    bool installed;
  };
  // No name means no printer. A name alone is enough, and the queue is optional.
  for (const Case& c : {Case{"", "", false}, Case{"Office", "", true}, Case{"Desk", "q1", true}}) {
    sltest::ScopedEnv name("SL_PRINTER", std::string(c.name));
    sltest::ScopedEnv folder("SL_PRINTER_DIR", dir_.Path("settings"));
    sltest::ScopedEnv queue("SL_PRINTER_QUEUE", std::string(c.queue));
    PdfPrinter* printer = InstallConfiguredPrinter();
    EXPECT_EQ(printer != nullptr, c.installed) << c.name;
    EXPECT_EQ(PrinterInstalled(), c.installed) << c.name;
    // CurrentPrinter returns the printer just installed, or nullptr when none is installed.
    EXPECT_EQ(CurrentPrinter(), printer);
    if (printer != nullptr) {
      EXPECT_EQ(printer->Name(), c.name);
      EXPECT_EQ(printer->Folder(), dir_.Path("settings"));
      EXPECT_EQ(printer->Queue(), c.queue);
    }
  }
  {
    // With SL_PRINTER unset, installing again removes the printer, so later tests start with none
    // installed.
    sltest::ScopedEnv name("SL_PRINTER", std::nullopt);
    InstallConfiguredPrinter();
  }
  EXPECT_FALSE(PrinterInstalled());
}

TEST_F(PdfPrinterTest, ThePrintableGridPrintsThroughThePrinter) {
  dataset::ClientDataSet data;
  data.CreateDataSet(
      {{"Code", dataset::FieldType::kString, 10}, {"Name", dataset::FieldType::kString, 20}});
  // 120 rows at 50 rows per page give 50 + 50 + 20 rows, which is three pages.
  for (int i = 1; i <= 120; ++i) {
    data.Append();
    data.FieldByName("Code").SetAsString("C" + std::to_string(i));
    data.FieldByName("Name").SetAsString(core::Utf8ToHost("商品" + std::to_string(i)));
    data.Post();
  }
  data.First();
  auto form = std::make_unique<Form>();
  // The source, grid and print component are created with the form as owner. None is deleted here.
  auto* source = new DataSource(form.get());
  source->SetDataSet(&data);
  auto* grid = new DBGrid(form.get());
  grid->SetParent(form.get());
  grid->SetDataSource(source);
  for (const char* field : {"Code", "Name"}) {
    Column& column = grid->AddColumn();
    column.SetFieldName(field);
    column.SetTitle(std::string(field) == "Code" ? core::Utf8ToHost("编码")
                                                 : core::Utf8ToHost("名称"));
  }
  auto* print = new PrintDBGrid(form.get());
  print->SetGrid(grid);
  print->SetRowsPerPage(50);
  PdfPrinter printer("Office", dir_.Path("out"), "");
  // SetPrinter returns the printer it replaces. It is put back after Print so other tests see the
  // earlier printer.
  Printer* previous = SetPrinter(&printer);
  print->Print();
  SetPrinter(previous);
  ASSERT_EQ(printer.Documents().size(), 1u);
  const std::string text = PdfText(printer.Documents()[0]);
  EXPECT_EQ(PageCount(text), 3);
  EXPECT_NE(text.find("编码"), std::string::npos) << text;
  EXPECT_NE(text.find("名称"), std::string::npos);
  // The trailing blank keeps "C1" from matching "C10" to "C120".
  EXPECT_NE(text.find("C1 "), std::string::npos);
  EXPECT_NE(text.find("商品120"), std::string::npos);
  // Row 51 starts the second page.
  EXPECT_GT(text.find("商品51\n"), text.find('\f'));
  EXPECT_LT(text.find("商品50\n"), text.find('\f'));
}

}  // namespace
}  // namespace vcl
