// Tests of the HostShare stand-in: what the host sets is what a module reads, texts belong to
// the caller, and the shared interfaces are reference counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "platform/net/wire.h"

namespace {

using hostclient::ServerInterface;
using hostclient::TakeHostText;

// A server interface that only counts its references.
class CountedServer final : public ServerInterface {
 public:
  // AddRef and Release only move the counter; the object lives on the stack and is never deleted
  // through them.
  void AddRef() override { ++references; }
  void Release() override { --references; }
  // Every call fails with "not connected", so nothing can reach a server through it.
  bool Invoke(std::int32_t, std::vector<net::Argument>&, core::Variant*,
              std::string* error) override {
    if (error != nullptr) *error = "not connected";
    return false;
  }
  // Starts at 1 for the test's own reference, so a count of 2 means the share holds one more.
  int references = 1;  // the test's own
};

class HostShareTest : public ::testing::Test {
 protected:
  // The host share is state shared by all tests, so it is reset before and after each one.
  void SetUp() override { ResetHostShare(); }
  void TearDown() override { ResetHostShare(); }

  static std::string Value(const char* key) { return TakeHostText(GetStringByName(key)); }
  static std::vector<std::string> ButIcons() {
    // GetPubButIcon fills all kPubButIconCount slots with texts that belong to the caller; each is
    // taken into a std::string here.
    char* icons[kPubButIconCount];
    GetPubButIcon(icons);
    std::vector<std::string> texts;
    for (char* icon : icons) texts.push_back(TakeHostText(icon));
    return texts;
  }
};

TEST_F(HostShareTest, SessionValuesAreReadByName) {
  SetStringByName("LoginId", "L-0001");
  SetStringByName("AppServerPort", "211");
  SetStringByName("OrgName", "\xB1\xB1\xBE\xA9");  // host code page bytes pass unchanged
  // A second set of the same key replaces the value, so "212" is read back and "211" is not.
  SetStringByName("AppServerPort", "212");
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"LoginId", "L-0001"}, {"AppServerPort", "212"}, {"OrgName", "\xB1\xB1\xBE\xA9"},
      {"loginid", ""},  // keys are exact
      {"UserId", ""},
  };
  // Keys are matched exactly, so a key in other case or one never set reads as an empty text.
  for (const auto& c : cases) EXPECT_EQ(Value(c.key), c.value) << c.key;
}

TEST_F(HostShareTest, UserAndServerObjectIdentifiers) {
  SetUserInfor("U01", "Zhang");
  SetAppServerGUID("Icomm", "{A1}");
  SetAppServerGUID("IGeneral", "{B2}");
  char* code = nullptr;
  char* name = nullptr;
  GetUserInfor(&code, &name);
  EXPECT_EQ(TakeHostText(code), "U01");
  EXPECT_EQ(TakeHostText(name), "Zhang");
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("Icomm")), "{A1}");
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("IGeneral")), "{B2}");
  // A name that was never set reads as an empty text.
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("Other")), "");
}

// Without a host setting, the identifiers are those our application server serves; a host's own
// setting wins until the next reset.
TEST_F(HostShareTest, ServerObjectIdentifiersDefaultToTheServers) {
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("Icomm")), net::kIcommObjectId);
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("IGeneral")), net::kIGeneralObjectId);
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("icomm")), "");
  SetAppServerGUID("Icomm", "{A1}");
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("Icomm")), "{A1}");
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("IGeneral")), net::kIGeneralObjectId);
  ResetHostShare();
  EXPECT_EQ(TakeHostText(UGetAppServerGUID("Icomm")), net::kIcommObjectId);
}

TEST_F(HostShareTest, SharedInterfacesAreReferenceCounted) {
  const struct {
    const char* name;
    ServerInterface* (*get)();
    void (*set)(ServerInterface*);
  } accessors[] = {{"Icomm", GetIcomm, SetIcomm}, {"IGeneral", GetIGeneral, SetIGeneral}};
  for (const auto& a : accessors) {
    SCOPED_TRACE(a.name);
    CountedServer first;
    CountedServer second;
    EXPECT_EQ(a.get(), nullptr);  // not yet connected
    a.set(&first);
    // The setter takes its own reference: 1 to 2.
    EXPECT_EQ(first.references, 2);
    {
      // get() hands out one more reference (2 to 3) and Adopt keeps it without adding another,
      // giving it back when `held` goes out of scope (3 to 2).
      const auto held = hostclient::ServerRef::Adopt(a.get());
      EXPECT_EQ(held.get(), &first);
      EXPECT_EQ(first.references, 3);
    }
    EXPECT_EQ(first.references, 2);
    // Setting a new interface releases the old one (first 2 to 1) and references the new one
    // (second 1 to 2); null releases without taking anything.
    a.set(&second);  // the old one is given back
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(second.references, 2);
    a.set(nullptr);
    EXPECT_EQ(second.references, 1);
    EXPECT_EQ(a.get(), nullptr);
  }
}

TEST_F(HostShareTest, ResetGivesTheInterfacesBack) {
  CountedServer server;
  SetIcomm(&server);
  SetIGeneral(&server);
  // The same object in both slots carries the test's own reference plus one per slot: 1 + 2 = 3,
  // and the reset releases both.
  EXPECT_EQ(server.references, 3);
  ResetHostShare();
  EXPECT_EQ(server.references, 1);
}

TEST_F(HostShareTest, StyleSettingsAsTheHostSetThem) {
  EXPECT_EQ(GetLanguageType(), 0);
  SetLanguageType(2);
  SetPubButtonType(1, 3);
  // The five values are stored and read back unchanged, including -1.
  const std::int32_t face[kPubFaceStyleCount] = {0xEEF1F2, 0, 15, -1, 7};
  SetPubFaceStyle(face);
  SetPrintSetRight(1);
  SetKvDataBaseType(1);

  std::int32_t first = 0;
  std::int32_t second = 0;
  GetPubButtonType(&first, &second);
  std::int32_t styles[kPubFaceStyleCount] = {};
  GetPubFaceStyle(styles);
  EXPECT_EQ(GetLanguageType(), 2);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 3);
  EXPECT_EQ(std::vector<std::int32_t>(styles, styles + kPubFaceStyleCount),
            std::vector<std::int32_t>(face, face + kPubFaceStyleCount));
  EXPECT_EQ(GetPrintSetRight(), 1);
  EXPECT_EQ(GetKvDataBaseType(), 1);
}

TEST_F(HostShareTest, ButtonIconsAreThirtyTexts) {
  // Before any setting all kPubButIconCount texts read as empty.
  EXPECT_EQ(ButIcons(), std::vector<std::string>(kPubButIconCount));
  const char* icons[kPubButIconCount] = {};
  icons[0] = "query.ico";
  icons[29] = "exit.ico";
  // Null entries in the array read back as empty texts.
  SetPubButIcon(icons);
  const std::vector<std::string> read = ButIcons();
  EXPECT_EQ(read[0], "query.ico");
  EXPECT_EQ(read[1], "");
  EXPECT_EQ(read[29], "exit.ico");
}

TEST_F(HostShareTest, IconsLoadOnlyWhenTheHostHasThem) {
  SetIcon(12, 0x4012);
  // An icon number that was never set loads as 0, and setting 0 removes the icon again.
  EXPECT_EQ(ULoadIcon(12), 0x4012);
  EXPECT_EQ(ULoadIcon(13), 0);
  SetIcon(12, 0);
  EXPECT_EQ(ULoadIcon(12), 0);
}

TEST_F(HostShareTest, DatasetsAreHandedOutOnceTheyExist) {
  // The share keeps only the pointer, so the address of a local serves as an opaque dataset; names
  // are exact and setting null removes it.
  int columnRights = 0;  // any object the host owns
  EXPECT_EQ(GetCdsList("ColRight"), nullptr);
  SetCdsList("ColRight", &columnRights);
  EXPECT_EQ(GetCdsList("ColRight"), &columnRights);
  EXPECT_EQ(GetCdsList("colright"), nullptr);
  SetCdsList("ColRight", nullptr);
  EXPECT_EQ(GetCdsList("ColRight"), nullptr);
}

TEST_F(HostShareTest, OnlyModuleSideOperationsAreCounted) {
  const std::uint64_t before = HostShareCallCount();
  // Host-side settings leave the count unchanged, while each of the three module-side reads adds
  // one.
  SetStringByName("LoginId", "x");
  SetLanguageType(1);
  EXPECT_EQ(HostShareCallCount(), before);
  TakeHostText(GetStringByName("LoginId"));
  GetLanguageType();
  GetCdsList("ColRight");
  EXPECT_EQ(HostShareCallCount(), before + 3);
}

}  // namespace
