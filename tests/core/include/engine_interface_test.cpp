// The engine as a plug-in sees it: a program that links the shipped core
// library and the host stand-in only, and uses nothing but the exported header.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "IQVShatter.h"
#include "host/geom.h"
#include "host/interface.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "host/mesh.h"
#include "host/triobj.h"
#include "param_table.h"
#include "support/error_text.h"

using namespace Quarvex;
namespace IQV = Quarvex::IQVShatter;
namespace P = Quarvex::IQVShatter::IQVParams;
namespace Event = Quarvex::IQVShatter::Event;
using qvtest::Def;
using qvtest::Group;
using qvtest::IdRow;
using qvtest::Kind;

namespace {

const Interval kForever(TIME_NegInfinity, TIME_PosInfinity);
// Both ends at negative infinity stand for an empty interval. Setting a parameter with it changes
// the value but leaves the stored interval as it was.
const Interval kNever(TIME_NegInfinity, TIME_NegInfinity);

// An axis-aligned box as a closed 12-face host mesh.
Mesh boxMesh(const Point3& lo, const Point3& hi) {
  Mesh m;
  m.setNumVerts(8);
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  static const int tris[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                  {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  m.setNumFaces(12);
  for (int f = 0; f < 12; ++f) {
    m.faces[f].setVerts(tris[f][0], tris[f][1], tris[f][2]);
    m.faces[f].setEdgeVisFlags(1, 1, 0);
  }
  return m;
}

// Records each callback in order and can answer value requests. The engine receives a raw pointer
// to the Log as user data, so the Log must stay alive while events can still reach it, including
// events from clones of the handle.
struct Log {
  std::vector<std::pair<int, int>> calls;
  bool answer = false;
  std::function<void(int id)> onRequest;

  static bool call(int id, int event, void* user) {
    auto* self = static_cast<Log*>(user);
    // Recorded before onRequest runs, because onRequest may set a parameter and so re-enter this
    // function; the request then comes before the events it causes.
    self->calls.emplace_back(id, event);
    if (event == Event::kValueRequested && self->onRequest) self->onRequest(id);
    return self->answer;
  }
  // Keeps call order and repeated ids, since the registration tests compare whole sequences.
  std::vector<int> idsOf(int event) const {
    std::vector<int> ids;
    for (const auto& [id, e] : calls)
      if (e == event) ids.push_back(id);
    return ids;
  }
};

// Compares all four rows exactly, including the translation, so expected matrices must be computed
// with the same float rounding as the engine's.
bool sameMatrix(const Matrix3& a, const Matrix3& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (a.GetRow(r)[c] != b.GetRow(r)[c]) return false;
  return true;
}

Matrix3 scaleMatrix(float x, float y, float z) {
  Matrix3 m(1);
  m.SetRow(0, Point3(x, 0.0f, 0.0f));
  m.SetRow(1, Point3(0.0f, y, 0.0f));
  m.SetRow(2, Point3(0.0f, 0.0f, z));
  // The translation is cleared explicitly, so scaleMatrix(0, 0, 0) is the all-zero matrix that the
  // list tests expect for added elements.
  m.SetRow(3, Point3(0, 0, 0));
  return m;
}

// What the engine was created and initialised with, to derive the expected defaults.
struct Scenario {
  bool fragmentOn = true;
  int fragmentType = 1;
  bool damageOn = false;
  bool clusterOn = false;
  // Groups whose ids are fully registered; a row outside them should be unknown to the engine
  // unless extraOfNew covers it.
  std::set<Group> groups;
  bool extraOfNew = true;  // 20001, 30001 and 30003 exist without their groups
  Point3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
  bool hasBox = false;
};

bool exists(const Scenario& s, const IdRow& row) {
  if (s.groups.count(row.group)) return true;
  return s.extraOfNew && (row.id == 20001 || row.id == 30001 || row.id == 30003);
}

Matrix3 expectedMatrix(const Scenario& s, const IdRow& row) {
  const Point3 size = s.boxMax - s.boxMin;
  switch (row.def) {
    case Def::BoxTm: {
      Matrix3 m(1);
      // Moves the centre of the box to the origin: corners (1, 1, 1) and (5, 5, 2) give a
      // translation of (-3, -3, -1.5).
      if (s.hasBox) m.SetRow(3, (s.boxMin + s.boxMax) * -0.5f);
      return m;
    }
    case Def::GizmoScale: {
      if (!s.hasBox) return Matrix3(1);
      // Finds the longest side. The strict comparison keeps the earlier axis on a tie, which does
      // not alter the result because only the length is used.
      int k = 0;
      if (size.y > size[k]) k = 1;
      if (size.z > size[k]) k = 2;
      // Five percent of the longest side is added to all three axes: a 10 x 4 x 2 box gives 0.5
      // and a scale of (10.5, 4.5, 2.5). Keep the order of the operations, since checkTable()
      // compares the floats exactly.
      const float d = size[k] * 5.0f / 100.0f;
      return scaleMatrix(size.x + d, size.y + d, size.z + d);
    }
    default: return Matrix3(1);
  }
}

int expectedInt(const Scenario& s, const IdRow& row) {
  switch (row.def) {
    case Def::FragmentOn: return s.fragmentOn ? 1 : 0;
    case Def::FragmentType: return s.fragmentType;
    // The switch can exist without its group, as it does right after New, and then reads 0
    // whatever the scenario asks for.
    case Def::DamageOn: return s.damageOn && s.groups.count(Group::Damage) ? 1 : 0;
    case Def::ClusterOn: return s.clusterOn && s.groups.count(Group::Cluster) ? 1 : 0;
    default: return static_cast<int>(row.a);
  }
}

// Every kind's count getter; true when the id is registered under that kind.
bool registeredAs(IQV::Handle& h, int id, Kind kind) {
  int count = 0;
  // Probes by exception: a getter throws std::out_of_range when the id is not held under its kind.
  // An empty handle throws std::invalid_argument instead, which is not caught here and fails the
  // test.
  try {
    switch (kind) {
      case Kind::Int: P::getCount<int>(h, id, count); break;
      case Kind::Float: P::getCount<float>(h, id, count); break;
      case Kind::Point3: P::getCount<Point3>(h, id, count); break;
      case Kind::Matrix3: P::getCount<Matrix3>(h, id, count); break;
      case Kind::Node: P::getCount<INode*>(h, id, count); break;
      case Kind::Texmap: P::getCount<Texmap*>(h, id, count); break;
    }
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    return false;
  }
  return true;
}

int countOf(IQV::Handle& h, const IdRow& row) {
  // The id must be registered, or the getter's exception escapes. Starting from -1 keeps an
  // unwritten count distinct from an empty list's 0.
  int count = -1;
  switch (row.kind) {
    case Kind::Int: P::getCount<int>(h, row.id, count); break;
    case Kind::Float: P::getCount<float>(h, row.id, count); break;
    case Kind::Point3: P::getCount<Point3>(h, row.id, count); break;
    case Kind::Matrix3: P::getCount<Matrix3>(h, row.id, count); break;
    case Kind::Node: P::getCount<INode*>(h, row.id, count); break;
    case Kind::Texmap: P::getCount<Texmap*>(h, row.id, count); break;
  }
  return count;
}

// Checks kind, count, default and interval of every id of the table.
void checkTable(IQV::Handle& h, const Scenario& s) {
  const Kind kinds[] = {Kind::Int, Kind::Float, Kind::Point3, Kind::Matrix3, Kind::Node, Kind::Texmap};
  for (const IdRow& row : qvtest::paramTable()) {
    SCOPED_TRACE("id " + std::to_string(row.id));
    // All six kinds are tried for each id, so an id that is also registered under a second kind
    // fails just like one that is missing.
    for (Kind k : kinds) EXPECT_EQ(registeredAs(h, row.id, k), exists(s, row) && k == row.kind);
    if (!exists(s, row)) continue;
    const int count = row.def == Def::EmptyList ? 0 : 1;
    // A fatal failure leaves only this function: the remaining rows are skipped while the calling
    // test carries on.
    ASSERT_EQ(countOf(h, row), count);
    if (count == 0) continue;
    // Reading narrows this interval to its overlap with the parameter's. Starting from all time
    // and still having all time at the end proves that the default itself is valid for all time.
    Interval valid = kForever;
    switch (row.kind) {
      case Kind::Int: {
        // Here and in the cases below, the start value differs from the expected default, so a
        // getter that writes nothing is noticed.
        int v = -99;
        P::getParam<int>(h, row.id, 0, v, valid, 0);
        EXPECT_EQ(v, expectedInt(s, row));
        break;
      }
      case Kind::Float: {
        float v = -99;
        P::getParam<float>(h, row.id, 0, v, valid, 0);
        EXPECT_EQ(v, row.a);
        break;
      }
      case Kind::Point3: {
        Point3 v(-99, -99, -99);
        P::getParam<Point3>(h, row.id, 0, v, valid, 0);
        const Point3 want = row.def == Def::BoxSize ? (s.hasBox ? s.boxMax - s.boxMin : Point3(0, 0, 0))
                                                     : Point3(row.a, row.b, row.c);
        EXPECT_EQ(v.x, want.x);
        EXPECT_EQ(v.y, want.y);
        EXPECT_EQ(v.z, want.z);
        break;
      }
      case Kind::Matrix3: {
        Matrix3 v = scaleMatrix(-9, -9, -9);
        P::getParam<Matrix3>(h, row.id, 0, v, valid, 0);
        EXPECT_TRUE(sameMatrix(v, expectedMatrix(s, row)));
        break;
      }
      case Kind::Texmap: {
        // Any non-null address will do, as it is never dereferenced; it shows that the getter
        // really wrote null.
        Texmap* v = reinterpret_cast<Texmap*>(&valid);
        P::getParam<Texmap*>(h, row.id, 0, v, valid, 0);
        EXPECT_EQ(v, nullptr);
        break;
      }
      case Kind::Node: break;  // the only node id is a list
    }
    EXPECT_EQ(valid.Start(), TIME_NegInfinity);
    EXPECT_EQ(valid.End(), TIME_PosInfinity);
  }
}

// State right after New: general and fragment groups registered, fragment type 1, plus the three
// extra ids. The other scenarios start from this and change what their call changes.
Scenario afterNew(bool fragmentOn) {
  Scenario s;
  s.fragmentOn = fragmentOn;
  s.groups = {Group::General, Group::Fragment};
  return s;
}

}  // namespace

TEST(EngineInterface, CreateCloneDelete) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle a = IQV::New(box, 0, true);
  ASSERT_TRUE(a);
  IQV::Handle b = IQV::Clone(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a.get(), b.get());
  a.reset();  // the clone lives on by itself
  int seed = 0;
  Interval valid = kForever;
  P::getParam<int>(b, IQV::ParamId::fragment_seed, 0, seed, valid, 0);
  EXPECT_EQ(seed, 1);
  IQV::Handle c = IQV::Clone(b);
  b.reset();
  c.reset();
  IQV::Delete(nullptr);  // harmless
}

TEST(EngineInterface, CloneIsIndependentAndKeepsTheCallback) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(2, 2, 2));
  IQV::Handle a = IQV::New(box, 0, true);
  Log log;
  P::setExternalHandler(a, &Log::call, &log);
  P::enableSavingParamsChanges(a, true);
  Interval valid(0, 100);
  // Besides the value 7 this stores the interval [0, 100] and records the id as changed. The clone
  // made next must carry over all of it.
  P::setParam<int>(a, IQV::ParamId::fragment_seed, 0, 7, valid, 0);

  IQV::Handle b = IQV::Clone(a);
  log.calls.clear();
  // An empty interval makes this a change of value only, so the clone raises a single event and
  // keeps the copied [0, 100].
  Interval never = kNever;
  P::setParam<int>(b, IQV::ParamId::fragment_seed, 0, 9, never, 0);
  EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{10006, Event::kValueSet}}));  // same handler, same data

  int va = 0, vb = 0;
  Interval ia = kForever, ib = kForever;
  // Time 50 lies inside [0, 100]. A read outside it would raise a value request instead of simply
  // returning the stored number.
  P::getParam<int>(a, 10006, 50, va, ia, 0);
  P::getParam<int>(b, 10006, 50, vb, ib, 0);
  EXPECT_EQ(va, 7);
  EXPECT_EQ(vb, 9);
  EXPECT_EQ(ib.Start(), 0);  // the copied interval
  EXPECT_EQ(ib.End(), 100);

  // The clone is flushed first, so a record shared by both handles would already be empty when the
  // original is flushed.
  std::set<int> fa, fb;
  P::flushLastParamsChanges(b, fb);  // the record was copied too
  P::flushLastParamsChanges(a, fa);
  EXPECT_EQ(fa, (std::set<int>{10006}));
  EXPECT_EQ(fb, (std::set<int>{10006}));
}

TEST(EngineInterface, EveryIdAfterNewAndEachInitialisation) {
  // The box is centred on the origin, so the expected translation is zero; the engine's box offset
  // is covered by DerivedDefaultsFollowTheInputBox.
  const Point3 lo(-5, -2, -1), hi(5, 2, 1);
  Mesh box = boxMesh(lo, hi);
  auto withBox = [&](Scenario s) {
    s.hasBox = true;
    s.boxMin = lo;
    s.boxMax = hi;
    return s;
  };
  {
    SCOPED_TRACE("New");
    IQV::Handle h = IQV::New(box, 0, true);
    checkTable(h, withBox(afterNew(true)));
  }
  {
    SCOPED_TRACE("New with fragmenting off");
    IQV::Handle h = IQV::New(box, 0, false);
    checkTable(h, withBox(afterNew(false)));
  }
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "InitAllParams on" : "InitAllParams off");
    IQV::Handle h = IQV::New(box, 0, true);
    IQV::InitAllParams(h, on, on, on);
    Scenario s = withBox(afterNew(on));
    // InitAllParams puts the fragment type back to 0, whereas New leaves it at 1.
    s.fragmentType = 0;
    s.damageOn = s.clusterOn = on;
    s.groups = {Group::General, Group::Fragment, Group::Damage, Group::Cluster};
    checkTable(h, s);
  }
  {
    SCOPED_TRACE("InitDamageParams");
    IQV::Handle h = IQV::New(box, 0, true);
    IQV::IQVDamage::InitDamageParams(h, true);
    Scenario s = withBox(afterNew(true));
    s.damageOn = true;
    // Only the damage group is added; the cluster ids, apart from the extra ones, must still be
    // unknown.
    s.groups.insert(Group::Damage);
    checkTable(h, s);
  }
  {
    SCOPED_TRACE("InitClusterParams");
    IQV::Handle h = IQV::New(box, 0, true);
    IQV::IQVCluster::InitClusterParams(h, true);
    Scenario s = withBox(afterNew(true));
    s.clusterOn = true;
    s.groups.insert(Group::Cluster);
    checkTable(h, s);
  }
  {
    SCOPED_TRACE("SetDefaultParams with every group");
    IQV::Handle h = IQV::New(box, 0, true);
    // Unlike InitAllParams, this leaves the fragment type at 1 and fragmenting on, so the scenario
    // keeps those values from afterNew().
    IQV::SetDefaultParams(h, true, true, true);
    Scenario s = withBox(afterNew(true));
    s.groups = {Group::General, Group::Fragment, Group::Damage, Group::Cluster};
    checkTable(h, s);  // the groups register switched off
  }
}

TEST(EngineInterface, DerivedDefaultsFollowTheInputBox) {
  struct Case {
    Point3 lo, hi;
    Point3 size, scale;
  };
  // In the second case x and y tie at 4, so 0.2 is added to each side, giving (4.2, 4.2, 1.2). In
  // the third, z is longest at 8 and adds 0.4.
  const Case cases[] = {
      {Point3(0, 0, 0), Point3(10, 4, 2), Point3(10, 4, 2), Point3(10.5f, 4.5f, 2.5f)},
      {Point3(1, 1, 1), Point3(5, 5, 2), Point3(4, 4, 1), Point3(4.2f, 4.2f, 1.2f)},
      {Point3(0, 0, 0), Point3(2, 1, 8), Point3(2, 1, 8), Point3(2.4f, 1.4f, 8.4f)},  // z the largest side
  };
  for (const Case& c : cases) {
    Mesh box = boxMesh(c.lo, c.hi);
    IQV::Handle h = IQV::New(box, 0, true);
    IQV::InitAllParams(h, false, false, false);
    Interval valid = kForever;
    Point3 size;
    Matrix3 tm, damage, cluster;
    P::getParam<Point3>(h, IQV::ParamId::input_box_size, 0, size, valid, 0);
    P::getParam<Matrix3>(h, IQV::ParamId::input_tm, 0, tm, valid, 0);
    P::getParam<Matrix3>(h, IQV::ParamId::damage_gizmo_tm, 0, damage, valid, 0);
    P::getParam<Matrix3>(h, IQV::ParamId::clusters_gizmo_tm, 0, cluster, valid, 0);
    EXPECT_FLOAT_EQ(size.x, c.size.x);
    EXPECT_FLOAT_EQ(size.y, c.size.y);
    EXPECT_FLOAT_EQ(size.z, c.size.z);
    const Point3 centre = (c.lo + c.hi) * 0.5f;
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(tm.GetRow(3)[k], -centre[k]);
      EXPECT_FLOAT_EQ(damage.GetRow(k)[k], c.scale[k]);
      EXPECT_FLOAT_EQ(cluster.GetRow(k)[k], c.scale[k]);
      // The gizmo is not moved to the box centre; its translation stays zero even for the boxes
      // that lie off the origin.
      EXPECT_EQ(damage.GetRow(3)[k], 0.0f);
    }
  }
}

TEST(EngineInterface, EmptyInputMeshGivesNeutralDerivedDefaults) {
  Mesh empty;
  IQV::Handle h = IQV::New(empty, 0, true);
  IQV::InitAllParams(h, false, false, false);
  // Fragmenting is expected off although New was given true, because InitAllParams ran afterwards
  // with false.
  Scenario s = afterNew(false);
  s.fragmentType = 0;
  s.groups = {Group::General, Group::Fragment, Group::Damage, Group::Cluster};
  checkTable(h, s);  // box size (0,0,0), identity transform and gizmo scales
}

TEST(EngineInterface, RegistrationOrdersReachTheCallback) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  Log log;
  P::setExternalHandler(h, &Log::call, &log);
  P::enableSavingParamsChanges(h, true);
  // Turning recording on raises an event of its own, which would otherwise come before the
  // registrations.
  log.calls.clear();

  IQV::InitAllParams(h, false, false, false);
  // The groups register in the order general, fragment, damage, cluster, and the engine must
  // follow the tables id by id.
  std::vector<int> want = qvtest::kGeneralOrder;
  for (const auto* group : {&qvtest::kFragmentOrder, &qvtest::kDamageOrder, &qvtest::kClusterOrder})
    want.insert(want.end(), group->begin(), group->end());
  EXPECT_EQ(log.idsOf(Event::kRegistered), want);
  EXPECT_EQ(log.calls.size(), want.size());  // nothing but registrations
  // Some ids are registered more than once: id 1 three times and 30003 twice. The event list is
  // therefore longer than the set of distinct ids flushed below.
  const auto ones = std::count(want.begin(), want.end(), 1);
  const auto centres = std::count(want.begin(), want.end(), 30003);
  EXPECT_EQ(ones, 3);
  EXPECT_EQ(centres, 2);

  std::set<int> ids;
  P::flushLastParamsChanges(h, ids);
  EXPECT_EQ(ids.size(), qvtest::paramTable().size());  // every id of the four groups recorded

  log.calls.clear();
  IQV::SetDefaultParams(h, true, false, true);
  // The three switches register first, then the general group, then each group asked for. Damage
  // is declined here, yet its switch 20001 is still registered.
  want = {10001, 20001, 30001};
  want.insert(want.end(), qvtest::kGeneralOrder.begin(), qvtest::kGeneralOrder.end());
  want.insert(want.end(), qvtest::kFragmentOrder.begin(), qvtest::kFragmentOrder.end());
  want.insert(want.end(), qvtest::kClusterOrder.begin(), qvtest::kClusterOrder.end());
  EXPECT_EQ(log.idsOf(Event::kRegistered), want);

  log.calls.clear();
  IQV::IQVDamage::InitDamageParams(h, true);
  EXPECT_EQ(log.idsOf(Event::kRegistered), qvtest::kDamageOrder);
}

TEST(EngineInterface, InitAllParamsResetsWhatTheCallerSet) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  // The empty interval means only the stored value differs from the default before the reset.
  Interval never = kNever;
  P::setParam<int>(h, IQV::ParamId::fragment_seed, 0, 7, never, 0);
  P::setCount<Point3>(h, IQV::ParamId::voronoi_custom_points, 4);
  P::setCount<INode*>(h, IQV::ParamId::voronoi_object_obj_list, 2);
  P::setCount<Point3>(h, IQV::ParamId::brick_centres, 1);
  P::setCount<Point3>(h, IQV::ParamId::brick_sizes, 1);
  IQV::InitAllParams(h, false, false, false);
  int seed = 0, type = -1, count = -1;
  Interval valid = kForever;
  P::getParam<int>(h, IQV::ParamId::fragment_seed, 0, seed, valid, 0);
  P::getParam<int>(h, IQV::ParamId::fragment_type, 0, type, valid, 0);
  EXPECT_EQ(seed, 1);
  EXPECT_EQ(type, 0);
  // After the reset these lists have no elements at all, rather than one default element like a
  // plain parameter.
  for (int id : {10033, 10041, 10042}) {
    P::getCount<Point3>(h, id, count);
    EXPECT_EQ(count, 0) << id;
  }
  P::getCount<INode*>(h, 10034, count);
  EXPECT_EQ(count, 0);
}

TEST(EngineInterface, UnregisteredIdsThrowTheQuotedText) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  Log log;
  P::setExternalHandler(h, &Log::call, &log);
  Interval valid = kForever;
  float f = 0;
  // The damage group is not registered by New, so this id is unknown until InitDamageParams runs
  // further down.
  EXPECT_EQ(qvtest::outOfRangeText([&] { P::getParam<float>(h, IQV::ParamId::damage_by_size, 0, f, valid, 0); }),
            "invalid map<K, T> key");
  EXPECT_EQ(qvtest::outOfRangeText([&] { P::setParam<float>(h, IQV::ParamId::damage_by_size, 0, 0.5f, valid, 0); }),
            "invalid map<K, T> key");
  EXPECT_EQ(qvtest::outOfRangeText([&] { P::setCount<Matrix3>(h, 40000, 1); }), "invalid map<K, T> key");
  // Id 16 does exist, but as an int. Ids are looked up per kind, so asking for it as a Matrix3
  // fails like an unknown id.
  EXPECT_EQ(qvtest::outOfRangeText([&] { P::setValidInterval<Matrix3>(h, 16, kForever); }), "invalid map<K, T> key");
  EXPECT_TRUE(log.calls.empty());  // no event for a failed lookup
  EXPECT_EQ(valid.Start(), TIME_NegInfinity);
  EXPECT_EQ(valid.End(), TIME_PosInfinity);

  IQV::IQVDamage::InitDamageParams(h, true);
  P::getParam<float>(h, IQV::ParamId::damage_by_size, 0, f, valid, 0);
  EXPECT_FLOAT_EQ(f, 0.1f);
  int on = 0;
  P::getParam<int>(h, IQV::ParamId::damage_go, 0, on, valid, 0);
  EXPECT_EQ(on, 1);

  // The id is found now, so the failure comes from the element index instead. The parameter has
  // one element, which makes 0 the only valid index.
  EXPECT_EQ(qvtest::outOfRangeText([&] { P::getParam<float>(h, IQV::ParamId::damage_by_size, 0, f, valid, 1); }),
            "invalid vector subscript");
  EXPECT_EQ(qvtest::outOfRangeText([&] { P::getParam<float>(h, IQV::ParamId::damage_by_size, 0, f, valid, -1); }),
            "invalid vector subscript");
}

TEST(EngineInterface, CallbackEventSequences) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  // Registers every group before the handler is attached, so the steps can use ids from all of
  // them without logging those registrations.
  IQV::InitAllParams(h, false, false, false);
  Log log;
  P::setExternalHandler(h, &Log::call, &log);
  using Calls = std::vector<std::pair<int, int>>;
  struct Step {
    const char* what;
    std::function<void()> run;
    Calls want;
  };
  // These are captured by reference in the steps, so they must be declared before the table and
  // outlive the loop.
  Matrix3 m(1);
  Point3 p(1, 2, 3);
  std::set<int> ids;
  // A set with a usable interval reports the interval (2) before the value (1); with an empty
  // interval only the value is reported. Toggling recording reports 7 with the new state as the
  // id, and a flush reports 6 with id -1. Reads raise nothing while the value is valid.
  const Step steps[] = {
      {"set int with NEVER", [&] { Interval v = kNever; P::setParam<int>(h, 16, 0, 2, v, 0); }, {{16, 1}}},
      {"set int with [0,0]", [&] { Interval v(0, 0); P::setParam<int>(h, 16, 0, 2, v, 0); }, {{16, 2}, {16, 1}}},
      {"set float with FOREVER", [&] { Interval v = kForever; P::setParam<float>(h, 3, 0, 0.5f, v, 0); },
       {{3, 2}, {3, 1}}},
      {"set matrix", [&] { Interval v = kNever; P::setParam<Matrix3>(h, 4, 0, m, v, 0); }, {{4, 1}}},
      {"set point", [&] { Interval v(1, 2); P::setParam<Point3>(h, 10008, 0, p, v, 0); }, {{10008, 2}, {10008, 1}}},
      {"set texmap", [&] { Interval v = kNever; P::setParam<Texmap*>(h, 30006, 0, nullptr, v, 0); }, {{30006, 1}}},
      {"matrix interval", [&] { P::setValidInterval<Matrix3>(h, 10005, kForever); }, {{10005, 2}}},
      {"count", [&] { P::setCount<Point3>(h, 10033, 3); }, {{10033, 3}}},
      {"count of nodes", [&] { P::setCount<INode*>(h, 10034, 1); }, {{10034, 3}}},
      {"saving on", [&] { P::enableSavingParamsChanges(h, true); }, {{1, 7}}},
      {"flush", [&] { P::flushLastParamsChanges(h, ids); }, {{-1, 6}}},
      {"saving off", [&] { P::enableSavingParamsChanges(h, false); }, {{0, 7}}},
      {"register", [&] { IQV::IQVCluster::InitClusterParams(h, false); }, {}},
      {"read", [&] { int v; Interval iv = kForever; P::getParam<int>(h, 16, 0, v, iv, 0); }, {}},
      {"matrix interval read", [&] { Interval iv = kForever; P::getValidInterval<Matrix3>(h, 10005, iv); }, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    log.calls.clear();
    s.run();
    // This step's expected list is left empty in the table because the sequence is taken from
    // kClusterOrder. The size check rules out any event besides registrations.
    if (std::string(s.what) == "register") {
      EXPECT_EQ(log.idsOf(Event::kRegistered), qvtest::kClusterOrder);
      EXPECT_EQ(log.calls.size(), qvtest::kClusterOrder.size());
    } else {
      EXPECT_EQ(log.calls, s.want);
    }
  }
}

TEST(EngineInterface, RecordingOfChangedIds) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  P::enableSavingParamsChanges(h, true);
  Interval v(0, 10);
  P::setParam<int>(h, 16, 0, 3, v, 0);
  // The second set of the same id must not add a second entry, and changes to a count or an
  // interval are recorded just like changes to a value.
  P::setParam<int>(h, 16, 0, 4, v, 0);
  P::setCount<Point3>(h, 10033, 2);
  P::setValidInterval<Matrix3>(h, 10003, kForever);
  // Filled beforehand to show that a flush replaces the caller's set instead of adding to it.
  std::set<int> ids = {99, 100};
  P::flushLastParamsChanges(h, ids);
  EXPECT_EQ(ids, (std::set<int>{16, 10003, 10033}));
  // The first flush emptied the record, so a second one returns nothing.
  P::flushLastParamsChanges(h, ids);
  EXPECT_TRUE(ids.empty());
  P::enableSavingParamsChanges(h, false);
  P::setParam<int>(h, 16, 0, 5, v, 0);
  P::flushLastParamsChanges(h, ids);
  EXPECT_TRUE(ids.empty());
}

TEST(EngineInterface, HandlerPullAndItsAnswers) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  // The value is valid for [0, 100] only, so each read at time 200 below finds it lapsed until the
  // handler supplies a new interval.
  Interval v(0, 100);
  P::setParam<int>(h, IQV::ParamId::fragment_seed, 0, 3, v, 0);

  // No callback: the lapsed read throws with the id and the quoted message.
  int seed = -1;
  Interval valid = kForever;
  try {
    P::getParam<int>(h, 10006, 200, seed, valid, 0);
    FAIL() << "no exception";
  } catch (const InvalidParamException& e) {
    EXPECT_EQ(e.paramId, 10006);
    EXPECT_STREQ(e.what(),
                 "There is no valid value for the requested time. Use setValue/setValidInterval to update the "
                 "parameter value and/or its valid interval.");
    EXPECT_EQ(e.wideMessage.size(), e.message.size());
  }
  // The failed read must leave the caller's variable untouched.
  EXPECT_EQ(seed, -1);

  // A callback answering false: the same failure, caught as the common base.
  Log log;
  P::setExternalHandler(h, &Log::call, &log);
  EXPECT_THROW(P::getParam<int>(h, 10006, 200, seed, valid, 0), QuarvexException);
  EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{10006, Event::kValueRequested}}));

  // Answering true without a value: the stored one, valid narrowed to the parameter's.
  log.answer = true;
  // Answering true is enough to stop the exception. The interval returned is still [0, 100], which
  // does not contain the requested time 200, so a caller has to check it.
  P::getParam<int>(h, 10006, 200, seed, valid, 0);
  EXPECT_EQ(seed, 3);
  EXPECT_EQ(valid.Start(), 0);
  EXPECT_EQ(valid.End(), 100);

  // Answering by setting the value through the export, as the Shatter modifier does.
  IQV::Handle* engine = &h;
  // The handler calls back into the engine during the read. This does not recurse, because
  // setParam raises only set events and Log::call runs onRequest for value requests alone.
  log.onRequest = [engine](int id) {
    Interval iv(150, 250);
    P::setParam<int>(*engine, id, 0, 42, iv, 0);
  };
  // Widened again, since the previous read narrowed it to [0, 100], and the overlap of that with
  // [150, 250] would be empty.
  valid = kForever;
  P::getParam<int>(h, 10006, 200, seed, valid, 0);
  EXPECT_EQ(seed, 42);
  EXPECT_EQ(valid.Start(), 150);
  EXPECT_EQ(valid.End(), 250);

  // A NEVER caller interval stays NEVER and never contains a time.
  Interval never = kNever;
  P::getParam<int>(h, 10006, 200, seed, never, 0);
  EXPECT_EQ(never.Start(), TIME_NegInfinity);
  EXPECT_EQ(never.End(), TIME_NegInfinity);

  // A parameter whose interval is NEVER lapses even at TIME_NegInfinity.
  log.answer = false;
  log.onRequest = nullptr;
  P::setValidInterval<Matrix3>(h, IQV::ParamId::lattice_gizmo_tm, kNever);
  log.calls.clear();
  Matrix3 m;
  valid = kForever;
  // The requested time equals both ends of the empty interval, so a plain start <= t <= end test
  // would accept it. The engine has to treat this interval as containing nothing.
  EXPECT_THROW(P::getParam<Matrix3>(h, 10003, TIME_NegInfinity, m, valid, 0), InvalidParamException);
  EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{10003, Event::kValueRequested}}));
}

TEST(EngineInterface, IntervalsNarrowOnRead) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  struct Case {
    Interval param, caller;
    TimeValue t, start, end;
  };
  // Each time lies inside the parameter's own interval, so no read needs a handler. [50, 200] and
  // [0, 100] overlap in [50, 100]. [150, 200] and [0, 100] do not meet, so the caller's interval
  // becomes empty, yet the value is still delivered.
  const Case cases[] = {
      {Interval(50, 200), Interval(0, 100), 60, 50, 100},
      {Interval(150, 200), Interval(0, 100), 160, TIME_NegInfinity, TIME_NegInfinity},
      {kForever, Interval(-10, 10), 0, -10, 10},
      {kForever, kNever, 0, TIME_NegInfinity, TIME_NegInfinity},
  };
  for (const Case& c : cases) {
    Interval set = c.param;
    P::setParam<float>(h, IQV::ParamId::relative_error, 0, 0.25f, set, 0);
    Interval valid = c.caller;
    float f = 0;
    P::getParam<float>(h, 3, c.t, f, valid, 0);
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_EQ(valid.Start(), c.start);
    EXPECT_EQ(valid.End(), c.end);
  }
  // getValidInterval narrows the same way, without the callback.
  P::setValidInterval<Matrix3>(h, IQV::ParamId::input_tm, Interval(50, 200));
  Interval valid(0, 100);
  P::getValidInterval<Matrix3>(h, IQV::ParamId::input_tm, valid);
  EXPECT_EQ(valid.Start(), 50);
  EXPECT_EQ(valid.End(), 100);
}

TEST(EngineInterface, ValuesRoundTripPerKind) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  IQV::InitAllParams(h, false, false, false);
  // Setting with this leaves the default all-time intervals in place, so the later reads at time 0
  // find valid values.
  Interval never = kNever;

  Matrix3 m = scaleMatrix(2, 3, 4);
  // A non-zero translation, so losing the fourth row in storage would show up.
  m.SetRow(3, Point3(5, 6, 7));
  P::setParam<Matrix3>(h, IQV::ParamId::center_gizmo_tm, 0, m, never, 0);
  Matrix3 back;
  Interval valid = kForever;
  P::getParam<Matrix3>(h, 30003, 0, back, valid, 0);
  EXPECT_TRUE(sameMatrix(back, m));

  P::setCount<Matrix3>(h, 30003, 3);  // keeps the first, adds zero matrices
  P::getParam<Matrix3>(h, 30003, 0, back, valid, 0);
  EXPECT_TRUE(sameMatrix(back, m));
  P::getParam<Matrix3>(h, 30003, 0, back, valid, 2);
  EXPECT_TRUE(sameMatrix(back, scaleMatrix(0, 0, 0)));

  P::setCount<Point3>(h, 10033, 3);
  const Point3 pts[] = {Point3(1, 0, 0), Point3(0, 2, 0), Point3(0, 0, 3)};
  // The last argument is the element index. setCount must have made room first, since setParam
  // does not grow the list.
  for (int i = 0; i < 3; ++i) P::setParam<Point3>(h, 10033, 0, pts[i], never, i);
  int count = 0;
  P::getCount<Point3>(h, 10033, count);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    Point3 p;
    P::getParam<Point3>(h, 10033, 0, p, valid, i);
    EXPECT_EQ(p.x, pts[i].x);
    EXPECT_EQ(p.y, pts[i].y);
    EXPECT_EQ(p.z, pts[i].z);
  }
  Point3 p;
  // With three elements, index 3 is the first one past the end.
  EXPECT_THROW(P::setParam<Point3>(h, 10033, 0, p, never, 3), std::out_of_range);

  Texmap* fake = reinterpret_cast<Texmap*>(0x1000);  // held as a plain pointer, never used
  P::setParam<Texmap*>(h, 30006, 0, fake, never, 0);
  Texmap* map = nullptr;
  P::getParam<Texmap*>(h, 30006, 0, map, valid, 0);
  EXPECT_EQ(map, fake);

  // A null node is stored as an empty holder and read back as null.
  P::setCount<INode*>(h, 10034, 1);
  // Starts as a non-null address that is never dereferenced, so reading null back proves that the
  // getter wrote it.
  INode* node = reinterpret_cast<INode*>(0x10);
  P::setParam<INode*>(h, 10034, 0, nullptr, never, 0);
  P::getParam<INode*>(h, 10034, 0, node, valid, 0);
  EXPECT_EQ(node, nullptr);

  // A scene node is stored and handed back as the same pointer.
  INode* sceneNode = GetCOREInterface()->CreateObjectNode(new TriObject);
  P::setParam<INode*>(h, 10034, 0, sceneNode, never, 0);
  P::getParam<INode*>(h, 10034, 0, node, valid, 0);
  EXPECT_EQ(node, sceneNode);
}

TEST(EngineInterface, ExternalFuncOffAndBackKeepsTheUserPointer) {
  Mesh box = boxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
  IQV::Handle h = IQV::New(box, 0, true);
  Log log;
  P::setExternalHandler(h, &Log::call, &log);
  // Only the function is removed. The user pointer given to setExternalHandler stays stored, and
  // Log::call depends on it once the function is put back, because setExternalFunc takes no
  // pointer.
  P::setExternalFunc(h, nullptr);
  Interval v = kForever;
  P::setParam<int>(h, 16, 0, 2, v, 0);
  EXPECT_TRUE(log.calls.empty());
  P::setExternalFunc(h, &Log::call);
  P::setParam<int>(h, 16, 0, 3, v, 0);
  EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{16, 2}, {16, 1}}));
}

TEST(EngineInterface, EmptyHandleIsRejectedWithAClearError) {
  // Built by hand, because New hands out a handle that holds an engine.
  IQV::Handle none(nullptr, &IQV::Delete);
  int count = 0;
  Interval valid = kForever;
  int v = 0;
  EXPECT_THROW(IQV::Clone(none), std::invalid_argument);
  EXPECT_THROW(IQV::InitAllParams(none, true, true, true), std::invalid_argument);
  // Id 16 is a valid id on a real engine, and std::invalid_argument differs from the
  // std::out_of_range of a failed lookup, so callers can tell an empty handle from an unknown id.
  EXPECT_THROW(P::getCount<int>(none, 16, count), std::invalid_argument);
  EXPECT_THROW(P::getParam<int>(none, 16, 0, v, valid, 0), std::invalid_argument);
  EXPECT_THROW(P::enableSavingParamsChanges(none, true), std::invalid_argument);
}
