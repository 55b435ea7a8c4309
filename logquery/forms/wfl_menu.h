// The workflow menu record that the host hands to a screen (`SetWflMenu`), and the component
// through which the host's workflow menu reaches a screen.
//
// The record is 272 bytes; at byte 46 it holds the workflow condition as a length-prefixed 8-bit
// text (one length byte, then the characters, host code page).
//
// Contract: user-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/variant.h"
#include "platform/vcl/component.h"

namespace logquery {

inline constexpr std::size_t kWflMenuRecordSize = 272;
inline constexpr std::size_t kWflMenuConditionOffset = 46;
using TWflMenuRecord = std::array<std::uint8_t, kWflMenuRecordSize>;
// The click record handed to DoMenuClick.
using TWflMenuClick = std::array<std::uint8_t, 32>;

// Copies the bytes of a byte array (lower to upper bound) over `record`: a shorter array leaves
// the rest of the record as it was; bytes past 272 are ignored. Anything but a byte array leaves
// the record unchanged and answers false.
bool DecodeWflMenu(const core::Variant& array, TWflMenuRecord* record);
// The condition text of a record; a length running past the record is cut at its end.
std::string WflMenuCondition(const TWflMenuRecord& record);

class TWflMenuInterface : public vcl::Component {
 public:
  explicit TWflMenuInterface(vcl::Component* owner = nullptr) : vcl::Component(owner) {}

  std::function<void(TWflMenuInterface&, const TWflMenuClick&)> OnMenuClick;
  std::function<void(TWflMenuInterface&, int, int, int)> OnMenuNotify;

  // Pass their arguments to the events (nothing when an event is not set).
  virtual void DoMenuClick(const TWflMenuClick& record);
  virtual void DoMenuNotify(int first, int second, int third);
};

}  // namespace logquery
