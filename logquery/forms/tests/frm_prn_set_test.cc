// The binding to the report library: a library that cannot be loaded, one without
// "CreateReport", a failed load tried again on the next use, and the real library.
#include "logquery/forms/frm_prn_set.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/client/host_share_setup.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/vcl/message_box.h"

namespace {

class ReportLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    logquery::ModuleLoad();
  }
  void TearDown() override {
    logquery::SetRptkitLibraryPath("Rptkit.so");
    logquery::ModuleUnload();
    ResetHostShare();
    core::SetHostCodePage(0);
  }
  std::string LastBox() const {
    return boxes_.Shown().empty() ? "" : core::HostToUtf8(boxes_.Shown().back().text);
  }
  vcl::ScriptedResponder boxes_;
};

TEST_F(ReportLibraryTest, MissingLibraryAndMissingFunctionAreReportedAndRetried) {
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"/nonexistent/Rptkit.so", "文件 Rptkit.dll 打开失败。"},
      // A library of ours that exports no "CreateReport".
      {HOSTSHARE_PATH, "无法从 Rptkit.dll 中获取函数 CreateReport。"},
  };
  for (const Case& c : cases) {
    logquery::SetRptkitLibraryPath(c.path);
    rptkit::IReport* report = reinterpret_cast<rptkit::IReport*>(1);
    EXPECT_FALSE(logquery::GetReport(&report));
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(LastBox(), c.message) << c.path;
    // Nothing stays loaded: the next use tries again and says so again.
    const std::size_t shown = boxes_.Shown().size();
    EXPECT_FALSE(logquery::GetReport(&report));
    EXPECT_EQ(boxes_.Shown().size(), shown + 1);
  }
  // Once the library is there, the same use succeeds.
  logquery::SetRptkitLibraryPath(RPTKIT_PATH);
  logquery::ReportRef report;
  ASSERT_TRUE(logquery::GetReport(report.Out())) << LastBox();
  ASSERT_TRUE(report);
  // An empty format row cannot be loaded; the library says so and answers no handle.
  dataset::ClientDataSet empty;
  empty.CreateDataSet({{"PrnDesign", dataset::FieldType::kString, 200}});
  EXPECT_EQ(report->LoadFormat(&empty), 0);
}

}  // namespace
