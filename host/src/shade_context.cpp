/*
 * Supplies the fallback answers of a shading context, so that calls a concrete context does not
 * replace still give a defined result. Most bodies return a neutral constant, such as null, black,
 * zero or a scale of one. A few derive their answer from the context's own Normal, V, DP, VectorTo
 * and VectorFrom, and so follow whatever those return. The output record is the only state written
 * here, by the constructor and by SetGBufferID.
 */
#include "host/shade_context.h"

// A negative nEle keeps the element array at its present size and only blackens it; zero empties
// it.
void ShadeOutput::Reset(int nEle) {
  flags = 0;
  c = Color(0.0f, 0.0f, 0.0f);
  t = Color(0.0f, 0.0f, 0.0f);
  ior = 1.0f;
  gbufId = 0;
  // Resizing comes before the loop, so kept and newly added entries alike end at zero.
  if (nEle >= 0) elementVals.resize(static_cast<std::size_t>(nEle));
  for (AColor& v : elementVals) v = AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

ShadeContext::ShadeContext() { out.Reset(); }
ShadeContext::~ShadeContext() = default;

BaseInterface* ShadeContext::GetInterface(Interface_ID) { return nullptr; }
Class_ID ShadeContext::ClassID() { return Class_ID(0, 0); }
int ShadeContext::Antialias() { return 0; }
int ShadeContext::NodeID() { return -1; }
INode* ShadeContext::Node() { return nullptr; }
Object* ShadeContext::GetEvalObject() { return nullptr; }
Point3 ShadeContext::BarycentricCoords() { return Point3(0.0f, 0.0f, 0.0f); }
void ShadeContext::SetNormal(Point3) {}
// This gives the current normal, so a context that lets SetNormal change it has to keep and return
// the earlier one itself.
Point3 ShadeContext::OrigNormal() { return Normal(); }
float ShadeContext::Curve() { return 0.0f; }
Point3 ShadeContext::OrigView() { return V(); }
void ShadeContext::SetIOR(float) {}
float ShadeContext::GetIOR() { return 1.0f; }
void ShadeContext::DP(Point3&, Point3&) {}
Point2 ShadeContext::SurfacePtScreen() { return Point2(0.0f, 0.0f); }
int ShadeContext::BumpBasisVectors(Point3*, int, int) { return 0; }
BOOL ShadeContext::IsSuperSampleOn() { return FALSE; }
BOOL ShadeContext::IsTextureSuperSampleOn() { return FALSE; }
int ShadeContext::GetNSuperSample() { return 0; }
float ShadeContext::GetSampleSizeScale() { return 1.0f; }
Point3 ShadeContext::UVWNormal(int) { return Point3(0.0f, 0.0f, 1.0f); }
// The length of the DP vector: (3, 4, 0) gives 5.
float ShadeContext::RayDiam() { return DP().Length(); }
float ShadeContext::RayConeAngle() { return 0.0f; }
// The stand-in renders no environment: every direction sees black.
AColor ShadeContext::EvalEnvironMap(Texmap*, Point3) { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
float ShadeContext::CamNearRange() { return 0.0f; }
float ShadeContext::CamFarRange() { return 0.0f; }

// The frame change of VectorTo with the vector's length kept.
static Point3 keepLength(const Point3& mapped, const Point3& p) {
  const float l = mapped.Length();
  return l > 0.0f ? mapped * (p.Length() / l) : mapped;
}
Point3 ShadeContext::VectorToNoScale(const Point3& p, RefFrame ito) { return keepLength(VectorTo(p, ito), p); }
Point3 ShadeContext::VectorFromNoScale(const Point3& p, RefFrame ifrom) {
  return keepLength(VectorFrom(p, ifrom), p);
}

void ShadeContext::SetGBufferID(int gbid) { out.gbufId = gbid; }
FILE* ShadeContext::DebugFile() { return nullptr; }
AColor ShadeContext::EvalGlobalEnvironMap(Point3) { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
// Lookups miss and PutCache drops its value, so a caller that asks the cache first must evaluate
// the map itself.
BOOL ShadeContext::GetCache(Texmap*, AColor&) { return FALSE; }
BOOL ShadeContext::GetCache(Texmap*, float&) { return FALSE; }
BOOL ShadeContext::GetCache(Texmap*, Point3&) { return FALSE; }
void ShadeContext::PutCache(Texmap*, const AColor&) {}
void ShadeContext::PutCache(Texmap*, const float) {}
void ShadeContext::PutCache(Texmap*, const Point3&) {}
void ShadeContext::TossCache(Texmap*) {}
INT_PTR ShadeContext::Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) { return 0; }
int ShadeContext::NRenderElements() { return 0; }
IRenderElement* ShadeContext::GetRenderElement(int) { return nullptr; }
// The stand-in has no lights of its own to sum: diffuse light is black.
Color ShadeContext::DiffuseIllum() { return Color(0.0f, 0.0f, 0.0f); }
