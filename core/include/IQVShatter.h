#pragma once
// The exported interface of the core fracture library. Plug-ins hold an engine
// through its handle and reach it only through the functions below; failures
// arrive as the exceptions of QVExceptions.h, an id that was never registered
// as std::out_of_range.
#include <memory>
#include <set>
#include <vector>

#include "QVExceptions.h"
#include "QVExport.h"
#include "QVParamIds.h"
#include "host/bitarray.h"
#include "host/box3.h"
#include "host/geom.h"
#include "host/interval.h"
#include "host/matrix3.h"

class INode;
class Mesh;
class Texmap;

namespace Quarvex {
namespace Shatter {
class QVShatter;
}

namespace IQVShatter {

using QVShatter = Shatter::QVShatter;
// The deleter is always Delete, so the library that allocated the engine frees it.
using Handle = std::unique_ptr<QVShatter, void (*)(QVShatter*)>;

// The plug-in's parameter callback: (parameter id, event, user pointer).
using ExternalFunc = bool (*)(int paramId, int event, void* user);

namespace Event {
inline constexpr int kValueRequested = 0;  // answer true once the value is in place
inline constexpr int kValueSet = 1;
inline constexpr int kIntervalSet = 2;
inline constexpr int kCountSet = 3;
inline constexpr int kRegistered = 5;
inline constexpr int kFlushed = 6;         // id argument -1
inline constexpr int kSavingSwitched = 7;  // id argument 1 for on, 0 for off
}  // namespace Event

// Creates an engine on a copy of mesh with the defaults a fragment-only caller
// relies on (no damage or cluster parameters). The int argument is not used.
QV_EXPORT Handle New(Mesh& mesh, int unused, bool fragmentOn);
// An independent copy; it keeps the source's callback and user pointer.
QV_EXPORT Handle Clone(Handle& h);
// Frees an engine; null is allowed.
QV_EXPORT void Delete(QVShatter* engine);

QV_EXPORT void SetDefaultParams(Handle& h, bool fragmentOn, bool damageOn, bool clusterOn);
QV_EXPORT void InitAllParams(Handle& h, bool fragmentOn, bool damageOn, bool clusterOn);

namespace IQVDamage {
QV_EXPORT void InitDamageParams(Handle& h, bool damageOn);
}
namespace IQVCluster {
QV_EXPORT void InitClusterParams(Handle& h, bool clusterOn);
}

// Parameter access by id for T = int, float, Point3, Matrix3, INode*, Texmap*.
// The modify pass and its results. Modify brings the result up to date for t
// and narrows valid by the result's validity (valid is untouched on failure).
QV_EXPORT bool Modify(Handle& h, TimeValue t, Interval& valid);
// The final mesh of the last pass; false (mesh untouched) before any pass.
QV_EXPORT bool GetFinalMesh(Handle& h, Mesh& mesh);
// The final mesh split into face groups, one per fragment, cluster or piece;
// every group has exactly as many bits as mesh has faces.
QV_EXPORT bool Explode(Handle& h, int t, bool glue, bool byElements, Mesh& mesh, std::vector<BitArray>& groups);

// Read-only views of the last pass, for drawing and for the statistics.
// cells: the lattice's cell count; fragments: the fragment count of the last
// fragmenting when fragment_go is on at t, else 0; debris is written only
// when a clustering with debris ran, otherwise left as the caller gave it.
QV_EXPORT void GetStatistics(Handle& h, int t, int& cells, int& fragments, int& debris);

namespace IQVInput {
QV_EXPORT bool IsValid(Handle& h, TimeValue t);
QV_EXPORT void SetMesh(Handle& h, Mesh& mesh);
QV_EXPORT void InvalidateInput(Handle& h);
}  // namespace IQVInput

namespace IQVLattice {
QV_EXPORT void InvalidateVerts(Handle& h, bool all);
QV_EXPORT void InvalidateElements(Handle& h);
// 0 tetrahedral, 1 point cloud, 2 bricks; the subtype within it.
QV_EXPORT int GetType(Handle& h);
QV_EXPORT int GetSubType(Handle& h);
// The lattice's cell size.
QV_EXPORT Point3 GetWidth(Handle& h);
// Tetrahedral: the stretch factors; point cloud: their reciprocals; else (1, 1, 1).
QV_EXPORT Point3 GetStretch(Handle& h);
QV_EXPORT Box3 GetVertBox(Handle& h);
QV_EXPORT Box3 GetInputMeshBox(Handle& h);
QV_EXPORT int GetNumVoroPoints(Handle& h);
QV_EXPORT int GetNumVoroCells(Handle& h);
// Point i; (0, 0, 0) when i does not lie below GetNumVoroPoints.
QV_EXPORT Point3 GetVoroPoint(Handle& h, int i);
QV_EXPORT bool GetVoroPoints(Handle& h, std::vector<Point3>& points);
// -1 for a cell out of range or empty.
QV_EXPORT int GetNumVorocellSides(Handle& h, int cell);
// One side's polygon in the lattice's squeezed space; false (points
// untouched) for a cell or side out of range, an empty cell or a side of
// fewer than two vertices.
QV_EXPORT bool GetVorocellPoints(Handle& h, int cell, int side, std::vector<Point3>& points);
// The outer faces of the tetrahedral grid: their number, and one closed
// outline each (stretched).
QV_EXPORT int GetNumTetraCells(Handle& h);
QV_EXPORT bool GetTetracellPoints(Handle& h, int cell, std::vector<Point3>& points);
}  // namespace IQVLattice

namespace IQVFragment {
QV_EXPORT void InvalidateFrElements(Handle& h);
QV_EXPORT void InvalidateFrVertices(Handle& h, bool all);
QV_EXPORT void InvalidateFrSlice(Handle& h);
QV_EXPORT void InvalidateFrMaterial(Handle& h);
// The lattice element whose fragment holds face of the final mesh; -1 for a
// null handle, before any pass, a face out of range or one without fragment data.
QV_EXPORT int GetElementFromFace(Handle& h, int face);
}  // namespace IQVFragment

namespace IQVDamage {
QV_EXPORT void InvalidateDmAll(Handle& h);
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
// The seeds of the point-cloud clustering of the last pass, in the clusters
// gizmo's unit cube; false when that clustering was not part of the pass.
QV_EXPORT bool GetPCloud(Handle& h, std::vector<Point3>& points);
}  // namespace IQVCluster

namespace IQVMesh {
QV_EXPORT bool RestoreVNormals(Handle& h, bool keep);
QV_EXPORT void InvalidateUVWMapping(Handle& h);
}  // namespace IQVMesh

namespace IQVParams {

template <class T> QV_EXPORT void getCount(Handle& h, int paramId, int& count);
template <class T>
QV_EXPORT void getParam(Handle& h, int paramId, TimeValue t, T& value, Interval& valid, int index);
template <class T> QV_EXPORT void setCount(Handle& h, int paramId, int count);
// t is not used; valid replaces the parameter's interval unless it is NEVER.
template <class T>
QV_EXPORT void setParam(Handle& h, int paramId, TimeValue t, const T& value, Interval& valid, int index);
// Matrix3 only.
template <class T> QV_EXPORT void getValidInterval(Handle& h, int paramId, Interval& valid);
template <class T> QV_EXPORT void setValidInterval(Handle& h, int paramId, const Interval& valid);

QV_EXPORT void setExternalHandler(Handle& h, ExternalFunc fn, void* user);
// Replaces the callback only; the user pointer stays. Null switches it off.
QV_EXPORT void setExternalFunc(Handle& h, ExternalFunc fn);
QV_EXPORT void enableSavingParamsChanges(Handle& h, bool on);
// ids receives the ids changed since the last flush; the engine's record starts empty.
QV_EXPORT void flushLastParamsChanges(Handle& h, std::set<int>& ids);

#define QV_IQVPARAMS_EXTERN(T)                                                                  \
  extern template void getCount<T>(Handle&, int, int&);                                        \
  extern template void getParam<T>(Handle&, int, TimeValue, T&, Interval&, int);               \
  extern template void setCount<T>(Handle&, int, int);                                         \
  extern template void setParam<T>(Handle&, int, TimeValue, T const&, Interval&, int);
QV_IQVPARAMS_EXTERN(int)
QV_IQVPARAMS_EXTERN(float)
QV_IQVPARAMS_EXTERN(Point3)
QV_IQVPARAMS_EXTERN(Matrix3)
QV_IQVPARAMS_EXTERN(INode*)
QV_IQVPARAMS_EXTERN(Texmap*)
#undef QV_IQVPARAMS_EXTERN
extern template void getValidInterval<Matrix3>(Handle&, int, Interval&);
extern template void setValidInterval<Matrix3>(Handle&, int, const Interval&);

}  // namespace IQVParams
}  // namespace IQVShatter
}  // namespace Quarvex
