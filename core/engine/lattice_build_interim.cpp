// Interim lattice build: the tetrahedral grid and the random point cloud, as
// far as the fragmenting stage needs them, until the full lattice build (every
// point source, stretching, offsets) replaces this file.
#include <algorithm>
#include <cmath>

#include "QVParamIds.h"
#include "engine/qvshatter.h"
#include "mesh/qvquat.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

// Builds the grid for tetrahedral subtypes 0 and 1 and the cloud for Voronoi subtype 0; other
// subtypes of these two types fail. For a type other than 0 or 1, only the frame is set and the
// result is true. On failure vertsValid is reset and the caller's interval stays untouched.
bool QVShatter::buildLattice(TimeValue t, Interval& valid) {
  vertsValid = FOREVER;
  Point3 s = getParamValue<Point3>(Id::input_box_size, t, vertsValid, 0);
  const int type = getParamValue<int>(Id::fragment_type, t, vertsValid, 0);
  int sub = -1;
  if (type == 0) sub = getParamValue<int>(Id::tetra_type, t, vertsValid, 0);
  if (type == 1) sub = getParamValue<int>(Id::voronoi_type, t, vertsValid, 0);
  lattice.type = type;
  lattice.subType = sub;
  if (type != 0) lattice.clearTetrahedra();
  if (type != 1) lattice.voroData.clear();
  if (type != 2) lattice.brickData.clear();
  auto fail = [this] {
    vertsValid = Interval();
    return false;
  };
  if (s.x * s.y * s.z <= 0.0f) return fail();
  lattice.stretch = Point3(1.0f, 1.0f, 1.0f);
  latticeSize = s;
  vertBox = QVBBox(s * -0.5f, s * 0.5f);
  if (type == 0) {
    TetraGridSettings g;
    g.subType = sub;
    if (sub != 0 && sub != 1) return fail();
    const Point3 counts = getParamValue<Point3>(sub == 0 ? Id::num_cubes : Id::fragment_density, t, vertsValid, 0);
    for (int a = 0; a < 3; ++a) {
      // The clamp keeps the conversion to int defined for huge counts and infinities; a NaN passes
      // through it and is turned into 0 by the test below.
      const float c = std::clamp(counts[a], -1.0f, 1.0e7f);
      g.counts[a] = std::isfinite(c) ? static_cast<int>(c) : 0;
    }
    g.seed = getParamValue<int>(Id::fragment_seed, t, vertsValid, 0);
    g.noiseScale = getParamValue<int>(Id::noise_scale, t, vertsValid, 0);
    const QVMatrix4 gizmo = getParamValue<Matrix3>(Id::lattice_gizmo_tm, t, vertsValid, 0);
    QVAffineParts parts;
    gizmo.decompose(parts);
    g.rotation = parts.q.toMatrix();
    lattice.clearTetrahedra();
    if (!lattice.buildTetraGrid(g, latticeSize, vertBox)) return fail();
  } else if (type == 1) {
    VoroData& cloud = lattice.voroData;
    cloud.clearCells();
    if (sub != 0) return fail();
    const int n = getParamValue<int>(Id::voronoi_irr_num, t, vertsValid, 0);
    const int seed = getParamValue<int>(Id::fragment_seed, t, vertsValid, 0);
    if (n < 1) return fail();
    // A single generator draws x, y and z for one point after another. With the same seed and box,
    // a cloud of 10 points is therefore the beginning of a cloud of 20.
    RandomGen gen(static_cast<std::uint32_t>(seed));
    cloud.clearPoints();
    cloud.setNumPoints(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) {
      Point3 p;
      for (int a = 0; a < 3; ++a) p[a] = gen.nextFloat(vertBox.max()[a], vertBox.min()[a]);
      cloud.setPoint(static_cast<unsigned>(i), p);
    }
  }
  narrowInterval(valid, vertsValid);
  return true;
}

// Drops what the last pass made but keeps the Voronoi points and the bricks, losing only their
// cells and cluster links. The root set lets go of its elements before the lattice resets them.
void QVShatter::resetElements() {
  rootClusters.clearElements();
  if (!lattice.edges.empty() || !lattice.triangles.empty() || !lattice.tetrahedra.empty()) lattice.resetTetrahedra();
  lattice.voroData.clearCells();
  for (BrickCell& b : lattice.brickData.getCells()) b.clearClusters();
  rootClusters.clearChildren();
  rootClusters.clearClusters();
}

}  // namespace Quarvex::Shatter
