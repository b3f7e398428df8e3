// Utils.getVectorArray: the argument errors in their order, and the field
// the particles give at the nodes, serial and parallel alike.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "host/mxs_error.h"
#include "interfaces/vector_array.h"
#include "script_utils_scene.h"

namespace {

using Kzt::Max::ComputeVectorArray;
using Kzt::Max::VectorLoop;

// Adds nothing to the fixture; it only gives these tests their own suite name.
class VectorArray : public mxstest::ScriptUtilsScene {};

Value* P(float x, float y, float z) { return new Point3Value(Point3(x, y, z)); }
Array* A(std::vector<Value*> items) {
  auto* a = new Array;
  for (Value* v : items) a->append(v);
  return a;
}

// The defaults of 1 suit the tests of bad arguments, where distance and multiplier do not matter.
Value* Call(Value* positions, Value* velocities, Value* nodes, float dist = 1.0f, float mult = 1.0f) {
  return mxstest::CallUtils(L"getVectorArray", {positions, velocities, nodes, new Float(dist), new Float(mult)});
}

std::vector<Point3> Points(const Value* v) {
  std::vector<Point3> out;
  // The cast is unchecked, so pass only a value that is an Array.
  for (const Value* item : static_cast<const Array*>(v)->data) out.push_back(item->to_point3());
  return out;
}

// Each case carries faults that a later check would also report, which is how the order is tested.
// In the first, all three arguments are the integer 3, yet only the positions are named. The order
// is: the three array types, the sizes, then the items of positions, velocities and nodes. The
// last case uses two empty arrays, which are equal in size and hold no bad item, to reach the node
// check.
TEST_F(VectorArray, EachBadArgumentGetsItsTextAndTheFirstFailureWins) {
  Value* n = new Integer(3);
  struct Case {
    const char* what;
    Value *positions, *velocities, *nodes;
    std::wstring text;
  };
  const Case cases[] = {
      {"positions not an array", n, n, n, L"Type error: Expected Array for posPtrArray, got: 3"},
      {"velocities not an array", A({}), n, n, L"Type error: Expected Array for spdPrtArr, got: 3"},
      {"nodes not an array", A({}), A({}), n, L"Type error: Expected Array for posNodArr, got: 3"},
      {"sizes differ", A({P(0, 0, 0)}), A({}), A({n}),
       L"Runtime error: posPrtArr and spdPrtArr should be the same size"},
      {"a position not a point", A({P(0, 0, 0), n}), A({P(0, 0, 0), new Float(1.5f)}), A({n}),
       L"Type error: posPrtArr should only contain point3 values, got: 3"},
      {"a velocity not a point", A({P(0, 0, 0), P(0, 0, 0)}), A({new Float(1.5f), n}), A({n}),
       L"Type error: spdPrtArr should only contain point3 values, got: 1.5"},
      {"a node position not a point", A({}), A({}), A({P(0, 0, 0), new String(L"x")}),
       L"Type error: posNodArr should only contain point3 values, got: \"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Call(c.positions, c.velocities, c.nodes);
      // Reached only when the call returns normally. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error";
    } catch (const MAXScriptException& e) {
      // The whole text is compared, so the argument names must match as each message spells them.
      EXPECT_EQ(e.Text(), c.text);
    }
  }
}

TEST_F(VectorArray, NoNodesGiveAnEmptyArray) {
  // One valid particle is passed, so the empty result comes from the node list alone.
  Value* v = Call(A({P(0, 0, 0)}), A({P(1, 0, 0)}), A({}));
  ASSERT_TRUE(is_array(v));
  EXPECT_EQ(static_cast<Array*>(v)->size(), 0);
}

TEST_F(VectorArray, TheFieldWeighsByDistanceAndAveragesOnlyOverMoreThanTwoParticles) {
  // Particles at distances 0, 0.5 and 1 along x and 0.25 along y from a
  // node at the origin.
  const std::vector<Point3> at = {Point3(0, 0, 0), Point3(0.5f, 0.0f, 0.0f), Point3(1, 0, 0), Point3(0.0f, 0.25f, 0.0f)};
  const std::vector<Point3> vel = {Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0), Point3(0, 4, 0)};
  const std::vector<Point3> origin = {Point3(0, 0, 0)};
  struct Case {
    const char* what;
    size_t particles;
    float dist, mult;
    Point3 expected;
  };
  // With three particles, two are in reach of the node: the one on it, which weighs 0, and the one
  // at 0.5, which gives 0.5 * 2 = 1 along x. A multiplier of 3 makes that 3. A negative multiplier
  // counts by its size, so -2 gives +2, and it asks for the mean, which needs more than two
  // particles in reach. The fourth particle is the third in reach: the sum (1, 1, 0) is then
  // divided by 3.
  const Case cases[] = {
      // At the node a particle adds nothing; the one at exactly dist does
      // not count; 0.5 away weighs 0.5.
      {"weights grow with distance", 3, 1.0f, 1.0f, Point3(1, 0, 0)},
      {"mult scales", 3, 1.0f, 3.0f, Point3(3, 0, 0)},
      {"negative mult with two in reach: no mean", 3, 1.0f, -2.0f, Point3(2, 0, 0)},
      // 0.5 * 2 + 0.25 * 4 over three particles in reach.
      {"negative mult with three in reach: the mean", 4, 1.0f, -1.0f, Point3(1.0f / 3.0f, 1.0f / 3.0f, 0.0f)},
      {"mult 0", 4, 1.0f, 0.0f, Point3(0, 0, 0)},
      {"dist 0", 4, 0.0f, 1.0f, Point3(0, 0, 0)},
      {"dist below 0", 4, -1.0f, 1.0f, Point3(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Point3> got = ComputeVectorArray(std::span(at).first(c.particles),
                                                       std::span(vel).first(c.particles), origin, c.dist, c.mult);
    // Stops here on a wrong size, because the next line reads the first element.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LT(Length(got[0] - c.expected), 1e-6f) << got[0].x << " " << got[0].y << " " << got[0].z;
  }
  // And through the script call, as an array of points in node order.
  const std::vector<Point3> viaScript = Points(
      Call(A({P(0, 0, 0), P(0.5f, 0, 0), P(1, 0, 0)}), A({P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)}),
           A({P(0, 0, 0), P(10, 0, 0)}), 1.0f, 1.0f));
  ASSERT_EQ(viaScript.size(), 2u);
  EXPECT_LT(Length(viaScript[0] - Point3(1, 0, 0)), 1e-6f);
  // The second node is at least 9 units from each particle with a reach of 1, so nothing is added
  // and the zero can be compared exactly.
  EXPECT_EQ(viaScript[1], Point3(0, 0, 0));
}

TEST_F(VectorArray, SerialAndParallelRunsAgree) {
  // A fixed seed gives the same points on each run, so a mismatch can be repeated.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  // The points fill a cube of side 20. With a reach of 4, a node well inside has about 2000 * 268
  // / 8000 = 67 particles near it, enough for the mean to apply.
  std::vector<Point3> at(2000), vel(2000), nodes(3000);
  for (auto* list : {&at, &vel, &nodes})
    for (Point3& p : *list) p = Point3(u(rng), u(rng), u(rng));
  // The positive multiplier compares the plain sums, the negative one the means.
  for (float mult : {1.5f, -1.5f}) {
    const auto serial = ComputeVectorArray(at, vel, nodes, 4.0f, mult, VectorLoop::Serial);
    const auto parallel = ComputeVectorArray(at, vel, nodes, 4.0f, mult, VectorLoop::Parallel);
    ASSERT_EQ(serial.size(), parallel.size());
    // The floats must be identical, not just close. Float addition depends on its order, so a
    // parallel loop that split one node's sum between threads could fail here; sharing out whole
    // nodes keeps each sum in the same order.
    for (size_t i = 0; i < serial.size(); ++i) ASSERT_EQ(serial[i], parallel[i]) << i;
  }
}

}  // namespace
