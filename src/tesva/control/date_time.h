#pragma once
// A label that shows a date and/or time and, while it has the focus, edits
// the value in a native date/time picker laid over it.
#include "tesva/control/native_input.h"

namespace Tesva {

class CDateTimeUI;

class CDateTimeWnd final : public CNativeInputWnd<CDateTimeUI> {
  friend class CDateTimeUI;

 public:
  void Init(CDateTimeUI* pOwner);
  RECT CalPos();

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  bool IsDropDownOpen() const { return m_bDropOpen; }

 private:
  void ReadTimeIntoOwner();

  bool m_bDropOpen = false;
  SYSTEMTIME m_oldSysTime{};
};

class CDateTimeUI : public CNativeInputUI<CDateTimeUI, CDateTimeWnd> {
  friend class CDateTimeWnd;
  friend class CNativeInputUI<CDateTimeUI, CDateTimeWnd>;

 public:
  enum UpdateFlag { DT_NONE = 0, DT_UPDATE = 1, DT_DELETE = 2 };

  CDateTimeUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

  const SYSTEMTIME& GetTime() const { return m_sysTime; }
  // Stores the value and shows it.
  void SetTime(const SYSTEMTIME& time);
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool bReadOnly);
  const wchar_t* GetTimeFormat() const { return m_sTimeFormat; }
  void SetTimeFormat(const wchar_t* pstrFormat);
  void UpdateText();

 protected:
  void OpenNativeWindow();

  SYSTEMTIME m_sysTime;
  int m_nDTUpdateFlag;
  bool m_bReadOnly;
  UiString m_sTimeFormat;
};

}  // namespace Tesva
