#pragma once
// The real toast runtime: the Windows Runtime's notification classes and the
// shell's link store, with the runtime functions loaded at run time.
#include "toast/toast_runtime.h"

namespace WinToastLib {

// Loads SetCurrentProcessExplicitAppUserModelID, PropVariantToString and the
// COMBASE activation and string functions into process-wide pointers; true
// when all but WindowsGetStringRawBuffer are present. Loads again on every call.
bool LoadToastRuntime();

}  // namespace WinToastLib
