// Fuzz target of filter texts: every input is compiled against a fixed set of fields and, when it
// compiles, tested on a few rows with and without case folding. A text that does not compile must
// say why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/filter.h"

namespace {

// Builds nine fields, including a graphic field and a string field with a non-ASCII name, then
// posts five rows. The host code page is set first, because the names and values are host bytes.
void Fill(dataset::ClientDataSet* d) {
  core::SetHostCodePage(936);
  d->CreateDataSet({{"Id", dataset::FieldType::kInteger},
                    {"Code", dataset::FieldType::kString},
                    {"Qty", dataset::FieldType::kFloat},
                    {"LogTime", dataset::FieldType::kDateTime},
                    {"Flag", dataset::FieldType::kBoolean},
                    {"Amount", dataset::FieldType::kCurrency},
                    {"Note", dataset::FieldType::kMemo},
                    {"Pic", dataset::FieldType::kGraphic},
                    {"\xC3\xFB", dataset::FieldType::kString}});
  // Only four codes exist, so row 4 leaves Code null. Row 2 leaves Qty null. The other rows get
  // Qty = r*2.5-3: -3, -0.5, 4.5 and 7. Note holds 3r percent signs, from empty up to 12. Flag is
  // true on rows 0, 2 and 4.
  const char* codes[] = {"a", "B", "\xC8\xD5\xD6\xBE", ""};
  for (int r = 0; r < 5; ++r) {
    d->Append();
    d->FieldByName("Id").SetAsInteger(r);
    if (r < 4) d->FieldByName("Code").SetAsString(codes[r]);
    if (r != 2) d->FieldByName("Qty").SetAsFloat(r * 2.5 - 3);
    d->FieldByName("LogTime").SetAsDateTime(45356.5 + r);
    d->FieldByName("Flag").SetAsBoolean(r % 2 == 0);
    d->FieldByName("Note").SetAsString(std::string(static_cast<std::size_t>(r) * 3, '%'));
    d->Post();
  }
}

// The rows are built once, on the first call: the comma expression runs Fill while the static
// initializes, and later inputs reuse the same dataset.
dataset::ClientDataSet& Rows() {
  static dataset::ClientDataSet ds;
  static const bool filled = (Fill(&ds), true);
  (void)filled;
  return ds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dataset::ClientDataSet& ds = Rows();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool caseInsensitive : {false, true}) {
    // Filtering is switched off before the text and case mode change, so the new text is only
    // compiled when SetFiltered(true) runs. A text that fails to compile throws there, and the
    // next pass starts unfiltered again.
    ds.SetFiltered(false);
    ds.SetFilterCaseInsensitive(caseInsensitive);
    ds.SetFilter(text);
    try {
      ds.SetFiltered(true);
    } catch (const dataset::DataSetError& e) {
      if (std::string_view(e.what()).empty()) std::abort();
      continue;
    }
    // A filter can only hide rows, so more than the five posted is a failure.
    if (ds.RecordCount() > 5) std::abort();
    ds.Last();
  }
  return 0;
}
