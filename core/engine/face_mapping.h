// Where every face of a fracture result came from, and its texture
// coordinates rebuilt from the input's: pieces of cut faces interpolate the
// input face's coordinates through barycentric weights, unchanged faces copy
// them, and inner faces are box-mapped through the mapping gizmo.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "mesh/shatter_face_data.h"
#include "host/geom.h"
#include "mesh/map_gizmo.h"
#include "base/parallel.h"
#include "mesh/qvmap.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// Per result vertex, the vertex's barycentric coordinates in each input face
// it stems from (at most one entry per face). The rows lie in one flat array:
// a vertex meets a handful of input faces, and one small map per vertex costs
// more to allocate and free than the whole lookup.
class BaryTable {
public:
  struct Entry {
    int face;       // input face index
    Point3 weights;  // the vertex's barycentric coordinates in it
  };
  // The entries of one vertex, in the order its faces met them.
  class Row {
  public:
    Row(const Entry* b, const Entry* e) : begin_(b), end_(e) {}
    const Entry* begin() const { return begin_; }
    const Entry* end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    // The entry of input face o, or end().
    const Entry* find(int o) const {
      for (const Entry* e = begin_; e != end_; ++e)
        if (e->face == o) return e;
      return end_;
    }
    std::size_t count(int o) const { return find(o) != end_ ? 1 : 0; }
    // The weights in input face o; std::out_of_range when the vertex has none.
    const Point3& at(int o) const;

  private:
    const Entry* begin_;
    const Entry* end_;
  };

  // A table of verts empty rows.
  explicit BaryTable(std::size_t verts = 0) : first_(verts + 1, 0), count_(verts, 0) {}
  std::size_t size() const { return count_.size(); }
  Row operator[](std::size_t v) const {
    const Entry* b = entries_.get() + first_[v];
    return Row(b, b + count_[v]);
  }
  // Room for capacity[v] entries in row v; the rows are emptied.
  void reserveRows(const std::vector<int>& capacity);
  // The same with the rows' starts given: row v has room for
  // first[v + 1] - first[v] entries.
  void reserveRowsAt(std::vector<int> first);
  // Adds (o, weights) to row v unless it holds face o already; the row must
  // have room (reserveRows). Rows may be filled from different threads.
  void add(std::size_t v, int o, const Point3& weights);

  // The input face of every result face as fillBaryTable read it, unchecked
  // (-1 for none), so later passes over the faces need not read the records
  // again; empty for a table made otherwise or reserved since.
  const std::vector<int>& sources() const { return sources_; }
  // Whether sources() holds the faces of a mesh of that many faces, read the
  // way fromFaceRecord asks.
  bool hasSources(std::size_t faces, bool fromFaceRecord) const {
    return !sources_.empty() && sources_.size() == faces && sourcesFromRecord_ == fromFaceRecord;
  }
  void setSources(std::vector<int> sources, bool fromFaceRecord) {
    sources_ = std::move(sources);
    sourcesFromRecord_ = fromFaceRecord;
  }

private:
  std::vector<int> first_;  // row v's entries start at first_[v]
  std::vector<int> count_;  // and it holds count_[v] of them
  struct Release {
    void operator()(Entry* p) const { ::operator delete(static_cast<void*>(p)); }
  };
  // Raw room, each entry made by add: the rows are filled on the workers and
  // never cleared first on one thread.
  std::unique_ptr<Entry[], Release> entries_;
  std::vector<int> sources_;
  bool sourcesFromRecord_ = false;
};

// Original face index of a result face (-1 without shatter data). A face
// without a data map is given an empty one.
int originalFaceOf(QVFace& f);
// The input face a result face stems from: its shatter data's original face,
// or, fromFaceRecord, the input numbering kept in its smoothing-group field.
inline int sourceFaceOf(QVFace& f, bool fromFaceRecord) { return fromFaceRecord ? f.smGroup : originalFaceOf(f); }

// Fills table (sized to result's vertex count beforehand) for the faces of the
// range, serially and face by face: the reference for fillBaryTable. Shared
// vertices are written by several faces, so drivers run it once over all
// faces on the calling thread.
struct BaryCoordsBody {
  QVMesh* result;
  const QVMesh* input;
  BaryTable* table;
  bool fromFaceRecord = false;
  void operator()(const QVRange& r) const;
};

// The same table as one BaryCoordsBody pass over all faces, built in
// parallel: each vertex fills its own row from the faces around it. The
// table is resized to result's vertex count.
// Faces [0, known) may come with their input faces already read from their
// records (knownSources), which they must still hold.
void fillBaryTable(QVMesh& result, const QVMesh& input, BaryTable& table, bool fromFaceRecord = false,
                   const int* knownSources = nullptr, std::size_t known = 0);

// Rebuilds every texture channel of result from input; nothing when result is
// already mapped or input is not. Afterwards result is marked mapped.
void applyUVWMapping(const QVMesh& input, QVMesh& result, const QVMapGizmo& gizmo, const BaryTable& table,
                     bool fromFaceRecord = false);

// Box-maps every face of mesh whose flags share a bit with mask, writing the
// face's own three values 3i..3i+2 of map.
void boxMapFaces(QVMesh& mesh, QVMap<QVPoint3>& map, const QVMapGizmo& gizmo, std::uint32_t mask);

// Material id of every inner face = materialId (taken to 16 bits).
void setInnerMaterial(int materialId, QVMesh& mesh);

// Copies the face's shatter data into out when the map holds one.
bool faceDataGet(const QVFaceDataMap& map, QVShatterFaceData& out);
// Stores value as the face's shatter data (overwriting one in place).
void faceDataSet(QVFaceDataMap& map, QVShatterFaceData value);

// Every index of t is one of f's corners.
inline bool sameCorners(const QVTriple& t, const QVFace& f) {
  auto corner = [&f](std::int32_t v) { return v == f.v[0] || v == f.v[1] || v == f.v[2]; };
  return corner(t[0]) && corner(t[1]) && corner(t[2]);
}

}  // namespace Quarvex::Shatter
