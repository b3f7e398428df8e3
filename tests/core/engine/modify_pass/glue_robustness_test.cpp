// Glue robustness as a user meets it: real meshes cut by Voronoi cells,
// clustered by every method, damaged or not, glued by the stage or by
// explode, at weld distances from far below the fragments' size to half of
// it. Every glued piece must be closed, without a face of no area, hold the
// volume of its fragments within 1e-6 of the object's, and no point of the
// object may lie inside two pieces.
//
// The cases named in the fault reports run first; then a fixed draw of random
// cases. QV_GLUE_SOAK=N draws N more cases from another seed for a longer run
// (QV_GLUE_SOAK_SEED picks that seed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "engine/cluster_pieces.h"
#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "host/shade_context.h"
#include "host/texmap.h"
#include "lattice/point_inside.h"
#include "mesh/shatter_face_data.h"
#include "support/element_pieces.h"
#include "support/engine_state_access.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"
#include "support/soak.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;
using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

constexpr double kVolumeTolerance = 1e-6;

enum class Method { None, Radial, Halves, PointCloud, Layers, Crumbs };

const char* methodName(Method m) {
  switch (m) {
    case Method::None: return "no clusters";
    case Method::Radial: return "radial";
    case Method::Halves: return "halves";
    case Method::PointCloud: return "point cloud";
    case Method::Layers: return "debris layers";
    case Method::Crumbs: return "crumbs";
  }
  return "?";
}

// The texture-map method ahead of the case's method: off, black elements
// joining the white regions, or black elements as one-element debris.
enum class TextureMap { Off, BlackJoins, BlackAsDebris };

// Stripes across the object's x: white and black bands in turn.
class Stripes : public Texmap {
public:
  explicit Stripes(int bands) : bands_(bands) {}
  float EvalMono(ShadeContext& sc) override {
    return static_cast<int>(std::floor(sc.UVW(1).x * static_cast<float>(bands_))) % 2 == 0 ? 1.0f : 0.0f;
  }

private:
  int bands_;
};

struct Shape {
  const char* name;
  std::function<Mesh()> make;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"cube", [] { return qvtest::MakeHostUnitCube(); }},
      {"L-shape", [] { return qvtest::MakeHostLShape(); }},
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }},
      {"torus", [] { return qvtest::MakeHostTorus(48, 24, 1.0f, 0.35f); }},
  };
  return all;
}

const Mesh& shapeMesh(const std::string& name) {
  static std::map<std::string, Mesh> cache;
  if (const auto it = cache.find(name); it != cache.end()) return it->second;
  for (const Shape& s : shapes())
    if (name == s.name) return cache.emplace(name, s.make()).first->second;
  throw std::invalid_argument("no shape " + name);
}

struct GlueCase {
  std::string shape;
  int count = 100;
  int seed = 7;
  float weld = 0.1f;
  Method method = Method::PointCloud;
  int clusters = 5;
  bool damage = false;
  bool stageGlue = true;  // else explode glues
  bool tetrahedra = false;  // count cubes per axis instead of Voronoi cells
  TextureMap texture = TextureMap::Off;
};

std::string describe(const GlueCase& c) {
  std::ostringstream s;
  s << c.shape << ", " << c.count << (c.tetrahedra ? " cubes of tetrahedra" : " cells") << ", seed " << c.seed << ", weld " << c.weld << ", ";
  if (c.texture != TextureMap::Off)
    s << "texture map " << c.clusters + 1 << " stripes" << (c.texture == TextureMap::BlackAsDebris ? " black as debris" : "") << ", ";
  s << methodName(c.method);
  if (c.method != Method::None) s << " " << c.clusters;
  s << (c.damage ? ", damage" : "") << (c.stageGlue ? ", stage glue" : ", explode glue");
  return s.str();
}

void setInt(Api::Handle& h, int id, int value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, id, 0, value, v, 0);
}

void setFloat(Api::Handle& h, int id, float value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<float>(h, id, 0, value, v, 0);
}

// An engine with the case's fragmenting, damage, clustering and glue, its
// pass run. Relaxing and tessellating stay off: they move the inner faces on
// purpose. The map, when the case has one, must outlive the engine.
Api::Handle gluePass(const GlueCase& c, Mesh mesh, Texmap* map) {
  Api::Handle h = Api::New(mesh, 0, true);
  if (c.tetrahedra) {
    setInt(h, Id::fragment_type, 0);
    setInt(h, Id::tetra_type, 0);
    Interval v = FOREVER;
    const float n = static_cast<float>(c.count);
    Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(n, n, n), v, 0);
  } else {
    setInt(h, Id::fragment_type, 1);
    setInt(h, Id::voronoi_type, 0);
    setInt(h, Id::voronoi_irr_num, c.count);
  }
  setInt(h, Id::fragment_seed, c.seed);
  setFloat(h, Id::mesh_relax, 0.0f);
  setInt(h, Id::tesselate, 0);
  setFloat(h, Id::glue_weld_threshold, c.weld);
  setInt(h, Id::mesh_glue, c.stageGlue ? 1 : 0);
  if (c.damage) {
    Api::IQVDamage::InitDamageParams(h, true);
    setFloat(h, Id::damage_random, 30.0f);
    setInt(h, Id::damage_opt_seed, c.seed);
  }
  if (c.method != Method::None || c.texture != TextureMap::Off) {
    Api::IQVCluster::InitClusterParams(h, true);
    setInt(h, Id::clusters_seed, c.seed);
    setInt(h, Id::clusters_use_damage, 0);
    setFloat(h, Id::clusters_single_scale, 1.0f);  // debris keeps its size
    switch (c.method) {
      case Method::Radial: setInt(h, Id::clusters_by_radial_count, c.clusters); break;
      case Method::Halves: setInt(h, Id::clusters_by_half_count, c.clusters); break;
      case Method::PointCloud: setInt(h, Id::clusters_by_pcloud_count, c.clusters); break;
      case Method::Layers:
        setInt(h, Id::clusters_by_pcloud_count, c.clusters);
        setInt(h, Id::clusters_single_layers_count, 1);
        setInt(h, Id::clusters_crumb_max, 0);
        break;
      case Method::Crumbs:
        setInt(h, Id::clusters_by_pcloud_count, c.clusters);
        setInt(h, Id::clusters_single_layers_count, 1);
        setInt(h, Id::clusters_crumb_min, 1);
        setInt(h, Id::clusters_crumb_max, 3);
        break;
      case Method::None: break;
    }
    if (c.texture != TextureMap::Off) {
      Interval v = FOREVER;
      Api::IQVParams::setParam<Texmap*>(h, Id::clusters_by_texture_map, 0, map, v, 0);
      setInt(h, Id::clusters_by_texture_map_enable, 1);
      setFloat(h, Id::clusters_by_texture_map_threshold, 0.5f);
      setInt(h, Id::clusters_by_texture_map_black_as_debris, c.texture == TextureMap::BlackAsDebris ? 1 : 0);
    }
  }
  Interval valid = FOREVER;
  if (!Api::Modify(h, 0, valid)) throw std::runtime_error("the pass returned false");
  return h;
}

double tetVolume(const Point3& a, const Point3& b, const Point3& c) {
  return (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
}

// Signed volume of each element's fragment.
std::vector<double> fragmentVolumes(const QVMesh& m, int elements) {
  std::vector<double> out(static_cast<std::size_t>(elements), 0.0);
  for (const QVFace& f : m.faces) {
    const int e = faceElement(f);
    if (f.isDeleted() || e < 0 || e >= elements) continue;
    out[static_cast<std::size_t>(e)] += tetVolume(m.verts[static_cast<std::size_t>(f.v[0])].pos,
                                                  m.verts[static_cast<std::size_t>(f.v[1])].pos,
                                                  m.verts[static_cast<std::size_t>(f.v[2])].pos);
  }
  return out;
}

struct Pieces {
  std::vector<QVMesh> meshes;
  std::vector<std::vector<int>> elements;  // of each piece, ascending
};

// The explode's groups as meshes of their own, each with its box and
// triangle index for the inside test.
Pieces explodedPieces(const QVMesh& m, const std::vector<std::vector<int>>& groups) {
  Pieces out;
  for (const std::vector<int>& g : groups) {
    std::vector<char> in(m.faces.size(), 0);
    for (int f : g) in[static_cast<std::size_t>(f)] = 1;
    QVMesh piece(kMeshFaces);
    std::map<int, int> remap;
    std::vector<int> elements;
    for (int f : g) {
      const QVFace& face = m.faces[static_cast<std::size_t>(f)];
      if (face.isDeleted()) continue;
      QVFace nf = face;
      for (int k = 0; k < 3; ++k) {
        auto [it, added] = remap.emplace(face.v[k], piece.getNumVerts());
        if (added) piece.verts.push_back(m.verts[static_cast<std::size_t>(face.v[k])]);
        nf.v[k] = it->second;
      }
      nf.e = {-1, -1, -1};
      elements.push_back(faceElement(face));
      piece.faces.push_back(std::move(nf));
    }
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    piece.buildBBox(true);
    piece.buildTriangleIndex(true);
    out.meshes.push_back(std::move(piece));
    out.elements.push_back(std::move(elements));
  }
  return out;
}

// "" when the case's glued pieces pass; what went wrong otherwise.
std::string glueFault(const GlueCase& c, int overlapPoints = 400) {
  const Mesh& source = shapeMesh(c.shape);
  Stripes map(c.clusters + 1);
  Api::Handle h(nullptr, nullptr);
  try {
    h = gluePass(c, source, &map);
  } catch (const std::exception& e) {
    return std::string("the pass failed: ") + e.what();
  }
  if (c.texture != TextureMap::Off && !(h->passState().chainBits & CLUSTER_SET_TEXTURE_MAP))
    return "the texture-map method did not run";
  if (!h->explode(0, true, true)) return "explode returned false";
  const QVMesh& exploded = h->explodeState().explodedMesh();
  const std::vector<std::vector<int>>& groups = h->explodeState().elementGroups;
  const int ne = h->fragmentState().lattice.getNumElements();
  const std::vector<double> fragments = fragmentVolumes(h->fragmentState().fragmentMesh, ne);
  const double object = qvtest::HostSignedVolume(source);
  Pieces pieces = explodedPieces(exploded, groups);
  if (pieces.meshes.empty()) return "no pieces";
  // A fragment inside a piece keeps no face: the piece's fragments are the
  // connected piece of the cluster that holds the fragments of its faces.
  ClusterSet* set = EngineStateAccess::cluster(*h).rootClusters.find(static_cast<int>(h->passState().chainBits), false);
  if (!set) return "no final cluster set";
  std::vector<int> pieceOf(static_cast<std::size_t>(ne), -1);
  std::vector<std::vector<int>> all;
  for (const Cluster& cl : set->clusters)
    for (std::vector<int>& p : clusterPieces(cl)) {
      for (int e : p) pieceOf[static_cast<std::size_t>(e)] = static_cast<int>(all.size());
      all.push_back(std::move(p));
    }
  for (std::vector<int>& elements : pieces.elements) {
    std::vector<int> whole;
    for (int e : elements)
      if (e >= 0 && e < ne && pieceOf[static_cast<std::size_t>(e)] >= 0)
        for (int x : all[static_cast<std::size_t>(pieceOf[static_cast<std::size_t>(e)])]) whole.push_back(x);
    std::sort(whole.begin(), whole.end());
    whole.erase(std::unique(whole.begin(), whole.end()), whole.end());
    elements = std::move(whole);
  }

  std::ostringstream out;
  int reported = 0;
  const auto fault = [&](const std::string& what) {
    if (reported++ < 3) out << (reported > 1 ? "; " : "") << what;
  };
  for (std::size_t i = 0; i < pieces.meshes.size(); ++i) {
    const QVMesh& p = pieces.meshes[i];
    if (p.getNumFaces() == 0) {
      fault("piece " + std::to_string(i) + " has no faces");
      continue;
    }
    qvtest::MeshCheckOptions o;
    const std::vector<std::string> problems = qvtest::checkMesh(p, o);
    if (!problems.empty())
      fault("piece " + std::to_string(i) + ": " + std::to_string(problems.size()) + " problems, first: " + problems.front());
    double expected = 0.0;
    for (int e : pieces.elements[i])
      if (e >= 0 && e < ne) expected += fragments[static_cast<std::size_t>(e)];
    const double got = qvtest::signedVolume(p);
    if (!(std::fabs(got - expected) <= kVolumeTolerance * object))
    {
      std::ostringstream v;
      v.precision(9);
      v << "piece " << i << " volume " << got << " of its fragments' " << expected;
      fault(v.str());
    }
  }

  // Random points of the object's box: inside the object, inside exactly one
  // piece; outside it, inside none. Points near a surface are left out.
  QVMesh whole = h->inputState().inputMesh;
  whole.buildBBox(true);
  whole.buildTriangleIndex(true);
  const Point3 lo = whole.box.min(), hi = whole.box.max();
  const float tol = 1e-5f * (hi - lo).Length();
  std::mt19937 gen(static_cast<std::uint32_t>(c.seed * 7919 + c.count));
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  int twice = 0, none = 0;
  for (int k = 0; k < overlapPoints; ++k) {
    const Point3 q(lo.x + u(gen) * (hi.x - lo.x), lo.y + u(gen) * (hi.y - lo.y), lo.z + u(gen) * (hi.z - lo.z));
    const bool inObject = isPointInsideMesh(q, whole, tol);
    int in = 0;
    for (const QVMesh& p : pieces.meshes) in += isPointInsideMesh(q, p, tol) ? 1 : 0;
    if (in > 1) ++twice;
    if (inObject && in == 0 && !c.damage) ++none;
  }
  if (twice > 0) fault(std::to_string(twice) + " of " + std::to_string(overlapPoints) + " points inside two pieces");
  if (none > 0) fault(std::to_string(none) + " of " + std::to_string(overlapPoints) + " points of the object in no piece");
  return out.str();
}

}  // namespace

// The cases of the fault reports: 100 cells, seed 7.
TEST(GlueRobustness, ReportedCases) {
  const GlueCase cases[] = {
      // Explode's glue after damage, the stage glue off.
      {"cube", 100, 7, 0.1f, Method::None, 0, true, false},
      {"sphere 20k", 100, 7, 0.1f, Method::None, 0, true, false},
      {"torus", 100, 7, 0.1f, Method::None, 0, true, false},
      {"cube", 100, 7, 0.1f, Method::PointCloud, 5, true, false},
      // The narrow hole.
      {"sphere 20k", 100, 7, 0.1f, Method::Radial, 4, false, true},
      {"sphere 20k", 100, 7, 0.1f, Method::Halves, 3, false, true},
      {"sphere 20k", 100, 7, 1.0f, Method::Radial, 4, false, true},
      {"sphere 20k", 100, 7, 0.1f, Method::None, 0, false, false},
      // Every face deleted.
      {"cube", 100, 7, 1.0f, Method::Radial, 4, false, true},
      // Volume gained, pieces overlapping.
      {"cube", 100, 7, 0.1f, Method::PointCloud, 5, false, true},
      {"cube", 100, 7, 0.01f, Method::PointCloud, 5, false, true},
      // A distance near the fragments' size: 3 x 3 x 3 cubes of tetrahedra.
      {"cube", 3, 7, 0.2f, Method::None, 0, false, false, true},
      {"cube", 3, 7, 0.2f, Method::PointCloud, 3, false, true, true},
      // Three fragments crowding a sliver: a face of no area whose corner
      // nothing else holds folds over the neighbour's edge; the second also
      // leaves a chain of two such faces.
      {"sphere 20k", 192, 447, 0.0101643801f, Method::None, 0, false, false},
      {"sphere 20k", 65, 387, 0.0285879523f, Method::PointCloud, 4, false, false},
      {"sphere 20k", 189, 44, 0.00164633861f, Method::Halves, 3, false, true},
      {"sphere 20k", 128, 741, 0.00139603694f, Method::PointCloud, 6, false, true},
  };
  for (const GlueCase& c : cases) EXPECT_EQ(glueFault(c), "") << describe(c);
}

namespace {

std::vector<GlueCase> randomCases(std::uint32_t seed, int n) {
  std::mt19937 gen(seed);
  // The texture map is drawn apart, so the other draws stay as they were.
  std::mt19937 maps(seed ^ 0x7e37u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<GlueCase> out;
  const Method methods[] = {Method::None, Method::Radial, Method::Halves, Method::PointCloud, Method::Layers,
                            Method::Crumbs};
  for (int i = 0; i < n; ++i) {
    GlueCase c;
    c.shape = shapes()[gen() % shapes().size()].name;
    c.count = static_cast<int>(std::exp(u(gen) * std::log(500.0 / 20.0)) * 20.0);
    c.seed = static_cast<int>(gen() % 1000);
    c.method = methods[gen() % 6];
    c.clusters = 2 + static_cast<int>(gen() % 5);
    c.damage = gen() % 3 == 0;
    c.stageGlue = gen() % 2 == 0;
    // The fragments' size: the side of a cube of their mean volume.
    const double size = std::cbrt(qvtest::HostSignedVolume(shapeMesh(c.shape)) / c.count);
    c.weld = static_cast<float>(0.001 * std::exp(u(gen) * std::log(std::max(0.5 * size / 0.001, 1.0))));
    const TextureMap textures[] = {TextureMap::Off, TextureMap::Off, TextureMap::BlackJoins, TextureMap::BlackAsDebris};
    c.texture = textures[maps() % 4];
    out.push_back(c);
  }
  return out;
}

}  // namespace

TEST(GlueRobustness, RandomShapesMethodsAndDistances) {
  qvtest::ExpectSoakPasses(20261227u, 8, "QV_GLUE_SOAK", "QV_GLUE_SOAK_SEED", randomCases,
                           [](const GlueCase& c) { return glueFault(c); },
                           [](const GlueCase& c) { return describe(c); });
}


