// Fuzz target of print-format design texts: every input is read; the only failure allowed is the
// reader's own DesignError, whose line lies within the text. A design that reads must read back
// equal from its own formatted text, and must expand its page texts without fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "addons/rptkit/design.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rptkit::Design design;
  try {
    design = rptkit::ParseDesign(text);
  } catch (const rptkit::DesignError& e) {
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    if (e.Line() < 0 || static_cast<std::size_t>(e.Line()) > lines) std::abort();
    return 0;
  }
  if (rptkit::ParseDesign(rptkit::FormatDesign(design)) != design) std::abort();
  for (const std::string* t : {&design.title, &design.header.left, &design.footer.center}) {
    (void)rptkit::ExpandPageText(*t, 1, 2, "2026-12-17", design.title);
  }
  return 0;
}
