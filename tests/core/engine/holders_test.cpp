// The stored forms of Texmap* and INode* parameter values.
#include <gtest/gtest.h>

#include "engine/node_holder.h"
#include "engine/texmap_holder.h"
#include "host/texmap.h"

using namespace Quarvex::Shatter;

namespace {

// A map that can be used only within a time range.
class RangeMap : public Texmap {
 public:
  RangeMap(TimeValue from, TimeValue to) : from_(from), to_(to) {}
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
  const TexmapHolder copy(h);
  EXPECT_EQ(copy.get(), &map);
  EXPECT_TRUE(copy == h);
  EXPECT_TRUE(copy.isSet());
  EXPECT_TRUE(copy.isUsable(50));
  EXPECT_FALSE(copy.isUsable(101));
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

// Classification by the node's object and the point sources are tested with
// the lattice (tests/core/lattice/node_sources_test.cpp).
