// Tests of components and forms: names and ownership, free notification, modal runs through a
// scripted responder, closing and release, focus and tab order, the Enter rule, dialog keys and
// action shortcuts, and the text-width service.
#include "platform/vcl/forms.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_controls.h"

namespace vcl {
namespace {

// The designed form of a component: owner, name, parent.
template <typename T>
T* Make(Component* owner, Control* parent, const std::string& name) {
  // Only reorders the arguments, so that the tests read owner, parent, name while Create takes
  // owner, name, parent.
  return Create<T>(owner, name, parent);
}

// Lookup ignores case but needs the whole name: the row one letter short finds nothing. The empty
// name finds nothing even though two Edits have no name.
TEST(VclComponentTest, OwnedComponentsAreFoundByNameWithoutRegardToCase) {
  Form form;
  auto* refresh = Make<Action>(&form, nullptr, "actRefresh");
  auto* grid = Make<DBGrid>(&form, &form, "dgrdsearch");
  auto* nameless = new Edit(&form);
  auto* other = new Edit(&form);
  const struct {
    const char* name;
    Component* expected;
  } cases[] = {{"actRefresh", refresh},
               {"ACTREFRESH", refresh},
               {"dgrdSearch", grid},
               {"actRefres", nullptr},
               {"", nullptr}};
  // The name is streamed so that a failing row says which lookup broke.
  for (const auto& c : cases) EXPECT_EQ(form.FindComponent(c.name), c.expected) << c.name;
  EXPECT_EQ(form.Find<DBGrid>("dgrdsearch"), grid);
  EXPECT_EQ(form.Find<Edit>("dgrdsearch"), nullptr);  // another class
  // Only the two Edits come back, in the order they were made; the grid has the searched name's
  // neighbour but is not an Edit.
  EXPECT_EQ(form.ComponentsOf<Edit>(), (std::vector<Edit*>{nameless, other}));

  // Names are unique per owner (any case); empty names are not names.
  EXPECT_THROW(other->SetName("ACTrefresh"), ComponentError);
  // Create refuses the clashing name after making the Edit, and the count on the next line shows
  // that the refused one was removed: refresh, grid, nameless and other make four.
  EXPECT_THROW(Create<Edit>(&form, "actrefresh", &form), ComponentError);
  EXPECT_EQ(form.ComponentCount(), 4);  // the refused one is gone again
  // The refused SetName left the old, empty name in place.
  EXPECT_EQ(other->Name(), "");
  // Empty names are exempt from uniqueness: nameless and other both have the empty name.
  EXPECT_NO_THROW(nameless->SetName(""));
  EXPECT_NO_THROW(other->SetName("edtSearch"));
  Form second;
  // Uniqueness is per owner, so another form accepts a name the first one already has.
  EXPECT_NO_THROW(Make<Edit>(&second, nullptr, "actRefresh"));
}

// Deleting a component must clear every pointer that other components of the form hold to it, and
// a change of owner moves the duty to destroy.
TEST(VclComponentTest, OwnersDestroyWhatTheyOwnAndNotificationsClearPointers) {
  std::vector<std::string> destroyed;
  auto form = std::make_unique<Form>();
  auto* menu = Make<PopupMenu>(form.get(), nullptr, "PopDbgrid");
  auto* grid = Make<DBGrid>(form.get(), form.get(), "grid");
  grid->SetPopupMenu(menu);
  auto* source = Make<DataSource>(form.get(), nullptr, "DSMaster");
  grid->SetDataSource(source);
  auto* button = Make<ToolButton>(form.get(), nullptr, "btn");
  auto* action = Make<Action>(form.get(), nullptr, "actPrint");
  button->SetAction(action);
  button->SetDropdownMenu(menu);

  // The menu is referenced twice, as the grid's popup and as the button's dropdown, and both
  // references are cleared.
  delete menu;
  EXPECT_EQ(grid->GetPopupMenu(), nullptr);
  EXPECT_EQ(button->DropdownMenu(), nullptr);
  delete action;
  EXPECT_EQ(button->GetAction(), nullptr);
  delete source;
  EXPECT_EQ(grid->GetDataSource(), nullptr);
  // Five components were made and three were deleted, which leaves the grid and the button.
  EXPECT_EQ(form->ComponentCount(), 2);

  // Moving to another owner; the new owner destroys it.
  auto other = std::make_unique<Form>();
  // Moving the button takes it out of the first form's list, which leaves only the grid there.
  button->SetOwner(other.get());
  EXPECT_EQ(form->ComponentCount(), 1);
  form->onDestroy = [&](Form&) { destroyed.push_back("form"); };
  other->onDestroy = [&](Form&) { destroyed.push_back("other"); };
  // Each form's onDestroy fires once, in the order the forms are reset; the moved button goes with
  // other, not with form.
  form.reset();
  other.reset();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"form", "other"}));
}

// Showing needs every ancestor visible. Taking the focus also needs the control and every ancestor
// enabled, so a disabled panel still shows its edit but stops it from taking the focus.
TEST(VclComponentTest, ControlsShowAndTakeFocusOnlyWithTheirParents) {
  Form form;
  auto* panel = Make<Panel>(&form, &form, "Panel1");
  auto* edit = Make<Edit>(&form, panel, "Edtsearch");
  auto* label = Make<Label>(&form, panel, "lbsearch");
  form.SetVisible(true);
  const struct {
    bool formVisible, panelVisible, panelEnabled, editEnabled;
    bool showing, canFocus;
  } cases[] = {
      {true, true, true, true, true, true},    {false, true, true, true, false, false},
      {true, false, true, true, false, false}, {true, true, false, true, true, false},
      {true, true, true, false, true, false},
  };
  for (const auto& c : cases) {
    form.SetVisible(c.formVisible);
    panel->SetVisible(c.panelVisible);
    panel->SetEnabled(c.panelEnabled);
    edit->SetEnabled(c.editEnabled);
    EXPECT_EQ(edit->Showing(), c.showing);
    EXPECT_EQ(edit->CanFocus(), c.canFocus);
    // The active control is cleared after each focus so that the next row starts with nothing
    // focused.
    if (c.canFocus) {
      EXPECT_NO_THROW(edit->SetFocus());
      EXPECT_TRUE(edit->Focused());
      form.SetActiveControl(nullptr);
    } else {
      // Asking a control that cannot take the focus to take it throws rather than doing nothing.
      EXPECT_THROW(edit->SetFocus(), ComponentError);
    }
  }
  EXPECT_FALSE(label->CanFocus());  // labels never take the focus
  EXPECT_EQ(edit->ParentForm(), &form);
  // The panel is the edit's parent, so making the edit the panel's parent would form a cycle.
  EXPECT_THROW(panel->SetParent(edit), ComponentError);  // no cycles
}

// With the default measurer a single-byte character is half the pixel height wide and a
// double-byte character is the full height: 9 points is 12 pixels, so "H" is 6 wide; 12 points is
// 16 pixels, so "H" is 8 wide.
TEST(VclComponentTest, TextWidthHasADefaultAndCanBeReplaced) {
  Font font;  // 9 points: 12 pixels high
  EXPECT_EQ(TextWidth(font, "H"), 6);
  EXPECT_EQ(TextWidth(font, "HH"), 12);
  EXPECT_EQ(TextWidth(font, "\xBA\xCF"), 12);  // one double-byte character of the host code page
  font.size = 12;                              // 16 pixels
  EXPECT_EQ(TextWidth(font, "H"), 8);
  // SetTextMeasurer returns the one it replaces so that the test can put it back. The replacement
  // gives 3 bytes times size 12, which is 36.
  TextMeasurer previous = SetTextMeasurer(
      [](const Font& f, std::string_view text) { return static_cast<int>(text.size()) * f.size; });
  EXPECT_EQ(TextWidth(font, "HHH"), 36);
  SetTextMeasurer(previous);
  // After the restore the default measure applies again, so "H" at 12 points is again 8.
  EXPECT_EQ(TextWidth(font, "H"), 8);
}

// Each HourGlass sets the busy cursor while it lives. When the last one goes, the default cursor
// is back, even when the scope is left by an exception.
TEST(VclComponentTest, HourGlassCoversAScopeAndNests) {
  ASSERT_EQ(ScreenCursor(), Cursor::kDefault);
  try {
    HourGlass outer;
    EXPECT_EQ(ScreenCursor(), Cursor::kHourGlass);
    {
      HourGlass inner;
      EXPECT_EQ(ScreenCursor(), Cursor::kHourGlass);
    }
    EXPECT_EQ(ScreenCursor(), Cursor::kHourGlass);  // the inner one put back the busy cursor
    // Leaving by the throw must still run the outer HourGlass's destructor, which the check after
    // the catch relies on.
    throw std::runtime_error("search failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ScreenCursor(), Cursor::kDefault);
}

// ---- modal runs

class VclModalTest : public ::testing::Test {
 protected:
  // A dialog with OK and Cancel buttons and an edit, owned by the application.
  Form* MakeDialog() {
    // The dialog is owned by the application and has no parent. edit_, ok_ and cancel_ point into
    // the latest dialog, so they are only valid until that dialog is deleted.
    auto* dialog = Make<Form>(&app_, nullptr, "frmDialog");
    dialog->SetCaption("dialog");
    edit_ = Make<Edit>(dialog, dialog, "edtValue");
    ok_ = Make<Button>(dialog, dialog, "btnOK");
    ok_->SetModalResult(ModalResult::kOk);
    // Enter clicks the default button and Escape the cancel button, so these two flags drive the
    // key rows of the next test.
    ok_->SetDefault(true);
    cancel_ = Make<Button>(dialog, dialog, "btnCancel");
    cancel_->SetModalResult(ModalResult::kCancel);
    cancel_->SetCancel(true);
    return dialog;
  }

  Application app_;
  // Made after app_ and destroyed before it, this responder holds the current responder slot for
  // the whole fixture, so modal runs that reach this binary's slot are answered by its script.
  ScriptedResponder responder_;
  Edit* edit_ = nullptr;
  Button* ok_ = nullptr;
  Button* cancel_ = nullptr;
};

TEST_F(VclModalTest, ModalResultsComeFromTheResponderScript) {
  // Closing the form and doing nothing both end as Cancel. The Enter row first focuses the edit to
  // show that Enter reaches the default button while focus is elsewhere.
  const struct {
    const char* what;
    std::function<void(Form&)> script;
    ModalResult expected;
  } cases[] = {
      {"OK button", [](Form& f) { f.Find<Button>("btnOK")->Click(); }, ModalResult::kOk},
      {"Cancel button", [](Form& f) { f.Find<Button>("btnCancel")->Click(); },
       ModalResult::kCancel},
      {"result set", [](Form& f) { f.SetModalResult(ModalResult::kYes); }, ModalResult::kYes},
      {"close", [](Form& f) { f.Close(); }, ModalResult::kCancel},
      {"nothing done", [](Form&) {}, ModalResult::kCancel},
      {"Enter takes the default button",
       [](Form& f) {
         f.Find<Edit>("edtValue")->SetFocus();
         f.KeyPress('\r');
       },
       ModalResult::kOk},
      {"Escape takes the cancel button", [](Form& f) { f.KeyPress('\x1b'); }, ModalResult::kCancel},
  };
  for (const auto& c : cases) {
    Form* dialog = MakeDialog();
    bool visibleDuringRun = false;
    // The script answers the next modal run only. visibleDuringRun proves that the form is shown
    // and modal while the script acts, and the checks after the run prove that both are undone.
    responder_.OnNextForm([&](Form& f) {
      visibleDuringRun = f.Visible() && f.Modal();
      c.script(f);
    });
    EXPECT_EQ(dialog->ShowModal(), c.expected) << c.what;
    EXPECT_TRUE(visibleDuringRun) << c.what;
    EXPECT_FALSE(dialog->Visible()) << c.what;
    EXPECT_FALSE(dialog->Modal()) << c.what;
    // Each row gets a fresh dialog, so one row's state cannot leak into the next.
    delete dialog;
  }
  // No run went unscripted, and one run is recorded per ShowModal.
  EXPECT_EQ(responder_.UnscriptedModal(), 0);
  EXPECT_EQ(responder_.FormsRun().size(), std::size(cases));
}

TEST_F(VclModalTest, AModalFormIsShownWorkedAndClosedInOrder) {
  Form* dialog = MakeDialog();
  std::vector<std::string> events;
  dialog->onShow = [&](Form&) { events.push_back("show"); };
  dialog->onActivate = [&](Form&) { events.push_back("activate"); };
  // By the time onClose runs, the modal result is already set, and a modal form's default close
  // action is kHide.
  dialog->onClose = [&](Form& f, CloseAction& action) {
    events.push_back("close " + std::string(ButtonName(f.GetModalResult())));
    EXPECT_EQ(action, CloseAction::kHide);
  };
  dialog->onHide = [&](Form&) { events.push_back("hide"); };
  responder_.OnNextForm([&](Form& f) {
    events.push_back("run");
    EXPECT_TRUE(f.Find<Edit>("edtValue")->UserType("42"));
    f.Find<Button>("btnOK")->Click();
  });
  EXPECT_EQ(dialog->ShowModal(), ModalResult::kOk);
  // Hiding keeps the form and its controls, which is why the caller can read the typed value after
  // ShowModal returns.
  EXPECT_EQ(edit_->Text(), "42");  // the caller reads the dialog afterwards
  EXPECT_EQ(events, (std::vector<std::string>{"show", "activate", "run", "close OK", "hide"}));

  // A visible form cannot be made modal.
  dialog->Show();
  // After Show the form is visible, so ShowModal refuses it.
  EXPECT_THROW(dialog->ShowModal(), ComponentError);
  delete dialog;
}

// A kFree close only marks the form released; the destruction waits for the application's message
// loop, so ShowModal's caller can still read the form.
TEST_F(VclModalTest, ModalFormsThatChooseFreeAreReleasedAfterTheRun) {
  Form* dialog = MakeDialog();
  bool destroyed = false;
  dialog->onClose = [](Form&, CloseAction& action) { action = CloseAction::kFree; };
  dialog->onDestroy = [&](Form&) { destroyed = true; };
  responder_.OnNextForm([](Form& f) { f.Find<Button>("btnOK")->Click(); });
  EXPECT_EQ(dialog->ShowModal(), ModalResult::kOk);
  EXPECT_TRUE(dialog->Released());
  EXPECT_FALSE(destroyed);  // not while the caller may still read it
  app_.ProcessMessages();
  EXPECT_TRUE(destroyed);
  // After the loop has run, the freed form is gone from its owner's list, so the test must not
  // delete it.
  EXPECT_EQ(app_.FindComponent("frmDialog"), nullptr);
}

// Closing from onShow ends the modal run as Cancel before the responder is asked, so no run is
// recorded.
TEST_F(VclModalTest, AShowHandlerThatClosesTheFormSkipsTheRun) {
  Form* screen = Make<Form>(&app_, nullptr, "frmNoAccess");
  screen->onShow = [](Form& f) { f.Close(); };
  EXPECT_EQ(screen->ShowModal(), ModalResult::kCancel);
  EXPECT_TRUE(responder_.FormsRun().empty());
  delete screen;
}

// A program's application object: its binary's slots answer the modal things of every form it
// owns, whichever binary runs the form's code.
class HostApplication : public Application {
 public:
  // Each modal run ends as Retry without asking any responder, which lets the test tell the host's
  // slot from the ScriptedResponder's.
  void RunModalForm(Form& form) override {
    runs.push_back(form.Name());
    form.SetModalResult(ModalResult::kRetry);
  }
  bool RunSaveDialog(SaveDialog& dialog) override {
    dialog.SetFileName("/host/choice.csv");
    return true;
  }
  void ShowPreview(const PreviewRequest& request) override { previews.push_back(request.title); }
  // 100 pixels per byte, so any result from this measurer stands out from the default widths.
  int MeasureText(const Font&, std::string_view text) override {
    return 100 * static_cast<int>(text.size());
  }
  std::vector<std::string> runs, previews;
};

// A form owned by a HostApplication sends its modal run, save dialog, text measure and preview to
// the host's overrides, even though a ScriptedResponder holds this binary's slot.
TEST(VclApplicationTest, ModalThingsGoThroughTheOwningApplication) {
  ScriptedResponder responder;  // this binary's slot
  HostApplication host;
  auto* form = Make<Form>(&host, nullptr, "frmsysLogDetail");
  auto* save = Make<SaveDialog>(form, nullptr, "dlgSave");
  auto* edit = Make<Edit>(form, form, "edt");
  auto* print = Make<PrintDBGrid>(form, nullptr, "PDBGMain");
  print->SetTitle("log");
  EXPECT_EQ(form->ShowModal(), ModalResult::kRetry);
  EXPECT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName(), "/host/choice.csv");
  // One byte at 100 pixels each comes from the host's measurer.
  EXPECT_EQ(edit->MeasureText("H"), 100);
  print->Preview();
  EXPECT_EQ(host.runs, std::vector<std::string>{"frmsysLogDetail"});
  EXPECT_EQ(host.previews, std::vector<std::string>{"log"});
  // The responder saw none of the host-owned calls.
  EXPECT_TRUE(responder.FormsRun().empty());
  EXPECT_TRUE(responder.Previews().empty());
  EXPECT_EQ(responder.UnscriptedModal(), 0);
  EXPECT_EQ(PrinterFor(print), nullptr);

  // Without an application: this binary's slots.
  Form orphan;
  orphan.SetName("orphan");
  auto* orphanEdit = Make<Edit>(&orphan, &orphan, "edt");
  // With no owner the run goes to the ScriptedResponder, which has no script and answers Cancel,
  // recording the form's name; the measure falls back to the default width of "H" seen above.
  EXPECT_EQ(orphan.ShowModal(), ModalResult::kCancel);
  EXPECT_EQ(responder.FormsRun(), std::vector<std::string>{"orphan"});
  EXPECT_EQ(orphanEdit->MeasureText("H"), 6);
}

// ---- closing and release

TEST(VclCloseTest, CloseActionsDecideWhatHappens) {
  const struct {
    CloseAction action;
    bool visibleAfter;
    bool released;
  } cases[] = {
      {CloseAction::kNone, true, false},
      {CloseAction::kHide, false, false},
      {CloseAction::kMinimize, false, false},
      {CloseAction::kFree, false, true},
  };
  for (const auto& c : cases) {
    // Application is destroyed at the end of each iteration, so each row has its own application.
    int destroyed = 0;  // outlives the application, whose end may destroy the form
    Application app;
    auto* form = Make<Form>(&app, nullptr, "frm");
    form->onDestroy = [&](Form&) { ++destroyed; };
    form->onClose = [&](Form&, CloseAction& action) { action = c.action; };
    form->Show();
    // Show makes the form active. After Close it stays active only if it stayed visible, which
    // only kNone does.
    EXPECT_TRUE(form->Active());
    form->Close();
    EXPECT_EQ(form->Visible(), c.visibleAfter);
    EXPECT_EQ(form->Released(), c.released);
    EXPECT_EQ(form->Active(), c.visibleAfter);
    // Only kFree leads to destruction, and only once the loop has run; then the form also leaves
    // the application's list.
    app.ProcessMessages();
    EXPECT_EQ(destroyed, c.released ? 1 : 0);
    EXPECT_EQ(app.FindComponent("frm") == nullptr, c.released);
  }
}

// The close handler both hands the form's tag to a host callback and asks for kFree; the callback
// runs at once, the destruction only in the loop.
TEST(VclCloseTest, FreeOnCloseCallsBackWithTheTagAndFreesLater) {
  Application app;
  std::vector<std::string> calls;
  // The host's close callback and the form's own close action, as a screen wires them.
  auto hostCallback = [&](std::intptr_t tag) {
    calls.push_back("callback " + std::to_string(tag));
  };
  auto* form = Make<Form>(&app, nullptr, "frmsysLogQuery");
  form->SetTag(17);
  auto* close = Make<Action>(form, nullptr, "actClose");
  // The action captures the form pointer, so Execute closes the form from inside one of the form's
  // own components.
  close->onExecute = [form](Action&) { form->Close(); };
  form->onClose = [&](Form& f, CloseAction& action) {
    action = CloseAction::kFree;
    hostCallback(f.Tag());
  };
  form->onDestroy = [&](Form&) { calls.push_back("destroyed"); };
  form->Show();

  // The close action runs inside the form; the form survives until the loop frees it.
  EXPECT_TRUE(close->Execute());
  EXPECT_EQ(calls, std::vector<std::string>{"callback 17"});
  // The action is owned by the form and is still alive after the close, because the release has
  // not yet been carried out.
  EXPECT_EQ(close->Name(), "actClose");
  form->Close();  // a second close of a released form does nothing
  EXPECT_EQ(calls.size(), 1u);
  // Only the loop carries out the release, which adds "destroyed" after the callback.
  app.ProcessMessages();
  EXPECT_EQ(calls, (std::vector<std::string>{"callback 17", "destroyed"}));
}

// A released form that has no application is freed by FreeReleasedForms instead of a message loop.
TEST(VclCloseTest, ReleasedFormsWithoutApplicationAndDestroyedEarly) {
  auto* orphan = new Form();
  bool destroyed = false;
  orphan->onDestroy = [&](Form&) { destroyed = true; };
  orphan->Release();
  EXPECT_FALSE(destroyed);
  FreeReleasedForms();
  EXPECT_TRUE(destroyed);

  // A released form whose owner goes first leaves the queue with it.
  Application app;
  // The child is owned by the owner form, which is owned by the application. Destroying the owner
  // destroys the child and must also take it out of the release queue.
  auto owner = std::make_unique<Form>(&app);
  auto* child = new Form(owner.get());
  child->Release();
  owner.reset();
  EXPECT_TRUE(app.ReleaseQueue().empty());
  app.ProcessMessages();  // must not touch the destroyed child
}

// ---- focus, tab order and keys

class VclKeyTest : public ::testing::Test {
 protected:
  // The form is made visible so that its controls can show and take the focus. The group box holds
  // the combo, speed button and edit; the other controls sit on the form. Creation order sets the
  // first tab order.
  void SetUp() override {
    form_.SetVisible(true);
    bar_ = Make<GroupBox>(&form_, &form_, "GBwhere");
    combo_ = Make<ComboBox>(&form_, bar_, "Cmbsearch");
    speed_ = Make<SpeedButton>(&form_, bar_, "SpeedButton1");
    edit_ = Make<Edit>(&form_, bar_, "Edtsearch");
    memo_ = Make<Memo>(&form_, &form_, "memError");
    grid_ = Make<DBGrid>(&form_, &form_, "dgrdsearch");
    rich_ = Make<RichEdit>(&form_, &form_, "reText");
    check_ = Make<CheckBox>(&form_, &form_, "chkA");
  }

  Form form_;
  GroupBox* bar_ = nullptr;
  ComboBox* combo_ = nullptr;
  SpeedButton* speed_ = nullptr;
  Edit* edit_ = nullptr;
  Memo* memo_ = nullptr;
  DBGrid* grid_ = nullptr;
  RichEdit* rich_ = nullptr;
  CheckBox* check_ = nullptr;
};

// The list walks a parent and then its children, in creation order. SelectNext skips what cannot
// take the focus: the group box, the speed button, and hidden, disabled or non-tab-stop controls.
// It wraps at both ends, and with no starting control it takes the first focusable one.
TEST_F(VclKeyTest, TabOrderFollowsParentsAndSkipsWhatCannotTakeTheFocus) {
  const std::vector<Control*> order = {bar_, combo_, speed_, edit_, memo_, grid_, rich_, check_};
  EXPECT_EQ(form_.TabOrderList(), order);
  const struct {
    Control* from;
    bool forward;
    std::function<void()> setUp;
    Control* expected;
  } cases[] = {
      {combo_, true, [] {}, edit_},  // the speed button never takes the focus
      {edit_, true, [] {}, memo_},
      {check_, true, [] {}, combo_},  // wraps around
      {combo_, false, [] {}, check_},
      {nullptr, true, [] {}, combo_},
      {edit_, true, [&] { memo_->SetVisible(false); }, grid_},
      {edit_, true, [&] { memo_->SetEnabled(false); }, grid_},
      {edit_, true, [&] { memo_->SetTabStop(false); }, grid_},
      {check_, true, [&] { bar_->SetEnabled(false); }, memo_},
      {edit_, true, [&] { edit_->SetTabOrder(0); }, combo_},
  };
  // Every row first restores the memo and the group box, so only the row's own setUp changes the
  // walk. The edit's tab order change in the last row is not undone; the checks after the loop
  // rely on that.
  for (const auto& c : cases) {
    memo_->SetVisible(true);
    memo_->SetEnabled(true);
    memo_->SetTabStop(true);
    bar_->SetEnabled(true);
    c.setUp();
    if (c.from != nullptr) {
      form_.SetActiveControl(c.from);
    } else {
      form_.SetActiveControl(nullptr);
    }
    // SelectNext also makes the chosen control the active one.
    EXPECT_EQ(form_.SelectNext(c.from, c.forward, true), c.expected);
    EXPECT_EQ(form_.ActiveControl(), c.expected);
  }
  // The tab order moved the edit first within its group box.
  EXPECT_EQ(edit_->TabOrder(), 0);
  EXPECT_EQ(combo_->TabOrder(), 1);
}

// MoveFocusOnEnter consumes Enter and moves to the next control in tab order, wrapping from the
// check box to the combo. In the memo, grid and rich edit, Enter stays with the control; other
// keys pass untouched.
TEST_F(VclKeyTest, EnterMovesOnExceptInControlsThatTakeReturns) {
  // The screens' key handler: the Enter rule with key preview on.
  form_.SetKeyPreview(true);
  form_.onKeyPress = [&](Control&, char& key) { MoveFocusOnEnter(form_, key); };
  const struct {
    Control* active;
    char key;
    Control* after;
    char left;  // the key left for the control
  } cases[] = {
      {combo_, '\r', edit_, 0},   {edit_, '\r', memo_, 0},    {check_, '\r', combo_, 0},
      {memo_, '\r', memo_, '\r'}, {grid_, '\r', grid_, '\r'}, {rich_, '\r', rich_, '\r'},
      {edit_, 'a', edit_, 'a'},
  };
  for (const auto& c : cases) {
    form_.SetActiveControl(c.active);
    char seen = 0;
    // The control's handler records what reaches it; seen stays 0 when the form's handler consumed
    // the key, because the control's handler was never called.
    c.active->onKeyPress = [&](Control&, char& key) { seen = key; };
    EXPECT_EQ(form_.KeyPress(c.key), c.left) << c.active->Name();
    EXPECT_EQ(form_.ActiveControl(), c.after) << c.active->Name();
    EXPECT_EQ(seen, c.left) << c.active->Name();  // a consumed key never reaches the control
    // Each control's handler is cleared so that it cannot record a later row's key.
    c.active->onKeyPress = nullptr;
  }

  // Without key preview the form's handler does not see the key.
  form_.SetKeyPreview(false);
  form_.SetActiveControl(edit_);
  // Without preview the form's handler never runs, so Enter reaches the edit unchanged and the
  // focus stays.
  EXPECT_EQ(form_.KeyPress('\r'), '\r');
  EXPECT_EQ(form_.ActiveControl(), edit_);
}

TEST_F(VclKeyTest, FocusChangesTellTheControls) {
  std::vector<std::string> events;
  edit_->onEnter = [&](Control& c) { events.push_back("enter " + c.Name()); };
  edit_->onExit = [&](Control& c) { events.push_back("exit " + c.Name()); };
  memo_->onEnter = [&](Control& c) { events.push_back("enter " + c.Name()); };
  // Moving the focus tells the old control it lost the focus before the new one is told it has it.
  edit_->SetFocus();
  memo_->SetFocus();
  EXPECT_EQ(events,
            (std::vector<std::string>{"enter Edtsearch", "exit Edtsearch", "enter memError"}));
  // Deleting the active control leaves the form with no active control rather than a dangling one.
  delete memo_;  // the active control goes: the form has none
  EXPECT_EQ(form_.ActiveControl(), nullptr);
}

// Each row is checked both ways: code to text and text back to the same code. kScNone and the
// empty text map to each other.
TEST(VclShortCutTest, TextsAndCodes) {
  const struct {
    ShortCut code;
    const char* text;
  } cases[] = {
      {static_cast<ShortCut>(kScCtrl | 'P'), "Ctrl+P"},
      {static_cast<ShortCut>(kScCtrl | 'A'), "Ctrl+A"},
      {static_cast<ShortCut>(kScShift | kScCtrl | 0x74), "Shift+Ctrl+F5"},
      {0x2E, "Del"},
      {0x70, "F1"},
      {0x7B, "F12"},
      {static_cast<ShortCut>(kScAlt | 0x0D), "Alt+Enter"},
      {kScNone, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutText(c.code), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.code) << c.text;
  }
  // Parsing ignores case. An unknown modifier, a missing key or a function key the table does not
  // know all give kScNone.
  EXPECT_EQ(TextToShortCut("ctrl+s"), static_cast<ShortCut>(kScCtrl | 'S'));
  EXPECT_EQ(TextToShortCut("Hyper+S"), kScNone);
  EXPECT_EQ(TextToShortCut("Ctrl+"), kScNone);
  EXPECT_EQ(TextToShortCut("F13"), kScNone);
}

// KeyDown runs the action whose shortcut matches, and only while the action is enabled and
// visible; it returns whether an action ran.
TEST(VclShortCutTest, KeyDownRunsTheEnabledVisibleActionOfTheShortcut) {
  Form form;
  auto* list = Make<ActionList>(&form, nullptr, "aclBase");
  int printed = 0, saved = 0;
  auto* print = Make<Action>(&form, nullptr, "actPrint");
  print->SetActionList(list);
  print->SetShortCut(TextToShortCut("Ctrl+P"));
  print->onExecute = [&](Action&) { ++printed; };
  auto* save = Make<Action>(&form, nullptr, "actSave");
  save->SetActionList(list);
  save->SetShortCut(TextToShortCut("Ctrl+S"));
  save->onExecute = [&](Action&) { ++saved; };
  const ShortCut ctrlP = TextToShortCut("Ctrl+P");
  const ShortCut ctrlS = TextToShortCut("Ctrl+S");

  EXPECT_TRUE(form.KeyDown(ctrlP));
  print->SetEnabled(false);
  EXPECT_FALSE(form.KeyDown(ctrlP));
  print->SetEnabled(true);
  print->SetVisible(false);
  EXPECT_FALSE(form.KeyDown(ctrlP));
  // onUpdate decides just before the key runs.
  save->onUpdate = [&](Action& a) { a.SetEnabled(printed > 1); };
  EXPECT_FALSE(form.KeyDown(ctrlS));
  print->SetVisible(true);
  EXPECT_TRUE(form.KeyDown(ctrlP));
  EXPECT_TRUE(form.KeyDown(ctrlS));
  // No action has Ctrl+Q, so the key is not handled.
  EXPECT_FALSE(form.KeyDown(TextToShortCut("Ctrl+Q")));
  EXPECT_EQ(printed, 2);
  EXPECT_EQ(saved, 1);
}

}  // namespace
}  // namespace vcl
