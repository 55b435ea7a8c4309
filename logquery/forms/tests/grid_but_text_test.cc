// The long-text editor: what confirming, cancelling and a read-only editor do to the content
// and to the changed flag.
#include "logquery/forms/grid_but_text.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/client/host_share_setup.h"
#include "logquery/forms/frm_base_aa.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"

namespace {

// Converts a UTF-8 literal to host code-page text for the editor's memo.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

class LongTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    logquery::ModuleLoad();
  }
  void TearDown() override {
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  vcl::ScriptedResponder boxes_;
};

// The editor always receives the text as set, with CRLF, and it is not marked changed on opening.
// The edit uses "\n", yet a confirmed content comes back with "\r\n". In a read-only editor, OK
// changes neither the content nor the flag, and neither does cancelling.
TEST_F(LongTextTest, ConfirmStoresTheEditedTextAndCancelOrReadOnlyChangeNothing) {
  struct Case {
    bool readOnly;
    bool confirm;
    bool changed;
    std::string after;
  } cases[] = {
      {false, true, true, "第一行\r\nline two"},
      {false, false, false, "old\r\ntext"},
      {true, true, false, "old\r\ntext"},
  };
  for (const Case& c : cases) {
    std::string content = "old\r\ntext";
    boxes_.OnNextForm([&](vcl::Form& f) {
      auto& editor = dynamic_cast<logquery::TfrmGridButText&>(f);
      EXPECT_EQ(editor.Membase->Text(), "old\r\ntext");
      EXPECT_EQ(editor.Membase->ReadOnly(), c.readOnly);
      EXPECT_FALSE(editor.Changed());
      editor.Membase->SetText(Host("第一行") + "\nline two");
      if (c.confirm) {
        editor.BtnOkClick();
      } else {
        editor.BtnClick();
      }
    });
    // Starting the flag opposite to the expectation proves that EditLongText writes it in every
    // case.
    bool changed = !c.changed;
    logquery::EditLongText(content, &changed, c.readOnly);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(core::HostToUtf8(content), c.after);
  }
}

// The query form's long-text ellipsis goes through this editor: its answer is the editor's
// changed flag, and the text comes back edited.
TEST_F(LongTextTest, QueryFormLongTextButtonOpensTheEditor) {
  // EditLongTextOf answers true only when the editor is not read-only, and only then does the text
  // become "new". shown proves the editor opens once per call.
  logquery::TfrmBaseAA form(nullptr);
  for (const bool readOnly : {false, true}) {
    int shown = 0;
    boxes_.OnNextForm([&](vcl::Form& f) {
      auto& editor = dynamic_cast<logquery::TfrmGridButText&>(f);
      ++shown;
      EXPECT_EQ(editor.Membase->ReadOnly(), readOnly);
      editor.Membase->SetText("new");
      editor.BtnOkClick();
    });
    std::string text = "old";
    EXPECT_EQ(form.EditLongTextOf(&text, readOnly), !readOnly);
    EXPECT_EQ(shown, 1) << "the editor was shown";
    EXPECT_EQ(text, readOnly ? "old" : "new");
  }
}

}  // namespace
