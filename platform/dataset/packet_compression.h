// Compressed packets: every data packet, change packet and descriptor stream crosses the wire as
// a zlib stream (RFC 1950) made at level 1 and carried in a Variant byte array. This is the one
// place that frames them, shared by the module and the application server.
//
// Contract:
//   - an Empty Variant passes unchanged both ways (neither compressed nor decompressed);
//   - anything else must be a byte array (bounds 0 to size - 1 on output);
//   - decompression feeds the inflater 512 input bytes at a time until it reports the end of the
//     stream; a stream that ends early, is corrupt or inflates past kMaxInflatedBytes is refused
//     (libdeflate inflates the whole stream first, being faster, and its output is taken when it
//     succeeds; any other outcome is decided by zlib as just described);
//   - compression uses libdeflate (measured faster at level 1 than zlib on log packets; its
//     streams are ordinary zlib streams) unless zlib is asked for by name.
// Failures are results with a message, never exceptions.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/variant.h"

namespace dataset {

inline constexpr std::size_t kMaxInflatedBytes = std::size_t{1} << 30;
inline constexpr std::size_t kInflateBlockBytes = 512;

enum class Deflater { kZlib, kLibdeflate };

// A level-1 zlib stream of the bytes.
std::vector<std::uint8_t> DeflateBytes(std::span<const std::uint8_t> bytes,
                                       Deflater deflater = Deflater::kLibdeflate);
[[nodiscard]] bool InflateBytes(std::span<const std::uint8_t> stream,
                                std::vector<std::uint8_t>* bytes, std::string* error);

[[nodiscard]] bool CompressPacket(const core::Variant& packet, core::Variant* compressed,
                                  std::string* error);
[[nodiscard]] bool DecompressPacket(const core::Variant& compressed, core::Variant* packet,
                                    std::string* error);

}  // namespace dataset
