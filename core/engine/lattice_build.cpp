// The lattice build: the frame (size, box, stretch), the release of the other
// lattice types and the builders of the tetrahedral grid and the point cloud.
#include "base/parallel.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "QVParamIds.h"
#include "lattice/bias_falloff.h"
#include "lattice/fast_noise.h"
#include "lattice/point_inside.h"
#include "engine/qvshatter.h"

namespace Quarvex::Shatter {

namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// The translation sits in the fourth row, so points are row vectors and a product applies its left
// factor first: in A * B a point goes through A, then B.
Point3 translationOf(const QVMatrix4& m) { return Point3(m(3, 0), m(3, 1), m(3, 2)); }

}  // namespace

// Returns true when the count exceeds the limit. The limit is read into a scratch interval, so its
// own validity does not narrow vertsValid. It is widened through unsigned 32 bits: a limit of -1
// becomes 4294967295, which in practice refuses nothing, while 0 refuses any positive count.
bool QVShatter::refusedForLimit(TimeValue t, std::int64_t elements) {
  Interval scratch = FOREVER;
  const int limit = getParamValue<int>(Id::max_tet_amount, t, scratch, 0);
  if (elements <= static_cast<std::int64_t>(static_cast<std::uint32_t>(limit))) return false;
  // Nothing is made; the fragmenting stage reports the count against the
  // limit, and the lattice is built again at the next pass.
  lattice.refusedElements = elements;
  vertsValid = Interval();
  return true;
}

// Sets up the frame (type, size, stretch, box) and then hands over to the builder of the chosen
// type. The builders read latticeSize, vertBox and lattice.subType, so these must be set before
// they run. vertsValid starts at FOREVER and is passed to the parameter reads that shape the
// lattice, so it ends as the span over which the result holds.
bool QVShatter::buildLattice(TimeValue t, Interval& valid) {
  // The elements are made anew: no cluster may keep naming the old ones.
  resetElements();
  vertsValid = FOREVER;
  Point3 s = getParamValue<Point3>(Id::input_box_size, t, vertsValid, 0);
  const auto type = static_cast<LatticeType>(getParamValue<int>(Id::fragment_type, t, vertsValid, 0));
  // Stays -1 for bricks, which have no subtype.
  int sub = -1;
  if (type == LatticeType::Tetrahedral) sub = getParamValue<int>(Id::tetra_type, t, vertsValid, 0);
  if (type == LatticeType::Voronoi) sub = getParamValue<int>(Id::voronoi_type, t, vertsValid, 0);
  lattice.type = type;
  lattice.subType = sub;
  lattice.refusedElements = 0;
  // A type outside the lattice types would leave the pass nothing to cut.
  if (!isKnownLatticeType(type)) {
    vertsValid = Interval();
    return false;
  }

  if (type != LatticeType::Tetrahedral) lattice.clearTetrahedra();
  if (type != LatticeType::Voronoi) {
    lattice.voroData.clearPoints();
    lattice.voroData.clearCells();
  }
  if (type != LatticeType::Brick) lattice.brickData.clear();

  auto fail = [this] {
    // A lattice that could not be built is never taken as valid.
    vertsValid = Interval();
    return false;
  };
  // A box flat along one axis, such as (10, 10, 0), has a product of 0 and fails here, so the
  // later divisions by its half size do not meet a zero.
  if (s.x + s.y + s.z == 0.0f || s.x * s.y * s.z <= 0.0f) return fail();

  // The offset is a percentage of the longest side, added equally to the three axes. Size (100,
  // 50, 20) with offset 10 gives a pad of 10 and a size of (110, 60, 30), which is 5 more on each
  // side of the centred box.
  if (type == LatticeType::Tetrahedral) {
    const int m = s.MaxComponent();
    const float pad =
        static_cast<float>(getParamValue<int>(Id::offset, t, vertsValid, 0)) * s[m] / 100.0f;
    s = s + pad;
  }

  Point3 k = getParamValue<Point3>(Id::fragment_stretching, t, vertsValid, 0);
  // Turns a stretching percentage into a factor: 0 gives 1, 50 gives 0.5. A value of 100 gives 0,
  // which the clamp below lifts to 0.01 so that the division stays finite.
  for (int a = 0; a < 3; ++a) k[a] = 1.0f - k[a] / 100.0f;
  if (k.x < 1.0f || k.y < 1.0f || k.z < 1.0f) {
    for (int a = 0; a < 3; ++a) k[a] = std::clamp(k[a], 0.01f, 1.0f);
    // The two types take the factor in opposite ways. With a factor of 0.5, a side of 100 becomes
    // 200 for the tetrahedral grid and 50 for the point cloud. Whoever draws the lattice has to
    // undo this with the factor for that type, as GetStretch reports it.
    if (type == LatticeType::Tetrahedral) s = s / k;
    if (type == LatticeType::Voronoi) s = s * k;
  }
  lattice.stretch = k;
  latticeSize = s;
  // The box is centred on the origin, so vertBox.max() is also its half size. The point builders
  // depend on this when they scale by max() alone.
  vertBox = QVBBox(s * -0.5f, s * 0.5f);

  if (type == LatticeType::Tetrahedral) {
    buildTetraLattice(t);
    // An empty grid is a failure only if the element limit did not cause it. A refused grid is
    // empty too, but it must count as built so that the fragmenting stage can report the refused
    // number.
    if (lattice.cellOrder.empty() && lattice.refusedElements == 0) return fail();
  } else if (type == LatticeType::Voronoi) {
    if (!buildPointCloudLattice(t)) return fail();
  } else if (type == LatticeType::Brick) {
    if (!buildBrickLattice(t)) return fail();
  }
  // Reached after a successful build and after a refusal. The failure paths return earlier and
  // leave the caller's interval as it was.
  narrowInterval(valid, vertsValid);
  return true;
}

// Reports nothing itself: the caller tells the outcomes apart by lattice.cellOrder and
// lattice.refusedElements.
void QVShatter::buildTetraLattice(TimeValue t) {
  lattice.clearTetrahedra();
  TetraGridSettings g;
  g.subType = lattice.subType;
  if (g.subType != 0 && g.subType != 1) return;  // no count parameter names such a grid
  const Point3 counts =
      getParamValue<Point3>(g.subType == 0 ? Id::num_cubes : Id::fragment_density, t, vertsValid, 0);
  for (int a = 0; a < 3; ++a) {
    // Far beyond any element limit; keeps the conversion defined.
    const float c = std::clamp(counts[a], -1.0f, 1.0e7f);
    // A NaN count passes through the clamp unchanged and becomes 0 here, while an infinite one has
    // already been clamped to a bound. Fractions are cut off, so 3.9 gives 3.
    g.counts[a] = std::isfinite(c) ? static_cast<int>(c) : 0;
  }
  // Checked on the least number of elements the grid can have, before anything is built, so a huge
  // count costs no memory.
  if (refusedForLimit(t, Lattice::leastTetraElements(g))) return;
  g.seed = getParamValue<int>(Id::fragment_seed, t, vertsValid, 0);
  g.noiseScale = getParamValue<int>(Id::noise_scale, t, vertsValid, 0);
  const QVMatrix4 gizmo = getParamValue<Matrix3>(Id::lattice_gizmo_tm, t, vertsValid, 0);
  QVAffineParts parts;
  gizmo.decompose(parts);
  g.rotation = parts.q.toMatrix();
  // The fragment stage maps the grid onto the mesh through the gizmo's
  // translation and scale; the grid must reach every part of the mesh there.
  QVMatrix4 invM = latticeTransform(t, vertsValid, Id::lattice_gizmo_tm, -1, Id::lattice_gizmo_tm);
  const QVMatrix4 inputTM = getParamValue<Matrix3>(Id::input_tm, t, vertsValid, 0);
  // The mesh box goes through the input transform and then the inverted lattice transform. The
  // inversion must come first in the condition, because it changes invM in place. With a singular
  // transform or an empty mesh box, the cover keeps its default.
  if (invM.invert() && !inputMesh.box.isEmpty()) g.cover = inputMesh.box.transformed(inputTM * invM);
  lattice.buildTetraGrid(g, latticeSize, vertBox);
}

bool QVShatter::buildPointCloudLattice(TimeValue t) {
  VoroData& cloud = lattice.voroData;
  cloud.clearCells();
  // The value is dropped; the read is made for vertsValid, so the cloud expires with the input
  // transform even for a subtype that does not use it, such as the radial one.
  getParamValue<Matrix3>(Id::input_tm, t, vertsValid, 0);
  switch (lattice.subType) {
    case 0:
    case 4: return buildRandomPoints(t, lattice.subType);
    case 1: return buildUserPoints(t);
    case 2:
      cloud.clear();
      cloud.makeRadialPoints(radialPoints(t, vertsValid), vertBox);
      return true;
    case 3: return buildNodePoints(t);
    default: return true;
  }
}

// The cloud's own generator lays a first set of points; a surplus is cut and a shortfall is filled
// here by trying random positions inside the mesh. A singular lattice gizmo or a count below 1
// returns false, while a count over the limit returns true with an empty cloud.
bool QVShatter::buildRandomPoints(TimeValue t, int subtype) {
  VoroData& cloud = lattice.voroData;
  const QVMatrix4 Mi = getParamValue<Matrix3>(Id::input_tm, t, vertsValid, 0);
  const QVMatrix4 Mc = getParamValue<Matrix3>(Id::center_gizmo_tm, t, vertsValid, 0);
  QVMatrix4 Ml = getParamValue<Matrix3>(Id::lattice_gizmo_tm, t, vertsValid, 0);
  if (!Ml.invert()) {
    cloud.clear();  // no stale points survive a failed build
    return false;
  }
  const QVMatrix4 A = Ml * Mc;
  QVMatrix4 MiInv = Mi;
  MiInv.invert();

  // Subtype 4 has a count parameter of its own but shares the noise, bias and seed parameters
  // below with subtype 0.
  const int n = getParamValue<int>(subtype == 4 ? Id::voronoi_uni_num : Id::voronoi_irr_num, t,
                                   vertsValid, 0);
  // The bounds are entered shifted up by one, so that 1.0 stands for a noise value of 0; an
  // entered 1.2 is compared as 0.2.
  const float high = getParamValue<float>(Id::voronoi_irr_noise_high, t, vertsValid, 0) - 1.0f;
  const float low = getParamValue<float>(Id::voronoi_irr_noise_low, t, vertsValid, 0) - 1.0f;
  const float gain = getParamValue<float>(Id::voronoi_irr_noise_roughness, t, vertsValid, 0);
  const float frequency = getParamValue<float>(Id::voronoi_irr_noise_frequence, t, vertsValid, 0);
  const int noiseType = getParamValue<int>(Id::voronoi_irr_noise_type, t, vertsValid, 0);
  const float b = getParamValue<float>(Id::voronoi_irr_bias, t, vertsValid, 0);
  const int seed = getParamValue<int>(Id::fragment_seed, t, vertsValid, 0);
  if (n < 1) {
    cloud.clear();
    return false;
  }
  if (refusedForLimit(t, n)) {
    cloud.clear();
    return true;
  }
  inputMesh.buildBBox(false);
  inputMesh.buildTriangleIndex(false);

  cloud.prepareGenerator(inputMesh, vertBox, seed, b, A, noiseType, frequency, gain, low, high);

  const int k = cloud.getNumPoints();
  if (k == n) return true;
  // With 130 generated points and n = 100, the first 100 stay.
  if (k > n) {
    cloud.setNumPoints(static_cast<unsigned>(n));
    cloud.pointSeeds(0, n);
    return true;
  }

  // Set up completely before the parallel loop, since its tasks share this one object. The
  // frequency is a percentage, so 100 gives 1.0.
  FastNoise noise(1337);
  noise.setSeed(cloud.seed);
  noise.noiseType = cloud.noiseType;
  noise.frequency = cloud.noiseFrequency / 100.0f;
  noise.setFractalGain(cloud.noiseRoughness);
  noise.lacunarity = 5.0f;
  noise.setFractalOctaves(3);
  noise.interp = 0;
  noise.fractalType = 0;
  noise.cellularDistanceFunction = 2;
  noise.cellularReturnType = 2;
  FastNoise lookup(1337);
  // The noise keeps a pointer to this local, so lookup has to live as long as getNoise may be
  // called.
  noise.cellularNoiseLookup = &lookup;

  const Point3 c0 = translationOf(cloud.matrix);
  const float bias = cloud.bias;
  const float r0 = bias != 0.0f ? biasReach(c0, vertBox) : 0.0f;
  cloud.setNumPoints(static_cast<unsigned>(n));
  // Plain chars rather than vector<bool>, whose packed bits would make tasks that flag
  // neighbouring points write to the same byte.
  std::vector<char> removed(static_cast<std::size_t>(n), 0);
  const float e = getParamValue<float>(Id::abs_err, t, vertsValid, 0);
  const QVMesh& mesh = *cloud.mesh;
  const Point3 boxMax = vertBox.max();

  // Each point draws from its own generator, seeded in point order from the
  // cloud's; with the seeds drawn first the points are placed in parallel
  // and come out the same. A point costs a few ray casts through the mesh,
  // so each is its own task.
  const std::vector<std::uint32_t> seeds = cloud.pointSeeds(k, n);
  parallelFor(k, n, kGrainCostly, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      // The seeds cover only the points still to be placed, hence the shift: with k = 30, point 30
      // takes seeds[0].
      RandomGen local(seeds[static_cast<std::size_t>(i - k)]);
      bool placed = false;
      // A position rejected by the noise band or by the inside test uses up one of the ten
      // attempts.
      for (int attempt = 0; attempt < 10 && !placed; ++attempt) {
        // Separate draws fix their order, which the arguments of a single constructor call would
        // not. Both this order and the swap below, where the third draw becomes x, decide which
        // points a seed gives.
        const float d1 = local.nextFloat(1, -1), d2 = local.nextFloat(1, -1), d3 = local.nextFloat(1, -1);
        const Point3 u(d3, d2, d1);
        // Scales from -1..1 to the centred box: 0.5 on an axis with half size 50 gives 25.
        Point3 p = u * boxMax;
        if (bias != 0.0f) p += biasOffset(p, u, c0, r0, bias);
        // Noise and inside test work in the space of the mesh, but the point stored below is p, in
        // the space of the box.
        const Point3 q = MiInv.transformPoint(p);
        if (cloud.noiseType != 0) {
          const float v = noise.getNoise(q.x, q.y, q.z);
          if (v < low || v > high) continue;
        }
        if (isPointInsideMesh(q, mesh, e)) {
          cloud.setPoint(static_cast<unsigned>(i), p);
          placed = true;
        }
      }
      if (placed) continue;
      // After ten misses an unbiased point goes onto a random listed face, so the cloud keeps its
      // full count. With a bias, or without listed faces, the point is dropped and the cloud ends
      // up smaller than n.
      if (bias == 0.0f && !cloud.faceList.empty()) {
        const int pick = local.nextInt(static_cast<std::int64_t>(cloud.faceList.size()), 0);
        const QVFace& f = *mesh.getFace(cloud.faceList[static_cast<std::size_t>(pick)]);
        // The three weights are not negative and add up to 1, which keeps the point within the
        // triangle: 0.5 and 0.2 leave 0.3 for the third corner.
        const float a = local.nextFloat(1, 0);
        const float a2 = local.nextFloat(1 - a, 0);
        const float a3 = 1 - a - a2;
        const Point3 onFace = mesh.getVert(f.v[0])->pos * a + mesh.getVert(f.v[1])->pos * a2 +
                              mesh.getVert(f.v[2])->pos * a3;
        // Face corners are in mesh space, so the point is taken back to the box's space, where the
        // other points are stored.
        cloud.setPoint(static_cast<unsigned>(i), Mi.transformPoint(onFace));
      } else {
        removed[static_cast<std::size_t>(i)] = 1;
      }
    }
  });
  const bool anyRemoved = std::find(removed.begin(), removed.end(), 1) != removed.end();
  if (anyRemoved) {
    std::vector<Point3>& pts = cloud.getPoints();
    // Closes the gaps in place and keeps the order: with the second of three points flagged, the
    // first and third remain. The write position cannot overtake the read position, so no unread
    // point is overwritten.
    std::size_t w = 0;
    for (std::size_t r = 0; r < pts.size(); ++r) {
      if (!removed[r]) pts[w++] = pts[r];
    }
    pts.resize(w);
  }
  return true;
}

// Centres and sizes are two parallel lists paired by index. Two empty lists match and give a valid
// lattice without bricks.
bool QVShatter::buildBrickLattice(TimeValue t) {
  BrickData& bricks = lattice.brickData;
  bricks.clear();
  const int n = getCount<Point3>(Id::brick_centres);
  // A centre without its size (or the reverse) names no brick: nothing is cut.
  if (getCount<Point3>(Id::brick_sizes) != n) return false;
  bricks.setBounds(vertBox);
  bricks.setNumPoints(static_cast<unsigned>(n));
  for (int i = 0; i < n; ++i) {
    bricks.setPointAndGrow(static_cast<unsigned>(i), getParamValue<Point3>(Id::brick_centres, t, vertsValid, i));
    bricks.getSize(i) = getParamValue<Point3>(Id::brick_sizes, t, vertsValid, i);
  }
  return true;
}

// Takes the points from the parameter list without testing whether they lie inside the mesh. The
// cloud is cleared before the transforms are checked, so a singular one leaves no earlier points
// behind.
bool QVShatter::buildUserPoints(TimeValue t) {
  VoroData& cloud = lattice.voroData;
  QVMatrix4 MnInv = getParamValue<Matrix3>(Id::node_tm, t, vertsValid, 0);
  const QVMatrix4 Mc = getParamValue<Matrix3>(Id::center_gizmo_tm, t, vertsValid, 0);
  QVMatrix4 MlInv = getParamValue<Matrix3>(Id::lattice_gizmo_tm, t, vertsValid, 0);
  const QVMatrix4 Mi = getParamValue<Matrix3>(Id::input_tm, t, vertsValid, 0);
  cloud.clear();
  if (!MnInv.invert() || !MlInv.invert()) return false;
  cloud.setBounds(vertBox);
  const float b = getParamValue<float>(Id::voronoi_custom_bias, t, vertsValid, 0);
  cloud.bias = b;
  cloud.setMatrix(MlInv * Mc);
  const Point3 c0 = cloud.getCentre();
  const float r0 = b != 0.0f ? biasReach(c0, vertBox) : 0.0f;
  const int count = getCount<Point3>(Id::voronoi_custom_points);
  cloud.setNumPoints(static_cast<unsigned>(count));
  // A point goes through the inverse node transform first and the input transform second.
  const QVMatrix4 toInput = MnInv * Mi;
  for (int k = 0; k < count; ++k) {
    const Point3 p = getParamValue<Point3>(Id::voronoi_custom_points, t, vertsValid, k);
    Point3 q = toInput.transformPoint(p);
    // The position as a fraction of the half size, the same measure the random build draws
    // directly: 25 on an axis with half size 50 gives 0.5. A point outside the box gives a value
    // beyond 1 or -1.
    const Point3 u = q / vertBox.max();
    if (b != 0.0f) q += biasOffset(q, u, c0, r0, b);
    cloud.setPointAndGrow(static_cast<unsigned>(k), q);
  }
  return true;
}

// The interval is a parameter, so the caller chooses what these reads narrow; the cloud build
// passes vertsValid.
RadialPoints QVShatter::radialPoints(TimeValue t, Interval& valid) {
  RadialPoints r;
  r.radius = getParamValue<float>(Id::voronoi_rad_radius, t, valid, 0);
  r.divergence = getParamValue<float>(Id::voronoi_rad_divergence, t, valid, 0);
  r.flat = getParamValue<int>(Id::voronoi_rad_restrict_to_plane, t, valid, 0) != 0;
  r.rings = getParamValue<int>(Id::voronoi_rad_rings_count, t, valid, 0);
  r.focus = getParamValue<float>(Id::voronoi_rad_rings_focus, t, valid, 0);
  r.strength = getParamValue<float>(Id::voronoi_rad_rings_streght, t, valid, 0);
  r.ringRandom = getParamValue<float>(Id::voronoi_rad_rings_random, t, valid, 0);
  r.rays = getParamValue<int>(Id::voronoi_rad_rays_count, t, valid, 0);
  r.rayRandom = getParamValue<float>(Id::voronoi_rad_rays_random, t, valid, 0);
  r.twist = getParamValue<float>(Id::voronoi_rad_rays_twist, t, valid, 0);
  r.seed = getParamValue<int>(Id::fragment_seed, t, valid, 0);
  return r;
}

}  // namespace Quarvex::Shatter

namespace Quarvex::Shatter {

// Collects the points of the listed nodes in the cloud's own vector and brings them into the
// input's space node by node. Unlike the user points, a singular node transform counts as success
// here, so vertsValid is kept and the empty cloud is not taken for a failed build.
bool QVShatter::buildNodePoints(TimeValue t) {
  VoroData& cloud = lattice.voroData;
  cloud.clear();
  cloud.setBounds(vertBox);
  QVMatrix4 MnInv = getParamValue<Matrix3>(Id::node_tm, t, vertsValid, 0);
  if (!MnInv.invert()) return true;  // an empty cloud
  const QVMatrix4 Mi = getParamValue<Matrix3>(Id::input_tm, t, vertsValid, 0);
  const int count = getCount<INode*>(Id::voronoi_object_obj_list);
  const int percentage = getParamValue<int>(Id::voronoi_object_percentage, t, vertsValid, 0);
  const float step = getParamValue<float>(Id::voronoi_object_spline_step, t, vertsValid, 0);
  const int limit = getParamValue<int>(Id::voronoi_object_spline_limit, t, vertsValid, 0);
  const float divergence = getParamValue<float>(Id::voronoi_object_divergence, t, vertsValid, 0);
  const QVMatrix4 W = MnInv * Mi;
  std::vector<Point3>& pts = cloud.getPoints();
  for (int m = 0; m < count; ++m) {
    const NodeHolder h = getParamValue<INode*>(Id::voronoi_object_obj_list, t, vertsValid, m);
    if (!h.isSet()) continue;
    // Marks where this node's points begin. If the first node left 40 points, the second starts at
    // 40, so the loop below does not transform the earlier ones a second time.
    const std::size_t k0 = pts.size();
    // Shape and particle points go through W alone; only mesh vertices need the node's own
    // transform in front.
    QVMatrix4 toInput = W;
    switch (h.kind) {
      case NodeHolder::kShape: h.addSplinePoints(t, step, limit, pts); break;
      case NodeHolder::kMesh:
        h.addMeshVertices(t, static_cast<float>(percentage), pts);
        toInput = h.getTransform(t) * W;  // object space to world space first
        break;
      case NodeHolder::kParticles: h.addParticles(t, static_cast<float>(percentage), pts); break;
      default: break;
    }
    for (std::size_t i = k0; i < pts.size(); ++i)
      cloud.setPointAndGrow(static_cast<unsigned>(i), toInput.transformPoint(pts[i]));
  }
  if (divergence != 0.0f) {
    // One generator runs through the points in order, so a point's shift depends on the number of
    // points before it. The seed is read only when there is a divergence and otherwise does not
    // narrow vertsValid.
    RandomGen gen(static_cast<std::uint32_t>(getParamValue<int>(Id::fragment_seed, t, vertsValid, 0)));
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const float dx = gen.nextFloat(divergence, -divergence);
      const float dy = gen.nextFloat(divergence, -divergence);
      const float dz = gen.nextFloat(divergence, -divergence);
      cloud.setPoint(static_cast<unsigned>(i), pts[i] + Point3(dx, dy, dz));
    }
  }
  return true;
}

}  // namespace Quarvex::Shatter
