/*
 * Exercises OLE drag and drop without a mouse: the tests call the drop target, the data object and
 * the format enumerator directly. One test checks the choice of effect alone. Another passes one
 * data object to two targets, which differ in the format they registered, and counts the drops
 * that reach OnDrop. The last follows the enumerator's index through refused and partial requests.
 */
#include "tesva/utils/drag_drop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tesva;

namespace {
FORMATETC Format(CLIPFORMAT cf, DWORD tymed = TYMED_HGLOBAL) { return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed}; }

// Counts the drops that get past the base class's format check.
struct Target : CIDropTarget {
  int drops = 0;
  bool OnDrop(FORMATETC*, STGMEDIUM&, DWORD*) override {
    ++drops;
    return true;
  }
};
}  // namespace

TEST(DragDrop, EffectFollowsKeysAndAllowedEffects) {
  struct Case {
    bool allow;
    DWORD keys;
    DWORD allowed;
    DWORD expected;
  } cases[] = {
      {false, 0, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {true, 0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
      {true, MK_CONTROL, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {true, MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {true, MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {true, MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK, DROPEFFECT_LINK},
  };
  // Ctrl asks for copy, Shift for move and both together for link. A requested effect that the
  // source does not allow gives none, not a substitute: Shift with only copy allowed yields
  // DROPEFFECT_NONE. Without keys, move|link yields move.
  for (const Case& c : cases) EXPECT_EQ(CIDropTarget::ComputeEffect(c.allow, c.keys, c.allowed), c.expected);
}

TEST(DragDrop, DropWithAnUnacceptedFormatNeverReachesOnDrop) {
  ::OleInitialize(nullptr);
  {
    // The inner block ends before OleUninitialize, so the targets are destroyed and the references
    // released while OLE is still initialized.
    auto* source = new CIDropSource;
    source->AddRef();
    auto* data = new CIDataObject(source);
    data->AddRef();
    FORMATETC text = Format(CF_UNICODETEXT);
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = ::GlobalAlloc(GMEM_MOVEABLE, 8);
    // TRUE passes ownership of the memory to the data object, so the test does not free it.
    ASSERT_EQ(data->SetData(&text, &medium, TRUE), S_OK);
    EXPECT_EQ(data->QueryGetData(&text), S_OK);
    FORMATETC bitmap = Format(CF_BITMAP);
    EXPECT_EQ(data->QueryGetData(&bitmap), DV_E_CLIPFORMAT);

    Target target;
    FORMATETC dib = Format(CF_DIB);
    target.AddSuportedFormat(dib);
    DWORD effect = DROPEFFECT_COPY;
    POINTL pt{0, 0};
    EXPECT_EQ(target.DragEnter(data, 0, pt, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    // The effect is both input and output: DragEnter left none in it, so it is set to copy again
    // before Drop.
    effect = DROPEFFECT_COPY;
    target.Drop(data, 0, pt, &effect);
    EXPECT_EQ(target.drops, 0);

    Target accepting;
    accepting.AddSuportedFormat(text);
    effect = DROPEFFECT_COPY;
    accepting.DragEnter(data, 0, pt, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    accepting.Drop(data, 0, pt, &effect);
    EXPECT_EQ(accepting.drops, 1);
    data->Release();
    source->Release();
  }
  ::OleUninitialize();
}

TEST(DragDrop, EnumeratorNextSkipAndClone) {
  std::vector<FORMATETC> formats = {Format(CF_TEXT), Format(CF_DIB), Format(CF_HDROP)};
  auto* e = new CEnumFormatEtc(formats);
  e->AddRef();
  FORMATETC out[3];
  EXPECT_EQ(e->Next(3, out, nullptr), S_FALSE);  // more than one without a count pointer
  EXPECT_EQ(e->GetCurrent(), 0u);
  EXPECT_EQ(e->Skip(3), S_FALSE);  // to exactly the end: refused, index kept
  EXPECT_EQ(e->GetCurrent(), 0u);
  EXPECT_EQ(e->Skip(1), S_OK);
  ULONG fetched = 0;
  // The index is 1 after the skip, so two of the three formats remain: both are delivered, and
  // S_FALSE reports the shortfall.
  EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(out[0].cfFormat, CF_DIB);
  IEnumFORMATETC* clone = nullptr;
  EXPECT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(clone->Next(1, out, nullptr), S_FALSE);  // the clone kept the end position
  clone->Release();
  e->Release();
}
