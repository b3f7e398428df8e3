// Rendering a texture map into a bitmap: one shading call per pixel centre,
// through a context that knows only the point on the map's UV square.
#include <algorithm>
#include <cmath>
#include <vector>

#include "host/bitmap.h"
#include "host/interface.h"
#include "host/shade_context.h"
#include "host/texmap.h"

namespace {

// Presents a flat square facing +Z, viewed straight on. Only uvw_ changes between pixels; time,
// scale, depth and pixel size are fixed for the whole render.
class UVShadeContext : public ShadeContext {
 public:
  UVShadeContext(TimeValue t, float scale3d, float z, const Point3& duvw) : t_(t), scale_(scale3d), z_(z), duvw_(duvw) {}
  // Must be called before each evaluation, as every position query derives from this point.
  void At(const Point3& uvw) { uvw_ = uvw; }

  BOOL InMtlEditor() override { return FALSE; }
  int ProjType() override { return 0; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return t_; }
  int FaceNumber() override { return 0; }
  Point3 Normal() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 GNormal() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 V() override { return Point3(0.0f, 0.0f, -1.0f); }
  void SetView(Point3) override {}
  Point3 ReflectVector() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 RefractVector(float) override { return Point3(0.0f, 0.0f, -1.0f); }
  Point3 CamPos() override { return Point3(0.0f, 0.0f, 1.0f); }
  // 3D maps see the square centred at the origin, scale3d wide.
  Point3 P() override { return Point3((uvw_.x - 0.5f) * scale_, (uvw_.y - 0.5f) * scale_, z_); }
  // The pixel step grows with the square: at 100 pixels and a scale of 50, one step is 0.5 units.
  Point3 DP() override { return duvw_ * scale_; }
  Point3 PObj() override { return P(); }
  Point3 DPObj() override { return DP(); }
  Box3 ObjectBox() override {
    return Box3(Point3(-0.5f * scale_, -0.5f * scale_, z_), Point3(0.5f * scale_, 0.5f * scale_, z_));
  }
  // Maps 0..1 to -1..1, so u = 0.25 gives -0.5. The range is two wide, hence the doubled step
  // below.
  Point3 PObjRelBox() override { return Point3(uvw_.x * 2.0f - 1.0f, uvw_.y * 2.0f - 1.0f, 0.0f); }
  Point3 DPObjRelBox() override { return duvw_ * 2.0f; }
  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = Point2(uvw_.x, uvw_.y);
    duv = Point2(duvw_.x, duvw_.y);
  }
  IPoint2 ScreenCoord() override { return IPoint2(0, 0); }
  Point3 UVW(int) override { return uvw_; }
  Point3 DUVW(int) override { return duvw_; }
  void DPdUVW(Point3 dP[3], int) override {
    dP[0] = Point3(1.0f, 0.0f, 0.0f);
    dP[1] = Point3(0.0f, 1.0f, 0.0f);
    dP[2] = Point3(0.0f, 0.0f, 1.0f);
  }
  void GetBGColor(Color& bgcol, Color& transp, BOOL) override {
    bgcol = Color(0.0f, 0.0f, 0.0f);
    transp = Color(0.0f, 0.0f, 0.0f);
  }
  // All reference frames coincide here, so points and vectors pass unchanged and both matrices are
  // built as Matrix3(1).
  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
  Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }
  Matrix3 MatrixTo(RefFrame) override { return Matrix3(1); }
  Matrix3 MatrixFrom(RefFrame) override { return Matrix3(1); }

 private:
  TimeValue t_;
  float scale_;
  float z_;
  Point3 duvw_;
  Point3 uvw_;
};

std::uint16_t Channel(float c) {
  // NaN and infinity become 0 before the clamp, so an infinite channel turns black, not full. A
  // value of 0.5 is stored as 32768.
  const float v = std::clamp(std::isfinite(c) ? c : 0.0f, 0.0f, 1.0f);
  return static_cast<std::uint16_t>(std::lround(v * 65535.0f));
}

}  // namespace

// Does nothing without a map or bitmap. The unnamed arguments have no effect.
void Interface::RenderTexmap(Texmap* map, Bitmap* bm, float scale3d, BOOL, BOOL display, float z, TimeValue t,
                             bool) {
  if (!map || !bm) return;
  // Files are loaded once for time t, ahead of the first evaluation.
  map->LoadMapFiles(t);
  const int w = bm->Width(), h = bm->Height();
  UVShadeContext sc(t, scale3d, z, Point3(1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h), 0.0f));
  std::vector<BMM_Color_64> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Samples pixel centres, with V running up while rows run down: in a 4 by 4 bitmap, pixel
      // (0, 0) reads u = 0.125, v = 0.875.
      sc.At(Point3((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                   1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h), 0.0f));
      // One context serves all pixels, so output left by the previous one is reset first.
      sc.ResetOutput();
      const AColor c = map->EvalColor(sc);
      row[static_cast<std::size_t>(x)] = BMM_Color_64{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
    }
    // The row buffer is reused, so it must be written out before the next row fills it.
    bm->PutPixels(0, y, w, row.data());
  }
  if (display) bm->Display(L"RenderTexmap");
}
