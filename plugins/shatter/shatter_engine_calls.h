#pragma once
// The engine calls of the modify pass and of stage invalidation, as the core
// library exports them. Kept here until the library's own header declares them.
#include <vector>

#include "IQVShatter.h"

class BitArray;

namespace Quarvex::IQVShatter {

QV_EXPORT bool Modify(Handle& h, TimeValue t, Interval& valid);
QV_EXPORT bool GetFinalMesh(Handle& h, Mesh& mesh);

namespace IQVInput {
QV_EXPORT bool IsValid(Handle& h, TimeValue t);
QV_EXPORT void SetMesh(Handle& h, Mesh& mesh);
QV_EXPORT void InvalidateInput(Handle& h);
}  // namespace IQVInput

namespace IQVLattice {
QV_EXPORT void InvalidateVerts(Handle& h, bool all);
QV_EXPORT void InvalidateElements(Handle& h);
}  // namespace IQVLattice

namespace IQVFragment {
QV_EXPORT void InvalidateFrSlice(Handle& h);
QV_EXPORT void InvalidateFrMaterial(Handle& h);
}  // namespace IQVFragment

namespace IQVDamage {
QV_EXPORT void InvalidateDmTotal(Handle& h);
QV_EXPORT void InvalidateDmInner(Handle& h);
QV_EXPORT void InvalidateDmRandom(Handle& h);
QV_EXPORT void InvalidateDmBySize(Handle& h);
QV_EXPORT void InvalidateDmScratches(Handle& h);
QV_EXPORT void InvalidateDmChunks(Handle& h);
QV_EXPORT void InvalidateDmNoise(Handle& h);
QV_EXPORT void InvalidateDmMaterial(Handle& h);
QV_EXPORT void InvalidateDmSTR(Handle& h);
}  // namespace IQVDamage

namespace IQVCluster {
QV_EXPORT bool RemoveDebris(Handle& h, TimeValue t);
QV_EXPORT void RestoreDebris(Handle& h);
QV_EXPORT void InvalidateClAll(Handle& h);
QV_EXPORT void InvalidateClColor(Handle& h);
QV_EXPORT void InvalidateClMaterial(Handle& h);
QV_EXPORT void InvalidateClSTR(Handle& h);
}  // namespace IQVCluster

namespace IQVMesh {
QV_EXPORT bool RestoreVNormals(Handle& h, bool keep);
QV_EXPORT void InvalidateUVWMapping(Handle& h);
}  // namespace IQVMesh

}  // namespace Quarvex::IQVShatter
