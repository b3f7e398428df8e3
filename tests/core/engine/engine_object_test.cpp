// The engine object itself: construction, the copy made by Clone and the
// scheduler it brings back.
#include <gtest/gtest.h>

#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "base/parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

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

bool isNeverInterval(const Interval& iv) { return iv.Start() == TIME_NegInfinity && iv.End() == TIME_NegInfinity; }

}  // namespace

TEST(EngineObject, ConstructionStartsStaleWithNoParameters) {
  Mesh mesh = unitTriangleMesh();
  QVShatter e(mesh, 0);
  EXPECT_EQ(e.inputMesh.getNumVerts(), 3);
  EXPECT_EQ(e.inputMesh.getNumFaces(), 1);
  EXPECT_EQ(e.finalMesh, nullptr);
  EXPECT_EQ(e.stage, 0);
  EXPECT_EQ(e.chainBits, 0u);
  for (const Interval* iv : {&e.passValid, &e.inputValid, &e.sliceValid, &e.vertsValid, &e.elementsValid,
                             &e.fragMaterialValid, &e.dmTotalValid, &e.dmSTRValid, &e.clAllValid, &e.clSTRValid,
                             &e.explodeValid})
    EXPECT_TRUE(isNeverInterval(*iv));
  EXPECT_TRUE(e.intParams.empty());
  EXPECT_TRUE(e.matrixParams.empty());
  EXPECT_FALSE(e.savingChanges);
  EXPECT_EQ(e.externalFunc, nullptr);
  EXPECT_TRUE(e.vertBox.isEmpty());
}

TEST(EngineObject, ConstructionBringsTheSchedulerBack) {
  schedulerInit().terminate();
  ASSERT_FALSE(schedulerInit().isActive());
  Mesh mesh = unitTriangleMesh();
  QVShatter e(mesh, 0);
  EXPECT_TRUE(schedulerInit().isActive());
}

TEST(EngineObject, CopyPointsItsFinalMeshAtItsOwnStageMesh) {
  Mesh mesh = unitTriangleMesh();
  QVShatter source(mesh, 0);
  const struct {
    int stage;
    QVMesh QVShatter::*member;
  } cases[] = {{0, &QVShatter::inputMesh},
               {1, &QVShatter::fragmentMesh},
               {2, &QVShatter::damageMesh},
               {3, &QVShatter::clusterMesh},
               {7, &QVShatter::inputMesh}};
  for (const auto& c : cases) {
    source.stage = c.stage;
    const QVShatter copy(source);
    EXPECT_EQ(copy.finalMesh, &(copy.*c.member)) << "stage " << c.stage;
  }
}

TEST(EngineObject, CopyTakesResultsButNotTheExplodeResult) {
  Mesh mesh = unitTriangleMesh();
  QVShatter source(mesh, 0);
  source.setDefaultParams(true, false, false);
  source.stage = 1;
  source.chainBits = 0x1;
  source.fragmentCount = 12;
  source.volumeMeasure = 0.5f;
  source.clusterBits = 0x4;
  source.surfaceElements = {1, 2, 3};
  source.noiseList = {4};
  source.sliceValid = Interval(0, 10);
  source.passValid = Interval(0, 10);
  source.explodeValid = Interval(0, 10);
  source.elementGroups.resize(2);
  source.fragmentMesh = QVMesh(source.inputMesh);
  source.explodeMesh = QVMesh(source.inputMesh);
  source.vertBox = QVBBox(Point3(0, 0, 0), Point3(1, 2, 3));
  source.cellWidth = Point3(1, 1, 1);

  const QVShatter copy(source);
  EXPECT_EQ(copy.intParams.size(), source.intParams.size());
  EXPECT_EQ(copy.matrixParams.size(), source.matrixParams.size());
  EXPECT_EQ(copy.stage, 1);
  EXPECT_EQ(copy.chainBits, 0x1u);
  EXPECT_EQ(copy.fragmentCount, 12);
  EXPECT_EQ(copy.volumeMeasure, 0.5f);
  EXPECT_EQ(copy.clusterBits, 0x4);
  EXPECT_EQ(copy.surfaceElements, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copy.noiseList, (std::vector<int>{4}));
  EXPECT_EQ(copy.sliceValid.Start(), 0);
  EXPECT_EQ(copy.sliceValid.End(), 10);
  EXPECT_TRUE(isNeverInterval(copy.passValid));
  EXPECT_TRUE(isNeverInterval(copy.explodeValid));
  EXPECT_TRUE(copy.elementGroups.empty());
  EXPECT_EQ(copy.explodeMesh.getNumFaces(), 0);
  EXPECT_EQ(copy.fragmentMesh.getNumFaces(), 1);
  EXPECT_EQ(copy.vertBox.max().z, 3.0f);
  EXPECT_EQ(copy.cellWidth.x, 1.0f);
  EXPECT_EQ(copy.finalMesh, &copy.fragmentMesh);
}

// The copy of the lattice and the cluster-set tree is tested with the lattice
// (tests/core/lattice/engine_clone_test.cpp).
