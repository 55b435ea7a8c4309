// Test support of the log screens: the scripted application server behind the host's real
// HostShare and Linkpool, a session of user 7 ("u07", "王五") of organisation "01", the loaded
// module, scripted answers for every modal thing, and the host notices the screens send.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/forms/frm_base.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/variant.h"
#include "platform/net/wire.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "testing/fake_app_server.h"

namespace screens_test {

inline std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }
inline std::string Utf8(const std::string& host) { return core::HostToUtf8(host); }

inline core::DateTime Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  core::DateTime value = 0;
  core::DateParts parts;
  parts.year = y;
  parts.month = m;
  parts.day = d;
  parts.hour = hh;
  parts.minute = mm;
  parts.second = ss;
  EXPECT_TRUE(core::TryEncodeDateTime(parts, &value));
  return value;
}

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    ASSERT_TRUE(server_.Start());
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", "L-7");
    SetStringByName("UserId", "7");
    SetStringByName("OrgCode", "01");
    SetStringByName("MainHandle", "4711");
    SetUserInfor("u07", Host("王五").c_str());
    logquery::ModuleLoad();
    logquery::SetHostNoticeSender(
        [this](std::string_view, std::string_view text) { notices_.emplace_back(text); });
    // The function type of a duty: none, so that no action is held back.
    server_.Answer(net::kIGeneralObjectId, 349,
                   sltest::FakeAppServer::Result(core::Variant(std::int32_t{0})));
  }
  void TearDown() override {
    vcl::FreeReleasedForms();
    logquery::SetHostNoticeSender({});
    logquery::ModuleUnload();
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
    FreeConnection("127.0.0.1", server_.Port(), net::kIGeneralObjectId);
    server_.Stop();
    core::SetHostCodePage(0);
  }

  void AnswerServerDate(core::DateTime when) {
    server_.Answer(net::kIcommObjectId, 329,
                   sltest::FakeAppServer::Result(core::Variant::FromDate(when)));
  }
  // How often an operation was called on an object.
  int CallsOf(const std::string& objectId, std::int32_t operation) const {
    int n = 0;
    for (const sltest::RecordedCall& call : server_.Calls()) {
      if (call.objectId == objectId && call.operation == operation) ++n;
    }
    return n;
  }
  // The message boxes shown, as UTF-8 texts.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const vcl::MessageBoxRequest& box : boxes_.Shown()) out.push_back(Utf8(box.text));
    return out;
  }

  sltest::FakeAppServer server_;
  vcl::ScriptedResponder boxes_;
  std::vector<std::string> notices_;
};

}  // namespace screens_test
