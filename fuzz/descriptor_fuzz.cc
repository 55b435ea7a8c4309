// Fuzz target of the descriptor stream reader: every input is read in the short and the full
// form. A refused input must carry a message; an accepted one must write back into a stream that
// reads to the same descriptor and writes the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "logquery/entity/class_desc.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(std::span<const std::uint8_t> bytes, bool full) {
  logquery::TSysClassDesc desc(0, 0);
  std::string error;
  if (!desc.TryLoadFromBytes(bytes, full, &error)) {
    Check(!error.empty());
    return;
  }
  const std::vector<std::uint8_t> once = desc.SaveToBytes(full);
  logquery::TSysClassDesc again(0, 0);
  Check(again.TryLoadFromBytes(once, full, &error));
  Check(again.SaveToBytes(full) == once);
  Check(again.PropCount() == desc.PropCount());
  for (int i = 1; i <= desc.PropCount(); ++i) {
    Check(desc.PropByNo(i) != nullptr);
    (void)desc.PropByColumn(desc.PropByNo(i)->FieldName);
    (void)desc.PropByCaption(desc.PropByNo(i)->Caption);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Exercise(bytes, false);
  Exercise(bytes, true);
  return 0;
}
