/*
 * Evaluates a host map at one point: evalMono builds a temporary TetSC around the point and time,
 * and the map reads both back through its overrides.
 */
#include "cluster/texture_sampling.h"

#include "host/texmap.h"
#include "lattice/texmap_holder.h"

namespace Quarvex::Shatter {

// The casts drop the fraction toward zero, so x = 0.7 and x = -0.7 both give screen column 0.
TetSC::TetSC(const Point3& p, TimeValue t)
    : uvw_(p), point_(p), screen_(static_cast<int>(p.x), static_cast<int>(p.y)), curTime_(t) {
  doMaps = TRUE;
  filterMaps = TRUE;
  shadow = FALSE;
  backFace = FALSE;
  mtlNum = 0;
  ambientLight = Color(0.0f, 0.0f, 0.0f);
  nLights = 0;
  rayLevel = 0;
  atmosSkipLight = nullptr;
  globContext = nullptr;
  out.Reset();
}

TetSC::~TetSC() = default;

Box3 TetSC::ObjectBox() { return Box3(Point3(0.0f, 0.0f, 0.0f), Point3(boxSize_, boxSize_, boxSize_)); }

Point3 TetSC::PObjRelBox() {
  const Point3 p = PObj();
  const Box3 b = ObjectBox();
  Point3 r;
  // Rescales each axis so the box spans [-1, 1]: with the unit box, 0.25 becomes 2 * 0.25 - 1 =
  // -0.5, and points outside it exceed that range.
  for (int a = 0; a < 3; ++a) r[a] = 2.0f * (p[a] - b.pmin[a]) / (b.pmax[a] - b.pmin[a]) - 1.0f;
  return r;
}

void TetSC::ScreenUV(Point2& uv, Point2& duv) {
  uv = Point2(uvw_.x, uvw_.y);
  duv = Point2(duvw_.x, duvw_.y);
}

void TetSC::DPdUVW(Point3 dP[3], int) {
  for (int i = 0; i < 3; ++i) dP[i] = Point3(0.0f, 0.0f, 0.0f);
}

// Defined with the context it builds: the holder itself lives below the
// clustering layer and knows nothing of shading.
float TexmapHolder::evalMono(TimeValue t, const Point3& p) const {
  TetSC sc(p, t);
  return map->EvalMono(sc);
}

}  // namespace Quarvex::Shatter
