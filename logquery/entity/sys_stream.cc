// The descriptor stream primitives.
#include "logquery/entity/sys_stream.h"

#include <algorithm>
#include <cstring>

namespace logquery {

// Copies min(size, Remaining()) bytes and zero-fills the rest of `out`. The position moves only by
// the copied count: with 3 bytes left, a 4-byte read copies 3, zeroes 1 and answers 3.
std::size_t MemoryStream::Read(void* out, std::size_t size) {
  const std::size_t got = std::min(size, Remaining());
  if (got > 0) std::memcpy(out, data_.data() + pos_, got);
  if (got < size) std::memset(static_cast<std::uint8_t*>(out) + got, 0, size - got);
  pos_ += got;
  return got;
}

// An empty write returns before the buffer is touched. A write that passes the end grows the
// buffer to pos_ + size first, so a write after seeking beyond the end leaves zero bytes in the
// gap.
void MemoryStream::Write(const void* in, std::size_t size) {
  if (size == 0) return;
  if (pos_ + size > data_.size()) data_.resize(pos_ + size);
  std::memcpy(data_.data() + pos_, in, size);
  pos_ += size;
}

// The starting offset is kept for the message, because a short read has already moved the position
// by the bytes it did get.
void TSysStream::ReadExact(void* out, std::size_t size, const char* what) {
  const std::size_t at = stream_.Position();
  if (stream_.Read(out, size) != size) {
    throw StreamError(std::string("Stream read error: ") + what + " at offset " +
                      std::to_string(at) + " runs past the end (" + std::to_string(stream_.Size()) +
                      " bytes)");
  }
}

std::uint8_t TSysStream::ReadByte() {
  std::uint8_t value = 0;
  ReadExact(&value, 1, "byte");
  return value;
}

std::uint16_t TSysStream::ReadWord() {
  std::uint8_t bytes[2];
  ReadExact(bytes, 2, "word");
  // Low byte first: the bytes EF BE read as 0xBEEF.
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::int32_t TSysStream::ReadInt() {
  std::uint8_t bytes[4];
  ReadExact(bytes, 4, "int");
  const std::uint32_t value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                              (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  // Bytes FE FF FF FF form 0xFFFFFFFE, which reads as -2 here.
  return static_cast<std::int32_t>(value);
}

std::string TSysStream::ReadString() {
  const std::uint16_t length = ReadWord();
  // The length is checked before allocating, so a hostile length costs nothing.
  if (stream_.Remaining() < std::size_t{length} + 1) {
    // The reported offset is two less than the position, which is where the length word began.
    throw StreamError("Stream read error: string of " + std::to_string(length) +
                      " bytes at offset " + std::to_string(stream_.Position() - 2) +
                      " runs past the end (" + std::to_string(stream_.Size()) + " bytes)");
  }
  // The text is only allocated once the length and terminator are known to be in the stream.
  std::string text(length, '\0');
  ReadExact(text.data(), length, "string");
  (void)ReadByte();  // the terminator, whatever it holds
  return text;
}

void TSysStream::WriteByte(std::uint32_t value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(value);
  stream_.Write(&byte, 1);
}

void TSysStream::WriteWord(std::uint32_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                 static_cast<std::uint8_t>(value >> 8)};
  stream_.Write(bytes, 2);
}

void TSysStream::WriteInt(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
      static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  stream_.Write(bytes, 4);
}

void TSysStream::WriteString(std::string_view text) {
  // Peers read exactly the length word's count of bytes, so a longer text is cut to match it
  // rather than leaving bytes that would be read as the next field.
  const std::size_t length = text.size() & 0xFFFF;
  WriteWord(static_cast<std::uint32_t>(length));
  stream_.Write(text.data(), length);
  // The terminator is always written as zero, even though a reader skips it whatever it holds.
  WriteByte(0);
}

}  // namespace logquery
