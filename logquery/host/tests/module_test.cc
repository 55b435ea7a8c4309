// Tests of the module's lifetime: sysLog.so loaded and unloaded through the dynamic loader
// against the host stand-ins, and the module-level objects of a loaded module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/host/module_records.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"

namespace logquery {
namespace {

class LogQueryModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { core::SetHostCodePage(936); }
  void TearDown() override { ModuleUnload(); }

  static std::uint64_t HostCalls() { return HostShareCallCount() + LinkpoolCallCount(); }
};

TEST_F(LogQueryModuleTest, LoadAndUnloadThroughTheLoaderContactNoHostLibrary) {
  SetStringByName("UserId", "not a number");  // a load that read the session would throw
  const std::uint64_t before = HostCalls();
  for (int round = 0; round < 3; ++round) {
    void* module = dlopen(SYSLOG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(HostCalls(), before) << "round " << round;
    EXPECT_EQ(dlsym(module, "CreatefrmsysLogQuery"), nullptr);  // no screens yet
    ASSERT_EQ(dlclose(module), 0) << dlerror();
    EXPECT_EQ(HostCalls(), before) << "round " << round;
  }
  ResetHostShare();
}

TEST_F(LogQueryModuleTest, LastCloseUnloadsTheModule) {
  void* module = dlopen(SYSLOG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(dlclose(module), 0) << dlerror();
  // The loader keeps a library whose thread-local objects still wait for their destructors;
  // then the unload hook does not run until the thread ends.
  void* stayed = dlopen(SYSLOG_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(stayed, nullptr) << "sysLog.so stayed loaded after its last dlclose";
  if (stayed != nullptr) dlclose(stayed);
}

TEST_F(LogQueryModuleTest, LoadRecordsTheModulesOwnApplication) {
  EXPECT_EQ(ModuleApplication(), nullptr);
  ModuleLoad();
  ASSERT_NE(OwnApplication(), nullptr);
  EXPECT_EQ(ModuleApplication(), OwnApplication());
  EXPECT_EQ(OwnApplication()->ExeName(), vcl::ExecutablePath());
}

TEST_F(LogQueryModuleTest, UnloadPutsTheOwnApplicationBackAndLeavesTheHostsAlone) {
  vcl::Application host;
  host.SetTitle("Host");
  ModuleLoad();
  SetModuleApplication(&host);
  EXPECT_EQ(ModuleApplication(), &host);
  ModuleUnload();
  EXPECT_FALSE(ModuleLoaded());
  EXPECT_EQ(ModuleApplication(), nullptr);
  EXPECT_EQ(OwnApplication(), nullptr);
  EXPECT_EQ(host.Title(), "Host");
  // A second load starts afresh with its own application object again.
  ModuleLoad();
  EXPECT_EQ(ModuleApplication(), OwnApplication());
  EXPECT_NE(ModuleApplication(), &host);
}

TEST_F(LogQueryModuleTest, CaptionsInTheirFixedOrderInTheHostCodePage) {
  ModuleLoad();
  const TInteInfo& captions = InteInfo();
  EXPECT_EQ(captions.CapQuery, "\xB2\xE9\xD1\xAF");  // 查询 in GB18030
  const struct {
    int index;
    const char* utf8;
  } cases[] = {{0, "查询"},          {1, "修改"},     {13, "最后"}, {14, ""},
               {16, "查询"},         {20, "从"},      {21, "至"},   {24, "记账"},
               {25, "设置查询条件"}, {26, "选择数据"}};
  for (const auto& c : cases) {
    EXPECT_EQ(captions.Item(c.index), core::Utf8ToHost(c.utf8)) << "caption " << c.index + 1;
  }
  EXPECT_EQ(&captions.Item(TInteInfo::kCount - 1), &captions.CapSelectData);
}

TEST_F(LogQueryModuleTest, CommonMessagesInTheirFixedOrder) {
  ModuleLoad();
  const char* const expected[TErrInfo::kCount] = {"不是数值,请输入数值",
                                                  "没有给TableID付值",
                                                  "数据添加失败，请查看系统日志。",
                                                  "数据修改失败，请查看系统日志。",
                                                  "数据删除失败，请查看系统日志。",
                                                  "您确定要删除当前的数据吗?"};
  for (int i = 0; i < TErrInfo::kCount; ++i) {
    EXPECT_EQ(ErrInfo().Item(i), core::Utf8ToHost(expected[i])) << "message " << i + 1;
  }
  EXPECT_EQ(ErrInfo().ConfirmDelete, ErrInfo().Item(5));
}

TEST_F(LogQueryModuleTest, ButtonIconsComeFromTheHost) {
  ResetHostShare();
  const char* icons[TButIcon::kCount] = {};
  icons[3] = "save.ico";
  SetPubButIcon(icons);
  const TButIcon read = TButIcon::FromHost();
  EXPECT_EQ(read.items[3], "save.ico");
  EXPECT_EQ(read.items[0], "");
  ResetHostShare();
}

}  // namespace
}  // namespace logquery
