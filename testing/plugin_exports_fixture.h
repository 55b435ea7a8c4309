// Test fixture: the plug-in library as the security centre uses it. An installed product in a
// temporary folder (language 1252, a small event catalogue of the test's own), the plug-in
// library copied into it and loaded with the dynamic loader, its exports looked up by name, the
// wizard answered by this program's text-mode driver from a string of commands, and datagrams
// received by listeners on 127.0.0.1.
//
// The program must lend its responder slot to the libraries it loads
// (sl_mfc_ui_export_responder in CMake). The fixture sets TZ to UTC, so event times print as UTC.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "network/alrtplgin/syslog/plugin/event_records.h"
#include "network/alrtplgin/syslog/plugin/exports.h"
#include "platform/mfc/responder.h"
#include "platform/mfc/text_driver.h"
#include "testing/datagram_parts.h"
#include "testing/test_install.h"
#include "testing/udp_listener.h"

namespace exports_test {

using sltest::UdpListener;

// 2007-03-05 09:03:07 UTC.
inline constexpr uint32_t kEventTime = 1173085387;

using Message = sltest::DatagramParts;

inline Message Parse(const std::string& bytes) { return sltest::ParseDatagram(bytes); }

// The value of `key` in `section` of an INI text, or "<none>".
inline std::string IniValue(const std::string& text, const std::string& section,
                            const std::string& key) {
  std::istringstream lines(text);
  bool inSection = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[" + section + "]";
    } else if (inSection && line.rfind(key + "=", 0) == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return "<none>";
}

inline void CopyText(char* field, std::size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

inline uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                  static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
  uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

// A virus event of PC01 (10.1.2.3) at kEventTime: found by the file monitor (17), quarantined
// (3), a worm (4).
inline VirusEventRecord VirusEvent(uint32_t virusId = 1) {
  VirusEventRecord record{};
  std::memset(&record, 0x5A, sizeof(record));  // unread bytes hold garbage, as a host's may
  record.detectionCode = 17;
  record.virusId = virusId;
  record.actionCode = 3;
  record.virusTypeCode = 4;
  record.eventTime = kEventTime;
  CopyText(record.firstText, sizeof(record.firstText), "C:\\Users\\ann\\eicar.com");
  CopyText(record.secondText, sizeof(record.secondText), "moved to quarantine");
  CopyText(record.computerName, sizeof(record.computerName), "PC01");
  record.ipAddress = Address(10, 1, 2, 3);
  return record;
}

// An event-log event record with its computer name behind the fixed part.
class LogEvent {
 public:
  LogEvent(int16_t type, int16_t level, uint32_t eventId, const std::string& insertions,
           const std::string& computer = "PC01")
      : bytes_(kLogEventComputerNameOffset + computer.size() + 1, '\0') {
    LogEventRecord record{};
    std::memset(&record, 0x5A, sizeof(record));
    record.eventType = type;
    record.eventLevel = level;
    record.eventId = eventId;
    record.eventTime = kEventTime;
    CopyText(record.insertions, sizeof(record.insertions), insertions);
    CopyText(record.furtherText, sizeof(record.furtherText), "Security log");
    record.ipAddress = Address(10, 1, 2, 3);
    std::memcpy(bytes_.data(), &record, sizeof(record));
    std::memcpy(bytes_.data() + kLogEventComputerNameOffset, computer.c_str(), computer.size() + 1);
  }
  const void* Data() const { return bytes_.data(); }

 private:
  std::vector<char> bytes_;
};

// The catalogue of the test's installation.
inline constexpr char kCatalogue[] =
    "[EventType]\n3=Security\n-1=Audit\n"
    "[EventID]\n200=User %1 logged on from %2.\n201=User %1 logged off.\n";

// Commands of the text-mode driver that create a definition: the description on the type page,
// then Next to the syslog server page, the server and port there, then Finish.
inline std::string NewAlertAnswers(const std::string& description, int port,
                                   const std::string& server = "127.0.0.1") {
  return "set 1048 " + description + "\nnext\nnext\nnext\nset 1073 " + server + "\nset 1074 " +
         std::to_string(port) + "\nnext\nfinish\n";
}

// The same for an existing definition: the type page keeps its values.
inline std::string ModifyAnswers(int port) {
  return "next\nnext\nnext\nset 1074 " + std::to_string(port) + "\nnext\nfinish\n";
}

class PlugInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Register();
    install_.SetLanguage("1252");
    install_.InstallLibrary(UIRES_1252_PATH, "Uires.so");
    sltest::TestInstall::Write(install_.InstallDir() + "/Kindlist.inf", kCatalogue);
    setenv("SL_SYSLOG_LOCAL_PORT", std::to_string(sltest::FreeLocalSendPort()).c_str(), 1);
    setenv("SL_COMMON_APPDATA", (install_.Root() + "/appdata").c_str(), 1);
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override { Unload(); }

  std::string IniPath() const { return install_.PlugInDir() + "/" + iniName_; }
  std::string Ini() const { return sltest::TestInstall::Read(IniPath()); }

  // One syslog definition per port, sending to 127.0.0.1.
  void WriteConfig(const std::vector<int>& ports) const {
    std::string text = "[" + section_ + "]\ncount=" + std::to_string(ports.size()) + "\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
      text += "[" + std::to_string(i + 1) + "]\nDescribe=alert " + std::to_string(i + 1) +
              "\nSysLogServer=127.0.0.1\nUDPPort=" + std::to_string(ports[i]) + "\n";
    }
    sltest::TestInstall::Write(IniPath(), text);
  }

  // Copies a built plug-in library into the installation under `name` and loads it.
  void Load(const char* builtPath = SYSLOG_MODULE_PATH, const std::string& name = "SysLog.so") {
    install_.InstallLibrary(builtPath, name);
    module_ = dlopen((install_.PlugInDir() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void Unload() {
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
  }
  template <class Fn>
  Fn Export(const char* name) const {
    auto function = reinterpret_cast<Fn>(dlsym(module_, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  std::string Info(int size) const {
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1), '#');
    const int copied = Export<GetPlugInInfoFn>("GetPlugInInfo")(buffer.data(), size);
    if (copied < 0 || copied >= static_cast<int>(buffer.size())) return "<bad count>";
    if (buffer[static_cast<std::size_t>(copied)] != '\0') return "<not terminated>";
    return std::string(buffer.data(), static_cast<std::size_t>(copied));
  }
  // Runs InsertAlert with `answers` for the wizard; the driver's output goes to transcript_.
  int Insert(const std::string& answers) {
    return WithAnswers(answers, [this] { return Export<InsertAlertFn>("InsertAlert")(); });
  }
  int Modify(int alertId, const std::string& answers) {
    return WithAnswers(answers, [&] { return Export<ModifyAlertFn>("ModifyAlert")(alertId); });
  }
  int Delete(int alertId) const { return Export<DeleteAlertFn>("DeleteAlert")(alertId); }
  int Send(unsigned kind, const void* record, int alertId) const {
    return Export<RealTimeAlertFn>("RealTimeAlert")(kind, record, alertId);
  }

  // The next datagram of `listener`, parsed; a message with priority -1 when none came.
  static Message Next(const UdpListener& listener) {
    std::optional<sltest::Datagram> datagram = listener.Receive();
    if (!datagram) return Message{};
    return Parse(datagram->bytes);
  }

  sltest::TestInstall install_;
  std::string iniName_ = "SysLog.ini";
  std::string section_ = "SysLog";
  void* module_ = nullptr;
  std::string transcript_;

 private:
  template <class Call>
  int WithAnswers(const std::string& answers, Call call) {
    std::istringstream in(answers);
    std::ostringstream out;
    mfc::TextResponder driver(in, out);
    mfc::Responder* previous = mfc::SetResponder(&driver);
    const int result = call();
    mfc::SetResponder(previous);
    transcript_ = out.str();
    return result;
  }
};

}  // namespace exports_test
