/*
 * Holds what a single archive job needs and lends it by reference to the objects that do the work,
 * which read the format, password and callbacks through the const getters. Derived classes supply
 * the format, and creators also override how a password is stored. The setters take no lock, so
 * the setup belongs before a run and not beside it.
 */
#pragma once
// The base of every archive opener and creator: the library it works with,
// the password and the caller's progress callbacks.
#include <cstdint>
#include <functional>
#include <string>

#include "archive/arc_library.h"
#include "archive/archive_format.h"

namespace arc {

using TotalCallbackFn = std::function<void(uint64_t total)>;
using ProgressCallbackFn = std::function<void(uint64_t done)>;
using RatioCallbackFn = std::function<void(uint64_t in_size, uint64_t out_size)>;
using FileCallbackFn = std::function<void(const std::wstring& name)>;
using PasswordCallbackFn = std::function<std::wstring()>;

class ArcArchiveHandler {
 public:
  virtual const ArchiveFormatSpec& Format() const = 0;
  virtual void SetPassword(const std::wstring& password) { password_ = password; }
  virtual ~ArcArchiveHandler() = default;
  // Not copyable, so a job cannot be duplicated by accident while others hold references to it.
  ArcArchiveHandler(const ArcArchiveHandler&) = delete;
  ArcArchiveHandler& operator=(const ArcArchiveHandler&) = delete;

  const ArcLibrary& Library() const { return library_; }
  std::wstring Password() const { return password_; }
  // An empty password counts as none, so a deliberately empty one cannot be expressed.
  bool IsPasswordDefined() const { return !password_.empty(); }

  // Copies: each use takes one and calls it only when it is set.
  TotalCallbackFn TotalCallback() const { return total_callback_; }
  ProgressCallbackFn ProgressCallback() const { return progress_callback_; }
  RatioCallbackFn RatioCallback() const { return ratio_callback_; }
  FileCallbackFn FileCallback() const { return file_callback_; }
  PasswordCallbackFn PasswordCallback() const { return password_callback_; }

  // Replaces the earlier callback; an empty function switches the report off.
  void SetTotalCallback(TotalCallbackFn fn) { total_callback_ = std::move(fn); }
  void SetProgressCallback(ProgressCallbackFn fn) { progress_callback_ = std::move(fn); }
  void SetRatioCallback(RatioCallbackFn fn) { ratio_callback_ = std::move(fn); }
  void SetFileCallback(FileCallbackFn fn) { file_callback_ = std::move(fn); }
  void SetPasswordCallback(PasswordCallbackFn fn) { password_callback_ = std::move(fn); }

 protected:
  ArcArchiveHandler(const ArcLibrary& library, const std::wstring& password)
      : password_(password), library_(library) {}

  // Protected and not private because ArcArchiveCreator writes it directly, together with its
  // header flag.
  std::wstring password_;

 private:
  // Only a reference: the library has to outlive the handler and the archives opened with it.
  const ArcLibrary& library_;
  TotalCallbackFn total_callback_;
  ProgressCallbackFn progress_callback_;
  RatioCallbackFn ratio_callback_;
  FileCallbackFn file_callback_;
  PasswordCallbackFn password_callback_;
};

// Fixes the format at construction, for jobs that read archives. The spec is kept by reference and
// must outlive the opener.
class ArcArchiveOpener : public ArcArchiveHandler {
 public:
  ArcArchiveOpener(const ArcLibrary& library, const ArchiveFormatSpec& format,
                   const std::wstring& password)
      : ArcArchiveHandler(library, password), format_(format) {}
  ~ArcArchiveOpener() override = default;
  const ArchiveFormatSpec& Format() const override { return format_; }

 private:
  const ArchiveFormatSpec& format_;
};

}  // namespace arc
