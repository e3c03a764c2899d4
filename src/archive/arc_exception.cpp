/*
 * Converts error texts to UTF-8 and Windows error numbers to HRESULTs, so that one exception type
 * can carry both.
 */
#include "archive/arc_exception.h"

#include <climits>

namespace arc {

std::string ToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // The first call only measures. The length is passed explicitly, so no terminator is counted: a
  // single "é" gives 2 bytes.
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr,
                                           nullptr);
  if (needed <= 0) return {};
  std::string result(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), needed, nullptr, nullptr);
  return result;
}

HRESULT HresultFromWinError(DWORD error) {
  const auto value = static_cast<HRESULT>(error);
  // A value that is negative as a signed number is already a failure HRESULT and passes through. A
  // plain 5 becomes 0x80070005.
  if (value <= 0) return value;
  return static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

HRESULT LastErrorResult() {
  const DWORD error = ::GetLastError();
  // Without the E_FAIL case a failure that set no error would be reported as S_OK.
  return error == 0 ? E_FAIL : HresultFromWinError(error);
}

ArcException::ArcException(std::wstring_view message, HRESULT code)
    : std::runtime_error(ToUtf8(message)), code_(code) {}

ArcException::ArcException(std::wstring_view message, DWORD win_error)
    : std::runtime_error(ToUtf8(message)), code_(HresultFromWinError(win_error)) {}

ArcException::ArcException(const std::string& message, int32_t code)
    : std::runtime_error(message), code_(code) {}

}  // namespace arc
