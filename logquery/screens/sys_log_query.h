// TfrmsysBaseB: the query screen with condition bar, with its tree and editing actions hidden.
//
// TfrmsysLogQuery ("系统日志查询"): the server's log entries (class 1017) of one kind at a time,
// system log ("E") or operation log ("P"), for one user or all users and a time range, newest
// first. The user list follows the administrator rule: a member of group "00" sees "全部" and
// every active user, anyone else only himself. Both times start on the server's date. A double
// click or "查看" shows the current entry in the detail dialog; "清除" clears a kind and a date
// range on the server, never entries of the last 30 days (the server refuses them as well), and
// records the clearing in the operation log.
//
// Switching the kind empties the grid until the next refresh. A start text greater than the end
// text stops the search with a warning. The grid is not refreshed after a clearing.
//
// Contract: user-interface thread only; the module must be loaded. The dialogs are owned by the
// screen for their one modal showing, so that they reach the responder of the host's application.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logquery/forms/frm_base_aac.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TfrmsysBaseB : public TfrmBaseAAC {
 public:
  explicit TfrmsysBaseB(vcl::Component* owner) : TfrmBaseAAC(owner) {}

 protected:
  void FormShow() override;
};

class TfrmsysLogQuery : public TfrmsysBaseB {
 public:
  static constexpr std::int32_t kLogClass = 1017;
  static constexpr std::int32_t kUserClass = 2002;
  static constexpr std::int32_t kGroupClass = 2005;

  explicit TfrmsysLogQuery(vcl::Component* owner);
  ~TfrmsysLogQuery() override;

  // ---- designed components of the condition bar
  vcl::Label* lblUser = nullptr;
  vcl::ComboBox* dcmbUserCode = nullptr;
  vcl::GroupBox* LogType = nullptr;
  vcl::RadioButton* rdoSystem = nullptr;
  vcl::RadioButton* rdoOperate = nullptr;
  vcl::Label* lblBeginDate = nullptr;
  vcl::DateTimePicker* dtpBgnDate = nullptr;
  vcl::Label* lblEndDate = nullptr;
  vcl::DateTimePicker* dtpEndDate = nullptr;
  vcl::Action* actClear = nullptr;
  vcl::Action* actBrower = nullptr;

  // "E" or "P": the kind the next search asks for.
  const std::string& CurrentLogType() const { return logType_; }

  // ---- published handlers
  virtual void rdoSystemClick();
  virtual void rdoOperateClick();
  virtual void actClearExecute();
  virtual void actBrowerExecute();
  virtual void dgrdsearchDblClick();
  void actRefreshExecute() override;
  void DoAfterActionStatus() override;

 protected:
  void FormShow() override;

 private:
  void FormCreate();
  void LoadUserList();
  void ShowDetail();
  void SwitchLogType(const char* type);

  std::string logType_ = "E";
};

}  // namespace logquery
