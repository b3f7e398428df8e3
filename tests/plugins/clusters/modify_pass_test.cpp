// The modify pass through the host's pipeline: what it writes into the mesh
// and which changes throw which per-context cache away.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "clusters_fixture.h"
#include "clusters_scene.h"
#include "host/simpobj.h"
#include "host/triobj.h"
#include "modifier/clusters_param_ids.h"
#include "support/host_fixtures.h"

namespace {

using namespace Kzt::Max;
using clusterstest::ClustersScene;
using clusterstest::MakePiecedCube;
using P = ClustersParam;

// Each test here builds a node, sets parameters, calls Evaluate to run the pipeline, and only then
// reads Data(mod). The per-context data holds the elements and clusters of the last evaluation, so
// reading it earlier would show old or missing results.
class ClustersPass : public ClustersScene {
 protected:
  // The pieced cube under a new modifier with a gizmo over all of it.
  QVClusterMod* CubeNode(INode** out = nullptr, int n = 3) {
    // The cube has n pieces along each axis, each with its own 8 vertices and 12 faces. For n = 3
    // that is 27 elements and for n = 2 it is 8 elements with 64 vertices; the index arithmetic in
    // the tests below depends on these numbers and on the pieces being stored one after another.
    INode* node = AddMeshNode(MakePiecedCube(n));
    if (out) *out = node;
    QVClusterMod* mod = Apply(node);
    // Four points are fewer than the 27 or 8 pieces, so clusters can hold more than one piece.
    mod->pblock->SetValue(P::pc_numpoints, 0, 4);
    return mod;
  }
};

TEST_F(ClustersPass, DefaultParametersLeaveTheMeshUnchanged) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  // The reference is built afresh instead of being read back from the node, so a pass that altered
  // its own input would still show up as a difference.
  const Mesh in = MakePiecedCube(3);
  const Mesh out = Evaluate(node);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(out, &why)) << why;
  // Positions are compared without a tolerance: at the default scale of 100 percent not even a
  // rounding error from scaling about a centre may reach the vertices.
  EXPECT_EQ(out.verts, in.verts);
  ASSERT_EQ(out.getNumFaces(), in.getNumFaces());
  for (int f = 0; f < in.getNumFaces(); ++f)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.faces[f].v[c], in.faces[f].v[c]);
  EXPECT_FALSE(out.mapSupport(0)) << "no colours unless asked for";
  QVClusterData* d = Data(mod);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clusterer.elements.size(), 27u);
  EXPECT_FALSE(d->clusterer.clusters.empty()) << "the clustering ran";
  EXPECT_FALSE(mod->fitPending);
}

TEST_F(ClustersPass, ScaleShrinksEveryClusterAboutItsBoxCentre) {
  // The scale is a percentage. At 50 each vertex goes half way to its cluster's box centre, and at
  // 0 each cluster collapses onto that centre while keeping its vertices and faces.
  for (const float scale : {50.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    // SetUp runs once per test and not once per loop pass, so the scene is cleared by hand to keep
    // the earlier node and modifier out of this pass.
    host::ResetScene();
    INode* node = nullptr;
    QVClusterMod* mod = CubeNode(&node);
    // The comma operator runs the evaluation first, because the cluster count exists only after
    // it. The count is taken at the default scale, to show below that scaling does not change the
    // clustering.
    const std::size_t clusters = (Evaluate(node), Data(mod)->clusterer.clusters.size());
    mod->pblock->SetValue(P::cluster_scale, 0, scale);
    const Mesh out = Evaluate(node);
    const Mesh in = MakePiecedCube(3);
    QVClusterData* d = Data(mod);
    EXPECT_EQ(d->clusterer.clusters.size(), clusters) << "the same clusters, smaller";
    std::set<DWORD> moved;
    for (const auto& [id, c] : d->clusterer.clusters) {
      const Point3 centre = BoxCentre(c.boxMin, c.boxMax);
      for (DWORD v : c.verts) {
        // The input and output are read with the same index, so this also relies on the pass
        // keeping the vertex order. With scale 50, a vertex 1 unit from the centre must end 0.5
        // units from it.
        const Point3 want = (in.getVert(static_cast<int>(v)) - centre) * (scale * 0.01f) + centre;
        EXPECT_TRUE(out.getVert(static_cast<int>(v)).Equals(want, 1e-5f)) << "vertex " << v;
        moved.insert(v);
      }
    }
    // The set folds repeated vertices, so its size shows that the clusters together cover the
    // whole mesh.
    EXPECT_EQ(moved.size(), static_cast<std::size_t>(in.getNumVerts())) << "every vertex belongs to one cluster";
    EXPECT_EQ(out.getNumFaces(), in.getNumFaces());
  }
}

TEST_F(ClustersPass, OutsideClustersKeepTheirSizeUnlessAskedOrUsingThePointCloud) {
  struct Case {
    int outsideMode;
    bool scaleOutside;
    bool outsideShrinks;
  };
  // Mode 3 leaves the outside piece alone until the scale-outside flag is set, and mode 1 without
  // the flag leaves it alone too. Mode 0 shrinks it even with the flag off, which is why the
  // rollout disables that check box in mode 0.
  for (const Case k : {Case{3, false, false}, Case{3, true, true}, Case{0, false, true}, Case{1, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "outside " << k.outsideMode << " scale outside " << k.scaleOutside);
    host::ResetScene();
    INode* node = nullptr;
    QVClusterMod* mod = CubeNode(&node);
    // This first evaluation runs before the gizmo is narrowed, since fitPending is false after it;
    // the size and position set below are then not made while that flag is still up.
    Evaluate(node);
    // A gizmo around the first row of pieces only.
    mod->pblock->SetValue(P::pc_width, 0, 0.5f);
    mod->pblock->SetValue(P::pc_length, 0, 0.5f);
    mod->pblock->SetValue(P::pc_height, 0, 0.5f);
    SetGizmo(mod, TransMatrix(Point3(0.45f, 0.45f, 0.45f)));
    mod->pblock->SetValue(P::cluster_outside, 0, k.outsideMode);
    mod->pblock->SetValue(P::cluster_scale_outside, 0, k.scaleOutside ? 1 : 0);
    mod->pblock->SetValue(P::cluster_scale, 0, 50.0f);
    const Mesh out = Evaluate(node);
    const Mesh in = MakePiecedCube(3);
    // The last piece lies outside the gizmo; its first vertex is 26 * 8.
    const int v = 26 * 8;
    // A corner of a solid piece cannot coincide with the centre of its cluster's box, so any
    // scaling at 50 percent has to move it. One vertex is therefore enough to tell whether the
    // piece was scaled.
    EXPECT_EQ(!out.getVert(v).Equals(in.getVert(v), 1e-6f), k.outsideShrinks);
  }
}

TEST_F(ClustersPass, ColoursFollowTheSeedAndStayOutOfRenders) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  mod->pblock->SetValue(P::cluster_color, 0, 1);
  const Mesh first = Evaluate(node);
  // Channel 0 holds the vertex colours. The counts below must equal the mesh's own, so that each
  // mesh vertex has one colour entry at its own index.
  ASSERT_TRUE(first.mapSupport(0));
  ASSERT_EQ(first.getNumMapFaces(0), first.getNumFaces());
  ASSERT_EQ(first.getNumMapVerts(0), first.getNumVerts());
  // Every face of a cluster has the cluster's one colour.
  QVClusterData* d = Data(mod);
  // Collecting the colours in a set makes equal ones fall together, so the size check after the
  // loop fails if two clusters share a colour.
  std::set<std::tuple<float, float, float>> colours;
  for (const auto& [id, c] : d->clusterer.clusters) {
    // The colour is looked up with the mesh face's vertex index, which works because the channel
    // has one entry per mesh vertex. The loop below goes through the channel's own faces instead,
    // so the two ways of reading it must agree.
    const Point3 colour = first.Map(0).tv[first.faces[*c.faces.begin()].v[0]];
    colours.insert({colour.x, colour.y, colour.z});
    for (DWORD f : c.faces)
      for (int corner = 0; corner < 3; ++corner)
        EXPECT_EQ(first.Map(0).tv[first.Map(0).tf[f].t[corner]], colour);
  }
  EXPECT_EQ(colours.size(), d->clusterer.clusters.size());
  // The percentage is 100 by default, so the value stays the same and the next evaluation has to
  // reproduce the colours exactly.
  mod->pblock->SetValue(P::cluster_percentage, 0, 100.0f);
  EXPECT_EQ(Evaluate(node).Map(0).tv, first.Map(0).tv) << "the same seed, the same colours";

  // Both render calls drop every cache but the mesh copy, as the event table below shows. Getting
  // the first colours back after RenderEnd therefore also shows that rebuilding the points and
  // clusters gives the same result.
  mod->RenderBegin(0);
  EXPECT_FALSE(Evaluate(node).mapSupport(0)) << "a render writes no colours";
  mod->RenderEnd(0);
  EXPECT_EQ(Evaluate(node).Map(0).tv, first.Map(0).tv) << "the viewport shows them again";

  // With uniform points the seed also stales the point cloud, so the clusters as well as their
  // colours may change here.
  mod->pblock->SetValue(P::seed, 0, 9);
  EXPECT_NE(Evaluate(node).Map(0).tv, first.Map(0).tv);
}

// The mesh is two triangles that meet in vertex 0, and one custom point on either side along x
// gives each triangle its own cluster. Vertex 0 is then a corner of both, and scaling it once per
// cluster would pull it towards two centres.
TEST_F(ClustersPass, ACornerTwoClustersShareMovesOnce) {
  INode* node = AddMeshNode(clusterstest::MakeCornerTouchingTriangles());
  QVClusterMod* mod = Apply(node);
  mod->pblock->SetValue(P::pc_type, 0, kPointsCustom);
  // The table is sized first, because the two indexed writes that follow need their slots to
  // exist.
  mod->pblock->SetCount(P::pc_custom_points, 2);
  mod->pblock->SetValue(P::pc_custom_points, 0, Point3(4.0f, 0.0f, 0.0f), 0);
  mod->pblock->SetValue(P::pc_custom_points, 0, Point3(-4.0f, 0.0f, 0.0f), 1);
  mod->pblock->SetValue(P::cluster_scale, 0, 50.0f);
  const Mesh out = Evaluate(node);
  QVClusterData* d = Data(mod);
  ASSERT_EQ(d->clusterer.clusters.size(), 2u);
  // The first cluster in the map's order is the one expected to own the shared corner; the check
  // of its first vertex confirms that before its centre is used.
  const ElementCluster& owner = d->clusterer.clusters.begin()->second;
  EXPECT_EQ(owner.verts.front(), 0u);
  const Point3 centre = BoxCentre(owner.boxMin, owner.boxMax);
  // Vertex 0 lies at the origin, so (0 - centre) * 0.5 + centre comes to centre * 0.5. A centre at
  // (2, 0, 0), for example, would put it at (1, 0, 0); a second move about the other centre would
  // miss that.
  EXPECT_TRUE(out.getVert(0).Equals(centre * 0.5f, 1e-6f)) << "moved once, by its owner";
  // Two triangles with one common corner have 3 + 3 - 1 = 5 vertices, so the corner was not split
  // to suit both clusters.
  EXPECT_EQ(out.getNumVerts(), 5);
}

TEST_F(ClustersPass, EmptyAndSelectedMeshesPassThrough) {
  INode* empty = AddMeshNode(Mesh(), L"Empty");
  Apply(empty);
  const Mesh none = Evaluate(empty);
  EXPECT_EQ(none.getNumVerts(), 0);
  EXPECT_EQ(none.getNumFaces(), 0);

  Mesh selected = MakePiecedCube(2);
  selected.selLevel = MESH_FACE;
  // Each piece has 12 faces, so face 5 belongs to piece 0 and face 40 to piece 3. One selected
  // face is enough to mark its whole element, which is why two elements are expected below.
  selected.FaceSel().Set(5);
  selected.FaceSel().Set(40);
  INode* node = AddMeshNode(selected, L"Selected");
  QVClusterMod* mod = Apply(node);
  mod->pblock->SetValue(P::selection_mode, 0, kSelectionKeepAsElements);
  const Mesh out = Evaluate(node);
  // The output goes back to object level, yet the two face selection bits survive, so the
  // selection is still there for whatever reads it later.
  EXPECT_EQ(out.selLevel, MESH_OBJECT);
  EXPECT_TRUE(out.FaceSel()[5]);
  EXPECT_TRUE(out.FaceSel()[40]);
  EXPECT_EQ(out.FaceSel().NumberSet(), 2);
  int selectedElements = 0;
  for (const MeshElement& e : Data(mod)->clusterer.elements) selectedElements += e.selected;
  EXPECT_EQ(selectedElements, 2);
}

// Invalidation flags of one context's data.
struct Flags {
  bool mesh, gizmoValid, cloudValid, selRefresh, inputValid, orderValid;
  bool operator==(const Flags&) const = default;
};
// The gizmo and input validities are intervals and count as valid when not empty. Note the sense
// of selRefresh: it is true right after an evaluation and goes false when the selection has to be
// read again.
Flags Read(QVClusterData* d) {
  return {d->MeshCopy() != nullptr, !d->gizmoValid.Empty(), d->cloudValid, d->selRefresh, !d->inputValid.Empty(),
          d->orderValid};
}
// GoogleTest finds this operator through the namespace of Flags and uses it to print both sides of
// a failed comparison by name.
std::ostream& operator<<(std::ostream& o, const Flags& f) {
  return o << "mesh " << f.mesh << " gizmo " << f.gizmoValid << " cloud " << f.cloudValid << " selRefresh "
           << f.selRefresh << " input " << f.inputValid << " order " << f.orderValid;
}

// Every row starts from a node evaluated once, fires one event and reads the flags. A flag that
// stays up too long would give stale results, and one dropped without need would cost a
// recalculation.
TEST_F(ClustersPass, EventsThrowTheirCachesAway) {
  const Flags fresh{true, true, true, true, true, true};
  struct Case {
    const char* name;
    std::function<void(QVClusterMod*)> event;
    Flags after;
  };
  // The value is captured by copy, so the closure can outlive this call, and a string literal
  // decays to a pointer on the way in. The literal's type picks the SetValue overload, so write
  // 3.0f and not 3 for a float parameter.
  auto param = [](ParamID id, auto value) {
    return [id, value](QVClusterMod* m) { m->pblock->SetValue(id, 0, value); };
  };
  const Flags cloudGone{true, true, false, true, true, true};
  const Flags cloudAndOrderGone{true, true, false, true, true, false};
  const Flags unchanged = fresh;
  // Moving the gizmo stales the gizmo and the cloud. A topology change drops the mesh copy and the
  // input validity but leaves the cloud and order flags up. Parameters that shape the points, the
  // connectivity and the selection mode stale the cloud, while those applied after the clustering
  // or only on export stale nothing. A new parameter needs a row here.
  std::vector<Case> cases = {
      {"gizmo moved", [](QVClusterMod* m) { SetGizmo(m, TransMatrix(Point3(1, 0, 0))); }, {true, false, false, true, true, true}},
      {"input sub-selection type", [](QVClusterMod* m) { m->NotifyInputChanged(FOREVER, PART_SUBSEL_TYPE, REFMSG_CHANGE, nullptr); },
       {true, true, true, false, true, true}},
      {"input topology and sub-selection", [](QVClusterMod* m) { m->NotifyInputChanged(FOREVER, 0x23, REFMSG_CHANGE, nullptr); },
       {false, true, true, true, false, true}},
      {"input selection alone", [](QVClusterMod* m) { m->NotifyInputChanged(FOREVER, PART_SELECT, REFMSG_CHANGE, nullptr); },
       unchanged},
      {"render begins", [](QVClusterMod* m) { m->RenderBegin(0); }, {true, false, false, false, false, false}},
      {"render ends", [](QVClusterMod* m) { m->RenderEnd(0); }, {true, false, false, false, false, false}},
      {"pc_radius", param(P::pc_radius, 3.0f), cloudGone},
      {"pc_numpoints", param(P::pc_numpoints, 9), cloudGone},
      {"seed (uniform)", param(P::seed, 5), cloudGone},
      {"pc_mode", param(P::pc_mode, 1), cloudGone},
      {"pc_width", param(P::pc_width, 3.0f), cloudGone},
      {"pc_length", param(P::pc_length, 3.0f), cloudGone},
      {"pc_height", param(P::pc_height, 3.0f), cloudGone},
      {"cluster_connectivity", param(P::cluster_connectivity, 0), cloudGone},
      {"selection_mode", param(P::selection_mode, 2), cloudGone},
      {"pc_type to per element", param(P::pc_type, kPointsPerElement), cloudAndOrderGone},
      {"pc_bias (uniform)", param(P::pc_bias, 0.2f), cloudGone},
      {"cluster_percentage", param(P::cluster_percentage, 50.0f), unchanged},
      {"cluster_outside", param(P::cluster_outside, 1), unchanged},
      {"cluster_scale", param(P::cluster_scale, 20.0f), unchanged},
      {"cluster_color", param(P::cluster_color, 1), unchanged},
      {"cluster_scale_outside", param(P::cluster_scale_outside, 1), unchanged},
      {"export_basename", param(P::export_basename, L"X"), unchanged},
      {"export_delete", param(P::export_delete, 0), unchanged},
      {"export_randomcolor", param(P::export_randomcolor, 0), unchanged},
      {"custom points", [](QVClusterMod* m) { m->pblock->SetCount(P::pc_custom_points, 1); }, cloudGone},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host::ResetScene();
    INode* node = nullptr;
    QVClusterMod* mod = CubeNode(&node, 2);
    Evaluate(node);
    QVClusterData* d = Data(mod);
    ASSERT_NE(d, nullptr);
    // The starting state is asserted because a flag that was already down would make the row pass
    // without the event doing anything.
    ASSERT_EQ(Read(d), fresh);
    // The flags are read straight after the event with no evaluation between, since an evaluation
    // would fill the caches again and hide what was dropped.
    k.event(mod);
    EXPECT_EQ(Read(d), k.after);
  }
  // Seed and bias stale the order too when points go one per element.
  for (ParamID id : {P::seed, P::pc_bias}) {
    host::ResetScene();
    INode* node = nullptr;
    QVClusterMod* mod = CubeNode(&node, 2);
    // The type is set before the evaluation on purpose. Switching to one point per element stales
    // the order by itself, so the caches must be filled again before the seed or bias is tried.
    mod->pblock->SetValue(P::pc_type, 0, kPointsPerElement);
    Evaluate(node);
    if (id == P::seed) mod->pblock->SetValue(id, 0, 3);
    else mod->pblock->SetValue(id, 0, 0.1f);
    EXPECT_EQ(Read(Data(mod)), cloudAndOrderGone) << id;
  }
}

TEST_F(ClustersPass, AFaceSelectionEditIsPickedUpAfterASubSelectionChange) {
  Mesh m = MakePiecedCube(2);
  INode* node = AddMeshNode(m);
  QVClusterMod* mod = Apply(node);
  Evaluate(node);
  // A PART_SELECT message alone leaves the caches as they are. This sub-selection message lowers
  // selRefresh first, so that the next evaluation reads the face selection again.
  mod->NotifyInputChanged(FOREVER, PART_SUBSEL_TYPE, REFMSG_CHANGE, nullptr);
  // This reaches the object underneath the modifier, so the edit goes into the input mesh and not
  // into the evaluated result.
  auto* tri = dynamic_cast<TriObject*>(host::GetDerivedObject(node)->GetObjRef());
  ASSERT_NE(tri, nullptr);
  // Face 12 * 3 = 36 is the first face of piece 3, so exactly one element must come out selected.
  tri->GetMesh().FaceSel().Set(12 * 3);
  tri->NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE);
  Evaluate(node);
  int selected = 0;
  for (const MeshElement& e : Data(mod)->clusterer.elements) selected += e.selected;
  EXPECT_EQ(selected, 1);
}

// A procedural input whose topology changes at frame 5 and holds for one
// frame at a time.
class GrowingPieces : public SimpleObjectBase {
 public:
  void BuildMesh(TimeValue t) override {
    // Frames 0 to 4 give a single piece and frames from 5 on give 2 * 2 * 2 = 8.
    mesh = MakePiecedCube(t < 5 * GetTicksPerFrame() ? 1 : 2);
    // The mesh is valid for the one instant it was built at, so an evaluation at another time has
    // to call BuildMesh again.
    ivalid.Set(t, t);
  }
  Class_ID ClassID() override { return Class_ID(0x4a11, 0x7e57); }
  // The object is created with plain new and handed to the node, so it frees itself when the host
  // lets it go.
  void DeleteThis() override { delete this; }
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }
};

TEST_F(ClustersPass, AnInputWhoseTopologyIsAnimatedRebuildsItsElements) {
  INode* node = GetCOREInterface()->CreateObjectNode(new GrowingPieces);
  QVClusterMod* mod = Apply(node);
  mod->pblock->SetValue(P::cluster_scale, 0, 50.0f);
  Evaluate(node, 0);
  EXPECT_EQ(Data(mod)->clusterer.elements.size(), 1u);
  // Frame 10 is past the change, so the element list of the single piece must be thrown away and
  // built again. Old face and vertex indices would not fit the 8 * 8 = 64 vertices of the new
  // mesh.
  const Mesh later = Evaluate(node, 10);
  EXPECT_EQ(Data(mod)->clusterer.elements.size(), 8u);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(later, &why)) << why;
  EXPECT_EQ(later.getNumVerts(), 64);
}

}  // namespace
