#pragma once
// Fills itself from a separate skin file when it is initialised.
#include "tesva/core/container.h"

namespace Tesva {

class CChildLayoutUI : public CContainerUI {
 public:
  CChildLayoutUI() = default;
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override { return 0; }
  void Init() override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void SetChildLayoutXML(const wchar_t* pXML) { m_pstrXMLFile = pXML; }
  const UiString& GetChildLayoutXML() const { return m_pstrXMLFile; }

 private:
  UiString m_pstrXMLFile;
};

}  // namespace Tesva
