// The modify pass: input preparation, the stages that are no longer valid at
// the pass time, and the choice of the final mesh.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "QVExceptions.h"
#include "engine/progress.h"
#include "QVParamIds.h"
#include "engine/engine_messages.h"
#include "engine/face_mapping.h"
#include "mesh/map_gizmo.h"
#include "mesh/mesh_faults.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"
#include "base/fresh_array.h"
#include "base/parallel.h"
#include "base/side_run.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

constexpr const char* kLatticeFailed = "Fragment: the lattice cannot be built for this input and these settings";

// The shortest side of any face, on all workers (a minimum is exact in any order).
struct SmallestEdge {
  const QVMesh* m;
  float best = FLT_MAX;

  explicit SmallestEdge(const QVMesh& mesh) : m(&mesh) {}
  SmallestEdge(SmallestEdge& o, tbb::split) : m(o.m) {}
  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const QVFace& f = m->faces[static_cast<std::size_t>(i)];
      for (int j = 0; j < 3; ++j) {
        const float l = (m->verts[f.v[j]].pos - m->verts[f.v[(j + 1) % 3]].pos).Length();
        if (l < best) best = l;
      }
    }
  }
  void join(const SmallestEdge& o) { best = std::min(best, o.best); }
};

float smallestEdge(const QVMesh& m) {
  SmallestEdge body(m);
  patientReduce(0, m.getNumFaces(), kGrainCheap, body);
  return body.best;
}

}  // namespace

bool QVShatter::setMesh(QVMesh& mesh, bool prepare) {
  inputMesh = std::move(mesh);
  // A new mesh is never taken as prepared: the next pass repairs, numbers and
  // indexes it, and the lattice and fragments of the old one are redone.
  inputValid = Interval();
  registerInputBoxParams();
  if (!inputHasBox()) throw InputMeshBoxException(Messages::kNoSelectedItems);
  if (prepare && !prepareInput(0)) throw InputMeshException(Messages::kInputMeshInvalid, describeMeshFaults(inputMesh));
  return true;
}

// Welds once and caps once until the input is closed; false when it stays open.
// changed is set when a weld or a cap went through.
static bool repairInput(QVShatter& e, QVMesh& m, TimeValue t, float tol, float rel, bool& changed) {
  Interval scratch = FOREVER;
  bool weld = e.getParamValue<int>(Id::mesh_pre_weld, t, scratch, 0) != 0;
  bool cap = e.getParamValue<int>(Id::mesh_pre_cap, t, scratch, 0) != 0;
  m.buildEdges(false, true);
  boost::dynamic_bitset<> openVerts(m.verts.size()), openEdges(m.edges.size());
  for (;;) {
    if (m.isClosed(openVerts, openEdges, !(weld || cap))) return true;
    bool welded = false;
    if (weld) {
      const float thr = e.getParamValue<float>(Id::mesh_pre_weld_threshold, t, scratch, 0);
      welded = m.weldVerts(openVerts, thr);
      weld = false;
    }
    bool capped = false;
    if (cap && !welded) {
      capped = m.capHoles(kMeshFaces | kMeshBox | kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps, 0, 0, tol, rel, true);
      cap = false;
      if (!capped) return false;
    }
    if (!welded && !capped) return false;
    changed = true;
    m.buildEdges(true, true);
    openVerts.clear();
    openVerts.resize(m.verts.size());
    openEdges.clear();
    openEdges.resize(m.edges.size());
  }
}

// The optional repair, then the absolute tolerance from the smallest edge of
// the (repaired) input; false when the repair failed. changed is set when
// the repair changed the mesh.
static bool repairAndMeasure(QVShatter& e, QVMesh& input, TimeValue t, float& tol, bool& changed) {
  // A face given twice pairs up its edges as if the mesh were closed, yet
  // cuts into pieces that are open or hold the face's volume twice; the
  // repair would only hide it.
  if (findRepeatedFace(input).found()) return false;
  Interval scratch = FOREVER;
  const float rel = e.getParamValue<float>(Id::relative_error, t, scratch, 0);
  tol = smallestEdge(input) * rel;
  if (e.getParamValue<int>(Id::mesh_pre_shatter, t, scratch, 0) != 0) {
    const std::size_t verts = input.verts.size(), faces = input.faces.size();
    const bool ok = repairInput(e, input, t, tol, rel, changed);
    // The edge build inside can split a vertex off too.
    changed = changed || input.verts.size() != verts || input.faces.size() != faces;
    if (!ok) return false;
    tol = smallestEdge(input) * rel;
  }
  return true;
}

bool QVShatter::preShatter(TimeValue t, Interval& valid) {
  if (valid.Empty() || !valid.InInterval(t)) return false;
  if (inputValid.InInterval(t)) {
    inputValid = valid;
    valid &= inputValid;
    return true;
  }
  if (inputMesh.getNumFaces() < 4) {
    inputValid = Interval();
    return false;
  }
  inputValid = valid;
  invalidateDownstream(PassStage::Input);
  float tol = 0.0f;
  bool changed = false;
  if (!repairAndMeasure(*this, inputMesh, t, tol, changed)) {
    inputValid = Interval();
    return false;
  }
  // Each face gets its own record: the allocations run on all workers.
  patientFor(0, inputMesh.getNumFaces(), kGrainCheap, [this](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVShatterFaceData d;
      d.originalFace = i;
      setShatterData(inputMesh.faces[static_cast<std::size_t>(i)], d);
    }
  });
  // The index made with the mesh stands as long as the repair left the
  // mesh and its box as they were.
  const QVBBox before = inputMesh.box;
  const bool hadBox = (inputMesh.flags & kMeshBox) != 0;
  inputMesh.buildBBox(true);
  changed = changed || !hadBox || !(before.min() == inputMesh.box.min()) || !(before.max() == inputMesh.box.max());
  inputMesh.buildTriangleIndex(changed);
  setParam<float>(Id::abs_err, tol, Interval(), 0);
  valid &= inputValid;
  lattice.voroData.clear();
  return true;
}

bool QVShatter::prepareInput(TimeValue t) {
  if (inputMesh.getNumFaces() < 4) return false;
  float tol = 0.0f;
  bool changed = false;
  if (!repairAndMeasure(*this, inputMesh, t, tol, changed)) {
    inputValid = Interval();
    return false;
  }
  for (int i = 0; i < inputMesh.getNumFaces(); ++i) inputMesh.faces[static_cast<std::size_t>(i)].smGroup = i;
  inputMesh.buildBBox(true);
  inputMesh.buildTriangleIndex(true);
  setParam<float>(Id::abs_err, tol, Interval(), 0);
  lattice.voroData.clear();
  lattice.brickData.clear();
  return true;
}

bool QVShatter::fragment(TimeValue t, Interval& valid) {
  if (!FragmentStage::current(t)) invalidateDownstream(PassStage::Fragment);
  const bool done = FragmentStage::run(*this, StageParams{*this, t}, cancel_, rootClusters, valid);
  if (done) chainBits |= CLUSTER_SET_ROOT;
  return done;
}

bool QVShatter::damage(TimeValue t, Interval& valid) {
  if (!DamageStage::appliesTo(lattice)) return false;
  if (DamageStage::current(t))
    chainBits |= CLUSTER_SET_DAMAGE;  // a run inside the picks' validity keeps the damage set
  else
    invalidateDownstream(PassStage::Damage);
  const StageContext ctx{rootClusters, *this, static_cast<int>(chainBits)};
  const bool done = DamageStage::run(*this, StageParams{*this, t}, ctx, valid);
  if (done) chainBits |= CLUSTER_SET_DAMAGE;
  return done;
}

bool QVShatter::cluster(TimeValue t, Interval& valid) {
  // The damage mesh may still be finished beside this stage: it is waited
  // for however the stage ends.
  bool done = false;
  try {
    if (!ClusterStage::appliesTo(*this, t)) {
      joinDamageMesh(true);
      return false;
    }
    if (ClusterStage::current(t))
      chainBits |= static_cast<std::uint32_t>(clusterBits);  // a run inside the chain's validity keeps its sets
    else
      invalidateDownstream(PassStage::Clustering);
    const StageContext ctx{rootClusters, *this, static_cast<int>(chainBits)};
    done = ClusterStage::run(*this, *this, *this, StageParams{*this, t}, cancel_, ctx, valid);
  } catch (...) {
    joinDamageMesh(false);
    throw;
  }
  joinDamageMesh(true);
  if (done) chainBits |= static_cast<std::uint32_t>(clusterBits);
  return done;
}

QVMapGizmo QVShatter::mappingGizmo(TimeValue t, Interval& valid) {
  const float scale = getParamValue<float>(Id::mesh_map_scale, t, valid, 0) * 39.37f;
  QVMapGizmo gizmo;
  gizmo.tm = getParamValue<Matrix3>(Id::mapping_gizmo_tm, t, valid, 0);
  gizmo.tm.preScale(Point3(scale, scale, scale));
  return gizmo;
}

bool QVShatter::modify(TimeValue t, Interval& valid) {
  Interval scratch = FOREVER;
  setValidInterval<Matrix3>(Id::lattice_gizmo_tm, FOREVER);
  setValidInterval<Matrix3>(Id::input_tm, FOREVER);
  passValid = valid;
  bool result = true;
  if (mode == EngineMode::Shatter) {
    if (!inputHasBox()) {
      passValid = explodeValid = Interval();
      throw InputMeshBoxException(Messages::kNoSelectedItems);
    }
    if (!preShatter(t, passValid)) {
      passValid = explodeValid = Interval();
      throw InputMeshException(Messages::kInputMeshInvalid, describeMeshFaults(inputMesh));
    }
    if (!vertsValid.InInterval(t)) {
      explodeValid = Interval();
      if (!buildLattice(t, passValid)) {
        // Cells of an earlier input must never be cut: the elements go too.
        resetElements();
        elementsValid = sliceValid = fragMaterialValid = Interval();
        passValid = Interval();
        stage = 0;
        finalMesh = &inputMesh;
        throw InputMeshException(kLatticeFailed);
      }
    }
    chainBits = 0;
    const bool fragOn = getParamValue<int>(Id::fragment_go, t, scratch, 0) != 0;
    const bool damageOn = getParamValue<int>(Id::damage_go, t, scratch, 0) != 0;
    const bool clusterOn = getParamValue<int>(Id::clusters_go, t, scratch, 0) != 0;
    bool fragDone = false, damDone = false, clDone = false;
    try {
      // The fragmenting of this mode cuts by Voronoi and tetrahedral cells only.
      if (fragOn && getParamValue<int>(Id::fragment_type, t, scratch, 0) == static_cast<int>(LatticeType::Brick))
        throw InvalidParamException(Id::fragment_type, Messages::kBricksSimpleSliceOnly);
      fragDone = fragOn ? fragment(t, passValid) : false;
      damDone = fragDone && damageOn ? damage(t, passValid) : false;
      clDone = fragDone && clusterOn ? cluster(t, passValid) : false;
    } catch (...) {
      // A failed stage leaves the result on the input, never on half-built data.
      stage = 0;
      finalMesh = &inputMesh;
      throw;
    }
    if (clDone) {
      stage = 3;
      finalMesh = &clusterMesh;
    } else if (damDone) {
      stage = 2;
      finalMesh = &damageMesh;
    } else if (fragDone) {
      stage = 1;
      finalMesh = &fragmentMesh;
    } else {
      stage = 0;
      finalMesh = &inputMesh;
    }
    if (fragDone) {
      const bool needUVW = !(finalMesh->flags & kMeshUVWMaps) && (inputMesh.flags & kMeshUVWMaps);
      bool needNormals = false;
      if (!(finalMesh->flags & kMeshVNormalMaps)) {
        Interval s2 = FOREVER;
        needNormals = getParamValue<int>(Id::preserve_normals, t, s2, 0) != 0 && (inputMesh.flags & kMeshVNormalMaps);
      }
      if (needUVW || needNormals) {
        explodeValid = Interval();
        BaryTable table;
        // The cut faces' input faces were read as the pieces were appended,
        // and hold while the fragment mesh is unchanged since.
        const FaceOwners& cut = cutFaceRecords;
        const bool known = finalMesh == &fragmentMesh && cut.source && cut.first == 0 &&
                           cut.revision == fragmentRevision && cut.count <= fragmentMesh.faces.size();
        fillBaryTable(*finalMesh, inputMesh, table, false, known ? cut.source.get() : nullptr, known ? cut.count : 0);
        if (needUVW) applyUVWMapping(inputMesh, *finalMesh, mappingGizmo(t, passValid), table);
        if (needNormals) transferVNormals(inputMesh, *finalMesh, table, false);
      }
      cutFaceRecords = FaceOwners();
      replacePrompt(std::wstring(L"Fragment") + (damDone ? L", Damage" : L"") + (clDone ? L" and Clustering" : L"") +
                    L" is done.");
    }
  } else if (mode == EngineMode::VoronoiSlice || mode == EngineMode::BrickSlice) {
    result = simpleSlicePass(t);
  }
  valid &= passValid;
  return result;
}

void QVShatter::restoreVNormals(const QVMesh& input, QVMesh& target, bool keep) {
  if (target.flags & kMeshVNormalMaps) {
    if (!keep) target.clearVNormals(true);
    return;
  }
  if (!(input.flags & kMeshVNormalMaps)) return;
  BaryTable table;
  fillBaryTable(target, input, table);
  transferVNormals(input, target, table, false);
}

void QVShatter::transferVNormals(const QVMesh& input, QVMesh& result, const BaryTable& bary, bool fromFaceRecord) {
  if ((result.flags & kMeshVNormalMaps) || !(input.flags & kMeshVNormalMaps)) return;
  const auto in = input.vnormalMaps.find(0);
  if (in == input.vnormalMaps.end()) return;
  const QVVNormalMap& src = in->second;
  QVVNormalMap& dst = result.vnormalMaps[0];
  const std::size_t nf = result.faces.size();
  // Each face's source is found on all workers; the normals are then
  // numbered in face order, a shared input normal at its first use, and
  // each face writes its own normals into the slots the numbering gave it.
  enum class Source : unsigned char { Unusable, OwnFace, Interpolated, Shared };
  // Every loop below writes its arrays whole, so none is cleared first.
  FreshArray<Source> kind(nf);
  FreshArray<int> original(nf);
  const int srcFaces = static_cast<int>(src.faces.size());
  const int srcVerts = static_cast<int>(src.verts.size());
  // The table read every face's source already.
  const bool known = bary.hasSources(nf, fromFaceRecord);
  patientFor(0, static_cast<int>(nf), kGrainCheap, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) {
      const std::size_t f = static_cast<std::size_t>(fi);
      const QVFace& face = result.faces[f];
      int o = -1;
      if (known) {
        o = bary.sources()[f];
      } else if (fromFaceRecord) {
        o = face.smGroup;
      } else if (const QVShatterFaceData* d = shatterData(face)) {
        o = d->originalFace;
      }
      if (o >= srcFaces) o = -1;
      original[f] = -1;
      if (o < 0) {
        kind[f] = Source::OwnFace;
        continue;
      }
      const QVTriple& sf = src.faces[static_cast<std::size_t>(o)];
      bool usable = true;
      for (int k = 0; k < 3; ++k) usable = usable && sf[k] >= 0 && sf[k] < srcVerts;
      if (!usable) {
        kind[f] = Source::Unusable;
        continue;
      }
      original[f] = o;
      kind[f] = (face.flags & kFaceSplit) ? Source::Interpolated : Source::Shared;
    }
  });
  auto sharedCorners = [&](std::size_t f) -> const QVTriple& { return src.faces[static_cast<std::size_t>(original[f])]; };
  const int kNoUse = std::numeric_limits<int>::max();
  std::vector<int> firstUse(src.verts.size(), kNoUse);
  patientFor(0, static_cast<int>(nf), kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      if (kind[static_cast<std::size_t>(f)] != Source::Shared) continue;
      const QVTriple& sf = sharedCorners(static_cast<std::size_t>(f));
      for (int j = 0; j < 3; ++j) {
        std::atomic_ref<int> use(firstUse[static_cast<std::size_t>(sf[j])]);
        int seen = use.load(std::memory_order_relaxed);
        while (3 * f + j < seen && !use.compare_exchange_weak(seen, 3 * f + j, std::memory_order_relaxed)) {
        }
      }
    }
  });
  auto opensSlot = [&](std::size_t f, int j) {
    return firstUse[static_cast<std::size_t>(sharedCorners(f)[j])] == 3 * static_cast<int>(f) + j;
  };
  // The slots are counted by parts of faces: a face's first slot is its
  // part's first plus the slots of the faces before it in the part.
  constexpr std::size_t kFacesPerPart = 2048;
  const int parts = static_cast<int>((nf + kFacesPerPart - 1) / kFacesPerPart);
  auto partFaces = [&](int part) {
    const std::size_t f0 = static_cast<std::size_t>(part) * kFacesPerPart;
    return std::pair<std::size_t, std::size_t>(f0, std::min(nf, f0 + kFacesPerPart));
  };
  FreshArray<int> slotInPart(nf);
  std::vector<int> partSlot(static_cast<std::size_t>(parts) + 1, 0);
  patientFor(0, parts, 1, [&](const QVRange& r) {
    for (int part = r.begin(); part < r.end(); ++part) {
      const auto [f0, f1] = partFaces(part);
      int at = 0;
      for (std::size_t f = f0; f < f1; ++f) {
        slotInPart[f] = at;
        switch (kind[f]) {
          case Source::Unusable: break;
          case Source::OwnFace: at += 1; break;
          case Source::Interpolated: at += 3; break;
          case Source::Shared:
            for (int j = 0; j < 3; ++j) at += opensSlot(f, j) ? 1 : 0;
            break;
        }
      }
      partSlot[static_cast<std::size_t>(part) + 1] = at;
    }
  });
  for (std::size_t part = 0; part < static_cast<std::size_t>(parts); ++part) partSlot[part + 1] += partSlot[part];
  auto firstSlot = [&](int part, std::size_t f) { return partSlot[static_cast<std::size_t>(part)] + slotInPart[f]; };
  const std::size_t slots = static_cast<std::size_t>(partSlot.back());
  // Each slot's normal and each map face are made in the map by the worker
  // of its face. The loops let no exception out before every slot and face
  // is made: a copy of an input normal's corners that fails is given back
  // after them.
  dst.faces.clear();
  dst.verts.clear();
  growUnset(dst.faces, nf);
  try {
    growUnset(dst.verts, slots);
  } catch (...) {
    dst.faces.clear();
    throw;
  }
  std::vector<int> remap(src.verts.size(), -1);
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  QVVNormal* const out = dst.verts.data();
  [&]() noexcept {
    patientFor(0, parts, 1, [&](const QVRange& r) {
      for (int part = r.begin(); part < r.end(); ++part) {
        const auto [f0, f1] = partFaces(part);
        for (std::size_t f = f0; f < f1; ++f) {
          const QVFace& face = result.faces[f];
          QVVNormal* at = out + firstSlot(part, f);
          switch (kind[f]) {
            case Source::Unusable: break;
            case Source::OwnFace: {
              Point3 n(0.0f, 0.0f, 1.0f);
              result.getFaceNormal(face, 1.1920929e-7f, n);
              ::new (static_cast<void*>(at)) QVVNormal(n, 0);
              break;
            }
            case Source::Interpolated: {
              const QVTriple& sf = src.faces[static_cast<std::size_t>(original[f])];
              for (int j = 0; j < 3; ++j) {
                Point3 b(0.0f, 0.0f, 0.0f);
                const BaryTable::Row m = bary[static_cast<std::size_t>(face.v[j])];
                if (const BaryTable::Entry* it = m.find(original[f]); it != m.end()) b = it->weights;
                ::new (static_cast<void*>(at++)) QVVNormal(
                    src.verts[sf[0]].normal * b.x + src.verts[sf[1]].normal * b.y + src.verts[sf[2]].normal * b.z, 0);
              }
              break;
            }
            case Source::Shared:
              for (int j = 0; j < 3; ++j)
                if (opensSlot(f, j)) {
                  const int s = sharedCorners(f)[j];
                  const QVVNormal& from = src.verts[static_cast<std::size_t>(s)];
                  QVVNormal* made = ::new (static_cast<void*>(at)) QVVNormal(from.normal, from.smoothing);
                  if (!from.corners.empty() && !failed.load(std::memory_order_relaxed)) {
                    try {
                      made->corners = from.corners;
                    } catch (...) {
                      if (!failed.exchange(true)) failure = std::current_exception();
                    }
                  }
                  remap[static_cast<std::size_t>(s)] = static_cast<int>(at - out);
                  ++at;
                }
              break;
          }
        }
      }
    });
    // A face sharing a normal that an earlier face opened waits for the
    // loop above to have numbered it.
    patientFor(0, parts, 1, [&](const QVRange& r) {
      for (int part = r.begin(); part < r.end(); ++part) {
        const auto [f0, f1] = partFaces(part);
        for (std::size_t f = f0; f < f1; ++f) {
          const int at = firstSlot(part, f);
          QVTriple corners{-1, -1, -1};
          switch (kind[f]) {
            case Source::Unusable: break;
            case Source::OwnFace: corners = {at, at, at}; break;
            case Source::Interpolated: corners = {at, at + 1, at + 2}; break;
            case Source::Shared:
              for (int j = 0; j < 3; ++j) corners[j] = remap[static_cast<std::size_t>(sharedCorners(f)[j])];
              break;
          }
          ::new (static_cast<void*>(dst.faces.data() + f)) QVTriple(corners);
        }
      }
    });
  }();
  if (failure) std::rethrow_exception(failure);
  result.flags |= kMeshVNormalMaps;
}

}  // namespace Quarvex::Shatter
