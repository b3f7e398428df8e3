#include "host/shape.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamples = 64;  // per segment, for lengths and arc-length parameters

Point3 bezier(const Point3& a, const Point3& b, const Point3& c, const Point3& d, float t) {
  const float s = 1.0f - t;
  return a * (s * s * s) + b * (3.0f * s * s * t) + c * (3.0f * s * t * t) + d * (t * t * t);
}

}  // namespace

void Spline3D::AddKnot(const SplineKnot& k) {
  knots_.push_back(k);
  measured_ = false;
}

void Spline3D::SetClosed(bool closed) {
  closed_ = closed;
  measured_ = false;
}

int Spline3D::Segments() const {
  const int n = KnotCount();
  if (n < 2) return 0;
  return closed_ ? n : n - 1;
}

Point3 Spline3D::InterpBezier3D(int seg, float t) const {
  const int n = KnotCount();
  if (n == 0) return Point3(0.0f, 0.0f, 0.0f);
  if (n == 1) return knots_[0].p;
  const SplineKnot& a = knots_[static_cast<std::size_t>(seg % n)];
  const SplineKnot& b = knots_[static_cast<std::size_t>((seg + 1) % n)];
  return bezier(a.p, a.out, b.in, b.p, std::clamp(t, 0.0f, 1.0f));
}

void Spline3D::measure() const {
  if (measured_) return;
  lengths_.assign(static_cast<std::size_t>(Segments()), std::vector<float>(kSamples, 0.0f));
  float total = 0.0f;
  for (int s = 0; s < Segments(); ++s) {
    Point3 prev = InterpBezier3D(s, 0.0f);
    for (int k = 1; k <= kSamples; ++k) {
      const Point3 p = InterpBezier3D(s, static_cast<float>(k) / kSamples);
      total += (p - prev).Length();
      lengths_[static_cast<std::size_t>(s)][static_cast<std::size_t>(k - 1)] = total;
      prev = p;
    }
  }
  measured_ = true;
}

float Spline3D::SplineLength() const {
  measure();
  if (lengths_.empty()) return 0.0f;
  return lengths_.back().back();
}

Point3 Spline3D::InterpCurve3D(float u, int ptype) const {
  const int segs = Segments();
  if (segs == 0) return KnotCount() ? knots_[0].p : Point3(0.0f, 0.0f, 0.0f);
  u = std::clamp(u, 0.0f, 1.0f);
  if (ptype != PARAM_NORMALIZED) {
    const float x = u * static_cast<float>(segs);
    const int s = std::min(static_cast<int>(x), segs - 1);
    return InterpBezier3D(s, x - static_cast<float>(s));
  }
  measure();
  const float total = lengths_.back().back();
  if (total <= 0.0f) return InterpBezier3D(0, 0.0f);
  const float target = u * total;
  float before = 0.0f;
  for (int s = 0; s < segs; ++s) {
    const std::vector<float>& l = lengths_[static_cast<std::size_t>(s)];
    if (target > l.back() && s < segs - 1) {
      before = l.back();
      continue;
    }
    float prev = before;
    for (int k = 0; k < kSamples; ++k) {
      if (target <= l[static_cast<std::size_t>(k)] || k == kSamples - 1) {
        const float span = l[static_cast<std::size_t>(k)] - prev;
        const float f = span > 0.0f ? (target - prev) / span : 0.0f;
        return InterpBezier3D(s, (static_cast<float>(k) + std::clamp(f, 0.0f, 1.0f)) / kSamples);
      }
      prev = l[static_cast<std::size_t>(k)];
    }
  }
  return InterpBezier3D(segs - 1, 1.0f);
}

Spline3D* BezierShape::NewSpline() {
  splines.emplace_back();
  return &splines.back();
}

BOOL BezierShape::CurveClosed(int curve) const {
  return splines[static_cast<std::size_t>(curve)].Closed() ? TRUE : FALSE;
}

float BezierShape::LengthOfCurve(int curve) const {
  return splines[static_cast<std::size_t>(curve)].SplineLength();
}

Point3 BezierShape::InterpCurve3D(int curve, float param, int ptype) const {
  return splines[static_cast<std::size_t>(curve)].InterpCurve3D(param, ptype);
}

SplineShape::SplineShape() = default;
SplineShape::~SplineShape() = default;

Class_ID SplineShape::ClassID() { return SPLINESHAPE_CLASS_ID; }
void SplineShape::GetClassName(MSTR& s, bool) const { s = MSTR(L"Editable Spline"); }
BOOL SplineShape::CanMakeBezier() { return TRUE; }
void SplineShape::MakeBezier(TimeValue, BezierShape& out) { out = shape; }

int SplineShape::NumPoints() {
  int n = 0;
  for (const Spline3D& s : shape.splines) n += s.KnotCount();
  return n;
}

Point3 SplineShape::GetPoint(int i) {
  for (const Spline3D& s : shape.splines) {
    if (i < s.KnotCount()) return s.GetKnot(i).p;
    i -= s.KnotCount();
  }
  return Point3(0.0f, 0.0f, 0.0f);
}

RefTargetHandle SplineShape::Clone(RemapDir& remap) {
  auto* copy = new SplineShape();
  copy->shape = shape;
  BaseClone(this, copy, remap);
  return copy;
}

PolyLine* PolyShape::NewLine() {
  lines.emplace_back();
  return &lines.back();
}

LinearShape::LinearShape() = default;
LinearShape::~LinearShape() = default;

Class_ID LinearShape::ClassID() { return LINEARSHAPE_CLASS_ID; }
void LinearShape::GetClassName(MSTR& s, bool) const { s = MSTR(L"Linear Shape"); }
void LinearShape::MakePolyShape(TimeValue, PolyShape& out, int, BOOL) { out = shape; }

int LinearShape::NumPoints() {
  int n = 0;
  for (const PolyLine& l : shape.lines) n += l.NumPts();
  return n;
}

Point3 LinearShape::GetPoint(int i) {
  for (const PolyLine& l : shape.lines) {
    if (i < l.NumPts()) return l.pts[static_cast<std::size_t>(i)].p;
    i -= l.NumPts();
  }
  return Point3(0.0f, 0.0f, 0.0f);
}

RefTargetHandle LinearShape::Clone(RemapDir& remap) {
  auto* copy = new LinearShape();
  copy->shape = shape;
  BaseClone(this, copy, remap);
  return copy;
}

void MakeCircle(BezierShape& shape, float radius) {
  constexpr float kHandle = 0.5522848f;  // quarter-circle Bezier handle length
  Spline3D* s = shape.NewSpline();
  for (int q = 0; q < 4; ++q) {
    const float a = static_cast<float>(q) * 1.5707964f;
    const Point3 p(radius * std::cos(a), radius * std::sin(a), 0.0f);
    const Point3 tangent(-std::sin(a), std::cos(a), 0.0f);
    s->AddKnot({p - tangent * (kHandle * radius), p, p + tangent * (kHandle * radius)});
  }
  s->SetClosed(true);
}
