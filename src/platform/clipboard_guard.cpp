/*
 * Gives back the clipboard and the memory; the cleared fields make a second Close do nothing.
 */
#include "platform/clipboard_guard.h"

void ClipboardGuard::Close() {
  if (opened) {
    ::CloseClipboard();
    opened = false;
  }
  if (memory) {
    ::GlobalFree(memory);
    memory = nullptr;
  }
}
