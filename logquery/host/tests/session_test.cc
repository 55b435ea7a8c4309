// Tests of the session getters, the current values by name and the expansion of the SYSTEM.*
// words, over the HostShare stand-in.
#include "logquery/host/session.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/client/host_share_setup.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/convert.h"
#include "logquery/host/module_state.h"
#include "logquery/host/system_variables.h"

namespace logquery {
namespace {

// Before each test, the fixture clears the shared store, loads the module and writes a known value
// under every key; the getters below read these values back.
class LogQuerySessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostShare();
    ModuleLoad();
    // Every key gets a value of its own, so that a getter reading the wrong key shows.
    for (const char* key :
         {"AppServerIp", "LoginId", "OrgCode", "OrgName", "InOrgCode", "DepCode", "DepName",
          "KvOrgCode", "KvOrgName", "DutyCode", "OrgType", "CkCode", "CkName", "MainHandle"}) {
      SetStringByName(key, (std::string("v-") + key).c_str());
    }
    // UserId must be numeric text: GetCurUserId and every expansion parse it and raise
    // ConvertError otherwise (see ExpansionReadsTheUserIdEvenWhenUnused), so a "v-UserId" value
    // would break them.
    SetStringByName("UserId", "42");
    // User code and name are set through SetUserInfor rather than by key; GetCurUserCode and
    // GetCurUserName are checked against these two values.
    SetUserInfor("U01", "Zhang");
  }
  // Unloads the module, then clears the store so the next test starts without values from this
  // one.
  void TearDown() override {
    ModuleUnload();
    ResetHostShare();
  }

  // Starts from a preset text so that a name GetCurValue does not know shows as "unchanged" rather
  // than as an empty string; the answer is whatever the out parameter holds after the call.
  static std::string CurValue(std::string_view name, std::string before = "unchanged") {
    AppServer().GetCurValue(name, &before);
    return before;
  }
};

// Each expected text names its own key, so a getter wired to the wrong key fails with a readable
// mismatch rather than passing by chance.
TEST_F(LogQuerySessionTest, TextGettersReadTheirKeys) {
  const struct {
    std::string (*getter)();
    const char* expected;
  } cases[] = {
      {GetAppServerIp, "v-AppServerIp"}, {GetCurLoginId, "v-LoginId"},
      {GetCurOrgCode, "v-OrgCode"},      {GetCurOrgName, "v-OrgName"},
      {GetCurInOrgCode, "v-InOrgCode"},  {GetCurDepCode, "v-DepCode"},
      {GetCurDepName, "v-DepName"},      {GetCurKvOrgCode, "v-KvOrgCode"},
      {GetCurKvOrgName, "v-KvOrgName"},  {GetCurDutyCode, "v-DutyCode"},
      {GetCurOrgType, "v-OrgType"},      {GetCurCkCode, "v-CkCode"},
      {GetCurCkName, "v-CkName"},        {GetMainHandle, "v-MainHandle"},
      {GetCurUserCode, "U01"},           {GetCurUserName, "Zhang"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.getter(), c.expected);
}

// Shows that the getters read the store on every call: a direct write is seen at once, and after a
// reset the getter answers "" instead of the earlier value.
TEST_F(LogQuerySessionTest, ValuesAreReadWhenAskedNotCached) {
  EXPECT_EQ(GetCurOrgCode(), "v-OrgCode");
  SetStringByName("OrgCode", "002");
  EXPECT_EQ(GetCurOrgCode(), "002");
  ResetHostShare();
  EXPECT_EQ(GetCurOrgCode(), "");
}

// A failed conversion gives 0 instead of raising. Leading blanks and a plus sign are accepted;
// trailing characters, decimals and 2147483648 (one past the 32-bit maximum) all give 0 rather
// than a wrapped or partial number.
TEST_F(LogQuerySessionTest, PortThatIsNotAnIntegerIsZero) {
  const struct {
    const char* text;
    std::int32_t port;
  } cases[] = {{"211", 211}, {"abc", 0}, {"", 0},    {"12x", 0},        {" 8080", 8080},
               {"+5", 5},    {"-1", -1}, {"1.5", 0}, {"2147483648", 0}, {"2147483647", 2147483647}};
  for (const auto& c : cases) {
    SetStringByName("AppServerPort", c.text);
    EXPECT_EQ(GetAppServerPort(), c.port) << '"' << c.text << '"';
  }
}

// The full 64-bit range is taken, up to INT64_MAX; leading blanks are skipped as for the port.
TEST_F(LogQuerySessionTest, UserIdIsASixtyFourBitInteger) {
  const struct {
    const char* text;
    std::int64_t id;
  } cases[] = {{"42", 42}, {"-7", -7}, {"9223372036854775807", INT64_MAX}, {"  3", 3}};
  for (const auto& c : cases) {
    SetStringByName("UserId", c.text);
    EXPECT_EQ(GetCurUserId(), c.id) << '"' << c.text << '"';
  }
}

// Unlike the port, a failure raises. A trailing blank fails although leading blanks pass, one past
// INT64_MAX fails rather than wrapping, and a lone sign fails.
TEST_F(LogQuerySessionTest, UserIdThatIsNotAnIntegerRaises) {
  for (const char* text : {"abc", "", "4.2", "42 ", "9223372036854775808", "+"}) {
    SetStringByName("UserId", text);
    EXPECT_THROW(GetCurUserId(), ConvertError) << '"' << text << '"';
  }
}

// Names match exactly. The last four differ from known names only in letter case or in "Id"
// against "ID", or are empty, and each must leave the preset text untouched.
TEST_F(LogQuerySessionTest, CurrentValuesByName) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"CurOrgCode", "v-OrgCode"},
      {"CurOrgName", "v-OrgName"},
      {"CurInOrgCode", "v-InOrgCode"},
      {"CurDepCode", "v-DepCode"},
      {"CurDepName", "v-DepName"},
      {"CurUserID", "42"},
      {"CurUserCode", "U01"},
      {"CurUserName", "Zhang"},
      {"CurKvOrgCode", "v-KvOrgCode"},
      {"CurKvOrgName", "v-KvOrgName"},
      {"CurCkCode", "v-CkCode"},
      {"CurCkName", "v-CkName"},
      {"CurDutyCode", "v-DutyCode"},
      {"CurOrgType", "v-OrgType"},
      {"CurLoginID", "v-LoginId"},
      // Unknown names, case included, leave the result alone.
      {"curorgcode", "unchanged"},
      {"CurUserId", "unchanged"},
      {"CurLoginId", "unchanged"},
      {"", "unchanged"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurValue(c.name), c.value) << c.name;
}

// The value is parsed and printed again, not copied: " +0042" becomes 42 and comes back as "42",
// which drops blanks, sign and leading zeros. Text that does not parse raises instead.
TEST_F(LogQuerySessionTest, CurrentUserIdIsTheDecimalTextOfTheNumber) {
  SetStringByName("UserId", " +0042");
  EXPECT_EQ(CurValue("CurUserID"), "42");
  SetStringByName("UserId", "x");
  EXPECT_THROW(CurValue("CurUserID"), ConvertError);
}

// Only the upper-case form SYSTEM.<NAME> is replaced, and every occurrence of it. USERID goes in
// bare as a number; text values are quoted with inner quotes doubled. Two words written back to
// back still both expand.
TEST_F(LogQuerySessionTest, SystemVariablesExpandToCurrentValues) {
  SetStringByName("OrgCode", "001");
  SetStringByName("InOrgCode", "IN01");
  SetUserInfor("U01", "O'Brien");
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"USERID = SYSTEM.USERID", "USERID = 42"},
      {"ORGCODE = SYSTEM.ORGCODE", "ORGCODE = '001'"},
      {"A = SYSTEM.ORGCODE OR B = SYSTEM.ORGCODE", "A = '001' OR B = '001'"},
      {"X = system.orgcode OR Y = System.OrgCode", "X = system.orgcode OR Y = System.OrgCode"},
      {"NAME = SYSTEM.USERNAME", "NAME = 'O''Brien'"},
      {"SYSTEM.INORGCODE", "'IN01'"},
      {"SYSTEM.ORGCODESYSTEM.USERID", "'001'42"},
      {"no variables", "no variables"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandSystemVariables(c.text), c.expanded) << c.text;
}

// Covers all fourteen words in one pass; USERID is the only one left unquoted.
TEST_F(LogQuerySessionTest, EverySystemVariableHasItsValue) {
  const std::string text =
      "SYSTEM.ORGCODE|SYSTEM.ORGNAME|SYSTEM.INORGCODE|SYSTEM.DEPCODE|SYSTEM.DEPNAME|"
      "SYSTEM.USERID|SYSTEM.USERCODE|SYSTEM.USERNAME|SYSTEM.KVORGCODE|SYSTEM.KVORGNAME|"
      "SYSTEM.CKCODE|SYSTEM.CKNAME|SYSTEM.DUTYCODE|SYSTEM.ORGTYPE";
  EXPECT_EQ(ExpandSystemVariables(text),
            "'v-OrgCode'|'v-OrgName'|'v-InOrgCode'|'v-DepCode'|'v-DepName'|42|'U01'|'Zhang'|"
            "'v-KvOrgCode'|'v-KvOrgName'|'v-CkCode'|'v-CkName'|'v-DutyCode'|'v-OrgType'");
}

// The user id is parsed even when the text has no SYSTEM.USERID, so a bad UserId makes any
// expansion raise.
TEST_F(LogQuerySessionTest, ExpansionReadsTheUserIdEvenWhenUnused) {
  SetStringByName("UserId", "not a number");
  EXPECT_THROW(ExpandSystemVariables("ORGCODE = SYSTEM.ORGCODE"), ConvertError);
}

}  // namespace
}  // namespace logquery
