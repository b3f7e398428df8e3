#pragma once
// Shapes: cubic Bezier splines and the shape object that holds them. Lengths
// are measured along the curves and a normalised parameter runs by arc length,
// so points at equal parameter steps lie at equal distances along a curve.
#include <vector>

#include "host/bitarray.h"
#include "host/geom.h"
#include "host/object.h"

inline constexpr int PARAM_SIMPLE = 0;      // parameter per segment
inline constexpr int PARAM_NORMALIZED = 1;  // parameter by arc length over the whole curve

// Knot types: how ComputeBezPoints treats a knot's handles. An automatic
// knot gets smooth handles from its neighbours, a corner knot handles on its
// point; the handles of a Bezier knot are its own. The values are saved
// with scenes.
inline constexpr int KTYPE_AUTO = 0;
inline constexpr int KTYPE_CORNER = 1;
inline constexpr int KTYPE_BEZIER = 2;
// Line types, of the segment that leaves a knot.
inline constexpr int LTYPE_CURVE = 0;
inline constexpr int LTYPE_LINE = 1;
// Parametrisation of a spline's knots.
inline constexpr int PARM_UNIFORM = 0;

// A knot: the point and its incoming and outgoing handles (absolute positions).
struct SplineKnot {
  SplineKnot() = default;
  // A Bezier knot on a curve.
  SplineKnot(const Point3& inVec, const Point3& point, const Point3& outVec) : in(inVec), p(point), out(outVec) {}
  SplineKnot(int knotType, int lineType, const Point3& point, const Point3& inVec, const Point3& outVec)
      : in(inVec), p(point), out(outVec), ktype(knotType), ltype(lineType) {}
  int Ktype() const { return ktype; }
  int Ltype() const { return ltype; }

  Point3 in;
  Point3 p;
  Point3 out;
  int ktype = KTYPE_BEZIER;
  int ltype = LTYPE_CURVE;
};

class Spline3D {
 public:
  // itype: the knot type of interpolated knots; dtype: the type knots show
  // as; ptype: the parametrisation. Kept and saved, not interpreted.
  explicit Spline3D(int itype = KTYPE_AUTO, int dtype = KTYPE_AUTO, int ptype = PARM_UNIFORM)
      : itype_(itype), dtype_(dtype), ptype_(ptype) {}
  void AddKnot(const SplineKnot& k);
  int KnotCount() const { return static_cast<int>(knots_.size()); }
  const SplineKnot& GetKnot(int i) const { return knots_[static_cast<std::size_t>(i)]; }
  int InterpType() const { return itype_; }
  int DisplayType() const { return dtype_; }
  int ParamType() const { return ptype_; }
  // Makes the handles of the automatic and corner knots from their points;
  // Bezier knots keep theirs.
  void ComputeBezPoints();
  // Drops the measured lengths.
  void InvalidateGeomCache() { measured_ = false; }
  void SetClosed(bool closed);
  int Closed() const { return closed_ ? 1 : 0; }
  int Segments() const;
  // Point at t in [0, 1] of segment seg.
  Point3 InterpBezier3D(int seg, float t) const;
  float SplineLength() const;
  // Point at u in [0, 1]: by arc length (PARAM_NORMALIZED) or by segment.
  Point3 InterpCurve3D(float u, int ptype = PARAM_NORMALIZED) const;

 private:
  void measure() const;

  std::vector<SplineKnot> knots_;
  bool closed_ = false;
  int itype_ = KTYPE_AUTO;
  int dtype_ = KTYPE_AUTO;
  int ptype_ = PARM_UNIFORM;
  // Arc length at the end of each sample, per segment.
  mutable std::vector<std::vector<float>> lengths_;
  mutable bool measured_ = false;
};

class BezierShape {
 public:
  std::vector<Spline3D> splines;
  // Sub-object selections: one bit per spline; per spline three bits per
  // knot (in handle, knot, out handle) and one per segment.
  BitArray polySel;
  std::vector<BitArray> vertSel;
  std::vector<BitArray> segSel;

  int SplineCount() const { return static_cast<int>(splines.size()); }
  // A new empty spline at the end; the pointer holds until the next is added.
  Spline3D* NewSpline(int itype = KTYPE_AUTO, int dtype = KTYPE_AUTO, int ptype = PARM_UNIFORM);
  Spline3D* GetSpline(int i) { return &splines[static_cast<std::size_t>(i)]; }
  BOOL CurveClosed(int curve) const;
  float LengthOfCurve(int curve) const;
  Point3 InterpCurve3D(int curve, float param, int ptype = PARAM_NORMALIZED) const;
  void NewShape();
  // Sizes the selections to the splines and knots, keeping what is selected.
  void UpdateSels();
  void InvalidateGeomCache();
};

// Polylines: the straight-segment form every shape can give.
struct PolyPt {
  Point3 p;
};

class PolyLine {
 public:
  std::vector<PolyPt> pts;

  int NumPts() const { return static_cast<int>(pts.size()); }
  void Append(const PolyPt& pt) { pts.push_back(pt); }
  // A closed line joins its last point back to its first.
  void Close() { closed_ = true; }
  void Open() { closed_ = false; }
  BOOL IsClosed() const { return closed_ ? TRUE : FALSE; }

 private:
  bool closed_ = false;
};

class PolyShape {
 public:
  std::vector<PolyLine> lines;

  int NumLines() const { return static_cast<int>(lines.size()); }
  PolyLine* NewLine();
  void NewShape() { lines.clear(); }
};

// An editable shape: a BezierShape in the object's space.
class SplineShape : public ShapeObject {
 public:
  SplineShape();
  ~SplineShape() override;

  BezierShape shape;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  BOOL CanMakeBezier() override;
  void MakeBezier(TimeValue t, BezierShape& out) override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  // Refuses a chunk whose spline or knot counts do not fit it, and knot or
  // line types it does not know.
  IOResult Load(ILoad* iload) override;
};

inline const Class_ID SPLINESHAPE_CLASS_ID(0x0000000a, 0);

// A shape of polylines only: it has no Bezier form.
class LinearShape : public ShapeObject {
 public:
  LinearShape();
  ~LinearShape() override;

  PolyShape shape;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  void MakePolyShape(TimeValue t, PolyShape& out, int steps = PSHAPE_BUILTIN_STEPS, BOOL optimize = FALSE) override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
  RefTargetHandle Clone(RemapDir& remap) override;
};

inline const Class_ID LINEARSHAPE_CLASS_ID(0x0000aa11, 0);

// A circle of the given radius in the object's XY plane: four knots, closed.
void MakeCircle(BezierShape& shape, float radius);
