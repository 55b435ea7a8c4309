// Fuzz target of the packet reader: every input is read as a packet, loaded into a dataset and,
// when it begins like a zlib stream, inflated first. Whatever is accepted must write back byte for
// byte and survive navigation, sorting, filtering and a change packet; anything else must be
// refused with a message. The inflater's answer must be zlib's own whole-stream answer: the
// same acceptance and the same bytes.
#include <zlib.h>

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

// zlib inflating the whole input at once; false for a truncated or damaged stream.
bool ReferenceInflate(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  out->assign(4096, 0);
  int status = Z_OK;
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (z.total_out == out->size()) {
      if (out->size() >= dataset::kMaxInflatedBytes) break;
      out->resize(out->size() * 2);
    } else if (status == Z_BUF_ERROR) {
      break;  // no progress with room to spare: the input ended early
    }
    z.next_out = out->data() + z.total_out;
    z.avail_out = static_cast<uInt>(out->size() - z.total_out);
    status = inflate(&z, Z_NO_FLUSH);
  }
  out->resize(z.total_out);
  inflateEnd(&z);
  return status == Z_STREAM_END;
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
    std::vector<std::uint8_t> reference;
    const bool accepted = ReferenceInflate(bytes, &reference);
    if (dataset::InflateBytes(bytes, &inflated, &error)) {
      Check(accepted && inflated == reference);
      Exercise(inflated);
    } else {
      Check(!accepted && !error.empty());
    }
  }
  return 0;
}
