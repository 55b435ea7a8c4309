// The host program's login against the scripted server: the answer fills HostShare, a refusal or
// a malformed answer leaves it alone, and logout tells the server and clears the session.
#include "hosts/client/login.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "platform/core/code_page.h"
#include "testing/fake_app_server.h"

namespace {

using core::Variant;
using hostclient::ServerRef;
using hostclient::TakeHostText;
using sltest::FakeAppServer;

// Runs hostclient::LoginToAppServer against a scripted server that answers the login with a
// variant array built by Pairs, where keys and text values alternate, and reads HostShare fields
// back by key through GetStringByName and TakeHostText. The fixture sets host code page 936 and
// resets HostShare before and after each test. It frees the pooled connection to the login object
// before stopping the server, so neither a session nor a connection carries over between tests.
// Each bad answer in the parameter table must leave an earlier LoginId untouched and must leave
// GetIcomm with no interface to return.
Variant Pairs(const std::vector<std::u16string>& texts) {
  std::vector<Variant> items;
  for (const auto& text : texts) items.emplace_back(text);
  return Variant::FromVariants(std::move(items));
}

// Fifteen key and value pairs, 30 items in all; the LoginId value here is what the logout test
// expects to be sent back.
const std::vector<std::u16string> kAnswer = {
    u"LoginId",  u"L-7f3a", u"OrgCode",   u"01",     u"OrgName",   u"总部", u"InOrgCode", u"01",
    u"DepCode",  u"0101",   u"DepName",   u"信息部", u"UserId",    u"12",   u"UserCode",  u"admin",
    u"UserName", u"管理员", u"KvOrgCode", u"01",     u"KvOrgName", u"总部", u"DutyCode",  u"D1",
    u"OrgType",  u"1",      u"CkCode",    u"",       u"CkName",    u""};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything converts text, so every host-side string below is in code page 936;
    // TearDown sets it back to 0.
    core::SetHostCodePage(936);
    ResetHostShare();
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    ResetHostShare();
    // Frees the login object's connection on this port so that a later test starting a server does
    // not get it.
    FreeConnection("127.0.0.1", server_.Port(), net::kIcommObjectId);
    server_.Stop();
    core::SetHostCodePage(0);
  }
  static std::string Value(const char* key) { return TakeHostText(GetStringByName(key)); }

  FakeAppServer server_;
};

TEST_F(LoginTest, AnswerFillsHostShare) {
  server_.Answer(net::kIcommObjectId, net::kOpLogin, FakeAppServer::Result(Pairs(kAnswer)));
  std::string error;
  // The password is passed as host code page text; the check below expects it to travel as a wide
  // string.
  ASSERT_TRUE(hostclient::LoginToAppServer("127.0.0.1", server_.Port(), "admin",
                                           core::Utf8ToHost("密码"), "PC-01", &error))
      << error;
  const auto calls = server_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].objectId, net::kIcommObjectId);
  EXPECT_EQ(calls[0].operation, 900);
  ASSERT_EQ(calls[0].args.size(), 3u);
  EXPECT_EQ(calls[0].args[0].value.ToWideString(), u"admin");
  EXPECT_EQ(calls[0].args[1].value.ToWideString(), u"密码");
  EXPECT_EQ(calls[0].args[1].value.VarType(), core::kVarWideString);
  EXPECT_EQ(calls[0].args[2].value.ToWideString(), u"PC-01");

  // i steps over the keys and i + 1 picks the matching value; each value must come back under its
  // key, converted to host text.
  for (std::size_t i = 0; i < kAnswer.size(); i += 2) {
    const std::string key = core::FromUtf16(kAnswer[i], core::kCodePageUtf8);
    EXPECT_EQ(Value(key.c_str()), core::Utf16ToHost(kAnswer[i + 1])) << key;
  }
  EXPECT_EQ(Value("DepName"), "\xD0\xC5\xCF\xA2\xB2\xBF");  // 信息部 in code page 936
  // The server address and port come from the login call, not from the answer, which does not
  // contain them.
  EXPECT_EQ(Value("AppServerIp"), "127.0.0.1");
  EXPECT_EQ(Value("AppServerPort"), std::to_string(server_.Port()));
  char* code = nullptr;
  char* name = nullptr;
  // GetUserInfor hands back the UserCode and UserName values through two out-pointers.
  GetUserInfor(&code, &name);
  EXPECT_EQ(TakeHostText(code), "admin");
  EXPECT_EQ(TakeHostText(name), core::Utf8ToHost("管理员"));
  // After a login, GetIcomm returns the same interface that the pool keeps for the login object at
  // this address and port.
  const ServerRef icomm = ServerRef::Adopt(GetIcomm());
  const ServerRef pooled =
      ServerRef::Adopt(GetServerInterface("127.0.0.1", server_.Port(), net::kIcommObjectId));
  ASSERT_TRUE(icomm);
  EXPECT_EQ(icomm.get(), pooled.get());
}

// One bad login answer and the text its error message must contain.
struct BadLoginCase {
  const char* name;
  net::Reply reply;
  const char* message;
};

// Printing only the name keeps the reply out of parameter output.
void PrintTo(const BadLoginCase& c, std::ostream* os) { *os << c.name; }

class BadLogin : public LoginTest, public ::testing::WithParamInterface<BadLoginCase> {};

TEST_P(BadLogin, LeavesHostShareAlone) {
  // A LoginId set beforehand shows whether a failed login wrote anything into HostShare.
  SetStringByName("LoginId", "previous");
  server_.Answer(net::kIcommObjectId, net::kOpLogin, GetParam().reply);
  std::string error;
  EXPECT_FALSE(hostclient::LoginToAppServer("127.0.0.1", server_.Port(), "u", "p", "pc", &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_EQ(Value("LoginId"), "previous");
  // The server address is stored only when a login succeeds.
  EXPECT_EQ(Value("AppServerIp"), "");
  EXPECT_EQ(ServerRef::Adopt(GetIcomm()).get(), nullptr);
}

// A refusal's own text is passed through; an answer that is no array, or whose item count is odd,
// is "not a list"; a value that is not text, and a LoginId that is missing or empty, each get
// their own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLogin,
    ::testing::Values(
        BadLoginCase{"refused", FakeAppServer::Refusal(u"用户名或密码错误"), "用户名或密码错误"},
        BadLoginCase{"not_an_array", FakeAppServer::Result(Variant(u"L1")), "not a list"},
        BadLoginCase{"odd_length", FakeAppServer::Result(Pairs({u"LoginId", u"L", u"OrgCode"})),
                     "not a list"},
        BadLoginCase{
            "value_not_text",
            FakeAppServer::Result(Variant::FromVariants({Variant(u"LoginId"), Variant(5)})),
            "not text"},
        BadLoginCase{"no_login_id", FakeAppServer::Result(Pairs({u"OrgCode", u"01"})),
                     "no login identifier"},
        BadLoginCase{"empty_login_id", FakeAppServer::Result(Pairs({u"LoginId", u""})),
                     "no login identifier"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LoginTest, NoServerSaysWhyAndFreesTheDeadConnection) {
  const int port = server_.Port();
  // The port is kept so the server can come back on the same one later.
  server_.Stop();
  std::string error;
  EXPECT_FALSE(hostclient::LoginToAppServer("127.0.0.1", port, "u", "p", "pc", &error));
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
  // The dead connection is no longer pooled: once the server is up, a login goes through.
  ASSERT_TRUE(server_.Start(port));
  server_.Answer(net::kIcommObjectId, net::kOpLogin, FakeAppServer::Result(Pairs(kAnswer)));
  EXPECT_TRUE(hostclient::LoginToAppServer("127.0.0.1", port, "u", "p", "pc", &error)) << error;
}

TEST_F(LoginTest, LogoutTellsTheServerAndClearsTheSession) {
  server_.Answer(net::kIcommObjectId, net::kOpLogin, FakeAppServer::Result(Pairs(kAnswer)));
  server_.Answer(net::kIcommObjectId, net::kOpLogout, FakeAppServer::Result(Variant()));
  std::string error;
  ASSERT_TRUE(hostclient::LoginToAppServer("127.0.0.1", server_.Port(), "u", "p", "pc", &error));
  // Logout needs no address, because it works on the session that the login left behind.
  EXPECT_TRUE(hostclient::LogoutFromAppServer(&error)) << error;
  const auto calls = server_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].operation, 901);
  ASSERT_EQ(calls[1].args.size(), 1u);
  // Logout sends the LoginId that the login answer gave.
  EXPECT_EQ(calls[1].args[0].value.ToWideString(), u"L-7f3a");
  EXPECT_EQ(Value("LoginId"), "");
  // The session's interface is gone once the logout has run.
  EXPECT_EQ(ServerRef::Adopt(GetIcomm()).get(), nullptr);
}

}  // namespace
