/*
 * Declares the COM objects for the two ends of a drag, plus a wrapper for the shell's drag image.
 * A target is used by deriving from CIDropTarget, registering formats and the window, and
 * implementing OnDrop, which is reached only after a format has matched. For a drag going out,
 * CIDataObject holds the data and creates CEnumFormatEtc objects to list its formats, while
 * CIDropSource answers OLE's questions about continuing. These three delete themselves when their
 * count returns to zero, whereas a CIDropTarget belongs to its owner.
 */
#pragma once
// OLE drag-and-drop objects: every paint manager is the drop target of its
// window; the data object, drop source and format enumerator serve a drag
// that the framework starts.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <vector>

namespace Tesva {

class CIDropTarget : public IDropTarget {
 public:
  CIDropTarget();
  virtual ~CIDropTarget();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

  // Called with the dropped medium. Returning true hands the medium back to
  // the drop target, which releases it; returning false means the callee
  // kept it and releases it itself.
  virtual bool OnDrop(FORMATETC* pFmtEtc, STGMEDIUM& medium, DWORD* pdwEffect) = 0;

  // Register formats in order of preference and before a drag enters: m_pSupportedFrmt points into
  // this vector, and adding an element may move the others.
  void AddSuportedFormat(FORMATETC& ftetc) { m_formatetc.push_back(ftetc); }
  // Set this before the first drag enters, since DragEnter gives the window to the shell helper.
  void SetTargetWnd(HWND hWnd) { m_hTargetWnd = hWnd; }
  // True from a DragEnter that found a format until DragLeave or Drop. It ignores the modifier
  // keys, so the effect may still be NONE.
  bool IsAllowDrop() const { return m_bAllowDrop; }

  // The effect for the key state and the effects the source allows.
  static DWORD ComputeEffect(bool allowDrop, DWORD grfKeyState, DWORD dwAllowed);

 protected:
  HWND m_hTargetWnd;

 private:
  ULONG m_lRefCount;
  bool m_bAllowDrop;
  IDropTargetHelper* m_pDropTargetHelper;
  std::vector<FORMATETC> m_formatetc;
  // Points at an element of m_formatetc and is not owned; null outside a drag or when no format
  // matched.
  FORMATETC* m_pSupportedFrmt;
};

class CIDropSource : public IDropSource {
 public:
  CIDropSource() : m_cRefCount(0), m_bDropped(false) {}
  virtual ~CIDropSource() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD dwEffect) override;
  // Set when the buttons are released without Escape, and not reset afterwards, so use a new
  // source for each drag. It does not tell whether the target accepted the data.
  bool IsDropped() const { return m_bDropped; }

 private:
  // Starts at zero, so take a reference right after creation; otherwise a passing AddRef and
  // Release pair would delete the object.
  long m_cRefCount;
  bool m_bDropped;
};

class CIDataObject : public IDataObject {
 public:
  explicit CIDataObject(CIDropSource* pDropSource);
  virtual ~CIDataObject();
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override;

 private:
  void CopyMedium(STGMEDIUM* pMedDest, STGMEDIUM* pMedSrc, FORMATETC* pFmtSrc);

  CIDropSource* m_pDropSource;
  long m_cRefCount;
  // Runs parallel to m_StgMedium: entry i describes medium i. Both vectors own their elements and
  // must grow together.
  std::vector<FORMATETC*> m_ArrFormatEtc;
  std::vector<STGMEDIUM*> m_StgMedium;
};

class CEnumFormatEtc : public IEnumFORMATETC {
 public:
  explicit CEnumFormatEtc(const std::vector<FORMATETC>& formats);
  explicit CEnumFormatEtc(const std::vector<FORMATETC*>& formats);
  virtual ~CEnumFormatEtc() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, LPFORMATETC lpFormatEtc, ULONG* pceltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppCloneEnumFormatEtc) override;
  // The index of the next format that Next would return, counted from zero.
  ULONG GetCurrent() const { return m_iCur; }

 private:
  ULONG m_cRefCount;
  // Held by value, so clones and the data object can change or go away without affecting this
  // enumerator.
  std::vector<FORMATETC> m_pFmtEtc;
  ULONG m_iCur;
};

class CDragSourceHelper {
 public:
  CDragSourceHelper();
  virtual ~CDragSourceHelper();
  HRESULT InitializeFromBitmap(HBITMAP hBitmap, POINT& pt, RECT& rc, IDataObject* pDataObject, COLORREF crColorKey);

 private:
  // Owned reference, released in the destructor; null when the shell helper could not be created.
  IDragSourceHelper* pDragSourceHelper;
};

}  // namespace Tesva
