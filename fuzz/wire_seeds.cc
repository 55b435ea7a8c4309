// Writes the seed bodies of the wire fuzz target: requests and replies with every value kind,
// nested arrays, by-reference arguments and an error reply (bodies without the length prefix).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/wire.h"

namespace {

// Drops the frame header so each file holds only the body, which is what the wire target decodes.
void Write(const std::string& folder, const std::string& name,
           const std::vector<std::uint8_t>& frame) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(frame.data() + net::kFrameHeaderBytes),
            static_cast<std::streamsize>(frame.size() - net::kFrameHeaderBytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  using core::Variant;
  // One value of each kind: empty, null, signed and unsigned integers of every width, single and
  // double floats, currency, a date, a boolean and a wide string. It also has a byte array and a
  // nested array of variants.
  const std::vector<Variant> values = {
      Variant(),
      Variant::Null(),
      Variant(std::int16_t{-2}),
      Variant(std::int32_t{7}),
      Variant(static_cast<long long>(1) << 40),
      Variant(std::int8_t{-1}),
      Variant(std::uint8_t{2}),
      Variant(std::uint16_t{3}),
      Variant(std::uint32_t{4}),
      Variant(1.5f),
      Variant(2.25),
      Variant(core::Currency{5}),
      Variant::FromDate(45000.5),
      Variant(true),
      Variant(u"函数错误"),
      Variant::FromBytes({1, 2, 3}, 0),
      Variant::FromVariants({Variant::FromBytes({}), Variant::FromVariants({Variant(1)}, -1)}, 1)};
  int n = 0;
  for (const Variant& value : values) {
    // Each value becomes a request with callId n and operation 300+n. Its arguments are a wide
    // string with its flag false, then the value with its flag true.
    Write(folder, "request_" + std::to_string(n),
          net::EncodeRequest({.callId = static_cast<std::uint32_t>(n),
                              .objectId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}",
                              .operation = 300 + n,
                              .args = {{Variant(u"login"), false}, {value, true}}}));
    // The matching reply carries the value as its result and as the first of two by-reference
    // values.
    Write(folder, "reply_" + std::to_string(n),
          net::EncodeReply({.callId = static_cast<std::uint32_t>(n),
                            .result = value,
                            .byRef = {value, Variant(u"x")}}));
    ++n;
  }
  // An error reply: ok is false, the error text is set and the other fields keep their defaults.
  Write(folder, "reply_error",
        net::EncodeReply({.callId = 1, .ok = false, .error = u"unknown login identifier"}));
  // A request with no arguments and a default callId.
  Write(folder, "request_no_args", net::EncodeRequest({.objectId = "I", .operation = 307}));
  return 0;
}
