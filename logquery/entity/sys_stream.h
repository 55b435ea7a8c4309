// TSysStream: the little-endian primitives of the descriptor stream over a memory stream.
//
// Layout of the primitives: byte (1), word (2, unsigned), int (4, signed) and string (a word
// length n, n bytes of 8-bit text in the deployment's code page, then one byte that the reader
// skips and the writer writes as zero). Lengths above 65535 are written with the length cut to
// its low 16 bits, as peers expect; descriptor texts are short.
//
// Reading past the end raises StreamError: a short read leaves the unread part of the value
// zero and is refused, so nothing is ever read beyond the stream. The class borrows its stream.
//
// Thread safety: none; a stream and its readers belong to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace logquery {

// A read that runs past the end of a stream.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A growable byte buffer with a position; writes overwrite or extend at the position.
class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::span<const std::uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}

  // Copies up to `size` bytes from the position into `out`, zero-filling what the stream does not
  // hold; answers the number of bytes that came from the stream.
  std::size_t Read(void* out, std::size_t size);
  void Write(const void* in, std::size_t size);

  std::size_t Position() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos; }
  std::size_t Size() const { return data_.size(); }
  std::size_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  std::vector<std::uint8_t> TakeBytes() {
    pos_ = 0;
    return std::move(data_);
  }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
};

class TSysStream {
 public:
  explicit TSysStream(MemoryStream& stream) : stream_(stream) {}

  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  std::int32_t ReadInt();
  std::string ReadString();

  void WriteByte(std::uint32_t value);  // low 8 bits
  void WriteWord(std::uint32_t value);  // low 16 bits
  void WriteInt(std::int32_t value);
  void WriteString(std::string_view text);

  MemoryStream& Stream() { return stream_; }

 private:
  void ReadExact(void* out, std::size_t size, const char* what);

  MemoryStream& stream_;
};

}  // namespace logquery
