// A syslog datagram of the plug-in taken apart,
//   <PRI>Mmm dd hh:mm:ss HOST [TAG]CONTENT NUL
// checking the header's form on the way.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace sltest {

struct DatagramParts {
  int priority = -1;  // -1: the datagram does not have the layout; `content` says why
  std::string stamp;  // "Mar  5 09:03:07"
  std::string host;
  std::string tag;
  std::string content;
  bool terminated = false;  // the last byte is the NUL
};

inline DatagramParts ParseDatagram(std::string_view bytes) {
  DatagramParts parts;
  if (!bytes.empty() && bytes.back() == '\0') {
    parts.terminated = true;
    bytes.remove_suffix(1);
  }
  const auto fail = [&](const char* why) {
    DatagramParts bad;
    bad.content = std::string("<") + why + "> " + std::string(bytes);
    return bad;
  };
  const std::size_t close = bytes.find('>');
  if (bytes.empty() || bytes[0] != '<' || close == std::string_view::npos || close < 2 ||
      close > 4) {
    return fail("no priority");
  }
  int priority = 0;
  for (char c : bytes.substr(1, close - 1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return fail("no priority");
    priority = priority * 10 + (c - '0');
  }
  // "Mmm dd hh:mm:ss " with the day right-aligned in two places.
  const std::string_view stamp = bytes.substr(close + 1, 16);
  const std::string_view form = "Aaa dd dd:dd:dd ";
  if (stamp.size() != form.size()) return fail("no time stamp");
  for (std::size_t i = 0; i < form.size(); ++i) {
    const auto c = static_cast<unsigned char>(stamp[i]);
    const bool fits = form[i] == 'A'   ? std::isupper(c) != 0
                      : form[i] == 'a' ? std::islower(c) != 0
                      : form[i] == 'd' ? std::isdigit(c) != 0 || (i == 4 && c == ' ')
                                       : c == static_cast<unsigned char>(form[i]);
    if (!fits) return fail("no time stamp");
  }
  std::string_view rest = bytes.substr(close + 1 + form.size());
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= rest.size() || rest[blank + 1] != '[') {
    return fail("no host");
  }
  const std::size_t tagEnd = rest.find(']', blank + 2);
  if (tagEnd == std::string_view::npos) return fail("no tag");
  parts.priority = priority;
  parts.stamp = std::string(stamp.substr(0, form.size() - 1));
  parts.host = std::string(rest.substr(0, blank));
  parts.tag = std::string(rest.substr(blank + 2, tagEnd - blank - 2));
  parts.content = std::string(rest.substr(tagEnd + 1));
  return parts;
}

}  // namespace sltest
