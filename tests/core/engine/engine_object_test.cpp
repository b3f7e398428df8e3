// The engine object itself: construction, the copy made by Clone and the
// scheduler it brings back.
#include <gtest/gtest.h>

#include "engine/qvshatter.h"
#include "support/engine_state_access.h"
#include "host/mesh.h"
#include "base/parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// One face on three vertices is the smallest mesh whose counts still tell a filled mesh from an
// empty one; the tests below read these 3 and 1 back from the engine and from its copies.
Mesh unitTriangleMesh() {
  Mesh m;
  m.setNumVerts(3);
  m.setVert(0, Point3(0, 0, 0));
  m.setVert(1, Point3(1, 0, 0));
  m.setVert(2, Point3(0, 1, 0));
  m.setNumFaces(1);
  m.faces[0].setVerts(0, 1, 2);
  return m;
}

// Both ends must lie at negative infinity, so an interval with just one end there does not pass as
// stale.
bool isNeverInterval(const Interval& iv) { return iv.Start() == TIME_NegInfinity && iv.End() == TIME_NegInfinity; }

}  // namespace

// The engine takes the geometry in at construction, yet each stage interval starts at never and
// the final mesh pointer is null, so nothing reads as computed before a pass has run.
TEST(EngineObject, ConstructionStartsStaleWithNoParameters) {
  Mesh mesh = unitTriangleMesh();
  QVShatter e(mesh, 0);
  EXPECT_EQ(e.inputState().inputMesh.getNumVerts(), 3);
  EXPECT_EQ(e.inputState().inputMesh.getNumFaces(), 1);
  EXPECT_EQ(e.passState().finalMesh, nullptr);
  EXPECT_EQ(e.passState().stage, 0);
  EXPECT_EQ(e.passState().chainBits, 0u);
  const FragmentState& frag = e.fragmentState();
  for (const Interval* iv : {&e.passState().passValid, &e.inputState().inputValid, &frag.sliceValid, &frag.vertsValid,
                             &frag.elementsValid, &frag.fragMaterialValid, &e.damageState().dmTotalValid,
                             &e.damageState().dmSTRValid, &e.clusterState().clAllValid, &e.clusterState().clSTRValid,
                             &e.explodeState().explodeValid})
    EXPECT_TRUE(isNeverInterval(*iv));
  EXPECT_TRUE(e.intParams.empty());
  EXPECT_TRUE(e.matrixParams.empty());
  EXPECT_FALSE(e.savingChanges);
  EXPECT_EQ(e.externalFunc, nullptr);
  EXPECT_TRUE(e.fragmentState().vertBox.isEmpty());
}

TEST(EngineObject, ConstructionBringsTheSchedulerBack) {
  // The scheduler is state shared by the whole process and may be active already. Terminating it
  // and asserting that it is down makes the later check depend on the constructor alone.
  schedulerInit().terminate();
  ASSERT_FALSE(schedulerInit().isActive());
  Mesh mesh = unitTriangleMesh();
  QVShatter e(mesh, 0);
  EXPECT_TRUE(schedulerInit().isActive());
}

TEST(EngineObject, CopyPointsItsFinalMeshAtItsOwnStageMesh) {
  Mesh mesh = unitTriangleMesh();
  QVShatter source(mesh, 0);
  using StageMesh = const QVMesh& (*)(const QVShatter&);
  // Each row holds a function rather than a mesh address, because the copy it is applied to does
  // not exist yet. The lambdas return references, so the address taken later is that of the
  // engine's own member.
  const struct {
    int stage;
    StageMesh mesh;
  } cases[] = {{0, [](const QVShatter& e) -> const QVMesh& { return e.inputState().inputMesh; }},
               {1, [](const QVShatter& e) -> const QVMesh& { return e.fragmentState().fragmentMesh; }},
               {2, [](const QVShatter& e) -> const QVMesh& { return e.damageState().damageMesh; }},
               {3, [](const QVShatter& e) -> const QVMesh& { return e.clusterState().clusterMesh; }},
               {7, [](const QVShatter& e) -> const QVMesh& { return e.inputState().inputMesh; }}};
  for (const auto& c : cases) {
    // No pass runs here, so the source's final mesh pointer is still null and the copy has to work
    // its pointer out from the stage number. Stage 2 gives its damage mesh, for instance, and the
    // unlisted stage 7 falls back to the input mesh.
    EngineStateAccess::pass(source).stage = c.stage;
    const QVShatter copy(source);
    EXPECT_EQ(copy.passState().finalMesh, &c.mesh(copy)) << "stage " << c.stage;
  }
}

TEST(EngineObject, CopyTakesResultsButNotTheExplodeResult) {
  Mesh mesh = unitTriangleMesh();
  QVShatter source(mesh, 0);
  // Construction leaves both parameter maps empty, so without this call the size comparisons below
  // would set zero against zero.
  source.setDefaultParams(true, false, false);
  PassState& pass = EngineStateAccess::pass(source);
  FragmentState& frag = EngineStateAccess::fragment(source);
  ExplodeState& exploded = EngineStateAccess::explode(source);
  pass.stage = 1;
  pass.chainBits = 0x1;
  frag.fragmentCount = 12;
  frag.volumeMeasure = 0.5f;
  EngineStateAccess::cluster(source).clusterBits = 0x4;
  frag.surfaceElements = {1, 2, 3};
  EngineStateAccess::damage(source).noiseList = {4};
  // The slice, pass and explode intervals get the same range, so the differing outcomes in the
  // copy come from which interval it is and not from its value.
  frag.sliceValid = Interval(0, 10);
  pass.passValid = Interval(0, 10);
  exploded.explodeValid = Interval(0, 10);
  exploded.elementGroups.resize(2);
  frag.fragmentMesh = QVMesh(source.inputState().inputMesh);
  exploded.explodeMesh = QVMesh(source.inputState().inputMesh);
  // This pointer leads into the source's own fragment mesh, which has one face. A copy that took
  // it over would report one exploded face instead of the expected zero, and would depend on the
  // source staying alive.
  exploded.explodeSource = &frag.fragmentMesh;  // a plain explode indexes the final mesh itself
  frag.vertBox = QVBBox(Point3(0, 0, 0), Point3(1, 2, 3));
  frag.cellWidth = Point3(1, 1, 1);

  const QVShatter copy(source);
  EXPECT_EQ(copy.intParams.size(), source.intParams.size());
  EXPECT_EQ(copy.matrixParams.size(), source.matrixParams.size());
  EXPECT_EQ(copy.passState().stage, 1);
  EXPECT_EQ(copy.passState().chainBits, 0x1u);
  EXPECT_EQ(copy.fragmentState().fragmentCount, 12);
  EXPECT_EQ(copy.fragmentState().volumeMeasure, 0.5f);
  EXPECT_EQ(copy.clusterState().clusterBits, 0x4);
  EXPECT_EQ(copy.fragmentState().surfaceElements, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copy.damageState().noiseList, (std::vector<int>{4}));
  EXPECT_EQ(copy.fragmentState().sliceValid.Start(), 0);
  EXPECT_EQ(copy.fragmentState().sliceValid.End(), 10);
  // The stage interval above survives while the pass and explode intervals go back to never, so
  // the copy keeps its fragments but does not count as having completed a pass.
  EXPECT_TRUE(isNeverInterval(copy.passState().passValid));
  EXPECT_TRUE(isNeverInterval(copy.explodeState().explodeValid));
  EXPECT_TRUE(copy.explodeState().elementGroups.empty());
  EXPECT_EQ(copy.explodeState().explodedMesh().getNumFaces(), 0);
  EXPECT_EQ(copy.fragmentState().fragmentMesh.getNumFaces(), 1);
  EXPECT_EQ(copy.fragmentState().vertBox.max().z, 3.0f);
  EXPECT_EQ(copy.fragmentState().cellWidth.x, 1.0f);
  EXPECT_EQ(copy.passState().finalMesh, &copy.fragmentState().fragmentMesh);
}

// The copy of the lattice and the cluster-set tree is tested on its own
// (engine_clone_test.cpp).
