/*
 * Implements both ends of an OLE drag. On the target side, DragEnter picks the first registered
 * format the data object can supply, DragOver turns key state into an effect, and Drop fetches the
 * data and passes it to OnDrop; DragLeave and Drop clear the choice. On the source side, SetData
 * fills paired lists of formats and media, GetData copies from them, and the drop source decides
 * when the drag ends. The source-side COM objects start with a count of zero, so whoever creates
 * one takes the first reference. Shell helpers draw the drag image on both sides, and without them
 * target handling still works.
 */
#include "tesva/utils/drag_drop.h"

#include <new>

namespace Tesva {
namespace {
// One COM class is created through two interfaces: the drop target asks for the target interface,
// CDragSourceHelper for the source one.
const CLSID kCLSID_DragDropHelper = {0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const IID kIID_IDropTargetHelper = {0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const IID kIID_IDragSourceHelper = {0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
}  // namespace

CIDropTarget::CIDropTarget()
    : m_hTargetWnd(nullptr), m_lRefCount(0), m_bAllowDrop(false), m_pDropTargetHelper(nullptr), m_pSupportedFrmt(nullptr) {
  // COM must already be initialised on this thread for creation to succeed. Failure is tolerated:
  // the pointer stays null, the drag handlers skip their helper calls, and only the drag image is
  // lost.
  if (FAILED(::CoCreateInstance(kCLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, kIID_IDropTargetHelper,
                                reinterpret_cast<void**>(&m_pDropTargetHelper)))) {
    m_pDropTargetHelper = nullptr;
  }
}

CIDropTarget::~CIDropTarget() {
  if (m_pDropTargetHelper != nullptr) m_pDropTargetHelper->Release();
}

HRESULT STDMETHODCALLTYPE CIDropTarget::QueryInterface(REFIID riid, void** ppvObject) {
  *ppvObject = nullptr;
  // The cast picks the interface pointer to hand out, and IUnknown gets the same pointer as
  // IDropTarget, which keeps the identity COM expects.
  if (IID_IUnknown == riid || IID_IDropTarget == riid) *ppvObject = static_cast<IDropTarget*>(this);
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE CIDropTarget::AddRef() { return ++m_lRefCount; }
// The owner keeps the target alive: the count never deletes it.
ULONG STDMETHODCALLTYPE CIDropTarget::Release() { return --m_lRefCount; }

// Maps modifier keys to one effect out of the mask the source allows. A modifier is a firm request
// with no fallback: Ctrl with only MOVE allowed gives NONE. Without modifiers the order is copy,
// move, link, so COPY|MOVE (1|2 = 3) gives COPY.
DWORD CIDropTarget::ComputeEffect(bool allowDrop, DWORD grfKeyState, DWORD dwAllowed) {
  if (!allowDrop) return DROPEFFECT_NONE;
  bool ctrl = (grfKeyState & MK_CONTROL) != 0;
  bool shift = (grfKeyState & MK_SHIFT) != 0;
  // Ctrl+Shift has to be tested before the single keys, otherwise the Ctrl branch would take it
  // and a link could not be requested.
  if (ctrl && shift) return (dwAllowed & DROPEFFECT_LINK) ? DROPEFFECT_LINK : DROPEFFECT_NONE;
  if (ctrl) return (dwAllowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (shift) return (dwAllowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  if (dwAllowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  if (dwAllowed & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
  if (dwAllowed & DROPEFFECT_LINK) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

// Decides once per drag whether the data is acceptable; DragOver and Drop rely on the result. On
// entry *pdwEffect holds the effects the source allows, on return the single one chosen.
HRESULT STDMETHODCALLTYPE CIDropTarget::DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
  if (pDataObj == nullptr) return E_INVALIDARG;
  if (m_pDropTargetHelper) {
    // OLE passes a POINTL by value, while the shell helper takes a pointer to a POINT, hence the
    // copy.
    POINT p{pt.x, pt.y};
    m_pDropTargetHelper->DragEnter(m_hTargetWnd, pDataObj, &p, *pdwEffect);
  }
  m_pSupportedFrmt = nullptr;
  // Registration order is the order of preference, since the search stops at the first format the
  // source offers. The loop variable must be a reference: its address is kept after the loop, and
  // the address of a copy would dangle.
  for (FORMATETC& f : m_formatetc) {
    if (pDataObj->QueryGetData(&f) == S_OK) {
      m_pSupportedFrmt = &f;
      break;
    }
  }
  m_bAllowDrop = m_pSupportedFrmt != nullptr;
  *pdwEffect = ComputeEffect(m_bAllowDrop, grfKeyState, *pdwEffect);
  return S_OK;
}

// No data object arrives here, so the answer from DragEnter is reused. The effect is computed
// again on each call because the user may press or release Ctrl or Shift during the drag.
HRESULT STDMETHODCALLTYPE CIDropTarget::DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
  if (m_pDropTargetHelper) {
    POINT p{pt.x, pt.y};
    m_pDropTargetHelper->DragOver(&p, *pdwEffect);
  }
  *pdwEffect = ComputeEffect(m_bAllowDrop, grfKeyState, *pdwEffect);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CIDropTarget::DragLeave() {
  if (m_pDropTargetHelper) m_pDropTargetHelper->DragLeave();
  // Forget the match, so that nothing from this drag carries over after the cursor has left the
  // window.
  m_bAllowDrop = false;
  m_pSupportedFrmt = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CIDropTarget::Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
  if (pDataObj == nullptr) return E_INVALIDARG;
  if (m_pDropTargetHelper) {
    POINT p{pt.x, pt.y};
    m_pDropTargetHelper->Drop(pDataObj, &p, *pdwEffect);
  }
  *pdwEffect = ComputeEffect(m_bAllowDrop, grfKeyState, *pdwEffect);
  // The effect can be NONE even when a format matched, for example with Shift held over a source
  // that allows only COPY. In that case the data is not fetched and OnDrop is not called.
  if (*pdwEffect != DROPEFFECT_NONE && m_bAllowDrop && m_pSupportedFrmt != nullptr) {
    STGMEDIUM medium{};
    if (pDataObj->GetData(m_pSupportedFrmt, &medium) == S_OK) {
      // One rule for the medium: OnDrop answering true hands it back and it
      // is released here; false means OnDrop kept it.
      if (OnDrop(m_pSupportedFrmt, medium, pdwEffect)) ::ReleaseStgMedium(&medium);
    }
  }
  // The drag ends here without a DragLeave, so the same state is cleared whether or not OnDrop
  // ran.
  m_bAllowDrop = false;
  *pdwEffect = DROPEFFECT_NONE;
  m_pSupportedFrmt = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CIDropSource::QueryInterface(REFIID riid, void** ppvObject) {
  *ppvObject = nullptr;
  if (IID_IUnknown == riid || IID_IDropSource == riid) *ppvObject = static_cast<IDropSource*>(this);
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG STDMETHODCALLTYPE CIDropSource::AddRef() { return static_cast<ULONG>(++m_cRefCount); }
ULONG STDMETHODCALLTYPE CIDropSource::Release() {
  // The new count is kept in a local because the member no longer exists once the object has
  // deleted itself.
  long n = --m_cRefCount;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}
// OLE calls this repeatedly during the drag. Escape is checked first, so it cancels even when the
// buttons come up at the same moment. The drop happens once both buttons are up; with the left
// still held and the right released, the drag goes on.
HRESULT STDMETHODCALLTYPE CIDropSource::QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) {
  if (fEscapePressed) return DRAGDROP_S_CANCEL;
  if (!(grfKeyState & (MK_LBUTTON | MK_RBUTTON))) {
    m_bDropped = true;
    return DRAGDROP_S_DROP;
  }
  return S_OK;
}
// Leaves the cursor to OLE, which shows its standard one for the current effect.
HRESULT STDMETHODCALLTYPE CIDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

CIDataObject::CIDataObject(CIDropSource* pDropSource) : m_pDropSource(pDropSource), m_cRefCount(0) {}

// Releases what each stored medium holds, then the heap-allocated structure itself;
// ReleaseStgMedium does only the first part.
CIDataObject::~CIDataObject() {
  for (size_t i = 0; i < m_StgMedium.size(); ++i) {
    ::ReleaseStgMedium(m_StgMedium[i]);
    delete m_StgMedium[i];
  }
  for (FORMATETC* f : m_ArrFormatEtc) delete f;
}

HRESULT STDMETHODCALLTYPE CIDataObject::QueryInterface(REFIID riid, void** ppvObject) {
  *ppvObject = nullptr;
  if (IID_IUnknown == riid || IID_IDataObject == riid) *ppvObject = static_cast<IDataObject*>(this);
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG STDMETHODCALLTYPE CIDataObject::AddRef() { return static_cast<ULONG>(++m_cRefCount); }
ULONG STDMETHODCALLTYPE CIDataObject::Release() {
  long n = --m_cRefCount;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// Fills pMedDest with something its holder can release separately from the source. Handle-like
// media are duplicated according to the clipboard format, while streams and storages are shared by
// adding a reference. SetData uses it to take data in, GetData to hand data out.
void CIDataObject::CopyMedium(STGMEDIUM* pMedDest, STGMEDIUM* pMedSrc, FORMATETC* pFmtSrc) {
  switch (pMedSrc->tymed) {
    case TYMED_HGLOBAL:
      pMedDest->hGlobal = static_cast<HGLOBAL>(::OleDuplicateData(pMedSrc->hGlobal, pFmtSrc->cfFormat, 0));
      break;
    case TYMED_GDI:
      pMedDest->hBitmap = static_cast<HBITMAP>(::OleDuplicateData(pMedSrc->hBitmap, pFmtSrc->cfFormat, 0));
      break;
    case TYMED_MFPICT:
      pMedDest->hMetaFilePict = static_cast<HMETAFILEPICT>(::OleDuplicateData(pMedSrc->hMetaFilePict, pFmtSrc->cfFormat, 0));
      break;
    case TYMED_ENHMF:
      pMedDest->hEnhMetaFile = static_cast<HENHMETAFILE>(::OleDuplicateData(pMedSrc->hEnhMetaFile, pFmtSrc->cfFormat, 0));
      break;
    case TYMED_FILE:
      pMedDest->lpszFileName = static_cast<LPOLESTR>(::OleDuplicateData(pMedSrc->lpszFileName, pFmtSrc->cfFormat, 0));
      break;
    case TYMED_ISTREAM:
      pMedDest->pstm = pMedSrc->pstm;
      // A shared stream is one object, so both holders also share its seek position; the extra
      // reference balances the later release of the copy.
      if (pMedSrc->pstm) pMedSrc->pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      pMedDest->pstg = pMedSrc->pstg;
      if (pMedSrc->pstg) pMedSrc->pstg->AddRef();
      break;
    default:
      break;
  }
  // The type tag must accompany the handle, because ReleaseStgMedium uses it to choose how to free
  // the union.
  pMedDest->tymed = pMedSrc->tymed;
  pMedDest->pUnkForRelease = nullptr;
  if (pMedSrc->pUnkForRelease != nullptr) {
    pMedDest->pUnkForRelease = pMedSrc->pUnkForRelease;
    pMedSrc->pUnkForRelease->AddRef();
  }
}

// Hands out a copy of the first stored entry that matches, so the caller owns the result and the
// stored medium remains available for further calls.
HRESULT STDMETHODCALLTYPE CIDataObject::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) {
  if (pformatetcIn == nullptr || pmedium == nullptr) return E_INVALIDARG;
  // The handle members share a union, so this one assignment leaves a null handle behind if no
  // entry matches.
  pmedium->hGlobal = nullptr;
  for (size_t i = 0; i < m_ArrFormatEtc.size(); ++i) {
    FORMATETC* f = m_ArrFormatEtc[i];
    // tymed is a mask of acceptable media, so one common bit is enough: a request for
    // HGLOBAL|ISTREAM (1|4 = 5) matches a stored HGLOBAL (1). Aspect and clipboard format must be
    // equal.
    if ((pformatetcIn->tymed & f->tymed) && pformatetcIn->dwAspect == f->dwAspect && pformatetcIn->cfFormat == f->cfFormat) {
      CopyMedium(pmedium, m_StgMedium[i], f);
      return S_OK;
    }
  }
  return DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE CIDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

// Answers without copying any data. S_OK needs one entry that shares a medium type and has the
// same clipboard format; with nothing stored the answer is DV_E_TYMED.
HRESULT STDMETHODCALLTYPE CIDataObject::QueryGetData(FORMATETC* pformatetc) {
  if (pformatetc == nullptr) return E_INVALIDARG;
  if (!(DVASPECT_CONTENT & pformatetc->dwAspect)) return DV_E_DVASPECT;
  HRESULT hr = DV_E_TYMED;
  for (FORMATETC* f : m_ArrFormatEtc) {
    if (pformatetc->tymed & f->tymed) {
      if (pformatetc->cfFormat == f->cfFormat) return S_OK;
      hr = DV_E_CLIPFORMAT;
    } else {
      hr = DV_E_TYMED;
    }
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE CIDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pformatetcOut) {
  if (pformatetcOut == nullptr) return E_INVALIDARG;
  return DATA_S_SAMEFORMATETC;
}

// Appends a format and its medium under the same index. With fRelease true the object takes over
// the caller's medium and frees it in the destructor, so the caller must not release it after
// success. With false the caller keeps its own and a copy is stored.
HRESULT STDMETHODCALLTYPE CIDataObject::SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) {
  if (pformatetc == nullptr || pmedium == nullptr) return E_INVALIDARG;
  auto* fetc = new (std::nothrow) FORMATETC;
  auto* pStgMed = new (std::nothrow) STGMEDIUM;
  // Either allocation may have failed alone; deleting a null pointer is harmless, so both are
  // passed to delete. Nothing has been stored yet, so the lists still match.
  if (fetc == nullptr || pStgMed == nullptr) {
    delete fetc;
    delete pStgMed;
    return E_OUTOFMEMORY;
  }
  *fetc = *pformatetc;
  *pStgMed = STGMEDIUM{};
  m_ArrFormatEtc.push_back(fetc);
  // A plain structure copy moves the handle over without duplicating it, which is what transfers
  // ownership.
  if (fRelease) *pStgMed = *pmedium;
  else CopyMedium(pStgMed, pmedium, pformatetc);
  m_StgMedium.push_back(pStgMed);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CIDataObject::EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) {
  if (ppenumFormatEtc == nullptr) return E_POINTER;
  *ppenumFormatEtc = nullptr;
  // Only the formats that can be read are listed; enumerating those that can be set is not
  // supported.
  if (dwDirection != DATADIR_GET) return E_NOTIMPL;
  auto* e = new (std::nothrow) CEnumFormatEtc(m_ArrFormatEtc);
  if (e == nullptr) return E_OUTOFMEMORY;
  // The enumerator starts with a count of zero, so this reference is the one the caller receives
  // and must release.
  e->AddRef();
  *ppenumFormatEtc = e;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CIDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT STDMETHODCALLTYPE CIDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CIDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

CEnumFormatEtc::CEnumFormatEtc(const std::vector<FORMATETC>& formats) : m_cRefCount(0), m_pFmtEtc(formats), m_iCur(0) {}
// Copies the structures out of the pointers, so the enumerator remains usable if the data object
// gains formats or is destroyed.
CEnumFormatEtc::CEnumFormatEtc(const std::vector<FORMATETC*>& formats) : m_cRefCount(0), m_iCur(0) {
  for (FORMATETC* f : formats) m_pFmtEtc.push_back(*f);
}

HRESULT STDMETHODCALLTYPE CEnumFormatEtc::QueryInterface(REFIID riid, void** ppvObject) {
  *ppvObject = nullptr;
  if (IID_IUnknown == riid || IID_IEnumFORMATETC == riid) *ppvObject = static_cast<IEnumFORMATETC*>(this);
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG STDMETHODCALLTYPE CEnumFormatEtc::AddRef() { return ++m_cRefCount; }
ULONG STDMETHODCALLTYPE CEnumFormatEtc::Release() {
  ULONG n = --m_cRefCount;
  if (n == 0) delete this;
  return n;
}

// Copies up to celt formats and advances the position. With three left and celt 5 it writes three,
// leaves cReturn at 2, reports 3 fetched and returns S_FALSE; S_OK means the full number was
// delivered.
HRESULT STDMETHODCALLTYPE CEnumFormatEtc::Next(ULONG celt, LPFORMATETC lpFormatEtc, ULONG* pceltFetched) {
  if (pceltFetched != nullptr) *pceltFetched = 0;
  ULONG cReturn = celt;
  if (celt == 0 || lpFormatEtc == nullptr || m_iCur >= m_pFmtEtc.size()) return S_FALSE;
  // Without a counter the caller could not learn of a short result, so a null pceltFetched is
  // accepted only when one item is requested.
  if (pceltFetched == nullptr && celt != 1) return S_FALSE;
  while (m_iCur < m_pFmtEtc.size() && cReturn > 0) {
    *lpFormatEtc++ = m_pFmtEtc[m_iCur++];
    --cReturn;
  }
  if (pceltFetched != nullptr) *pceltFetched = celt - cReturn;
  return cReturn == 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumFormatEtc::Skip(ULONG celt) {
  if (m_iCur + static_cast<size_t>(celt) >= m_pFmtEtc.size()) return S_FALSE;
  m_iCur += celt;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumFormatEtc::Reset() {
  m_iCur = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumFormatEtc::Clone(IEnumFORMATETC** ppCloneEnumFormatEtc) {
  if (ppCloneEnumFormatEtc == nullptr) return E_POINTER;
  auto* clone = new (std::nothrow) CEnumFormatEtc(m_pFmtEtc);
  if (clone == nullptr) return E_OUTOFMEMORY;
  clone->AddRef();
  // The constructor starts at zero, so the position is carried over by hand. The clone then
  // advances independently over its own copy of the list.
  clone->m_iCur = m_iCur;
  *ppCloneEnumFormatEtc = clone;
  return S_OK;
}

CDragSourceHelper::CDragSourceHelper() : pDragSourceHelper(nullptr) {
  // As on the target side, failure leaves a null pointer, and InitializeFromBitmap then reports
  // E_FAIL.
  if (FAILED(::CoCreateInstance(kCLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, kIID_IDragSourceHelper,
                                reinterpret_cast<void**>(&pDragSourceHelper)))) {
    pDragSourceHelper = nullptr;
  }
}

CDragSourceHelper::~CDragSourceHelper() {
  if (pDragSourceHelper != nullptr) pDragSourceHelper->Release();
}

// Attaches a drag image to the data object. The shell helper keeps its image data there through
// SetData, so pDataObject has to accept formats it did not define itself.
HRESULT CDragSourceHelper::InitializeFromBitmap(HBITMAP hBitmap, POINT& pt, RECT& rc, IDataObject* pDataObject,
                                                COLORREF crColorKey) {
  if (pDragSourceHelper == nullptr) return E_FAIL;
  SHDRAGIMAGE di{};
  BITMAP bm{};
  ::GetObjectW(hBitmap, sizeof(bm), &bm);
  di.sizeDragImage.cx = bm.bmWidth;
  di.sizeDragImage.cy = bm.bmHeight;
  di.hbmpDragImage = hBitmap;
  di.crColorKey = crColorKey;
  // The offset is the cursor position inside the image, so pt and rc must use the same
  // coordinates. With pt (110, 60) and rc starting at (100, 50) the image is held at (10, 10).
  di.ptOffset.x = pt.x - rc.left;
  di.ptOffset.y = pt.y - rc.top;
  return pDragSourceHelper->InitializeFromBitmap(&di, pDataObject);
}

}  // namespace Tesva
