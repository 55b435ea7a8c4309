// Parsing the sender's local endpoint.
#include "network/alrtplgin/syslog/delivery/local_endpoint.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "network/alrtplgin/syslog/delivery/settings.h"
#include "platform/core/text.h"

namespace {

constexpr int kHighestPort = 65535;

// Null or empty text falls back to the setting's default text.
const char* OrDefault(const char* text, const core::Setting& setting) {
  return text == nullptr || *text == '\0' ? setting.defaultValue : text;
}

}  // namespace

bool ParseLocalEndpoint(const char* addressText, const char* portText, SOCKADDR_IN* out) {
  const unsigned long address = inet_addr(OrDefault(addressText, delivery::kLocalAddress));
  if (address == INADDR_NONE) return false;
  int port = 0;
  if (!core::LeadingInt(OrDefault(portText, delivery::kLocalPort), &port)) {
    port = core::LeadingInt(delivery::kLocalPort.defaultValue);
  }
  if (port < 0 || port > kHighestPort) return false;
  // Zero-initialised so that the structure's unused padding bytes are zero.
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = static_cast<decltype(local.sin_addr.s_addr)>(address);
  local.sin_port = htons(static_cast<unsigned short>(port));
  *out = local;
  return true;
}

EnvironmentVariable::EnvironmentVariable(const char* name)
    : name_(name), nameLength_(std::strlen(name)) {}

// Skips a rescan while environ is still the same array. A found variable is still valid if its
// slot holds the same entry pointer. An absent one is still absent if the terminator sits at the
// same index after the same last entry. Any other state, or a different array, rescans from the
// start.
const char* EnvironmentVariable::Get() {
  char** array = environ;
  if (known_ && array == array_ && array != nullptr) {
    if (entry_ != nullptr) {
      if (array[index_] == entry_) return entry_ + nameLength_ + 1;
    } else if (array[index_] == nullptr && (index_ == 0 || array[index_ - 1] == lastEntry_)) {
      return nullptr;
    }
  }
  known_ = true;
  array_ = array;
  entry_ = nullptr;
  lastEntry_ = nullptr;
  index_ = 0;
  if (array == nullptr) {
    known_ = false;  // clearenv: nothing to keep an eye on
    return nullptr;
  }
  for (; array[index_] != nullptr; ++index_) {
    const char* entry = array[index_];
    // The '=' check stops the name from matching a longer variable name that merely starts with
    // it.
    if (std::strncmp(entry, name_, nameLength_) == 0 && entry[nameLength_] == '=') {
      entry_ = entry;
      return entry + nameLength_ + 1;
    }
  }
  // index_ stays on the terminating slot. The entry before it is what the fast path compares
  // against to notice variables appended since.
  if (index_ > 0) lastEntry_ = array[index_ - 1];
  return nullptr;
}

// Answers whether the text differs from what was last seen, and the first call always does. Text
// of kRoom characters or more is not kept, so it can't be compared and always counts as changed.
bool LocalEndpointReader::KeptText::Update(const char* text) {
  const bool wasSeen = seen_;
  seen_ = true;
  if (text == nullptr) {
    const bool changed = !wasSeen || !unset_;
    unset_ = true;
    return changed;
  }
  const std::size_t length = std::strlen(text);
  if (length >= kRoom) {
    unset_ = false;
    fits_ = false;
    return true;
  }
  const bool changed = !wasSeen || unset_ || !fits_ || std::memcmp(text_, text, length + 1) != 0;
  if (changed) {
    std::memcpy(text_, text, length + 1);
    unset_ = false;
    fits_ = true;
  }
  return changed;
}

LocalEndpointReader::LocalEndpointReader()
    : addressVariable_(delivery::kLocalAddress.name), portVariable_(delivery::kLocalPort.name) {}

// True only when validity, the parsed address or the port changed, so text edits that parse to the
// same endpoint answer false. On failure parsed stays zeroed, so two failures in a row also answer
// false.
bool LocalEndpointReader::Refresh() {
  const char* addressText = addressVariable_.Get();
  const char* portText = portVariable_.Get();
  // Both are updated: `||` would skip the second when the first changed.
  const bool addressChanged = addressText_.Update(addressText);
  const bool portChanged = portText_.Update(portText);
  if (!addressChanged && !portChanged) return false;
  SOCKADDR_IN parsed{};
  const bool valid = ParseLocalEndpoint(addressText, portText, &parsed);
  const bool changed = valid != valid_ || parsed.sin_addr.s_addr != address_.sin_addr.s_addr ||
                       parsed.sin_port != address_.sin_port;
  valid_ = valid;
  address_ = parsed;
  return changed;
}
