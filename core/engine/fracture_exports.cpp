// The exported functions of the modify pass, its results and the invalidation
// of stage results. Each forwards to the engine; exceptions travel to the caller.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "IQVShatter.h"
#include "base/parallel.h"
#include "engine/qvshatter.h"
#include "host/bitarray.h"
#include "host/mesh.h"

namespace Quarvex::IQVShatter {

namespace {

Shatter::QVShatter& engineOf(Handle& h) {
  if (!h) throw std::invalid_argument("null engine handle");
  return *h;
}

}  // namespace

bool Modify(Handle& h, TimeValue t, Interval& valid) {
  Interval copy = valid;
  const bool ok = engineOf(h).modify(t, copy);
  if (ok) valid = copy;
  return ok;
}

bool GetFinalMesh(Handle& h, Mesh& mesh) {
  return engineOf(h).finalMeshToHost(mesh);
}

bool Explode(Handle& h, int t, bool glue, bool byElements, Mesh& mesh, std::vector<BitArray>& groups) {
  Shatter::QVShatter& e = engineOf(h);
  const bool ok = e.explode(t, glue, byElements);
  const Shatter::ExplodeState& result = e.explodeState();
  // The export hands out a face set over the whole mesh for every group.
  // Set in ascending order, each holds its own faces only, not a bit for
  // every face of the mesh.
  const int nf = result.explodedMesh().getNumFaces();
  const std::size_t first = groups.size();
  groups.resize(first + result.elementGroups.size());
  parallelFor(0, static_cast<int>(result.elementGroups.size()), kGrainModerate, [&](const QVRange& r) {
    std::vector<int> sorted;
    for (int i = r.begin(); i < r.end(); ++i) {
      const std::vector<int>& g = result.elementGroups[static_cast<std::size_t>(i)];
      const std::vector<int>* faces = &g;
      if (!std::is_sorted(g.begin(), g.end())) {
        sorted.assign(g.begin(), g.end());
        std::sort(sorted.begin(), sorted.end());
        faces = &sorted;
      }
      BitArray& b = groups[first + static_cast<std::size_t>(i)];
      b.SetSize(nf);
      for (int f : *faces) b.Set(f);
    }
  });
  // toMesh leaves a mesh alone when there is nothing to write; the caller
  // must not take its old faces for the result.
  if (!e.explodeMeshToHost(mesh)) mesh = Mesh();
  return ok;
}

namespace IQVInput {
bool IsValid(Handle& h, TimeValue t) { return engineOf(h).inputState().inputValid.InInterval(t); }
void SetMesh(Handle& h, Mesh& mesh) {
  Shatter::QVShatter& e = engineOf(h);
  QVMesh tmp(mesh, kMeshFaces | kMeshEdges | kMeshBox | kMeshUVWMaps | kMeshVNormalMaps);
  e.setMesh(tmp, false);
}
void InvalidateInput(Handle& h) { engineOf(h).invalidateInput(); }
}  // namespace IQVInput

namespace IQVLattice {
void InvalidateVerts(Handle& h, bool all) {
  Shatter::QVShatter& e = engineOf(h);
  // A point cloud's cells follow its points only when all of it changes.
  e.invalidateVerts(all || e.fragmentState().lattice.type != Shatter::LatticeType::Voronoi);
}
void InvalidateElements(Handle& h) { engineOf(h).invalidateElements(); }
}  // namespace IQVLattice

namespace IQVFragment {
void InvalidateFrElements(Handle& h) { IQVLattice::InvalidateElements(h); }
void InvalidateFrVertices(Handle& h, bool all) { engineOf(h).invalidateVerts(all); }
void InvalidateFrSlice(Handle& h) { engineOf(h).invalidateSlice(); }
void InvalidateFrMaterial(Handle& h) { engineOf(h).invalidateFragmentMaterial(); }
}  // namespace IQVFragment

namespace IQVDamage {
using Shatter::DamageResult;
void InvalidateDmAll(Handle& h) { engineOf(h).invalidateDamage(DamageResult::All); }
void InvalidateDmTotal(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Total); }
void InvalidateDmInner(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Inner); }
void InvalidateDmRandom(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Random); }
void InvalidateDmBySize(Handle& h) { engineOf(h).invalidateDamage(DamageResult::BySize); }
void InvalidateDmScratches(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Scratches); }
void InvalidateDmChunks(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Chunks); }
void InvalidateDmNoise(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Noise); }
void InvalidateDmMaterial(Handle& h) { engineOf(h).invalidateDamage(DamageResult::Material); }
void InvalidateDmSTR(Handle& h) { engineOf(h).invalidateDamage(DamageResult::STR); }
}  // namespace IQVDamage

namespace IQVCluster {
using Shatter::ClusterResult;
bool RemoveDebris(Handle& h, TimeValue t) { return engineOf(h).removeClusterDebris(t); }
void RestoreDebris(Handle& h) { engineOf(h).restoreClusterDebris(); }
void InvalidateClAll(Handle& h) { engineOf(h).invalidateCluster(ClusterResult::All); }
void InvalidateClColor(Handle& h) { engineOf(h).invalidateCluster(ClusterResult::Color); }
void InvalidateClMaterial(Handle& h) { engineOf(h).invalidateCluster(ClusterResult::Material); }
void InvalidateClSTR(Handle& h) { engineOf(h).invalidateCluster(ClusterResult::STR); }
}  // namespace IQVCluster

namespace IQVMesh {
bool RestoreVNormals(Handle& h, bool keep) { return engineOf(h).restoreStageVNormals(keep); }
void InvalidateUVWMapping(Handle& h) { engineOf(h).invalidateUVWMapping(); }
}  // namespace IQVMesh

}  // namespace Quarvex::IQVShatter
