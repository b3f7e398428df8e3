// The stored forms of Texmap* and INode* parameter values.
#include <gtest/gtest.h>

#include "engine/node_holder.h"
#include "lattice/texmap_holder.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/texmap.h"
#include "host/triobj.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// A map that can be used only within a time range.
class RangeMap : public Texmap {
 public:
  RangeMap(TimeValue from, TimeValue to) : from_(from), to_(to) {}
  // Counts the call, then answers 1 with both ends of the range included, so a map over 0..100
  // says yes at 100 and no at 101.
  int LoadMapFiles(TimeValue t) override {
    ++asked;
    return t >= from_ && t <= to_ ? 1 : 0;
  }
  int asked = 0;

 private:
  TimeValue from_, to_;
};

}  // namespace

TEST(TexmapHolder, HoldsThePlainPointerAndAsksTheMapWhetherItIsUsable) {
  RangeMap map(0, 100);
  TexmapHolder empty;
  EXPECT_FALSE(empty.isSet());
  EXPECT_FALSE(empty.isUsable(50));

  TexmapHolder h;
  h.assign(&map);
  // The copy takes over the pointer alone and equality goes by it, so clearing h further down
  // leaves the copy with its map and makes the two unequal.
  const TexmapHolder copy(h);
  EXPECT_EQ(copy.get(), &map);
  EXPECT_TRUE(copy == h);
  EXPECT_TRUE(copy.isSet());
  EXPECT_TRUE(copy.isUsable(50));
  EXPECT_FALSE(copy.isUsable(101));
  // One question per isUsable call: copying, isSet and the comparison ask nothing, and no answer
  // is kept from one time to the next.
  EXPECT_EQ(map.asked, 2);
  h.assign(nullptr);
  EXPECT_FALSE(h.isSet());
  EXPECT_FALSE(h == copy);
}

TEST(NodeHolder, EmptyHolderIsKindNoneAndGivesTheIdentity) {
  const NodeHolder h;
  EXPECT_EQ(h.kind, NodeHolder::kNone);
  EXPECT_EQ(h.node, nullptr);
  EXPECT_FALSE(h.isSet());
  EXPECT_TRUE(h.getTransform(0).isIdentity());
  const NodeHolder fromNull(nullptr);
  EXPECT_EQ(fromNull.kind, NodeHolder::kNone);
  EXPECT_FALSE(fromNull.isSet());
}

namespace {

// Objects of each kind the classification tells apart. Each records the time
// it was evaluated at.
template <class Base>
class Probe : public Base {
 public:
  // Notes the time and hands on to Base, so the holder sees the object behave as it would without
  // the probe.
  ObjectState Eval(TimeValue t) override {
    evaluatedAt = t;
    return Base::Eval(t);
  }
  TimeValue evaluatedAt = -1;
};

class ParticleProbe : public Probe<GeomObject> {
 public:
  BOOL IsParticleSystem() override { return TRUE; }
};

class ShapeProbe : public Probe<ShapeObject> {};
class MeshProbe : public Probe<TriObject> {};
class PlainProbe : public Probe<GeomObject> {};  // converts to nothing

}  // namespace

TEST(NodeHolder, ClassifiesANodeByItsObjectAtTheCurrentTime) {
  Interface* ip = GetCOREInterface();
  // 320 differs from the probes' initial -1 and from time 0, so an object left unevaluated, or
  // evaluated at a fixed 0, fails the check below.
  ip->SetTime(320);
  auto* shape = new ShapeProbe;
  auto* particles = new ParticleProbe;
  auto* mesh = new MeshProbe;
  auto* plain = new PlainProbe;
  struct Case {
    const char* what;
    Object* obj;
    // Each probe derives from its own instantiation of Probe, with no common base that carries the
    // field, so the table points at the field itself.
    TimeValue* evaluatedAt;
    int kind;
  } cases[] = {
      {"shape", shape, &shape->evaluatedAt, NodeHolder::kShape},
      {"particle system", particles, &particles->evaluatedAt, NodeHolder::kParticles},
      {"triangle mesh", mesh, &mesh->evaluatedAt, NodeHolder::kMesh},
      {"nothing convertible", plain, &plain->evaluatedAt, NodeHolder::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INode* node = ip->CreateObjectNode(c.obj);
    const NodeHolder h(node);
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_EQ(h.node, node);
    // The plain object's holder keeps its node yet counts as unset: isSet follows the kind, not
    // the pointer.
    EXPECT_EQ(h.isSet(), c.kind != NodeHolder::kNone);
    EXPECT_EQ(*c.evaluatedAt, 320);  // the host's time, not a pass time
  }
  // The interface is shared by the whole process, so the time goes back to 0 for the tests that
  // follow.
  ip->SetTime(0);
}

TEST(NodeHolder, TransformIsTheNodesObjectTransform) {
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(new TriObject);
  Matrix3 tm(1);
  tm.SetRow(3, Point3(1.0f, 2.0f, 3.0f));
  node->SetNodeTM(0, tm);
  node->SetObjOffsetPos(Point3(0.0f, 0.0f, 5.0f));
  const NodeHolder h(node);
  ASSERT_TRUE(h.isSet());
  const QVMatrix4 m = h.getTransform(0);
  // Row 3 carries the translation: the node's (1, 2, 3) plus the object offset of 5 in z, hence 3
  // + 5 = 8.
  EXPECT_FLOAT_EQ(m(3, 0), 1.0f);
  EXPECT_FLOAT_EQ(m(3, 1), 2.0f);
  EXPECT_FLOAT_EQ(m(3, 2), 8.0f);
  EXPECT_FLOAT_EQ(m(3, 3), 1.0f);
  EXPECT_FLOAT_EQ(m(0, 3), 0.0f);
  EXPECT_TRUE(m.toMatrix3() == node->GetObjectTM(0));
}
