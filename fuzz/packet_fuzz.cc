// Fuzz target of the packet reader: every input is read as a packet, loaded into a dataset and,
// when it begins like a zlib stream, inflated first. Whatever is accepted must write back byte for
// byte and survive navigation, sorting, filtering and a change packet; anything else must be
// refused with a message.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(std::span<const std::uint8_t> bytes) {
  dataset::Packet packet;
  std::string error;
  if (!dataset::DecodePacket(bytes, &packet, &error)) {
    Check(!error.empty());
  } else {
    std::vector<std::uint8_t> again;
    Check(dataset::EncodePacket(packet, &again, &error));
    Check(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
  }

  dataset::ClientDataSet ds;
  error.clear();
  if (!ds.LoadFromPacket(bytes, &error)) {
    Check(!error.empty() && !ds.Active());
    return;
  }
  if (ds.CodePage() == packet.codePage)
    Check(ds.DataPacket() == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  for (int i = 0; i < ds.FieldCount(); ++i) {
    dataset::Field& field = ds.Fields(i);
    if (dataset::IsLargeObject(field.DataType())) continue;
    try {
      ds.SetIndexFieldNames(field.FieldName());
    } catch (const dataset::DataSetError&) {
      // A name with ";" or blanks around it cannot be written in a field list: a clean refusal.
      Check(field.FieldName().find(';') != std::string::npos ||
            static_cast<unsigned char>(field.FieldName().back()) <= ' ' ||
            static_cast<unsigned char>(field.FieldName().front()) <= ' ');
    }
    ds.Last();
    (void)field.DisplayText();
    break;
  }
  try {
    ds.SetFilter("not (" + ds.Fields(0).FieldName() + " is null)");
    ds.SetFiltered(true);
  } catch (const dataset::DataSetError&) {
    // A field name the filter syntax cannot write is a clean refusal.
  }
  if (!ds.IsEmpty()) {
    ds.First();
    ds.Delete();
  }
  dataset::Packet delta;
  Check(dataset::DecodePacket(ds.DeltaPacket(), &delta, &error));
  ds.CancelUpdates();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::SetHostCodePage(936);
  const std::span<const std::uint8_t> bytes(data, size);
  Exercise(bytes);
  if (size >= 2 && data[0] == 0x78) {
    std::vector<std::uint8_t> inflated;
    std::string error;
    if (dataset::InflateBytes(bytes, &inflated, &error)) {
      Exercise(inflated);
    } else {
      Check(!error.empty());
    }
  }
  return 0;
}
