#pragma once
// The shading context through which the host asks a material or a texture map
// for its value at one point of a render. The base class answers every query
// with the host's default; a context replaces the queries it can answer.
#include <cstdio>
#include <vector>

#include "host/box3.h"
#include "host/class_id.h"
#include "host/color.h"
#include "host/geom.h"
#include "host/ids.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "host/win.h"

class INode;
class Object;
class LightDesc;
class RenderGlobalContext;
class Texmap;
class IRenderElement;
class BaseInterface;

// The results a shading call leaves behind.
class ShadeOutput {
 public:
  ULONG flags = 0;
  Color c;        // shaded colour
  Color t;        // transparency
  float ior = 1.0f;
  int gbufId = 0;
  std::vector<AColor> elementVals;  // values of the render elements

  // Back to the state before shading: flags 0, black colour and transparency,
  // index of refraction 1, G-buffer id 0; nEle >= 0 also resizes the element
  // values, which are cleared either way.
  void Reset(int nEle = -1);
};

// Coordinate frames of PointTo and the others.
enum RefFrame { REF_CAMERA = 0, REF_WORLD, REF_OBJECT };

class ShadeContext {
 public:
  ShadeContext();
  virtual ~ShadeContext();

  int mode = 0;
  BOOL doMaps = TRUE;
  BOOL filterMaps = TRUE;
  BOOL shadow = FALSE;
  BOOL backFace = FALSE;
  int mtlNum = 0;
  Color ambientLight;
  int nLights = 0;
  int rayLevel = 0;
  int xshadeID = 0;
  LightDesc* atmosSkipLight = nullptr;
  RenderGlobalContext* globContext = nullptr;
  ShadeOutput out;

  void ResetOutput(int nEle = -1) { out.Reset(nEle); }

  virtual BaseInterface* GetInterface(Interface_ID id);
  virtual Class_ID ClassID();
  virtual BOOL InMtlEditor() = 0;
  virtual int Antialias();
  virtual int ProjType() = 0;
  virtual LightDesc* Light(int n) = 0;
  virtual TimeValue CurTime() = 0;
  virtual int NodeID();
  virtual INode* Node();
  virtual Object* GetEvalObject();
  virtual Point3 BarycentricCoords();
  virtual int FaceNumber() = 0;
  virtual Point3 Normal() = 0;
  virtual void SetNormal(Point3 p);
  virtual Point3 OrigNormal();
  virtual Point3 GNormal() = 0;
  virtual float Curve();
  virtual Point3 V() = 0;
  virtual void SetView(Point3 p) = 0;
  virtual Point3 OrigView();
  virtual Point3 ReflectVector() = 0;
  virtual Point3 RefractVector(float ior) = 0;
  virtual void SetIOR(float ior);
  virtual float GetIOR();
  virtual Point3 CamPos() = 0;
  virtual Point3 P() = 0;
  virtual void DP(Point3& dpdx, Point3& dpdy);
  virtual Point3 DP() = 0;
  virtual Point3 PObj() = 0;
  virtual Point3 DPObj() = 0;
  virtual Box3 ObjectBox() = 0;
  virtual Point3 PObjRelBox() = 0;
  virtual Point3 DPObjRelBox() = 0;
  virtual void ScreenUV(Point2& uv, Point2& duv) = 0;
  virtual IPoint2 ScreenCoord() = 0;
  virtual Point2 SurfacePtScreen();
  virtual Point3 UVW(int channel = 0) = 0;
  virtual Point3 DUVW(int channel = 0) = 0;
  virtual void DPdUVW(Point3 dP[3], int channel = 0) = 0;
  virtual int BumpBasisVectors(Point3 dP[2], int axis, int channel = 0);
  virtual BOOL IsSuperSampleOn();
  virtual BOOL IsTextureSuperSampleOn();
  virtual int GetNSuperSample();
  virtual float GetSampleSizeScale();
  virtual Point3 UVWNormal(int channel = 0);
  virtual float RayDiam();
  virtual float RayConeAngle();
  virtual AColor EvalEnvironMap(Texmap* map, Point3 view);
  virtual void GetBGColor(Color& bgcol, Color& transp, BOOL fogBG = TRUE) = 0;
  virtual float CamNearRange();
  virtual float CamFarRange();
  virtual Point3 PointTo(const Point3& p, RefFrame ito) = 0;
  virtual Point3 PointFrom(const Point3& p, RefFrame ifrom) = 0;
  virtual Point3 VectorTo(const Point3& p, RefFrame ito) = 0;
  virtual Point3 VectorFrom(const Point3& p, RefFrame ifrom) = 0;
  virtual Point3 VectorToNoScale(const Point3& p, RefFrame ito);
  virtual Point3 VectorFromNoScale(const Point3& p, RefFrame ifrom);
  virtual Matrix3 MatrixTo(RefFrame ito) = 0;
  virtual Matrix3 MatrixFrom(RefFrame ifrom) = 0;
  virtual void SetGBufferID(int gbid);
  virtual FILE* DebugFile();
  virtual AColor EvalGlobalEnvironMap(Point3 dir);
  virtual BOOL GetCache(Texmap* map, AColor& c);
  virtual BOOL GetCache(Texmap* map, float& f);
  virtual BOOL GetCache(Texmap* map, Point3& p);
  virtual void PutCache(Texmap* map, const AColor& c);
  virtual void PutCache(Texmap* map, const float f);
  virtual void PutCache(Texmap* map, const Point3& p);
  virtual void TossCache(Texmap* map);
  virtual INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0);
  // Render elements come from the global render context; without one there are none.
  virtual int NRenderElements();
  virtual IRenderElement* GetRenderElement(int n);
  virtual Color DiffuseIllum();
};
