// The simple slice: the input cut into one mesh per Voronoi cell (EngineMode::VoronoiSlice) or
// along the planes of the bricks (EngineMode::BrickSlice), kept in elementMeshes.
#include "engine/simple_slice.h"

#include <algorithm>
#include <cmath>

#include "QVExceptions.h"
#include "QVParamIds.h"
#include "engine/engine_messages.h"
#include "engine/face_mapping.h"
#include "engine/parallel_slice.h"
#include "engine/qvshatter.h"
#include "mesh/map_gizmo.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

// The smallest normal float. As a tolerance it is positive yet far below real coordinates, so the
// tests behave almost as if exact.
constexpr float kSmallestNormal = 1.1754944e-38f;
// Every bit of a 32-bit word but the top two: removing these flags leaves bits 30 and 31 as they
// were.
constexpr std::uint32_t kLowElementBits = 0x3FFFFFFFu;
// A closed solid needs at least four triangles, so a piece with three or fewer encloses no volume.
constexpr int kMaxSmallFaces = 3;

// The whole mesh, ready to cut: nothing is discarded by the empty plane.
QVMesh copyWhole(const QVMesh& m) { return copyForCut(m, Point3(0.0f, 0.0f, 0.0f), -1.0f, 0.0f); }

// True only when live faces reach beyond tol on both sides. With tol 0.01, a mesh whose vertices
// lie from 0 to 5 above the plane merely touches it and gives false.
bool planeCrosses(const QVMesh& m, const Point3& n, float d, float tol) {
  bool above = false, below = false;
  for (const QVFace& f : m.faces) {
    if (f.isDeleted()) continue;
    for (int k = 0; k < 3; ++k) {
      const float s = DotProd(n, m.verts[static_cast<std::size_t>(f.v[k])].pos) - d;
      above = above || s > tol;
      below = below || s < -tol;
    }
    if (above && below) return true;
  }
  return false;
}

}  // namespace

// Elements list polygons and polygons list faces, so the tables are built in that order and walked
// back down to the faces of each part.
bool ParallelSimpleSlice::splitElements(QVMesh& mesh, std::vector<QVMesh>& out) {
  mesh.buildEdges(false, true);
  mesh.buildPolygons(false);
  mesh.buildElements(false);
  const auto forget = [&mesh] {
    mesh.clearElements(true);
    mesh.clearPolygons(true);
    mesh.clearEdges(true);
  };
  if (mesh.elements.size() < 2) {
    forget();
    return false;
  }
  // Earlier entries survive a resize and would receive faces on top of their own, so out must come
  // in empty.
  out.resize(mesh.elements.size(), QVMesh(kMeshFaces));
  std::vector<char> used(mesh.verts.size());
  for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
    QVMesh& part = out[e];
    std::fill(used.begin(), used.end(), 0);
    for (int p : mesh.elements[e].polygons)
      for (int f : mesh.polygons[static_cast<std::size_t>(p)].faces) {
        QVFace face = mesh.faces[static_cast<std::size_t>(f)];
        // Edge and polygon numbers refer to the tables of mesh, which the part does not have.
        face.e = {-1, -1, -1};
        face.poly = -1;
        for (int k = 0; k < 3; ++k) used[static_cast<std::size_t>(face.v[k])] = 1;
        part.faces.push_back(std::move(face));
      }
    // Vertices keep their order: the part numbers them as the mesh does.
    for (std::size_t v = 0; v < mesh.verts.size(); ++v) {
      if (!used[v]) continue;
      // The index field serves as the map from old to new numbers. If a part uses vertices 2, 5
      // and 7, they become 0, 1 and 2, and a face (5, 7, 2) becomes (1, 2, 0).
      mesh.verts[v].index = static_cast<int>(part.verts.size());
      part.verts.push_back(mesh.verts[v]);
    }
    // Renumbering must finish before the next part, which overwrites the index of any vertex both
    // parts use.
    for (QVFace& face : part.faces)
      for (int k = 0; k < 3; ++k) face.v[k] = mesh.verts[static_cast<std::size_t>(face.v[k])].index;
  }
  forget();
  return true;
}

void ParallelSimpleSlice::removeSmall(std::vector<QVMesh>& out) {
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](const QVMesh& m) { return m.getNumFaces() <= kMaxSmallFaces; }),
            out.end());
}

bool ParallelVoroSimpleSlice::run() {
  if (data->getNumCells() == 0) return false;
  const int n = data->getNumCells();
  output->assign(static_cast<std::size_t>(n), QVMesh(kMeshFaces));
  // The cells the surface crosses are the costly ones: they go first, and
  // the cheap ones fill the gaps at the end.
  std::vector<int> order;
  // The first pass collects the cut cells, the second the rest: if only cells 1 and 3 of four are
  // cut, the order is 1, 3, 0, 2.
  order.reserve(static_cast<std::size_t>(n));
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i)
      if (data->getCell(static_cast<unsigned>(i))->isCut() == (pass == 0)) order.push_back(i);
  // Each cell number occurs once in order, and a task writes only its own cell and output entry,
  // so no locking is needed. The output vector must not be resized while this runs.
  parallelForEach(0, n, [&](int k) { sliceCell(order[static_cast<std::size_t>(k)]); });
  if (splitParts) {
    // The size is read again on each turn because parts are appended. Splitting A in [A, B] leaves
    // [B, A1, A2] with i still 0. From here on a position no longer tells the cell number.
    for (std::size_t i = 0; i < output->size();) {
      std::vector<QVMesh> parts;
      if (!splitElements((*output)[i], parts)) {
        ++i;
        continue;
      }
      // The parts go to the end; the entry that moves down is tried next.
      for (QVMesh& p : parts) output->push_back(std::move(p));
      output->erase(output->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // This also drops the entries of cells that produced no mesh, since those have zero faces.
  removeSmall(*output);
  return !output->empty();
}

// An empty cell leaves its entry without faces, a cell the surface does not cross becomes a mesh
// as it stands, and a cut cell takes its share of the slice mesh. The method is const, yet it
// changes the cell and the output through pointers.
void ParallelVoroSimpleSlice::sliceCell(int i) const {
  VoroCell& cell = *data->getCell(static_cast<unsigned>(i));
  QVMesh& out = (*output)[static_cast<std::size_t>(i)];
  if (cell.isEmpty()) return;
  if (!cell.isCut()) {
    cell.buildMesh(out, material, *cellTransform, true);
  } else {
    out = cutCellPiece(cell, *sliceMesh, *cellTransform, absTol, relTol, CutTagging::SmoothingGroups);
    switch (finishPiece(out, *sliceMesh, i, material, deleteCollinear, absTol, relTol, CutTagging::SmoothingGroups)) {
      case PieceOutcome::Empty: cell.setEmpty(); break;
      case PieceOutcome::Surface:
        if (out.getNumFaces() <= kMaxSmallFaces) out.clearFaces(true);
        break;
      case PieceOutcome::Inner: cell.removeFlags(static_cast<int>(kLowElementBits)); break;
    }
  }
  out.clearVertFaces(true);
  // The cell may have become empty only while its piece was finished, so the test is repeated to
  // discard whatever faces the cut left.
  if (cell.isEmpty()) out.clearFaces(true);
}

ParallelBrickSimpleSlice::ParallelBrickSimpleSlice(std::vector<QVMesh>* output, const QVMatrix4* cellTransform,
                                                   const QVMesh* sliceMesh, float absTol, float relTol,
                                                   bool deleteCollinear, int material, BrickData* data)
    : ParallelSimpleSlice(output, cellTransform, sliceMesh, absTol, relTol, deleteCollinear, material),
      data(data),
      remainder(copyWhole(*sliceMesh)) {}

void ParallelBrickSimpleSlice::cutBrick(int i) {
  // The brick's size vector serves as the plane's normal. A transformed vector (0, 0, 2) and point
  // (1, 1, 3) give n = (0, 0, 1) and d = 3.
  Point3 n = cellTransform->transformVector(data->getSize(i));
  const float len = n.Length();
  // Written as a negation so that a NaN length is refused too, before the division.
  if (!(len > 0.0f) || !std::isfinite(len)) return;  // a brick without a direction cuts nothing
  n /= len;
  const float d = DotProd(n, cellTransform->transformPoint(*data->getPoint(static_cast<unsigned>(i))));
  if (!planeCrosses(remainder, n, d, absTol)) return;
  // Both copies come from the uncut remainder, so it may be replaced only after them. Negating n
  // and d swaps the sides: a point 3 above the plane measures -3 for the second copy.
  QVMesh above = copyForCut(remainder, n, d, absTol);
  QVMesh below = copyForCut(remainder, -n, -d, absTol);
  cutPieceByPlane(above, n, d, true, i, 0, absTol, relTol, CutTagging::SmoothingGroups);
  cutPieceByPlane(below, -n, -d, true, i, 1, absTol, relTol, CutTagging::SmoothingGroups);
  above.purgeDeleted();
  below.purgeDeleted();
  remainder = std::move(above);
  // Both halves stay in one mesh as separate parts, so a later plane cuts through all of them: two
  // crossing planes can turn a box into four parts.
  remainder.append(below);
}

bool ParallelBrickSimpleSlice::run() {
  if (data->getNumPoints() == 0) return false;
  // Every cut works on the one remainder: serial by nature.
  for (int i = 0; i < data->getNumPoints(); ++i) cutBrick(i);
  // The -1 goes where the Voronoi slice passes a cell number, as the remainder spans all bricks.
  finishPiece(remainder, *sliceMesh, -1, material, deleteCollinear, absTol, relTol, CutTagging::SmoothingGroups);
  // A failed split leaves the output untouched, so the remainder is added as the single piece.
  if (!splitElements(remainder, *output)) output->push_back(remainder);
  removeSmall(*output);
  return !output->empty();
}

namespace {

// Scales each axis about o, or undoes it with the same o and s. With o = 10 and s = 0.5, 14
// becomes 12 and the inverse returns 14. No factor may be 0 for the inverse.
void squeeze(QVMesh& m, const Point3& o, const Point3& s, bool inverse) {
  for (QVVertex& v : m.verts) v.pos = inverse ? o + (v.pos - o) / s : o + (v.pos - o) * s;
}

}  // namespace

bool QVShatter::simpleSlice(TimeValue t, EngineMode sliceMode) {
  elementMeshes.clear();
  // Validity narrowed by the reads here is collected in a local and dropped.
  Interval scratch = FOREVER;
  // A material of 3 becomes index 2, while 0 and 1 both give 0.
  int material = getParamValue<int>(Id::mesh_material_id, t, scratch, 0);
  if (material > 0) material -= 1;
  const bool radial = sliceMode == EngineMode::VoronoiSlice && lattice.subType == 2;
  const QVMatrix4 M = latticeTransform(t, scratch, radial ? Id::center_gizmo_tm : Id::lattice_gizmo_tm,
                                       radial ? Id::center_gizmo_tm : -1, Id::lattice_gizmo_tm);
  const QVMatrix4 inputTM = getParamValue<Matrix3>(Id::input_tm, t, scratch, 0);
  if (sliceMode == EngineMode::VoronoiSlice) {
    QVMatrix4 invM = M;
    invM.invert();
    // The cells are computed in lattice space, so the input's box goes out through its own matrix
    // and back through the inverse of the lattice's.
    lattice.voroData.computeCells(inputMesh.box.transformed(inputTM * invM));
  }
  QVMatrix4 invInput = inputTM;
  if (!invInput.invert()) {
    resetElements();
    throw CancelFragmentException(Messages::kNoMeshInverse);
  }
  // The left matrix applies first. If M moves by 10 along x and the input by 4, a lattice point at
  // 0 lands on 6 in mesh space.
  const QVMatrix4 cellTransform = M * invInput;

  float absTol = kSmallestNormal, relTol = kSmallestNormal;
  if (getParamValue<int>(Id::mesh_max_precision, t, scratch, 0) == 0) {
    absTol = getParamValue<float>(Id::abs_err, t, scratch, 0);
    relTol = getParamValue<float>(Id::relative_error, t, scratch, 0);
  }

  // A stretched lattice cuts a squeezed copy; its box and triangle index are
  // rebuilt for the squeezed positions so the cells are classified by them.
  const QVMesh* sliceMesh = &inputMesh;
  const Point3 centre = (inputMesh.box.min() + inputMesh.box.max()) * 0.5f;
  const Point3 k = lattice.stretch;
  // One factor below 1 is enough: (1, 1, 0.5) halves z before the cut, and undoing it doubles the
  // pieces along z.
  const bool stretched = k.x < 1.0f || k.y < 1.0f || k.z < 1.0f;
  if (stretched) {
    squeezedMesh = inputMesh;
    squeeze(squeezedMesh, centre, k, false);
    squeezedMesh.buildBBox(true);
    squeezedMesh.buildTriangleIndex(true);
    sliceMesh = &squeezedMesh;
  } else {
    squeezedMesh = QVMesh();
  }

  if (sliceMode == EngineMode::VoronoiSlice) {
    VoroData& cells = lattice.voroData;
    parallelFor(0, cells.getNumCells(), kGrainCostly, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        VoroCell& c = *cells.getCell(static_cast<unsigned>(i));
        // Marks from an earlier slice must go before the cell is classified, and classifying must
        // finish before the Voronoi slice sorts its cells by isCut.
        c.removeFlags(static_cast<int>(kElementEmpty | kElementCut));
        c.classify(*sliceMesh, cellTransform, absTol);
      }
    });
  }
  const bool deleteCollinear = getParamValue<int>(Id::mesh_delete_collinear, t, scratch, 0) != 0;
  const bool splitParts = getParamValue<int>(Id::simple_slice_split_parts, t, scratch, 0) != 0;

  bool ok = false;
  if (sliceMode == EngineMode::VoronoiSlice) {
    ok = ParallelVoroSimpleSlice(&elementMeshes, &cellTransform, sliceMesh, absTol, relTol, deleteCollinear, material,
                                 &lattice.voroData, splitParts)
             .run();
  } else if (sliceMode == EngineMode::BrickSlice) {
    ok = ParallelBrickSimpleSlice(&elementMeshes, &cellTransform, sliceMesh, absTol, relTol, deleteCollinear,
                                  material, &lattice.brickData)
             .run();
  }
  // The pieces return to the input's proportions with the same centre and factors that squeezed
  // the copy.
  if (ok && stretched) {
    parallelFor(0, static_cast<int>(elementMeshes.size()), kGrainElement, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) squeeze(elementMeshes[static_cast<std::size_t>(i)], centre, k, true);
    });
  }
  return ok;
}

// Builds the lattice if it is stale at t, slices, then carries texture channels and normals from
// the input to the pieces.
bool QVShatter::simpleSlicePass(TimeValue t) {
  if (!inputHasBox()) return false;
  if (!vertsValid.InInterval(t)) buildLattice(t, passValid);
  const bool ok = simpleSlice(t, mode);
  if (!ok) return false;
  // The pass's reads happen here, once: the loop below only writes its meshes.
  const float scale = getParamValue<float>(Id::mesh_map_scale, t, passValid, 0) * 39.37f;
  Interval scratch = FOREVER;
  QVMapGizmo gizmo;
  gizmo.tm = getParamValue<Matrix3>(Id::mapping_gizmo_tm, t, scratch, 0);
  gizmo.tm.preScale(Point3(scale, scale, scale));
  // Without texture channels and normals on the input there is nothing to
  // carry over, and the weights are not worth computing.
  const bool carry = (inputMesh.flags & (kMeshUVWMaps | kMeshVNormalMaps)) != 0;
  parallelFor(0, static_cast<int>(elementMeshes.size()), kGrainCostly, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVMesh& m = elementMeshes[static_cast<std::size_t>(i)];
      // Cleared even when nothing is carried over, so that no piece claims channels or normals it
      // has not been given.
      m.flags &= ~(kMeshUVWMaps | kMeshVNormalMaps);
      if (!carry) continue;
      // One weight table per piece serves both transfers. It relates the piece to the unsqueezed
      // input, so the squeeze must have been undone by now.
      BaryTable table;
      fillBaryTable(m, inputMesh, table, true);
      applyUVWMapping(inputMesh, m, gizmo, table, true);
      transferVNormals(inputMesh, m, table, true);
    }
  });
  return true;
}

}  // namespace Quarvex::Shatter
