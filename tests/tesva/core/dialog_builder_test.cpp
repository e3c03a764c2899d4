// What the dialog builder does with controls that end up without an owner.
#include <gtest/gtest.h>

#include <string>

#include "tesva/core/dialog_builder.h"
#include "tesva/core/paint_manager.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;

namespace {

// Counts the "Counted" controls alive.
int g_alive = 0;

class CountedUI : public CControlUI {
 public:
  CountedUI() { ++g_alive; }
  ~CountedUI() override { --g_alive; }
};

struct CountedControls : IDialogBuilderCallback {
  CControlUI* CreateControl(const wchar_t* pstrClass) override {
    return _wcsicmp(pstrClass, L"Counted") == 0 ? new CountedUI : nullptr;
  }
};

}  // namespace

TEST(DialogBuilder, TopLevelControlsBeyondTheFirstAreFreedWithoutAParent) {
  CPaintManagerUI::ResetResourceSettingsForTesting();
  std::string zip = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
  CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()));
  struct Case {
    const char* what;
    const wchar_t* xml;
    bool withManager;
    int returned;  // Counted controls kept by the returned control
  } cases[] = {
      {"three top-level controls", L"<Window><Counted/><Counted/><Counted/></Window>", true, 1},
      {"without a manager", L"<Window><Counted/><Counted/></Window>", false, 1},
      {"a top-level include", L"<Window><Counted/><Include source=\"two_counted.xml\" count=\"2\"/></Window>", true, 1},
      {"an include first", L"<Window><Include source=\"two_counted.xml\"/><Control/></Window>", true, 0},
  };
  CountedControls callback;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_alive = 0;
    CPaintManagerUI pm;
    UiDialogBuilder builder;
    CControlUI* root = builder.Create(k.xml, nullptr, &callback, k.withManager ? &pm : nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(g_alive, k.returned);
    delete root;
    EXPECT_EQ(g_alive, 0);
  }
  // Under a parent every control is kept.
  g_alive = 0;
  {
    tesvatest::Tree t(L"<HorizontalLayout><Counted/><Include source=\"two_counted.xml\"/></HorizontalLayout>", RECT{0, 0, 90, 20},
                      &callback);
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(static_cast<CContainerUI*>(t.root->GetInterface(L"Container"))->GetCount(), 3);
    EXPECT_EQ(g_alive, 3);
  }
  EXPECT_EQ(g_alive, 0);
  CPaintManagerUI::ResetResourceSettingsForTesting();
}
