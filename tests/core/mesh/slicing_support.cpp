/*
 * Builds a closed torus mesh, cuts and caps meshes, and estimates a clipped volume without using
 * the mesh slicing code. The estimate needs only vertex positions, live faces and plane equations,
 * so a test can hold it against the result of real cuts. Nothing is kept between calls.
 */
#include "slicing_support.h"

#include <cmath>

namespace slicingtest {

using Quarvex::QVFace;
using Quarvex::QVMesh;
using Quarvex::QVVertex;

QVMesh makeTorus(float R, float r, int around, int tube) {
  QVMesh m(Quarvex::kMeshFaces);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < around; ++i) {
    const double u = 2 * pi * i / around;
    for (int j = 0; j < tube; ++j) {
      const double v = 2 * pi * (j + 0.5) / tube;
      const double rho = R + r * std::cos(v);
      m.verts.emplace_back(Point3(float(rho * std::cos(u)), float(rho * std::sin(u)), float(r * std::sin(v))));
    }
  }
  // Wrapping both indices joins the last ring and row to the first without duplicate vertices:
  // with 8 by 4 segments, at(8, 1) is vertex 1.
  auto at = [&](int i, int j) { return (i % around) * tube + (j % tube); };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) {
      // Outward winding: u grows counter-clockwise about z, v outwards-up.
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      QVFace f0(a, b, c, 1), f1(a, c, d, 1);
      // The hidden side of each triangle is the shared diagonal a-c.
      f0.setEdgesVis(true, true, false);
      f1.setEdgesVis(false, true, true);
      m.faces.push_back(f0);
      m.faces.push_back(f1);
    }
  }
  return m;
}

void rebuildEdges(QVMesh& m) { m.buildEdges(true, true); }

bool sliceAndCap(QVMesh& m, const Point3& n, float d, bool& capped, float tol) {
  int added = 0;
  capped = false;
  if (!m.sliceSimpleRemove(Quarvex::QVPoint3(n.x, n.y, n.z), d, tol, added, true)) return false;
  rebuildEdges(m);
  capped = m.capSlicePlane(n, d, tol, 1e-4f, true, false, false, 0x8002, 0, Quarvex::kVertOnPlane, false, false);
  return true;
}

namespace {

// Mirrors the digits of i about the radix point, giving a value in [0, 1): 6 is 110 in base 2, so
// it yields 0.011, or 0.375.
double halton(int i, int base) {
  double f = 1, r = 0;
  while (i > 0) {
    f /= base;
    r += f * (i % base);
    i /= base;
  }
  return r;
}

}  // namespace

double convexClipVolume(const QVMesh& hull, const std::vector<Plane>& planes, const Point3& lo, const Point3& hi,
                        int samples) {
  struct HalfSpace {
    double nx, ny, nz, d;  // inside when n . p <= d
  };
  std::vector<HalfSpace> hs;
  for (const QVFace& f : hull.faces) {
    if (f.flags & Quarvex::kFaceDeleted) continue;
    const Point3 a = hull.verts[f.v[0]].pos, b = hull.verts[f.v[1]].pos, c = hull.verts[f.v[2]].pos;
    // Left unnormalised, since n and d scale together; a zero-area face gives 0 <= 0 and excludes
    // nothing.
    const Point3 nn = (b - a) ^ (c - a);
    hs.push_back({nn.x, nn.y, nn.z, double(nn.x) * a.x + double(nn.y) * a.y + double(nn.z) * a.z});
  }
  // Negating both sides turns n . p >= d into the <= form.
  for (const Plane& p : planes) hs.push_back({-p.n.x, -p.n.y, -p.n.z, -double(p.d)});
  int inside = 0;
  for (int i = 1; i <= samples; ++i) {
    const double x = lo.x + (hi.x - lo.x) * halton(i, 2);
    const double y = lo.y + (hi.y - lo.y) * halton(i, 3);
    const double z = lo.z + (hi.z - lo.z) * halton(i, 5);
    bool in = true;
    for (const HalfSpace& h : hs) {
      if (h.nx * x + h.ny * y + h.nz * z > h.d) {
        in = false;
        break;
      }
    }
    inside += in ? 1 : 0;
  }
  // The box must enclose the whole piece, and samples must be positive.
  return double(inside) / samples * (double(hi.x) - lo.x) * (double(hi.y) - lo.y) * (double(hi.z) - lo.z);
}

}  // namespace slicingtest
