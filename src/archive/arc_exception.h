#pragma once
// The one error type of every archive operation. The code is an HRESULT in
// most cases and a bare Windows error number (50, 80, 110, 267) where the
// callers need to tell those situations apart.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace arc {

// UTF-8 of a wide text; a text that does not convert gives an empty string.
std::string ToUtf8(std::wstring_view text);

class ArcException : public std::runtime_error {
 public:
  // The HRESULT is kept unchanged.
  ArcException(std::wstring_view message, HRESULT code);
  // A Windows error number, kept as its HRESULT (0 and negative values as they are).
  ArcException(std::wstring_view message, DWORD win_error);
  ArcException(const std::string& message, int32_t code);

  int32_t GetCode() const { return code_; }

 private:
  int32_t code_;
};

// The HRESULT of a Windows error number: values of 0 or below unchanged.
HRESULT HresultFromWinError(DWORD error);
// The HRESULT of the calling thread's last error; E_FAIL when there is none.
HRESULT LastErrorResult();

}  // namespace arc
