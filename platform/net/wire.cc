/*
 * Encodes call requests and replies into frames of little-endian fields, decodes them back with
 * every length and count checked, and moves whole frames over a socket. Writer appends to a buffer
 * that starts with a reserved header. Its Value writes a 16-bit kind code and then that kind's
 * payload, recursing into arrays, and Finish fills the header with the body length. Reader walks a
 * span with one position, and every read checks the bytes left; only the first error is kept. The
 * decoders chain reads so that later steps are skipped after a failure, then Finish turns the
 * reader's state into the result and requires the whole body to be consumed.
 */
#include "platform/net/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/core/code_page.h"

namespace net {
namespace {

constexpr std::uint8_t kRequestTag = 1;
constexpr std::uint8_t kReplyTag = 2;

class Writer {
 public:
  // The header bytes are zero placeholders until Finish writes the body length into them, so
  // nothing may be written before construction ends.
  Writer() { bytes_.resize(kFrameHeaderBytes); }

  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Little(v, 2); }
  void U32(std::uint32_t v) { Little(v, 4); }
  void U64(std::uint64_t v) { Little(v, 8); }
  // Sent as the 32-bit two's complement pattern. Reader::I32 casts it back, so negative bounds
  // such as -2 survive.
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  // The length counts UTF-16 units, not characters, so u"a\U0001F600b" travels as a length of 4
  // followed by four units, the surrogate pair included.
  void Wide(std::u16string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text) U16(static_cast<std::uint16_t>(unit));
  }
  void Raw(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }

  // Each case writes the kind code it will be read back with, so the decoder's switch must mirror
  // this one case for case.
  void Value(const core::Variant& v) {
    const core::VarTypeCode code = v.VarType();
    switch (code) {
      case core::kVarEmpty:
      case core::kVarNull:
        U16(code);
        return;
      case core::kVarShortint:
        U16(code);
        // Narrowed through int8 so that the byte keeps the sign bits: -5 becomes 251 here, and
        // Reader casts 251 back to -5.
        U8(static_cast<std::uint8_t>(static_cast<std::int8_t>(v.ToInt32())));
        return;
      case core::kVarByte:
        U16(code);
        U8(static_cast<std::uint8_t>(v.ToInt32()));
        return;
      case core::kVarSmallint:
        U16(code);
        U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v.ToInt32())));
        return;
      case core::kVarWord:
        U16(code);
        U16(static_cast<std::uint16_t>(v.ToInt32()));
        return;
      case core::kVarInteger:
        U16(code);
        I32(v.ToInt32());
        return;
      case core::kVarLongword:
        U16(code);
        // Read through ToInt64 because a longword such as 4000000000 does not fit in an int32.
        U32(static_cast<std::uint32_t>(v.ToInt64()));
        return;
      case core::kVarInt64:
        U16(code);
        U64(static_cast<std::uint64_t>(v.ToInt64()));
        return;
      case core::kVarSingle:
        U16(code);
        U32(std::bit_cast<std::uint32_t>(static_cast<float>(v.ToDouble())));
        return;
      case core::kVarDouble:
        U16(code);
        U64(std::bit_cast<std::uint64_t>(v.ToDouble()));
        return;
      case core::kVarCurrency:
        U16(code);
        // The scaled integer goes out as its 64-bit two's complement bits, so negative amounts
        // such as -12345678 come back exactly.
        U64(static_cast<std::uint64_t>(v.ToCurrency().scaled));
        return;
      case core::kVarDate:
        U16(code);
        U64(std::bit_cast<std::uint64_t>(v.ToDate()));
        return;
      case core::kVarBoolean:
        U16(code);
        U8(v.ToBool() ? 1 : 0);
        return;
      case core::kVarWideString:
        U16(code);
        Wide(v.ToWideString());
        return;
      case core::kVarByteString:
        // Converted here so that the receiver never sees host-code-page bytes.
        U16(core::kVarWideString);
        Wide(v.ToWideString());
        return;
      // Layout is low bound, byte count, raw bytes. Elements carry no kind codes, unlike variant
      // arrays.
      case core::kVarByteArray: {
        U16(code);
        I32(v.LowBound());
        const auto data = v.Bytes();
        U32(static_cast<std::uint32_t>(data.size()));
        Raw(data);
        return;
      }
      // Each element is a full Value with its own kind code, walked from the low bound to the high
      // bound inclusive, so the element count written must equal ArrayLength.
      case core::kVarVariantArray: {
        U16(code);
        I32(v.LowBound());
        U32(static_cast<std::uint32_t>(v.ArrayLength()));
        for (std::int64_t i = v.LowBound(); i <= v.HighBound(); ++i) {
          Value(v.At(static_cast<std::int32_t>(i)));
        }
        return;
      }
      default:
        // Every kind a Variant can hold is listed above.
        U16(core::kVarEmpty);
        return;
    }
  }

  // The length excludes the header itself. The buffer is moved out, so each Writer yields one
  // frame.
  std::vector<std::uint8_t> Finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - kFrameHeaderBytes);
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) {
      bytes_[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return std::move(bytes_);
  }

 private:
  // Least significant byte first, matching Reader::Little and the frame header.
  void Little(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  std::vector<std::uint8_t> bytes_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  // Cannot underflow, because every read checks Remaining before it advances pos_.
  std::size_t Remaining() const { return data_.size() - pos_; }
  std::size_t Position() const { return pos_; }
  const std::string& Error() const { return error_; }

  // Only the first message is kept, so a follow-on failure cannot hide the cause. Returning false
  // lets callers write `return Fail(...)`.
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message) + " at byte " + std::to_string(pos_);
    return false;
  }

  bool U8(std::uint8_t* v) {
    std::uint64_t x = 0;
    if (!Little(&x, 1, "byte")) return false;
    *v = static_cast<std::uint8_t>(x);
    return true;
  }
  bool U16(std::uint16_t* v) {
    std::uint64_t x = 0;
    if (!Little(&x, 2, "16-bit value")) return false;
    *v = static_cast<std::uint16_t>(x);
    return true;
  }
  bool U32(std::uint32_t* v) {
    std::uint64_t x = 0;
    if (!Little(&x, 4, "32-bit value")) return false;
    *v = static_cast<std::uint32_t>(x);
    return true;
  }
  bool U64(std::uint64_t* v) { return Little(v, 8, "64-bit value"); }
  bool I32(std::int32_t* v) {
    std::uint32_t x = 0;
    if (!U32(&x)) return false;
    *v = static_cast<std::int32_t>(x);
    return true;
  }

  // A count of items each at least `minItemBytes` long: refused when the rest of the body
  // cannot hold them, so that a forged count never reaches an allocation.
  bool Count(std::uint32_t* count, std::size_t minItemBytes, const char* what) {
    if (!U32(count)) return false;
    if (*count > Remaining() / minItemBytes) {
      return Fail(std::string(what) + " count " + std::to_string(*count) +
                  " exceeds the bytes left in the frame");
    }
    return true;
  }

  bool Wide(std::u16string* text) {
    std::uint32_t count = 0;
    // Each unit takes 2 bytes, so the resize below is bounded by half the bytes left.
    if (!Count(&count, 2, "text length")) return false;
    text->resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint16_t unit = 0;
      if (!U16(&unit)) return false;
      (*text)[i] = static_cast<char16_t>(unit);
    }
    return true;
  }

  // The high bound is low + count - 1 and must fit in int32. For example, low = INT32_MAX with
  // count 2 gives INT32_MAX + 1 and is refused. The sum is done in int64 so that the check itself
  // cannot overflow.
  bool Bounds(std::int32_t low, std::uint32_t count) {
    if (count > 0 &&
        static_cast<std::int64_t>(low) + count - 1 > std::numeric_limits<std::int32_t>::max()) {
      return Fail("array bounds overflow");
    }
    // An empty array has high bound low - 1, which falls below INT32_MIN when low is INT32_MIN.
    if (count == 0 && low == std::numeric_limits<std::int32_t>::min()) {
      return Fail("array bounds overflow");
    }
    return true;
  }

  // depth counts the variant arrays already entered above this value. Top-level values start at 0.
  bool Value(core::Variant* out, int depth) {
    std::uint16_t code = 0;
    if (!U16(&code)) return false;
    std::uint64_t x = 0;
    switch (code) {
      case core::kVarEmpty:
        *out = core::Variant();
        return true;
      case core::kVarNull:
        *out = core::Variant::Null();
        return true;
      case core::kVarShortint:
        if (!Little(&x, 1, "shortint")) return false;
        *out = core::Variant(static_cast<std::int8_t>(static_cast<std::uint8_t>(x)));
        return true;
      case core::kVarByte:
        if (!Little(&x, 1, "byte")) return false;
        *out = core::Variant(static_cast<std::uint8_t>(x));
        return true;
      case core::kVarSmallint:
        if (!Little(&x, 2, "smallint")) return false;
        *out = core::Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(x)));
        return true;
      case core::kVarWord:
        if (!Little(&x, 2, "word")) return false;
        *out = core::Variant(static_cast<std::uint16_t>(x));
        return true;
      case core::kVarInteger:
        if (!Little(&x, 4, "integer")) return false;
        *out = core::Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(x)));
        return true;
      case core::kVarLongword:
        if (!Little(&x, 4, "longword")) return false;
        *out = core::Variant(static_cast<std::uint32_t>(x));
        return true;
      case core::kVarInt64:
        if (!Little(&x, 8, "int64")) return false;
        *out = core::Variant(static_cast<long long>(x));
        return true;
      case core::kVarSingle:
        if (!Little(&x, 4, "single")) return false;
        *out = core::Variant(std::bit_cast<float>(static_cast<std::uint32_t>(x)));
        return true;
      case core::kVarDouble:
        if (!Little(&x, 8, "double")) return false;
        *out = core::Variant(std::bit_cast<double>(x));
        return true;
      case core::kVarCurrency:
        if (!Little(&x, 8, "currency")) return false;
        *out = core::Variant(core::Currency{static_cast<std::int64_t>(x)});
        return true;
      case core::kVarDate:
        if (!Little(&x, 8, "date")) return false;
        *out = core::Variant::FromDate(std::bit_cast<double>(x));
        return true;
      case core::kVarBoolean:
        if (!Little(&x, 1, "boolean")) return false;
        // Only 0 and 1 are accepted, so each boolean has exactly one encoding.
        if (x > 1) return Fail("boolean value " + std::to_string(x) + " is neither 0 nor 1");
        *out = core::Variant(x == 1);
        return true;
      case core::kVarWideString: {
        std::u16string text;
        if (!Wide(&text)) return false;
        *out = core::Variant(std::move(text));
        return true;
      }
      case core::kVarByteArray: {
        std::int32_t low = 0;
        std::uint32_t count = 0;
        if (!I32(&low) || !Count(&count, 1, "byte array length") || !Bounds(low, count)) {
          return false;
        }
        // Count(..., 1, ...) has already checked that count is no more than Remaining(), so this
        // slice stays inside data_.
        std::vector<std::uint8_t> bytes(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                        data_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
        pos_ += count;
        *out = core::Variant::FromBytes(std::move(bytes), low);
        return true;
      }
      case core::kVarVariantArray: {
        // Checked before the header is read. An array at depth kMaxNesting is refused, which
        // allows kMaxNesting levels of nesting in total.
        if (depth >= kMaxNesting) return Fail("arrays nested deeper than the limit");
        std::int32_t low = 0;
        std::uint32_t count = 0;
        // Each element needs at least its 2-byte kind code, which bounds the items allocation
        // below.
        if (!I32(&low) || !Count(&count, 2, "array length") || !Bounds(low, count)) return false;
        std::vector<core::Variant> items(count);
        for (auto& item : items) {
          if (!Value(&item, depth + 1)) return false;
        }
        *out = core::Variant::FromVariants(std::move(items), low);
        return true;
      }
      default:
        // Steps back over the kind code so that the error points at the byte where the unknown
        // code starts.
        pos_ -= 2;
        return Fail("unknown value kind " + std::to_string(code));
    }
  }

 private:
  // On failure the position is not advanced, so the error reports where the short read began.
  bool Little(std::uint64_t* v, std::size_t count, const char* what) {
    if (Remaining() < count) return Fail(std::string("frame truncated inside a ") + what);
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < count; ++i) x |= std::uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += count;
    *v = x;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Either output is optional, since error may be null. A body with bytes left after a complete
// message is refused, which is what the "unexpected bytes" test relies on.
bool Finish(const Reader& in, std::string* error) {
  if (!in.Error().empty()) {
    if (error != nullptr) *error = in.Error();
    return false;
  }
  if (in.Remaining() != 0) {
    if (error != nullptr) {
      *error = std::to_string(in.Remaining()) + " unexpected bytes after the end of the message";
    }
    return false;
  }
  return true;
}

// The first body byte separates requests from replies, so a body of one kind fed to the other
// decoder fails here with "not a ...".
bool ExpectTag(Reader& in, std::uint8_t tag, const char* what) {
  std::uint8_t got = 0;
  if (!in.U8(&got)) return false;
  if (got != tag) {
    return in.Fail(std::string("not a ") + what + " (message kind " + std::to_string(got) + ")");
  }
  return true;
}

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

}  // namespace

// Field order: tag, call id, object id length (16-bit) and bytes, operation, argument count, then
// a flags byte and a Value for each argument.
std::vector<std::uint8_t> EncodeRequest(const Request& request) {
  Writer out;
  out.U8(kRequestTag);
  out.U32(request.callId);
  // An identifier longer than kMaxObjectIdBytes is cut to that length, and the decoder accepts no
  // more than that.
  const std::size_t idLength = std::min(request.objectId.size(), kMaxObjectIdBytes);
  out.U16(static_cast<std::uint16_t>(idLength));
  out.Raw({reinterpret_cast<const std::uint8_t*>(request.objectId.data()), idLength});
  out.I32(request.operation);
  out.U32(static_cast<std::uint32_t>(request.args.size()));
  for (const Argument& arg : request.args) {
    out.U8(arg.byRef ? 1 : 0);
    out.Value(arg.value);
  }
  return out.Finish();
}

std::vector<std::uint8_t> EncodeReply(const Reply& reply) {
  Writer out;
  out.U8(kReplyTag);
  out.U32(reply.callId);
  out.U8(reply.ok ? 1 : 0);
  out.Value(reply.result);
  out.U32(static_cast<std::uint32_t>(reply.byRef.size()));
  for (const core::Variant& value : reply.byRef) out.Value(value);
  out.Wide(reply.error);
  return out.Finish();
}

// The message is built in a local and moved to *out only on success, so *out is left unchanged
// when decoding fails.
bool DecodeRequest(std::span<const std::uint8_t> body, Request* out, std::string* error) {
  Reader in(body);
  Request request;
  std::uint16_t idLength = 0;
  std::uint32_t argCount = 0;
  if (ExpectTag(in, kRequestTag, "request") && in.U32(&request.callId) && in.U16(&idLength)) {
    // Checked before any copy, so a forged length never reads beyond the body.
    if (idLength > kMaxObjectIdBytes || idLength > in.Remaining()) {
      in.Fail("object identifier length " + std::to_string(idLength) + " out of range");
    } else {
      const auto start = body.begin() + static_cast<std::ptrdiff_t>(in.Position());
      request.objectId.assign(start, start + idLength);
      // The range test refuses bytes of 0x80 and above whether char is signed (they are below
      // 0x20) or unsigned (they are above 0x7E).
      for (const char c : request.objectId) {
        if (c < 0x20 || c > 0x7E) {
          in.Fail("object identifier is not printable ASCII");
          break;
        }
      }
      // The identifier was copied straight from the span, so the reader's position is moved past
      // it here. The loop stops once an error is recorded, leaving the error position at the start
      // of the identifier.
      std::uint8_t skipped = 0;
      for (std::uint16_t i = 0; i < idLength && in.Error().empty(); ++i) (void)in.U8(&skipped);
    }
  }
  // At least 3 bytes per argument: the flags byte and a 2-byte kind code.
  if (in.Error().empty() && in.I32(&request.operation) && in.Count(&argCount, 3, "argument")) {
    request.args.resize(argCount);
    // A failure breaks out and leaves the remaining arguments default-valued. They are never seen,
    // because Finish then reports the error.
    for (Argument& arg : request.args) {
      std::uint8_t flags = 0;
      if (!in.U8(&flags)) break;
      if (flags > 1) {
        in.Fail("unknown argument flags " + std::to_string(flags));
        break;
      }
      arg.byRef = flags == 1;
      if (!in.Value(&arg.value, 0)) break;
    }
  }
  if (!Finish(in, error)) return false;
  *out = std::move(request);
  return true;
}

// Field order: tag, call id, status byte, result Value, by-reference count and Values, then the
// error text as a Wide string.
bool DecodeReply(std::span<const std::uint8_t> body, Reply* out, std::string* error) {
  Reader in(body);
  Reply reply;
  std::uint8_t ok = 0;
  std::uint32_t byRefCount = 0;
  if (ExpectTag(in, kReplyTag, "reply") && in.U32(&reply.callId) && in.U8(&ok)) {
    if (ok > 1) {
      in.Fail("reply status " + std::to_string(ok) + " is neither 0 nor 1");
    } else if (in.Value(&reply.result, 0) && in.Count(&byRefCount, 2, "by-reference value")) {
      reply.ok = ok == 1;
      reply.byRef.resize(byRefCount);
      bool good = true;
      for (core::Variant& value : reply.byRef) {
        if (!in.Value(&value, 0)) {
          good = false;
          break;
        }
      }
      // The error text is read only when every by-reference value decoded. Otherwise the recorded
      // error stands, and Finish reports it.
      if (good) (void)in.Wide(&reply.error);
    }
  }
  if (!Finish(in, error)) return false;
  *out = std::move(reply);
  return true;
}

// Returns kClosed only when the peer ends the stream before any header byte arrives. A stream cut
// anywhere later is kError with a message.
ReadStatus ReadFrame(int fd, std::size_t maxBodyBytes, std::vector<std::uint8_t>* body,
                     std::string* error) {
  // A true return with *got < size means end of stream. The two call sites tell an empty read from
  // a partial one.
  auto readAll = [&](std::uint8_t* into, std::size_t size, std::size_t* got) -> bool {
    *got = 0;
    while (*got < size) {
      const ssize_t n = ::recv(fd, into + *got, size - *got, 0);
      if (n > 0) {
        *got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        return true;  // end of stream; the caller tells a clean end from a cut frame
      } else if (errno == EINTR) {
        continue;
      } else {
        const int err = errno;
        if (error != nullptr) {
          *error = (err == EAGAIN || err == EWOULDBLOCK) ? std::string("receive timed out")
                                                         : ErrnoText("receive failed", err);
        }
        return false;
      }
    }
    return true;
  };

  std::uint8_t header[kFrameHeaderBytes];
  std::size_t got = 0;
  if (!readAll(header, sizeof header, &got)) return ReadStatus::kError;
  if (got == 0) return ReadStatus::kClosed;
  if (got < sizeof header) {
    if (error != nullptr) *error = "connection closed inside a frame header";
    return ReadStatus::kError;
  }
  std::uint32_t length = 0;
  // The length is assembled least significant byte first, the inverse of Writer::Finish.
  for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) length |= std::uint32_t{header[i]} << (8 * i);
  // The limit is checked before body->assign, so a forged length never causes a large allocation.
  if (length > maxBodyBytes) {
    if (error != nullptr) {
      *error = "frame of " + std::to_string(length) + " bytes exceeds the limit of " +
               std::to_string(maxBodyBytes);
    }
    return ReadStatus::kError;
  }
  body->assign(length, 0);
  if (!readAll(body->data(), length, &got)) return ReadStatus::kError;
  if (got < length) {
    if (error != nullptr) {
      *error = "connection closed after " + std::to_string(got) + " of " + std::to_string(length) +
               " frame bytes";
    }
    return ReadStatus::kError;
  }
  return ReadStatus::kFrame;
}

// Loops because send may accept only part of the frame. EINTR retries, and MSG_NOSIGNAL makes a
// closed peer return an error instead of raising SIGPIPE.
bool WriteFrame(int fd, std::span<const std::uint8_t> frame, std::string* error) {
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      const int err = errno;
      if (error != nullptr) {
        *error = (err == EAGAIN || err == EWOULDBLOCK) ? std::string("send timed out")
                                                       : ErrnoText("send failed", err);
      }
      return false;
    }
  }
  return true;
}

}  // namespace net
