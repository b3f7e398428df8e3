#pragma once
// The engine's parameter store: one table per value kind, each parameter a
// validity interval and a list of values. Reading a lapsed value first asks
// the plug-in's external handler for it; every change can be recorded and is
// reported to that handler. The store has no lock: it is used from the host's
// main thread only.
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "IQVShatter.h"
#include "engine/engine_messages.h"
#include "engine/node_holder.h"
#include "lattice/texmap_holder.h"
#include "host/geom.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

template <class T>
struct Param {
  Interval valid;
  std::vector<T> values;
};

using ExternalFunc = IQVShatter::ExternalFunc;

// The element stored for each kind as the plug-ins name it.
template <class Kind> struct ParamElement { using type = Kind; };
template <> struct ParamElement<Matrix3> { using type = QVMatrix4; };
template <> struct ParamElement<INode*> { using type = NodeHolder; };
template <> struct ParamElement<Texmap*> { using type = TexmapHolder; };
template <class Kind> using ParamElementT = typename ParamElement<Kind>::type;

// Interval rules of the store. NEVER holds no time, not even TIME_NegInfinity.
bool isNever(const Interval& iv);
bool holdsTime(const Interval& iv, TimeValue t);
// valid becomes its intersection with by (NEVER when empty); a NEVER valid stays NEVER.
void narrowInterval(Interval& valid, const Interval& by);

class ParamStore {
 public:
  std::map<int, Param<int>> intParams;
  std::map<int, Param<float>> floatParams;
  std::map<int, Param<TexmapHolder>> texmapParams;
  std::map<int, Param<NodeHolder>> nodeParams;
  std::map<int, Param<Point3>> point3Params;
  std::map<int, Param<QVMatrix4>> matrixParams;
  bool savingChanges = false;
  std::set<int> changedParams;
  ExternalFunc externalFunc = nullptr;
  void* externalData = nullptr;

  template <class Kind> std::map<int, Param<ParamElementT<Kind>>>& table();
  template <class Kind> const std::map<int, Param<ParamElementT<Kind>>>& table() const {
    return const_cast<ParamStore*>(this)->table<Kind>();
  }

  // Throws std::out_of_range "invalid map<K, T> key" for an id not registered under Kind.
  template <class Kind> Param<ParamElementT<Kind>>& findParam(int id) {
    auto& map = table<Kind>();
    const auto it = map.find(id);
    if (it == map.end()) throw std::out_of_range(Messages::kInvalidMapKey);
    return it->second;
  }

  // Creates or resets the parameter: count copies of value, valid as given.
  template <class Kind> void registerParam(int id, const ParamElementT<Kind>& value, const Interval& valid, int count) {
    auto& map = table<Kind>();
    auto it = map.find(id);
    if (it == map.end()) it = map.emplace(id, Param<ParamElementT<Kind>>{neverInterval(), {}}).first;
    std::vector<ParamElementT<Kind>> values(checkedCount(count), value);
    it->second.values.swap(values);
    it->second.valid = valid;
    recordChange(id);
    notify(id, IQVShatter::Event::kRegistered);
  }

  // Reads value index at t; a lapsed value is first asked of the handler
  // (event 0). valid is narrowed by the parameter's interval as it stands after
  // the handler ran. On a throw neither out nor valid has changed.
  template <class Kind> void getParam(int id, TimeValue t, ParamElementT<Kind>& out, Interval& valid, int index) {
    // Map entries stay where they are while the handler writes into the store.
    Param<ParamElementT<Kind>>& p = findParam<Kind>(id);
    if (!holdsTime(p.valid, t) && !notify(id, IQVShatter::Event::kValueRequested))
      throw InvalidParamException(id, Messages::kNoValidValue);
    out = at(p.values, index);
    narrowInterval(valid, p.valid);
  }

  template <class Kind> ParamElementT<Kind> getParamValue(int id, TimeValue t, Interval& valid, int index) {
    ParamElementT<Kind> value{};
    getParam<Kind>(id, t, value, valid, index);
    return value;
  }

  // Stores value index. An interval other than NEVER replaces the parameter's
  // (event 2); the value change is event 1. Returns the handler's last answer.
  template <class Kind> bool setParam(int id, const ParamElementT<Kind>& value, const Interval& valid, int index) {
    Param<ParamElementT<Kind>>& p = findParam<Kind>(id);
    at(p.values, index) = value;
    if (!isNever(valid)) {
      p.valid = valid;
      recordChange(id);
      notify(id, IQVShatter::Event::kIntervalSet);
    }
    recordChange(id);
    return notify(id, IQVShatter::Event::kValueSet);
  }

  template <class Kind> bool setValidInterval(int id, const Interval& valid) {
    findParam<Kind>(id).valid = valid;
    recordChange(id);
    return notify(id, IQVShatter::Event::kIntervalSet);
  }

  // valid narrowed by the parameter's interval, without asking the handler.
  template <class Kind> void getValidInterval(int id, Interval& valid) {
    narrowInterval(valid, findParam<Kind>(id).valid);
  }

  template <class Kind> int getCount(int id) { return static_cast<int>(findParam<Kind>(id).values.size()); }

  // New values are zero, null or empty holders; the interval is kept.
  template <class Kind> void setCount(int id, int count) {
    Param<ParamElementT<Kind>>& p = findParam<Kind>(id);
    p.values.resize(checkedCount(count), zeroElement<ParamElementT<Kind>>());
    recordChange(id);
    notify(id, IQVShatter::Event::kCountSet);
  }

  void enableSavingParamsChanges(bool on);
  // Hands the recorded ids to the caller and starts a new record (event 6).
  void flushLastParamsChanges(std::set<int>& ids);
  void setExternalHandler(ExternalFunc fn, void* data);
  void setExternalFunc(ExternalFunc fn);

  void recordChange(int id);
  // Calls the handler when one is set; false without one.
  bool notify(int id, int event);

 private:
  static Interval neverInterval();
  static std::size_t checkedCount(int count);
  template <class T> static T& at(std::vector<T>& values, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
      throw std::out_of_range(Messages::kInvalidVectorSubscript);
    return values[static_cast<std::size_t>(index)];
  }
  template <class T> static T zeroElement() { return T{}; }
};

template <> inline std::map<int, Param<int>>& ParamStore::table<int>() { return intParams; }
template <> inline std::map<int, Param<float>>& ParamStore::table<float>() { return floatParams; }
template <> inline std::map<int, Param<TexmapHolder>>& ParamStore::table<Texmap*>() { return texmapParams; }
template <> inline std::map<int, Param<NodeHolder>>& ParamStore::table<INode*>() { return nodeParams; }
template <> inline std::map<int, Param<Point3>>& ParamStore::table<Point3>() { return point3Params; }
template <> inline std::map<int, Param<QVMatrix4>>& ParamStore::table<Matrix3>() { return matrixParams; }

template <> inline Point3 ParamStore::zeroElement<Point3>() { return Point3(0.0f, 0.0f, 0.0f); }
template <> inline QVMatrix4 ParamStore::zeroElement<QVMatrix4>() { return QVMatrix4(false); }

}  // namespace Quarvex::Shatter
