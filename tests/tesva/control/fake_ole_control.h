#pragma once
// A small in-process OLE control for the host tests: it activates in place
// (windowless or windowed, as configured), fills its bounds with one colour,
// is hit only on its left half and records what its container asks of it.
// Registered with COM for the life of a FakeControlClass object only.
#include <ole2.h>
#include <ocidl.h>

#include <vector>

namespace fakeole {

// {6E1B5C3A-2F4D-4B8E-9A71-3C5D2E8F1A01}: created through COM registration.
extern const CLSID kFakeClsid;
// {6E1B5C3A-2F4D-4B8E-9A71-3C5D2E8F1A02}: only the test program's own
// DllGetClassObject makes it.
extern const CLSID kModuleClsid;

struct Config {
  bool windowless = true;
  bool hasWindowlessObject = true;
  DWORD miscStatus = 0;
  HRESULT initNew = S_OK;
  COLORREF colour = RGB(255, 0, 0);
  bool keepSite = false;  // hold the in-place site for the test (Record::heldSite)
};

struct Record {
  int live = 0;
  int created = 0;
  int createdViaModule = 0;
  std::vector<UINT> messages;
  std::vector<LONG> verbs;
  RECT objectRects{};
  SIZEL extent{};
  int closed = 0;
  bool clientSiteAtInitNew = false;
  IUnknown* objectSite = nullptr;  // not held
  HWND activationWindow = nullptr;
  HWND frameWindow = nullptr;
  UINT frameInfoSize = 0;
  UINT accelEntries = 0;
  IOleInPlaceSite* heldSite = nullptr;  // one reference kept for the test
};

Config& config();
Record& record();
// Clears both.
void Reset();

// Registers the class object while alive.
class FakeControlClass {
 public:
  FakeControlClass();
  ~FakeControlClass();
  bool ok() const { return cookie_ != 0; }

 private:
  DWORD cookie_ = 0;
};

}  // namespace fakeole
