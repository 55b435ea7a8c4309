// What the query form does with its actions: the editing actions with their hooks and the
// operation log (and its fall-back to the local error log), the stamp refresh on save, the
// status bar, the workflow status, grid printing and the default print format. The server is a
// scripted one on 127.0.0.1.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/forms/frm_base_aa.h"
#include "logquery/forms/print_formats.h"
#include "logquery/forms/tests/query_fixture.h"
#include "logquery/host/module_state.h"
#include "logquery/host/net_error_log.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/packet_compression.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/message_box.h"
#include "testing/fake_app_server.h"

namespace {

using core::Variant;
using formtest::LogEntity;
using logquery::TOperateStat;
using sltest::FakeAppServer;

// Object id under which every scripted answer is registered and whose pooled connection TearDown
// frees.
const std::string kIcomm = net::kIcommObjectId;
// Expectations convert host-code-page text back to UTF-8, so the non-ASCII literals in the tests
// can be compared as they are written.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }
std::string Utf8(const std::string& host) { return core::HostToUtf8(host); }
// If the parts don't encode, the current test fails through EXPECT_TRUE and the function returns
// 0.
core::DateTime At(int y, int mo, int d, int h, int mi, int s) {
  core::DateTime value = 0;
  EXPECT_TRUE(core::TryEncodeDateTime({y, mo, d, h, mi, s, 0}, &value));
  return value;
}

// A query form that records its hooks and pins its clock.
class HookForm : public logquery::TfrmBaseAA {
 public:
  using TfrmBaseAA::TfrmBaseAA;
  // Every hook and override appends its name here in call order; tests clear it before an action
  // and compare the whole sequence, so order matters as well as content.
  std::vector<std::string> trace;
  void DoBeforeSave() override { trace.push_back("DoBeforeSave"); }
  void DoBeforeAdd() override { trace.push_back("DoBeforeAdd"); }
  void DoBeforeDelete() override { trace.push_back("DoBeforeDelete"); }
  void DoBeforeEdit() override { trace.push_back("DoBeforeEdit"); }
  void DoAfterSave() override { trace.push_back("DoAfterSave"); }
  void DoAfterAdd() override { trace.push_back("DoAfterAdd"); }
  void DoAfterDelete() override { trace.push_back("DoAfterDelete"); }
  void DoAfterEdit() override { trace.push_back("DoAfterEdit"); }
  // The Perform overrides only record their names, so these tests check which steps an action
  // calls and in what order, not what the base steps would do to the data.
  void PerformSave() override { trace.push_back("PerformSave"); }
  void PerformAdd() override { trace.push_back("PerformAdd"); }
  void PerformDelete() override { trace.push_back("PerformDelete"); }
  void PerformEdit() override { trace.push_back("PerformEdit"); }
  // Records the property's field name, hands back `chosen` and reports success only when `chosen`
  // is non-empty. With "B7" set, the Code field receives "B7" in the ellipsis test.
  bool ChooseReference(logquery::TSysClassEntity&, logquery::TSysPropDesc& prop, std::string_view,
                       std::string* value) override {
    trace.push_back("choose " + prop.FieldName);
    *value = chosen;
    return !chosen.empty();
  }
  // In read-only mode it records "view <text>", returns false and leaves the text alone. In edit
  // mode it appends "+" and returns true, so "old" becomes "old+".
  bool EditLongTextOf(std::string* text, bool readOnly) override {
    trace.push_back(std::string(readOnly ? "view " : "edit ") + *text);
    if (readOnly) return false;
    *text += "+";
    return true;
  }
  std::string chosen;
  // Calls the base after recording, so the status bar is still filled in; the entry lets the
  // action tests see that the status refresh comes last.
  void ShowRecordStatus() override {
    trace.push_back("ShowRecordStatus");
    TfrmBaseAA::ShowRecordStatus();
  }

 protected:
  // The clock is pinned so the time text in the printed footer can be compared exactly.
  core::DateTime Now() const override { return At(2026, 3, 4, 5, 6, 7); }
};

// A text printer that keeps every line.
class LinePrinter : public vcl::Printer {
 public:
  // BeginDoc records "<" plus the title and EndDoc records ">". Between them every written line is
  // kept, including header and footer lines, so a test can search the whole printed text. NewPage
  // and Abort record nothing.
  std::string Name() const override { return "lines"; }
  void BeginDoc(std::string_view title) override { lines.push_back("<" + std::string(title)); }
  void WriteLine(std::string_view line, const vcl::Font&) override { lines.emplace_back(line); }
  void NewPage() override {}
  void EndDoc() override { lines.push_back(">"); }
  void Abort() override {}
  std::vector<std::string> lines;
};

class ActionsTest : public ::testing::Test {
 protected:
  // The code page is set before any Host() conversion. The server is started before its port goes
  // into the shared settings. The module loads only after the login, user and organisation values
  // are in place. Operation 333 gets a default reply of 1 before the form exists, so the logging
  // actions always get an answer.
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    ASSERT_TRUE(server_.Start());
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", "L-7");
    SetStringByName("UserId", "42");
    SetStringByName("OrgCode", "0101");
    SetUserInfor("u42", Host("张三").c_str());
    logquery::ModuleLoad();
    server_.Answer(kIcomm, 333, FakeAppServer::Result(Variant(std::int32_t{1})));
    form_ = std::make_unique<HookForm>(nullptr);
    form_->IsRight = false;
    form_->SetCaption(Host("日志查询"));
    // The factory reads withStamp_ each time it creates an entity, so a test must set withStamp_
    // before the master entity is created.
    form_->EntityClass = [this](std::int32_t id) {
      return std::make_unique<LogEntity>(id, withStamp_);
    };
  }
  // The printer is cleared first because a test may point it at a stack LinePrinter. The form goes
  // before ModuleUnload, and the pooled connection is freed before the server it points at stops.
  void TearDown() override {
    vcl::SetPrinter(nullptr);
    form_.reset();
    logquery::ModuleUnload();
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), kIcomm.c_str());
    server_.Stop();
    core::SetHostCodePage(0);
  }
  // A dynamic_cast on a reference throws std::bad_cast if the master is not a LogEntity.
  LogEntity& Master() { return dynamic_cast<LogEntity&>(*form_->MasterEntity()); }
  // Replaces the rows and the reported total (-1 when not given), then runs an empty search so the
  // dataset holds them. A failing ASSERT here returns only from this helper, not from the calling
  // test.
  void Load(std::vector<formtest::LogRow> rows, std::int32_t total = -1) {
    Master().rows = std::move(rows);
    Master().total = total;
    ASSERT_TRUE(Master().SearchColumns("", "", 0, 1, ""));
  }
  // Each operation-333 call must carry exactly three arguments: the login id, the form caption and
  // the log text. Only the texts are returned, in call order.
  std::vector<std::string> Logged() {
    std::vector<std::string> texts;
    for (const auto& call : server_.Calls()) {
      if (call.operation != 333) continue;
      EXPECT_EQ(call.args.size(), 3u);
      EXPECT_EQ(call.args[0].value.ToByteString(), "L-7");
      EXPECT_EQ(Utf8(call.args[1].value.ToByteString()), "日志查询");
      texts.push_back(Utf8(call.args[2].value.ToByteString()));
    }
    return texts;
  }

  bool withStamp_ = false;
  FakeAppServer server_;
  std::unique_ptr<HookForm> form_;
  // Collects the message boxes and previews the form shows, in place of real dialogs; tests check
  // it stays empty wherever no box is expected.
  vcl::ScriptedResponder boxes_;
};

// Each case sets `before` on the form, invokes `action` through a pointer to member, and expects
// `after`, exactly `trace` and either one log entry or none.
struct EditCase {
  const char* name;
  void (logquery::TfrmBaseAA::*action)();
  TOperateStat before;
  TOperateStat after;
  std::vector<std::string> trace;
  const char* logged;  // "" none
};

TEST_F(ActionsTest, EditingActionsRunTheirHooksAndWriteTheOperationLog) {
  using F = logquery::TfrmBaseAA;
  // Add, edit, delete and save each write one log entry and run the before, perform and after
  // hooks. Cancel and refresh only refresh the status. Delete leaves the query state in place, and
  // save from editing returns to it.
  const EditCase cases[] = {
      {"add",
       &F::actAddExecute,
       TOperateStat::msQuery,
       TOperateStat::msAdd,
       {"DoBeforeAdd", "PerformAdd", "DoAfterAdd", "ShowRecordStatus"},
       "增加数据"},
      {"edit",
       &F::actEditExecute,
       TOperateStat::msQuery,
       TOperateStat::msEdit,
       {"DoBeforeEdit", "PerformEdit", "DoAfterEdit", "ShowRecordStatus"},
       "修改数据"},
      {"delete",
       &F::actDeleteExecute,
       TOperateStat::msQuery,
       TOperateStat::msQuery,
       {"DoBeforeDelete", "PerformDelete", "DoAfterDelete", "ShowRecordStatus"},
       "删除数据"},
      {"save",
       &F::actSaveExecute,
       TOperateStat::msEdit,
       TOperateStat::msQuery,
       {"DoBeforeSave", "PerformSave", "DoAfterSave", "ShowRecordStatus"},
       "保存数据"},
      {"cancel",
       &F::actCancelExecute,
       TOperateStat::msAdd,
       TOperateStat::msQuery,
       {"ShowRecordStatus"},
       ""},
      {"refresh",
       &F::actRefreshExecute,
       TOperateStat::msEdit,
       TOperateStat::msQuery,
       {"ShowRecordStatus"},
       ""},
  };
  // The master table must be set before Load, which reaches the data through Master().
  form_->SetTableMasterID(501);
  Load({{1, "a", "0101", 1, ""}});
  for (const EditCase& c : cases) {
    // The state, trace and recorded calls are reset per case, so each comparison covers only that
    // one action.
    form_->SetOperateStat(c.before);
    form_->trace.clear();
    server_.ClearCalls();
    (form_.get()->*c.action)();
    EXPECT_EQ(form_->OperateStat(), c.after) << c.name;
    EXPECT_EQ(form_->trace, c.trace) << c.name;
    // The first character of `logged` decides the case: an empty string means no entry is
    // expected.
    const std::vector<std::string> expected =
        *c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{};
    EXPECT_EQ(Logged(), expected) << c.name;
    // Panel 0 follows the master dataset's state (see the status bar test), and the recording
    // Perform overrides never move the dataset out of browsing, so the text is the same after
    // every case.
    EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(0)), "浏览") << c.name;
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(ActionsTest, RefusedOperationLogGoesToTheLocalErrorLog) {
  // The local error log sits in the executable's directory.
  const std::string path = logquery::TUSystem().ExeDir() + logquery::kNetErrorLogName;
  // Despite its name, this returns the file's whole content; a missing file gives an empty string.
  auto size = [&path] {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Both a result of -1 and a server refusal count as refused. Each must append an entry holding
  // the user id from SetUp, the logging step's text and the action's log text.
  for (const net::Reply& reply : {FakeAppServer::Result(Variant(std::int32_t{-1})),
                                  FakeAppServer::Refusal(u"login expired")}) {
    server_.Answer(kIcomm, 333, reply);
    const std::string before = size();
    form_->actDeleteExecute();
    const std::string after = size();
    // The check relies on the log only ever growing; the new text is taken as the suffix past the
    // earlier content.
    ASSERT_GT(after.size(), before.size());
    const std::string added = after.substr(before.size());
    EXPECT_NE(added.find("u42"), std::string::npos) << added;
    EXPECT_NE(added.find(Host("记录操作日志")), std::string::npos);
    EXPECT_NE(added.find(Host("删除数据")), std::string::npos);
  }
  // An accepted entry writes nothing locally.
  server_.Answer(kIcomm, 333, FakeAppServer::Result(Variant(std::int32_t{0})));
  // A result of 0 counts as accepted.
  const std::string before = size();
  form_->actDeleteExecute();
  EXPECT_EQ(size(), before);
  EXPECT_TRUE(boxes_.Shown().empty()) << "the action itself is not affected";
}

TEST_F(ActionsTest, SaveRefreshesTheStampWithoutMarkingTheRowChanged) {
  // This is set before SetTableMasterID so the master entity is created with a stamp column.
  withStamp_ = true;
  form_->SetTableMasterID(501);
  Load({{1, "a", "0101", 1, ""}, {2, "b", "0101", 2, ""}});
  // Moving to the last row makes LogId 2 current; its key is what the stamp request must send, as
  // the text "2".
  Master().Last();
  const core::DateTime stamp = At(2026, 1, 2, 3, 4, 5);
  // By-reference values come back for the status (0) and the value (6) only.
  server_.Answer(
      kIcomm, 319,
      FakeAppServer::Result(Variant(), {Variant(std::int32_t{1}), Variant::FromDate(stamp)}));
  // A stamp is requested only when saving from the edit state; the second save below, from
  // browsing, must not send operation 319.
  form_->SetOperateStat(TOperateStat::msEdit);
  form_->actSaveExecute();
  std::vector<sltest::RecordedCall> calls;
  for (const auto& c : server_.Calls()) {
    if (c.operation == 319) calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 1u);
  // Argument 0 is not checked. Arguments 1 to 5 are the login id, the stamp field name, the table
  // id, the key field name and the key value as text; argument 6 receives the returned stamp.
  ASSERT_EQ(calls[0].args.size(), 7u);
  EXPECT_EQ(calls[0].args[1].value.ToByteString(), "L-7");
  EXPECT_EQ(calls[0].args[2].value.ToByteString(), "Stamp");
  EXPECT_EQ(calls[0].args[3].value.ToInt32(), 501);
  EXPECT_EQ(calls[0].args[4].value.ToByteString(), "LogId");
  EXPECT_EQ(calls[0].args[5].value.ToByteString(), "2");
  // The row stays on LogId 2 and holds the returned stamp. A change count of 0 and the browse
  // state show that the stamp was written without leaving a pending change.
  EXPECT_EQ(Master().FieldByName("LogId").AsInteger(), 2);
  EXPECT_DOUBLE_EQ(Master().FieldByName("Stamp").AsDateTime(), stamp);
  EXPECT_EQ(Master().ChangeCount(), 0);
  EXPECT_EQ(Master().State(), dataset::DataSetState::kBrowse);

  // Saving from browsing asks for no stamp.
  server_.ClearCalls();
  form_->actSaveExecute();
  for (std::int32_t op : server_.Operations()) EXPECT_NE(op, 319);
}

TEST_F(ActionsTest, StatusBarShowsStateCountsAndRow) {
  form_->SetTableMasterID(501);
  std::vector<formtest::LogRow> rows;
  // The 200 loaded rows are reported against a total of 5000. While the two differ, panel 1 shows
  // both counts; when the total equals the rows, the single-count text is used.
  for (int i = 1; i <= 200; ++i) rows.push_back({i, "c", "0101", 1, ""});
  Load(rows, 5000);
  form_->ShowRecordStatus();
  EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(0)), "浏览");
  EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(1)), "显示记录数：200  总记录数：5000");
  Load(rows, 200);
  form_->ShowRecordStatus();
  EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(1)), "记录数：200");
  // The qualified calls bypass any override in the entity classes and change only the dataset
  // state, so panel 0 is checked against the raw edit and insert states.
  Master().dataset::ClientDataSet::Edit();
  form_->ShowRecordStatus();
  EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(0)), "编辑");
  Master().dataset::ClientDataSet::Cancel();
  Master().dataset::ClientDataSet::Append();
  form_->ShowRecordStatus();
  EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(0)), "插入");
  Master().dataset::ClientDataSet::Cancel();
  // Every move of the master shows the row number.
  Master().First();
  Master().MoveBy(4);
  EXPECT_EQ(Utf8(form_->StatusBar1->PanelText(2)), "当前行号：5");
}

TEST_F(ActionsTest, WorkflowStatusIsLoadedAndIndexedOnTheReturnedKeys) {
  form_->FunCode = "9801";
  dataset::ClientDataSet status;
  // The keys are appended as "3" then "1", so finding "1" first afterwards shows that cdsStatus is
  // ordered on the key.
  status.CreateDataSet(
      {{"LogId", dataset::FieldType::kString, 20}, {"StateName", dataset::FieldType::kString, 20}});
  for (const char* key : {"3", "1"}) {
    status.Append();
    status.Fields(0).SetAsString(key);
    status.Fields(1).SetAsString(Host("审批中"));
    status.Post();
  }
  // The change log is merged so the packet carries the rows as plain data rather than as pending
  // inserts.
  status.MergeChangeLog();
  Variant compressed;
  std::string error;
  // The status data is compressed the way the server would deliver it.
  ASSERT_TRUE(dataset::CompressPacket(status.Data(), &compressed, &error)) << error;
  // By-reference: the key text (1), the status data (8) and the text (9).
  server_.Answer(kIcomm, 330,
                 FakeAppServer::Result(Variant(std::int32_t{2}),
                                       {Variant(u"LogId"), compressed, Variant(u"note")}));
  ASSERT_TRUE(form_->LoadWflStatus("K1", 1017, "1=1"));
  EXPECT_TRUE(form_->IsWFLState);
  const auto calls = server_.Calls();
  // The call has ten arguments; the first eight are checked as text. They are the user id, the
  // key, the org code, FunCode, an empty value, the class id, "0" and the condition.
  ASSERT_EQ(calls.back().args.size(), 10u);
  const std::vector<std::string> sent = {"42", "K1", "0101", "9801", "", "1017", "0", "1=1"};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(calls.back().args[i].value.ToByteString(), sent[i]) << i;
  }
  EXPECT_EQ(form_->WflKeyFields, "LogId");
  EXPECT_EQ(form_->WflStatusText, "note");
  ASSERT_EQ(form_->cdsStatus.RecordCount(), 2);
  form_->cdsStatus.First();
  EXPECT_EQ(form_->cdsStatus.FieldByName("LogId").AsString(), "1") << "ordered on the key";

  // A result of 0 and a refusal both make LoadWflStatus return false and clear IsWFLState, which
  // the first call had set.
  server_.Answer(kIcomm, 330, FakeAppServer::Result(Variant(std::int32_t{0})));
  EXPECT_FALSE(form_->LoadWflStatus("", 1017, "1=1"));
  EXPECT_FALSE(form_->IsWFLState);
  server_.Answer(kIcomm, 330, FakeAppServer::Refusal(u"no"));
  EXPECT_FALSE(form_->LoadWflStatus("", 1017, "1=1"));
  EXPECT_FALSE(form_->IsWFLState);
}

TEST_F(ActionsTest, PrintGridNeedsAPrinterAndStampsItsPages) {
  form_->SetTableMasterID(501);
  Load({{1, "a", "0101", 1, ""}});
  // The grid is bound to the form's master data source and built from the master descriptor, so
  // the printable grid has real columns and a row.
  auto* grid = vcl::Create<vcl::DBGrid>(form_.get(), "dgrd", form_.get());
  grid->SetDataSource(form_->DSMaster);
  form_->BuildGridColumns(Master(), *grid, false);
  auto* printable = vcl::Create<vcl::PrintDBGrid>(form_.get(), "pdbg");
  printable->SetGrid(grid);

  // No printer is set at this point, so PrintGrid must show exactly one stop-icon box instead of
  // printing.
  form_->PrintGrid(*printable, false);
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(Utf8(boxes_.Shown()[0].text), "没有装载打印机，请安装打印机！！！");
  EXPECT_EQ(boxes_.Shown()[0].icon, vcl::MsgIcon::kStop);

  LinePrinter printer;
  vcl::SetPrinter(&printer);
  form_->PrintGrid(*printable, false);
  // The header's centre is the caption followed by an empty line. The footer shows the printing
  // user from SetUserInfor on the left and the pinned clock's time on the right.
  EXPECT_EQ(printable->PageHeader().center, (std::vector<std::string>{Host("日志查询"), ""}));
  EXPECT_EQ(printable->PageFooter().left, std::vector<std::string>{Host("打印人：张三")});
  EXPECT_EQ(printable->PageFooter().right,
            std::vector<std::string>{Host("打印时间：2026-03-04 05:06:07")});
  std::string all;
  for (const auto& l : printer.lines) all += l + "\n";
  EXPECT_NE(all.find(Host("打印人：张三")), std::string::npos) << Utf8(all);
  EXPECT_TRUE(form_->IsAutoSearch) << "restored";
  EXPECT_FALSE(Master().ControlsDisabled()) << "restored";

  // With preview requested, the output goes to a preview; its first page must carry the time
  // footer.
  form_->PrintGrid(*printable, true);
  ASSERT_EQ(boxes_.Previews().size(), 1u);
  EXPECT_NE(boxes_.Previews()[0].pages.at(0).find(Host("打印时间：2026-03-04 05:06:07")),
            std::string::npos);
}

TEST_F(ActionsTest, DefaultPrintFormatClicksItsItemOrThePlainGridItem) {
  std::vector<std::string> clicked;
  // Each popup gets the items grid, A4 and B5, named from the menu's name plus the caption; a
  // click records "menu:caption".
  for (vcl::PopupMenu* menu : {form_->PopMPrint, form_->PopMPrev}) {
    for (const char* caption : {"grid", "A4", "B5"}) {
      auto* item = vcl::Create<vcl::MenuItem>(form_.get(), menu->Name() + caption);
      item->SetCaption(caption);
      const std::string tag = menu->Name() + ":" + caption;
      item->onClick = [&clicked, tag](vcl::MenuItem&) { clicked.push_back(tag); };
      menu->Items().Add(item);
    }
  }
  // No format rows at all (closed, then empty): nothing.
  form_->PrintDefaultFormat(false);
  // This is a reference to the form's format holder, so assigning through it changes what
  // PrintDefaultFormat reads.
  auto& formats = form_->PrintFormats().PrnFormat;
  formats = std::make_unique<logquery::TSysMasterDetail>(1023);
  // The holder now exists but its dataset is closed; this call, like the one before with no holder
  // and the one below with an empty dataset, must click nothing.
  form_->PrintDefaultFormat(true);
  formats->CreateDataSet(
      {{"PopName", dataset::FieldType::kString, 20}, {"DefValue", dataset::FieldType::kString, 1}});
  form_->PrintDefaultFormat(true);
  EXPECT_TRUE(clicked.empty());

  // Post is called through ClientDataSet, bypassing the entity's own Post, so the rows go straight
  // into the local dataset.
  auto add = [&](const char* name, const char* def) {
    formats->Append();
    formats->Fields(0).SetAsString(name);
    formats->Fields(1).SetAsString(def);
    formats->dataset::ClientDataSet::Post();
  };
  add("A4", "0");
  add("B5", "0");
  // The argument picks the menu: false uses PopMPrint and true uses PopMPrev. With no row marked
  // "1", the menu's grid item is clicked.
  form_->PrintDefaultFormat(false);
  EXPECT_EQ(clicked, std::vector<std::string>{"PopMPrint:grid"}) << "no default: the grid";
  // A4 is marked as the default under an active filter, so PrintDefaultFormat must find the
  // default despite the filter and then put the filter back.
  formats->SetFilter("PopName='A4'");
  formats->SetFiltered(true);
  formats->Last();
  formats->Edit();
  formats->Fields(1).SetAsString("1");
  formats->dataset::ClientDataSet::Post();
  clicked.clear();
  form_->PrintDefaultFormat(true);
  EXPECT_EQ(clicked, std::vector<std::string>{"PopMPrev:A4"});
  EXPECT_EQ(formats->Filter(), "PopName='A4'") << "the filter is restored";
  EXPECT_TRUE(formats->Filtered());
}

TEST_F(ActionsTest, EllipsisButtonsWorkOnlyWhileEditing) {
  form_->SetTableMasterID(501);
  Load({{1, "a", "0101", 1, "old"}});
  auto* grid = vcl::Create<vcl::DBGrid>(form_.get(), "dgrd", form_.get());
  grid->SetDataSource(form_->DSMaster);
  form_->BuildGridColumns(Master(), *grid, false);
  vcl::Column* code = grid->FindColumn("Code");
  vcl::Column* note = grid->FindColumn("Note");
  ASSERT_NE(code, nullptr);
  ASSERT_NE(note, nullptr);
  form_->chosen = "B7";

  // In the query state the reference button must not call the chooser. The long-text button still
  // opens, but read-only, and the note keeps its value.
  form_->GridRefButtonClick(*code);
  form_->GridTextButtonClick(*note);
  EXPECT_EQ(form_->trace, std::vector<std::string>{"view old"}) << "browsing: no chooser";
  EXPECT_EQ(Master().FieldByName("Note").AsString(), "old");

  // In the edit state both buttons write their results into the fields, and the master dataset is
  // left in its edit state.
  form_->SetOperateStat(TOperateStat::msEdit);
  form_->trace.clear();
  form_->GridRefButtonClick(*code);
  form_->GridTextButtonClick(*note);
  EXPECT_EQ(form_->trace, (std::vector<std::string>{"choose Code", "edit old"}));
  EXPECT_EQ(Master().FieldByName("Code").AsString(), "B7");
  EXPECT_EQ(Master().FieldByName("Note").AsString(), "old+");
  EXPECT_EQ(Master().State(), dataset::DataSetState::kEdit);
}

}  // namespace
