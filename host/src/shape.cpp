/*
 * Builds, measures and samples cubic Bezier splines, and wraps shapes made of splines or polylines
 * as objects that can be cloned; spline shapes can also be saved and loaded. Knot and closing
 * changes mark a spline's arc-length table as stale, and the next length query or normalized
 * lookup refills it. BezierShape passes curve queries to its splines by index. SplineShape stores
 * a count chunk and then one chunk per spline, and loading fills a local shape that replaces the
 * object's own only after the whole stream has passed its checks.
 */
#include "host/shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/scene_io.h"

namespace {

// Raising this brings the chord sums closer to the true arc length, at the price of more
// evaluations and a larger table for each segment.
constexpr int kSamples = 64;  // per segment, for lengths and arc-length parameters

// The four weights sum to 1: t = 0.5 gives 1/8, 3/8, 3/8 and 1/8, while t = 0 gives a and t = 1
// gives d.
Point3 bezier(const Point3& a, const Point3& b, const Point3& c, const Point3& d, float t) {
  const float s = 1.0f - t;
  return a * (s * s * s) + b * (3.0f * s * s * t) + c * (3.0f * s * t * t) + d * (t * t * t);
}

}  // namespace

void Spline3D::AddKnot(const SplineKnot& k) {
  knots_.push_back(k);
  measured_ = false;
}

// Call this once the knots are in place and the closed flag is set, because automatic handles
// depend on both. Knots of other types than corner and auto keep the handles they have.
void Spline3D::ComputeBezPoints() {
  const int n = KnotCount();
  for (int i = 0; i < n; ++i) {
    SplineKnot& k = knots_[static_cast<std::size_t>(i)];
    if (k.ktype == KTYPE_CORNER) {
      // With both handles on the knot, a segment between two corner knots is a straight line.
      k.in = k.out = k.p;
    } else if (k.ktype == KTYPE_AUTO) {
      // Handles along the chord of the neighbours, a third of the way to
      // each; an open end aims at its one neighbour.
      const bool hasPrev = closed_ || i > 0, hasNext = closed_ || i + 1 < n;
      // Adding n before the modulo keeps the index from going negative: knot 0 of 4 in a closed
      // spline finds (0 + 4 - 1) % 4 = 3. At an open end the knot stands in for the lacking
      // neighbour, which gives the handle on that side zero length.
      const Point3 prev = hasPrev ? knots_[static_cast<std::size_t>((i + n - 1) % n)].p : k.p;
      const Point3 next = hasNext ? knots_[static_cast<std::size_t>((i + 1) % n)].p : k.p;
      const Point3 d = Normalize(next - prev);
      k.in = k.p - d * ((k.p - prev).Length() / 3.0f);
      k.out = k.p + d * ((next - k.p).Length() / 3.0f);
    }
  }
  measured_ = false;
}

void Spline3D::SetClosed(bool closed) {
  closed_ = closed;
  measured_ = false;
}

// A closed spline has one segment more, from the last knot back to the first: 4 knots make 4
// segments closed and 3 open. A single knot makes none, even when closed.
int Spline3D::Segments() const {
  const int n = KnotCount();
  if (n < 2) return 0;
  return closed_ ? n : n - 1;
}

Point3 Spline3D::InterpBezier3D(int seg, float t) const {
  const int n = KnotCount();
  if (n == 0) return Point3(0.0f, 0.0f, 0.0f);
  if (n == 1) return knots_[0].p;
  // The modulo closes the loop: with 4 knots, segment 3 runs from knot 3 to knot 0.
  const SplineKnot& a = knots_[static_cast<std::size_t>(seg % n)];
  const SplineKnot& b = knots_[static_cast<std::size_t>((seg + 1) % n)];
  return bezier(a.p, a.out, b.in, b.p, std::clamp(t, 0.0f, 1.0f));
}

// Entries are running totals from the start of the whole spline, not of their segment, so the last
// entry of the last segment is the full length. Callers must run this before they read lengths_.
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
    // Each segment gets an equal share of u whatever its length: with 4 segments, u = 0.6 gives x
    // = 2.4, which is segment 2 at t = 0.4.
    const float x = u * static_cast<float>(segs);
    // At u = 1 the whole part equals segs; the limit turns that into the last segment at t = 1.
    const int s = std::min(static_cast<int>(x), segs - 1);
    return InterpBezier3D(s, x - static_cast<float>(s));
  }
  measure();
  const float total = lengths_.back().back();
  // When the samples all coincide there is no length to travel along, so the start answers for
  // every u.
  if (total <= 0.0f) return InterpBezier3D(0, 0.0f);
  const float target = u * total;
  float before = 0.0f;
  for (int s = 0; s < segs; ++s) {
    const std::vector<float>& l = lengths_[static_cast<std::size_t>(s)];
    // The last segment is never skipped, so rounding in target cannot run past the table.
    if (target > l.back() && s < segs - 1) {
      before = l.back();
      continue;
    }
    float prev = before;
    for (int k = 0; k < kSamples; ++k) {
      if (target <= l[static_cast<std::size_t>(k)] || k == kSamples - 1) {
        // Interpolates linearly between two samples. With prev = 10, an entry of 12 at k = 5 and a
        // target of 11, f is 0.5 and the segment is evaluated at 5.5 / 64.
        const float span = l[static_cast<std::size_t>(k)] - prev;
        const float f = span > 0.0f ? (target - prev) / span : 0.0f;
        return InterpBezier3D(s, (static_cast<float>(k) + std::clamp(f, 0.0f, 1.0f)) / kSamples);
      }
      prev = l[static_cast<std::size_t>(k)];
    }
  }
  return InterpBezier3D(segs - 1, 1.0f);
}

// The result points at an element held by splines, so it must not be used after NewShape clears
// them.
Spline3D* BezierShape::NewSpline(int itype, int dtype, int ptype) {
  splines.emplace_back(itype, dtype, ptype);
  return &splines.back();
}

void BezierShape::NewShape() {
  splines.clear();
  UpdateSels();
}

// Sizes the selection sets to the present splines: a closed spline of 4 knots gets 12 vertex
// entries and 4 segment entries. NewSpline and AddKnot do not do this, so call it once the shape
// is built.
void BezierShape::UpdateSels() {
  const int n = SplineCount();
  polySel.SetSize(n, 1);
  vertSel.resize(static_cast<std::size_t>(n));
  segSel.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Spline3D& s = splines[static_cast<std::size_t>(i)];
    vertSel[static_cast<std::size_t>(i)].SetSize(3 * s.KnotCount(), 1);
    segSel[static_cast<std::size_t>(i)].SetSize(s.Segments(), 1);
  }
}

void BezierShape::InvalidateGeomCache() {
  for (Spline3D& s : splines) s.InvalidateGeomCache();
}

BOOL BezierShape::CurveClosed(int curve) const {
  // The index is not checked here or in the two queries below; it must lie between 0 and
  // SplineCount() - 1.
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
  // Points are numbered through the splines in order: with splines of 4 and 3 knots, index 5
  // becomes knot 1 of the second. An index past the end gives the origin.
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

namespace {

constexpr USHORT kSplineCountChunk = 0x3000;
constexpr USHORT kSplineChunk = 0x3010;
// A spline's header: closed, interpolation, display and parameter types, knot count.
constexpr std::uint64_t kSplineHeaderBytes = 5 * 4;
// A knot: its two types and three points.
constexpr std::uint64_t kKnotBytes = 2 * 4 + 9 * 4;
// The least a spline chunk takes in the file: its chunk header and its own header.
constexpr std::uint64_t kSplineChunkBytes = 6 + kSplineHeaderBytes;

IOResult LoadSpline(ILoad* iload, BezierShape& shape) {
  ULONG nb = 0;
  std::int32_t head[5];
  if (iload->Read(head, sizeof(head), &nb) != IO_OK) return IO_ERROR;
  // Reading the count as unsigned turns -1 into 4294967295, which then fails the size test. The
  // bytes left must match exactly, 88 for 2 knots, so a short or overlong chunk is refused before
  // a spline is added.
  const std::uint32_t knots = static_cast<std::uint32_t>(head[4]);
  if (head[0] < 0 || head[0] > 1 || static_cast<std::uint64_t>(knots) * kKnotBytes != iload->BytesLeftInChunk())
    return IO_ERROR;
  Spline3D* s = shape.NewSpline(head[1], head[2], head[3]);
  for (std::uint32_t i = 0; i < knots; ++i) {
    std::int32_t types[2];
    float f[9];
    if (iload->Read(types, sizeof(types), &nb) != IO_OK || iload->Read(f, sizeof(f), &nb) != IO_OK) return IO_ERROR;
    if (types[0] < KTYPE_AUTO || types[0] > KTYPE_BEZIER || types[1] < LTYPE_CURVE || types[1] > LTYPE_LINE)
      return IO_ERROR;
    // The file holds the in handle, the point and the out handle, while this constructor takes the
    // point first, hence the order of the indices.
    s->AddKnot(SplineKnot(types[0], types[1], Point3(f[3], f[4], f[5]), Point3(f[0], f[1], f[2]),
                          Point3(f[6], f[7], f[8])));
  }
  s->SetClosed(head[0] != 0);
  return IO_OK;
}

}  // namespace

IOResult SplineShape::Save(ISave* isave) {
  ULONG nb = 0;
  // The count must be written first, because Load refuses a spline chunk that comes before it.
  isave->BeginChunk(kSplineCountChunk);
  isave->WriteValue(static_cast<std::uint32_t>(shape.SplineCount()));
  isave->EndChunk();
  for (const Spline3D& s : shape.splines) {
    isave->BeginChunk(kSplineChunk);
    // LoadSpline reads these five fields by position, so the order must stay the same in both
    // places.
    const std::int32_t head[5] = {s.Closed(), s.InterpType(), s.DisplayType(), s.ParamType(), s.KnotCount()};
    isave->Write(head, sizeof(head), &nb);
    for (int i = 0; i < s.KnotCount(); ++i) {
      const SplineKnot& k = s.GetKnot(i);
      const std::int32_t types[2] = {k.ktype, k.ltype};
      const float f[9] = {k.in.x, k.in.y, k.in.z, k.p.x, k.p.y, k.p.z, k.out.x, k.out.y, k.out.z};
      isave->Write(types, sizeof(types), &nb);
      isave->Write(f, sizeof(f), &nb);
    }
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult SplineShape::Load(ILoad* iload) {
  BezierShape loaded;
  std::int64_t expected = -1;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    switch (iload->CurChunkID()) {
      // A second count chunk is refused, and so is a count too large for the file: 1000 splines
      // need at least 26000 bytes.
      case kSplineCountChunk: {
        std::uint32_t n = 0;
        // Every spline comes in a chunk of its own after this one.
        if (expected >= 0 || iload->ReadValue(n) != IO_OK ||
            static_cast<std::uint64_t>(n) * kSplineChunkBytes > iload->FileLength())
          return IO_ERROR;
        expected = n;
        break;
      }
      case kSplineChunk:
        if (expected < 0 || loaded.SplineCount() >= expected || LoadSpline(iload, loaded) != IO_OK) return IO_ERROR;
        break;
      // Chunks with other ids are passed over without an error.
      default: break;
    }
    iload->CloseChunk();
  }
  // With no count chunk, expected is still -1 and is taken as 0, so the object loads as an empty
  // shape.
  if (res != IO_END || loaded.SplineCount() != std::max<std::int64_t>(expected, 0)) return IO_ERROR;
  shape = std::move(loaded);
  // Selection is not stored in the file, so its sets are sized afresh for the loaded splines.
  shape.UpdateSels();
  return IO_OK;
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

// Adds a closed spline to whatever the shape already holds. The four knots lie a quarter turn
// apart in the z = 0 plane, starting on the positive x axis.
void MakeCircle(BezierShape& shape, float radius) {
  constexpr float kHandle = 0.5522848f;  // quarter-circle Bezier handle length
  Spline3D* s = shape.NewSpline();
  for (int q = 0; q < 4; ++q) {
    const float a = static_cast<float>(q) * 1.5707964f;
    const Point3 p(radius * std::cos(a), radius * std::sin(a), 0.0f);
    const Point3 tangent(-std::sin(a), std::cos(a), 0.0f);
    // For radius 10 the first knot is (10, 0, 0) and its handles are about (10, -5.52, 0) and (10,
    // 5.52, 0).
    s->AddKnot({p - tangent * (kHandle * radius), p, p + tangent * (kHandle * radius)});
  }
  s->SetClosed(true);
}
