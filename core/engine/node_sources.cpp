// Points that scene nodes give the point-cloud lattice: mesh vertices,
// particle positions and points spaced along splines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/node_holder.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/particles.h"
#include "host/shape.h"
#include "host/triobj.h"

namespace Quarvex::Shatter {
namespace {

constexpr float kEps = 1.1920929e-7f;

// count = n x percent / 100 with each product rounded to single precision.
int sampleCount(int n, float percent) {
  const float a = static_cast<float>(n) * std::clamp(percent, 0.0f, 100.0f);
  return static_cast<int>(a * 0.01f);
}

Object* currentObject(INode* node) {
  if (node == nullptr) return nullptr;
  return node->EvalWorldState(GetCOREInterface()->GetTime()).obj;
}

// A polyline as a Bezier curve of straight segments: handles a third of the
// way to each neighbour, so the curve runs through the points at even speed.
void appendPolyLine(const PolyLine& line, BezierShape& out) {
  Spline3D* s = out.NewSpline();
  const int n = line.NumPts();
  const bool closed = line.IsClosed() != FALSE;
  for (int i = 0; i < n; ++i) {
    const Point3 p = line.pts[static_cast<std::size_t>(i)].p;
    const bool hasPrev = closed || i > 0, hasNext = closed || i + 1 < n;
    const Point3 prev = hasPrev ? line.pts[static_cast<std::size_t>((i + n - 1) % n)].p : p;
    const Point3 next = hasNext ? line.pts[static_cast<std::size_t>((i + 1) % n)].p : p;
    s->AddKnot({p + (prev - p) / 3.0f, p, p + (next - p) / 3.0f});
  }
  s->SetClosed(closed);
}

// The shape's curves at t: its Bezier form, or its polylines converted.
void curvesOf(ShapeObject& shape, TimeValue t, BezierShape& out) {
  if (shape.CanMakeBezier()) {
    shape.MakeBezier(t, out);
    return;
  }
  PolyShape poly;
  shape.MakePolyShape(t, poly, PSHAPE_BUILTIN_STEPS, FALSE);
  for (const PolyLine& line : poly.lines) appendPolyLine(line, out);
}

}  // namespace

bool NodeHolder::addMeshVertices(TimeValue t, float percent, std::vector<Point3>& out) const {
  if (!isSet() || kind != kMesh) return false;
  Object* obj = currentObject(node);
  if (obj == nullptr) return false;
  // Poly and patch objects reach the points through their triangle mesh.
  if (!obj->CanConvertToType(Class_ID(9, 0))) return false;
  Object* converted = obj->ConvertToType(t, Class_ID(9, 0));
  auto* tri = dynamic_cast<TriObject*>(converted);
  if (tri == nullptr) return false;
  const Mesh& mesh = tri->GetMesh();
  const int n = mesh.getNumVerts();
  const int count = sampleCount(n, percent);
  if (count > 0) {
    const float e = static_cast<float>(n) / static_cast<float>(count);
    float s = 0.0f;
    for (int j = 0; j < count; ++j) {
      const int v = std::min(static_cast<int>(s), n - 1);
      out.push_back(mesh.getVert(v));
      s += e;
    }
  }
  if (converted != obj && !converted->IsObjectLocked()) converted->DeleteThis();
  return true;
}

bool NodeHolder::addParticles(TimeValue t, float percent, std::vector<Point3>& out) const {
  if (!isSet() || kind != kParticles) return false;
  Object* obj = currentObject(node);
  if (obj == nullptr || !obj->IsParticleSystem()) return false;
  auto* ps = dynamic_cast<SimpleParticle*>(obj);
  if (ps == nullptr) return false;
  ps->UpdateParticles(t, node);
  const int n = ps->NumParticles();
  const int count = sampleCount(n, percent);
  if (count == 0) return true;
  const float e = static_cast<float>(n) / static_cast<float>(count);
  float s = 0.0f;
  for (int j = 0; j < count; ++j) {
    const int i = std::min(static_cast<int>(s), n - 1);
    if (ps->ParticleAge(t, i) >= 0) out.push_back(ps->ParticlePosition(t, i));
    s += e;
  }
  return true;
}

bool NodeHolder::addSplinePoints(TimeValue t, float step, int limit, std::vector<Point3>& out) const {
  if (!(step > kEps) || kind != kShape || node == nullptr) return false;
  Object* obj = currentObject(node);
  auto* shapeObj = obj != nullptr && obj->IsShapeObject() ? dynamic_cast<ShapeObject*>(obj) : nullptr;
  if (shapeObj == nullptr) return false;
  std::vector<ShapeObject*> shapes;
  const int subs = shapeObj->NumberOfSubShapes(t);
  if (subs < 0) {
    shapes.push_back(shapeObj);
  } else {
    for (int i = 0; i < subs; ++i) {
      ShapeObject* s = shapeObj->GetSubShape(t, i);
      if (s != nullptr && s->IsShapeObject()) shapes.push_back(s);
    }
  }
  const Matrix3 tm = node->GetObjectTM(t);
  for (ShapeObject* s : shapes) {
    BezierShape bez;
    curvesOf(*s, t, bez);
    const int curves = bez.SplineCount();
    std::vector<float> lengths(static_cast<std::size_t>(curves));
    float sum = 0.0f;
    for (int i = 0; i < curves; ++i) sum += lengths[static_cast<std::size_t>(i)] = bez.LengthOfCurve(i);
    if (!(sum > kEps)) continue;
    // In double and bounded by the limit first: a tiny step must not overflow the count.
    const double want = std::floor(static_cast<double>(sum) / static_cast<double>(step));
    const int h = static_cast<int>(std::min(want, static_cast<double>(limit)));
    if (h <= 0) continue;
    std::vector<int> per(static_cast<std::size_t>(curves));
    int given = 0;
    for (int i = 0; i < curves; ++i) {
      per[static_cast<std::size_t>(i)] =
          static_cast<int>(std::floor(lengths[static_cast<std::size_t>(i)] / sum * static_cast<float>(h)));
      given += per[static_cast<std::size_t>(i)];
    }
    for (int i = 0; given < h; i = (i + 1) % curves, ++given) ++per[static_cast<std::size_t>(i)];
    for (int i = 0; i < curves; ++i) {
      const int m = per[static_cast<std::size_t>(i)];
      const bool closed = bez.CurveClosed(i) != FALSE;
      for (int k = 0; k < m; ++k) {
        // One point on an open curve sits at its start.
        const float u = closed ? static_cast<float>(k) / static_cast<float>(m)
                               : (m > 1 ? static_cast<float>(k) / static_cast<float>(m - 1) : 0.0f);
        out.push_back(tm.PointTransform(bez.InterpCurve3D(i, u, PARAM_NORMALIZED)));
      }
    }
  }
  return true;
}

}  // namespace Quarvex::Shatter
