// The source stage: the image from the bitmap file or the rendered texture
// map, turned into the pixel grid.
#include "host/bitmap.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/texmap.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"

bool qvTrace_obj::LoadSourceBitmap(PBBitmap* bitmap, bool watch) {
  if (!bitmap) return false;
  // Always read the file afresh: it may have changed since it was last read.
  bitmap->Load();
  if (!bitmap->bm) return false;
  if (watch) bitmap->bm->SetNotify(this);
  grid.sourceInfo = std::make_unique<BitmapInfo>(bitmap->bi);
  return BuildPixelGrid(bitmap->bm, false);
}

bool qvTrace_obj::RenderSourceTexmap(Texmap* map, TimeValue t) {
  if (!map || !pblock2) return false;
  const int w = pblock2->GetInt(kTexmapWidth, t);
  const int h = pblock2->GetInt(kTexmapHeight, t);
  const float size = pblock2->GetFloat(kTexmapSize, t);
  grid.sourceInfo = std::make_unique<BitmapInfo>();
  grid.sourceInfo->SetWidth(w);
  grid.sourceInfo->SetHeight(h);
  grid.sourceInfo->SetType(BMM_TRUE_64);
  Bitmap* bm = TheManager->Create(grid.sourceInfo.get());
  if (bm) {
    GetCOREInterface()->RenderTexmap(map, bm, 2.0f * size, FALSE, FALSE, 0.0f, t, false);
    if (BuildPixelGrid(bm, false)) {
      TheManager->DelBitmap(bm);
      return true;
    }
  }
  grid.sourceInfo.reset();
  TheManager->DelBitmap(bm);
  return false;
}

bool qvTrace_obj::BuildPixelGrid(const Bitmap* image, bool noSource) {
  if (::BuildPixelGrid(grid, image, noSource, progress)) return true;
  ResetStageData();
  ResetStageMeshes();
  return false;
}
