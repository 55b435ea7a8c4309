// CPropertySheet of the MFC stand-in.
#include "platform/mfc/property_sheet.h"

#include <algorithm>

#include "platform/mfc/responder.h"

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* /*parent*/, UINT selectPage)
    : caption_(caption != nullptr ? caption : ""), startPage_(static_cast<int>(selectPage)) {}

// The pages may already be gone (callers often declare the sheet before its pages); a run leaves
// no page window behind, so there is nothing to touch.
CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page != nullptr) pages_.push_back(page);
}

bool CPropertySheet::IsButtonEnabled(int button) const {
  if (!running_) return false;
  if (!wizard_) return button == PSBTN_OK || button == PSBTN_CANCEL;
  const bool finishShown = (wizardButtons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  switch (button) {
    case PSBTN_BACK:
      return (wizardButtons_ & PSWIZB_BACK) != 0;
    case PSBTN_NEXT:
      return !finishShown && (wizardButtons_ & PSWIZB_NEXT) != 0;
    case PSBTN_FINISH:
      return (wizardButtons_ & PSWIZB_FINISH) != 0;
    case PSBTN_CANCEL:
      return true;
    default:
      return false;
  }
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!running_) {
    startPage_ = index;
    return TRUE;
  }
  return ChangePage(index);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
  return SetActivePage(GetPageIndex(page));
}

int CPropertySheet::GetActiveIndex() const { return running_ ? active_ : startPage_; }

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto found = std::find(pages_.begin(), pages_.end(), page);
  return found == pages_.end() ? -1 : static_cast<int>(found - pages_.begin());
}

INT_PTR CPropertySheet::DoModal() {
  if (running_) return -1;
  lastError_.clear();
  if (pages_.empty()) {
    lastError_ = "the sheet has no pages";
    return -1;
  }
  window_ = mfc::WindowState{};
  window_.text = caption_;
  Attach(&window_);
  running_ = true;
  result_ = IDCANCEL;
  active_ = -1;
  wizardButtons_ = PSWIZB_BACK | PSWIZB_NEXT;
  const int start = std::clamp(startPage_, 0, GetPageCount() - 1);
  INT_PTR result = -1;
  if (ChangePage(start)) {
    mfc::CurrentResponder().RunPropertySheet(*this);
    if (running_) PressButton(PSBTN_CANCEL);
    if (running_) EndDialog(IDCANCEL);
    result = result_;
  } else if (lastError_.empty()) {
    lastError_ = "the start page refused to be shown";
  }
  running_ = false;
  active_ = -1;
  for (CPropertyPage* page : pages_) page->DestroyPageWindow();
  Detach();
  return result;
}

BOOL CPropertySheet::PressButton(int button) {
  if (!IsButtonEnabled(button)) return FALSE;
  CPropertyPage* page = GetActivePage();
  switch (button) {
    case PSBTN_NEXT:
    case PSBTN_BACK: {
      const LRESULT target = button == PSBTN_NEXT ? page->OnWizardNext() : page->OnWizardBack();
      if (target == 0) {
        ChangePage(active_ + (button == PSBTN_NEXT ? 1 : -1));
      } else if (target != -1) {
        ChangePage(FindTemplate(target));
      }
      return TRUE;
    }
    case PSBTN_FINISH:
      if (page->OnWizardFinish()) EndDialog(ID_WIZFINISH);
      return TRUE;
    case PSBTN_OK:
      if (page->OnKillActive()) EndDialog(IDOK);
      return TRUE;
    case PSBTN_CANCEL:
      if (page->OnQueryCancel()) EndDialog(IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void CPropertySheet::EndDialog(int result) {
  result_ = result;
  running_ = false;
}

std::string CPropertySheet::GetTitle() const {
  CPropertyPage* page = running_ ? GetActivePage() : nullptr;
  return wizard_ && page != nullptr ? page->GetCaption() : caption_;
}

BOOL CPropertySheet::ChangePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (index == active_) return TRUE;
  CPropertyPage* current = GetPage(active_);
  if (current != nullptr && !current->OnKillActive()) return FALSE;
  CPropertyPage* next = pages_[static_cast<std::size_t>(index)];
  if (next->GetSafeHwnd() == nullptr && !next->CreatePageWindow(this, &lastError_)) return FALSE;
  const int previous = active_;
  active_ = index;
  if (current != nullptr) current->ShowWindow(SW_HIDE);
  next->ShowWindow(SW_SHOW);
  if (!next->OnSetActive()) {
    next->ShowWindow(SW_HIDE);
    if (current != nullptr) current->ShowWindow(SW_SHOW);
    active_ = previous;
    return FALSE;
  }
  return TRUE;
}

int CPropertySheet::FindTemplate(LRESULT templateId) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (static_cast<LRESULT>(pages_[static_cast<std::size_t>(i)]->GetTemplateId()) == templateId) {
      return i;
    }
  }
  return -1;
}
