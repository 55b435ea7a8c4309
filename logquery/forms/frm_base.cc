/*
 * Provides the base screens. TfrmBase loads the host's face settings (language, tool bar bits,
 * icon size, colours) at construction, applies them when shown, and sends activation notices to
 * the host window through a replaceable sender. TfrmBaseA adds a fixed set of actions, menus and a
 * tool bar, and owns a master entity, an optional list entity and named extra entities, each wired
 * as a detail of the master and fed to DSMaster or DSList. SetActionStatus recomputes which
 * actions are enabled from the operate state, the optional rights object and the navigated data
 * set's position. The master's own afterScroll handler is saved and chained, then restored when
 * the master is replaced or the screen goes away.
 */
#include "logquery/forms/frm_base.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "hosts/client/host_share.h"
#include "logquery/forms/print_formats.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/vcl/std_controls.h"

namespace logquery {
namespace {

// Process-wide sender, empty until one is installed; while empty, SendHostNotice drops every
// notice.
HostNoticeSender& Sender() {
  static HostNoticeSender sender;
  return sender;
}

// A workflow record is read as 272 bytes; the condition is a length-prefixed string whose length
// byte sits at offset 46.
constexpr std::size_t kWflRecordSize = 272;
constexpr std::size_t kWflConditionOffset = 46;

// Strips bytes up to and including the space, so control characters go too; bytes of 0x80 and
// above are kept.
std::string TrimText(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace

// Returns the previous sender so that a caller (a test, say) can put it back afterwards.
HostNoticeSender SetHostNoticeSender(HostNoticeSender sender) {
  return std::exchange(Sender(), std::move(sender));
}

void SendHostNotice(std::string_view text) {
  const std::string handle = GetMainHandle();
  // Without a main window handle or a sender the notice is dropped silently.
  if (handle.empty() || !Sender()) return;
  Sender()(handle, text);
}

// The main handle is expected as decimal text; a handle that does not parse, or a missing export,
// drops the notice.
HostNoticeSender CopyDataNoticeSender() {
  return [](std::string_view mainHandle, std::string_view text) {
    using CopyData = bool (*)(std::intptr_t, std::intptr_t, const void*, std::size_t);
    // Looked up at every notice: the module may be loaded into a program without the export
    // (a test or a tool), and the host's symbol is global to the process.
    auto send = reinterpret_cast<CopyData>(dlsym(RTLD_DEFAULT, "SlSendCopyData"));
    std::int64_t window = 0;
    if (send == nullptr || !core::ParseDecimal(mainHandle, &window)) return;
    // The text is copied so it can be passed with its terminating zero byte, hence the size + 1.
    const std::string data(text);
    (void)send(static_cast<std::intptr_t>(window), 0, data.c_str(), data.size() + 1);
  };
}

std::string WflConditionOf(const core::Variant& record) {
  if (!record.IsByteArray()) return {};
  // Zero-filled, so a record shorter than 272 bytes reads zeros past its end; one shorter than 47
  // bytes gives an empty condition.
  std::uint8_t bytes[kWflRecordSize] = {};
  auto span = record.Bytes();
  std::copy_n(span.begin(), std::min(span.size(), kWflRecordSize), bytes);
  std::size_t length = bytes[kWflConditionOffset];
  // Caps the length at 225, the bytes left after the length byte, so a length byte of 255 cannot
  // read past the buffer.
  length = std::min(length, kWflRecordSize - kWflConditionOffset - 1);
  return std::string(reinterpret_cast<const char*>(bytes + kWflConditionOffset + 1), length);
}

// ---------------------------------------------------------------------------------------------
// TfrmBase

TfrmBase::TfrmBase(vcl::Component* owner) : vcl::Form(owner) {
  SetKeyPreview(true);
  // sParam starts, and is reset at every showing, as an empty string rather than null.
  sParam = core::Variant(std::string());
  onKeyPress = [this](vcl::Control&, char& key) { FormKeyPress(key); };
  onShow = [this](vcl::Form&) { FormShow(); };
  onActivate = [this](vcl::Form&) { FormActivate(); };
  // Face settings are read once, at construction; FormShow only applies them.
  LoadFace();
}

TfrmBase::~TfrmBase() = default;

void TfrmBase::LoadFace() {
  // A host that has not set its style yet must not keep a screen from opening.
  try {
    const std::int32_t lang = ::GetLanguageType();
    // Host values 0 to 3 map onto the language enumeration; anything else falls back to lt_Def.
    LanguageType =
        (lang >= 0 && lang <= 3) ? static_cast<TEnumLangType>(lang) : TEnumLangType::lt_Def;
    std::int32_t toolbar = 0;
    std::int32_t icon = 0;
    ::GetPubButtonType(&toolbar, &icon);
    // The pair's first value: bit 0 hides the tool bars, bit 1 hides their captions.
    toolbarVisible_ = (toolbar & 1) == 0;
    toolbarCaptions_ = (toolbar & 2) == 0;
    iconSize_ = icon;
    ::GetPubFaceStyle(faceStyle_);
    IsWFLState = false;
    wflWhere_.clear();
    faceLoaded_ = true;
  } catch (...) {
    // Each member already assigned keeps its value; faceLoaded_ records that the settings are
    // incomplete.
    faceLoaded_ = false;
  }
}

void TfrmBase::FormKeyPress(char& key) { vcl::MoveFocusOnEnter(*this, key); }

void TfrmBase::FormShow() {
  SetLangCaption();
  // A zero colour in any face style slot means keep the control's own colour.
  if (faceStyle_[0] != 0) SetColor(faceStyle_[0]);
  sParam = core::Variant(std::string());
  PrepareGrids();
}

void TfrmBase::PrepareGrids() {
  for (vcl::DBGrid* grid : ComponentsOf<vcl::DBGrid>()) {
    // A grid with a non-zero Tag is left as designed.
    if (grid->Tag() != 0) continue;
    grid->SetAutoSortMarking(true);
    grid->SetMultiSortMarking(true);
    grid->SetFlat(true);
    if (faceStyle_[2] != 0) grid->SetFixedColor(faceStyle_[2]);
    if (faceStyle_[1] != 0) grid->SetFooterColor(faceStyle_[1]);
    for (int i = 0; i < grid->ColumnCount(); ++i) grid->Columns(i).SetTitleButton(true);
  }
}

// Tells the host which screen became active as "<Tag>|<FunCode>".
void TfrmBase::FormActivate() { SendHostNotice(std::to_string(Tag()) + "|" + FunCode); }

// ---------------------------------------------------------------------------------------------
// TfrmBaseA

namespace {

// One table row per action: the member it is stored in, its component name, UTF-8 caption,
// category, shortcut, tag and execute handler.
struct ActionDef {
  vcl::Action* TfrmBaseA::*slot;
  const char* name;
  const char* caption;  // UTF-8
  const char* category;
  vcl::ShortCut shortCut;
  // A non-zero tag makes the action enabled at creation; FormShow later disables every action
  // whose tag is 0.
  int tag;
  void (TfrmBaseA::*handler)();
};

using A = TfrmBaseA;
constexpr vcl::ShortCut kCtrl = vcl::kScCtrl;

// Creation order is the order the host and derived screens rely on.
const ActionDef kActions[] = {
    {&A::actApply, "actApply", "申请", "Assess", 0, 0, &A::actApplyExecute},
    {&A::actAssess, "actAssess", "审批", "Assess", 0, 0, &A::actAssessExecute},
    {&A::actAccount, "actAccount", "入账", "Assess", 0, 0, &A::actAccountExecute},
    {&A::actConvert, "actConvert", "数据格式转化", "File", 0, 1, &A::actConvertExecute},
    {&A::actConvertToExcel, "actConvertToExcel", "Excel文件格式", "File", 0, 0,
     &A::actConvertToExcelExecute},
    {&A::actConvertToText, "actConvertToText", "文本格式", "File", 0, 0,
     &A::actConvertToTextExecute},
    {&A::actConvertToHtml, "actConvertToHtml", "HTML格式", "File", 0, 0,
     &A::actConvertToHtmlExecute},
    {&A::actConvertToOther, "actConvertToOther", "其它格式", "File", 0, 0,
     &A::actConvertToOtherExecute},
    {&A::actPreview, "actPreview", "预览", "File", 0, 0, &A::actPreviewExecute},
    {&A::actPrint, "actPrint", "打印", "File", kCtrl | 'P', 0, &A::actPrintExecute},
    {&A::actClose, "actClose", "关闭", "File", 0, 1, &A::actCloseExecute},
    {&A::actAdd, "actAdd", "增加", "Operate", kCtrl | 'A', 0, &A::actAddExecute},
    {&A::actEdit, "actEdit", "修改", "Operate", kCtrl | 'E', 0, &A::actEditExecute},
    {&A::actDelete, "actDelete", "删除", "Operate", 0, 0, &A::actDeleteExecute},
    {&A::actSave, "actSave", "保存", "Operate", kCtrl | 'S', 0, &A::actSaveExecute},
    {&A::actCancel, "actCancel", "取消", "Operate", 0, 0, &A::actCancelExecute},
    {&A::actFirst, "actFirst", "首条", "Operate", 0, 0, &A::actFirstExecute},
    {&A::actPrior, "actPrior", "上条", "Operate", 0, 0, &A::actPriorExecute},
    {&A::actNext, "actNext", "下条", "Operate", 0, 0, &A::actNextExecute},
    {&A::actLast, "actLast", "末条", "Operate", 0, 0, &A::actLastExecute},
    {&A::actColumn, "actColumn", "选择列", "Operate", 0, 0, &A::actColumnExecute},
    {&A::actSort, "actSort", "排序", "Operate", 0, 0, &A::actSortExecute},
    {&A::actQuery, "actQuery", "条件", "Operate", 0, 0, &A::actQueryExecute},
    {&A::actFilt, "actFilt", "过滤", "Operate", 0, 0, &A::actFiltExecute},
    {&A::actFind, "actFind", "定位", "Operate", 0, 0, &A::actFindExecute},
    {&A::actRefresh, "actRefresh", "刷新", "Operate", 0, 0, &A::actRefreshExecute},
    {&A::actRptDesign, "actRptDesign", "设计打印格式", "Operate", 0, 0, &A::actRptDesignExecute},
    {&A::actConvertToRtf, "actConvertToRtf", "rtf格式", "File", 0, 0, &A::actConvertToRtfExecute},
    {&A::actConvertToCvs, "actConvertToCvs", "cvs格式", "File", 0, 0, &A::actConvertToCvsExecute},
    {&A::ActRefer, "ActRefer", "提交", "Assess", 0, 0, &A::ActReferExecute},
    {&A::ActiReference, "ActiReference", "参照", "Assess", 0, 0, &A::ActiReferenceExecute},
    {&A::ActCheck, "ActCheck", "转审", "Assess", 0, 0, &A::ActCheckExecute},
    {&A::actPrintSet, "actPrintSet", "打印设置", "File", 0, 0, &A::actPrintSetExecute},
};

struct ClipDef {
  vcl::Action* TfrmBaseA::*slot;
  const char* name;
  const char* caption;
  vcl::ShortCut shortCut;
};
const ClipDef kClipActions[] = {
    {&A::actCopy, "actCopy", "复制", kCtrl | 'C'},
    {&A::actPaste, "actPaste", "粘贴", kCtrl | 'V'},
    {&A::actCut, "actCut", "剪切", kCtrl | 'X'},
};

}  // namespace

// Actions are created from the tables first, since the popup menu and tool bar below refer to
// them.
TfrmBaseA::TfrmBaseA(vcl::Component* owner) : TfrmBase(owner) {
  aclBase = vcl::Create<vcl::ActionList>(this, "aclBase");
  imgBase = vcl::Create<vcl::ImageList>(this, "imgBase");
  aclBase->SetImages(imgBase);
  DSMaster = vcl::Create<vcl::DataSource>(this, "DSMaster");
  DSList = vcl::Create<vcl::DataSource>(this, "DSList");
  for (const ActionDef& def : kActions) {
    auto* action = vcl::Create<vcl::Action>(this, def.name);
    action->SetActionList(aclBase);
    action->SetCaption(core::Utf8ToHost(def.caption));
    action->SetCategory(def.category);
    action->SetShortCut(def.shortCut);
    action->SetTag(def.tag);
    action->SetEnabled(def.tag != 0);
    auto handler = def.handler;
    // The handler is copied out of the table entry so the lambda holds a member pointer, not the
    // loop reference.
    action->onExecute = [this, handler](vcl::Action&) { (this->*handler)(); };
    // Stores the new action in the member named by the row, e.g. actPrint.
    this->*def.slot = action;
  }
  actRptDesign->SetVisible(false);
  // The clipboard actions get no handler and no tag, so they start enabled.
  for (const ClipDef& def : kClipActions) {
    auto* action = vcl::Create<vcl::Action>(this, def.name);
    action->SetActionList(aclBase);
    action->SetCaption(core::Utf8ToHost(def.caption));
    action->SetCategory("Edit");
    action->SetShortCut(def.shortCut);
    this->*def.slot = action;
  }

  PopMPrint = vcl::Create<vcl::PopupMenu>(this, "PopMPrint");
  PopMPrev = vcl::Create<vcl::PopupMenu>(this, "PopMPrev");
  popMain = vcl::Create<vcl::PopupMenu>(this, "popMain");
  // A null action makes a plain item; the "-" caption makes a separator.
  auto addItem = [this](vcl::PopupMenu* menu, std::string_view name, vcl::Action* action,
                        std::string_view caption) {
    auto* item = vcl::Create<vcl::MenuItem>(this, name);
    if (action != nullptr) item->SetAction(action);
    if (!caption.empty()) item->SetCaption(caption);
    menu->Items().Add(item);
  };
  addItem(popMain, "mniPrintSet", actPrintSet, {});
  addItem(popMain, "mniSep1", nullptr, "-");
  addItem(popMain, "mniCopy", actCopy, {});
  addItem(popMain, "mniPaste", actPaste, {});
  SetPopupMenu(popMain);

  tlbBase = vcl::Create<vcl::ToolBar>(this, "tlbBase", this);
  tlbBase->SetAlign(vcl::Align::kTop);
  tlbBase->SetFlat(true);
  tlbBase->SetShowCaptions(true);
  tlbBase->SetButtonSize(43, 35);
  tlbBase->SetImages(imgBase);
  int n = 0;
  auto button = [&](vcl::Action* action, vcl::ToolButtonStyle style, bool visible) {
    // Buttons are named tbtn1, tbtn2, … in creation order through the shared counter.
    auto* b = vcl::Create<vcl::ToolButton>(this, "tbtn" + std::to_string(++n), tlbBase);
    b->SetStyle(style);
    if (action != nullptr) b->SetAction(action);
    b->SetVisible(visible);
    return b;
  };
  using S = vcl::ToolButtonStyle;
  button(actClose, S::kButton, true);
  button(nullptr, S::kSeparator, true);
  button(actFirst, S::kButton, false);
  button(actPrior, S::kButton, false);
  button(actNext, S::kButton, false);
  button(actLast, S::kButton, false);
  button(nullptr, S::kSeparator, false);
  button(actPrint, S::kDropDown, true)->SetDropdownMenu(PopMPrint);
  button(actPreview, S::kDropDown, true)->SetDropdownMenu(PopMPrev);
  button(nullptr, S::kSeparator, true)->SetWrap(true);
  button(actRefresh, S::kButton, true);
  button(nullptr, S::kSeparator, true);
  button(actAdd, S::kButton, true);
  button(actEdit, S::kButton, true);
  button(actDelete, S::kButton, true);
  button(nullptr, S::kSeparator, false);
  button(actSave, S::kButton, true);
  button(actCancel, S::kButton, true);

  // The default factory; a derived screen can replace it before the tables are set, and NewEntity
  // uses it for every entity.
  EntityClass = [](std::int32_t id) { return std::make_unique<TSysMasterDetail>(id); };
  // Navigation follows the master grid until uSetNavigator points it at another source.
  navigator_ = DSMaster;
  // A failing user-id lookup leaves UserId empty instead of keeping the screen from being built.
  try {
    UserId = std::to_string(GetCurUserId());
  } catch (const std::exception&) {
    UserId.clear();
  }
  OrgCode = GetCurOrgCode();
  DepID = GetCurDepCode();
  // The print formats call back into this screen for default printing, previewing and refreshing
  // the detail tables of a print data set.
  printFormats_ = std::make_unique<TPrintFormats>(*this);
  printFormats_->DoDefaultPrint = [this] { DoDefaultPrint(); };
  printFormats_->DoDefaultPreview = [this] { DoDefaultPreview(); };
  printFormats_->RefreshPrnTables = [this](dataset::ClientDataSet& rows) {
    RefreshPrnTables(rows);
  };
  // The screen frees itself on close and then reports its Tag to any CloseCallback.
  onClose = [this](vcl::Form&, vcl::CloseAction& action) {
    action = vcl::CloseAction::kFree;
    if (CloseCallback) CloseCallback(Tag());
  };
}

TfrmBaseA::~TfrmBaseA() {
  // Controls and data sources go first: they point into the entities freed below.
  if (master_ != nullptr) master_->Events().afterScroll = keptAfterScroll_;
  DestroyComponents();
  // The print tables and formats point into the entities.
  printFormats_.reset();
  extras_.clear();
  list_.reset();
  if (master_ != nullptr && master_->Active()) master_->Close();
  master_.reset();
}

void TfrmBaseA::Sethelpid(int v) {
  helpid_ = v;
  SetHelpContext(v);
}

void TfrmBaseA::Setfrmcaption(std::string_view v) {
  frmcaption_ = std::string(v);
  SetCaption(v);
}

// Every entity gets the screen's language and has AutoSave off, so changes are written only when
// the screen saves them.
std::unique_ptr<TSysMasterDetail> TfrmBaseA::NewEntity(std::int32_t classId) {
  std::unique_ptr<TSysMasterDetail> entity = EntityClass(classId);
  entity->Init(static_cast<int>(LanguageType));
  entity->AutoSave = false;
  return entity;
}

// Keys reach the list only when the list exists and both keys are non-empty; an empty key leaves
// the list's previous keys in place.
void TfrmBaseA::PassKeys() {
  if (list_ == nullptr || masterKey_.empty() || detailKey_.empty()) return;
  list_->MasterKey = masterKey_;
  list_->DetailKey = detailKey_;
}

void TfrmBaseA::SetTableMasterID(std::int32_t id) {
  tableMasterId_ = id;
  // A negative id is only recorded; no master is made.
  if (id < 0) return;
  // The old master gets its own afterScroll back and is detached from its grid before the
  // assignment below frees it.
  if (master_ != nullptr) {
    master_->Events().afterScroll = keptAfterScroll_;
    DSMaster->SetDataSet(nullptr);
  }
  master_ = NewEntity(id);
  DSMaster->SetDataSet(master_.get());
  // The entity's own handler is kept and run first by DoMasterAfterScroll, so the entity's
  // behaviour stays intact.
  keptAfterScroll_ = master_->Events().afterScroll;
  master_->Events().afterScroll = [this](dataset::ClientDataSet&) { DoMasterAfterScroll(); };
  PassKeys();
  if (list_ != nullptr) {
    list_->SetMaster(master_.get());
    // The list is registered under the detail name "1"; extras use the names they were added with.
    master_->AddDetail("1", list_.get());
  }
  for (std::size_t i = 0; i < extras_.size(); ++i) {
    extras_[i]->SetMaster(master_.get());
    master_->AddDetail(extraNames_[i], extras_[i].get());
  }
}

void TfrmBaseA::SetTableListID(std::int32_t id) {
  tableListId_ = id;
  // Only -1 skips making the list; the id is recorded either way.
  if (id == -1) return;
  DSList->SetDataSet(nullptr);
  list_ = NewEntity(id);
  DSList->SetDataSet(list_.get());
  if (master_ != nullptr) {
    list_->SetMaster(master_.get());
    master_->AddDetail("1", list_.get());
  }
  PassKeys();
}

// Before a master exists the key is only stored; SetTableMasterID passes it on later.
void TfrmBaseA::SetMasterKey(std::string_view v) {
  masterKey_ = std::string(v);
  if (master_ != nullptr) PassKeys();
}

void TfrmBaseA::SetDetailKey(std::string_view v) {
  detailKey_ = std::string(v);
  if (master_ != nullptr) PassKeys();
}

void TfrmBaseA::SetOperateStat(TOperateStat state) {
  operateStat_ = state;
  SetActionStatus();
}

bool TfrmBaseA::DoAddCDSToList(std::int32_t tableId, std::string_view masterKey,
                               std::string_view detailKey, std::string_view name) {
  // A name already in use is refused with a warning before the table id is checked; names compare
  // case-sensitively.
  for (const std::string& taken : extraNames_) {
    if (taken == name) {
      UApp().ShowWarning(std::string(name) + core::Utf8ToHost("：已经存在"));
      return false;
    }
  }
  // A negative table id is refused without a message.
  if (tableId < 0) return false;
  try {
    std::unique_ptr<TSysMasterDetail> entity = NewEntity(tableId);
    if (master_ != nullptr) {
      entity->SetMaster(master_.get());
      master_->AddDetail(name, entity.get());
    }
    if (!masterKey.empty() && !detailKey.empty()) {
      entity->MasterKey = std::string(masterKey);
      entity->DetailKey = std::string(detailKey);
    }
    // The entity is stored only after it is fully wired; an exception while creating it returns
    // false and stores nothing.
    extras_.push_back(std::move(entity));
    extraNames_.emplace_back(name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Exact name match; the list entity, registered as "1", is not found here.
TSysMasterDetail* TfrmBaseA::GetCDSList(std::string_view name) const {
  for (std::size_t i = 0; i < extraNames_.size(); ++i) {
    if (extraNames_[i] == name) return extras_[i].get();
  }
  return nullptr;
}

std::string TfrmBaseA::ReplaceWhere(TSysClassEntity* entity, std::string_view templateText) {
  if (entity == nullptr || !entity->Active()) return {};
  // The whole template is upper-cased, literals included, then each "[FIELD]" is replaced by that
  // field's current text; "code=[billcode]" with BillCode "B7" becomes "CODE=B7".
  std::string text = HostUpper(templateText);
  for (int i = 0; i < entity->FieldCount(); ++i) {
    dataset::Field& field = entity->Fields(i);
    text = ReplaceAll(text, "[" + HostUpper(field.FieldName()) + "]", field.AsString());
  }
  return text;
}

void TfrmBaseA::uSetNavigator(vcl::DataSource* source) { navigator_ = source; }

void TfrmBaseA::actFirstExecute() {
  if (navigator_ != nullptr && navigator_->DataSet() != nullptr) navigator_->DataSet()->First();
}
void TfrmBaseA::actPriorExecute() {
  if (navigator_ != nullptr && navigator_->DataSet() != nullptr) navigator_->DataSet()->Prior();
}
void TfrmBaseA::actNextExecute() {
  if (navigator_ != nullptr && navigator_->DataSet() != nullptr) navigator_->DataSet()->Next();
}
void TfrmBaseA::actLastExecute() {
  if (navigator_ != nullptr && navigator_->DataSet() != nullptr) navigator_->DataSet()->Last();
}

// Enabling depends on the operate state, on the rights object when IsRight is set, and on the
// navigated data set's position.
void TfrmBaseA::SetActionStatus() {
  const bool browsing = operateStat_ == TOperateStat::msQuery;
  const bool editing = operateStat_ == TOperateStat::msAdd || operateStat_ == TOperateStat::msEdit;
  // Without a rights object every right reads as missing, as for a user with none granted.
  const bool withRights = IsRight;
  const TKvRight none("", "", "");
  const TKvRight& r = Right != nullptr ? *Right : none;

  // With IsRight set, each action needs both its right and the state; without it, the state alone
  // decides.
  actQuery->SetEnabled(withRights ? r.IsQuery && browsing : browsing);
  actAdd->SetEnabled(withRights ? r.IsInsert && browsing : browsing);
  actRefresh->SetEnabled(withRights ? r.IsQuery && browsing : browsing);
  actSave->SetEnabled(!browsing);
  actCancel->SetEnabled(!browsing);

  dataset::ClientDataSet* ds = navigator_ != nullptr ? navigator_->DataSet() : nullptr;
  // The position-dependent actions are updated only while the navigated data set is open;
  // otherwise they keep their last state.
  if (ds != nullptr && ds->Active()) {
    try {
      const bool rows = !ds->IsEmpty();
      const bool rb = rows && browsing;
      actFirst->SetEnabled(rb && !ds->Bof());
      actPrior->SetEnabled(rb && !ds->Bof());
      actNext->SetEnabled(rb && !ds->Eof());
      actLast->SetEnabled(rb && !ds->Eof());
      actEdit->SetEnabled(withRights ? r.IsUpdate && rb : rb);
      actDelete->SetEnabled(withRights ? r.IsDelete && rb : rb);
      for (vcl::Action* a : {actConvertToExcel, actConvertToText, actConvertToHtml, actConvertToRtf,
                             actConvertToCvs}) {
        a->SetEnabled(withRights ? r.IsConvert && rb : rb);
      }
      actPreview->SetEnabled(withRights ? r.IsPrint && rb : rb);
      actPrint->SetEnabled(withRights ? r.IsPrint && rb : rb);
      actFind->SetEnabled(withRights ? r.IsQuery && rb : rb);
      // Filtering with rights needs only browsing, not rows; without rights it needs rows too.
      actFilt->SetEnabled(withRights ? r.IsQuery && browsing : rb);
      actAccount->SetEnabled(withRights ? r.IsQuery && rb : rb);
      if (editing) {
        for (vcl::Action* a : {actApply, actAssess, ActRefer, ActCheck}) a->SetEnabled(false);
      }
      // With rights the print-setup action follows the host's print-set right alone, whatever the
      // rows or state.
      actPrintSet->SetEnabled(withRights ? ::GetPrintSetRight() == 1 : rb);
    } catch (const std::exception&) {
      // A dataset that cannot answer leaves the rest as it was; the next change retries.
    }
  }
  // The derived screen's adjustments run before the operate-type check, so they cannot re-enable
  // those four actions.
  DoAfterActionStatus();
  // Operate type "1", read in FormShow, makes the screen read-only: adding, editing, deleting and
  // posting stay disabled.
  if (OperateType == "1") {
    for (vcl::Action* a : {actAdd, actEdit, actDelete, actAccount}) a->SetEnabled(false);
  }
}

void TfrmBaseA::DoMasterAfterScroll() {
  if (master_ == nullptr) return;
  // The master's own handler runs first, then the details are reloaded when IsAutoSearch is set.
  if (keptAfterScroll_) keptAfterScroll_(*master_);
  if (IsAutoSearch) RefreshDetails();
  const auto state = master_->State();
  // During editing or inserting the action states are left alone.
  if (state != dataset::DataSetState::kEdit && state != dataset::DataSetState::kInsert) {
    SetActionStatus();
  }
}

// The index definitions are updated before reopening from the master's current row; column masking
// is applied afresh after each reopen.
void TfrmBaseA::RequeryDetail(TSysMasterDetail* detail) {
  detail->UpdateIndexDefs();
  detail->OpenFromMaster();
  SetColumnRight(detail);
}

// `rows` is matched by address against the master, the list and the extras; a data set that is
// none of them is ignored.
void TfrmBaseA::RefreshPrnTables(dataset::ClientDataSet& rows) {
  // The print tables of the screen are its own entities or plain datasets.
  TSysMasterDetail* entity = nullptr;
  if (&rows == static_cast<dataset::ClientDataSet*>(master_.get())) entity = master_.get();
  if (&rows == static_cast<dataset::ClientDataSet*>(list_.get())) entity = list_.get();
  for (auto& extra : extras_) {
    if (&rows == static_cast<dataset::ClientDataSet*>(extra.get())) entity = extra.get();
  }
  if (entity == nullptr) return;
  for (const auto& [name, detail] : entity->Details()) {
    // Only details already open are reopened.
    if (detail == nullptr || !detail->Active()) continue;
    detail->UpdateIndexDefs();
    detail->OpenFromMaster();
  }
}

void TfrmBaseA::LoadPrnFormatMenu() { printFormats_->LoadPrnFormatMenu(); }

void TfrmBaseA::actPrintSetExecute() { printFormats_->actPrintSetExecute(); }

void TfrmBaseA::RefreshDetails() {
  if (list_ != nullptr) {
    DoBeforeListRefresh();
    RequeryDetail(list_.get());
    DoAfterListRefresh();
  }
  for (auto& extra : extras_) RequeryDetail(extra.get());
}

void TfrmBaseA::SetColumnRight(TSysClassEntity* entity) {
  if (entity == nullptr) return;
  // Reads the host's shared "ColRight" list; nothing is masked when it is missing or closed.
  auto* rights = static_cast<dataset::ClientDataSet*>(::GetCdsList("ColRight"));
  if (rights == nullptr || !rights->Active()) return;
  const std::string oldFilter = rights->Filter();
  const bool oldFiltered = rights->Filtered();
  // Each row left after filtering names a property of this class whose field is masked below.
  rights->SetFilter("ClassID=" + std::to_string(entity->ClassID()));
  rights->SetFiltered(true);
  dataset::Field* propId = rights->FindField("PropId");
  if (propId != nullptr) {
    for (rights->First(); !rights->Eof(); rights->Next()) {
      TSysPropDesc* prop = entity->ClassDesc().PropByNo(static_cast<int>(propId->AsInteger()));
      if (prop == nullptr) continue;
      dataset::Field* field = entity->FieldOf(*prop);
      if (field == nullptr) continue;
      // A masked field shows "*" and ignores typed text.
      field->SetOnGetText([](const dataset::Field&, bool) { return std::string("*"); });
      field->SetOnSetText([](dataset::Field&, std::string_view) {});
    }
  }
  // The shared list's filter and filtering state are restored for its other users.
  rights->SetFiltered(oldFiltered);
  rights->SetFilter(oldFilter);
}

void TfrmBaseA::HostMenuClick(vcl::MenuItem& item) {
  const std::string caption = item.Caption();
  if (caption.empty()) return;
  // Sends the caption's text before its first "-", trimmed: "Report - Monthly" sends "1:Report"; a
  // caption without "-" is sent whole.
  const std::size_t dash = caption.find('-');
  SendHostNotice("1:" + TrimText(std::string_view(caption).substr(0, dash)));
}

void TfrmBaseA::SetLangCaption() {
  const TInteInfo& info = InteInfo();
  actClose->SetCaption(info.CapClose);
  actFirst->SetCaption(info.CapFirst);
  actPrior->SetCaption(info.CapPrior);
  actNext->SetCaption(info.CapNext);
  actLast->SetCaption(info.CapLast);
  actPrint->SetCaption(info.CapPrint);
  actPreview->SetCaption(info.CapPreview);
  actRefresh->SetCaption(info.CapRefresh);
  actAdd->SetCaption(info.CapAdd);
  actEdit->SetCaption(info.CapEdit);
  actDelete->SetCaption(info.CapDelete);
  actSave->SetCaption(info.CapSave);
  actCancel->SetCaption(info.CapCancel);
}

// Null or empty values are left as they are; an empty text becomes an empty string.
void TfrmBaseA::SetWhereParam(core::Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return;
  const std::string text = value.ToByteString();
  if (text.empty()) {
    value = core::Variant(std::string());
    return;
  }
  const std::string replaced = ReplaceWhere(master_.get(), text);
  // An empty replacement, as when no master is open, turns the value into null.
  value = replaced.empty() ? core::Variant::Null() : core::Variant(replaced);
}

void TfrmBaseA::SetExtWhere(const core::Variant& value) {
  extWhere_ = (value.IsNull() || value.IsEmpty()) ? std::string() : value.ToByteString();
}

// Keeps only the condition text taken from the record's bytes.
void TfrmBaseA::SetWflMenu(const core::Variant& value) {
  wflWhere_ = (value.IsNull() || value.IsEmpty()) ? std::string() : WflConditionOf(value);
}

// Reloads the entity with the workflow condition; FormShow calls this only when a condition is
// set.
void TfrmBaseA::DoWflFilter(TSysClassEntity* entity) {
  if (entity != nullptr) entity->Read(wflWhere_, 0);
}

void TfrmBaseA::ReadOperateType() {
  OperateType = "0";
  try {
    // Both values have their quotes doubled, so a quote in them cannot end the literal.
    const std::string condition = "FunCode='" + DoubleQuotes(FunCode) + "' and DutyCode='" +
                                  DoubleQuotes(GetCurDutyCode()) + "'";
    core::Variant row = LookupRow("tSysDutyFun", "FunType", condition);
    // Takes the first column of the returned row; without a row, or on an error, the type stays
    // "0".
    if (row.IsVariantArray()) OperateType = row.At(0).ToByteString();
  } catch (const std::exception&) {
    UApp().ShowError(core::Utf8ToHost("查询功能操作类型出错"));
  }
}

// Every action first gets the icon list's last image; the buttons below then get their own.
void TfrmBaseA::LoadIcons() {
  const TButIcon icons = TButIcon::FromHost();
  imgBase->Clear();
  const int def = imgBase->Add(icons.items[TButIcon::kCount - 1]);
  for (vcl::Action* a : aclBase->Actions()) a->SetImageIndex(def);
  // Order matters: icon i of the host set goes to the i-th action here.
  vcl::Action* const perButton[] = {
      actClose,        actFirst,      actPrior,  actNext,    actLast,      actPrint,
      actPreview,      actRefresh,    actAdd,    actEdit,    actDelete,    actSave,
      actCancel,       actApply,      actAssess, actAccount, actRptDesign, actConvertToRtf,
      actConvertToCvs, ActiReference, ActRefer,  ActCheck};
  for (std::size_t i = 0; i < std::size(perButton); ++i) {
    const int index = imgBase->Add(icons.items[i]);
    // An image that cannot be added leaves the action on the shared default icon.
    if (index >= 0) perButton[i]->SetImageIndex(index);
  }
}

void TfrmBaseA::FormShow() {
  // Read before the base FormShow and before SetOperateStat, since SetActionStatus depends on
  // OperateType.
  ReadOperateType();
  TfrmBase::FormShow();
  if (IsRight) {
    // Rights are created lazily once; a user without access closes the screen at once.
    if (Right == nullptr) Right = TKvRight::CreateRight(UserId, FunCode, OrgCode);
    if (!Right->IsAccess) {
      Close();
      return;
    }
  }
  // Tag-0 actions start disabled; SetOperateStat then enables those the state and rights allow.
  for (vcl::Action* a : aclBase->Actions()) {
    if (a->Tag() == 0) a->SetEnabled(false);
  }
  for (vcl::ToolBar* bar : ComponentsOf<vcl::ToolBar>()) {
    bar->SetVisible(ToolbarVisible());
    bar->SetShowCaptions(ToolbarCaptions());
  }
  for (vcl::ImageList* list : ComponentsOf<vcl::ImageList>()) {
    // Icon size 1 means 32-pixel images; any other value means 16.
    const int size = IconSize() == 1 ? 32 : 16;
    list->SetSize(size, size);
  }
  SetOperateStat(TOperateStat::msQuery);
  LoadIcons();
  // The workflow filter is applied to the master before the print tables and menu are set up.
  if (!wflWhere_.empty() && master_ != nullptr) DoWflFilter(master_.get());
  if (master_ != nullptr) {
    // Entered once: a screen shown again keeps its one "MainCds" entry.
    TPrnTableList& tables = printFormats_->PrnTableList;
    const bool listed = std::any_of(tables.begin(), tables.end(), [this](const TPrnTable& t) {
      return t.dataSet == static_cast<dataset::ClientDataSet*>(master_.get());
    });
    if (!listed) tables.push_back(PrnTableOf(*master_, "MainCds"));
  }
  try {
    LoadPrnFormatMenu();
  } catch (const std::exception&) {
    // The menus stay as far as they were built; the screen works without its formats.
  }
}

}  // namespace logquery
