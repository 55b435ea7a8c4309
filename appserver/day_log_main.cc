// sl_appserver_daylog: a small client of sl_appserver that logs in and prints one day of log rows
// the way the log screen asks for them (descriptor of class 1017, then a class search of one day
// and one kind, newest first). For the demo and for looking at a running server by hand.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/dataset/packet.h"
#include "platform/dataset/packet_compression.h"
#include "testing/app_client.h"

namespace {

constexpr const char* kUsage =
    "usage: sl_appserver_daylog --port N [--user CODE] [--password TEXT] [--day YYYY-MM-DD]\n"
    "                           [--type E|P] [--limit N]\n"
    "Logs in to sl_appserver on 127.0.0.1 (default user admin / admin123), prints the log rows of\n"
    "the day (default: today) of the kind (E system, P operation; default E), newest first, at\n"
    "most --limit of them (default 20), then logs out. Exit status: 0 success, 1 the server\n"
    "refused or failed, 2 wrong usage.\n";

// Null cells print as empty text and date cells as 'yyyy-mm-dd hh:nn:ss'. Byte strings are
// converted from the packet's code page to UTF-8. Any other value prints through TryToByteString,
// or as "?" when it has no text form.
std::string Text(const core::Variant& value, int codePage) {
  if (value.IsNull()) return "";
  if (value.IsDate()) return core::FormatDateTime("yyyy-mm-dd hh:nn:ss", value.ToDate());
  if (value.VarType() == core::kVarByteString) return core::ToUtf8(value.ToByteString(), codePage);
  std::string text;
  return value.TryToByteString(&text) ? text : "?";
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int limit = 20;
  std::string user = "admin", password = "admin123", type = "E";
  std::string day = core::FormatDateTime("yyyy-mm-dd", core::Today());
  // Every option except --help takes the next argument as its value, so an option at the very end
  // is wrong usage (exit 2).
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--port") {
      // atoi gives 0 for text that is not a number, and the port check after the loop refuses 0.
      port = std::atoi(value.c_str());
    } else if (arg == "--user") {
      user = value;
    } else if (arg == "--password") {
      password = value;
    } else if (arg == "--day") {
      day = value;
    } else if (arg == "--type") {
      type = value;
    } else if (arg == "--limit") {
      // A limit of 0 prints no rows, only the "... N more" line with the whole row count.
      limit = std::atoi(value.c_str());
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  core::DateTime parsed = 0;
  // The day must be exactly ten characters and parse as a date, because it is pasted unchanged
  // into the condition text below. The type must be E or P, and the port must lie in 1..65535.
  if (port <= 0 || port > 65535 || (type != "E" && type != "P") || day.size() != 10 ||
      !core::TryStrToDate(day, &parsed)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  sltest::AppClient client;
  if (!client.Connect(port)) {
    std::fprintf(stderr, "sl_appserver_daylog: cannot connect to 127.0.0.1:%d\n", port);
    return 1;
  }
  std::string error;
  // An empty login identifier means the server refused the login, and the error says why.
  const std::string login = client.Login(user, password, &error, "DEMO-PC");
  if (login.empty()) {
    std::fprintf(stderr, "sl_appserver_daylog: login refused: %s\n", error.c_str());
    return 1;
  }
  // As the log screen searches: the class descriptor of the log (302), then a search of the class
  // (304) with "@" before the login, the day and kind as condition, newest first.
  net::Reply reply;
  // The descriptor call sends the login, class number 1017 and a 0. It fails if the call itself
  // fails, the reply is not ok, or the result is not a byte array.
  if (!client.Call(sltest::kIcomm, 302,
                   {{sltest::W(login)},
                    {core::Variant(std::int32_t{1017})},
                    {core::Variant(std::int32_t{0})}},
                   &reply, &error) ||
      !reply.ok || !reply.result.IsByteArray()) {
    // If the reply was ok but held no byte array, the result is printed as text (a wide-string
    // error) unless the call set an error. A refused reply's UTF-16 error is converted with code
    // page 65001.
    std::fprintf(stderr, "sl_appserver_daylog: no descriptor of the log class: %s\n",
                 reply.ok ? (error.empty() ? sltest::U8(reply.result).c_str() : error.c_str())
                          : core::FromUtf16(reply.error, 65001).c_str());
    return 1;
  }
  const core::Variant descriptor = reply.result;
  // For day D and type E this gives "LogTime Between 'D 00:00:00' And 'D 23:59:59' And LogType =
  // 'E'". The text literals select the same rows on both stores.
  const std::string condition = "LogTime Between '" + day + " 00:00:00' And '" + day +
                                " 23:59:59' And LogType = '" + type + "'";
  // The search sends the login prefixed with "@", the descriptor from 302, an empty column list,
  // the condition and the order.
  if (!client.Call(sltest::kIcomm, 304,
                   {{sltest::W("@" + login)},
                    {descriptor},
                    {sltest::W("")},
                    {sltest::W(condition)},
                    {sltest::W("LogTime Desc")}},
                   &reply, &error) ||
      !reply.ok) {
    std::fprintf(stderr, "sl_appserver_daylog: %s\n",
                 reply.ok ? error.c_str() : core::FromUtf16(reply.error, 65001).c_str());
    return 1;
  }
  // A wide-string result is an error message from the server, not a packet.
  if (reply.result.VarType() == core::kVarWideString) {
    std::fprintf(stderr, "sl_appserver_daylog: %s\n", sltest::U8(reply.result).c_str());
    return 1;
  }
  // Normal mode answers the packet with the total count beside it.
  core::Variant compressed = reply.result;
  long long total = -1;
  // The total is read from the second element and the packet from the first. In any other shape
  // the whole result is taken as the packet, and the total prints as -1.
  if (compressed.IsVariantArray() && compressed.ArrayLength() == 2) {
    total = compressed.At(compressed.LowBound() + 1).ToInt64();
    compressed = core::Variant(compressed.At(compressed.LowBound()));
  }
  core::Variant bytes;
  dataset::Packet packet;
  // The result is decompressed first, and then the bytes are decoded into rows.
  if (!dataset::DecompressPacket(compressed, &bytes, &error) ||
      !dataset::DecodePacket(bytes.Bytes(), &packet, &error)) {
    std::fprintf(stderr, "sl_appserver_daylog: bad packet: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s log of %s as %s: %zu rows, %lld in all (packet in code page %d)\n",
              type == "E" ? "System" : "Operation", day.c_str(), user.c_str(), packet.rows.size(),
              total, packet.codePage);
  int shown = 0;
  for (const dataset::PacketRow& row : packet.rows) {
    // After `limit` rows the rest are only counted. For example, 25 rows with a limit of 20 prints
    // "... 5 more".
    if (shown++ >= limit) {
      std::printf("  ... %zu more\n", packet.rows.size() - static_cast<std::size_t>(limit));
      break;
    }
    std::string line = " ";
    // Each line starts with two spaces, and every cell is preceded by " | ".
    for (const core::Variant& value : row.values) line += " | " + Text(value, packet.codePage);
    std::printf("%s\n", line.c_str());
  }
  (void)client.Call(sltest::kIcomm, 901, {{sltest::W(login)}}, &reply);
  return 0;
}
