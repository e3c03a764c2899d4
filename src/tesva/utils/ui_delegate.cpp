/*
 * Owns copies of the listeners given to an event source, keeps equal ones out and calls the rest
 * in the order they were added until one answers false.
 */
#include "tesva/utils/ui_delegate.h"

namespace Tesva {

UiEventSource::~UiEventSource() {
  for (int i = 0; i < m_aDelegates.GetSize(); ++i) {
    delete static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
  }
}

void UiEventSource::Add(const CDelegateBase& d) {
  // Equals and GetFunction are not const, so the probe drops const without changing d.
  CDelegateBase& probe = const_cast<CDelegateBase&>(d);
  for (int i = 0; i < m_aDelegates.GetSize(); ++i) {
    CDelegateBase* stored = static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
    if (stored && stored->Equals(probe)) return;
  }
  m_aDelegates.Add(d.Copy());
}

bool UiEventSource::Fire(void* param) {
  for (int i = 0; i < m_aDelegates.GetSize(); ++i) {
    CDelegateBase* d = static_cast<CDelegateBase*>(m_aDelegates.GetAt(i));
    if (d && !d->Invoke(param)) return false;
  }
  return true;
}

}  // namespace Tesva
