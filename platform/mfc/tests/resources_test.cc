// Strings and dialog templates by number from the current resource library, and the module state
// that decides which library is current.
#include "platform/mfc/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/cstring.h"
#include "platform/mfc/module_state.h"

namespace {

// Both languages are loaded for every test, and the handle that was current is saved and restored
// before the libraries are freed.
class MfcResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    english_ = LoadLibraryA(UIRES_1252_PATH);
    chinese_ = LoadLibraryA(UIRES_936_PATH);
    ASSERT_NE(english_, nullptr);
    ASSERT_NE(chinese_, nullptr);
    saved_ = AfxGetResourceHandle();
  }
  void TearDown() override {
    AfxSetResourceHandle(saved_);
    if (english_ != nullptr) FreeLibrary(english_);
    if (chinese_ != nullptr) FreeLibrary(chinese_);
  }

  // Looks only in the given module, whatever handle is current; "<missing>" marks a failed lookup.
  static std::string Find(HINSTANCE module, UINT id) {
    std::string text = "<missing>";
    return mfc::FindStringResource(module, id, &text) ? text : "<missing>";
  }

  // AfxLoadString into a buffer of `size` bytes: the count and the buffer's text.
  static std::string Load(UINT id, UINT size) {
    // One byte past `size` holds '#'; if AfxLoadString writes there, the result is "overflow"
    // instead of "count:text", for example "5:Error" for Load(11, 64).
    std::string buffer(size + 1, '#');
    const int count = AfxLoadString(id, buffer.data(), size);
    if (buffer[size] != '#') return "overflow";
    return std::to_string(count) + ":" + std::string(buffer.c_str());
  }

  HINSTANCE english_ = nullptr;
  HINSTANCE chinese_ = nullptr;
  HINSTANCE saved_ = nullptr;
};

TEST_F(MfcResourcesTest, LooksUpInTheGivenModuleOnly) {
  EXPECT_EQ(Find(english_, 11), "Error");
  EXPECT_NE(Find(chinese_, 11), "Error");
  EXPECT_NE(Find(chinese_, 11), "<missing>");
  EXPECT_EQ(Find(english_, 424242), "<missing>");
  // The program itself exports no resources.
  EXPECT_EQ(Find(GetModuleHandleA(nullptr), 11), "<missing>");
  EXPECT_EQ(Find(nullptr, 11), "<missing>");
  EXPECT_EQ(mfc::ResourceCodePage(english_), 1252);
  EXPECT_EQ(mfc::ResourceCodePage(chinese_), 936);
  // A module without resources reports code page 0.
  EXPECT_EQ(mfc::ResourceCodePage(GetModuleHandleA(nullptr)), 0);
}

TEST_F(MfcResourcesTest, CurrentResourceHandleDecidesWhereStringsComeFrom) {
  // Before any library is set, the module itself is searched and holds nothing.
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  // With the program itself current, nothing is found: the count is 0, and LoadString fails and
  // leaves the string empty, dropping "stale".
  EXPECT_EQ(Load(11, 64), "0:");
  CString text("stale");
  EXPECT_FALSE(text.LoadString(11));
  EXPECT_TRUE(text.IsEmpty());

  AfxSetResourceHandle(english_);
  EXPECT_EQ(Load(11, 64), "5:Error");
  EXPECT_TRUE(text.LoadString(12));
  EXPECT_EQ(text, "Warning");
  mfc::DialogTemplate page;
  // Dialog templates come from the current library as well; 4711 is absent from it.
  ASSERT_TRUE(AfxLoadDialogTemplate(1017, &page));
  EXPECT_NE(page.FindControl(1073), nullptr);
  EXPECT_FALSE(AfxLoadDialogTemplate(4711, &page));
}

TEST_F(MfcResourcesTest, LoadStringCutsAtTheBufferWithoutSplittingACharacter) {
  struct Case {
    HINSTANCE* module;
    UINT size;
    int expectedCount;
  };
  // String 13 is "Information" in English and two double-byte characters in 936.
  const Case cases[] = {
      {&english_, 1, 0}, {&english_, 2, 1},  {&english_, 5, 4}, {&english_, 64, 11},
      {&chinese_, 1, 0}, {&chinese_, 2, 0},  {&chinese_, 3, 2}, {&chinese_, 4, 2},
      {&chinese_, 5, 4}, {&chinese_, 64, 4},
  };
  for (const Case& c : cases) {
    AfxSetResourceHandle(*c.module);
    std::string full = Find(*c.module, 13);
    const std::string expected =
        std::to_string(c.expectedCount) + ":" + full.substr(0, c.expectedCount);
    EXPECT_EQ(Load(13, c.size), expected) << "buffer " << c.size;
  }
  char untouched = 'x';
  // A zero size writes nothing, not even a terminator.
  EXPECT_EQ(AfxLoadString(13, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(MfcResourcesTest, ManageStateSwitchesForAScopeAndRestores) {
  AfxSetResourceHandle(english_);
  AFX_MODULE_STATE other;
  other.m_hCurrentResourceHandle = chinese_;
  {
    // The switch lasts to the end of the scope; the nested static state still holds english_, set
    // on it before `other` took over.
    AFX_MANAGE_STATE(&other);
    EXPECT_EQ(AfxGetModuleState(), &other);
    EXPECT_EQ(AfxGetResourceHandle(), chinese_);
    {
      AFX_MANAGE_STATE(AfxGetStaticModuleState());
      EXPECT_EQ(AfxGetResourceHandle(), english_);
    }
    EXPECT_EQ(AfxGetResourceHandle(), chinese_);
  }
  EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
  EXPECT_EQ(AfxGetResourceHandle(), english_);
}

TEST(CStringTest, FormatsAndAppends) {
  CString text;
  text.Format("%s=%d", "count", 42);
  EXPECT_EQ(text, "count=42");
  text += "!";
  EXPECT_EQ(text.GetLength(), 9);
  EXPECT_STREQ(static_cast<const char*>(text), "count=42!");
  // A result of 3000 characters is kept whole.
  text.Format("%s", std::string(3000, 'a').c_str());
  EXPECT_EQ(text.GetLength(), 3000);
  text.Empty();
  EXPECT_TRUE(text.IsEmpty());
}

}  // namespace
