// The two roots of every screen of the module.
//
// `TfrmBase` is the common window: the host's face and toolbar settings read at creation, the
// Enter-key rule, the activation notice to the host and the four parameter hooks the host may
// call on a created screen (`SetLangCaption`, `SetWhereParam`, `SetExtWhere`, `SetWflMenu`).
//
// `TfrmBaseA` adds the action framework every data screen shares: one action list `aclBase` whose
// actions are created in a fixed order (the host and derived screens address them by that order),
// the operate state, the enabling rule (`SetActionStatus`, from state, the navigator's dataset and
// the user's rights), the master and list entities created from class ids, named extra entities
// and the hiding of columns the user may not see.
//
// Host notices. Texts for the host's main window (activation: "<Tag>|<function code>", menu
// clicks: "1:<caption>") go through one process-wide sender; the module's load installs the one
// that posts them as the host program's copy-data message (CopyDataNoticeSender). Nothing is sent
// while the session has no main window handle.
//
// Ownership: the form owns every entity it creates and frees them when it is destroyed, the
// list and extra entities before the master that they are linked to.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/entity/kv_right.h"
#include "logquery/entity/master_detail.h"
#include "logquery/host/module_records.h"
#include "platform/core/variant.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/db_controls.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/forms.h"

namespace logquery {

class TPrintFormats;

enum class TOperateStat : int { msAdd = 0, msEdit = 1, msQuery = 2, msDelete = 3 };

using HostNoticeSender = std::function<void(std::string_view mainHandle, std::string_view text)>;
// Installs the sender (empty: notices are dropped); answers the one it replaces.
HostNoticeSender SetHostNoticeSender(HostNoticeSender sender);
// Sends `text` to the host's main window when the session names one.
void SendHostNotice(std::string_view text);
// The sender of the loaded module: the host program exports its copy-data entry
// "SlSendCopyData" (window, sender window, data, size) by name, and the notice goes to the window
// number of `mainHandle` from sender 0 as the text with its terminating zero. A host without
// that export, or a handle that is not a decimal number, drops the notice.
HostNoticeSender CopyDataNoticeSender();

// The workflow condition of a workflow-menu record: the length-prefixed text at byte 46 of the
// 272-byte record. A shorter array counts as zero-filled; a length past the record is cut at
// its end.
std::string WflConditionOf(const core::Variant& record);

class TfrmBase : public vcl::Form {
 public:
  explicit TfrmBase(vcl::Component* owner);
  ~TfrmBase() override;

  TEnumLangType LanguageType = TEnumLangType::lt_Def;
  std::string ImeName;
  core::Variant sParam;
  bool IsWFLState = false;
  // The function code of the rights, duty and print-format tables; the host sets it.
  std::string FunCode;
  // Called with the form's Tag when the screen closes.
  std::function<void(std::intptr_t tag)> CloseCallback;

  bool FaceLoaded() const { return faceLoaded_; }
  bool ToolbarVisible() const { return toolbarVisible_; }
  bool ToolbarCaptions() const { return toolbarCaptions_; }
  int IconSize() const { return iconSize_; }
  // Form colour, grid footer, grid fixed area, editable columns, unused; 0 keeps the designed.
  const std::int32_t* FaceStyle() const { return faceStyle_; }
  const std::string& ExtWhere() const { return extWhere_; }
  const std::string& WflWhere() const { return wflWhere_; }

  // Key preview: Enter moves on except in memos, rich edits and grids.
  virtual void FormKeyPress(char& key);
  virtual void SetLangCaption() {}
  virtual void SetWhereParam(core::Variant& value) { (void)value; }
  virtual void SetExtWhere(const core::Variant& value) { (void)value; }
  virtual void SetWflMenu(const core::Variant& value) { (void)value; }

 protected:
  virtual void FormShow();
  virtual void FormActivate();
  // Grids of the form that take the face colours and sort marking (Tag 0).
  virtual void PrepareGrids();

  std::string extWhere_;
  std::string wflWhere_;

 private:
  void LoadFace();

  bool faceLoaded_ = false;
  bool toolbarVisible_ = true;
  bool toolbarCaptions_ = true;
  int iconSize_ = 0;
  std::int32_t faceStyle_[5] = {};
};

class TfrmBaseA : public TfrmBase {
 public:
  using EntityFactory = std::function<std::unique_ptr<TSysMasterDetail>(std::int32_t classId)>;

  explicit TfrmBaseA(vcl::Component* owner);
  ~TfrmBaseA() override;

  // ---- designed components
  vcl::ActionList* aclBase = nullptr;
  vcl::ImageList* imgBase = nullptr;
  vcl::ToolBar* tlbBase = nullptr;
  vcl::DataSource* DSMaster = nullptr;
  vcl::DataSource* DSList = nullptr;
  vcl::PopupMenu* popMain = nullptr;
  vcl::PopupMenu* PopMPrint = nullptr;
  vcl::PopupMenu* PopMPrev = nullptr;
  vcl::Action *actApply, *actAssess, *actAccount, *actConvert, *actConvertToExcel,
      *actConvertToText, *actConvertToHtml, *actConvertToOther, *actPreview, *actPrint, *actClose,
      *actAdd, *actEdit, *actDelete, *actSave, *actCancel, *actFirst, *actPrior, *actNext, *actLast,
      *actColumn, *actSort, *actQuery, *actFilt, *actFind, *actRefresh, *actRptDesign,
      *actConvertToRtf, *actConvertToCvs, *ActRefer, *ActiReference, *ActCheck, *actPrintSet,
      *actCopy, *actPaste, *actCut;

  // ---- published state
  std::string UserId, OrgCode, DepID;
  std::unique_ptr<TKvRight> Right;
  std::int32_t SearchMasterID = 7;
  std::int32_t SearchListID = 8;
  std::int32_t TableMasterType = 1;
  std::int32_t TableListType = 2;
  bool AutoRank = true;
  bool IsAutoSearch = true;
  bool IsRight = true;
  std::string OperateType = "0";
  // The grid whose selected rows a bill format prints (print_formats.h).
  vcl::DBGrid* PrnSelectDBGridEh = nullptr;

  int helpid() const { return helpid_; }
  void Sethelpid(int v);
  const std::string& frmcaption() const { return frmcaption_; }
  void Setfrmcaption(std::string_view v);
  std::int32_t TableMasterID() const { return tableMasterId_; }
  void SetTableMasterID(std::int32_t id);
  std::int32_t TableListID() const { return tableListId_; }
  void SetTableListID(std::int32_t id);
  const std::string& MasterKey() const { return masterKey_; }
  void SetMasterKey(std::string_view v);
  const std::string& DetailKey() const { return detailKey_; }
  void SetDetailKey(std::string_view v);
  TOperateStat OperateStat() const { return operateStat_; }
  void SetOperateStat(TOperateStat state);

  // Printing through the stored formats of the screen: its print tables (the master as
  // "MainCds" from the first show on), the formats entity and the print popups' items.
  TPrintFormats& PrintFormats() const { return *printFormats_; }

  TSysMasterDetail* MasterEntity() const { return master_.get(); }
  TSysMasterDetail* ListEntity() const { return list_.get(); }
  // Derived screens substitute a subclass of the entity class here before setting the ids.
  EntityFactory EntityClass;

  // ---- operations for derived screens and the host
  bool DoAddCDSToList(std::int32_t tableId, std::string_view masterKey, std::string_view detailKey,
                      std::string_view name);
  TSysMasterDetail* GetCDSList(std::string_view name) const;
  void DoAddDBGridToList(vcl::DBGrid* grid) { grids_.push_back(grid); }
  const std::vector<vcl::DBGrid*>& Grids() const { return grids_; }
  static std::string ReplaceWhere(TSysClassEntity* entity, std::string_view templateText);
  void uSetNavigator(vcl::DataSource* source);
  vcl::DataSource* Navigator() const { return navigator_; }
  // Hides the columns of `entity` listed for its class in the host's "ColRight" dataset.
  void SetColumnRight(TSysClassEntity* entity);
  // Re-queries the list and extra entities for the master's current record.
  void RefreshDetails();
  // Sends "1:" and the caption up to its first "-" to the host.
  virtual void HostMenuClick(vcl::MenuItem& item);

  // ---- host hooks
  void SetLangCaption() override;
  void SetWhereParam(core::Variant& value) override;
  void SetExtWhere(const core::Variant& value) override;
  void SetWflMenu(const core::Variant& value) override;

  // ---- action handlers, in action order
  virtual void actApplyExecute() {}
  virtual void actAssessExecute() {}
  virtual void actAccountExecute() {}
  virtual void actConvertExecute() {}
  virtual void actConvertToExcelExecute() {}
  virtual void actConvertToTextExecute() {}
  virtual void actConvertToHtmlExecute() {}
  virtual void actConvertToOtherExecute() {}
  virtual void actPreviewExecute() {}
  virtual void actPrintExecute() {}
  virtual void actCloseExecute() { Close(); }
  virtual void actAddExecute() { SetOperateStat(TOperateStat::msAdd); }
  virtual void actEditExecute() { SetOperateStat(TOperateStat::msEdit); }
  virtual void actDeleteExecute() {}
  virtual void actSaveExecute() { SetOperateStat(TOperateStat::msQuery); }
  virtual void actCancelExecute() { SetOperateStat(TOperateStat::msQuery); }
  virtual void actFirstExecute();
  virtual void actPriorExecute();
  virtual void actNextExecute();
  virtual void actLastExecute();
  virtual void actColumnExecute() {}
  virtual void actSortExecute() {}
  virtual void actQueryExecute() {}
  virtual void actFiltExecute() {}
  virtual void actFindExecute() {}
  virtual void actRefreshExecute() { SetOperateStat(TOperateStat::msQuery); }
  virtual void actRptDesignExecute() {}
  virtual void actConvertToRtfExecute() {}
  virtual void actConvertToCvsExecute() {}
  virtual void ActReferExecute() {}
  virtual void ActiReferenceExecute() {}
  virtual void ActCheckExecute() {}
  // The print-format settings over the screen's print tables, then the print menus again.
  virtual void actPrintSetExecute();
  virtual void SetActionStatus();
  virtual void DoAfterActionStatus() {}
  virtual void DoBeforeListRefresh() {}
  virtual void DoAfterListRefresh() {}
  virtual void DoMasterAfterScroll();
  virtual void DoWflFilter(TSysClassEntity* entity);
  // The first items of the print and preview popups; nothing here (the query screens print the
  // grid).
  virtual void DoDefaultPrint() {}
  virtual void DoDefaultPreview() {}
  // Rebuilds the print popups from the screen's enabled formats.
  virtual void LoadPrnFormatMenu();
  // After printing: every open detail of the printed entity is re-queried (a plain dataset
  // has none).
  virtual void RefreshPrnTables(dataset::ClientDataSet& rows);

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<TSysMasterDetail> NewEntity(std::int32_t classId);
  void PassKeys();
  void RequeryDetail(TSysMasterDetail* detail);
  void ReadOperateType();
  void LoadIcons();

  int helpid_ = 0;
  std::string frmcaption_;
  std::int32_t tableMasterId_ = -1;
  std::int32_t tableListId_ = -1;
  std::string masterKey_, detailKey_;
  TOperateStat operateStat_ = TOperateStat::msQuery;
  std::unique_ptr<TSysMasterDetail> master_;
  std::unique_ptr<TSysMasterDetail> list_;
  std::vector<std::unique_ptr<TSysMasterDetail>> extras_;
  std::vector<std::string> extraNames_;
  std::vector<vcl::DBGrid*> grids_;
  std::unique_ptr<TPrintFormats> printFormats_;
  vcl::DataSource* navigator_ = nullptr;
  dataset::DataSetEvents::Handler keptAfterScroll_;
};

}  // namespace logquery
