// What the dialog builder does with controls that end up without an owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/encoding.h"
#include "tesva/core/container.h"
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

namespace {

std::wstring Nested(int depth, const std::wstring& inner) {
  std::wstring text;
  for (int i = 0; i < depth; ++i) text += L"<VerticalLayout>";
  text += inner;
  for (int i = 0; i < depth; ++i) text += L"</VerticalLayout>";
  return text;
}

int LayoutsDown(CControlUI* control) {
  int depth = 0;
  for (auto* box = static_cast<CContainerUI*>(control->GetInterface(L"VerticalLayout")); box != nullptr;
       box = box->GetCount() > 0 ? static_cast<CContainerUI*>(box->GetItemAt(0)->GetInterface(L"VerticalLayout"))
                                 : nullptr)
    ++depth;
  return depth;
}

}  // namespace

// The builder recurses once per level of controls, as the parser does per
// level of elements, and an included file goes on from the level of its
// Include. Levels count across includes: an include that would go deeper
// than the parser's bound is not built, so no chain of them can exhaust the
// stack. A tree at the bound builds, lays out and paints.
TEST(DialogBuilder, LevelsCountAcrossIncludesUpToTheMarkupBound) {
  testsupport::TempDir dir;
  CPaintManagerUI::ResetResourceSettingsForTesting();
  CPaintManagerUI::SetResourcePath((dir.path().wstring() + L"\\").c_str());
  constexpr int kMax = UiMarkup::kMaxDepth;
  // A part file: Window, `levels` layouts, then a leaf (levels + 2 deep).
  const auto part = [&](const wchar_t* name, int levels) {
    testsupport::WriteFile(dir.path() / name,
                           WideToUtf8(L"<Window>" + Nested(levels, L"<Control name=\"leaf\"/>") + L"</Window>"));
  };
  part(L"fits.xml", kMax - 13);
  part(L"deeper.xml", kMax - 12);
  testsupport::WriteFile(dir.path() / L"self.xml",
                         WideToUtf8(L"<Window>" + Nested(200, L"<Include source=\"self.xml\"/>") + L"</Window>"));
  struct Case {
    const wchar_t* include;
    bool leaf;
    int layouts;  // counted from the top
  } cases[] = {
      // The Include sits 12 deep (Window and 10 layouts above it).
      {L"fits.xml", true, 10 + kMax - 13},
      {L"deeper.xml", false, 10},
      {L"self.xml", false, 10 + 200},
  };
  for (const Case& c : cases) {
    const std::wstring skin = Nested(10, L"<Include source=\"" + std::wstring(c.include) + L"\"/>");
    tesvatest::Tree t(skin.c_str(), RECT{0, 0, 100, 100});
    ASSERT_NE(t.root, nullptr) << c.include;
    EXPECT_EQ(t[L"leaf"] != nullptr, c.leaf) << c.include;
    EXPECT_EQ(LayoutsDown(t.root), c.layouts) << c.include;
    tesvatest::Canvas canvas(100, 100);
    t.root->Paint(canvas.dc(), RECT{0, 0, 100, 100}, nullptr);
  }
  CPaintManagerUI::ResetResourceSettingsForTesting();
}
