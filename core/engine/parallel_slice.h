// Cutting the fragments of the lattice elements out of the mesh: the loop
// over all elements, the cut of one element by its sides and the clean-up of
// its piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lattice/lattice_cell.h"
#include "lattice/pcloud_data.h"
#include "lattice/tetrahedron.h"
#include "base/cancellation.h"
#include "base/parallel.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// What every element's cut reads.
struct SliceSettings {
  const QVMesh* sliceMesh = nullptr;  // the mesh to cut, its box and triangle index built
  float absTol = 0.0f;
  float relTol = 0.0f;
  // Distance within which a vertex lies on a cutting plane: at rounding level,
  // so that a plane passing close to a vertex still cuts the faces there and
  // no sliver of volume goes to both sides or to neither (see cutTolerance).
  float cutTol = 0.0f;
  int material = 0;  // material id of the new inner faces
  bool deleteCollinear = false;
  QVMatrix4 cellTransform{true};  // lattice space to mesh space (Voronoi cells)
};

// What cutting the elements of a lattice gave, by element.
struct SliceResults {
  std::vector<QVMesh> pieces;  // element i's piece at i; empty for elements without one
  // Ascending element indices by outcome; insideList holds the tetrahedra
  // wholly inside, which get no cut piece and are written whole.
  std::vector<int> emptyList, surfaceList, innerList, insideList;
  int count = 0;  // elements that gave a piece, whole tetrahedra included
  bool cancelled = false;  // the loop stopped on a cancel; the results are partial
};

// Cuts every element of the lattice's tetrahedra or Voronoi cells, each from
// its own copy of the part of the mesh it needs, in one parallel loop that
// takes the elements the surface crosses first and hands the next element to
// whichever worker is free. Every element writes only its own flags and its
// own slot, so a serial run gives the same results. Before each element a
// worker asks cancel and stops when it is raised (a worker that sees the
// request raises it). progress(done) is called on the calling thread only,
// after elements it cut itself, with the number of elements finished so far.
void sliceElements(std::vector<Tetrahedron>& elements, const SliceSettings& settings, Cancellation& cancel,
                   const std::function<void(int)>& progress, SliceResults& out);
void sliceElements(VoroData& elements, const SliceSettings& settings, Cancellation& cancel,
                   const std::function<void(int)>& progress, SliceResults& out);

// The element, side and input face each record of the appended faces names
// (-1 for all three where a face has no record), by face of the mesh from
// the first appended one; revision is left for the caller to mark the mesh.
struct FaceOwners {
  std::size_t first = 0, count = 0;
  std::unique_ptr<int[]> element, side, source;
  std::uint64_t revision = 0;
};

// Moves the pieces behind mesh's records in element order (the corners
// offset by the vertices before them); the pieces are left empty. With
// owners, the pieces' face records are read on the way, each face given a
// data map where it had none.
void appendPieces(QVMesh& mesh, std::vector<QVMesh>& pieces, FaceOwners* owners = nullptr);

// Outcome of cutting one element's piece: what the clean-up left.
enum class PieceOutcome { Empty, Surface, Inner };

// How a cut names what it makes. The fragmenting stage tags every face with
// its element and side and tells faces apart by their shatter data; the
// simple slice leaves faces untagged (caps get smoothing group -1, so no
// input face is taken as their source) and tells them apart by smoothing group.
enum class CutTagging { ElementSides, SmoothingGroups };

// The part of src a cut by (n, d) needs: vertices, live faces and edges; the
// maps and spatial indices stay behind, and faces wholly on the discarded
// side (beyond tol) are left out.
QVMesh copyForCut(const QVMesh& src, const Point3& n, float d, float tol);
// The on-plane distance of the fragment cuts: absTol, but no more than a few
// float steps of the mesh's size.
float cutTolerance(const QVMesh& mesh, float absTol);

// Cuts piece by the plane n . p = d, keeping n . p >= d, caps the opening and
// tags the cap faces with the element and side. Needs nothing built. A vertex
// within cutTol of the plane lies on it (absTol when cutTol is negative).
void cutPieceByPlane(QVMesh& piece, const Point3& n, float d, bool addEdges, int element, int side, float absTol,
                     float relTol, CutTagging tagging = CutTagging::ElementSides, float cutTol = -1.0f);
// A copy of sliceMesh cut by every side of cell whose area exceeds absTol²,
// placed by tm (lattice to mesh space), keeping the part inside the cell.
QVMesh cutCellPiece(const VoroCell& cell, const QVMesh& sliceMesh, const QVMatrix4& tm, float absTol, float relTol,
                    CutTagging tagging, float cutTol = -1.0f);
// The long way that cutCellPiece takes when the cell's local cut fails: plane
// by plane, from the object's part in a box around the cell (capped on the
// box and the caps cut away), or, when that does not come out closed or
// fromBox is false, from a copy of the whole mesh. usedBox, when given, tells
// whether the box served.
QVMesh cutCellPieceByPlanes(const VoroCell& cell, const QVMesh& sliceMesh, const QVMatrix4& tm, float absTol,
                            float relTol, CutTagging tagging, float cutTol, bool fromBox, bool* usedBox = nullptr);
// The clean-up after the cuts: purging, edge visibility, collinear-vertex
// removal, element tags and material, dangling inner faces. With smoothing
// groups there is no edge-visibility step and no tag.
PieceOutcome finishPiece(QVMesh& piece, const QVMesh& sliceMesh, int element, int material, bool deleteCollinear,
                         float absTol, float relTol, CutTagging tagging = CutTagging::ElementSides);

}  // namespace Quarvex::Shatter
