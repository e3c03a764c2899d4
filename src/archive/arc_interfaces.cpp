/*
 * Frees reference-counted objects with their last reference and maps the exception being handled
 * to an HRESULT.
 */
#include "archive/arc_interfaces.h"

#include <new>

namespace arc {

ULONG CMyUnknownImp::ReleaseImp() {
  // The result is kept in a local, because the object may be gone after the decrement.
  const ULONG left = --ref_count_;
  if (left == 0) delete this;
  return left;
}

HRESULT ResultOfCurrentException() noexcept {
  try {
    // Only valid inside a catch block: without a current exception this ends the program.
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace arc
