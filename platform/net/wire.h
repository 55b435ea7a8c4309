// The wire between the client host and the application server: length-prefixed binary frames
// that carry one call (object identifier, operation number, positional typed arguments) or its
// reply (result, new values of the by-reference arguments, or an error text). One codec serves
// both sides.
//
// Frame: u32 little-endian body length, then the body. All integers in the body are little
// endian. Body of a request:
//   u8 1 (request) | u32 callId | u16 length + ASCII object identifier | i32 operation |
//   u32 argument count | per argument: u8 flags (bit 0 = by reference) + value
// Body of a reply:
//   u8 2 (reply) | u32 callId | u8 ok (0/1) | value result | u32 count + values (by-ref) |
//   u32 length + UTF-16 code units (error text)
// Value: u16 kind (core::Variant type code) then its payload:
//   Empty, Null: nothing; shortint/byte: 1 byte; smallint/word: 2; integer/longword/single: 4;
//   double/currency/date/int64: 8 (floating kinds as their IEEE bits); boolean: 1 byte, 0 or 1;
//   wide string: u32 unit count + units; byte array: i32 low bound + u32 length + bytes;
//   array of variants: i32 low bound + u32 count + values (nesting at most kMaxNesting deep).
// 8-bit byte strings never travel: the encoder sends one as a wide string converted from the host
// code page, so that the receiver never has to guess the sender's code page.
//
// The decoder refuses (false + a message naming what is wrong) any body that is truncated, has
// bytes left over, an unknown kind, a boolean other than 0/1, a count larger than the bytes that
// remain (so a forged count never allocates), bounds that overflow 32 bits or nesting that is too
// deep.
//
// Thread safety: all functions are free of shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/variant.h"

namespace net {

struct Argument {
  core::Variant value;
  bool byRef = false;
};

struct Request {
  std::uint32_t callId = 0;
  std::string objectId;        // server object identifier (ASCII)
  std::int32_t operation = 0;  // operation number (dispatch id)
  std::vector<Argument> args;  // positional
};

struct Reply {
  std::uint32_t callId = 0;
  bool ok = true;  // false: `error` holds the refusal/failure text
  core::Variant result;
  std::vector<core::Variant> byRef;  // new values of the by-reference args, in argument order
  std::u16string error;
};

// The server objects and the session operations of our own on "Icomm".
inline constexpr const char* kIcommObjectId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}";
inline constexpr const char* kIGeneralObjectId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D302}";
inline constexpr std::int32_t kOpProbeIcomm = 307;     // () -> small integer
inline constexpr std::int32_t kOpProbeIGeneral = 309;  // () -> small integer
inline constexpr std::int32_t kOpLogin = 900;   // (user code, password, computer) -> key/values
inline constexpr std::int32_t kOpLogout = 901;  // (login id) -> Empty

inline constexpr std::size_t kFrameHeaderBytes = 4;
inline constexpr int kMaxNesting = 16;  // arrays inside arrays
inline constexpr std::size_t kMaxObjectIdBytes = 255;

// Whole frames, length prefix included.
std::vector<std::uint8_t> EncodeRequest(const Request& request);
std::vector<std::uint8_t> EncodeReply(const Reply& reply);
// `body` is a frame without its length prefix. On failure `*out` is unspecified.
[[nodiscard]] bool DecodeRequest(std::span<const std::uint8_t> body, Request* out,
                                 std::string* error);
[[nodiscard]] bool DecodeReply(std::span<const std::uint8_t> body, Reply* out, std::string* error);

// Blocking frame I/O on a connected stream socket. kClosed = orderly end before a frame began.
// A length prefix above `maxBodyBytes` is refused before anything is allocated. A receive
// time-out set on the socket (SO_RCVTIMEO) ends the read with kError.
enum class ReadStatus { kFrame, kClosed, kError };
ReadStatus ReadFrame(int fd, std::size_t maxBodyBytes, std::vector<std::uint8_t>* body,
                     std::string* error);
// Writes the whole frame; never raises SIGPIPE.
[[nodiscard]] bool WriteFrame(int fd, std::span<const std::uint8_t> frame, std::string* error);

}  // namespace net
