// Fuzz target of the wire codec: every input is decoded both as a request body and as a reply
// body. What decodes must encode to a body of the input's size that decodes again to the same
// encoding (a single-precision NaN may come back quieted, so bytes are compared after one round),
// and a refusal must say why.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/net/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> body(data, size);
  std::string error;
  net::Request request;
  if (net::DecodeRequest(body, &request, &error)) {
    const auto frame = net::EncodeRequest(request);
    net::Request again;
    if (frame.size() != size + net::kFrameHeaderBytes ||
        !net::DecodeRequest(std::span(frame).subspan(net::kFrameHeaderBytes), &again, &error) ||
        net::EncodeRequest(again) != frame) {
      std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  error.clear();
  net::Reply reply;
  if (net::DecodeReply(body, &reply, &error)) {
    const auto frame = net::EncodeReply(reply);
    net::Reply again;
    if (frame.size() != size + net::kFrameHeaderBytes ||
        !net::DecodeReply(std::span(frame).subspan(net::kFrameHeaderBytes), &again, &error) ||
        net::EncodeReply(again) != frame) {
      std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
