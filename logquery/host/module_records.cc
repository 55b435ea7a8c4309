// Texts of the shared records.
#include "logquery/host/module_records.h"

#include "hosts/client/host_share.h"
#include "platform/core/code_page.h"

namespace logquery {
namespace {

// Member pointers in caption order; the constructor and Item both index this table, so entry i
// must name the field at position i, and kInteTexts[i] must hold that field's text.
constexpr std::string TInteInfo::*kInteFields[TInteInfo::kCount] = {
    &TInteInfo::CapQuery,   &TInteInfo::CapEdit,         &TInteInfo::CapClose,
    &TInteInfo::CapInsert,  &TInteInfo::CapPreview,      &TInteInfo::CapPrint,
    &TInteInfo::CapAdd,     &TInteInfo::CapDelete,       &TInteInfo::CapSave,
    &TInteInfo::CapCancel,  &TInteInfo::CapFirst,        &TInteInfo::CapPrior,
    &TInteInfo::CapNext,    &TInteInfo::CapLast,         &TInteInfo::CapSpare,
    &TInteInfo::CapSort,    &TInteInfo::CapSearch,       &TInteInfo::CapFilter,
    &TInteInfo::CapFind,    &TInteInfo::CapRefresh,      &TInteInfo::CapFrom,
    &TInteInfo::CapTo,      &TInteInfo::CapApply,        &TInteInfo::CapReview,
    &TInteInfo::CapAccount, &TInteInfo::CapSetCondition, &TInteInfo::CapSelectData};

// The UTF-8 literals are converted to the host code page when the record is constructed; CapQuery
// and CapSearch get the same text, and CapSpare's is empty.
constexpr const char* kInteTexts[TInteInfo::kCount] = {
    "查询", "修改", "关闭", "插入", "预览", "打印", "增加", "删除",         "保存",
    "取消", "首条", "上条", "下条", "最后", "",     "排序", "查询",         "过滤",
    "查找", "刷新", "从",   "至",   "申请", "转审", "记账", "设置查询条件", "选择数据"};

// Same scheme as kInteFields: entry i here pairs with entry i of kErrTexts, in TErrInfo's field
// order.
constexpr std::string TErrInfo::*kErrFields[TErrInfo::kCount] = {
    &TErrInfo::NotNumber,  &TErrInfo::NoTableId,    &TErrInfo::AddFailed,
    &TErrInfo::EditFailed, &TErrInfo::DeleteFailed, &TErrInfo::ConfirmDelete};

// The first message has an ASCII comma and the last an ASCII question mark, unlike the others.
constexpr const char* kErrTexts[TErrInfo::kCount] = {"不是数值,请输入数值",
                                                     "没有给TableID付值",
                                                     "数据添加失败，请查看系统日志。",
                                                     "数据修改失败，请查看系统日志。",
                                                     "数据删除失败，请查看系统日志。",
                                                     "您确定要删除当前的数据吗?"};

}  // namespace

TInteInfo::TInteInfo() {
  // Each text is converted once, here; later reads through the fields or Item do no conversion.
  for (int i = 0; i < kCount; ++i) this->*kInteFields[i] = core::Utf8ToHost(kInteTexts[i]);
}

// There is no range check, so index must stay from 0 to kCount - 1; any other value reads outside
// the table.
const std::string& TInteInfo::Item(int index) const { return this->*kInteFields[index]; }

TErrInfo::TErrInfo() {
  for (int i = 0; i < kCount; ++i) this->*kErrFields[i] = core::Utf8ToHost(kErrTexts[i]);
}

const std::string& TErrInfo::Item(int index) const { return this->*kErrFields[index]; }

TButIcon TButIcon::FromHost() {
  static_assert(kCount == kPubButIconCount);
  // Zeroed first, so every slot is null before the host fills the array; each text is then passed
  // to TakeHostText, with item i taken from slot i.
  char* texts[kCount] = {};
  GetPubButIcon(texts);
  TButIcon icons;
  for (int i = 0; i < kCount; ++i) icons.items[i] = hostclient::TakeHostText(texts[i]);
  return icons;
}

}  // namespace logquery
