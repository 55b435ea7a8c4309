/*
 * Copies the host's byte array over the fixed-size workflow menu record, reads the length-prefixed
 * condition text from it, and passes menu clicks and notifications to whichever handlers are set.
 */
#include "logquery/forms/wfl_menu.h"

#include <algorithm>

namespace logquery {

bool DecodeWflMenu(const core::Variant& array, TWflMenuRecord* record) {
  if (record == nullptr || !array.IsByteArray()) return false;
  const auto bytes = array.Bytes();
  std::copy_n(bytes.begin(), std::min(bytes.size(), record->size()), record->begin());
  return true;
}

std::string WflMenuCondition(const TWflMenuRecord& record) {
  const std::size_t room = kWflMenuRecordSize - kWflMenuConditionOffset - 1;
  // room is 272 - 46 - 1 = 225, so a length byte of 255 yields 225 characters and the read never
  // passes the record's end.
  const std::size_t length = std::min<std::size_t>(record[kWflMenuConditionOffset], room);
  return std::string(reinterpret_cast<const char*>(record.data() + kWflMenuConditionOffset + 1),
                     length);
}

void TWflMenuInterface::DoMenuClick(const TWflMenuClick& record) {
  if (OnMenuClick) OnMenuClick(*this, record);
}

void TWflMenuInterface::DoMenuNotify(int first, int second, int third) {
  if (OnMenuNotify) OnMenuNotify(*this, first, second, third);
}

}  // namespace logquery
