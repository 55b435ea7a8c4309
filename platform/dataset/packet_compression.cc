// zlib framing of packets: level-1 deflate (libdeflate or zlib), block-wise inflate (zlib).
#include "platform/dataset/packet_compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace dataset {
namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

std::vector<std::uint8_t> DeflateWithZlib(std::span<const std::uint8_t> bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  // compress2 only fails for lack of room or memory; compressBound rules out the first.
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK) {
    throw std::bad_alloc();
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> DeflateWithLibdeflate(std::span<const std::uint8_t> bytes) {
  // A compressor holds about half a megabyte of tables; one per thread is kept for reuse.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw std::bad_alloc();
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), bytes.size()));
  const std::size_t size = libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(),
                                                    out.data(), out.size());
  if (size == 0) throw std::bad_alloc();  // cannot happen with the bound's room
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::uint8_t> DeflateBytes(std::span<const std::uint8_t> bytes, Deflater deflater) {
  return deflater == Deflater::kZlib ? DeflateWithZlib(bytes) : DeflateWithLibdeflate(bytes);
}

namespace {

// Growing output of the inflater: malloc'ed, so that realloc can move large blocks by remapping
// pages instead of copying, and nothing is zeroed that the inflater is about to write. One per
// thread is kept between calls (up to kKeptInflateBytes): a fresh multi-megabyte block costs a
// page fault per page written and its return to the system on free, more than the inflating.
class OutputBuffer {
 public:
  OutputBuffer() = default;
  ~OutputBuffer() { std::free(data_); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  // Contents are kept up to the old capacity.
  void Grow(std::size_t capacity) {
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }
  void Release() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

constexpr std::size_t kKeptInflateBytes = std::size_t{16} << 20;

// Inflates the whole stream into `out` (grown as needed); the inflated size, or false.
bool InflateInto(std::span<const std::uint8_t> stream, OutputBuffer& out, std::size_t* size,
                 std::string* error) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    *error = "inflate could not start";
    return false;
  }
  // Level-1 packets of log rows inflate to about five times their size; start above that so
  // that most packets need no second block.
  const std::size_t wanted = std::clamp<std::size_t>(stream.size() * 8, 4096, kMaxInflatedBytes);
  if (out.capacity() < wanted) {
    out.Release();  // nothing to keep: a fresh block saves realloc copying old bytes
    out.Grow(wanted);
  }
  std::size_t consumed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (consumed == stream.size()) break;
      const std::size_t block = std::min(kInflateBlockBytes, stream.size() - consumed);
      z.next_in = const_cast<Bytef*>(stream.data() + consumed);
      z.avail_in = static_cast<uInt>(block);
      consumed += block;
    }
    if (z.total_out >= std::min(out.capacity(), kMaxInflatedBytes)) {
      if (out.capacity() >= kMaxInflatedBytes) {
        inflateEnd(&z);
        *error = "compressed packet inflates past the limit of " +
                 std::to_string(kMaxInflatedBytes) + " bytes";
        return false;
      }
      out.Grow(std::min(out.capacity() * 2, kMaxInflatedBytes));
    }
    const std::size_t limit = std::min(out.capacity(), kMaxInflatedBytes);
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(limit - z.total_out, 1u << 30));
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      *error = std::string("compressed packet corrupt: ") + (z.msg ? z.msg : "inflate failed");
      inflateEnd(&z);
      return false;
    }
  }
  *size = z.total_out;
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    *error = "compressed packet truncated";
    return false;
  }
  return true;
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// libdeflate inflates a whole stream held in memory two to three times faster than zlib, but
// needs room for all of the output up front and tells neither a truncated stream from a corrupt
// one nor how large the output would have been. So it only ever answers success: whenever it
// does not succeed, zlib inflates the stream again and gives the answer, so that every refusal
// and its message stay zlib's.
bool QuickInflate(std::span<const std::uint8_t> stream, OutputBuffer& out, std::size_t* size) {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  const std::size_t wanted = std::clamp<std::size_t>(stream.size() * 8, 4096, kMaxInflatedBytes);
  if (out.capacity() < wanted) {
    out.Release();
    out.Grow(wanted);
  }
  std::size_t in = 0;
  // Bytes after the end of the stream are left alone, as zlib leaves them.
  return libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), out.data(),
                                       std::min(out.capacity(), kMaxInflatedBytes), &in,
                                       size) == LIBDEFLATE_SUCCESS;
}

}  // namespace

bool InflateBytes(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>* bytes,
                  std::string* error) {
  thread_local OutputBuffer kept;
  std::size_t size = 0;
  bool ok = false;
  try {
    ok = QuickInflate(stream, kept, &size) || InflateInto(stream, kept, &size, error);
  } catch (...) {
    kept.Release();
    throw;
  }
  if (ok) bytes->assign(kept.data(), kept.data() + size);
  if (kept.capacity() > kKeptInflateBytes) kept.Release();
  return ok;
}

bool CompressPacket(const core::Variant& packet, core::Variant* compressed, std::string* error) {
  if (packet.IsEmpty()) {
    *compressed = core::Variant();
    return true;
  }
  if (!packet.IsByteArray()) {
    *error = "only a byte array can be compressed, not a " +
             std::string(core::Variant::TypeName(packet.VarType()));
    return false;
  }
  *compressed = core::Variant::FromBytes(DeflateBytes(packet.Bytes()));
  return true;
}

bool DecompressPacket(const core::Variant& compressed, core::Variant* packet, std::string* error) {
  if (compressed.IsEmpty()) {
    *packet = core::Variant();
    return true;
  }
  if (!compressed.IsByteArray()) {
    *error = "only a byte array can be decompressed, not a " +
             std::string(core::Variant::TypeName(compressed.VarType()));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!InflateBytes(compressed.Bytes(), &bytes, error)) return false;
  *packet = core::Variant::FromBytes(std::move(bytes));
  return true;
}

}  // namespace dataset
