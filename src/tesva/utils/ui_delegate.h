#pragma once
// Listeners without subclassing: a delegate is an object and a function
// answering true or false; an event source calls its delegates in order.
#include "tesva/utils/ui_ptr_array.h"

namespace Tesva {

class CDelegateBase {
 public:
  CDelegateBase(void* object, void* function) : m_pObject(object), m_pFn(function) {}
  CDelegateBase(const CDelegateBase& other) : m_pObject(other.m_pObject), m_pFn(other.m_pFn) {}
  virtual ~CDelegateBase() = default;
  virtual CDelegateBase* Copy() const = 0;
  virtual void* GetFunction() { return m_pFn; }
  virtual bool Invoke(void* param) = 0;

  bool Equals(CDelegateBase& other) { return m_pObject == other.m_pObject && GetFunction() == other.GetFunction(); }
  void* GetObj() const { return m_pObject; }

 protected:
  void* m_pObject;
  void* m_pFn;
};

// Binds an object of class O to a member function of class T.
template <class O, class T>
class CDelegate : public CDelegateBase {
  typedef bool (T::*Fn)(void*);

 public:
  CDelegate(O* object, Fn fn) : CDelegateBase(object, nullptr), m_fn(fn) {}
  CDelegate(const CDelegate& other) : CDelegateBase(other), m_fn(other.m_fn) {}
  CDelegateBase* Copy() const override { return new CDelegate(*this); }
  // A member pointer is wider than void*; its first word is what tells two
  // bindings apart.
  void* GetFunction() override {
    void* p = nullptr;
    static_assert(sizeof(Fn) >= sizeof(void*));
    __builtin_memcpy(&p, &m_fn, sizeof(void*));
    return p;
  }
  bool Invoke(void* param) override {
    O* object = static_cast<O*>(m_pObject);
    return (object->*m_fn)(param);
  }

 private:
  Fn m_fn;
};

// Binds a plain function.
class CDelegateStatic : public CDelegateBase {
  typedef bool (*Fn)(void*);

 public:
  explicit CDelegateStatic(Fn fn) : CDelegateBase(nullptr, reinterpret_cast<void*>(fn)) {}
  CDelegateBase* Copy() const override { return new CDelegateStatic(*this); }
  bool Invoke(void* param) override { return reinterpret_cast<Fn>(m_pFn)(param); }
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* object, bool (T::*fn)(void*)) {
  return CDelegate<O, T>(object, fn);
}
inline CDelegateStatic MakeDelegate(bool (*fn)(void*)) { return CDelegateStatic(fn); }

class UiEventSource {
 public:
  UiEventSource() = default;
  UiEventSource(const UiEventSource&) = delete;
  UiEventSource& operator=(const UiEventSource&) = delete;
  ~UiEventSource();

  void Add(const CDelegateBase& d);
  void operator+=(const CDelegateBase& d) { Add(d); }
  bool Fire(void* param);
  bool operator()(void* param) { return Fire(param); }
  bool HasListeners() const { return !m_aDelegates.IsEmpty(); }

 private:
  UiPtrArray m_aDelegates;
};

}  // namespace Tesva
