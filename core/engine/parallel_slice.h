// The fragmenting stage's parallel bodies: ParallelSlice cuts a range of
// lattice elements out of the mesh, one private copy of the mesh per element,
// and hands the pieces on through join (inside one reduction) and collect
// (from a finished chunk to the stage's results). The element reductions
// gather volumes and non-empty elements.
#pragma once

#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>

#include "lattice/lattice_cell.h"
#include "lattice/pcloud_data.h"
#include "lattice/tetrahedron.h"
#include "base/cancellation.h"
#include "base/parallel.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

class Cluster;

template <class TElement>
struct SliceContainer;
template <>
struct SliceContainer<Tetrahedron> {
  using type = std::vector<Tetrahedron>;
};
template <>
struct SliceContainer<VoroCell> {
  using type = VoroData;
};

template <class TElement>
class ParallelSlice {
public:
  using Container = typename SliceContainer<TElement>::type;

  // Full constructor (the stage's collector) when targets are given, else a
  // chunk body. cellTransform maps lattice space to mesh space (Voronoi cells).
  ParallelSlice(QVMesh* targetMesh, std::vector<int>* targetEmpty, std::vector<int>* targetSurface,
                std::vector<int>* targetInner, int* targetCount, const QVMesh* sliceMesh, float absTol, float relTol,
                int material, bool deleteCollinear, Container* elements, const QVMatrix4& cellTransform = QVMatrix4(true));
  // Split constructor of the reduction: no targets, nothing cut yet.
  ParallelSlice(ParallelSlice& o, tbb::split);

  void operator()(const QVRange& r);
  void join(ParallelSlice& right);
  // Hands a finished chunk to the targets (the collector only).
  void collect(ParallelSlice& chunk);

  QVMesh* targetMesh = nullptr;
  std::vector<int>* targetEmpty = nullptr;
  std::vector<int>* targetSurface = nullptr;
  std::vector<int>* targetInner = nullptr;
  int* targetCount = nullptr;
  QVMesh pieces;
  const QVMesh* sliceMesh = nullptr;
  std::vector<int> innerList, surfaceList, emptyList;
  float absTol = 0.0f;
  float relTol = 0.0f;
  int count = 0;
  bool deleteCollinear = false;
  bool cancelled = false;
  int material = 0;
  Container* elements = nullptr;
  std::vector<int> insideList;  // tetrahedra wholly inside (unused for cells)
  QVMatrix4 cellTransform{true};

  // The per-element timing the benchmark reads: when set, each element's
  // wall time in seconds is written to (*elementTimes)[element].
  std::vector<double>* elementTimes = nullptr;
  // The owning engine's cancel state; none means the bodies never stop early.
  Cancellation* cancel = nullptr;

private:
  // The cancel check before each element; true when the body must stop.
  bool checkCancel();
  void sliceOne(int e);
};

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
// Cuts piece by the plane n . p = d, keeping n . p >= d, caps the opening and
// tags the cap faces with the element and side. Needs nothing built.
void cutPieceByPlane(QVMesh& piece, const Point3& n, float d, bool addEdges, int element, int side, float absTol,
                     float relTol, CutTagging tagging = CutTagging::ElementSides);
// A copy of sliceMesh cut by every side of cell whose area exceeds absTol²,
// placed by tm (lattice to mesh space), keeping the part inside the cell.
QVMesh cutCellPiece(const VoroCell& cell, const QVMesh& sliceMesh, const QVMatrix4& tm, float absTol, float relTol,
                    CutTagging tagging);
// The clean-up after the cuts: purging, edge visibility, collinear-vertex
// removal, element tags and material, dangling inner faces. With smoothing
// groups there is no edge-visibility step and no tag.
PieceOutcome finishPiece(QVMesh& piece, const QVMesh& sliceMesh, int element, int material, bool deleteCollinear,
                         float absTol, float relTol, CutTagging tagging = CutTagging::ElementSides);

}  // namespace Quarvex::Shatter
