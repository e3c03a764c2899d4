#pragma once
// A named manual-reset event of the test, set by the test or a peer process
// that is given its name.
#include <windows.h>

#include <string>

#include "platform/scoped_handle.h"
#include "support/test_support.h"

class NamedEvent {
 public:
  NamedEvent() : name_(testsupport::UniqueName("event")) {
    handle_.Reset(::CreateEventA(nullptr, TRUE, FALSE, name_.c_str()));
  }
  const std::string& name() const { return name_; }
  HANDLE handle() const { return handle_.Get(); }
  void Set() { ::SetEvent(handle_.Get()); }
  bool Wait(DWORD ms = 60000) { return ::WaitForSingleObject(handle_.Get(), ms) == WAIT_OBJECT_0; }

 private:
  std::string name_;
  platform::ScopedHandle handle_;
};
