// Channel maps: one channel of per-corner data of a mesh, laid out like a host
// map channel. A map has one map face per mesh face, in mesh face order; each
// map face holds three indices into the map's values. QVMesh keeps the map
// faces in step with its own faces.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/capacity.h"
#include "host/geom.h"
#include "math/qvquat.h"
#include "mesh/grow_array.h"
#include "mesh/qvrecords.h"

class Mesh;

namespace Quarvex {

// Texture coordinate.
struct QVPoint3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  QVPoint3() = default;
  QVPoint3(float px, float py, float pz) : x(px), y(py), z(pz) {}
};

inline bool operator==(const QVPoint3& a, const QVPoint3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A vertex normal with the smoothing bits of the faces sharing it and the
// (face, corner) pairs that use it.
struct QVVNormal {
  Point3 normal{0.0f, 0.0f, 0.0f};
  int32_t smoothing = 0;
  std::vector<std::pair<int, int>> corners;

  QVVNormal() = default;
  QVVNormal(const Point3& n, int32_t smoothingBits) : normal(n), smoothing(smoothingBits) {}
};

// The arrays of a map. A vertex-normal map, whose values hold lists of
// their own, is made on all workers when it is built whole.
template <class T>
struct QVMapArrays {
  using Faces = std::vector<QVTriple>;
  using Values = std::vector<T>;
};
template <>
struct QVMapArrays<QVVNormal> {
  using Faces = GrowArray<QVTriple>;
  using Values = GrowArray<QVVNormal>;
};

template <class T>
class QVMap {
public:
  using Faces = typename QVMapArrays<T>::Faces;
  using Values = typename QVMapArrays<T>::Values;

  Faces faces;
  Values verts;
  std::string name;

  QVMap() = default;
  QVMap(const QVMap& o) = default;
  virtual ~QVMap() = default;

  virtual Faces& getFaces() { return faces; }
  virtual int getNumVerts() const { return static_cast<int>(verts.size()); }
  virtual int getNumFaces() const { return static_cast<int>(faces.size()); }
  virtual std::string getName() const { return name; }
  virtual void clearFaces() { faces.clear(); }
  virtual void clearVerts() { verts.clear(); }
  virtual void clear() {
    verts.clear();
    faces.clear();
  }
  virtual void setNumVerts(int n, bool keep) {
    if (!keep) verts.clear();
    verts.resize(static_cast<std::size_t>(n));
  }
  virtual void setNumFaces(int n, bool keep, const QVTriple& fill) {
    if (!keep) faces.clear();
    faces.resize(static_cast<std::size_t>(n), fill);
  }
  virtual void setName(const std::string& n) {
    if (&n != &name) name = n;
  }
  // No range checks: callers keep i within the counts.
  virtual const QVTriple* getFace(int i) const { return &faces[i]; }
  virtual QVTriple* getFace(int i) { return &faces[i]; }
  virtual const T* getVert(int i) const { return &verts[i]; }
  virtual T* getVert(int i) { return &verts[i]; }
  virtual const Values& getVerts() const { return verts; }
  virtual Values& getVerts() { return verts; }
  virtual void setFace(int i, const QVTriple& f) { faces[i] = f; }
  virtual void setVert(int i, const T& value) { verts[i] = value; }
  // Geometric: callers reserve before every small batch they append.
  virtual void reserveFaces(std::size_t n) { reserveGrowing(faces, n); }
  virtual void reserveVerts(std::size_t n) { reserveGrowing(verts, n); }
  virtual int addFace(const QVTriple& f) {
    faces.push_back(f);
    return static_cast<int>(faces.size()) - 1;
  }
  virtual int addVert(const T& value) {
    verts.push_back(value);
    return static_cast<int>(verts.size()) - 1;
  }

  // Appends other's values and faces behind this map's own (merging meshes);
  // the appended faces are offset by this map's old value count.
  virtual QVMap& append(const QVMap& other) {
    const std::size_t c = verts.size();
    const std::size_t i = faces.size();
    const std::size_t otherVerts = other.verts.size();
    const std::size_t otherFaces = other.faces.size();
    verts.resize(c + otherVerts);
    for (std::size_t k = 0; k < otherVerts; ++k) verts[c + k] = other.verts[k];
    faces.resize(i + otherFaces);
    for (std::size_t k = 0; k < otherFaces; ++k) faces[i + k] = other.faces[k];
    const int32_t offset = static_cast<int32_t>(c);
    for (std::size_t k = i; k < faces.size(); ++k)
      for (int32_t& index : faces[k]) index += offset;
    return *this;
  }

  // Keeps the dynamic type of the target.
  virtual QVMap& operator=(const QVMap& other) {
    if (this != &other) {
      faces = other.faces;
      verts = other.verts;
      name = other.name;
    }
    return *this;
  }
};

// The vertex-normal map.
class QVVNormalMap : public QVMap<QVVNormal> {
public:
  QVVNormalMap() { name = "vnormals"; }
  QVVNormalMap(const QVVNormalMap&) = default;
  QVVNormalMap& operator=(const QVVNormalMap& other) {
    QVMap<QVVNormal>::operator=(other);
    return *this;
  }

  // Writes the normals into the host mesh's specified normals (given them
  // when it has none); faceSources, when given, names the map face of every
  // host face. Only corners with a valid normal id are marked specified.
  // False when the host gives no specified normals or no arrays for them.
  bool toMesh(::Mesh& mesh, const std::vector<int>* faceSources = nullptr) const;
};

extern template class QVMap<QVPoint3>;
extern template class QVMap<QVColor>;
extern template class QVMap<QVVNormal>;

}  // namespace Quarvex
