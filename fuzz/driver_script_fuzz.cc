// Fuzz target: a script of the text driver of headless forms (platform/vcl/text_driver.h) run
// against a small screen with one control of every kind the driver works, a grid over a dataset,
// message boxes and a modal dialog. Whatever the script says, the driver must answer a status
// and leave the forms in a state it can print.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/text_driver.h"

namespace {

// Modal form opened by btnNote: an edit and a button whose modal result is kOk. Both are created
// with the dialog as owner and as parent.
class Dialog : public vcl::Form {
 public:
  explicit Dialog(vcl::Component* owner) : vcl::Form(owner) {
    SetName("dlgNote");
    vcl::Create<vcl::Edit>(this, "edtNote", this);
    vcl::Create<vcl::Button>(this, "btnOK", this)->SetModalResult(vcl::ModalResult::kOk);
  }
};

// The form a script drives. It has a group box holding one control of each kind, a page control
// with two sheets and a tree. It also has an action list with a refreshing, a disabled and a
// closing action, two buttons that open modal things, and a grid over the form's own dataset.
class Screen : public vcl::Form {
 public:
  explicit Screen(vcl::Component* owner) : vcl::Form(owner) {
    SetName("frmScreen");
    auto* box = vcl::Create<vcl::GroupBox>(this, "gbSearch", this);
    // Caps the edit at 8 characters, so a longer value from the script meets a limit.
    vcl::Create<vcl::Edit>(this, "edtUser", box)->SetMaxLength(8);
    auto* combo = vcl::Create<vcl::ComboBox>(this, "cbType", box);
    // The third item is converted from UTF-8 to the host code page. The entry point sets that code
    // page before it builds the screen, so the item's bytes follow the host encoding like the
    // other texts.
    combo->Items() = {"a", "b", core::Utf8ToHost("全部")};
    auto* list = vcl::Create<vcl::ComboBox>(this, "cbList", box);
    // A drop-down-list combo with two fixed items, next to the editable cbType.
    list->SetStyle(vcl::ComboStyle::kDropDownList);
    list->Items() = {"x", "y"};
    vcl::Create<vcl::CheckBox>(this, "chkAll", box);
    vcl::Create<vcl::RadioButton>(this, "rdoOne", box);
    vcl::Create<vcl::RadioButton>(this, "rdoTwo", box);
    vcl::Create<vcl::DateTimePicker>(this, "dtpFrom", box);
    vcl::Create<vcl::Memo>(this, "memText", box);
    vcl::Create<vcl::NumberEdit>(this, "edtAmount", box);
    auto* pages = vcl::Create<vcl::PageControl>(this, "pgMain", this);
    for (const char* name : {"tsOne", "tsTwo"}) {
      // Each sheet is owned by the form and joined to the page control through SetPageControl.
      // Index 0 then makes the first sheet created the active one.
      vcl::Create<vcl::TabSheet>(this, name)->SetPageControl(pages);
    }
    pages->SetActivePageIndex(0);
    auto* tree = vcl::Create<vcl::TreeView>(this, "tvOrgs", this);
    // The node added with a nullptr parent is a top node, and the leaf hangs under it.
    vcl::TreeNode* root = tree->Items().AddChild(nullptr, "root");
    tree->Items().AddChild(root, "leaf");
    auto* actions = vcl::Create<vcl::ActionList>(this, "aclBase");
    auto* refresh = vcl::Create<vcl::Action>(this, "actRefresh");
    refresh->SetActionList(actions);
    refresh->SetCaption("Refresh");
    // The handler captures the form and moves its member dataset to the first row. By the time the
    // constructor body runs, that member is already constructed.
    refresh->onExecute = [this](vcl::Action&) { data.First(); };
    auto* off = vcl::Create<vcl::Action>(this, "actOff");
    off->SetActionList(actions);
    // actOff is disabled and has no onExecute handler.
    off->SetEnabled(false);
    auto* close = vcl::Create<vcl::Action>(this, "actClose");
    close->SetActionList(actions);
    // Closing here goes through the onClose set in the entry point, which answers kFree.
    close->onExecute = [this](vcl::Action&) { Close(); };
    // Asks a yes/no/cancel question through the owning application's MessageBox and ignores the
    // answer.
    vcl::Create<vcl::Button>(this, "btnAsk", this)->onClick = [this](vcl::Control&) {
      (void)vcl::OwningApplication(this)->MessageBox("sure?", "box", vcl::MsgButtons::kYesNoCancel,
                                                     vcl::MsgIcon::kQuestion);
    };
    vcl::Create<vcl::Button>(this, "btnNote", this)->onClick = [this](vcl::Control&) {
      // The dialog is a local with the screen as owner. ShowModal returns only when it closes, and
      // the dialog is destroyed when the handler returns.
      Dialog dialog(this);
      (void)dialog.ShowModal();
    };
    // Two fields: a 10-character Code and an integer Amount. The loop then appends and posts three
    // rows: c1/1, c2/2, c3/3.
    data.CreateDataSet(
        {{"Code", dataset::FieldType::kString, 10}, {"Amount", dataset::FieldType::kInteger}});
    for (int i = 1; i <= 3; ++i) {
      data.Append();
      data.FieldByName("Code").SetAsString("c" + std::to_string(i));
      data.FieldByName("Amount").SetAsInteger(i);
      data.Post();
    }
    auto* source = vcl::Create<vcl::DataSource>(this, "DSMaster");
    source->SetDataSet(&data);
    // The grid reads the dataset through DSMaster. It has two columns, one footer row and the sum
    // list switched on, and the footer of Columns(1) is set to show a sum.
    auto* grid = vcl::Create<vcl::DBGrid>(this, "dgrdsearch", this);
    grid->SetDataSource(source);
    grid->AddColumn().SetFieldName("Code");
    grid->AddColumn().SetFieldName("Amount");
    grid->SetFooterRowCount(1);
    grid->SetSumListActive(true);
    grid->Columns(1).Footer().valueType = vcl::FooterValueType::kSum;
    // The status bar gets one panel, "one", of width 10.
    vcl::Create<vcl::StatusBar>(this, "StatusBar1", this)->Panels() = {{"one", 10}};
  }
  // DestroyComponents runs in the destructor body, before the member dataset is destroyed. This
  // frees the data source and grid that hold its address while it still exists.
  ~Screen() override { DestroyComponents(); }

  // A plain member, not a component; DSMaster keeps a pointer to it.
  dataset::ClientDataSet data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // Set before the screen is built, so Utf8ToHost in its constructor converts into this code page.
  core::SetHostCodePage(936);
  vcl::Application application;
  // Created on the heap with the application as owner. The onClose below answers kFree, so a close
  // from the script frees the form.
  auto* screen = new Screen(&application);
  screen->onClose = [](vcl::Form&, vcl::CloseAction& action) { action = vcl::CloseAction::kFree; };
  screen->Show();
  // The whole input is the script text.
  std::istringstream in(std::string(reinterpret_cast<const char*>(bytes), size));
  std::ostringstream out;
  {
    // The driver lives only inside this block, so it is gone before ProcessMessages runs.
    vcl::TextDriver driver(in, out, vcl::TextDriver::Mode::kScript, &application);
    driver.Track(screen);
    const int status = driver.Run();
    // Run may only answer a status from 0 to 2; anything else traps.
    if (status < 0 || status > 2) __builtin_trap();
    // Current can be null, for example once the screen has closed. Otherwise the form it names
    // must render.
    if (vcl::Form* form = driver.Current()) (void)vcl::RenderForm(*form);
  }
  // Handles what the run left queued, before the application is destroyed at return.
  application.ProcessMessages();
  return 0;
}
