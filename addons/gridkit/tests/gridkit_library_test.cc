// Gridkit.so as the module uses it: loaded by file name, its functions looked up and called with
// the application and the grid; dialogs and save dialogs answered by a scripted responder; every
// export read back by a real reader (Python's csv, html.parser and openpyxl).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addons/gridkit/grid_table.h"
#include "addons/gridkit/gridkit_api.h"
#include "addons/gridkit/writers.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/std_controls.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

using dataset::FieldType;
using vcl::ModalResult;

// The fixture switches the host code page to 936, so the UTF-8 literals of the tests go through H
// before they reach the dataset or grid.
std::string H(const std::string& utf8) { return core::Utf8ToHost(utf8); }

// JSON text of one row of strings as Python's json.dumps(ensure_ascii=False) writes it.
std::string JsonRow(const std::vector<std::string>& row) {
  // Escapes only quote, backslash, LF, CR and tab, the characters the test data contains, so the
  // text matches what the Python reader prints for these rows.
  std::string out = "[";
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ",";
    out += '"';
    for (char c : row[i]) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

std::string JsonRows(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) out += JsonRow(row) + "\n";
  return out;
}

// What the reader prints, or the reader's failure.
std::string ReadBack(const std::string& kind, const std::string& path) {
  // The path is single-quoted for the shell, and stderr is merged so that a reader traceback lands
  // in the compared output.
  const std::string command =
      std::string(GRIDKIT_PYTHON) + " " + GRIDKIT_READ_BACK + " " + kind + " '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  // A non-zero exit is appended, so a reader failure shows up as a mismatch in the EXPECT_EQ
  // instead of passing silently.
  if (status != 0) out += "<reader exit " + std::to_string(status) + ">";
  return out;
}

// A quote, a comma and a line break together: a CSV writer must quote this cell and double the
// inner quotes.
const char kQuoteCommaBreak[] = "say \"hi\", then\nnext line";

class GridkitLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    // Code page 936 makes every Chinese title, name and note a multi-byte host text, so the
    // exports' encoding is really exercised.
    core::SetHostCodePage(936);
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here with
    // dlerror's text instead of later in a test.
    library_ = dlopen(GRIDKIT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();

    data_.CreateDataSet({{"Code", FieldType::kString, 10},
                         {"Name", FieldType::kString, 40},
                         {"Amount", FieldType::kFloat},
                         {"LogTime", FieldType::kDateTime},
                         {"Secret", FieldType::kString, 10},
                         {"Note", FieldType::kMemo}});
    AddRow("001", "张三", "12.5", core::DateParts{2026, 1, 2, 3, 4, 5}, "s1", kQuoteCommaBreak);
    AddRow("002", "李四", "3", core::DateParts{2025, 12, 31, 0, 0, 0}, "s2", "<b>&amp;</b>");
    // The third row has no amount and no time, so its cells are null, and the footer sum is 12.5 +
    // 3 = 15.5.
    AddRow("ABC", "abc", "", std::nullopt, "s3", "");
    // Merged so the appended rows count as stored data rather than pending changes.
    data_.MergeChangeLog();
    data_.First();

    source_ = new vcl::DataSource(form_.get());
    source_->SetDataSet(&data_);
    grid_ = new vcl::DBGrid(form_.get());
    grid_->SetName("dgrdsearch");
    grid_->SetParent(form_.get());
    grid_->SetDataSource(source_);
    AddColumn("Code", "编号", 70);
    AddColumn("Name", "名称", 140);
    AddColumn("Amount", "金额", 84);
    AddColumn("LogTime", "时间", 150);
    // Secret stays hidden, so every export and dialog below must leave it out.
    AddColumn("Secret", "密", 40).SetVisible(false);
    AddColumn("Note", "备注", 210);
    grid_->Columns(0).Footer().valueType = vcl::FooterValueType::kStaticText;
    grid_->Columns(0).Footer().value = H("合计");
    // A sum footer on Amount and a static text footer on Code give the exports their footer line.
    grid_->Columns(2).Footer().valueType = vcl::FooterValueType::kSum;
    grid_->SetFooterRowCount(1);
    grid_->SetSumListActive(true);
  }
  void TearDown() override {
    form_.reset();
    if (library_ != nullptr) dlclose(library_);
    // Resets the host code page so that a later test does not inherit 936.
    core::SetHostCodePage(0);
  }

  void AddRow(const char* code, const std::string& name, const char* amount,
              std::optional<core::DateParts> time, const char* secret, const std::string& note) {
    data_.Append();
    data_.FieldByName("Code").SetAsString(code);
    data_.FieldByName("Name").SetAsString(H(name));
    if (*amount) data_.FieldByName("Amount").SetAsString(amount);
    if (time) {
      core::DateTime value = 0;
      ASSERT_TRUE(core::TryEncodeDateTime(*time, &value));
      data_.FieldByName("LogTime").SetAsDateTime(value);
    }
    data_.FieldByName("Secret").SetAsString(secret);
    data_.FieldByName("Note").SetAsString(H(note));
    data_.Post();
  }

  vcl::Column& AddColumn(const char* field, const std::string& title, int width) {
    vcl::Column& column = grid_->AddColumn();
    column.SetFieldName(field);
    column.SetTitle(H(title));
    column.SetWidth(width);
    return column;
  }

  template <typename Fn>
  Fn Function(const char* name) {
    // dlsym gives nullptr for a missing name, and callers assert on that before calling.
    return reinterpret_cast<Fn>(dlsym(library_, name));
  }
  // The library's API takes opaque handles, and the test passes its application and grid objects
  // as those handles.
  GkApplication* App() { return reinterpret_cast<GkApplication*>(&app_); }
  GkGrid* Grid() { return reinterpret_cast<GkGrid*>(grid_); }

  // Runs an export whose save dialog answers `path` (the proposed name is recorded).
  void Export(const char* function, const std::string& path, const char* proposed = "x.dat") {
    // The responder records the name the library proposes, then answers with the host-encoded
    // target path, as a user typing it would.
    responder_.OnNextSaveDialog([this, path](vcl::SaveDialog& dialog) {
      proposedSeen_ = dialog.FileName();
      dialog.SetFileName(H(path));
      return true;
    });
    GkExportFn fn = Function<GkExportFn>(function);
    ASSERT_NE(fn, nullptr) << function;
    // The proposed name is what the module would pass in; tests compare it with proposedSeen_ to
    // see how the library adjusts it.
    fn(App(), Grid(), proposed);
  }

  std::string MessagesShown() const {
    std::string out;
    for (const vcl::MessageBoxRequest& r : responder_.Shown())
      out += core::HostToUtf8(r.text) + "\n";
    return out;
  }

  sltest::TempDir dir_{"gridkit"};
  void* library_ = nullptr;
  vcl::Application app_;
  vcl::ScriptedResponder responder_;
  dataset::ClientDataSet data_;
  std::unique_ptr<vcl::Form> form_ = std::make_unique<vcl::Form>(&app_);
  vcl::DataSource* source_ = nullptr;
  vcl::DBGrid* grid_ = nullptr;
  std::string proposedSeen_;
};

// The grid as shown: hidden column left out, display texts, footer line last.
const std::vector<std::vector<std::string>> kShown = {
    {"编号", "名称", "金额", "时间", "备注"},
    {"001", "张三", "12.5", "2026-01-02 03:04:05", kQuoteCommaBreak},
    {"002", "李四", "3", "2025-12-31", "<b>&amp;</b>"},
    {"ABC", "abc", "", "", ""},
    {"合计", "", "15.5", "", ""},
};

// Checks the symbols the module looks up by name.
TEST_F(GridkitLibraryTest, EveryExportedFunctionIsThere) {
  for (const char* name :
       {"xtShowLocate", "xtShowFilter", "xtShowColumn", "SaveCurrentColumns", "LoadCurrentColumns",
        "DbToExcel", "DbToTxt", "DbToHtml", "DbToCSV", "DbToRtf"}) {
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
  }
  // Nothing else leaks out of the library.
  EXPECT_EQ(dlsym(library_, "_ZN7gridkit7CsvTextERKNS_5TableE"), nullptr);
}

TEST_F(GridkitLibraryTest, CsvReadsBackWithPythonsCsvModule) {
  const std::string path = dir_.Path("导出.csv");
  Export("DbToCSV", path, "form dgrdsearch.csv");
  EXPECT_EQ(proposedSeen_, "form dgrdsearch.csv");
  EXPECT_EQ(MessagesShown(), "");
  // The default utf8 encoding starts the file with the UTF-8 byte-order mark EF BB BF.
  EXPECT_EQ(sltest::ReadFile(path).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(ReadBack("csv", path), JsonRows(kShown));
}

TEST_F(GridkitLibraryTest, CsvInTheHostCodePageWhenAsked) {
  // Setting the environment variable selects the host code page, with no mark.
  sltest::ScopedEnv encoding("SL_GRIDKIT_CSV_ENCODING", "host");
  const std::string path = dir_.Path("host.csv");
  Export("DbToCSV", path);
  const std::string bytes = sltest::ReadFile(path);
  // In code page 936 each of the two title characters takes 2 bytes (4 in all), while UTF-8 needs
  // 3 each (6).
  EXPECT_EQ(bytes.substr(0, 4), H("编号"));
  EXPECT_EQ(core::ToUtf8(bytes, 936).substr(0, 6), "编号");
}

TEST_F(GridkitLibraryTest, TextIsTabSeparated) {
  const std::string path = dir_.Path("out.txt");
  Export("DbToTxt", path);
  std::vector<std::vector<std::string>> expected = kShown;
  // Tab text puts a space where the note had its line break.
  expected[1][4] = "say \"hi\", then next line";  // a line break cannot live in a cell
  EXPECT_EQ(ReadBack("tsv", path), JsonRows(expected));
}

// CSV and text are written row by row as the rows are taken, reusing one row of cells: the bytes
// must be those of the kept table, whatever the previous row left in the cells (the third row's
// nulls follow values), with nothing moved or announced on the dataset.
TEST_F(GridkitLibraryTest, RowByRowTextMatchesTheKeptTable) {
  // Row 4 puts a tab in a name and CR, CRLF and a quote in a note; row 5 is mostly empty or null.
  // Both stress the reused cells.
  AddRow("004", "王\t五", "-0.25", core::DateParts{2026, 2, 3, 0, 0, 0}, "s4", "cr\rlf\r\n\"");
  AddRow("005", "", "", std::nullopt, "", "");
  data_.MergeChangeLog();
  // The current record and the change counter show whether the row-by-row writer disturbed the
  // dataset.
  data_.SetRecNo(2);
  int changes = 0;
  source_->onDataChange = [&](vcl::DataSource&, const dataset::Field*) { ++changes; };
  for (const gridkit::Delimited form : {gridkit::Delimited::kCsv, gridkit::Delimited::kTab}) {
    // SnapshotGrid keeps the whole table first; GridDelimitedText must give identical bytes for
    // both forms.
    const gridkit::Table table = gridkit::SnapshotGrid(*grid_, gridkit::TextEncoding::kHost);
    const std::string kept =
        form == gridkit::Delimited::kCsv ? gridkit::CsvText(table) : gridkit::TabText(table);
    EXPECT_EQ(gridkit::GridDelimitedText(*grid_, form), kept);
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(data_.RecNo(), 2);
  // Spot checks on the bytes themselves: the null cells of row 3 stay empty, quotes double.
  const std::string csv = gridkit::GridDelimitedText(*grid_, gridkit::Delimited::kCsv);
  // After row 2's values, row 3's null Amount, LogTime and Note come out as empty cells, not
  // leftovers.
  EXPECT_NE(csv.find("\r\nABC,abc,,,\r\n"), std::string::npos) << csv;
  // The note is quoted with its inner quote doubled, and row 5 follows with four empty cells.
  EXPECT_NE(csv.find(",\"cr\rlf\r\n\"\"\"\r\n005,,,,\r\n"), std::string::npos) << csv;

  // No rows shown: the title line and the footer line.
  data_.SetFilter("Code = 'none'");
  data_.SetFiltered(true);
  EXPECT_EQ(gridkit::GridDelimitedText(*grid_, gridkit::Delimited::kCsv),
            H("编号,名称,金额,时间,备注\r\n合计,,0,,\r\n"));
}

// A column with a key list shows the pick text of a listed key and the field's own text of any
// other, in the export as on the screen.
TEST_F(GridkitLibraryTest, PickListColumnsExportTheirPickTexts) {
  vcl::Column& secret = grid_->Columns(4);
  secret.SetVisible(true);
  // s1 and s2 map to pick texts in the same order; s3 is not listed, so it shows its own text.
  secret.KeyList() = {"s1", "s2"};
  secret.PickList() = {H("甲"), H("乙")};
  const std::string csv = gridkit::GridDelimitedText(*grid_, gridkit::Delimited::kCsv);
  // Row 1 shows the pick text for s1, followed by its quoted note that begins with say.
  EXPECT_NE(csv.find(H(",甲,\"say")), std::string::npos) << csv;
  EXPECT_NE(csv.find(H(",乙,<b>")), std::string::npos) << csv;
  EXPECT_NE(csv.find(",s3,\r\n"), std::string::npos) << csv;
  // Record 2 holds s2, so the grid shows the second pick text.
  data_.SetRecNo(2);
  EXPECT_EQ(secret.DisplayText(), H("乙"));
}

TEST_F(GridkitLibraryTest, HtmlReadsBackWithHtmlParser) {
  const std::string path = dir_.Path("out.htm");
  Export("DbToHtml", path);
  EXPECT_EQ(ReadBack("html", path), JsonRows(kShown));
  // The markup in the data stays text.
  EXPECT_NE(sltest::ReadFile(path).find("&lt;b&gt;&amp;amp;&lt;/b&gt;"), std::string::npos);
}

TEST_F(GridkitLibraryTest, ExcelKeepsTypesBoldTitlesAndWidths) {
  const std::string path = dir_.Path("out.xlsx");
  Export("DbToExcel", path, "form dgrdsearch.xls");
  // A proposed .xls name is turned into .xlsx before the save dialog sees it.
  EXPECT_EQ(proposedSeen_, "form dgrdsearch.xlsx");
  EXPECT_EQ(MessagesShown(), "");
  // The reader tags each cell with its type letter, and the title row gets a capital S; null cells
  // stay empty.
  const std::vector<std::vector<std::string>> expected = {
      {"S:编号", "S:名称", "S:金额", "S:时间", "S:备注"},
      {"s:001", "s:张三", "n:12.5", "d:2026-01-02T03:04:05", std::string("s:") + kQuoteCommaBreak},
      {"s:002", "s:李四", "n:3.0", "d:2025-12-31T00:00:00", "s:<b>&amp;</b>"},
      {"s:ABC", "s:abc", "", "", ""},
      {"s:合计", "", "n:15.5", "", ""},
  };
  // Widths: pixels / 7 characters, as libxlsxwriter stores them.
  EXPECT_EQ(ReadBack("xlsx", path), JsonRows(expected) + "widths:10.7,20.7,12.7,22.1,30.7\n");
}

TEST_F(GridkitLibraryTest, RtfCarriesUnicodeEscapes) {
  const std::string path = dir_.Path("out.rtf");
  Export("DbToRtf", path);
  const std::string rtf = sltest::ReadFile(path);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("{\\b \\u32534?\\u21495?}"), std::string::npos);  // 编号, bold
  // The line break in the note becomes the RTF \line control word.
  EXPECT_NE(rtf.find("say \"hi\", then\\line next line"), std::string::npos);
  EXPECT_EQ(rtf.find("s1"), std::string::npos);  // the hidden column
}

TEST_F(GridkitLibraryTest, CancelledSaveDialogWritesNothing) {
  // Returning false stands for the user cancelling the dialog.
  responder_.OnNextSaveDialog([](vcl::SaveDialog&) { return false; });
  Function<GkExportFn>("DbToCSV")(App(), Grid(), "x.csv");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
  EXPECT_EQ(MessagesShown(), "");
}

// The final name cannot be replaced (it is a folder): each format writes its temporary file,
// fails at the rename, says so and leaves nothing behind.
TEST_F(GridkitLibraryTest, FailedWriteShowsAMessageAndLeavesNoFile) {
  // Each format gets a target that is a non-empty folder ("keep" inside), so renaming the finished
  // temporary file onto it fails.
  for (const char* function : {"DbToExcel", "DbToTxt", "DbToHtml", "DbToCSV", "DbToRtf"}) {
    SCOPED_TRACE(function);
    const std::string target = dir_.Path("taken");
    // create_directory on an existing folder returns false without throwing, so later passes reuse
    // the same target.
    std::filesystem::create_directory(target);
    std::filesystem::create_directory(target + "/keep");
    // Counts boxes so far, so each format must add exactly one.
    const std::size_t before = responder_.Shown().size();
    Export(function, target);
    ASSERT_EQ(responder_.Shown().size(), before + 1);
    const vcl::MessageBoxRequest& box = responder_.Shown().back();
    EXPECT_EQ(box.icon, vcl::MsgIcon::kStop);
    EXPECT_NE(core::HostToUtf8(box.text).find("导出失败"), std::string::npos);
    EXPECT_NE(core::HostToUtf8(box.text).find(target), std::string::npos);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      left.push_back(entry.path().filename().string());
    }
    // Only the target folder is left: the temporary file was removed after the failed rename.
    EXPECT_EQ(left, std::vector<std::string>{"taken"});
  }
  // A folder that does not exist: no temporary file can be made.
  Export("DbToCSV", dir_.Path("missing/out.csv"));
  EXPECT_NE(MessagesShown().find("missing/out.csv"), std::string::npos);
}

// libxlsxwriter refuses a text longer than a cell holds after the workbook has been started:
// the half-written temporary file goes, the old file stays.
TEST_F(GridkitLibraryTest, AFailedWriteKeepsTheOldFile) {
  const std::string path = dir_.Path("old.xlsx");
  ASSERT_TRUE(sltest::WriteFile(path, "old content"));
  data_.Last();
  data_.Edit();
  // 40000 characters are more than an xlsx cell can hold, so libxlsxwriter fails partway through
  // the write.
  data_.FieldByName("Note").SetAsString(std::string(40000, 'x'));
  data_.Post();
  Export("DbToExcel", path);
  EXPECT_EQ(sltest::ReadFile(path), "old content");
  EXPECT_NE(MessagesShown().find("导出失败"), std::string::npos);
  // Only old.xlsx remains, because the partial temporary file was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

struct LocateCase {
  const char* name;
  // Index -1 selects no field.
  int fieldIndex;  // index in cboField (visible columns with a field)
  std::string value;
  bool caseSensitive, partial;
  ModalResult button;
  std::string answer;
};

TEST_F(GridkitLibraryTest, LocateAnswers) {
  // A Locate answer is L|field|value|case flag|partial flag, with flags 1 or 0. Cancel, a '|' in
  // the value, or no field gives an empty answer.
  const std::vector<LocateCase> cases = {
      {"code partial", 0, "001", false, true, ModalResult::kOk, "L|Code|001|0|1"},
      {"name exact", 1, H("李四"), true, false, ModalResult::kOk, "L|Name|" + H("李四") + "|1|0"},
      {"cancel", 0, "001", false, true, ModalResult::kCancel, ""},
      {"bar in value", 0, "a|b", false, true, ModalResult::kOk, ""},
      {"no field", -1, "x", false, true, ModalResult::kOk, ""},
  };
  auto locate = Function<GkShowDialogFn>("xtShowLocate");
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(c.name);
    responder_.OnNextForm([&c](vcl::Form& form) {
      auto* field = form.Find<vcl::ComboBox>("cboField");
      ASSERT_NE(field, nullptr);
      // The field list covers the visible columns only, so the hidden Secret is missing.
      EXPECT_EQ(field->KeyItems(),
                (std::vector<std::string>{"Code", "Name", "Amount", "LogTime", "Note"}));
      field->SetItemIndex(c.fieldIndex);
      form.Find<vcl::Edit>("edtValue")->SetText(c.value);
      form.Find<vcl::CheckBox>("chkCaseSensitive")->SetChecked(c.caseSensitive);
      form.Find<vcl::CheckBox>("chkPartialKey")->SetChecked(c.partial);
      form.SetModalResult(c.button);
    });
    const std::size_t boxes = responder_.Shown().size();
    EXPECT_EQ(std::string(locate(App(), Grid())), c.answer);
    // Only a value containing '|' shows one message box; every other case shows none.
    EXPECT_EQ(responder_.Shown().size(), boxes + (c.value.find('|') != std::string::npos ? 1 : 0));
  }
  EXPECT_EQ(responder_.FormsRun().back(), "frmGkLocate");
}

TEST_F(GridkitLibraryTest, LocateAnswerFindsTheRow) {
  responder_.OnNextForm([](vcl::Form& form) {
    form.Find<vcl::ComboBox>("cboField")->SetItemIndex(0);
    form.Find<vcl::Edit>("edtValue")->SetText("ab");
    form.SetModalResult(ModalResult::kOk);
  });
  const std::string answer = Function<GkShowDialogFn>("xtShowLocate")(App(), Grid());
  // Case-insensitive partial matching of "ab" skips 001 and 002 and stops on ABC.
  ASSERT_EQ(answer, "L|Code|ab|0|1");
  // The module's reading of the answer: case-insensitive, partial key.
  EXPECT_TRUE(data_.Locate("Code", core::Variant(std::string("ab")), {true, true}));
  EXPECT_EQ(data_.FieldByName("Code").AsString(), "ABC");
}

struct FilterCase {
  const char* name;
  int field;
  int op;  // index in cboOperator
  std::string value;
  std::string typed;  // memCondition
  ModalResult button;
  std::string answer;
  int rowsShown;  // after applying the answer (-1: not applied)
};

TEST_F(GridkitLibraryTest, FilterAnswersWorkOnTheDataset) {
  // Row counts come from the three rows: only 002 equals; only 12.5 is above 5; one name contains
  // the character; only row 3 has a null Amount.
  const std::vector<FilterCase> cases = {
      {"equal text", 0, 0, "002", "", ModalResult::kOk, "F|[Code] = '002'", 1},
      {"greater number", 2, 2, "5", "", ModalResult::kOk, "F|[Amount] > 5", 1},
      {"contains chinese", 1, 6, H("张"), "", ModalResult::kOk, "F|[Name] LIKE '%" + H("张") + "%'",
       1},
      {"is empty", 2, 8, "", "", ModalResult::kOk, "F|[Amount] IS NULL", 1},
      {"typed", 0, 0, "", "Code <> 'ABC'", ModalResult::kOk, "F|Code <> 'ABC'", 2},
      {"clear", 0, 0, "", "", ModalResult::kIgnore, "F|", 3},
      {"cancel", 0, 0, "x", "", ModalResult::kCancel, "", -1},
  };
  auto filter = Function<GkShowDialogFn>("xtShowFilter");
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    responder_.OnNextForm([&c](vcl::Form& form) {
      form.Find<vcl::ComboBox>("cboField")->SetItemIndex(c.field);
      form.Find<vcl::ComboBox>("cboOperator")->SetItemIndex(c.op);
      form.Find<vcl::Edit>("edtValue")->SetText(c.value);
      form.Find<vcl::Memo>("memCondition")->SetText(c.typed);
      form.SetModalResult(c.button);
    });
    const std::string answer = filter(App(), Grid());
    EXPECT_EQ(answer, c.answer);
    if (c.rowsShown < 0) continue;
    // Unfiltering first makes each case count against all rows, not against the previous filter.
    data_.SetFiltered(false);
    // substr(2) strips the "F|" prefix and leaves the filter text.
    data_.SetFilter(answer.substr(2));
    data_.SetFiltered(true);
    EXPECT_EQ(data_.RecordCount(), c.rowsShown);
  }
}

TEST_F(GridkitLibraryTest, DialogsNeedAnOpenDataset) {
  // With the dataset closed, both dialogs answer an empty string and no form is run.
  data_.Close();
  EXPECT_STREQ(Function<GkShowDialogFn>("xtShowLocate")(App(), Grid()), "");
  EXPECT_STREQ(Function<GkShowDialogFn>("xtShowFilter")(App(), Grid()), "");
  EXPECT_TRUE(responder_.FormsRun().empty());
}

class GridkitLayoutTest : public GridkitLibraryTest {
 protected:
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (vcl::Column* c : grid_->VisibleColumns()) {
      out.push_back(c->FieldName() + ":" + std::to_string(c->Width()));
    }
    return out;
  }
  // Constructed after the base fixture, so dir_ already exists and every layout file lands in its
  // layouts subfolder.
  sltest::ScopedEnv layoutDir_{"SL_GRIDKIT_LAYOUT_DIR", dir_.Path("layouts")};
};

TEST_F(GridkitLayoutTest, SavedLayoutsComeBackPerKeyAndUser) {
  auto save = Function<GkLayoutFn>("SaveCurrentColumns");
  auto load = Function<GkLayoutFn>("LoadCurrentColumns");
  // The first save stores the original state. Name is then hidden and Note widened, and that
  // changed state goes under the other key for u01 and under dgrdsearch for u02.
  const std::vector<std::string> original = Shown();
  save(Grid(), "frmLog.dgrdsearch", "u01");
  grid_->Columns(1).SetVisible(false);
  grid_->Columns(5).SetWidth(99);
  save(Grid(), "frmLog.other", "u01");
  const std::vector<std::string> changed = Shown();
  save(Grid(), "frmLog.dgrdsearch", "u02");

  load(Grid(), "frmLog.dgrdsearch", "u01");
  EXPECT_EQ(Shown(), original);
  load(Grid(), "frmLog.other", "u01");
  EXPECT_EQ(Shown(), changed);
  load(Grid(), "frmLog.dgrdsearch", "u01");
  // Loading u02 after u01 under the same key gives u02's state, so the user files are kept apart.
  load(Grid(), "frmLog.dgrdsearch", "u02");
  EXPECT_EQ(Shown(), changed);
  // Nothing stored: nothing changes.
  load(Grid(), "frmLog.dgrdsearch", "nobody");
  load(Grid(), "unknown key", "u01");
  EXPECT_EQ(Shown(), changed);
  // File names are the user code followed by .layout.
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("layouts/u01.layout")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("layouts/u02.layout")));
  EXPECT_EQ(MessagesShown(), "");
}

TEST_F(GridkitLayoutTest, ColumnChooserAppliesAndSaves) {
  auto choose = Function<GkShowColumnFn>("xtShowColumn");
  responder_.OnNextForm([](vcl::Form& form) {
    // chkColumn4 belongs to the hidden Secret column: it starts unchecked and carries that
    // column's title as its caption.
    auto* secret = form.Find<vcl::CheckBox>("chkColumn4");
    ASSERT_NE(secret, nullptr);
    EXPECT_FALSE(secret->Checked());
    EXPECT_EQ(core::HostToUtf8(secret->Caption()), "密");
    secret->SetChecked(true);
    form.Find<vcl::CheckBox>("chkColumn0")->SetChecked(false);
    form.SetModalResult(ModalResult::kOk);
  });
  choose(App(), Grid(), "k", "u01");
  // Code is hidden and Secret shown, with widths unchanged.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Name:140", "Amount:84", "LogTime:150", "Secret:40",
                                               "Note:210"}));
  // Cancel changes nothing and saves nothing.
  responder_.OnNextForm([](vcl::Form& form) {
    form.Find<vcl::CheckBox>("chkColumn1")->SetChecked(false);
    form.SetModalResult(ModalResult::kCancel);
  });
  choose(App(), Grid(), "k2", "u01");
  EXPECT_EQ(Shown().size(), 5u);
  // What was saved comes back on another grid state.
  for (int i = 0; i < grid_->ColumnCount(); ++i) grid_->Columns(i).SetVisible(true);
  // Loading k2 after making every column visible still shows all 6, so the cancelled chooser saved
  // nothing under k2.
  Function<GkLayoutFn>("LoadCurrentColumns")(Grid(), "k2", "u01");
  EXPECT_EQ(Shown().size(), 6u);
  Function<GkLayoutFn>("LoadCurrentColumns")(Grid(), "k", "u01");
  // The layout saved under k hides Code again, so Name comes first.
  EXPECT_EQ(Shown().front(), "Name:140");
  EXPECT_EQ(responder_.FormsRun(), (std::vector<std::string>{"frmGkColumns", "frmGkColumns"}));
}

TEST_F(GridkitLayoutTest, AnUnwritableFolderIsReported) {
  ASSERT_TRUE(sltest::WriteFile(dir_.Path("file"), "x"));
  // A folder below a regular file can never be created, so the save has to fail and say so.
  sltest::ScopedEnv blocked("SL_GRIDKIT_LAYOUT_DIR", dir_.Path("file/sub"));
  Function<GkLayoutFn>("SaveCurrentColumns")(Grid(), "k", "u01");
  EXPECT_NE(MessagesShown().find("列设置没有保存"), std::string::npos);
}

}  // namespace
