// Test support for the expression engine: an engine on a fixed clock (2026-01-15 10:30), texts
// written in UTF-8 and run in code page 936, outcomes as values or UTF-8 messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "logquery/expr/expression.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/variant.h"

namespace core {
// Readable values in failure messages.
inline void PrintTo(const Variant& value, std::ostream* out) {
  std::string text;
  if (!value.TryToByteString(&text)) text = "?";
  *out << Variant::TypeName(value.VarType()) << " " << HostToUtf8(text);
}
}  // namespace core

namespace logquery::testing {

inline core::DateTime FixedDay() {
  core::DateTime day = 0;
  EXPECT_TRUE(core::TryEncodeDate(2026, 1, 15, &day));
  return day;
}
inline core::DateTime FixedTimeOfDay() { return 10.5 / 24; }  // 10:30
inline core::DateTime FixedNow() { return FixedDay() + FixedTimeOfDay(); }
inline core::DateTime Day(int year, int month, int day) {
  core::DateTime value = 0;
  EXPECT_TRUE(core::TryEncodeDate(year, month, day, &value));
  return value;
}

inline std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// What one Evaluate gave: a value, or the message of the TExpErr (UTF-8) and its position.
struct Outcome {
  core::Variant value;
  std::string error;
  int position = -1;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (!outcome.error.empty()) return out << "error " << outcome.error << " at " << outcome.position;
  std::string text;
  if (!outcome.value.TryToByteString(&text)) text = "?";
  return out << "value (type " << outcome.value.VarType() << ") " << core::HostToUtf8(text);
}

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    engine_ = std::make_unique<TSysExpression>();
    engine_->SetClock([] { return FixedNow(); });
  }
  void TearDown() override { core::SetHostCodePage(0); }

  Outcome Run(std::string_view utf8Text) {
    Outcome outcome;
    try {
      outcome.value = engine_->Evaluate(Host(utf8Text));
    } catch (const TExpErr& error) {
      outcome.error = core::HostToUtf8(error.what());
      outcome.position = engine_->ErrorPosition();
      EXPECT_EQ(engine_->LastError(), error.what());
    }
    return outcome;
  }
  // The value of a text that must not fail.
  core::Variant Value(std::string_view utf8Text) {
    Outcome outcome = Run(utf8Text);
    EXPECT_EQ(outcome.error, "") << utf8Text;
    return outcome.value;
  }
  // The message of a text that must fail ("" when it did not).
  std::string Error(std::string_view utf8Text) { return Run(utf8Text).error; }

  std::unique_ptr<TSysExpression> engine_;
};

}  // namespace logquery::testing
