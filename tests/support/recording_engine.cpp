/*
 * Stands in for the engine with plain fields: calls that are recorded append an EngineCall to the
 * handle's engine, then do a minimal effect or hand back what a test has preset. Parameters live
 * in a map by id, written by setParam and read by getParam, which turns to the external handler
 * when no valid value is stored. Constructors and destructor keep LiveEngines current, so an
 * engine can be reached without its handle. Several plain queries, such as those for lattice sizes
 * and points, leave no record.
 */
#include "support/recording_engine.h"

#include <algorithm>
#include <stdexcept>

namespace Quarvex::Shatter {

QVShatter::QVShatter() { LiveEngines().push_back(this); }
// A copy takes over parameters, handler, user pointer and input. Recorded calls, counters, hooks
// and preset answers start from their defaults, so a test has to set those on the copy again.
QVShatter::QVShatter(const QVShatter& o)
    : params(o.params), fn(o.fn), user(o.user), input(o.input), inputValid(o.inputValid) {
  LiveEngines().push_back(this);
}
QVShatter::~QVShatter() {
  auto& all = LiveEngines();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// A negative id matches calls with any id. Calls that concern no parameter are recorded with id 0.
int QVShatter::Count(const std::string& name, int id) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const EngineCall& c) {
    return c.fn == name && (id < 0 || c.id == id);
  }));
}

// Gives false without a handler, since the first operand stops the call.
bool QVShatter::Ask(int id, TimeValue) {
  return fn && fn(id, IQVShatter::Event::kValueRequested, user);
}

}  // namespace Quarvex::Shatter

std::vector<FakeEngine*>& LiveEngines() {
  // Built on first use, so an engine constructed during static initialisation already finds the
  // list.
  static std::vector<FakeEngine*> all;
  return all;
}

namespace Quarvex::IQVShatter {
namespace {

// Ties a parameter type to its vector in StoredParam and to the type name written in records. The
// general template has no body, so using a type without a specialisation fails to compile.
template <class T> struct Slot;
template <> struct Slot<int> {
  static constexpr const char* name = "int";
  static std::vector<int>& of(StoredParam& s) { return s.i; }
};
template <> struct Slot<float> {
  static constexpr const char* name = "float";
  static std::vector<float>& of(StoredParam& s) { return s.f; }
};
template <> struct Slot<Point3> {
  static constexpr const char* name = "Point3";
  static std::vector<Point3>& of(StoredParam& s) { return s.p; }
};
template <> struct Slot<Matrix3> {
  static constexpr const char* name = "Matrix3";
  static std::vector<Matrix3>& of(StoredParam& s) { return s.m; }
};
template <> struct Slot<INode*> {
  static constexpr const char* name = "INode";
  static std::vector<INode*>& of(StoredParam& s) { return s.n; }
};
template <> struct Slot<Texmap*> {
  static constexpr const char* name = "Texmap";
  static std::vector<Texmap*>& of(StoredParam& s) { return s.tx; }
};

void record(Handle& h, const char* fn, int id = 0, const char* type = "", int index = 0, bool flag = false) {
  h->calls.push_back({fn, id, type, index, flag});
}

}  // namespace

// The handle carries Delete as its deleter, so letting go of the engine also takes it off the
// LiveEngines list.
Handle New(Mesh& mesh, int, bool fragmentOn) {
  Handle h(new QVShatter, &Delete);
  h->input = mesh;
  record(h, "New", 0, "", 0, fragmentOn);
  return h;
}
// Nothing is recorded on either engine, and the new one starts with an empty call list.
Handle Clone(Handle& h) { return Handle(new QVShatter(*h), &Delete); }
void Delete(QVShatter* engine) { delete engine; }
void SetDefaultParams(Handle& h, bool, bool, bool) { record(h, "SetDefaultParams"); }
void InitAllParams(Handle& h, bool fragmentOn, bool damageOn, bool clusterOn) {
  // The three switches are folded into one flag, which tells that at least one was on but not
  // which.
  record(h, "InitAllParams", 0, "", 0, fragmentOn || damageOn || clusterOn);
}

bool Modify(Handle& h, TimeValue, Interval&) {
  // Recording and counting come before the hook, so a Modify that throws from it still shows in
  // the calls and in modifyCount.
  record(h, "Modify");
  ++h->modifyCount;
  if (h->onModify) h->onModify(*h);
  return true;
}
bool GetFinalMesh(Handle& h, Mesh& mesh) {
  record(h, "GetFinalMesh");
  // The input itself serves as the result; no shattering takes place.
  mesh = h->input;
  return true;
}
bool Explode(Handle& h, int, bool glue, bool, Mesh& mesh, std::vector<BitArray>& groups) {
  record(h, "Explode", 0, "", 0, glue);
  mesh = h->explodeMesh;
  // Groups are appended to whatever the caller's vector already holds. Without preset groups the
  // result is false, though the mesh has been assigned by then.
  groups.insert(groups.end(), h->explodeGroups.begin(), h->explodeGroups.end());
  return !h->explodeGroups.empty();
}
void GetStatistics(Handle& h, int, int& cells, int& fragments, int& debris) {
  record(h, "GetStatistics");
  cells = h->statCells;
  fragments = h->statFragments;
  if (h->statDebris >= 0) debris = h->statDebris;
}

namespace IQVInput {
// Turns false after InvalidateInput and true again after SetMesh, which resets the interval to
// FOREVER.
bool IsValid(Handle& h, TimeValue t) { return h->inputValid.InInterval(t); }
void SetMesh(Handle& h, Mesh& mesh) {
  record(h, "SetMesh");
  ++h->setMeshCount;
  h->input = mesh;
  h->inputValid = FOREVER;
}
void InvalidateInput(Handle& h) {
  record(h, "InvalidateInput");
  h->inputValid = NEVER;
}
}  // namespace IQVInput

namespace IQVLattice {
void InvalidateVerts(Handle& h, bool all) { record(h, "InvalidateVerts", 0, "", 0, all); }
void InvalidateElements(Handle& h) { record(h, "InvalidateElements"); }
int GetType(Handle& h) { return h->latticeType; }
int GetSubType(Handle&) { return 0; }
Point3 GetWidth(Handle& h) { return h->width; }
Point3 GetStretch(Handle& h) { return h->stretch; }
Box3 GetVertBox(Handle& h) { return h->vertBox; }
int GetNumVoroPoints(Handle& h) { return static_cast<int>(h->voroPoints.size()); }
int GetNumVoroCells(Handle& h) { return static_cast<int>(h->voroCells.size()); }
// An index out of range, negative ones included, throws std::out_of_range from at().
Point3 GetVoroPoint(Handle& h, int i) { return h->voroPoints.at(static_cast<std::size_t>(i)); }
bool GetVoroPoints(Handle& h, std::vector<Point3>& points) {
  points = h->voroPoints;
  return true;
}
int GetNumVorocellSides(Handle& h, int cell) {
  // Gives -1 for a cell that does not exist, as distinct from 0 for a cell without sides.
  if (cell < 0 || cell >= static_cast<int>(h->voroCells.size())) return -1;
  return static_cast<int>(h->voroCells[static_cast<std::size_t>(cell)].size());
}
bool GetVorocellPoints(Handle& h, int cell, int side, std::vector<Point3>& points) {
  // The -1 for an unknown cell is below every valid side number, so this one test rejects bad
  // cells as well as bad sides.
  if (GetNumVorocellSides(h, cell) <= side || side < 0) return false;
  const auto& pts = h->voroCells[static_cast<std::size_t>(cell)][static_cast<std::size_t>(side)];
  // A side with fewer than two points counts as no answer, and the caller's vector stays as it
  // was.
  if (pts.size() < 2) return false;
  points = pts;
  return true;
}
int GetNumTetraCells(Handle& h) { return static_cast<int>(h->tetraOutlines.size()); }
bool GetTetracellPoints(Handle& h, int cell, std::vector<Point3>& points) {
  if (cell < 0 || cell >= static_cast<int>(h->tetraOutlines.size())) return false;
  points = h->tetraOutlines[static_cast<std::size_t>(cell)];
  return true;
}
}  // namespace IQVLattice

namespace IQVFragment {
// This and the next function record the same names as their lattice counterparts, so Count adds
// both kinds together.
void InvalidateFrElements(Handle& h) { record(h, "InvalidateElements"); }
void InvalidateFrVertices(Handle& h, bool all) { record(h, "InvalidateVerts", 0, "", 0, all); }
void InvalidateFrSlice(Handle& h) { record(h, "InvalidateFrSlice"); }
void InvalidateFrMaterial(Handle& h) { record(h, "InvalidateFrMaterial"); }
}  // namespace IQVFragment

namespace IQVDamage {
void InvalidateDmAll(Handle& h) { record(h, "InvalidateDmAll"); }
void InvalidateDmTotal(Handle& h) { record(h, "InvalidateDmTotal"); }
void InvalidateDmInner(Handle& h) { record(h, "InvalidateDmInner"); }
void InvalidateDmRandom(Handle& h) { record(h, "InvalidateDmRandom"); }
void InvalidateDmBySize(Handle& h) { record(h, "InvalidateDmBySize"); }
void InvalidateDmScratches(Handle& h) { record(h, "InvalidateDmScratches"); }
void InvalidateDmChunks(Handle& h) { record(h, "InvalidateDmChunks"); }
void InvalidateDmNoise(Handle& h) { record(h, "InvalidateDmNoise"); }
void InvalidateDmMaterial(Handle& h) { record(h, "InvalidateDmMaterial"); }
void InvalidateDmSTR(Handle& h) { record(h, "InvalidateDmSTR"); }
void InitDamageParams(Handle& h, bool) { record(h, "InitDamageParams"); }
}  // namespace IQVDamage

namespace IQVCluster {
bool RemoveDebris(Handle& h, TimeValue) {
  record(h, "RemoveDebris");
  // The call is recorded before the hook, so it stays visible when the hook throws.
  if (h->onRemoveDebris) h->onRemoveDebris();
  return true;
}
bool GetPCloud(Handle& h, std::vector<Point3>& points) {
  // The switch is separate from the points, so an empty cloud can still be answered with true.
  if (!h->hasPCloud) return false;
  points = h->pcloud;
  return true;
}
void RestoreDebris(Handle& h) { record(h, "RestoreDebris"); }
void InvalidateClAll(Handle& h) { record(h, "InvalidateClAll"); }
void InvalidateClColor(Handle& h) { record(h, "InvalidateClColor"); }
void InvalidateClMaterial(Handle& h) { record(h, "InvalidateClMaterial"); }
void InvalidateClSTR(Handle& h) { record(h, "InvalidateClSTR"); }
void InitClusterParams(Handle& h, bool) { record(h, "InitClusterParams"); }
}  // namespace IQVCluster

namespace IQVMesh {
bool RestoreVNormals(Handle& h, bool keep) {
  record(h, "RestoreVNormals", 0, "", 0, keep);
  return true;
}
void InvalidateUVWMapping(Handle& h) { record(h, "InvalidateUVWMapping"); }
}  // namespace IQVMesh

namespace IQVParams {

// Looking up an unknown id creates an empty entry, which gives the count 0 and still reads as
// missing in getParam.
template <class T> void getCount(Handle& h, int paramId, int& count) {
  count = static_cast<int>(Slot<T>::of(h->params[paramId]).size());
}

// Reads a stored value, first giving the handler a chance to supply it when the list is empty or
// not valid at t. Without a handler, or when it answers false, InvalidParamException is thrown.
template <class T> void getParam(Handle& h, int paramId, TimeValue t, T& value, Interval& valid, int index) {
  record(h, "getParam", paramId, Slot<T>::name, index);
  const bool missing = !h->params.count(paramId) || Slot<T>::of(h->params[paramId]).empty();
  if (missing || !h->params[paramId].valid.InInterval(t)) {
    if (!h->fn || !h->fn(paramId, Event::kValueRequested, h->user))
      throw InvalidParamException(paramId, "There is no valid value for the requested time.");
  }
  // The list is looked at only after the callback, which may have filled it through setParam. If
  // the handler answered true but stored nothing, the list is empty and the index test throws.
  auto& list = Slot<T>::of(h->params[paramId]);
  if (index < 0 || index >= static_cast<int>(list.size())) throw std::out_of_range("invalid vector subscript");
  value = list[static_cast<std::size_t>(index)];
  // An empty interval from the caller is left alone; otherwise it shrinks to the overlap, so 0 to
  // 100 with a stored 50 to 200 becomes 50 to 100.
  if (!valid.Empty()) valid &= h->params[paramId].valid;
}

// The count is recorded in the index field. Resizing keeps the values at the front, and the
// handler hears of it once the new size is in place; count must not be negative.
template <class T> void setCount(Handle& h, int paramId, int count) {
  record(h, "setCount", paramId, Slot<T>::name, count);
  StoredParam& s = h->params[paramId];
  s.type = Slot<T>::name;
  Slot<T>::of(s).resize(static_cast<std::size_t>(count));
  if (h->fn) h->fn(paramId, Event::kCountSet, h->user);
}

// Stores the value before any event goes out, so the handler can read it back. A non-empty
// interval is stored and announced with kIntervalSet, then kValueSet follows; with an empty one
// the earlier validity stays and only kValueSet is sent.
template <class T> void setParam(Handle& h, int paramId, TimeValue, const T& value, Interval& valid, int index) {
  record(h, "setParam", paramId, Slot<T>::name, index);
  h->callbackOnAtSet.push_back(h->fn != nullptr);
  StoredParam& s = h->params[paramId];
  s.type = Slot<T>::name;
  auto& list = Slot<T>::of(s);
  // The list grows to reach the index: setting index 2 in an empty list makes three entries. The
  // index must not be negative.
  if (index >= static_cast<int>(list.size())) list.resize(static_cast<std::size_t>(index) + 1);
  list[static_cast<std::size_t>(index)] = value;
  if (!valid.Empty()) {
    s.valid = valid;
    if (h->fn) h->fn(paramId, Event::kIntervalSet, h->user);
  }
  if (h->fn) h->fn(paramId, Event::kValueSet, h->user);
}

template <class T> void getValidInterval(Handle& h, int paramId, Interval& valid) {
  auto it = h->params.find(paramId);
  // The caller's interval is also an input, narrowed by the stored one. A parameter without values
  // gives NEVER, and find keeps the query from creating an entry.
  valid = it == h->params.end() || Slot<T>::of(it->second).empty() ? NEVER : (valid & it->second.valid);
}
template <class T> void setValidInterval(Handle& h, int paramId, const Interval& valid) {
  // May create an entry that has validity but no values; getParam still treats it as missing.
  h->params[paramId].valid = valid;
}

void setExternalHandler(Handle& h, ExternalFunc fn, void* user) {
  h->fn = fn;
  h->user = user;
}
// Replaces the function alone and keeps the user pointer, so the handler can be switched off with
// null and on again later.
void setExternalFunc(Handle& h, ExternalFunc fn) { h->fn = fn; }
void enableSavingParamsChanges(Handle&, bool) {}
// No changes are tracked, so the caller's set comes back empty.
void flushLastParamsChanges(Handle&, std::set<int>& ids) { ids.clear(); }

// The template bodies are in this source file, so other files can link only the types instantiated
// here. A further type needs a Slot specialisation, a vector in StoredParam and a line below.
#define QV_FAKE_INSTANTIATE(T)                                                     \
  template void getCount<T>(Handle&, int, int&);                                   \
  template void getParam<T>(Handle&, int, TimeValue, T&, Interval&, int);          \
  template void setCount<T>(Handle&, int, int);                                    \
  template void setParam<T>(Handle&, int, TimeValue, T const&, Interval&, int);
QV_FAKE_INSTANTIATE(int)
QV_FAKE_INSTANTIATE(float)
QV_FAKE_INSTANTIATE(Point3)
QV_FAKE_INSTANTIATE(Matrix3)
QV_FAKE_INSTANTIATE(INode*)
QV_FAKE_INSTANTIATE(Texmap*)
#undef QV_FAKE_INSTANTIATE
template void getValidInterval<Matrix3>(Handle&, int, Interval&);
template void setValidInterval<Matrix3>(Handle&, int, const Interval&);

}  // namespace IQVParams
}  // namespace Quarvex::IQVShatter
