// The lattice build: the frame (size, box, stretch), the release of the other
// lattice types and the builders of the tetrahedral grid, the point cloud and
// the bricks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "QVParamIds.h"
#include "base/parallel.h"
#include "lattice/bias_falloff.h"
#include "lattice/fast_noise.h"
#include "lattice/point_inside.h"
#include "engine/lattice_stage.h"

namespace Quarvex::Shatter {

namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// Matrices here act on row vectors, so the translation sits in row 3 and products read left to
// right.
Point3 translationOf(const QVMatrix4& m) { return Point3(m(3, 0), m(3, 1), m(3, 2)); }

}  // namespace

bool LatticeStage::run(InputState& input, FragmentStage& fragments, const StageParams& params, ClusterSet& tree,
                       Interval& valid) {
  // The elements are made anew: no cluster may keep naming the old ones.
  fragments.clearElements(tree);
  // The stage object lives only for this call and holds references, so whatever must outlast it is
  // written into fragments.
  return LatticeStage(input, fragments, params).build(valid);
}

bool LatticeStage::refusedForLimit(std::int64_t elements) {
  const int limit = params_.read<int>(Id::max_tet_amount);
  // The cast makes a negative limit a huge one: -1 becomes 4294967295. A count equal to the limit
  // still passes, and a limit of 0 refuses any lattice with elements.
  if (elements <= static_cast<std::int64_t>(static_cast<std::uint32_t>(limit))) return false;
  // Nothing is made; the fragmenting stage reports the count against the
  // limit, and the lattice is built again at the next pass.
  lattice_.refusedElements = elements;
  fragments_.vertsValid = Interval();
  return true;
}

bool LatticeStage::build(Interval& valid) {
  Interval& vertsValid = fragments_.vertsValid;
  // Must come before the first get: each get narrows this interval, and a later reset would lose
  // the validity of what was already read.
  vertsValid = FOREVER;
  Point3 s = get<Point3>(Id::input_box_size);
  const auto type = static_cast<LatticeType>(get<int>(Id::fragment_type));
  int sub = -1;
  if (type == LatticeType::Tetrahedral) sub = get<int>(Id::tetra_type);
  if (type == LatticeType::Voronoi) sub = get<int>(Id::voronoi_type);
  lattice_.type = type;
  lattice_.subType = sub;
  lattice_.refusedElements = 0;
  // A type outside the lattice types would leave the pass nothing to cut.
  if (!isKnownLatticeType(type)) {
    vertsValid = Interval();
    return false;
  }

  // Only the data of the other types goes here. The points of an earlier cloud stay, because
  // buildRandomPoints can extend them.
  if (type != LatticeType::Tetrahedral) lattice_.clearTetrahedra();
  if (type != LatticeType::Voronoi) {
    lattice_.voroData.clearPoints();
    lattice_.voroData.clearCells();
  }
  if (type != LatticeType::Brick) lattice_.brickData.clear();

  auto fail = [&vertsValid] {
    // A lattice that could not be built is never taken as valid.
    vertsValid = Interval();
    return false;
  };
  // A box that is flat along an axis has a zero product and fails here; buildUserPoints later
  // divides by the half sizes.
  if (s.x + s.y + s.z == 0.0f || s.x * s.y * s.z <= 0.0f) return fail();

  if (type == LatticeType::Tetrahedral) {
    const int m = s.MaxComponent();
    // The offset is a percentage of the longest side, added equally to all three: a 100 x 50 x 20
    // box with offset 10 becomes 110 x 60 x 30.
    const float pad = static_cast<float>(get<int>(Id::offset)) * s[m] / 100.0f;
    s = s + pad;
  }

  Point3 k = get<Point3>(Id::fragment_stretching);
  // Turns a stretch percentage into a factor: 0 gives 1, 75 gives 0.25. A stretch of 100 gives 0,
  // which the clamp below raises to 0.01 so that the division by k stays finite.
  for (int a = 0; a < 3; ++a) k[a] = 1.0f - k[a] / 100.0f;
  if (k.x < 1.0f || k.y < 1.0f || k.z < 1.0f) {
    for (int a = 0; a < 3; ++a) k[a] = std::clamp(k[a], 0.01f, 1.0f);
    // The two types go opposite ways: at 50 percent a side of 10 becomes 20 for the tetrahedral
    // grid but 5 for the point cloud. Bricks keep their size.
    if (type == LatticeType::Tetrahedral) s = s / k;
    if (type == LatticeType::Voronoi) s = s * k;
  }
  lattice_.stretch = k;
  fragments_.latticeSize = s;
  // The box is centred on the origin, so its max is also the half size; the point builders rely on
  // this when they scale by max() or divide by it.
  fragments_.vertBox = QVBBox(s * -0.5f, s * 0.5f);

  if (type == LatticeType::Tetrahedral) {
    buildTetraGrid();
    // An empty grid is a failure unless the element limit refused it. A refusal passes as success,
    // so that the fragmenting stage gets to report the count.
    if (lattice_.cellOrder.empty() && lattice_.refusedElements == 0) return fail();
  } else if (type == LatticeType::Voronoi) {
    if (!buildPointCloud()) return fail();
  } else if (type == LatticeType::Brick) {
    if (!buildBricks()) return fail();
  }
  narrowInterval(valid, vertsValid);
  return true;
}

void LatticeStage::buildTetraGrid() {
  lattice_.clearTetrahedra();
  TetraGridSettings g;
  g.subType = lattice_.subType;
  if (g.subType != 0 && g.subType != 1) return;  // no count parameter names such a grid
  const Point3 counts = get<Point3>(g.subType == 0 ? Id::num_cubes : Id::fragment_density);
  for (int a = 0; a < 3; ++a) {
    // Far beyond any element limit; keeps the conversion defined.
    const float c = std::clamp(counts[a], -1.0f, 1.0e7f);
    // A NaN passes through the clamp unchanged, so it is caught here and becomes 0; infinities are
    // already clamped. Fractions are cut off: 12.9 gives 12.
    g.counts[a] = std::isfinite(c) ? static_cast<int>(c) : 0;
  }
  // Only subType and counts are set in g at this point, so the estimate must not depend on the
  // fields filled in below.
  if (refusedForLimit(Lattice::leastTetraElements(g))) return;
  g.seed = get<int>(Id::fragment_seed);
  g.noiseScale = get<int>(Id::noise_scale);
  const QVMatrix4 gizmo = get<Matrix3>(Id::lattice_gizmo_tm);
  QVAffineParts parts;
  gizmo.decompose(parts);
  g.rotation = parts.q.toMatrix();
  // The fragment stage maps the grid onto the mesh through the gizmo's
  // translation and scale; the grid must reach every part of the mesh there.
  QVMatrix4 invM = FragmentStage::latticeTransform(params_, fragments_.vertsValid, Id::lattice_gizmo_tm, -1,
                                                   Id::lattice_gizmo_tm);
  const QVMatrix4 inputTM = get<Matrix3>(Id::input_tm);
  const QVMesh& inputMesh = input_.inputMesh;
  // The invert works in place and has to run before the product uses invM. The mesh box goes
  // through the input transform first, then back into the grid's frame. If the matrix has no
  // inverse or the box is empty, cover keeps its default.
  if (invM.invert() && !inputMesh.box.isEmpty()) g.cover = inputMesh.box.transformed(inputTM * invM);
  lattice_.buildTetraGrid(g, fragments_.latticeSize, fragments_.vertBox);
}

bool LatticeStage::buildPointCloud() {
  VoroData& cloud = lattice_.voroData;
  // Cells are always rebuilt, but the points are left for the chosen builder to drop or reuse.
  cloud.clearCells();
  // The value is dropped: the read is there to narrow vertsValid, also for the radial case, which
  // does not use this matrix itself.
  get<Matrix3>(Id::input_tm);
  switch (lattice_.subType) {
    case 0:
    case 4: return buildRandomPoints(lattice_.subType);
    case 1: return buildUserPoints();
    case 2:
      cloud.clear();
      cloud.makeRadialPoints(radialPoints(), fragments_.vertBox);
      return true;
    case 3: return buildNodePoints();
    default: return true;
  }
}

// Places points by trial: a candidate is drawn in the lattice box, moved by the bias, taken into
// mesh space and kept if it passes the noise band and lies inside the mesh. Subtypes 0 and 4
// differ only in the parameter that gives the count.
bool LatticeStage::buildRandomPoints(int subtype) {
  VoroData& cloud = lattice_.voroData;
  QVMesh& inputMesh = input_.inputMesh;
  const QVBBox& vertBox = fragments_.vertBox;
  const QVMatrix4 Mi = get<Matrix3>(Id::input_tm);
  const QVMatrix4 Mc = get<Matrix3>(Id::center_gizmo_tm);
  QVMatrix4 Ml = get<Matrix3>(Id::lattice_gizmo_tm);
  if (!Ml.invert()) {
    cloud.clear();  // no stale points survive a failed build
    return false;
  }
  // Ml already holds its inverse here, so A places the centre gizmo in the lattice gizmo's frame.
  const QVMatrix4 A = Ml * Mc;
  QVMatrix4 MiInv = Mi;
  MiInv.invert();

  const int n = get<int>(subtype == 4 ? Id::voronoi_uni_num : Id::voronoi_irr_num);
  // The limits are entered one higher than the noise they are compared with: 1.5 is tested as 0.5,
  // since FastNoise values lie around zero, roughly from -1 to 1.
  const float high = get<float>(Id::voronoi_irr_noise_high) - 1.0f;
  const float low = get<float>(Id::voronoi_irr_noise_low) - 1.0f;
  const float gain = get<float>(Id::voronoi_irr_noise_roughness);
  const float frequency = get<float>(Id::voronoi_irr_noise_frequence);
  const int noiseType = get<int>(Id::voronoi_irr_noise_type);
  const float b = get<float>(Id::voronoi_irr_bias);
  const int seed = get<int>(Id::fragment_seed);
  if (n < 1) {
    cloud.clear();
    return false;
  }
  if (refusedForLimit(n)) {
    cloud.clear();
    return true;
  }
  // Both are prepared before the parallel loop, whose tasks share the mesh and only read it.
  inputMesh.buildBBox(false);
  inputMesh.buildTriangleIndex(false);

  cloud.prepareGenerator(inputMesh, vertBox, seed, b, A, noiseType, frequency, gain, low, high);

  // Points still in the cloud after prepareGenerator are kept. With k = 30 and n = 50 only points
  // 30 to 49 are made below; with k above n the surplus is cut off.
  const int k = cloud.getNumPoints();
  if (k == n) return true;
  if (k > n) {
    cloud.setNumPoints(static_cast<unsigned>(n));
    // The returned seeds are dropped; the call matters only for what it does to the cloud's own
    // state.
    cloud.pointSeeds(0, n);
    return true;
  }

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
  // The noise keeps a pointer to lookup, so lookup must stay alive until the parallel loop has
  // ended.
  noise.cellularNoiseLookup = &lookup;

  const Point3 c0 = translationOf(cloud.matrix);
  const float bias = cloud.bias;
  const float r0 = bias != 0.0f ? biasReach(c0, vertBox) : 0.0f;
  // Sized before the loop, so that each task writes to its own index and nothing is reallocated
  // meanwhile.
  cloud.setNumPoints(static_cast<unsigned>(n));
  // One char per point, not vector<bool>: packed bits would make tasks writing neighbouring flags
  // race.
  std::vector<char> removed(static_cast<std::size_t>(n), 0);
  const float e = get<float>(Id::abs_err);
  const QVMesh& mesh = *cloud.mesh;
  const Point3 boxMax = vertBox.max();

  // Each point draws from its own generator, seeded in point order from the
  // cloud's; with the seeds drawn first the points are placed in parallel
  // and come out the same. A point costs a few ray casts through the mesh,
  // so each is its own task.
  const std::vector<std::uint32_t> seeds = cloud.pointSeeds(k, n);
  parallelFor(k, n, kGrainCostly, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      RandomGen local(seeds[static_cast<std::size_t>(i - k)]);
      bool placed = false;
      for (int attempt = 0; attempt < 10 && !placed; ++attempt) {
        // Named draws fix the order in which the generator is used; as constructor arguments their
        // order would be unspecified.
        const float d1 = local.nextFloat(1, -1), d2 = local.nextFloat(1, -1), d3 = local.nextFloat(1, -1);
        const Point3 u(d3, d2, d1);
        Point3 p = u * boxMax;
        if (bias != 0.0f) p += biasOffset(p, u, c0, r0, bias);
        const Point3 q = MiInv.transformPoint(p);
        if (cloud.noiseType != 0) {
          const float v = noise.getNoise(q.x, q.y, q.z);
          // A rejected candidate uses up one of the ten attempts. The noise test comes first
          // because it spares the ray casts.
          if (v < low || v > high) continue;
        }
        if (isPointInsideMesh(q, mesh, e)) {
          cloud.setPoint(static_cast<unsigned>(i), p);
          placed = true;
        }
      }
      if (placed) continue;
      // After ten misses an unbiased point is put on a randomly picked face. With a bias, or with
      // no faces listed, it is marked for removal.
      if (bias == 0.0f && !cloud.faceList.empty()) {
        const int pick = local.nextInt(static_cast<std::int64_t>(cloud.faceList.size()), 0);
        const QVFace& f = *mesh.getFace(cloud.faceList[static_cast<std::size_t>(pick)]);
        const float a = local.nextFloat(1, 0);
        const float a2 = local.nextFloat(1 - a, 0);
        // The three weights add up to 1, so the point stays within the triangle: a = 0.5 and a2 =
        // 0.2 leave 0.3.
        const float a3 = 1 - a - a2;
        const Point3 onFace = mesh.getVert(f.v[0])->pos * a + mesh.getVert(f.v[1])->pos * a2 +
                              mesh.getVert(f.v[2])->pos * a3;
        cloud.setPoint(static_cast<unsigned>(i), Mi.transformPoint(onFace));
      } else {
        removed[static_cast<std::size_t>(i)] = 1;
      }
    }
  });
  const bool anyRemoved = std::find(removed.begin(), removed.end(), 1) != removed.end();
  if (anyRemoved) {
    std::vector<Point3>& pts = cloud.getPoints();
    std::size_t w = 0;
    // Closes the gaps in place and keeps the order: flags 0, 1, 0 keep points 0 and 2. w never
    // passes r, so no unread point is overwritten. The cloud may end up with fewer than n points
    // and still counts as built.
    for (std::size_t r = 0; r < pts.size(); ++r) {
      if (!removed[r]) pts[w++] = pts[r];
    }
    pts.resize(w);
  }
  return true;
}

bool LatticeStage::buildBricks() {
  BrickData& bricks = lattice_.brickData;
  bricks.clear();
  // Two empty lists have equal counts, so they pass and give a set without bricks.
  const int n = params_.store.getCount<Point3>(Id::brick_centres);
  // A centre without its size (or the reverse) names no brick: nothing is cut.
  if (params_.store.getCount<Point3>(Id::brick_sizes) != n) return false;
  bricks.setBounds(fragments_.vertBox);
  bricks.setNumPoints(static_cast<unsigned>(n));
  for (int i = 0; i < n; ++i) {
    bricks.setPointAndGrow(static_cast<unsigned>(i), get<Point3>(Id::brick_centres, i));
    bricks.getSize(i) = get<Point3>(Id::brick_sizes, i);
  }
  return true;
}

bool LatticeStage::buildUserPoints() {
  VoroData& cloud = lattice_.voroData;
  const QVBBox& vertBox = fragments_.vertBox;
  QVMatrix4 MnInv = get<Matrix3>(Id::node_tm);
  const QVMatrix4 Mc = get<Matrix3>(Id::center_gizmo_tm);
  QVMatrix4 MlInv = get<Matrix3>(Id::lattice_gizmo_tm);
  const QVMatrix4 Mi = get<Matrix3>(Id::input_tm);
  cloud.clear();
  // The cloud was cleared just before, so a gizmo or node matrix without an inverse leaves no old
  // points behind.
  if (!MnInv.invert() || !MlInv.invert()) return false;
  cloud.setBounds(vertBox);
  const float b = get<float>(Id::voronoi_custom_bias);
  cloud.bias = b;
  cloud.setMatrix(MlInv * Mc);
  const Point3 c0 = cloud.getCentre();
  const float r0 = b != 0.0f ? biasReach(c0, vertBox) : 0.0f;
  const int count = params_.store.getCount<Point3>(Id::voronoi_custom_points);
  cloud.setNumPoints(static_cast<unsigned>(count));
  const QVMatrix4 toInput = MnInv * Mi;
  for (int k = 0; k < count; ++k) {
    const Point3 p = get<Point3>(Id::voronoi_custom_points, k);
    Point3 q = toInput.transformPoint(p);
    // The bias needs the position as a fraction of the half size: 5 in a half size of 10 is 0.5.
    // Here it is derived from the point, whereas the random builder draws it first.
    const Point3 u = q / vertBox.max();
    if (b != 0.0f) q += biasOffset(q, u, c0, r0, b);
    cloud.setPointAndGrow(static_cast<unsigned>(k), q);
  }
  return true;
}

// Although const, this narrows vertsValid with each read, because get reaches it through a
// reference.
RadialPoints LatticeStage::radialPoints() const {
  RadialPoints r;
  r.radius = get<float>(Id::voronoi_rad_radius);
  r.divergence = get<float>(Id::voronoi_rad_divergence);
  r.flat = get<int>(Id::voronoi_rad_restrict_to_plane) != 0;
  r.rings = get<int>(Id::voronoi_rad_rings_count);
  r.focus = get<float>(Id::voronoi_rad_rings_focus);
  r.strength = get<float>(Id::voronoi_rad_rings_streght);
  r.ringRandom = get<float>(Id::voronoi_rad_rings_random);
  r.rays = get<int>(Id::voronoi_rad_rays_count);
  r.rayRandom = get<float>(Id::voronoi_rad_rays_random);
  r.twist = get<float>(Id::voronoi_rad_rays_twist);
  r.seed = get<int>(Id::fragment_seed);
  return r;
}

bool LatticeStage::buildNodePoints() {
  VoroData& cloud = lattice_.voroData;
  cloud.clear();
  cloud.setBounds(fragments_.vertBox);
  QVMatrix4 MnInv = get<Matrix3>(Id::node_tm);
  if (!MnInv.invert()) return true;  // an empty cloud
  const QVMatrix4 Mi = get<Matrix3>(Id::input_tm);
  const int count = params_.store.getCount<INode*>(Id::voronoi_object_obj_list);
  const int percentage = get<int>(Id::voronoi_object_percentage);
  const float step = get<float>(Id::voronoi_object_spline_step);
  const int limit = get<int>(Id::voronoi_object_spline_limit);
  const float divergence = get<float>(Id::voronoi_object_divergence);
  const QVMatrix4 W = MnInv * Mi;
  std::vector<Point3>& pts = cloud.getPoints();
  for (int m = 0; m < count; ++m) {
    const NodeHolder h = get<INode*>(Id::voronoi_object_obj_list, m);
    if (!h.isSet()) continue;
    // Marks where this node's points start. Those before it are already transformed and must not
    // be transformed again.
    const std::size_t k0 = pts.size();
    QVMatrix4 toInput = W;
    switch (h.kind) {
      case NodeHolder::kShape: h.addSplinePoints(params_.t, step, limit, pts); break;
      case NodeHolder::kMesh:
        h.addMeshVertices(params_.t, static_cast<float>(percentage), pts);
        toInput = h.getTransform(params_.t) * W;  // object space to world space first
        break;
      case NodeHolder::kParticles: h.addParticles(params_.t, static_cast<float>(percentage), pts); break;
      default: break;
    }
    for (std::size_t i = k0; i < pts.size(); ++i)
      cloud.setPointAndGrow(static_cast<unsigned>(i), toInput.transformPoint(pts[i]));
  }
  if (divergence != 0.0f) {
    // One generator runs serially over the points of all nodes, so the same seed and point order
    // give the same shifts. Each axis moves on its own, by up to divergence either way.
    RandomGen gen(static_cast<std::uint32_t>(get<int>(Id::fragment_seed)));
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
