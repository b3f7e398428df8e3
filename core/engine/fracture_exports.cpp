// The exported functions of the modify pass, its results and the invalidation
// of stage results. Each forwards to the engine; exceptions travel to the caller.
#include <stdexcept>

#include "IQVShatter.h"
#include "engine/qvshatter.h"
#include "host/bitarray.h"
#include "host/mesh.h"

namespace Quarvex::IQVShatter {

namespace {

Shatter::QVShatter& engineOf(Handle& h) {
  if (!h) throw std::invalid_argument("null engine handle");
  return *h;
}

void setNever(std::initializer_list<Interval*> list) {
  for (Interval* i : list) *i = Interval();
}

}  // namespace

bool Modify(Handle& h, TimeValue t, Interval& valid) {
  Interval copy = valid;
  const bool ok = engineOf(h).modify(t, copy);
  if (ok) valid = copy;
  return ok;
}

bool GetFinalMesh(Handle& h, Mesh& mesh) {
  Shatter::QVShatter& e = engineOf(h);
  if (!e.finalMesh) return false;
  return e.finalMesh->toMesh(mesh, false, false, false);
}

bool Explode(Handle& h, int t, bool glue, bool byElements, Mesh& mesh, std::vector<BitArray>& groups) {
  Shatter::QVShatter& e = engineOf(h);
  const bool ok = e.explode(t, glue, byElements);
  for (const auto& g : e.elementGroups) {
    BitArray b(static_cast<int>(g.size()));
    for (std::size_t i = g.find_first(); i != boost::dynamic_bitset<>::npos; i = g.find_next(i))
      b.Set(static_cast<int>(i));
    groups.push_back(b);
  }
  // toMesh leaves a mesh alone when there is nothing to write; the caller
  // must not take its old faces for the result.
  if (!e.explodeMesh.toMesh(mesh, false, false, false)) mesh = Mesh();
  return ok;
}

namespace IQVInput {
bool IsValid(Handle& h, TimeValue t) { return engineOf(h).inputValid.InInterval(t); }
void SetMesh(Handle& h, Mesh& mesh) {
  Shatter::QVShatter& e = engineOf(h);
  QVMesh tmp(mesh, 230);
  e.setMesh(tmp, false);
}
void InvalidateInput(Handle& h) { engineOf(h).inputValid = Interval(); }
}  // namespace IQVInput

namespace IQVLattice {
void InvalidateVerts(Handle& h, bool all) {
  Shatter::QVShatter& e = engineOf(h);
  e.vertsValid = Interval();
  if (all || e.lattice.type != 1) setNever({&e.elementsValid, &e.sliceValid, &e.fragMaterialValid});
}
void InvalidateElements(Handle& h) {
  Shatter::QVShatter& e = engineOf(h);
  setNever({&e.elementsValid, &e.sliceValid, &e.fragMaterialValid});
}
}  // namespace IQVLattice

namespace IQVFragment {
void InvalidateFrElements(Handle& h) { IQVLattice::InvalidateElements(h); }
void InvalidateFrVertices(Handle& h, bool all) {
  Shatter::QVShatter& e = engineOf(h);
  e.vertsValid = Interval();
  if (all) setNever({&e.elementsValid, &e.sliceValid, &e.fragMaterialValid});
}
void InvalidateFrSlice(Handle& h) {
  Shatter::QVShatter& e = engineOf(h);
  setNever({&e.sliceValid, &e.fragMaterialValid});
}
void InvalidateFrMaterial(Handle& h) { engineOf(h).fragMaterialValid = Interval(); }
}  // namespace IQVFragment

namespace IQVDamage {
namespace {
void common(Shatter::QVShatter& e, Interval* extra) {
  setNever({&e.dmTotalValid, &e.dmMaterialValid, &e.dmSTRValid});
  if (extra) *extra = Interval();
}
}  // namespace
void InvalidateDmAll(Handle& h) {
  Shatter::QVShatter& e = engineOf(h);
  setNever({&e.dmTotalValid, &e.dmInnerValid, &e.dmRandomValid, &e.dmBySizeValid, &e.dmScratchesValid,
            &e.dmChunksValid, &e.dmNoiseValid, &e.dmMaterialValid, &e.dmSTRValid});
}
void InvalidateDmTotal(Handle& h) { common(engineOf(h), nullptr); }
void InvalidateDmInner(Handle& h) { common(engineOf(h), &engineOf(h).dmInnerValid); }
void InvalidateDmRandom(Handle& h) { common(engineOf(h), &engineOf(h).dmRandomValid); }
void InvalidateDmBySize(Handle& h) { common(engineOf(h), &engineOf(h).dmBySizeValid); }
void InvalidateDmScratches(Handle& h) { common(engineOf(h), &engineOf(h).dmScratchesValid); }
void InvalidateDmChunks(Handle& h) { common(engineOf(h), &engineOf(h).dmChunksValid); }
void InvalidateDmNoise(Handle& h) { common(engineOf(h), &engineOf(h).dmNoiseValid); }
void InvalidateDmMaterial(Handle& h) { engineOf(h).dmMaterialValid = Interval(); }
void InvalidateDmSTR(Handle& h) { engineOf(h).dmSTRValid = Interval(); }
}  // namespace IQVDamage

namespace IQVCluster {
bool RemoveDebris(Handle& h, TimeValue t) {
  Shatter::QVShatter& e = engineOf(h);
  e.removeDebris(t, static_cast<int>(e.chainBits), e.clusterBaseMesh);
  return true;
}
void RestoreDebris(Handle& h) {
  Shatter::QVShatter& e = engineOf(h);
  e.clusterBaseMesh = e.savedClusterMesh;
}
void InvalidateClAll(Handle& h) {
  Shatter::QVShatter& e = engineOf(h);
  setNever({&e.clAllValid, &e.clColorValid, &e.clMaterialValid, &e.clSTRValid});
}
void InvalidateClColor(Handle& h) { engineOf(h).clColorValid = Interval(); }
void InvalidateClMaterial(Handle& h) { engineOf(h).clMaterialValid = Interval(); }
void InvalidateClSTR(Handle& h) { engineOf(h).clSTRValid = Interval(); }
}  // namespace IQVCluster

namespace IQVMesh {
bool RestoreVNormals(Handle& h, bool keep) {
  Shatter::QVShatter& e = engineOf(h);
  QVMesh* target = nullptr;
  switch (e.stage) {
    case 1: target = &e.fragmentMesh; break;
    case 2: e.dmSTRValid = Interval(); target = &e.damageBaseMesh; break;
    case 3: e.clSTRValid = Interval(); target = &e.clusterBaseMesh; break;
    default: return false;
  }
  e.restoreVNormals(e.inputMesh, *target, keep);
  return true;
}
void InvalidateUVWMapping(Handle& h) {
  Shatter::QVShatter& e = engineOf(h);
  if (e.finalMesh == &e.inputMesh) return;
  for (QVMesh* m : {&e.fragmentMesh, &e.damageMesh, &e.damageBaseMesh, &e.clusterMesh, &e.savedClusterMesh,
                    &e.clusterBaseMesh})
    m->flags &= ~kMeshUVWMaps;
  e.clSTRValid = Interval();
}
}  // namespace IQVMesh

}  // namespace Quarvex::IQVShatter
