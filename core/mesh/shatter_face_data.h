// The per-face data the fracture engine gives every face it makes or keeps:
// which lattice element's fragment holds the face, which side of the element
// made it, the lattice nodes at its corners (whole tetrahedron sides only) and
// the input face it stems from. Stored in a face's data map under kind 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mesh/face_data.h"
#include "mesh/qvmesh.h"
#include "mesh/qvrecords.h"

namespace Quarvex::Shatter {

inline constexpr int kShatterFaceDataKind = 2;

class QVShatterFaceData final : public QVFaceDataBase {
public:
  QVShatterFaceData() = default;
  QVShatterFaceData(std::int32_t elementId, std::int32_t sideIndex, std::int32_t original = -1)
      : element(elementId), side(sideIndex), originalFace(original) {}
  QVShatterFaceData(const QVShatterFaceData&) = default;
  QVShatterFaceData& operator=(const QVShatterFaceData&) = default;

  QVFaceDataBase* self() override { return this; }
  int kind() const override { return kShatterFaceDataKind; }
  std::unique_ptr<QVFaceDataBase> clone() const override { return std::make_unique<QVShatterFaceData>(*this); }
  bool operator==(const QVShatterFaceData& o) const {
    return element == o.element && side == o.side && aux[0] == o.aux[0] && aux[1] == o.aux[1] &&
           aux[2] == o.aux[2] && originalFace == o.originalFace;
  }

  std::int32_t element = -1;       // lattice element whose fragment holds the face
  std::int32_t side = -1;          // element side that made it; negative for input surface
  std::int32_t aux[3] = {-1, -1, -1};  // lattice nodes at the corners of a whole tetrahedron side
  std::int32_t originalFace = -1;  // input face it comes from; negative for cut and cap faces
};

// The face's record, or null when it carries none (it then reads as all -1).
inline const QVShatterFaceData* shatterData(const QVFace& f) {
  return f.data ? f.data->get<QVShatterFaceData>(kShatterFaceDataKind) : nullptr;
}
inline QVShatterFaceData* shatterData(QVFace& f) {
  return f.data ? f.data->get<QVShatterFaceData>(kShatterFaceDataKind) : nullptr;
}
// Loops over many faces ask for the face data a few faces ahead: the map
// first, then, once that has come in, the record it holds.
inline constexpr int kMapAhead = 16, kRecordAhead = 8;
inline void prefetchFaceDataMap(const QVFace& f) {
  if (f.data) __builtin_prefetch(f.data.get());
}
inline void prefetchFaceRecord(const QVFace& f) {
  if (f.data && !f.data->empty()) __builtin_prefetch(f.data->begin()->second.get());
}
// Both, for a loop at face i of faces[0, end) that reads its faces' records.
inline void prefetchFacesAhead(const QVFace* faces, std::size_t i, std::size_t end) {
  if (i + kMapAhead < end) prefetchFaceDataMap(faces[i + kMapAhead]);
  if (i + kRecordAhead < end) prefetchFaceRecord(faces[i + kRecordAhead]);
}
// The element and the side of a face, -1 for a face without a record.
inline int faceElement(const QVFace& f) {
  const QVShatterFaceData* d = shatterData(f);
  return d ? d->element : -1;
}
inline int faceSide(const QVFace& f) {
  const QVShatterFaceData* d = shatterData(f);
  return d ? d->side : -1;
}
// The face's data map, created empty when the face has none.
inline QVFaceDataMap& faceDataMap(QVFace& f) {
  if (!f.data) f.data = std::make_unique<QVFaceDataMap>();
  return *f.data;
}
// Overwrites the face's record, replacing data of another class under kind 2.
inline void setShatterData(QVFace& f, const QVShatterFaceData& d) { faceDataMap(f).set(d); }
// The face's record, created with all -1 when it has none.
inline QVShatterFaceData& ensureShatterData(QVFace& f) {
  QVFaceDataMap& m = faceDataMap(f);
  if (QVShatterFaceData* d = m.get<QVShatterFaceData>(kShatterFaceDataKind)) return *d;
  m.set(QVShatterFaceData());
  return *m.get<QVShatterFaceData>(kShatterFaceDataKind);
}

// Kinship of fragment faces for QVMesh::removeRedundantVerts: the key is
// the source face, the same attributes are all six ints of the face data (a
// face without one reads as all -1), and new faces get a copy of the data.
class QVShatterFaceKinship final : public QVFaceKinship {
public:
  int key(const QVFace& f) const override {
    const QVShatterFaceData* d = shatterData(f);
    return d ? d->originalFace : -1;
  }
  bool sameAttributes(const QVFace& a, const QVFace& b) const override {
    const QVShatterFaceData none;
    const QVShatterFaceData* da = shatterData(a);
    const QVShatterFaceData* db = shatterData(b);
    return (da ? *da : none) == (db ? *db : none);
  }
  void copyData(const QVFace& from, QVFace& to) const override {
    if (from.data) to.data = std::make_unique<QVFaceDataMap>(*from.data);
  }
};

}  // namespace Quarvex::Shatter
