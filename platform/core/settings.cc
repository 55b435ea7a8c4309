// Settings read from the environment.
#include "platform/core/settings.h"

#include <cstdlib>

#include "platform/core/text.h"

namespace core {

std::string SettingValue(const Setting& setting) {
  const char* value = std::getenv(setting.name);
  if (value == nullptr || *value == '\0') return setting.defaultValue;
  return value;
}

int SettingInt(const Setting& setting) {
  const std::string value = SettingValue(setting);
  int number = 0;
  if (LeadingInt(value, &number)) return number;
  return LeadingInt(setting.defaultValue);
}

}  // namespace core
