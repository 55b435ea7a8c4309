// Fuzz target of expression texts: every input is evaluated and run as an assignment list by a
// fresh engine on a fixed clock, with a small open data set attached and a few variables. The
// only failure allowed is the engine's own error, which must carry a message and a position
// inside the text; a discarded branch must never leave skipping switched on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logquery/expr/expression.h"
#include "platform/core/code_page.h"
#include "platform/core/variant.h"
#include "platform/dataset/client_dataset.h"

namespace {

void Fill(dataset::ClientDataSet* d) {
  d->CreateDataSet({{"Id", dataset::FieldType::kInteger},
                    {"Code", dataset::FieldType::kString, 20},
                    {"Qty", dataset::FieldType::kFloat},
                    {"LogTime", dataset::FieldType::kDateTime},
                    {"Flag", dataset::FieldType::kBoolean},
                    {"Amount", dataset::FieldType::kCurrency},
                    {"Day", dataset::FieldType::kDate},
                    {"Note", dataset::FieldType::kMemo},
                    {"\xC3\xFB", dataset::FieldType::kString, 10}});
  d->Append();
  d->FieldByName("Id").SetAsInteger(7);
  d->FieldByName("Code").SetAsString("\xC8\xD5\xD6\xBE");
  d->FieldByName("Qty").SetAsFloat(2.5);
  d->FieldByName("LogTime").SetAsDateTime(45356.5);
  d->FieldByName("Flag").SetAsBoolean(true);
  d->Post();
}

void Check(logquery::TSysExpression& engine, std::string_view text, bool failed) {
  if (engine.SkipMode()) std::abort();
  if (!failed) return;
  if (engine.LastError().empty()) std::abort();
  if (engine.ErrorPosition() < 0 ||
      static_cast<std::size_t>(engine.ErrorPosition()) > text.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::SetHostCodePage(936);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dataset::ClientDataSet rows;
  Fill(&rows);
  logquery::TSysExpression engine;
  engine.SetClock([] { return 46037.4375; });  // 2026-01-15 10:30
  engine.AddDataSet(&rows, "rows");
  engine.AddVariable("N", core::Variant(3));
  engine.AddVariable("S", core::Variant("  ab "));
  engine.AddVariable("E", core::Variant());
  engine.AddVariable("D", core::Variant::FromDate(45000.25));

  bool failed = false;
  try {
    (void)engine.Evaluate(text);
  } catch (const logquery::TExpErr&) {
    failed = true;
  }
  Check(engine, text, failed);
  core::Variant value("unchanged");
  failed = !engine.TryEvaluate(text, &value, false);
  Check(engine, text, failed);
  if (failed && !(value == core::Variant("unchanged"))) std::abort();
  failed = !engine.ExecuteAssignments(text, false);
  Check(engine, text, failed);
  return 0;
}
