// Edits: attributes, tip text and password painting, size estimate, and the
// native window that lives while the edit has the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/control/edit.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Canvas;
using tesvatest::Tree;

namespace {

// Keeps the order of just two notification types, so other messages the manager sends cannot shift
// the indexes a test checks.
struct Recorder : INotifyUI {
  std::vector<std::wstring> types;
  void Notify(NotifyMsgUI& msg) override {
    std::wstring type = msg.sType.GetData();
    if (type == L"textchanged" || type == L"return") types.push_back(type);
  }
};

CEditUI* AsEdit(CControlUI* c) { return c ? static_cast<CEditUI*>(c->GetInterface(L"Edit")) : nullptr; }

// An edit tree inside a visible window, so that the native window can open.
struct EditWindow {
  // gtest's ASSERT macros cannot be used in a constructor, so a failed Open is recorded and
  // construction goes on. A failed build leaves root null and skips attaching and layout.
  explicit EditWindow(const wchar_t* xml) {
    EXPECT_TRUE(window.Open(300, 120, true));
    std::wstring text = std::wstring(L"<Window>") + xml + L"</Window>";
    UiDialogBuilder builder;
    root = builder.Create(text.c_str(), nullptr, nullptr, &window.pm);
    if (root) {
      window.pm.AttachDialog(root);
      root->SetPos(RECT{0, 0, 300, 120}, false);
    }
  }
  CEditUI* Edit(const wchar_t* name) { return AsEdit(window.pm.FindControl(name)); }
  tesvatest::ManagedWindow window;
  CControlUI* root = nullptr;
};

std::wstring WindowText(HWND hwnd) {
  wchar_t buffer[256] = {0};
  ::GetWindowTextW(hwnd, buffer, 255);
  return buffer;
}

// Every pixel of two canvases of one size.
bool SamePixels(const Canvas& a, const Canvas& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.Rgb(x, y) != b.Rgb(x, y)) return false;
  return true;
}

// Pixels whose dominant channel is the one of rgb (text edges are smoothed).
int CountColour(const Canvas& c, DWORD rgb) {
  int n = 0;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      DWORD p = c.Rgb(x, y);
      int ch[3] = {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
      // Takes the channel index from the first non-zero channel of rgb: 0xFF0000 gives 0, 0x00FF00
      // gives 1, anything else 2. Callers therefore pass a pure red, green or blue.
      int want = (rgb & 0xFF0000) ? 0 : (rgb & 0x00FF00) ? 1 : 2;
      bool dominant = true;
      // The wanted channel must lead both others by 60 or more. For red, 0xC08080 counts (192
      // against 128 + 60 = 188), 0xB08080 does not (176), and a white or grey background never
      // does.
      for (int i = 0; i < 3; ++i)
        if (i != want && ch[want] < ch[i] + 60) dominant = false;
      if (dominant) ++n;
    }
  }
  return n;
}

}  // namespace

TEST(Edit, DefaultsAndAttributes) {
  Tree t(L"<VerticalLayout><Edit name=\"plain\"/>"
         L"<Edit name=\"e\" readonly=\"True\" numberonly=\"true\" autoselall=\"true\" password=\"true\" passwordchar=\"#x\" "
         L"maxchar=\"12\" tipvalue=\"type here\" tipvaluecolor=\"#FF010203\" nativebkcolor=\"80FFFFFF\" nativetextcolor=\"FF00FF00\"/>"
         L"<Edit name=\"case\" AutoSelAll=\"true\"/><Edit name=\"value\" autoselall=\"TRUE\"/></VerticalLayout>",
         RECT{0, 0, 100, 200});
  CEditUI* plain = AsEdit(t[L"plain"]);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetClass(), L"EditUI");
  EXPECT_EQ(plain->GetMaxChar(), 255u);
  EXPECT_EQ(plain->GetPasswordChar(), L'*');
  EXPECT_EQ(plain->GetTipValueColor(), 0xFFBAC0C5u);
  EXPECT_EQ(plain->GetNativeEditBkColor(), 0xFFFFFFFFu);
  EXPECT_EQ(plain->GetBkColor(), 0xFFFFFFFFu);
  RECT pad = plain->GetTextPadding();
  EXPECT_EQ(pad.left, 4);
  EXPECT_EQ(pad.top, 3);
  EXPECT_EQ(plain->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP | UIFLAG_SETCURSOR));

  CEditUI* e = AsEdit(t[L"e"]);
  EXPECT_TRUE(e->IsReadOnly());
  EXPECT_TRUE(e->IsNumberOnly());
  EXPECT_EQ(e->GetWindowStyls(), ES_NUMBER);
  EXPECT_TRUE(e->IsAutoSelAll());
  EXPECT_TRUE(e->IsPasswordMode());
  EXPECT_EQ(e->GetPasswordChar(), L'#');
  EXPECT_EQ(e->GetMaxChar(), 12u);
  EXPECT_EQ(e->GetTipValue(), UiString(L"type here"));
  EXPECT_EQ(e->GetTipValueColor(), 0xFF010203u);
  EXPECT_EQ(e->GetNativeEditBkColor(), 0x80FFFFFFu);
  EXPECT_EQ(e->GetNativeEditTextColor(), 0xFF00FF00u);
  // Disabling clears the button state and also both control flags that plain shows above, so a
  // disabled edit is no tab stop.
  e->SetEnabled(false);
  EXPECT_EQ(e->GetButtonState(), 0u);
  EXPECT_EQ(e->GetControlFlags(), 0u);

  // "autoselall" is matched exactly, name and value.
  EXPECT_FALSE(AsEdit(t[L"case"])->IsAutoSelAll());
  EXPECT_FALSE(AsEdit(t[L"value"])->IsAutoSelAll());
}

TEST(Edit, TipTextAndPasswordPainting) {
  Tree t(L"<VerticalLayout>"
         L"<Edit name=\"tip\" height=\"30\" tipvalue=\"WWW\" tipvaluecolor=\"#FF00FF00\" textcolor=\"#FFFF0000\"/>"
         L"<Edit name=\"pw\" height=\"30\" password=\"true\" textcolor=\"#FFFF0000\" text=\"abc\"/>"
         L"<Edit name=\"stars\" height=\"30\" textcolor=\"#FFFF0000\" text=\"***\"/>"
         L"</VerticalLayout>",
         RECT{0, 0, 100, 90});
  CEditUI* tip = AsEdit(t[L"tip"]);
  Canvas empty(100, 90);
  tip->Paint(empty.dc(), RECT{0, 0, 100, 90});
  EXPECT_GT(CountColour(empty, 0x00FF00), 5);
  EXPECT_EQ(CountColour(empty, 0xFF0000), 0);

  tip->SetText(L"WWW");  // equal to the tip: still the tip colour
  Canvas same(100, 90);
  tip->Paint(same.dc(), RECT{0, 0, 100, 90});
  EXPECT_GT(CountColour(same, 0x00FF00), 5);
  tip->SetPasswordMode(true);  // and unmasked
  Canvas masked(100, 90);
  tip->Paint(masked.dc(), RECT{0, 0, 100, 90});
  // Compared pixel by pixel rather than by colour count, because a masked text in the tip colour
  // would pass a count as well.
  EXPECT_TRUE(SamePixels(same, masked));

  tip->SetText(L"MMM");
  tip->SetPasswordMode(false);
  Canvas text(100, 90);
  tip->Paint(text.dc(), RECT{0, 0, 100, 90});
  EXPECT_GT(CountColour(text, 0xFF0000), 5);
  EXPECT_EQ(CountColour(text, 0x00FF00), 0);

  // Password text draws as one mask character per character.
  Canvas pwAt0(100, 90), starsAt0(100, 90);
  t[L"pw"]->Paint(pwAt0.dc(), RECT{0, 0, 100, 90});
  t[L"stars"]->Paint(starsAt0.dc(), RECT{0, 0, 100, 90});
  bool equal = true;
  // pw fills rows 30 to 59 and stars rows 60 to 89, so y = 5 compares row 35 with row 65. The
  // break leaves only the inner loop; equal in the outer condition ends the rest.
  for (int y = 0; y < 30 && equal; ++y)
    for (int x = 0; x < 100; ++x)
      if (pwAt0.Rgb(x, 30 + y) != starsAt0.Rgb(x, 60 + y)) {
        equal = false;
        break;
      }
  EXPECT_TRUE(equal);
}

TEST(Edit, EstimateUsesTheFontHeight) {
  EditWindow w(L"<VerticalLayout><Edit name=\"e\" width=\"80\"/><Edit name=\"fixed\" width=\"50\" height=\"40\"/></VerticalLayout>");
  TEXTMETRICW tm = w.window.pm.GetFontInfo(-1)->tm;
  SIZE sz = w.Edit(L"e")->EstimateSize(SIZE{300, 120});
  EXPECT_EQ(sz.cx, 80);
  // Without a height attribute the height is the font's tmHeight plus 6, for example 22 for a
  // tmHeight of 16; the 120 pixels on offer are not used. A fixed height, as below, wins over the
  // font.
  EXPECT_EQ(sz.cy, tm.tmHeight + 6);
  sz = w.Edit(L"fixed")->EstimateSize(SIZE{300, 120});
  EXPECT_EQ(sz.cy, 40);
}

TEST(Edit, NativeWindowEditsAndHandsTheTextBack) {
  EditWindow w(L"<VerticalLayout><Edit name=\"e\" height=\"30\" text=\"start\" maxchar=\"20\"/><Button name=\"b\"/></VerticalLayout>");
  CEditUI* e = w.Edit(L"e");
  ASSERT_NE(e, nullptr);
  Recorder rec;
  w.window.pm.AddNotifier(&rec);
  w.window.pm.SetFocus(e);
  ASSERT_NE(e->GetNativeWindow(), nullptr);
  HWND native = e->GetNativeWindow()->GetHWND();
  ASSERT_TRUE(::IsWindow(native));
  wchar_t cls[64] = {0};
  ::GetClassNameW(native, cls, 63);
  EXPECT_STREQ(cls, L"EditWnd");
  EXPECT_EQ(WindowText(native), L"start");
  EXPECT_EQ(::SendMessageW(native, EM_GETLIMITTEXT, 0, 0), 20);
  // The caret sits at the end of the text.
  DWORD from = 0, to = 0;
  ::SendMessageW(native, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // Five is the length of "start". Equal ends mean a bare caret with nothing selected, as
  // autoselall is not set here.
  EXPECT_EQ(from, 5u);
  EXPECT_EQ(to, 5u);

  ::SetWindowTextW(native, L"typed");
  // The change reaches the control's text and its listeners before SetWindowTextW returns: no
  // messages are pumped in between.
  EXPECT_EQ(e->GetText(), UiString(L"typed"));
  ::SendMessageW(native, WM_KEYDOWN, VK_RETURN, 0);
  // Exactly two: opening the window with "start" must not itself report textchanged. ASSERT stops
  // here so the indexes below stay in range.
  ASSERT_EQ(rec.types.size(), 2u);
  EXPECT_EQ(rec.types[0], L"textchanged");
  EXPECT_EQ(rec.types[1], L"return");

  // Setting the text reaches the open window.
  e->SetText(L"from code");
  EXPECT_EQ(WindowText(native), L"from code");

  // The native window ends with the focus.
  ::SetFocus(w.window.GetHWND());
  tesvatest::PumpMessages(50);
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(e->GetNativeWindow(), nullptr);
  // rec is declared after w and so is destroyed first; without this the manager would keep a
  // pointer to a dead notifier while the window is torn down.
  w.window.pm.RemoveNotifier(&rec);
}

TEST(Edit, NumberOnlyTakesEffectAtTheNextOpening) {
  EditWindow w(L"<VerticalLayout><Edit name=\"e\" height=\"30\"/><Button name=\"b\"/></VerticalLayout>");
  CEditUI* e = w.Edit(L"e");
  w.window.pm.SetFocus(e);
  ASSERT_NE(e->GetNativeWindow(), nullptr);
  HWND first = e->GetNativeWindow()->GetHWND();
  e->SetAttribute(L"numberonly", L"true");
  EXPECT_EQ(::GetWindowLongPtrW(first, GWL_STYLE) & ES_NUMBER, 0);
  ::SetFocus(w.window.GetHWND());
  tesvatest::PumpMessages(50);
  // Focus goes through b so that the next SetFocus(e) is a real change of control and opens a new
  // window, created with the new style.
  w.window.pm.SetFocus(w.window.pm.FindControl(L"b"));
  w.window.pm.SetFocus(e);
  ASSERT_NE(e->GetNativeWindow(), nullptr);
  EXPECT_NE(::GetWindowLongPtrW(e->GetNativeWindow()->GetHWND(), GWL_STYLE) & ES_NUMBER, 0);
}

TEST(Edit, ScrolledOutOfItsContainerGetsAnEmptyRectangle) {
  EditWindow w(L"<VerticalLayout><VerticalLayout name=\"box\" height=\"40\"><Control height=\"100\"/>"
               L"<Edit name=\"e\" height=\"30\"/></VerticalLayout><Control/></VerticalLayout>");
  CEditUI* e = w.Edit(L"e");
  ASSERT_NE(e, nullptr);
  // The spacer is 100 high in a box of 40, so the edit starts at least 60 pixels below the box's
  // bottom edge and no part of it is visible.
  ASSERT_GE(e->GetPos().top, 100);
  w.window.pm.SetFocus(e);
  ASSERT_NE(e->GetNativeWindow(), nullptr);
  RECT rc = e->GetNativeWindow()->CalPos();
  // An empty intersection is reported as all zeros, not as a zero-height rectangle at the edit's
  // own position.
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, 0);
  EXPECT_EQ(rc.bottom, 0);
}

TEST(Edit, RemovingTheEditWhileEditingClosesItsNativeWindow) {
  EditWindow w(L"<VerticalLayout name=\"box\"><Edit name=\"e\" height=\"30\"/><Button name=\"b\"/></VerticalLayout>");
  CEditUI* e = w.Edit(L"e");
  w.window.pm.SetFocus(e);
  ASSERT_NE(e->GetNativeWindow(), nullptr);
  HWND native = e->GetNativeWindow()->GetHWND();
  auto* box = static_cast<CContainerUI*>(w.root->GetInterface(L"Container"));
  ASSERT_TRUE(box->Remove(e));
  tesvatest::PumpMessages(50);
  // The window must not outlive the control it would report to.
  EXPECT_FALSE(::IsWindow(native));
  ::SetFocus(w.window.GetHWND());
  // This second round gives late focus messages a chance to arrive after the removal; nothing is
  // checked, the test just has to get through it.
  tesvatest::PumpMessages(50);
}

TEST(Edit, NativeWindowOfALayeredWindowLeavesTheManagersListWhenItEnds) {
  EditWindow w(L"<VerticalLayout><Edit name=\"e\" height=\"30\"/><Button name=\"b\"/></VerticalLayout>");
  w.window.pm.SetLayered(true);
  ASSERT_TRUE(w.window.pm.IsLayered());
  CEditUI* e = w.Edit(L"e");
  w.window.pm.SetFocus(e);
  ASSERT_NE(e->GetNativeWindow(), nullptr);
  HWND native = e->GetNativeWindow()->GetHWND();
  // The handle enters the manager's list through the test hook; the assertion makes sure there is
  // an entry for the window's end to remove.
  ASSERT_TRUE(w.window.pm.AddNativeWindowForTesting(e, native));
  // Ended at once, before a paint pass could sweep the list.
  ::DestroyWindow(native);
  // Checked without pumping: DestroyWindow sends its messages directly, so the edit must have
  // dropped its pointer by the time the call returns.
  EXPECT_EQ(e->GetNativeWindow(), nullptr);
  // A true result would mean the handle was still listed, left pointing at a destroyed window.
  EXPECT_FALSE(w.window.pm.RemoveNativeWindow(native));  // taken out already
  ::SetFocus(w.window.GetHWND());
  tesvatest::PumpMessages(50);
}
