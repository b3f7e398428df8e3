#include "engine/parallel_slice.h"

#include <chrono>

#include "lattice/element_planes.h"
#include "lattice/point_inside.h"
#include "mesh/convex_clip.h"
#include "mesh/shatter_face_data.h"
#include "mesh/qvrecords.h"

namespace Quarvex::Shatter {

namespace {

constexpr std::uint32_t kLowElementBits = 0x3FFFFFFFu;

bool isOpen(const QVMesh& m, int edge) { return edge < 0 || m.edges[static_cast<std::size_t>(edge)].face1 < 0; }

int neighbourAcross(const QVMesh& m, int edge, int f) {
  const QVEdge& e = m.edges[static_cast<std::size_t>(edge)];
  return e.face1 == f ? e.face0 : e.face1;
}

int sideOf(const QVFace& f) {
  const QVShatterFaceData* d = shatterData(f);
  return d ? d->side : -1;
}
int originOf(const QVFace& f) {
  const QVShatterFaceData* d = shatterData(f);
  return d ? d->originalFace : -1;
}

// Visibility of an edge between two faces of one side that stem from two
// input faces: visible when those input faces share a visible edge.
bool sharedInputEdgeVisible(const QVMesh& src, int o0, int o1) {
  if (o0 < 0 || o1 < 0 || o0 == o1) return false;
  if (o0 >= src.getNumFaces() || o1 >= src.getNumFaces()) return false;
  const QVFace& a = src.faces[static_cast<std::size_t>(o0)];
  const QVFace& b = src.faces[static_cast<std::size_t>(o1)];
  for (int k = 0; k < 3; ++k) {
    const int a0 = a.v[k], a1 = a.v[(k + 1) % 3];
    for (int l = 0; l < 3; ++l) {
      const int b0 = b.v[l], b1 = b.v[(l + 1) % 3];
      if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0)) return a.getEdgeVis(k) || b.getEdgeVis(l);
    }
  }
  return false;
}

// An edge between two faces of one side is visible only where the input
// faces they stem from share a visible edge; every other edge is visible.
void setCutEdgeVisibility(QVMesh& piece, const QVMesh& sliceMesh) {
  for (QVEdge& e : piece.edges) {
    e.clearSel(piece);
    bool vis = true;
    if (e.face1 >= 0) {
      const QVFace& a = piece.faces[static_cast<std::size_t>(e.face0)];
      const QVFace& b = piece.faces[static_cast<std::size_t>(e.face1)];
      if (sideOf(a) == sideOf(b)) vis = sharedInputEdgeVisible(sliceMesh, originOf(a), originOf(b));
    }
    if (vis)
      e.setVis(piece);
    else
      e.clearVis(piece);
  }
}

// Inner faces left dangling by the cuts: a face with two or more open edges,
// or a face folded onto one neighbour that borders it on all three edges.
void pruneDanglingInnerFaces(QVMesh& m) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int f = 0; f < m.getNumFaces(); ++f) {
      QVFace& face = m.faces[static_cast<std::size_t>(f)];
      if (!(face.flags & kFaceInner) || face.isDeleted()) continue;
      int open = 0;
      int nb[3] = {-1, -1, -1};
      for (int k = 0; k < 3; ++k) {
        if (isOpen(m, face.e[k]))
          ++open;
        else
          nb[k] = neighbourAcross(m, face.e[k], f);
      }
      if (open >= 2) {
        for (int k = 0; k < 3; ++k) {
          if (face.e[k] < 0) continue;
          QVEdge& e = m.edges[static_cast<std::size_t>(face.e[k])];
          if (e.face0 == f) {
            e.face0 = e.face1;
            e.side0 = e.side1;
          }
          e.face1 = -1;
          e.side1 = -1;
        }
        face.flags = (face.flags | kFaceDeleted) & ~kFaceInner;
        changed = true;
      } else if (open == 0 && nb[0] == nb[1] && nb[1] == nb[2] && nb[0] >= 0) {
        QVFace& g = m.faces[static_cast<std::size_t>(nb[0])];
        g.flags = (g.flags | kFaceDeleted) & ~kFaceInner;
        face.flags = (face.flags | kFaceDeleted) & ~kFaceInner;
        changed = true;
      }
    }
  }
}

}  // namespace

// The channel maps stay behind because the piece's channels are rebuilt from
// the input after cutting. Faces wholly on the discarded side of the first
// plane would go with that cut and nothing else sees them first, so leaving
// them out gives the same piece.
QVMesh copyForCut(const QVMesh& src, const Point3& n, float d, float tol) {
  auto discarded = [&](const Point3& p) { return d - ((n.x * p.x + n.y * p.y) + n.z * p.z) > tol; };
  std::vector<char> gone(src.verts.size());
  for (std::size_t i = 0; i < src.verts.size(); ++i) gone[i] = discarded(src.verts[i].pos) ? 1 : 0;
  QVMesh out(kMeshFaces);
  std::vector<int> remap(src.verts.size(), -1);
  std::vector<char> used(src.verts.size(), 0);
  std::vector<std::size_t> kept;
  kept.reserve(src.faces.size());
  for (std::size_t f = 0; f < src.faces.size(); ++f) {
    const QVFace& face = src.faces[f];
    if (face.isDeleted()) continue;
    if (gone[static_cast<std::size_t>(face.v[0])] && gone[static_cast<std::size_t>(face.v[1])] &&
        gone[static_cast<std::size_t>(face.v[2])])
      continue;
    kept.push_back(f);
    for (int k = 0; k < 3; ++k) used[static_cast<std::size_t>(face.v[k])] = 1;
  }
  // Vertices keep their order, so the cut numbers what it makes as it would.
  for (std::size_t i = 0; i < src.verts.size(); ++i)
    if (used[i]) {
      remap[i] = static_cast<int>(out.verts.size());
      out.verts.push_back(src.verts[i]);
    }
  out.faces.reserve(kept.size());
  for (std::size_t f : kept) {
    QVFace nf = src.faces[f];
    for (int k = 0; k < 3; ++k) nf.v[k] = remap[static_cast<std::size_t>(nf.v[k])];
    nf.e = {-1, -1, -1};
    out.faces.push_back(std::move(nf));
  }
  return out;
}

namespace {

// The element cut locally (from the faces near it); false when that cut
// failed its check and the element needs the cut from a copy of the mesh.
bool cutLocally(const QVMesh& sliceMesh, const QVConvexCell& cell, const std::vector<ElementPlane>& planes, int element,
                float absTol, float relTol, CutTagging tagging, QVMesh& piece) {
  const bool tagged = tagging == CutTagging::ElementSides;
  const QVShatterFaceKinship byFaceData;
  const QVSmGroupKinship bySmGroup;
  QVConvexClipSettings settings;
  settings.absTol = absTol;
  settings.relTol = relTol;
  settings.kinship = tagged ? static_cast<const QVFaceKinship*>(&byFaceData) : &bySmGroup;
  settings.inside = [&](const Point3& p) { return isPointInsideMesh(p, sliceMesh, absTol); };
  std::vector<int> capSide;
  if (!clipByConvexCell(sliceMesh, cell, settings, piece, capSide)) return false;
  const std::size_t first = piece.faces.size() - capSide.size();
  for (std::size_t i = 0; i < capSide.size(); ++i) {
    QVFace& face = piece.faces[first + i];
    face.flags |= kFaceInner | kFaceSelected;
    if (tagged) {
      setShatterData(face, QVShatterFaceData(element, planes[static_cast<std::size_t>(capSide[i])].side));
      face.smGroup = 0;
    } else {
      face.smGroup = -1;
    }
  }
  return true;
}

}  // namespace

void cutPieceByPlane(QVMesh& piece, const Point3& n, float d, bool addEdges, int element, int side, float absTol,
                     float relTol, CutTagging tagging) {
  const bool tagged = tagging == CutTagging::ElementSides;
  piece.buildEdges(false, true);
  int added = 0;
  if (!piece.sliceSimpleRemove(QVPoint3(n.x, n.y, n.z), d, absTol, added, true)) return;
  dropFacesInPlaneFacing(piece, n);
  piece.buildVertFaces(true);
  piece.removeRedundantVerts(0, absTol, relTol, false, !tagged);
  piece.buildEdges(true, true);
  const int first = piece.getNumFaces();
  piece.capSlicePlane(n, d, absTol, relTol, addEdges, false, false, static_cast<int>(kFaceInner | kFaceSelected), 0,
                      kVertOnPlane, false, false);
  for (int f = first; f < piece.getNumFaces(); ++f) {
    QVFace& face = piece.faces[static_cast<std::size_t>(f)];
    if (tagged) {
      setShatterData(face, QVShatterFaceData(element, side));
      face.smGroup = 0;
    } else {
      face.smGroup = -1;
    }
  }
}

QVMesh cutCellPiece(const VoroCell& cell, const QVMesh& sliceMesh, const QVMatrix4& tm, float absTol, float relTol,
                    CutTagging tagging) {
  const std::vector<ElementPlane> planes = cellPlanes(cell, tm, absTol * absTol);
  QVMesh piece;
  if (!planes.empty() &&
      cutLocally(sliceMesh, convexCellOf(cell, tm, planes), planes, cell.getId(), absTol, relTol, tagging, piece))
    return piece;
  piece = planes.empty() ? copyForCut(sliceMesh, Point3(0.0f, 0.0f, 0.0f), -1.0f, 0.0f)
                         : copyForCut(sliceMesh, -planes[0].n, -planes[0].d, absTol);
  for (std::size_t j = 0; j < planes.size(); ++j) {
    const ElementPlane& pl = planes[j];
    cutPieceByPlane(piece, -pl.n, -pl.d, j + 1 < planes.size(), cell.getId(), pl.side, absTol, relTol, tagging);
  }
  return piece;
}

PieceOutcome finishPiece(QVMesh& piece, const QVMesh& sliceMesh, int element, int material, bool deleteCollinear,
                         float absTol, float relTol, CutTagging tagging) {
  const bool tagged = tagging == CutTagging::ElementSides;
  piece.purgeDeleted();
  piece.flags &= ~(kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps);
  if (piece.getNumFaces() < 3) return PieceOutcome::Empty;
  piece.buildEdges(true, false);
  if (tagged) setCutEdgeVisibility(piece, sliceMesh);
  piece.buildVertFaces(true);
  if (deleteCollinear) {
    piece.removeRedundantVerts(0, absTol, relTol, true, !tagged);
    piece.flags &= ~kMeshVertFaces;
  }
  piece.buildVertFaces(false);
  if (piece.flagIsolatedVerts(kVertDeleted) || deleteCollinear) {
    piece.purgeDeleted();
    piece.flags &= ~kMeshVertFaces;
  }
  if (piece.getNumFaces() < 3) return PieceOutcome::Empty;
  piece.buildEdges(true, false);
  bool hasSurface = false;
  for (QVFace& f : piece.faces) {
    if (tagged) ensureShatterData(f).element = element;
    if (f.flags & kFaceInner)
      f.setMatID(static_cast<std::uint32_t>(material));
    else
      hasSurface = true;
  }
  if (hasSurface) {
    pruneDanglingInnerFaces(piece);
    piece.purgeDeleted();
    piece.flags &= ~(kMeshEdges | kMeshVertFaces);
    return piece.getNumFaces() < 3 ? PieceOutcome::Empty : PieceOutcome::Surface;
  }
  for (const QVFace& f : piece.faces) {
    int open = 0;
    for (int k = 0; k < 3; ++k) open += isOpen(piece, f.e[k]) ? 1 : 0;
    if (open >= 2) return PieceOutcome::Empty;
  }
  return PieceOutcome::Inner;
}

template <class TElement>
ParallelSlice<TElement>::ParallelSlice(QVMesh* tMesh, std::vector<int>* tEmpty, std::vector<int>* tSurface,
                                       std::vector<int>* tInner, int* tCount, const QVMesh* slice, float aTol,
                                       float rTol, int mat, bool delCollinear, Container* elems,
                                       const QVMatrix4& toMesh)
    : targetMesh(tMesh),
      targetEmpty(tEmpty),
      targetSurface(tSurface),
      targetInner(tInner),
      targetCount(tCount),
      pieces(kMeshFaces | kMeshBox | kMeshUVWMaps | kMeshColorMaps),
      sliceMesh(slice),
      absTol(aTol),
      relTol(rTol),
      deleteCollinear(delCollinear),
      material(mat),
      elements(elems),
      cellTransform(toMesh) {}

template <class TElement>
ParallelSlice<TElement>::ParallelSlice(ParallelSlice& o, tbb::split)
    : pieces(kMeshFaces),
      sliceMesh(o.sliceMesh),
      absTol(o.absTol),
      relTol(o.relTol),
      deleteCollinear(o.deleteCollinear),
      material(o.material),
      elements(o.elements),
      cellTransform(o.cellTransform),
      elementTimes(o.elementTimes),
      cancel(o.cancel) {}

template <class TElement>
bool ParallelSlice<TElement>::checkCancel() {
  if (!cancel) return cancelled;
  if (!cancelled && cancel->requested()) cancelled = true;
  if (cancelled)
    cancel->raise();
  else if (cancel->raised())
    cancelled = true;
  return cancelled;
}

template <class TElement>
void ParallelSlice<TElement>::operator()(const QVRange& r) {
  for (int e = r.begin(); e < r.end(); ++e) {
    if (checkCancel()) return;
    if (elementTimes) {
      const auto t0 = std::chrono::steady_clock::now();
      sliceOne(e);
      (*elementTimes)[static_cast<std::size_t>(e)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } else {
      sliceOne(e);
    }
  }
}

template <class TElement>
void ParallelSlice<TElement>::sliceOne(int e) {
  if constexpr (std::is_same_v<TElement, Tetrahedron>) {
    Tetrahedron& t = (*elements)[static_cast<std::size_t>(e)];
    const int r = t.classify(*sliceMesh, absTol);
    if (r == -1) {
      t.setEmpty();
      emptyList.push_back(e);
      return;
    }
    if (r == 1) {
      insideList.push_back(e);
      t.clearEmpty();
      ++count;
      return;
    }
    const std::vector<ElementPlane> planes = tetraPlanes(t);
    QVMesh piece;
    if (!cutLocally(*sliceMesh, convexCellOf(t, planes), planes, e, absTol, relTol, CutTagging::ElementSides, piece)) {
      piece = copyForCut(*sliceMesh, -planes[0].n, -planes[0].d, absTol);
      for (int i = 0; i < 4; ++i) {
        const ElementPlane& pl = planes[static_cast<std::size_t>(i)];
        cutPieceByPlane(piece, -pl.n, -pl.d, i < 3, e, i, absTol, relTol);
      }
    }
    const PieceOutcome out = finishPiece(piece, *sliceMesh, e, material, deleteCollinear, absTol, relTol);
    if (out == PieceOutcome::Empty) {
      t.setEmpty();
      emptyList.push_back(e);
      return;
    }
    if (out == PieceOutcome::Surface) {
      t.setCut(true);
      surfaceList.push_back(e);
    } else {
      t.removeFlags(static_cast<int>(kLowElementBits));
      innerList.push_back(e);
    }
    t.clearEmpty();
    pieces.append(piece);
    ++count;
  } else {
    VoroCell& cell = *elements->getCell(static_cast<unsigned>(e));
    if (cell.isEmpty()) {
      emptyList.push_back(e);
      return;
    }
    QVMesh piece(kMeshFaces | kMeshBox);
    if (!cell.isCut()) {
      cell.buildMesh(piece, material, cellTransform, false);
      innerList.push_back(e);
    } else {
      piece = cutCellPiece(cell, *sliceMesh, cellTransform, absTol, relTol, CutTagging::ElementSides);
      const PieceOutcome out = finishPiece(piece, *sliceMesh, e, material, deleteCollinear, absTol, relTol);
      if (out == PieceOutcome::Empty) {
        cell.setEmpty();
        emptyList.push_back(e);
        return;
      }
      if (out == PieceOutcome::Surface) {
        surfaceList.push_back(e);
      } else {
        cell.removeFlags(static_cast<int>(kLowElementBits));
        innerList.push_back(e);
      }
    }
    cell.clearEmpty();
    pieces.append(piece);
    ++count;
  }
}

template <class TElement>
void ParallelSlice<TElement>::join(ParallelSlice& right) {
  count += right.count;
  // A stopped half makes the whole stopped: its pieces are incomplete.
  cancelled = cancelled || right.cancelled;
  if (cancelled) {
    if (cancel) cancel->raise();
    return;
  }
  pieces.append(right.pieces);
  innerList.insert(innerList.end(), right.innerList.begin(), right.innerList.end());
  surfaceList.insert(surfaceList.end(), right.surfaceList.begin(), right.surfaceList.end());
  emptyList.insert(emptyList.end(), right.emptyList.begin(), right.emptyList.end());
  insideList.insert(insideList.end(), right.insideList.begin(), right.insideList.end());
}

template <class TElement>
void ParallelSlice<TElement>::collect(ParallelSlice& chunk) {
  *targetCount += chunk.count;
  if ((cancel && cancel->raised()) || cancelled || chunk.cancelled) return;
  targetMesh->append(chunk.pieces);
  targetInner->insert(targetInner->end(), chunk.innerList.begin(), chunk.innerList.end());
  targetSurface->insert(targetSurface->end(), chunk.surfaceList.begin(), chunk.surfaceList.end());
  targetEmpty->insert(targetEmpty->end(), chunk.emptyList.begin(), chunk.emptyList.end());
}

template class ParallelSlice<Tetrahedron>;
template class ParallelSlice<VoroCell>;

}  // namespace Quarvex::Shatter
