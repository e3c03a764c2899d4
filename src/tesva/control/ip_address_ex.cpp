/*
 * Keeps the address as four integers and rebuilds the text from them after each change. Typed
 * digits gather in m_strNum and are parsed into the active section as they arrive, while the arrow
 * keys and the wheel step that section directly. The active section counts from 1, with 0 for
 * none, but the array behind it counts from 0, so each access checks the range and subtracts one.
 * Painting reads the integers and not the text, except that an empty text suppresses it.
 */
#include "tesva/control/ip_address_ex.h"

#include <cwchar>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
constexpr COLORREF kActiveSectionBack = 0xFF9933;  // GDI order: blue 0xFF, green 0x99, red 0x33
// Bounds the scan for long runs of leading zeros; other runs stop earlier, once the value passes
// 255.
constexpr int kMaxTypedDigits = 259;
}  // namespace

CIPAddressExUI::CIPAddressExUI() : m_nip{0, 0, 0, 0}, m_nActiveSection(0), m_chNum(0) {
  SetReadOnly(true);
  SetText(L"0.0.0.0");
}

CIPAddressExUI::~CIPAddressExUI() = default;

const wchar_t* CIPAddressExUI::GetClass() const { return L"IPAddressExUI"; }

void* CIPAddressExUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"IPAddress") == 0) return static_cast<CIPAddressExUI*>(this);
  return CEditUI::GetInterface(pstrName);
}

void CIPAddressExUI::UpdateText() {
  wchar_t text[32] = {0};
  _snwprintf(text, 31, L"%d.%d.%d.%d", m_nip[0], m_nip[1], m_nip[2], m_nip[3]);
  SetText(text);
}

// Parses all the digits typed so far, not just the newest, and stores the result in the active
// section. Typing 3, 0, 0 gives 3, then 30, then 300, which is cut to 255. An empty m_strNum gives
// 0, which is why CommitTyped tests for it first.
void CIPAddressExUI::UpdateNum() {
  // Saturates instead of overflowing: the last section keeps collecting
  // digits, and a long run of them must still read as "more than 255".
  long value = 0;
  const wchar_t* digits = m_strNum.GetData();
  for (int i = 0; i < kMaxTypedDigits && digits[i] >= L'0' && digits[i] <= L'9'; ++i) {
    value = value * 10 + (digits[i] - L'0');
    if (value > 255) {
      value = 256;
      break;
    }
  }
  if (value < 1) value = 0;
  if (value > 255) value = 255;
  if (m_nActiveSection >= 1 && m_nActiveSection <= 4) m_nip[m_nActiveSection - 1] = static_cast<int>(value);
  UpdateText();
}

// Stops at 255 instead of wrapping round to 0; with no active section just the text is rebuilt.
void CIPAddressExUI::IncNum() {
  if (m_nActiveSection >= 1 && m_nActiveSection <= 4 && m_nip[m_nActiveSection - 1] < 255) ++m_nip[m_nActiveSection - 1];
  UpdateText();
}

void CIPAddressExUI::DecNum() {
  if (m_nActiveSection >= 1 && m_nActiveSection <= 4 && m_nip[m_nActiveSection - 1] > 0) --m_nip[m_nActiveSection - 1];
  UpdateText();
}

// Takes virtual key codes: the digit row equals its characters, and the number pad is shifted onto
// them, so VK_NUMPAD7 becomes 7. Other keys change nothing.
void CIPAddressExUI::CharToNum(UINT key) {
  if (key >= '0' && key <= '9') m_chNum = static_cast<wchar_t>(key);
  else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) m_chNum = static_cast<wchar_t>(L'0' + (key - VK_NUMPAD0));
  else return;
  m_strNum += m_chNum;
  UpdateNum();
  // A third digit completes sections 1 to 3 and moves on: after 1, 9, 2 the first section holds
  // 192 and the second one waits with an empty buffer. Section 4 has no successor and keeps its
  // digits, so 1, 2, 3, 4 there ends at 255.
  if (m_strNum.GetLength() == 3 && m_nActiveSection < 4) {
    ++m_nActiveSection;
    m_strNum.Empty();
  }
}

// Emptying the buffer makes the next section start afresh. Without the first test, leaving a
// section in which nothing was typed would set it to 0.
void CIPAddressExUI::CommitTyped() {
  if (m_strNum.IsEmpty()) return;
  UpdateNum();
  m_strNum.Empty();
}

void CIPAddressExUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_KILLFOCUS && IsEnabled()) {
    m_nActiveSection = 0;
    Invalidate();
  } else if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) {
      // Digits left from an earlier section must not run into those typed after the click.
      m_strNum.Empty();
      // Splits the full item width, padding included. At a width of 200, offsets up to 50 pick
      // section 1 and 51 to 100 section 2; what the division drops falls to section 4.
      const int quarter = (m_rcItem.right - m_rcItem.left) / 4;
      const int offset = event.ptMouse.x - m_rcItem.left;
      if (offset <= quarter) m_nActiveSection = 1;
      else if (offset <= 2 * quarter) m_nActiveSection = 2;
      else if (offset <= 3 * quarter) m_nActiveSection = 3;
      else m_nActiveSection = 4;
      UpdateText();
    }
  } else if (event.Type == UIEVENT_SCROLLWHEEL && IsEnabled()) {
    const WORD direction = LOWORD(event.wParam);
    if (direction == SB_LINEDOWN) DecNum();
    else if (direction == SB_LINEUP) IncNum();
  } else if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
    const UINT key = event.chKey;
    const bool digit = (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9);
    if (key == VK_DELETE || key == VK_BACK) {
      if (m_nActiveSection >= 1 && m_nActiveSection <= 4) m_nip[m_nActiveSection - 1] = 0;
      m_strNum.Empty();
      UpdateText();
    } else if (digit) {
      if (m_nActiveSection != 0) CharToNum(key);
    } else if (key == VK_LEFT) {
      if (m_nActiveSection >= 2) {
        CommitTyped();
        --m_nActiveSection;
        Invalidate();
      }
    } else if (key == VK_UP) {
      IncNum();
    } else if (key == VK_DOWN) {
      DecNum();
    } else if (key == VK_RIGHT || key == VK_DECIMAL || key == VK_OEM_PERIOD) {
      // With no active section this activates section 1. A period thus ends a section of one or
      // two digits, as in 10 followed by a period.
      if (m_nActiveSection <= 3) {
        CommitTyped();
        ++m_nActiveSection;
        Invalidate();
      }
    }
  }
  // Never the edit's handling: that would open a native edit window.
  CLabelUI::DoEvent(event);
}

void CIPAddressExUI::PaintText(HDC hDC) {
  ResolveDefaultColors();
  if (GetText().IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT r = m_rcItem;
  DeflateRect(r, padding);
  const int quarter = (r.right - r.left) / 4;
  const COLORREF color = ToColorRef(IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor);
  HFONT font = m_pManager != nullptr ? m_pManager->GetFont(m_iFont) : nullptr;
  HGDIOBJ oldFont = font != nullptr ? ::SelectObject(hDC, font) : nullptr;
  ::SetBkMode(hDC, TRANSPARENT);
  ::SetTextColor(hDC, color);
  const UINT style = m_uTextStyle | DT_SINGLELINE | DT_NOPREFIX;
  for (int i = 1; i <= 3; ++i) {
    RECT dot = r;
    dot.left = r.left + i * quarter;
    ::DrawTextW(hDC, L".", 1, &dot, style);
  }
  // An all-zero address without an active section shows just its dots, as an empty field.
  const bool allZero = m_nip[0] == 0 && m_nip[1] == 0 && m_nip[2] == 0 && m_nip[3] == 0;
  if (!(allZero && m_nActiveSection == 0)) {
    for (int i = 1; i <= 4; ++i) {
      wchar_t number[8] = {0};
      _snwprintf(number, 3, L"%d", m_nip[i - 1]);
      RECT section = r;
      // Each number starts an eighth of the width into its quarter: at a width of 200 that is 25,
      // 75, 125 and 175, between the dots at 50, 100 and 150 when the text is left aligned.
      section.left = r.left + (r.right - r.left) / 8 + (i - 1) * quarter;
      // The highlight changes the device context, so background mode and text colour are set back
      // after each number.
      if (i == m_nActiveSection && IsEnabled()) {
        ::SetBkMode(hDC, OPAQUE);
        ::SetBkColor(hDC, kActiveSectionBack);
        ::SetTextColor(hDC, RGB(0xFF, 0xFF, 0xFF));
      }
      ::DrawTextW(hDC, number, -1, &section, style);
      ::SetBkMode(hDC, TRANSPARENT);
      ::SetTextColor(hDC, color);
    }
  }
  if (oldFont != nullptr) ::SelectObject(hDC, oldFont);
}

}  // namespace Tesva
