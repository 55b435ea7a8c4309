// TfrmsysNetLogQuery: the viewer of KvNetErr.Log, the local file of operation-log entries that the
// application server refused (logquery/host/net_error_log.h writes it). The file is read once,
// when the screen is created; a file written afterwards is seen only by a screen opened later.
// The screen changes the memo's font, prints the lines through the printer of the application
// that owns it, and clears the file, which leaves an empty file behind (never none, so that the
// writer keeps appending to the same place).
//
// The screen is a query screen without master entity: only the rights, the tool bar, the captions
// and the close callback of the framework take part.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <string>

#include "logquery/forms/frm_base_aa.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TfrmsysNetLogQuery : public TfrmBaseAA {
 public:
  // The file is KvNetErr.Log in the folder of the program of the module's application object.
  explicit TfrmsysNetLogQuery(vcl::Component* owner);
  // The same screen on another file (a host that keeps the file elsewhere, tests).
  TfrmsysNetLogQuery(vcl::Component* owner, std::string logPath);
  ~TfrmsysNetLogQuery() override;

  vcl::Panel* pnlError = nullptr;
  vcl::Memo* memError = nullptr;
  vcl::Action* actFont = nullptr;
  vcl::Action* actClear = nullptr;
  vcl::FontDialog* ftdlgNet = nullptr;
  vcl::PrintDialog* pdlgNet = nullptr;

  const std::string& LogPath() const { return logPath_; }

  virtual void actFontExecute();
  virtual void actClearExecute();
  void actPrintExecute() override;
  void DoAfterActionStatus() override;

 private:
  void FormCreate();
  void LoadLog();

  std::string logPath_;
};

// The log file's path for a program: its folder, then "KvNetErr.Log".
std::string NetLogPathFor(const std::string& exeName);

}  // namespace logquery
