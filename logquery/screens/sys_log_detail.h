// TfrmsysLogDetail: one log entry field by field, in read-only controls over the log query's
// dataset, with buttons that step to the previous and next entry. The dataset is borrowed (the
// query screen owns it), never edited, and the query's grid follows the steps because it shows
// the same dataset.
//
// TfrmsysClearLogs: asks which kind of log (system or operation) and which date range to clear.
// Both dates start on the server's date; the caller reads the radio buttons and the two date texts
// after a modal OK and does the checks and the clearing itself.
//
// Both dialogs are created for one modal showing and freed right after it.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <string>

#include "logquery/forms/frm_base.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TfrmsysLogDetail : public TfrmBase {
 public:
  explicit TfrmsysLogDetail(vcl::Component* owner);
  ~TfrmsysLogDetail() override;

  vcl::DataSource* dssysLog = nullptr;
  vcl::DBEdit *edtLogTime, *edtLogType, *edtOrgCode, *edtOrgName, *edtUserCode, *edtUserName,
      *edtComputer, *edtLoginPos, *edtLogPosition;
  vcl::DBMemo* memLogContent = nullptr;
  vcl::Button *btnPrior, *btnNext, *btnOK, *btnCancel;

  // The dataset to show (borrowed); bound when the dialog is shown.
  void SetLogDataSet(dataset::ClientDataSet* dataSet) { logDataSet_ = dataSet; }
  dataset::ClientDataSet* LogDataSet() const { return logDataSet_; }

  virtual void btnPriorClick();
  virtual void btnNextClick();

 protected:
  void FormShow() override;

 private:
  dataset::ClientDataSet* logDataSet_ = nullptr;
};

class TfrmsysClearLogs : public TfrmBase {
 public:
  explicit TfrmsysClearLogs(vcl::Component* owner);
  ~TfrmsysClearLogs() override;

  vcl::GroupBox* gbLogType = nullptr;
  vcl::RadioButton* rdoSystem = nullptr;
  vcl::RadioButton* rdoOperate = nullptr;
  vcl::GroupBox* gbDateRange = nullptr;
  vcl::DateTimePicker* dtpBgnDate = nullptr;
  vcl::DateTimePicker* dtpEndDate = nullptr;
  vcl::BitBtn* bbtnOk = nullptr;
  vcl::BitBtn* bbtnCancel = nullptr;

 protected:
  // Only its own show runs: no face settings, captions or grids of the base, and no activation
  // notice, since the dialog has a layout of its own.
  void FormShow() override;
  void FormActivate() override {}
};

}  // namespace logquery
