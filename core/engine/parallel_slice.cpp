#include "engine/parallel_slice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <numeric>
#include <thread>

#include "base/fresh_pages.h"
#include "lattice/element_planes.h"
#include "lattice/point_inside.h"
#include "mesh/convex_clip.h"
#include "mesh/shatter_face_data.h"
#include "mesh/qvrecords.h"

namespace Quarvex::Shatter {

namespace {

constexpr std::uint32_t kLowElementBits = 0x3FFFFFFFu;
// Direction tolerance of the collinear-vertex deletion: about a milliradian.
constexpr float kCollinearTolerance = 1e-6f;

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

// What a local cut of sliceMesh needs: the tolerances, the kinship that
// tells which faces the redundant-vertex pass may merge, the inside test.
QVConvexClipSettings clipSettings(const QVMesh& sliceMesh, float absTol, float relTol, float cutTol,
                                  CutTagging tagging) {
  static const QVShatterFaceKinship byFaceData;
  static const QVSmGroupKinship bySmGroup;
  QVConvexClipSettings settings;
  settings.absTol = absTol;
  settings.relTol = relTol;
  settings.cutTol = cutTol;
  settings.kinship = tagging == CutTagging::ElementSides ? static_cast<const QVFaceKinship*>(&byFaceData) : &bySmGroup;
  settings.inside = [&sliceMesh, absTol](const Point3& p) { return isPointInsideMesh(p, sliceMesh, absTol); };
  return settings;
}

// The element cut locally (from the faces near it); false when that cut
// failed its check and the element needs the cut from a copy of the mesh.
bool cutLocally(const QVMesh& sliceMesh, const QVConvexCell& cell, const std::vector<ElementPlane>& planes, int element,
                float absTol, float relTol, float cutTol, CutTagging tagging, QVMesh& piece) {
  const bool tagged = tagging == CutTagging::ElementSides;
  const QVConvexClipSettings settings = clipSettings(sliceMesh, absTol, relTol, cutTol, tagging);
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

// A cap laid over a face of the object that lies in the cutting plane (within
// the on-plane distance) runs the same three corners the other way: the two
// enclose nothing and would make their edges used four times. Both go.
bool dropCancellingCaps(QVMesh& piece) {
  bool dropped = false;
  // The live faces by their sorted corners, in face order within one set of
  // corners: one flat sorted list, no allocation per face.
  struct Keyed {
    std::array<int, 3> key;
    int face;
    bool operator<(const Keyed& o) const { return key != o.key ? key < o.key : face < o.face; }
  };
  std::vector<Keyed> byCorners;
  byCorners.reserve(piece.faces.size());
  for (int f = 0; f < piece.getNumFaces(); ++f) {
    const QVFace& face = piece.faces[static_cast<std::size_t>(f)];
    if (face.isDeleted()) continue;
    std::array<int, 3> key{face.v[0], face.v[1], face.v[2]};
    std::sort(key.begin(), key.end());
    byCorners.push_back({key, f});
  }
  std::sort(byCorners.begin(), byCorners.end());
  auto reversed = [&](const QVFace& a, const QVFace& b) {
    for (int k = 0; k < 3; ++k)
      if (a.v[0] == b.v[k]) return a.v[1] == b.v[(k + 2) % 3] && a.v[2] == b.v[(k + 1) % 3];
    return false;
  };
  for (std::size_t first = 0, last = 0; first < byCorners.size(); first = last) {
    while (last < byCorners.size() && byCorners[last].key == byCorners[first].key) ++last;
    if (last - first < 2) continue;
    for (std::size_t i = first; i < last; ++i) {
      QVFace& a = piece.faces[static_cast<std::size_t>(byCorners[i].face)];
      if (a.isDeleted() || !(a.flags & kFaceInner)) continue;
      for (std::size_t j = first; j < last; ++j) {
        QVFace& b = piece.faces[static_cast<std::size_t>(byCorners[j].face)];
        if (j == i || b.isDeleted() || (b.flags & kFaceInner) || !reversed(a, b)) continue;
        a.flags |= kFaceDeleted;
        b.flags |= kFaceDeleted;
        dropped = true;
        break;
      }
    }
  }
  return dropped;
}

// Marks the caps of the box a long-way cut starts from, in the side field
// (or the smoothing group of untagged cuts): every element side is >= 0.
constexpr int kBoxCapMark = -2;

bool isBoxCap(const QVFace& f, CutTagging tagging) {
  return tagging == CutTagging::ElementSides ? sideOf(f) == kBoxCapMark : f.smGroup == kBoxCapMark;
}

// An axis-aligned box as a convex cell; corner i has bit 0, 1, 2 set for the
// maximum along x, y, z.
QVConvexCell boxCell(const QVBBox& b) {
  QVConvexCell cell;
  for (int i = 0; i < 8; ++i)
    cell.corners.emplace_back((i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y,
                              (i & 4) ? b.max().z : b.min().z);
  const std::array<std::array<int, 4>, 6> outlines{{{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}}};
  for (int k = 0; k < 6; ++k) {
    const int axis = k / 2;
    const bool upper = k % 2 == 1;
    Point3 n(0.0f, 0.0f, 0.0f);
    n[axis] = upper ? 1.0f : -1.0f;
    const float d = upper ? b.max()[axis] : -b.min()[axis];
    cell.sides.push_back({n, d, std::vector<int>(outlines[k].begin(), outlines[k].end())});
  }
  return cell;
}

// Where an element's own local cut fails, the long way cuts it plane by
// plane from a closed mesh that holds its part of the object: the part in a
// box around it, capped on the box, when that box's local cut succeeds (the
// element's neighbourhood, not the whole mesh), else a copy of the whole
// mesh. The box stands off the element by a share of its size, so the box's
// caps lie outside the element and go with the cuts; a piece that keeps any
// of them or does not close is cut again from a wider box, then from the
// whole mesh.
constexpr float kBoxStandOffs[] = {0.1f, 0.3f};

bool boxAroundElement(const QVMesh& sliceMesh, const std::vector<Point3>& corners, float standOff, int element,
                      float absTol, float relTol, float cutTol, CutTagging tagging, QVMesh& piece) {
  QVBBox box;
  for (const Point3& p : corners) box.extend(p);
  const float margin = standOff * (box.max() - box.min()).Length() + 16.0f * cutTol;
  const Point3 widen(margin, margin, margin);
  const bool tagged = tagging == CutTagging::ElementSides;
  const QVConvexClipSettings settings = clipSettings(sliceMesh, absTol, relTol, cutTol, tagging);
  std::vector<int> capSide;
  if (!clipByConvexCell(sliceMesh, boxCell(QVBBox(box.min() - widen, box.max() + widen)), settings, piece, capSide))
    return false;
  for (std::size_t i = piece.faces.size() - capSide.size(); i < piece.faces.size(); ++i) {
    QVFace& face = piece.faces[i];
    if (tagged) {
      setShatterData(face, QVShatterFaceData(element, kBoxCapMark));
      face.smGroup = 0;
    } else {
      face.smGroup = kBoxCapMark;
    }
  }
  piece.flags = kMeshFaces;
  return true;
}

// A piece cut from the box stands when none of the box's caps is left and
// its live faces close up: every edge run once each way.
bool boxCutStands(const QVMesh& piece, CutTagging tagging) {
  std::vector<std::pair<int, int>> runs, back;
  for (const QVFace& f : piece.faces) {
    if (f.isDeleted()) continue;
    if (isBoxCap(f, tagging)) return false;
    for (int k = 0; k < 3; ++k) {
      runs.emplace_back(f.v[k], f.v[(k + 1) % 3]);
      back.emplace_back(f.v[(k + 1) % 3], f.v[k]);
    }
  }
  if (runs.empty()) return false;
  std::sort(runs.begin(), runs.end());
  std::sort(back.begin(), back.end());
  return std::adjacent_find(runs.begin(), runs.end()) == runs.end() && runs == back;
}

}  // namespace

float cutTolerance(const QVMesh& mesh, float absTol) {
  const float size = mesh.box.isEmpty() ? 0.0f : (mesh.box.max() - mesh.box.min()).Length();
  return std::min(absTol, 1e-6f * size);
}

void cutPieceByPlane(QVMesh& piece, const Point3& n, float d, bool addEdges, int element, int side, float absTol,
                     float relTol, CutTagging tagging, float cutTol) {
  const bool tagged = tagging == CutTagging::ElementSides;
  piece.buildEdges(false, true);
  int added = 0;
  if (!piece.sliceSimpleRemove(QVPoint3(n.x, n.y, n.z), d, cutTol < 0.0f ? absTol : cutTol, added, true)) return;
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

QVMesh cutCellPieceByPlanes(const VoroCell& cell, const QVMesh& sliceMesh, const QVMatrix4& tm, float absTol,
                            float relTol, CutTagging tagging, float cutTol, bool fromBox, bool* usedBox) {
  const std::vector<ElementPlane> planes = cellPlanes(cell, tm, absTol * absTol);
  const float onPlane = cutTol < 0.0f ? absTol : cutTol;
  QVMesh piece;
  auto cutByPlanes = [&] {
    for (std::size_t j = 0; j < planes.size(); ++j) {
      const ElementPlane& pl = planes[j];
      cutPieceByPlane(piece, -pl.n, -pl.d, j + 1 < planes.size(), cell.getId(), pl.side, absTol, relTol, tagging,
                      cutTol);
    }
  };
  if (usedBox) *usedBox = false;
  if (fromBox && !planes.empty()) {
    const std::vector<Point3> corners = convexCellOf(cell, tm, planes).corners;
    for (float standOff : kBoxStandOffs) {
      if (!boxAroundElement(sliceMesh, corners, standOff, cell.getId(), absTol, relTol, onPlane, tagging, piece))
        continue;
      cutByPlanes();
      if (!boxCutStands(piece, tagging)) continue;
      if (usedBox) *usedBox = true;
      return piece;
    }
  }
  piece = planes.empty() ? copyForCut(sliceMesh, Point3(0.0f, 0.0f, 0.0f), -1.0f, 0.0f)
                         : copyForCut(sliceMesh, -planes[0].n, -planes[0].d, absTol);
  cutByPlanes();
  return piece;
}

QVMesh cutCellPiece(const VoroCell& cell, const QVMesh& sliceMesh, const QVMatrix4& tm, float absTol, float relTol,
                    CutTagging tagging, float cutTol) {
  const std::vector<ElementPlane> planes = cellPlanes(cell, tm, absTol * absTol);
  QVMesh piece;
  if (!planes.empty() && cutLocally(sliceMesh, convexCellOf(cell, tm, planes), planes, cell.getId(), absTol, relTol,
                                    cutTol < 0.0f ? absTol : cutTol, tagging, piece))
    return piece;
  return cutCellPieceByPlanes(cell, sliceMesh, tm, absTol, relTol, tagging, cutTol, true);
}

namespace {

// Cuts that meet within rounding of one point can leave a piece two
// vertices at the very same position, joined by faces of no area and by a
// fold of two faces over the same corners run both ways: closed by index,
// yet a pinch to anyone reading the positions. Such vertices are one vertex;
// their faces of no area and their folds go. The piece is changed only when
// it closes after that, so a piece is never left more open than the cut made
// it. Returns whether it changed.
bool mergeCoincidentVerts(QVMesh& piece) {
  const int nv = piece.getNumVerts();
  std::vector<int> order(static_cast<std::size_t>(nv));
  std::iota(order.begin(), order.end(), 0);
  const auto at = [&](int v) -> const Point3& { return piece.verts[static_cast<std::size_t>(v)].pos; };
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const Point3 &p = at(a), &q = at(b);
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    if (p.z != q.z) return p.z < q.z;
    return a < b;
  });
  std::vector<int> to(static_cast<std::size_t>(nv));
  std::iota(to.begin(), to.end(), 0);
  bool coincide = false;
  for (std::size_t i = 1; i < order.size(); ++i)
    if (at(order[i]) == at(order[i - 1])) {
      to[static_cast<std::size_t>(order[i])] = to[static_cast<std::size_t>(order[i - 1])];
      coincide = true;
    }
  if (!coincide) return false;

  // The faces on the merged vertices; -1 for one that goes.
  const int nf = piece.getNumFaces();
  std::vector<std::array<int, 3>> merged(static_cast<std::size_t>(nf));
  std::vector<char> gone(static_cast<std::size_t>(nf), 0);
  for (int f = 0; f < nf; ++f) {
    const QVFace& face = piece.faces[static_cast<std::size_t>(f)];
    std::array<int, 3>& m = merged[static_cast<std::size_t>(f)];
    for (int k = 0; k < 3; ++k) m[static_cast<std::size_t>(k)] = to[static_cast<std::size_t>(face.v[k])];
    gone[static_cast<std::size_t>(f)] = face.isDeleted() || m[0] == m[1] || m[1] == m[2] || m[0] == m[2];
  }
  std::vector<std::pair<std::array<int, 3>, int>> byCorners;
  for (int f = 0; f < nf; ++f) {
    if (gone[static_cast<std::size_t>(f)]) continue;
    std::array<int, 3> key = merged[static_cast<std::size_t>(f)];
    std::sort(key.begin(), key.end());
    byCorners.emplace_back(key, f);
  }
  std::sort(byCorners.begin(), byCorners.end());
  const auto reversed = [&](int f, int g) {
    const std::array<int, 3>&a = merged[static_cast<std::size_t>(f)], &b = merged[static_cast<std::size_t>(g)];
    for (std::size_t k = 0; k < 3; ++k)
      if (a[0] == b[k]) return a[1] == b[(k + 2) % 3] && a[2] == b[(k + 1) % 3];
    return false;
  };
  for (std::size_t first = 0, last = 0; first < byCorners.size(); first = last) {
    while (last < byCorners.size() && byCorners[last].first == byCorners[first].first) ++last;
    for (std::size_t i = first; i < last; ++i)
      for (std::size_t j = i + 1; j < last && !gone[static_cast<std::size_t>(byCorners[i].second)]; ++j) {
        const int f = byCorners[i].second, g = byCorners[j].second;
        if (gone[static_cast<std::size_t>(g)] || !reversed(f, g)) continue;
        gone[static_cast<std::size_t>(f)] = gone[static_cast<std::size_t>(g)] = 1;
      }
  }

  // Closed: every directed side once, and its reverse once.
  std::vector<std::uint64_t> runs, back;
  for (int f = 0; f < nf; ++f) {
    if (gone[static_cast<std::size_t>(f)]) continue;
    const std::array<int, 3>& m = merged[static_cast<std::size_t>(f)];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint64_t a = static_cast<std::uint32_t>(m[k]), b = static_cast<std::uint32_t>(m[(k + 1) % 3]);
      runs.push_back(a << 32 | b);
      back.push_back(b << 32 | a);
    }
  }
  if (runs.empty()) return false;
  std::sort(runs.begin(), runs.end());
  std::sort(back.begin(), back.end());
  if (std::adjacent_find(runs.begin(), runs.end()) != runs.end() || runs != back) return false;

  for (int f = 0; f < nf; ++f) {
    QVFace& face = piece.faces[static_cast<std::size_t>(f)];
    if (gone[static_cast<std::size_t>(f)]) {
      face.flags |= kFaceDeleted;
      continue;
    }
    for (int k = 0; k < 3; ++k) face.v[k] = merged[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)];
  }
  piece.flags &= ~(kMeshEdges | kMeshVertFaces);
  piece.buildVertFaces(false);
  piece.flagIsolatedVerts(kVertDeleted);
  piece.purgeDeleted();
  piece.flags &= ~kMeshVertFaces;
  return true;
}

}  // namespace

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
    // Collinear within rounding only: the direction test accepts angles up to
    // the square root of twice its tolerance, and a spoke up to the length
    // tolerance counts as no direction at all, so the relative error (1e-3 by
    // default) and an absolute error meant for welding would let it flatten
    // curved borders and lose volume.
    piece.removeRedundantVerts(0, cutTolerance(sliceMesh, absTol), std::min(relTol, kCollinearTolerance), true,
                               !tagged);
    piece.flags &= ~kMeshVertFaces;
  }
  piece.buildVertFaces(false);
  if (piece.flagIsolatedVerts(kVertDeleted) || deleteCollinear) {
    piece.purgeDeleted();
    piece.flags &= ~kMeshVertFaces;
  }
  if (dropCancellingCaps(piece)) {
    piece.purgeDeleted();
    piece.flags &= ~kMeshVertFaces;
  }
  mergeCoincidentVerts(piece);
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

namespace {

// The outcome of one element, for the lists built after the loop.
enum class Outcome : unsigned char { Empty, Surface, Inner, WholeTetrahedron };

// The element cut from the faces near it, or, when that cut fails its
// check, from a copy of the mesh by one plane after another.
QVMesh cutTetrahedronPiece(const Tetrahedron& t, int e, const SliceSettings& s) {
  const std::vector<ElementPlane> planes = tetraPlanes(t);
  QVMesh piece;
  if (cutLocally(*s.sliceMesh, convexCellOf(t, planes), planes, e, s.absTol, s.relTol, s.cutTol,
                 CutTagging::ElementSides, piece))
    return piece;
  auto cutByPlanes = [&] {
    for (int i = 0; i < 4; ++i) {
      const ElementPlane& pl = planes[static_cast<std::size_t>(i)];
      cutPieceByPlane(piece, -pl.n, -pl.d, i < 3, e, i, s.absTol, s.relTol, CutTagging::ElementSides, s.cutTol);
    }
  };
  const std::vector<Point3> corners{t.getCorner(0), t.getCorner(1), t.getCorner(2), t.getCorner(3)};
  for (float standOff : kBoxStandOffs) {
    if (!boxAroundElement(*s.sliceMesh, corners, standOff, e, s.absTol, s.relTol, s.cutTol, CutTagging::ElementSides,
                          piece))
      continue;
    cutByPlanes();
    if (boxCutStands(piece, CutTagging::ElementSides)) return piece;
  }
  piece = copyForCut(*s.sliceMesh, -planes[0].n, -planes[0].d, s.absTol);
  cutByPlanes();
  return piece;
}

// The clean-up's verdict on a cut piece, applied to the element's flags.
Outcome settle(ShatterElement& el, int e, QVMesh& piece, const SliceSettings& s, bool tetrahedron) {
  const PieceOutcome out = finishPiece(piece, *s.sliceMesh, e, s.material, s.deleteCollinear, s.absTol, s.relTol);
  if (out == PieceOutcome::Empty) {
    el.setEmpty();
    piece = QVMesh(kMeshFaces);
    return Outcome::Empty;
  }
  if (out == PieceOutcome::Surface) {
    if (tetrahedron) el.setCut(true);
  } else {
    el.removeFlags(static_cast<int>(kLowElementBits));
  }
  el.clearEmpty();
  return out == PieceOutcome::Surface ? Outcome::Surface : Outcome::Inner;
}

Outcome sliceOne(Tetrahedron& t, int e, const SliceSettings& s, QVMesh& piece) {
  const int r = t.classify(*s.sliceMesh, s.absTol);
  if (r == -1) {
    t.setEmpty();
    return Outcome::Empty;
  }
  if (r == 1) {
    t.clearEmpty();
    return Outcome::WholeTetrahedron;
  }
  piece = cutTetrahedronPiece(t, e, s);
  return settle(t, e, piece, s, true);
}

Outcome sliceOne(VoroCell& cell, int e, const SliceSettings& s, QVMesh& piece) {
  if (cell.isEmpty()) return Outcome::Empty;
  if (!cell.isCut()) {
    cell.buildMesh(piece, s.material, s.cellTransform, false);
    cell.clearEmpty();
    return Outcome::Inner;
  }
  piece = cutCellPiece(cell, *s.sliceMesh, s.cellTransform, s.absTol, s.relTol, CutTagging::ElementSides, s.cutTol);
  return settle(cell, e, piece, s, false);
}

Tetrahedron& elementAt(std::vector<Tetrahedron>& v, int e) { return v[static_cast<std::size_t>(e)]; }
VoroCell& elementAt(VoroData& d, int e) { return *d.getCell(static_cast<unsigned>(e)); }

// Elements the surface crosses go first: they are the costly ones, and the
// cheap ones fill the gaps at the end.
bool likelyCut(const Tetrahedron& t) {
  for (int i = 0; i < 6; ++i)
    if ((*t.edgeTable())[static_cast<std::size_t>(t.edges[i])].state == 0) return true;
  return false;
}
bool likelyCut(const VoroCell& c) { return c.isCut(); }

template <class Container>
void sliceAll(Container& elements, int n, const SliceSettings& s, Cancellation& cancel,
              const std::function<void(int)>& progress, SliceResults& out) {
  out = SliceResults();
  out.pieces.resize(static_cast<std::size_t>(n));
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(n));
  for (int pass = 0; pass < 2; ++pass)
    for (int e = 0; e < n; ++e)
      if (likelyCut(elementAt(elements, e)) == (pass == 0)) order.push_back(e);
  std::vector<Outcome> outcome(static_cast<std::size_t>(n), Outcome::Empty);
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  std::atomic<int> finished{0};
  const std::thread::id caller = std::this_thread::get_id();
  // Every call takes the next element of the order, whichever worker makes
  // it: split ranges would start some workers on the cheap elements and
  // leave costly ones for the end.
  std::atomic<int> next{0};
  parallelForEach(0, n, [&](int) {
    if (cancel.raised()) return;
    if (cancel.requested()) {
      cancel.raise();
      return;
    }
    const int e = order[static_cast<std::size_t>(next.fetch_add(1, std::memory_order_relaxed))];
    QVMesh& piece = out.pieces[static_cast<std::size_t>(e)];
    outcome[static_cast<std::size_t>(e)] = sliceOne(elementAt(elements, e), e, s, piece);
    // The fragment mesh keeps only vertices and faces: the cut's edges and
    // vertex lists go now, on the worker whose heap they came from.
    piece.clearEdges(true);
    piece.clearVertFaces(true);
    piece.clearPolygons(true);
    piece.clearElements(true);
    done[static_cast<std::size_t>(e)] = 1;
    const int f = finished.fetch_add(1, std::memory_order_relaxed) + 1;
    if (progress && std::this_thread::get_id() == caller) progress(f);
  });
  out.cancelled = cancel.raised();
  if (out.cancelled) return;
  for (int e = 0; e < n; ++e) {
    switch (outcome[static_cast<std::size_t>(e)]) {
      case Outcome::Empty: out.emptyList.push_back(e); break;
      case Outcome::Surface: out.surfaceList.push_back(e); break;
      case Outcome::Inner: out.innerList.push_back(e); break;
      case Outcome::WholeTetrahedron: out.insideList.push_back(e); break;
    }
  }
  out.count = n - static_cast<int>(out.emptyList.size());
}

}  // namespace

void sliceElements(std::vector<Tetrahedron>& elements, const SliceSettings& settings, Cancellation& cancel,
                   const std::function<void(int)>& progress, SliceResults& out) {
  sliceAll(elements, static_cast<int>(elements.size()), settings, cancel, progress, out);
}

void sliceElements(VoroData& elements, const SliceSettings& settings, Cancellation& cancel,
                   const std::function<void(int)>& progress, SliceResults& out) {
  sliceAll(elements, elements.getNumCells(), settings, cancel, progress, out);
}

void appendPieces(QVMesh& mesh, std::vector<QVMesh>& pieces, FaceOwners* owners) {
  const std::size_t n = pieces.size();
  std::vector<std::size_t> vertBase(n + 1), faceBase(n + 1);
  vertBase[0] = mesh.verts.size();
  faceBase[0] = mesh.faces.size();
  for (std::size_t i = 0; i < n; ++i) {
    vertBase[i + 1] = vertBase[i] + pieces[i].verts.size();
    faceBase[i + 1] = faceBase[i] + pieces[i].faces.size();
  }
  reserveFresh(mesh.verts, vertBase[n]);
  if (owners) {
    owners->first = faceBase[0];
    owners->count = faceBase[n] - faceBase[0];
    owners->element.reset(new int[owners->count]);
    owners->side.reset(new int[owners->count]);
    owners->source.reset(new int[owners->count]);
  }
  // Each piece's faces are made in the array by the worker that moves them
  // in (growing the array would make them all on one thread first), while
  // one worker grows the vertices. The loop lets no exception out before
  // every face is made.
  growUnset(mesh.faces, faceBase[n]);
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  [&]() noexcept {
    parallelFor(0, static_cast<int>(n) + 1, kGrainElement, [&](const QVRange& r) {
      for (int item = r.begin(); item < r.end(); ++item) {
        if (item == 0) {
          // Within the room reserved above: nothing is allocated.
          mesh.verts.resize(vertBase[n]);
          continue;
        }
        const std::size_t i = static_cast<std::size_t>(item - 1);
        QVMesh& p = pieces[i];
        const int offset = static_cast<int>(vertBase[i]);
        const std::size_t nf = p.faces.size();
        QVFace* const out = mesh.faces.data() + faceBase[i];
        for (std::size_t f = 0; f < nf; ++f) {
          QVFace* dst = ::new (static_cast<void*>(out + f)) QVFace(std::move(p.faces[f]));
          for (int k = 0; k < 3; ++k) dst->v[k] += offset;
          dst->e = {-1, -1, -1};
        }
        if (!owners) continue;
        try {
          const std::size_t at = faceBase[i] - faceBase[0];
          for (std::size_t f = 0; f < nf; ++f) {
            prefetchFacesAhead(out, f, nf);
            faceDataMap(out[f]);
            const QVShatterFaceData* d = shatterData(out[f]);
            owners->element[at + f] = d ? d->element : -1;
            owners->side[at + f] = d ? d->side : -1;
            owners->source[at + f] = d ? d->originalFace : -1;
          }
        } catch (...) {
          if (!failed.exchange(true)) failure = std::current_exception();
        }
      }
    });
  }();
  parallelFor(0, static_cast<int>(n), kGrainElement, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVMesh& p = pieces[static_cast<std::size_t>(i)];
      std::copy(p.verts.begin(), p.verts.end(), mesh.verts.begin() + static_cast<std::ptrdiff_t>(vertBase[i]));
      p = QVMesh(kMeshFaces);
    }
  });
  mesh.flags &= kMeshFaces;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Quarvex::Shatter
