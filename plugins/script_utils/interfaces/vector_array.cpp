// Utils.getVectorArray: the argument checks, the loop over the nodes and
// the result array.
#include "interfaces/vector_array.h"

#include <cmath>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "host/mxs_error.h"
#include "host/mxs_value.h"
#include "interfaces/mxs_interfaces.h"

namespace Kzt::Max {

namespace {

// The weight d / dist grows with distance: a particle on the node adds nothing, and with dist 10
// one at distance 5 adds half its velocity. With dist zero or negative the test d < dist never
// holds, so the division is not reached.
Point3 NodeVector(std::span<const Point3> positions, std::span<const Point3> velocities, const Point3& node,
                  float dist, float mult) {
  Point3 sum(0.0f, 0.0f, 0.0f);
  int count = 0;
  for (std::size_t j = 0; j < positions.size(); ++j) {
    const float d = Length(positions[j] - node);
    if (d < dist) {
      sum += velocities[j] * (d / dist);
      ++count;
    }
  }
  // Example: three velocities sum to (6,0,0) and mult is -2, so the mean (2,0,0) gives (4,0,0).
  // With two particles the sum is kept and would give (12,0,0).
  if (mult < 0.0f && count > 2) sum = sum / static_cast<float>(count);
  return sum * std::fabs(mult);
}

// Stands in undefined for a null pointer, so that the error always has a value to show.
const Value* Shown(const Value* v) { return v ? v : &undefined; }

}  // namespace

std::vector<Point3> ComputeVectorArray(std::span<const Point3> positions, std::span<const Point3> velocities,
                                       std::span<const Point3> nodes, float dist, float mult, VectorLoop loop) {
  // Sized in full up front, so that parallel tasks write separate elements without a lock or a
  // reallocation.
  std::vector<Point3> out(nodes.size(), Point3(0.0f, 0.0f, 0.0f));
  if (nodes.empty()) return out;
  // Cuts both spans to the shorter one, which keeps velocities[j] in bounds for callers that pass
  // unequal sizes.
  const std::size_t particles = std::min(positions.size(), velocities.size());
  positions = positions.first(particles);
  velocities = velocities.first(particles);
  auto body = [&](const tbb::blocked_range<int>& range) {
    for (int i = range.begin(); i < range.end(); ++i) {
      const auto k = static_cast<std::size_t>(i);
      out[k] = NodeVector(positions, velocities, nodes[k], dist, mult);
    }
  };
  const tbb::blocked_range<int> all(0, static_cast<int>(nodes.size()), 1);
  // Runs the same body over the whole range on the calling thread, so the two modes share one
  // computation.
  if (loop == VectorLoop::Serial) {
    body(all);
    return out;
  }
  tbb::task_group_context context;
  tbb::parallel_for(all, body, tbb::auto_partitioner(), context);
  return out;
}

Value* QVMxs_Utils::getVectorArray(Value* partPositions, Value* partVelocities, Value* nodePositions, float dist,
                                   float mult) {
  // The texts name the arrays as the scripts that use them always have.
  if (!is_array(partPositions)) throw TypeError(L"Expected Array for posPtrArray", Shown(partPositions));
  if (!is_array(partVelocities)) throw TypeError(L"Expected Array for spdPrtArr", Shown(partVelocities));
  if (!is_array(nodePositions)) throw TypeError(L"Expected Array for posNodArr", Shown(nodePositions));
  // The casts are unchecked and rely on the is_array tests above.
  const auto& positions = static_cast<const Array&>(*partPositions);
  const auto& velocities = static_cast<const Array&>(*partVelocities);
  const auto& nodes = static_cast<const Array&>(*nodePositions);
  if (positions.size() != velocities.size())
    throw RuntimeError(L"posPrtArr and spdPrtArr should be the same size");

  // The script values are copied into plain vectors first, so the worker threads never touch a
  // Value.
  std::vector<Point3> p, v, n;
  p.reserve(static_cast<std::size_t>(positions.size()));
  v.reserve(static_cast<std::size_t>(velocities.size()));
  n.reserve(static_cast<std::size_t>(nodes.size()));
  for (int i = 0; i < positions.size(); ++i) {
    // Position and velocity are checked pair by pair: the lowest bad index is reported, and its
    // position before its velocity.
    if (!is_point3(positions[i])) throw TypeError(L"posPrtArr should only contain point3 values", Shown(positions[i]));
    if (!is_point3(velocities[i]))
      throw TypeError(L"spdPrtArr should only contain point3 values", Shown(velocities[i]));
    p.push_back(positions[i]->to_point3());
    v.push_back(velocities[i]->to_point3());
  }
  for (int i = 0; i < nodes.size(); ++i) {
    if (!is_point3(nodes[i])) throw TypeError(L"posNodArr should only contain point3 values", Shown(nodes[i]));
    n.push_back(nodes[i]->to_point3());
  }

  const std::vector<Point3> field = ComputeVectorArray(p, v, n, dist, mult);
  auto* result = new Array(nodes.size());
  // Appending in node order keeps entry i of the result matched to entry i of nodePositions.
  for (const Point3& f : field) result->append(new Point3Value(f));
  return result;
}

}  // namespace Kzt::Max
