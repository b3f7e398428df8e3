/*
 * Keeps an edge's flag and its copies in the adjoining faces in step, and copies face records
 * deeply, so two faces never share one data map.
 */
#include "mesh/qvrecords.h"

#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {
void setFaceBits(QVMesh& mesh, int face, int side, uint32_t bit, bool on) {
  // An open border edge has face1 at -1, which must not index the face array.
  if (face < 0) return;
  uint32_t& flags = mesh.faces[face].flags;
  // The bit passed in is that of side 0: kFaceEdgeVis (0x8) at side 2 becomes 0x20.
  if (on)
    flags |= bit << side;
  else
    flags &= ~(bit << side);
}
}  // namespace

void QVEdge::setVis(QVMesh& mesh) {
  flags |= kEdgeVisible;
  setFaceBits(mesh, face0, side0, kFaceEdgeVis, true);
  setFaceBits(mesh, face1, side1, kFaceEdgeVis, true);
}

void QVEdge::clearVis(QVMesh& mesh) {
  flags &= ~kEdgeVisible;
  setFaceBits(mesh, face0, side0, kFaceEdgeVis, false);
  setFaceBits(mesh, face1, side1, kFaceEdgeVis, false);
}

void QVEdge::clearSel(QVMesh& mesh) {
  flags &= ~kEdgeSelected;
  setFaceBits(mesh, face0, side0, kFaceEdgeSel, false);
  setFaceBits(mesh, face1, side1, kFaceEdgeSel, false);
}

// Material id 5 gives flags 0x50000, so every side starts hidden; edge and poly indices stay -1.
QVFace::QVFace(const Face& f)
    : v{static_cast<int32_t>(f.v[0]), static_cast<int32_t>(f.v[1]), static_cast<int32_t>(f.v[2])},
      flags(static_cast<uint32_t>(f.getMatID()) << kFaceMatIDShift),
      smGroup(static_cast<int32_t>(f.smGroup)) {}

QVFace::QVFace(const QVFace& o)
    : v(o.v), e(o.e), poly(o.poly), flags(o.flags), smGroup(o.smGroup),
      data(o.data ? std::make_unique<QVFaceDataMap>(*o.data) : nullptr) {}

QVFace& QVFace::operator=(const QVFace& o) {
  poly = o.poly;
  flags = o.flags;
  smGroup = o.smGroup;
  // Equal pointers mean self-assignment or two null maps, so nothing needs copying.
  if (data.get() != o.data.get()) {
    if (!o.data)
      data.reset();
    else if (data)
      *data = *o.data;
    else
      data = std::make_unique<QVFaceDataMap>(*o.data);
  }
  v = o.v;
  e = o.e;
  return *this;
}

}  // namespace Quarvex
