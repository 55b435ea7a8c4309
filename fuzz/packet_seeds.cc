// Writes the seed packets of the packet fuzz target: data and change packets of every field type,
// empty ones, and their zlib streams.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/variant.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"

namespace {

// Writes the bytes to FOLDER/NAME in binary mode; a failed open or write is not reported.
void Write(const std::string& folder, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Takes exactly one argument, the output folder; wrong usage exits with 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  using core::Variant;
  using dataset::FieldType;
  dataset::ClientDataSet ds;
  std::vector<dataset::FieldDesc> fields;
  // Creates one field per type number from 1 to kLastFieldType, named F followed by the number,
  // with size 10. The two flags follow the type's parity and multiples of three, so the types get
  // every mix of them.
  for (int type = 1; type <= dataset::kLastFieldType; ++type) {
    fields.push_back({"F" + std::to_string(type), static_cast<FieldType>(type), 10, type % 2 == 0,
                      type % 3 == 0});
  }
  ds.CreateDataSet(fields);
  Write(folder, "empty_data", ds.DataPacket());
  // Writes a row-dependent value by storage class. Read-only is cleared first so that the write
  // can go through.
  const auto fill = [](dataset::Field& f, int row) {
    f.SetReadOnly(false);
    switch (dataset::StorageOf(f.DataType())) {
      case dataset::StorageClass::kText:
        f.SetAsString("t\xC8\xD5" + std::to_string(row));
        break;
      case dataset::StorageClass::kBinary:
        f.SetValue(Variant::FromBytes({1, 2, static_cast<std::uint8_t>(row)}));
        break;
      case dataset::StorageClass::kBoolean:
        f.SetAsBoolean(row % 2 == 0);
        break;
      case dataset::StorageClass::kDate:
        f.SetAsDateTime(45356.25 + row);
        break;
      default:
        f.SetAsInteger(row * 100 - 7);
        break;
    }
  };
  for (int row = 0; row < 3; ++row) {
    ds.Append();
    for (int i = 0; i < ds.FieldCount(); ++i) {
      dataset::Field& f = ds.Fields(i);
      // One field in three stays null per row, and the pattern shifts with the row. Row 0 skips i
      // = 0, 3, 6, …; row 1 skips i = 2, 5, …. Required fields are always filled.
      if ((i + row) % 3 != 0 || f.Required()) fill(f, row);  // the others stay null
    }
    ds.Post();
  }
  Write(folder, "every_type_data", ds.DataPacket());
  // Merging the change log first makes the edit of the first row, the delete of the second and the
  // append of a row holding only required values the only changes in DeltaPacket.
  ds.MergeChangeLog();
  ds.First();
  ds.Edit();
  ds.Fields(0).SetAsString("changed");
  ds.Post();
  ds.Next();
  ds.Delete();
  ds.Append();
  for (int i = 0; i < ds.FieldCount(); ++i) {
    if (ds.Fields(i).Required()) fill(ds.Fields(i), 9);
  }
  ds.Post();
  Write(folder, "every_type_change", ds.DeltaPacket());
  // The zlib stream of the data packet after those changes.
  Write(folder, "every_type_data_zlib", dataset::DeflateBytes(ds.DataPacket()));
  return 0;
}
