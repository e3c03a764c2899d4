// A module of the kind the installer loads: it includes the analytics
// client's header in its import form and links against the installer's
// import library, so its calls go to the installer's own SDK state.
#include "report/vantor_client.h"

#include <windows.h>

extern "C" __declspec(dllexport) int32_t PeerUploaderKind() {
  return VantorClient::config().uploader_kind;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
