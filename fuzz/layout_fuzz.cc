// Fuzz target of Gridkit's column layout files: whatever a file holds, parsing keeps only what
// it understood, and writing that back and parsing again gives the same layouts. The names'
// escapes round-trip for any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "addons/gridkit/layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const gridkit::Layouts parsed = gridkit::ParseLayouts(text);
  if (gridkit::ParseLayouts(gridkit::FormatLayouts(parsed)) != parsed) std::abort();
  const std::optional<std::string> back = gridkit::PercentDecode(gridkit::PercentEncode(text));
  if (!back || *back != text) std::abort();
  return 0;
}
