/*
 * Declares the binary shape of the notification and XML interfaces, so that toasts can be sent
 * through plain vtable calls. The manager statics give a notifier and a stock XML document; the
 * document is edited through its node, element and attribute interfaces, and the factory wraps it
 * into a notification. Handlers for activation, dismissal and failure are attached to that
 * notification, and the notifier shows it. An element or attribute is used as a node only after
 * QueryInterface for IXmlNode, and the UUID declarations at the end give __uuidof the ids such
 * queries need.
 */
#pragma once
// The Windows Runtime interfaces the toast sender calls, declared from their
// documented slot order (mingw ships no headers for them). Only the slots we
// call are typed; the others keep their place.
#include <windows.h>
#include <inspectable.h>
#include <hstring.h>

#include <cstdint>

namespace WinToastLib::winrt {

using Slot = HRESULT(STDMETHODCALLTYPE*)();

// The runtime's own time structure. A single 64-bit member is the whole layout, so nothing may be
// added: get_Value writes through a pointer to memory of exactly this size.
struct DateTime {
  // Counts 100-nanosecond steps since 1 January 1601 UTC, the same scale as FILETIME, so a
  // FILETIME joined to 64 bits needs no conversion. One second is 10,000,000, so an expiration ten
  // seconds ahead adds 100,000,000 to the current time.
  INT64 UniversalTime;
};

// Receipt for one attached event handler. An add_ method fills it in, and the matching remove_
// method takes it by value to detach that handler. A token belongs to the event that issued it:
// one from add_Dismissed goes back to remove_Dismissed, not to remove_Failed.
struct EventRegistrationToken {
  // Opaque to the caller: it is kept and handed back unchanged. ToastNotification in
  // toast_runtime.h carries tokens as a plain int64_t of the same width.
  INT64 value;
};

// Windows.Foundation.IReference<Windows.Foundation.DateTime>
MIDL_INTERFACE("5541D8A7-497C-5AA4-86FC-7713ADBF2A2C")
IReferenceDateTime : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Value(DateTime * value) = 0;
};

// Named ahead because IXmlNode, defined first, already mentions these types in its method
// signatures. Only pointers to them appear there, so incomplete types are enough. Reordering the
// definitions would not remove the need, since IXmlNodeList takes IXmlNode pointers itself.
struct IXmlNodeList;
struct IXmlNamedNodeMap;
// Both creates and finds elements. Counting from 0, IUnknown fills slots 0 to 2 and IInspectable 3
// to 5, so an interface's first own method is slot 6; GetElementsByTagName, eleventh in
// IXmlDocument, is therefore slot 16. Dropping or reordering an uncalled method before it would
// make the call land in another function, which the compiler cannot notice.
struct IXmlDocument;

// Windows.Data.Xml.Dom.IXmlNode
MIDL_INTERFACE("1C741D59-2122-47D5-A856-83F3D4214875")
IXmlNode : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_NodeValue(IInspectable * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NodeValue(IInspectable * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeType(INT32 * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NodeName(HSTRING * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentNode(IXmlNode * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ChildNodes(IXmlNodeList * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FirstChild(IXmlNode * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastChild(IXmlNode * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PreviousSibling(IXmlNode * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NextSibling(IXmlNode * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(IXmlNamedNodeMap * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasChildNodes(boolean * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerDocument(IXmlDocument * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE InsertBefore(IXmlNode * new_child, IXmlNode * reference,
                                                 IXmlNode * *inserted) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReplaceChild(IXmlNode * new_child, IXmlNode * reference,
                                                 IXmlNode * *replaced) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveChild(IXmlNode * child, IXmlNode * *removed) = 0;
  virtual HRESULT STDMETHODCALLTYPE AppendChild(IXmlNode * new_child, IXmlNode * *appended) = 0;
};

// Windows.Data.Xml.Dom.IXmlNodeList
MIDL_INTERFACE("8C60AD77-83A4-4EC1-9C54-7BA429E13DA6")
IXmlNodeList : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32 * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Item(UINT32 index, IXmlNode * *node) = 0;
};

// Windows.Data.Xml.Dom.IXmlNamedNodeMap
MIDL_INTERFACE("B3A69EB0-AAB0-4B82-A6FA-B1453F7C021B")
IXmlNamedNodeMap : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32 * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Item(UINT32 index, IXmlNode * *node) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNamedItem(HSTRING name, IXmlNode * *node) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNamedItem(IXmlNode * node, IXmlNode * *previous) = 0;
};

// Windows.Data.Xml.Dom.IXmlElement
MIDL_INTERFACE("2DFB8A1F-6B10-4EF8-9F83-EFCCE8FAEC37")
IXmlElement : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_TagName(HSTRING * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttribute(HSTRING name, HSTRING * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAttribute(HSTRING name, HSTRING value) = 0;
};

// Windows.Data.Xml.Dom.IXmlText and IXmlAttribute: only passed on as nodes.
MIDL_INTERFACE("F931A4CB-308D-4760-A1D5-43B67450AC7E")
IXmlText : public IInspectable {};
// Declares no methods, yet stays a distinct type so that CreateAttribute returns a typed pointer
// and __uuidof works on it. Its IXmlNode comes from QueryInterface, not from a C++ cast: the two
// types are unrelated and have different vtables. Methods may be left off at the end of an
// interface, because the earlier slots keep their index.
MIDL_INTERFACE("AC144AA4-B4F1-4DB6-B206-8A22C308DB0A")
IXmlAttribute : public IInspectable {};

// Windows.Data.Xml.Dom.IXmlDocument
MIDL_INTERFACE("F7F3A506-1E87-42D6-BCFB-B8C809FA5494")
IXmlDocument : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Doctype(IInspectable * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Implementation(IInspectable * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentElement(IXmlElement * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateElement(HSTRING tag, IXmlElement * *element) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDocumentFragment(IInspectable * *fragment) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateTextNode(HSTRING data, IXmlText * *text) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateComment(HSTRING data, IInspectable * *comment) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateProcessingInstruction(HSTRING target, HSTRING data,
                                                                IInspectable * *instruction) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAttribute(HSTRING name, IXmlAttribute * *attribute) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateEntityReference(HSTRING name,
                                                          IInspectable * *reference) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetElementsByTagName(HSTRING tag, IXmlNodeList * *list) = 0;
};

// Breaks a cycle: each handler's Invoke takes the notification as sender, while the notification's
// add_ methods take the handlers. The handlers derive from IUnknown alone, as runtime delegates
// do, which puts Invoke at slot 3; deriving them from IInspectable would move it to slot 6, and
// the platform would call the wrong function.
struct IToastNotification;

// ITypedEventHandler<ToastNotification, IInspectable>
MIDL_INTERFACE("AB54DE2D-97D9-5528-B6AD-105AFE156530")
IToastActivatedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification * sender, IInspectable * args) = 0;
};
// ITypedEventHandler<ToastNotification, ToastDismissedEventArgs>
MIDL_INTERFACE("61C2402F-0ED0-5A18-AB69-59F4AA99A368")
IToastDismissedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification * sender, IInspectable * args) = 0;
};
// ITypedEventHandler<ToastNotification, ToastFailedEventArgs>
MIDL_INTERFACE("95E3E803-C969-5E3A-9753-EA2AD22A9A33")
IToastFailedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification * sender, IInspectable * args) = 0;
};

// Windows.UI.Notifications.IToastNotification
MIDL_INTERFACE("997E2675-059E-4E60-8B06-1760917C8B80")
IToastNotification : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IReferenceDateTime * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(IReferenceDateTime * *value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IToastDismissedHandler * handler,
                                                  EventRegistrationToken * token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Activated(IToastActivatedHandler * handler,
                                                  EventRegistrationToken * token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Failed(IToastFailedHandler * handler,
                                               EventRegistrationToken * token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};

// Windows.UI.Notifications.IToastNotifier
MIDL_INTERFACE("75927B93-03F3-41EC-91D3-6E5BAC1B38E7")
IToastNotifier : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification * notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification * notification) = 0;
};

// Windows.UI.Notifications.IToastNotificationManagerStatics
MIDL_INTERFACE("50AC103F-D235-4598-BBEF-98FE4D1A3AD4")
IToastNotificationManagerStatics : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier * *notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING id,
                                                              IToastNotifier * *notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(INT32 kind, IXmlDocument * *content) = 0;
};

// Windows.UI.Notifications.IToastNotificationFactory
MIDL_INTERFACE("04124B20-82C6-4229-B109-FD9ED4662B53")
IToastNotificationFactory : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument * content,
                                                            IToastNotification * *value) = 0;
};

// Windows.UI.Notifications.IToastActivatedEventArgs
MIDL_INTERFACE("E3BF92F3-C197-436F-8265-0625824F8DAC")
IToastActivatedEventArgs : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING * value) = 0;
};

// Windows.UI.Notifications.IToastDismissedEventArgs
MIDL_INTERFACE("3F89D935-D9CB-4538-A0F0-FFE7659938F8")
IToastDismissedEventArgs : public IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Reason(INT32 * value) = 0;
};

}  // namespace WinToastLib::winrt

// In mingw, __uuidof finds an interface's id through a template specialisation, which this macro
// writes; InternalDateTime::QueryInterface depends on the first one. The template is global, so
// these lines stand outside the namespace and use full names. Each id repeats the MIDL_INTERFACE
// string above: the first three groups become one 32-bit and two 16-bit numbers, the last two go
// in byte by byte, so 86FC-7713ADBF2A2C starts 0x86, 0xFC, 0x77, 0x13. Both spellings must agree,
// and a new interface needs its own entry before __uuidof can be used on it.
__CRT_UUID_DECL(WinToastLib::winrt::IReferenceDateTime, 0x5541D8A7, 0x497C, 0x5AA4, 0x86, 0xFC,
                0x77, 0x13, 0xAD, 0xBF, 0x2A, 0x2C)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlNode, 0x1C741D59, 0x2122, 0x47D5, 0xA8, 0x56, 0x83, 0xF3,
                0xD4, 0x21, 0x48, 0x75)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlNodeList, 0x8C60AD77, 0x83A4, 0x4EC1, 0x9C, 0x54, 0x7B,
                0xA4, 0x29, 0xE1, 0x3D, 0xA6)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlNamedNodeMap, 0xB3A69EB0, 0xAAB0, 0x4B82, 0xA6, 0xFA, 0xB1,
                0x45, 0x3F, 0x7C, 0x02, 0x1B)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlElement, 0x2DFB8A1F, 0x6B10, 0x4EF8, 0x9F, 0x83, 0xEF,
                0xCC, 0xE8, 0xFA, 0xEC, 0x37)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlText, 0xF931A4CB, 0x308D, 0x4760, 0xA1, 0xD5, 0x43, 0xB6,
                0x74, 0x50, 0xAC, 0x7E)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlAttribute, 0xAC144AA4, 0xB4F1, 0x4DB6, 0xB2, 0x06, 0x8A,
                0x22, 0xC3, 0x08, 0xDB, 0x0A)
__CRT_UUID_DECL(WinToastLib::winrt::IXmlDocument, 0xF7F3A506, 0x1E87, 0x42D6, 0xBC, 0xFB, 0xB8,
                0xC8, 0x09, 0xFA, 0x54, 0x94)
__CRT_UUID_DECL(WinToastLib::winrt::IToastActivatedHandler, 0xAB54DE2D, 0x97D9, 0x5528, 0xB6,
                0xAD, 0x10, 0x5A, 0xFE, 0x15, 0x65, 0x30)
__CRT_UUID_DECL(WinToastLib::winrt::IToastDismissedHandler, 0x61C2402F, 0x0ED0, 0x5A18, 0xAB,
                0x69, 0x59, 0xF4, 0xAA, 0x99, 0xA3, 0x68)
__CRT_UUID_DECL(WinToastLib::winrt::IToastFailedHandler, 0x95E3E803, 0xC969, 0x5E3A, 0x97, 0x53,
                0xEA, 0x2A, 0xD2, 0x2A, 0x9A, 0x33)
__CRT_UUID_DECL(WinToastLib::winrt::IToastNotification, 0x997E2675, 0x059E, 0x4E60, 0x8B, 0x06,
                0x17, 0x60, 0x91, 0x7C, 0x8B, 0x80)
__CRT_UUID_DECL(WinToastLib::winrt::IToastNotifier, 0x75927B93, 0x03F3, 0x41EC, 0x91, 0xD3, 0x6E,
                0x5B, 0xAC, 0x1B, 0x38, 0xE7)
__CRT_UUID_DECL(WinToastLib::winrt::IToastNotificationManagerStatics, 0x50AC103F, 0xD235, 0x4598,
                0xBB, 0xEF, 0x98, 0xFE, 0x4D, 0x1A, 0x3A, 0xD4)
__CRT_UUID_DECL(WinToastLib::winrt::IToastNotificationFactory, 0x04124B20, 0x82C6, 0x4229, 0xB1,
                0x09, 0xFD, 0x9E, 0xD4, 0x66, 0x2B, 0x53)
__CRT_UUID_DECL(WinToastLib::winrt::IToastActivatedEventArgs, 0xE3BF92F3, 0xC197, 0x436F, 0x82,
                0x65, 0x06, 0x25, 0x82, 0x4F, 0x8D, 0xAC)
__CRT_UUID_DECL(WinToastLib::winrt::IToastDismissedEventArgs, 0x3F89D935, 0xD9CB, 0x4538, 0xA0,
                0xF0, 0xFF, 0xE7, 0x65, 0x99, 0x38, 0xF8)
