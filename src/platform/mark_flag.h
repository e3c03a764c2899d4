#pragma once
// A once-per-user flag: a REG_QWORD under the product key's "Mark" sub-key of
// the user hive; any non-zero value means set.
#include <string>

inline constexpr wchar_t kSdkMark[] = L"pckvq.sdk.mark";
inline constexpr wchar_t kDesktopLinkMark[] = L"pckvq.sdk.desktop_link.mark";

class MarkFlag {
 public:
  explicit MarkFlag(std::wstring name);

  bool IsSet() const;
  void Set() const;

  const std::wstring& name() const { return name_; }
  const std::wstring& key() const { return key_; }

 private:
  std::wstring name_;
  std::wstring key_;
};
