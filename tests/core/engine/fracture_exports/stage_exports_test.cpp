// The stage exports the plug-ins call between passes, through the shipped
// library only: each invalidation redoes its step as a fresh engine would,
// explode by mesh elements, the inner material of a cached pass and the
// vertex normals brought back after a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "host/bitarray.h"
#include "host/mesh.h"
#include "host/obj_io.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

void setInt(Api::Handle& h, int id, int v) {
  Interval valid = FOREVER;
  Api::IQVParams::setParam<int>(h, id, 0, v, valid, 0);
}
void setFloat(Api::Handle& h, int id, float v) {
  Interval valid = FOREVER;
  Api::IQVParams::setParam<float>(h, id, 0, v, valid, 0);
}

// The wall made five times as thick, so that some pieces lie inside, with
// texture coordinates, so that new faces get mapped.
Mesh wall() {
  Mesh m = host::ReadObj("samples/wall.obj").mesh;
  for (int i = 0; i < m.getNumVerts(); ++i) m.verts[i].y *= 5.0f;
  m.setMapSupport(1);
  return m;
}

// The wall in Voronoi pieces with every stage's parameters registered.
Api::Handle wallEngine(Mesh& input, bool damage, bool clusters) {
  Api::Handle h = Api::New(input, 0, true);
  Api::InitAllParams(h, true, damage, clusters);
  setInt(h, Id::fragment_type, 1);
  setInt(h, Id::voronoi_type, 0);
  setInt(h, Id::voronoi_irr_num, 60);
  setInt(h, Id::fragment_seed, 5);
  return h;
}

Mesh passed(Api::Handle& h) {
  Interval valid = FOREVER;
  EXPECT_TRUE(Api::Modify(h, 0, valid));
  Mesh out;
  EXPECT_TRUE(Api::GetFinalMesh(h, out));
  return out;
}

// What differs between two meshes: vertices (to the bit), face corners,
// materials and texture channel 1; empty when they are the same.
std::string differences(const Mesh& a, const Mesh& b) {
  if (a.getNumVerts() != b.getNumVerts() || a.getNumFaces() != b.getNumFaces())
    return std::to_string(a.getNumVerts()) + "/" + std::to_string(a.getNumFaces()) + " against " +
           std::to_string(b.getNumVerts()) + "/" + std::to_string(b.getNumFaces()) + " vertices/faces";
  int verts = 0, faces = 0;
  for (int i = 0; i < a.getNumVerts(); ++i) verts += a.verts[i] == b.verts[i] ? 0 : 1;
  for (int i = 0; i < a.getNumFaces(); ++i) {
    bool same = a.faces[i].getMatID() == b.faces[i].getMatID();
    for (int k = 0; k < 3; ++k) same = same && a.faces[i].v[k] == b.faces[i].v[k];
    faces += same ? 0 : 1;
  }
  std::string out;
  if (verts) out += std::to_string(verts) + " vertices ";
  if (faces) out += std::to_string(faces) + " faces ";
  if (a.mapSupport(1) != b.mapSupport(1) || (a.mapSupport(1) && !(a.Map(1) == b.Map(1)))) out += "channel 1";
  return out;
}

// Faces joined through shared vertices: the part of each face.
std::vector<int> partsOf(const Mesh& m, int* count) {
  std::vector<int> up(static_cast<std::size_t>(m.getNumVerts()));
  std::iota(up.begin(), up.end(), 0);
  std::function<int(int)> root = [&](int v) { return up[v] == v ? v : up[v] = root(up[v]); };
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (int k = 1; k < 3; ++k) up[root(m.faces[f].v[k])] = root(m.faces[f].v[0]);
  std::vector<int> id(up.size(), -1), part(static_cast<std::size_t>(m.getNumFaces()));
  *count = 0;
  for (int f = 0; f < m.getNumFaces(); ++f) {
    int& r = id[root(m.faces[f].v[0])];
    if (r < 0) r = (*count)++;
    part[f] = r;
  }
  return part;
}

}  // namespace

// Each invalidation after a change of the settings it covers (as the
// modifier sends them): the next pass gives what a fresh engine with the new
// settings gives. An export that redid nothing would keep the old result.
TEST(StageExports, APassAfterEachInvalidationEqualsAFreshPass) {
  const auto setup = [](Api::Handle& h) {
    setInt(h, Id::damage_go, 1);
    setFloat(h, Id::damage_random, 20.0f);
    setInt(h, Id::damage_scr_count, 2);
    setInt(h, Id::damage_noise_type_ui, 3);
    setInt(h, Id::damage_opt_min_tets, 0);
    setInt(h, Id::clusters_go, 1);
    setInt(h, Id::clusters_use_damage, 1);
    setInt(h, Id::clusters_by_half_count, 3);
    setInt(h, Id::mesh_glue, 1);
  };
  struct Case {
    const char* name;
    std::function<void(Api::Handle&)> change;   // the new settings
    std::function<void(Api::Handle&)> invalidate;
  };
  const Case cases[] = {
      {"fragment elements",
       [](Api::Handle& h) {
         Interval v = FOREVER;
         Matrix3 tm;
         Api::IQVParams::getParam<Matrix3>(h, Id::lattice_gizmo_tm, 0, tm, v, 0);
         tm.Translate(Point3(7.0f, 0.0f, 3.0f));
         v = FOREVER;
         Api::IQVParams::setParam<Matrix3>(h, Id::lattice_gizmo_tm, 0, tm, v, 0);
       },
       [](Api::Handle& h) { Api::IQVFragment::InvalidateFrElements(h); }},
      {"all damage", [](Api::Handle& h) { setInt(h, Id::damage_opt_seed, 9); },
       [](Api::Handle& h) { Api::IQVDamage::InvalidateDmAll(h); }},
      {"inner damage", [](Api::Handle& h) { setInt(h, Id::damage_all_inner, 1); },
       [](Api::Handle& h) { Api::IQVDamage::InvalidateDmInner(h); }},
      {"scratches", [](Api::Handle& h) { setInt(h, Id::damage_scr_count, 6); },
       [](Api::Handle& h) { Api::IQVDamage::InvalidateDmScratches(h); }},
      {"noise", [](Api::Handle& h) { setFloat(h, Id::damage_noise_frequence, 1.0f); },
       [](Api::Handle& h) { Api::IQVDamage::InvalidateDmNoise(h); }},
      {"damage tessellate and relax", [](Api::Handle& h) { setFloat(h, Id::mesh_relax, 0.5f); },
       [](Api::Handle& h) {
         Api::IQVDamage::InvalidateDmSTR(h);
         Api::IQVCluster::InvalidateClSTR(h);
       }},
      {"cluster material", [](Api::Handle& h) { setInt(h, Id::mesh_material_id, 6); },
       [](Api::Handle& h) {
         Api::IQVFragment::InvalidateFrMaterial(h);
         Api::IQVDamage::InvalidateDmMaterial(h);
         Api::IQVDamage::InvalidateDmSTR(h);
         Api::IQVCluster::InvalidateClMaterial(h);
         Api::IQVCluster::InvalidateClSTR(h);
       }},
      {"mapping", [](Api::Handle& h) { setFloat(h, Id::mesh_map_scale, 3.0f); },
       [](Api::Handle& h) { Api::IQVMesh::InvalidateUVWMapping(h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh input = wall();
    Api::Handle h = wallEngine(input, true, true);
    setup(h);
    const Mesh before = passed(h);
    c.change(h);
    c.invalidate(h);
    const Mesh again = passed(h);
    EXPECT_NE(differences(before, again), "") << "the change does not show";

    Mesh freshInput = wall();
    Api::Handle fresh = wallEngine(freshInput, true, true);
    setup(fresh);
    c.change(fresh);
    EXPECT_EQ(differences(again, passed(fresh)), "");
  }
}

// One face group per connected part of the final mesh, whatever the lattice
// made: the groups cover every face once, each within one part. Clusters of
// unglued fragments show it: they explode into one group per cluster, their
// mesh into one per fragment.
TEST(StageExports, ExplodeByMeshElementsGivesOneGroupPerPartOfTheMesh) {
  for (const bool clusters : {false, true}) {
    SCOPED_TRACE(clusters ? "unglued clusters" : "fragments");
    Mesh input = wall();
    Api::Handle h = wallEngine(input, false, clusters);
    if (clusters) {
      setInt(h, Id::clusters_go, 1);
      setInt(h, Id::clusters_by_half_count, 3);
      setInt(h, Id::mesh_glue, 0);
    }
    passed(h);
    Mesh out;
    std::vector<BitArray> groups;
    ASSERT_TRUE(Api::Explode(h, 0, false, false, out, groups));
    const std::size_t byLattice = groups.size();
    setInt(h, Id::explode_mesh_elements, 1);
    groups.clear();
    ASSERT_TRUE(Api::Explode(h, 0, false, false, out, groups));
    int parts = 0;
    const std::vector<int> part = partsOf(out, &parts);
    EXPECT_EQ(static_cast<int>(groups.size()), parts);
    EXPECT_GT(parts, 20);
    if (clusters) {
      EXPECT_LT(byLattice, groups.size());
    } else {
      EXPECT_EQ(byLattice, groups.size());
    }
    std::vector<int> seen(static_cast<std::size_t>(out.getNumFaces()), 0);
    for (const BitArray& g : groups) {
      ASSERT_EQ(g.GetSize(), out.getNumFaces());
      int first = -1;
      for (int f = 0; f < g.GetSize(); ++f) {
        if (!g[f]) continue;
        ++seen[f];
        if (first < 0) first = part[f];
        EXPECT_EQ(part[f], first);
      }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), out.getNumFaces());
  }
}

// The inner faces of a pass that only re-applies the material carry what a
// fresh cut gives them: the id less one, and 0 for 0 and below.
TEST(StageExports, ACachedPassGivesTheInnerFacesTheMaterialOfAFreshCut) {
  for (const int m : {5, 1, 0, -3}) {
    SCOPED_TRACE(m);
    Mesh input = wall();
    Api::Handle h = wallEngine(input, false, false);
    setInt(h, Id::mesh_material_id, 3);
    const Mesh first = passed(h);
    setInt(h, Id::mesh_material_id, m);
    Api::IQVFragment::InvalidateFrMaterial(h);
    const Mesh cached = passed(h);

    Mesh freshInput = wall();
    Api::Handle fresh = wallEngine(freshInput, false, false);
    setInt(fresh, Id::mesh_material_id, m);
    EXPECT_EQ(differences(cached, passed(fresh)), "");
    // The faces that carried 2 (material 3) now carry the new one.
    int inner = 0;
    for (int f = 0; f < first.getNumFaces(); ++f)
      if (first.faces[f].getMatID() == 2) {
        ++inner;
        EXPECT_EQ(cached.faces[f].getMatID(), m > 0 ? m - 1 : 0);
      }
    EXPECT_GT(inner, 0);
  }
}

// Normals specified on the input come back on the fragments on request, and
// go again when they are not to be kept.
TEST(StageExports, VertexNormalsAreRestoredAfterAPassAndDroppedWhenNotKept) {
  Mesh input = host::ReadObj("fuzz/corpus/obj_reader/cube.obj").mesh;
  ASSERT_NE(input.GetSpecifiedNormals(), nullptr);
  Api::Handle h = Api::New(input, 0, true);
  setInt(h, Id::voronoi_type, 0);
  setInt(h, Id::voronoi_irr_num, 8);
  setInt(h, Id::preserve_normals, 0);
  const Mesh plain = passed(h);
  EXPECT_TRUE(plain.GetSpecifiedNormals() == nullptr || plain.GetSpecifiedNormals()->GetNumFaces() == 0);

  ASSERT_TRUE(Api::IQVMesh::RestoreVNormals(h, true));
  Mesh restored;
  ASSERT_TRUE(Api::GetFinalMesh(h, restored));
  ASSERT_NE(restored.GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(restored.GetSpecifiedNormals()->GetNumFaces(), restored.getNumFaces());
  EXPECT_EQ(differences(restored, plain), "");

  ASSERT_TRUE(Api::IQVMesh::RestoreVNormals(h, false));
  Mesh dropped;
  ASSERT_TRUE(Api::GetFinalMesh(h, dropped));
  EXPECT_TRUE(dropped.GetSpecifiedNormals() == nullptr || dropped.GetSpecifiedNormals()->GetNumFaces() == 0);
}
