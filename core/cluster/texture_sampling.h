// Sampling a host texture map at one point outside any render: a shading
// context that describes that point and nothing else. The point serves as the
// shaded point, the object-space point and the UVW coordinate of every
// channel, so a map that reads explicit UVW, object XYZ or world XYZ sees the
// same three numbers.
#pragma once

#include "host/shade_context.h"

namespace Quarvex::Shatter {

class TetSC : public ShadeContext {
public:
  TetSC(const Point3& p, TimeValue t);
  ~TetSC() override;

  BOOL InMtlEditor() override { return TRUE; }
  int ProjType() override { return 1; }  // parallel projection
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return curTime_; }
  int FaceNumber() override { return 0; }
  Point3 Normal() override { return normal_; }
  Point3 GNormal() override { return normal_; }
  Point3 V() override { return view_; }
  void SetView(Point3 p) override { view_ = p; }
  Point3 ReflectVector() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 RefractVector(float) override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 CamPos() override { return Point3(0.0f, 0.0f, 0.0f); }
  Point3 P() override { return point_; }
  Point3 DP() override { return dpoint_; }
  using ShadeContext::DP;
  Point3 PObj() override { return point_; }
  Point3 DPObj() override { return dpoint_; }
  Box3 ObjectBox() override;
  Point3 PObjRelBox() override;
  Point3 DPObjRelBox() override { return Point3(0.0f, 0.0f, 0.0f); }
  void ScreenUV(Point2& uv, Point2& duv) override;
  IPoint2 ScreenCoord() override { return screen_; }
  Point3 UVW(int) override { return uvw_; }
  Point3 DUVW(int) override { return duvw_; }
  void DPdUVW(Point3 dP[3], int) override;
  void GetBGColor(Color&, Color&, BOOL) override {}
  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
  Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }
  Matrix3 MatrixTo(RefFrame) override { return Matrix3(); }
  Matrix3 MatrixFrom(RefFrame) override { return Matrix3(); }

private:
  float boxSize_ = 1.0f;
  Point3 uvw_;
  Point3 duvw_{0.001f, 0.001f, 0.0f};
  Point3 normal_{0.0f, 0.0f, 1.0f};
  Point3 view_{0.0f, 0.0f, -1.0f};
  Point3 point_;
  Point3 dpoint_{0.001f, 0.001f, 0.001f};
  IPoint2 screen_;
  TimeValue curTime_;
};

}  // namespace Quarvex::Shatter
