// The module's shared records: the interface captions (`TInteInfo`), the common messages
// (`TErrInfo`), the toolbar icon settings the host fills (`TButIcon`) and the language kinds
// (`TEnumLangType`).
//
// Texts are 8-bit text in the host code page, converted once when a record is created. The
// module keeps one instance of each caption and message record from load to unload
// (module_state.h); forms address captions by position, so the order of the fields is fixed.
#pragma once

#include <array>
#include <string>

namespace logquery {

enum class TEnumLangType : int { lt_Def = 0, lt_PRC = 1, lt_USA = 2, lt_TW = 3 };

struct TInteInfo {
  static constexpr int kCount = 27;

  TInteInfo();  // fills every caption

  // Caption by position, 0 to kCount - 1 in field order.
  const std::string& Item(int index) const;

  std::string CapQuery;
  std::string CapEdit;
  std::string CapClose;
  std::string CapInsert;
  std::string CapPreview;
  std::string CapPrint;
  std::string CapAdd;
  std::string CapDelete;
  std::string CapSave;
  std::string CapCancel;
  std::string CapFirst;
  std::string CapPrior;
  std::string CapNext;
  std::string CapLast;
  std::string CapSpare;
  std::string CapSort;
  std::string CapSearch;
  std::string CapFilter;
  std::string CapFind;
  std::string CapRefresh;
  std::string CapFrom;
  std::string CapTo;
  std::string CapApply;
  std::string CapReview;
  std::string CapAccount;
  std::string CapSetCondition;
  std::string CapSelectData;
};

struct TErrInfo {
  static constexpr int kCount = 6;

  TErrInfo();  // fills every message

  // Message by position, 0 to kCount - 1 in field order.
  const std::string& Item(int index) const;

  std::string NotNumber;
  std::string NoTableId;
  std::string AddFailed;
  std::string EditFailed;
  std::string DeleteFailed;
  std::string ConfirmDelete;
};

// Toolbar button icon settings as the host hands them out; the form framework reads them.
struct TButIcon {
  static constexpr int kCount = 30;

  // The settings the host holds now (HostShare).
  static TButIcon FromHost();

  std::array<std::string, kCount> items;
};

}  // namespace logquery
