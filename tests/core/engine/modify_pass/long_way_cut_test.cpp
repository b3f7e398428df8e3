// The long way of a cell's cut, plane by plane, taken where the cell's local
// cut fails: started from the object's part in a box around the cell, it
// must give the piece that the start from the whole mesh gives, and the local
// cut too, closed, of the same volume and with nothing of the box left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parallel_slice.h"
#include "lattice/pcloud_data.h"
#include "math/qvmatrix4.h"
#include "mesh/shatter_face_data.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

QVMesh taggedSphere() {
  QVMesh m = qvtest::makeUVSphere(48, 24);
  for (int i = 0; i < m.getNumFaces(); ++i) setShatterData(m.faces[static_cast<std::size_t>(i)], QVShatterFaceData(-1, -1, i));
  m.buildBBox(true);
  m.buildTriangleIndex(true);
  return m;
}

}  // namespace

TEST(LongWayCut, StartingFromABoxAroundTheCellGivesTheWholeMeshPiece) {
  const QVMesh sphere = taggedSphere();
  VoroData cells;
  const std::vector<Point3> points = {{0.1f, 0.05f, 0.0f},  {0.7f, 0.1f, 0.2f},  {-0.6f, 0.3f, -0.1f},
                                      {0.2f, -0.7f, 0.3f},  {-0.2f, 0.6f, 0.5f}, {0.3f, 0.2f, -0.75f},
                                      {-0.4f, -0.4f, 0.6f}, {0.5f, -0.3f, -0.4f}};
  cells.setNumPoints(static_cast<unsigned>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) cells.setPoint(static_cast<unsigned>(i), points[i]);
  cells.computeCells(QVBBox(Point3(-1.2f, -1.2f, -1.2f), Point3(1.2f, 1.2f, 1.2f)));
  const float absTol = 1e-5f, relTol = 1e-3f;
  const float cutTol = cutTolerance(sphere, absTol);
  const QVMatrix4 tm(true);
  int cut = 0, fromBox = 0;
  for (int e = 0; e < cells.getNumCells(); ++e) {
    VoroCell& cell = *cells.getCell(static_cast<unsigned>(e));
    cell.classify(sphere, tm, absTol);
    if (!cell.isCut()) continue;
    ++cut;
    SCOPED_TRACE("cell " + std::to_string(e));
    bool usedBox = false;
    QVMesh pieces[3] = {
        cutCellPiece(cell, sphere, tm, absTol, relTol, CutTagging::ElementSides, cutTol),
        cutCellPieceByPlanes(cell, sphere, tm, absTol, relTol, CutTagging::ElementSides, cutTol, true, &usedBox),
        cutCellPieceByPlanes(cell, sphere, tm, absTol, relTol, CutTagging::ElementSides, cutTol, false)};
    fromBox += usedBox ? 1 : 0;
    double volume[3];
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(finishPiece(pieces[k], sphere, e, 0, false, absTol, relTol), PieceOutcome::Surface) << "way " << k;
      EXPECT_EQ(qvtest::checkMesh(pieces[k]), std::vector<std::string>{}) << "way " << k;
      volume[k] = qvtest::signedVolume(pieces[k]);
      for (const QVFace& f : pieces[k].faces) EXPECT_GE(faceSide(f), -1) << "a box cap is left, way " << k;
    }
    EXPECT_GT(volume[2], 0.0);
    EXPECT_NEAR(volume[1], volume[2], 1e-6);
    EXPECT_NEAR(volume[0], volume[2], 1e-6);
  }
  EXPECT_GE(cut, 6);
  // A box whose own cut fails hands over to the whole mesh; most serve.
  EXPECT_GE(2 * fromBox, cut);
}
