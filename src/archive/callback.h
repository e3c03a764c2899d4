#pragma once
// The base of every callback object the library calls: the handler that
// made it and the error text gathered along the way.
#include <mutex>
#include <string>

#include "archive/arc_archive_handler.h"
#include "archive/arc_interfaces.h"

namespace arc {

class Callback : public CMyUnknownImp {
 public:
  explicit Callback(const ArcArchiveHandler& handler) : handler_(handler) {}
  ~Callback() override = default;

  virtual std::wstring ErrorMessage() const;

 protected:
  // The library may call from its own threads: the text is guarded.
  void SetErrorMessage(std::wstring message);
  const ArcArchiveHandler& Handler() const { return handler_; }

  // The progress answers shared by the extract and update callbacks.
  HRESULT ReportTotal(UInt64 total) const;
  HRESULT ReportCompleted(const UInt64* done) const;
  HRESULT ReportRatio(const UInt64* in_size, const UInt64* out_size) const;
  // The handler's password, else the password callback's answer.
  std::wstring PasswordForCrypto() const;

 private:
  const ArcArchiveHandler& handler_;
  mutable std::mutex message_mutex_;
  std::wstring error_message_;
};

// A newly allocated system string of the text; E_OUTOFMEMORY when that fails.
HRESULT AllocSystemString(const std::wstring& text, BSTR* out);

}  // namespace arc
