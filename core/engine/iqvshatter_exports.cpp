// The exported engine functions: handle life cycle, parameter registration and
// parameter access. Each forwards to the engine; exceptions travel to the caller.
#include <stdexcept>

#include "IQVShatter.h"
#include "math/matrix_convert.h"
#include "engine/qvshatter.h"
#include "host/geom.h"
#include "host/matrix3.h"

namespace Quarvex::IQVShatter {

using Shatter::NodeHolder;
using Shatter::ParamElementT;
using Shatter::TexmapHolder;

namespace {

// Turns a null handle into std::invalid_argument before it is dereferenced. The exports below that
// take a handle reach the engine through it, so a null handle surfaces in the caller as an
// exception.
Shatter::QVShatter& engineOf(Handle& h) {
  if (!h) throw std::invalid_argument("null engine handle");
  return *h;
}

// Conversions between the kinds the plug-ins pass and the stored elements.
template <class T> ParamElementT<T> toElement(const T& v) { return v; }
// A kind stored under another type needs a specialization here and the matching one of fromElement
// below; kinds without one, such as int or Point3, pass through the general template unchanged.
template <> QVMatrix4 toElement<Matrix3>(const Matrix3& v) { return Shatter::matrixFromHost(v); }
template <> NodeHolder toElement<INode*>(INode* const& v) { return NodeHolder(v); }
template <> TexmapHolder toElement<Texmap*>(Texmap* const& v) { return TexmapHolder(v); }

// T cannot be deduced from the stored type, so a caller has to name it, as getParam does with
// fromElement<T>.
template <class T> T fromElement(const ParamElementT<T>& v) { return v; }
template <> Matrix3 fromElement<Matrix3>(const QVMatrix4& v) { return v.toMatrix3(); }
template <> INode* fromElement<INode*>(const NodeHolder& v) { return v.node; }
template <> Texmap* fromElement<Texmap*>(const TexmapHolder& v) { return v.map; }

}  // namespace

// The handle owns the engine before the defaults are set, so the engine is freed if
// setDefaultParams throws. The unnamed int is ignored, and damage and clusters start switched off.
Handle New(Mesh& mesh, int, bool fragmentOn) {
  Handle h(new QVShatter(mesh, 0), &Delete);
  h->setDefaultParams(fragmentOn, false, false);
  return h;
}

// The copy gets a handle and deleter of its own, so either engine can be released first.
Handle Clone(Handle& h) { return Handle(new QVShatter(engineOf(h)), &Delete); }

// Serves as the deleter of the handles made by New and Clone, which keeps delete in the same
// module as the matching new.
void Delete(QVShatter* engine) { delete engine; }

void SetDefaultParams(Handle& h, bool fragmentOn, bool damageOn, bool clusterOn) {
  engineOf(h).setDefaultParams(fragmentOn, damageOn, clusterOn);
}

void InitAllParams(Handle& h, bool fragmentOn, bool damageOn, bool clusterOn) {
  engineOf(h).initAllParams(fragmentOn, damageOn, clusterOn);
}

namespace IQVDamage {
void InitDamageParams(Handle& h, bool damageOn) { engineOf(h).registerDamageParams(damageOn); }
}  // namespace IQVDamage

namespace IQVCluster {
void InitClusterParams(Handle& h, bool clusterOn) { engineOf(h).registerClusterParams(clusterOn); }
}  // namespace IQVCluster

namespace IQVParams {

template <class T> void getCount(Handle& h, int paramId, int& count) { count = engineOf(h).getCount<T>(paramId); }

// Reads into an element of the stored kind and converts it afterwards; if the engine throws, value
// keeps what the caller had in it.
template <class T> void getParam(Handle& h, int paramId, TimeValue t, T& value, Interval& valid, int index) {
  ParamElementT<T> element{};
  engineOf(h).getParam<T>(paramId, t, element, valid, index);
  value = fromElement<T>(element);
}

template <class T> void setCount(Handle& h, int paramId, int count) { engineOf(h).setCount<T>(paramId, count); }

// The time is ignored: the engine receives the value, the interval and the index, but no moment at
// which the value was set.
template <class T> void setParam(Handle& h, int paramId, TimeValue, const T& value, Interval& valid, int index) {
  QVShatter& engine = engineOf(h);
  engine.findParam<T>(paramId);  // an unknown id fails before the value is converted
  engine.setParam<T>(paramId, toElement<T>(value), valid, index);
}

template <class T> void getValidInterval(Handle& h, int paramId, Interval& valid) {
  engineOf(h).getValidInterval<T>(paramId, valid);
}

template <class T> void setValidInterval(Handle& h, int paramId, const Interval& valid) {
  engineOf(h).setValidInterval<T>(paramId, valid);
}

void setExternalHandler(Handle& h, ExternalFunc fn, void* user) { engineOf(h).setExternalHandler(fn, user); }
void setExternalFunc(Handle& h, ExternalFunc fn) { engineOf(h).setExternalFunc(fn); }
void enableSavingParamsChanges(Handle& h, bool on) { engineOf(h).enableSavingParamsChanges(on); }
void flushLastParamsChanges(Handle& h, std::set<int>& ids) { engineOf(h).flushLastParamsChanges(ids); }

// The accessor templates are defined in this source file, so other modules can link only to the
// kinds instantiated here. A new kind needs a line below, plus a pair of conversions above if it
// is stored under another type.
#define QV_IQVPARAMS_INSTANTIATE(T)                                                  \
  template QV_EXPORT void getCount<T>(Handle&, int, int&);                                    \
  template QV_EXPORT void getParam<T>(Handle&, int, TimeValue, T&, Interval&, int);           \
  template QV_EXPORT void setCount<T>(Handle&, int, int);                                     \
  template QV_EXPORT void setParam<T>(Handle&, int, TimeValue, T const&, Interval&, int);
QV_IQVPARAMS_INSTANTIATE(int)
QV_IQVPARAMS_INSTANTIATE(float)
QV_IQVPARAMS_INSTANTIATE(Point3)
QV_IQVPARAMS_INSTANTIATE(Matrix3)
QV_IQVPARAMS_INSTANTIATE(INode*)
QV_IQVPARAMS_INSTANTIATE(Texmap*)
#undef QV_IQVPARAMS_INSTANTIATE
template QV_EXPORT void getValidInterval<Matrix3>(Handle&, int, Interval&);
// The interval accessors are exported for Matrix3 alone; another kind needs its own pair of
// instantiations.
template QV_EXPORT void setValidInterval<Matrix3>(Handle&, int, const Interval&);

}  // namespace IQVParams
}  // namespace Quarvex::IQVShatter
