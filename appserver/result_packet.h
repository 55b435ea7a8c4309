// Result sets as data packets (platform/dataset/packet.h): the form in which rows leave the
// server. Texts are UTF-8 in the database and in the deployment code page in packets, so they
// are converted here, once; a text field's declared size becomes at least the longest converted
// value, so that no client truncates what the database holds.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appserver/database.h"
#include "platform/core/variant.h"

namespace appserver {

[[nodiscard]] bool BuildPacket(const ResultSet& rows, int codePage,
                               std::vector<std::uint8_t>* packet, std::string* error);
// The packet compressed for the wire (a byte-array Variant holding a level-1 zlib stream).
[[nodiscard]] bool BuildCompressedPacket(const ResultSet& rows, int codePage, core::Variant* out,
                                         std::string* error);

}  // namespace appserver
