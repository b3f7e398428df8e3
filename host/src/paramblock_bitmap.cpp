// Bitmap parameters: a file name in the block, a PBBitmap for it on demand.
#include <string>

#include "host/bitmap.h"
#include "host/paramblock.h"

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, PBBitmap*& out, Interval& iv, int tab) {
  out = nullptr;
  const int pi = IDtoIndex(id);
  if (pi < 0 || fp_base_type(GetParameterType(id)) != TYPE_BITMAP) return FALSE;
  const MCHAR* name = nullptr;
  if (!GetValue(id, t, name, iv, tab)) return FALSE;
  const std::wstring file = name ? name : L"";
  // bitmaps_ keeps one slot per parameter and table index and owns what out points to.
  auto& slot = bitmaps_[{pi, tab}];
  if (file.empty()) {
    slot.reset();
    return TRUE;
  }
  // An unchanged name returns the same PBBitmap again; a new name replaces it, so callers should
  // not keep the pointer across a change of name.
  if (!slot || file != slot->bi.Name()) slot = std::make_shared<PBBitmap>(BitmapInfo(file.c_str()));
  out = slot.get();
  return TRUE;
}

// Only the file name is stored; null stores an empty name, which reads back as a null bitmap.
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, PBBitmap* v, int tab) {
  if (fp_base_type(GetParameterType(id)) != TYPE_BITMAP) return FALSE;
  return SetValue(id, t, v ? v->bi.Name() : L"", tab);
}

PBBitmap* IParamBlock2::GetBitmap(ParamID id, TimeValue t, int tab) {
  PBBitmap* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
