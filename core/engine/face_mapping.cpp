/*
 * Traces the faces of a result mesh back to input faces and rebuilds texture coordinates from that
 * link. A table is filled first, giving each result vertex its barycentric weights in the input
 * faces it touches, either serially by BaryCoordsBody or in parallel by fillBaryTable.
 * applyUVWMapping then reads the table to blend or copy input values, and box-maps inner faces and
 * those left without a source. The table can also keep the source face list, which saves reading
 * the face records again. Both steps must use the same fromFaceRecord, or the face numbers will
 * not match.
 */
#include "engine/face_mapping.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "base/fresh_pages.h"
#include "base/side_run.h"
#include "math/barycentric.h"
#include "mesh/box_mapping.h"

namespace Quarvex::Shatter {

int originalFaceOf(QVFace& f) {
  const QVShatterFaceData* d = faceDataMap(f).get<QVShatterFaceData>(kShatterFaceDataKind);
  return d != nullptr ? d->originalFace : -1;
}

const Point3& BaryTable::Row::at(int o) const {
  const Entry* e = find(o);
  if (e == end_) throw std::out_of_range("BaryTable::Row::at");
  return e->weights;
}

// Turns capacities into row starts by a running sum: {2, 0, 3} gives {0, 2, 2, 5}, where the extra
// last number is the total room.
void BaryTable::reserveRows(const std::vector<int>& capacity) {
  const std::size_t n = capacity.size();
  std::vector<int> first(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) first[v + 1] = first[v] + capacity[v];
  reserveRowsAt(std::move(first));
}

// Drops the old rows and sources and allocates raw room for first_[n] entries. An empty list
// becomes {0}, so that first_[n] can be read with no rows. add counts up from count_, so
// freshVector has to deliver zeros here.
void BaryTable::reserveRowsAt(std::vector<int> first) {
  const std::size_t n = first.empty() ? 0 : first.size() - 1;
  first_ = std::move(first);
  if (first_.empty()) first_.assign(1, 0);
  count_ = freshVector<int>(n);
  sources_.clear();
  entries_.reset(static_cast<Entry*>(::operator new(static_cast<std::size_t>(first_[n]) * sizeof(Entry))));
}

// The first weights stored for a face win. The entry is constructed in raw memory at the row's
// next free slot, and count_[v] is raised without locking, so a row may have only one writer at a
// time.
void BaryTable::add(std::size_t v, int o, const Point3& weights) {
  if ((*this)[v].count(o) != 0) return;
  ::new (static_cast<void*>(entries_.get() + first_[v] + count_[v]++)) Entry{o, weights};
}

void BaryCoordsBody::operator()(const QVRange& r) const {
  const int inputFaces = input->getNumFaces();
  // Row sizes are unknown until the faces have been walked, so entries gather here first and are
  // copied into the flat table at the end. That reserve empties the table: a second call for
  // another range would discard the first one's rows.
  std::vector<std::vector<BaryTable::Entry>> rows(table->size());
  for (int i = r.begin(); i < r.end(); ++i) {
    QVFace& f = *result->getFace(i);
    const int o = sourceFaceOf(f, fromFaceRecord);
    if (o < 0 || o >= inputFaces) continue;
    const QVFace& src = *input->getFace(o);
    const Point3 a = input->getVert(src.v[0])->pos, b = input->getVert(src.v[1])->pos,
                 c = input->getVert(src.v[2])->pos;
    for (int j = 0; j < 3; ++j) {
      auto& row = rows[static_cast<std::size_t>(f.v[j])];
      // Neighbouring pieces of one input face share vertices, and such a vertex needs that face's
      // weights once.
      const bool known = std::any_of(row.begin(), row.end(), [o](const BaryTable::Entry& e) { return e.face == o; });
      if (!known) row.push_back({o, calcBarycentric(a, b, c, result->getVert(f.v[j])->pos)});
    }
  }
  std::vector<int> capacity(rows.size());
  for (std::size_t v = 0; v < rows.size(); ++v) capacity[v] = static_cast<int>(rows[v].size());
  table->reserveRows(capacity);
  for (std::size_t v = 0; v < rows.size(); ++v)
    for (const BaryTable::Entry& e : rows[v]) table->add(v, e.face, e.weights);
}

void fillBaryTable(QVMesh& result, const QVMesh& input, BaryTable& table, bool fromFaceRecord,
                   const int* knownSources, std::size_t known) {
  const int F = result.getNumFaces();
  const int V = result.getNumVerts();
  const int inputFaces = input.getNumFaces();
  std::vector<int> source = freshVector<int>(static_cast<std::size_t>(F));
  patientFor(0, F, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      // Known sources come from the shatter data, so they are ignored when the face record is
      // asked for.
      if (!fromFaceRecord && static_cast<std::size_t>(i) < known) {
        source[static_cast<std::size_t>(i)] = knownSources[i];
        continue;
      }
      if (!fromFaceRecord) prefetchFacesAhead(result.faces.data(), std::size_t(i), std::size_t(r.end()));
      source[static_cast<std::size_t>(i)] = sourceFaceOf(*result.getFace(i), fromFaceRecord);
    }
  });
  auto used = [&](int i) {
    const int o = source[static_cast<std::size_t>(i)];
    return o >= 0 && o < inputFaces;
  };
  // Faces around each vertex, counted and listed on all workers, then put in
  // face order, so a vertex meets its input faces in the order the one-pass
  // build does.
  std::vector<int> first = freshVector<int>(static_cast<std::size_t>(V) + 1);
  // Counts go one slot up, so the running sum below turns them into starts: two faces at vertex 0
  // and one at vertex 1 give {0, 2, 1}, then {0, 2, 3}. Faces without a valid source are left out
  // here and in the listing pass alike, or the slots would not match.
  patientFor(0, F, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      if (!used(i)) continue;
      for (int v : result.getFace(i)->v)
        std::atomic_ref<int>(first[static_cast<std::size_t>(v) + 1]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int v = 0; v < V; ++v) first[static_cast<std::size_t>(v) + 1] += first[static_cast<std::size_t>(v)];
  // Passes a copy, as first still bounds the lists below. One entry per surrounding face is an
  // upper bound, since faces from the same input face share an entry.
  table.reserveRowsAt(first);
  // Both lists are written whole by the loops below: no clearing first.
  const std::size_t listed = static_cast<std::size_t>(first.back());
  std::unique_ptr<int[]> around(new int[listed]);
  // The next free slot per vertex, advanced while listing; first itself must stay unchanged.
  std::unique_ptr<int[]> fill(new int[static_cast<std::size_t>(V)]);
  patientFor(0, V, kGrainCheap, [&](const QVRange& r) {
    std::copy(first.begin() + r.begin(), first.begin() + r.end(), fill.get() + r.begin());
  });
  patientFor(0, F, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      if (!used(i)) continue;
      for (int v : result.getFace(i)->v) {
        // fetch_add returns the old value, so two workers at the same vertex get different slots.
        const int at = std::atomic_ref<int>(fill[static_cast<std::size_t>(v)]).fetch_add(1, std::memory_order_relaxed);
        around[static_cast<std::size_t>(at)] = i;
      }
    }
  });
  patientFor(0, V, kGrainModerate, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v) {
      const std::size_t row = static_cast<std::size_t>(v);
      const Point3 p = result.getVert(v)->pos;
      int* const b = around.get() + first[row];
      int* const e = around.get() + first[row + 1];
      // Workers list faces in varying order; sorting makes the row order the same on each run.
      std::sort(b, e);
      for (const int* k = b; k != e; ++k) {
        const int o = source[static_cast<std::size_t>(*k)];
        if (table[row].count(o) != 0) continue;
        const QVFace& src = *input.getFace(o);
        table.add(row, o, calcBarycentric(input.getVert(src.v[0])->pos, input.getVert(src.v[1])->pos,
                                          input.getVert(src.v[2])->pos, p));
      }
    }
  });
  // Has to come after reserveRowsAt, which clears the sources.
  table.setSources(std::move(source), fromFaceRecord);
}

namespace {

// Face i's own three values by the box-map matrix of its normal's axis; a
// degenerate face takes the first matrix.
void boxMapFace(const QVMesh& mesh, QVMap<QVPoint3>& map, const QVMapGizmo& gizmo,
                const std::vector<QVMatrix4>& m, int i) {
  const QVFace& f = *mesh.getFace(i);
  Point3 n;
  int axis = 0;
  if (mesh.getFaceNormal(i, 1.1920929e-7f, n)) axis = getBoxMapAxis(gizmo, n);
  for (int j = 0; j < 3; ++j) {
    const Point3 p = m[static_cast<std::size_t>(axis)].transformPoint(mesh.getVert(f.v[j])->pos);
    // Face i owns values 3i to 3i+2 (face 4 has 12, 13 and 14), so workers never write the same
    // slot. The map must already be sized for that.
    map.setVert(3 * i + j, QVPoint3(p.x, p.y, p.z));
  }
  map.setFace(i, QVTriple{3 * i, 3 * i + 1, 3 * i + 2});
}

}  // namespace

void boxMapFaces(QVMesh& mesh, QVMap<QVPoint3>& map, const QVMapGizmo& gizmo, std::uint32_t mask) {
  std::vector<QVMatrix4> m(6, QVMatrix4(true));
  makeBoxMapMatrices(gizmo, m);
  patientFor(0, mesh.getNumFaces(), kGrainModerate, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      if ((mesh.getFace(i)->flags & mask) != 0) boxMapFace(mesh, map, gizmo, m, i);
    }
  });
}

void applyUVWMapping(const QVMesh& input, QVMesh& result, const QVMapGizmo& gizmo, const BaryTable& table,
                     bool fromFaceRecord) {
  if ((result.flags & kMeshUVWMaps) != 0 || (input.flags & kMeshUVWMaps) == 0) return;
  const int F = result.getNumFaces();
  const int inputFaces = input.getNumFaces();
  const bool known = table.hasSources(static_cast<std::size_t>(F), fromFaceRecord);
  for (const auto& entry : input.uvwMaps) {
    // A plain reference: clang before 16 cannot capture structured bindings.
    const QVMap<QVPoint3>& in = entry.second;
    QVMap<QVPoint3>& out = result.uvwMaps[entry.first];
    out.setName(in.getName());
    // The -1 fill marks faces not mapped yet; the last loop looks for it.
    out.setNumFaces(F, false, QVTriple{-1, -1, -1});
    out.clearVerts();
    out.setNumVerts(3 * F, false);
    patientFor(0, F, kGrainModerate, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        QVFace& f = *result.getFace(i);
        const int o = known ? table.sources()[static_cast<std::size_t>(i)] : sourceFaceOf(f, fromFaceRecord);
        // A channel may hold fewer faces than the input mesh, so its own count is checked too.
        if (o < 0 || o >= inputFaces || o >= in.getNumFaces()) continue;
        const QVTriple& k = *in.getFace(o);
        auto value = [&](int idx) {
          const QVPoint3& p = *in.getVert(idx);
          return Point3(p.x, p.y, p.z);
        };
        for (int j = 0; j < 3; ++j) {
          Point3 uv;
          const BaryTable::Row vmap = table[static_cast<std::size_t>(f.v[j])];
          const BaryTable::Entry* w = vmap.find(o);
          // A split face's corners can lie anywhere in the input face, so its values are blended:
          // weights (0.5, 0.5, 0) on u values 0, 1 and 0 give 0.5. Other faces, and corners
          // without an entry, take corner j's value, which relies on the corner order being kept.
          if ((f.flags & kFaceSplit) != 0 && w != vmap.end()) {
            uv = value(k[0]) * w->weights.x + value(k[1]) * w->weights.y + value(k[2]) * w->weights.z;
          } else {
            uv = value(k[j]);
          }
          out.setVert(3 * i + j, QVPoint3(uv.x, uv.y, uv.z));
        }
        out.setFace(i, QVTriple{3 * i, 3 * i + 1, 3 * i + 2});
      }
    });
    // Runs after the copy, so an inner face that also has a source ends up box-mapped.
    boxMapFaces(result, out, gizmo, kFaceInner);
    // A face with neither an original face nor the inner flag would keep the
    // fill (-1, -1, -1) and reach the host as invalid map indices.
    std::vector<QVMatrix4> m(6, QVMatrix4(true));
    makeBoxMapMatrices(gizmo, m);
    for (int i = 0; i < F; ++i) {
      if ((*out.getFace(i))[0] < 0) boxMapFace(result, out, gizmo, m, i);
    }
  }
  // Sets the mark tested at the top, so another call leaves the channels alone.
  result.setUVWMapped();
}

// The id is masked, not clamped: 65537 becomes 1 and -1 becomes 65535. It shares a word with the
// face flags, so the old id is cleared while the flag bits stay.
void setInnerMaterial(int materialId, QVMesh& mesh) {
  const std::uint32_t id = static_cast<std::uint32_t>(materialId) & kFaceMatIDMax;
  for (QVFace& f : mesh.faces) {
    if ((f.flags & kFaceInner) != 0) f.flags = (f.flags & kFaceFlagBits) | (id << kFaceMatIDShift);
  }
}

// When false is returned, out is left untouched.
bool faceDataGet(const QVFaceDataMap& map, QVShatterFaceData& out) {
  if (map.empty()) return false;
  const QVShatterFaceData* d = map.get<QVShatterFaceData>(kShatterFaceDataKind);
  if (d == nullptr) return false;
  out = *d;
  return true;
}

void faceDataSet(QVFaceDataMap& map, QVShatterFaceData value) { map.set(value); }

}  // namespace Quarvex::Shatter
