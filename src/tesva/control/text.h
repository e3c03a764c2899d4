#pragma once
// Running text that wraps; in markup mode its links are live (hand cursor,
// hover colour, "link" on release).
#include "tesva/control/label.h"

namespace Tesva {

class CTextUI : public CLabelUI {
 public:
  enum { kMaxLinks = 8 };

  CTextUI();
  ~CTextUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  void DoEvent(UiEvent& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintText(HDC hDC) override;

  int GetLinkCount() const { return m_nLinks; }
  const RECT& GetLinkRect(int i) const { return m_rcLinks[i]; }
  const UiString& GetLinkContent(int i) const { return m_sLinks[i]; }
  int GetHoverLink() const { return m_nHoverLink; }

 protected:
  // The index of the link under the point, -1 for none.
  int HitLink(POINT pt) const;

  int m_nLinks;
  RECT m_rcLinks[kMaxLinks];
  UiString m_sLinks[kMaxLinks];
  int m_nHoverLink;
};

}  // namespace Tesva
