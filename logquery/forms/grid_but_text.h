// The long-text editor behind the ellipsis of long-text grid columns: `TfrmGridButText` edits a
// content stream (the caller's bytes) in a memo and says whether it changed the content.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <string>

#include "logquery/forms/frm_base.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TfrmGridButText : public TfrmBase {
 public:
  // `content` is the caller's stream; it is replaced only when "确定" is pressed on a writable
  // editor.
  TfrmGridButText(vcl::Component* owner, std::string& content, bool readOnly);
  ~TfrmGridButText() override;

  vcl::Memo* Membase = nullptr;
  vcl::Button* BtnOk = nullptr;
  vcl::Button* Btn = nullptr;

  bool Changed() const { return changed_; }
  void BtnOkClick();
  void BtnClick();

 protected:
  void FormShow() override;

 private:
  std::string& content_;
  bool readOnly_;
  bool changed_ = false;
};

// Shows the editor modally over `content`; `*changed` tells whether the content was replaced.
void EditLongText(std::string& content, bool* changed, bool readOnly);

}  // namespace logquery
