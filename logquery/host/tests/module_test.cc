// Tests of the module's lifetime: sysLog.so loaded and unloaded through the dynamic loader
// against the host stand-ins, and the module-level objects of a loaded module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/host/module_records.h"
#include "logquery/host/module_state.h"
#include "logquery/screens/exports.h"
#include "platform/core/code_page.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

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
    EXPECT_NE(dlsym(module, "CreatefrmsysLogQuery"), nullptr) << dlerror();
    EXPECT_NE(dlsym(module, "CreatefrmsysNetLogQuery"), nullptr) << dlerror();
    ASSERT_EQ(dlclose(module), 0) << dlerror();
    EXPECT_EQ(HostCalls(), before) << "round " << round;
  }
  ResetHostShare();
}

std::vector<std::int32_t>& ClosedTags() {
  static std::vector<std::int32_t> tags;
  return tags;
}
void RecordClose(std::int32_t tag) { ClosedTags().push_back(tag); }

// A screen made by an export through the loader, as a host makes it: owned by the host's
// application object, not shown until the host shows it, and calling the host back once when it
// closes.
TEST_F(LogQueryModuleTest, ScreenExportsCreateScreensOwnedByTheHostsApplication) {
  ResetHostShare();
  SetStringByName("UserId", "1");
  void* module = dlopen(SYSLOG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const struct {
    const char* name;
    const char* caption;
  } screens[] = {{"CreatefrmsysLogQuery", "系统日志查询"},
                 {"CreatefrmsysNetLogQuery", "网络日志查询"}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.name);
    auto create = reinterpret_cast<SysLogCreateScreen>(dlsym(module, screen.name));
    ASSERT_NE(create, nullptr) << dlerror();
    vcl::Application host;
    ClosedTags().clear();
    vcl::Form* form = create(&host, &RecordClose);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Owner(), &host);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->Caption(), core::Utf8ToHost(screen.caption));
    // Showing asks the server for rights; closing needs no server.
    form->SetTag(12);
    form->Close();
    EXPECT_EQ(ClosedTags(), std::vector<std::int32_t>{12});
    EXPECT_EQ(host.ComponentCount(), 1);
    host.ProcessMessages();
    EXPECT_EQ(host.ComponentCount(), 0) << "a closed screen frees itself";
    EXPECT_EQ(ClosedTags().size(), 1u);

    // A null callback is allowed: closing then calls nothing.
    vcl::Form* quiet = create(&host, nullptr);
    ASSERT_NE(quiet, nullptr);
    quiet->Close();
    host.ProcessMessages();
    EXPECT_EQ(host.ComponentCount(), 0);
    EXPECT_EQ(ClosedTags().size(), 1u);
  }
  // The viewer created its (empty) file beside the host program.
  const std::filesystem::path log =
      std::filesystem::path(vcl::ExecutablePath()).parent_path() / "KvNetErr.Log";
  // Left in place: other programs of this folder append to the same file.
  EXPECT_TRUE(std::filesystem::exists(log));
  ASSERT_EQ(dlclose(module), 0) << dlerror();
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
