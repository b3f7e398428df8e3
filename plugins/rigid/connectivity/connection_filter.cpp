// The thinning of connections: filters at the rebuild and the collapse
// whenever a setting changes, by summed area, by size and by a random share.
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>

#include "connectivity/connectivity.h"

namespace Quarvex {

namespace {

glm::vec3 OriginOrZero(const QV_BT_Body* body) {
  if (!body) return glm::vec3(0.0f);
  const btVector3& o = body->getWorldTransform().getOrigin();
  return {o.x(), o.y(), o.z()};
}

// Converting an out-of-range or NaN double to int is undefined, so those cases are settled first.
// Other values lose their fraction.
int SaturatedInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// A leading sign and the digits up to the first other character, as stoi
// reads them, saturated instead of throwing.
int LeadingInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long digit string from overflowing the accumulator. The limit is one
    // above INT_MAX so that INT_MIN can still be read exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  return SaturatedInt(static_cast<double>(negative ? -value : value));
}

// An index in 0..n-1 the way the runtime's uniform distribution takes it
// from a 32-bit generator: no draw for n = 1, the top of the range rejected.
std::uint32_t UniformIndex(std::mt19937& generator, std::uint32_t n) {
  if (n <= 1) return 0;
  const std::uint32_t top = 0xffffffffu;
  std::uint32_t r = static_cast<std::uint32_t>(generator());
  // Redraws the incomplete last block so that each index is equally likely. For n = 3 only r =
  // 4294967295 is rejected; for a power of two the blocks fit and nothing is.
  if (top % n != n - 1)
    while (r / n >= top / n) r = static_cast<std::uint32_t>(generator());
  return r % n;
}

std::uint32_t ClockSeed() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return static_cast<std::uint32_t>(std::llabs(static_cast<long long>(ms)));
}

}  // namespace

// Erases the selected links, except that without activatable a link between two unyielding members
// is held.
void QV_BT_Cluster::removeConnections(const std::set<QV_BT_BodyPair>& keys, bool activatable) {
  if (keys.empty()) return;
  for (auto it = links.begin(); it != links.end();) {
    const bool selected = keys.count(it->first) != 0;
    const bool held = !activatable && isUnyielding(it->second.first) && isUnyielding(it->second.second);
    if (selected && !held)
      it = links.erase(it);
    else
      ++it;
  }
}

// Merges the links of the clusters into one map and adds each link's area to both of its bodies,
// so the area limits concern a body's total contact and not single links.
QV_BT_GatheredConnections gatherConnections(const std::vector<QV_BT_Cluster*>& clusters,
                                            bool includeClustersWithBody) {
  QV_BT_GatheredConnections result;
  for (const QV_BT_Cluster* cluster : clusters) {
    if (cluster->body && !includeClustersWithBody) continue;
    for (const auto& [key, link] : cluster->links) {
      result.links.emplace(key, link);
      result.minDistance = std::min(result.minDistance, link.distance);
      result.maxDistance = std::max(result.maxDistance, link.distance);
      result.summedArea[link.first] += link.area;
      result.summedArea[link.second] += link.area;
    }
    for (const auto& entry : result.summedArea) {
      result.minArea = std::min(result.minArea, entry.second);
      result.maxArea = std::max(result.maxArea, entry.second);
    }
  }
  return result;
}

// A repeatable factor around 1 for one seed and index: a fresh generator is seeded with their sum,
// which wraps as unsigned.
float variationFactor(int seed, int index, float variation) {
  std::mt19937 generator(static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(index));
  // Draws from 2146410 * 2001 = 4294966410 upwards are repeated, which makes the 2001 steps
  // equally likely.
  std::uint32_t r = static_cast<std::uint32_t>(generator());
  while (r / 2001u >= 2146410u) r = static_cast<std::uint32_t>(generator());
  const int u = static_cast<int>(r % 2001u);
  // With variation 20, u = 0 gives 0.8, u = 1000 gives 1 and u = 2000 gives 1.2.
  return (static_cast<float>(u - 1000) * (variation * 0.01f) + 1000.0f) * 0.001f;
}

// Derives a number from the link's place: the coordinates of both origins are summed, printed with
// the stream's default six digits and read without the point. A sum of 12.5 gives 125, and 1.5e+07
// gives 15, as reading stops at the e. Swapping the two bodies changes nothing.
int connectionIndex(const QV_BT_Link& link) {
  const glm::vec3 a = OriginOrZero(link.first), b = OriginOrZero(link.second);
  const float x = (a.x + b.x) + (a.y + b.y) + (a.z + b.z);
  std::ostringstream printed;
  printed << static_cast<double>(x);
  std::string text = printed.str();
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return SaturatedInt(static_cast<double>(x));
  text.erase(point, 1);
  return LeadingInteger(text);
}

// Returns the keys to remove and leaves the links alone. The random share, the size test and the
// area test each add to one set, and the latter two judge all links, including those already
// chosen.
std::set<QV_BT_BodyPair> QV_BT_Connectivity::selectBrokenConnections(const std::vector<QV_BT_Cluster*>& active,
                                                                     float area, float size, int percent, int seed,
                                                                     float variation) {
  const QV_BT_GatheredConnections all = gatherConnections(active, true);
  // The totals are taken once, while the count is still negative, so later percentages refer to
  // that first count.
  if (totalConnections < 0) {
    totalConnections = static_cast<int>(all.links.size());
    minDistance = all.minDistance;
    maxDistance = all.maxDistance;
    minContactArea = all.minArea;
    maxContactArea = all.maxArea;
  }
  const float total = static_cast<float>(totalConnections);
  // With 200 links at first and 30 percent, 140 are to stay.
  const long long keep = static_cast<long long>(total - static_cast<float>(percent) * total * 0.01f);

  std::map<QV_BT_Body*, QV_BT_Cluster*, QV_BT_BodyOrder> bodyCluster;
  for (QV_BT_Cluster* cluster : active)
    for (QV_BT_Body* member : cluster->members) bodyCluster[member] = cluster;

  // Seed 0 takes the clock and so varies between calls; the body draws and the variation factors
  // share the resulting seed.
  const std::uint32_t drawSeed = seed == 0 ? ClockSeed() : static_cast<std::uint32_t>(seed);
  const int factorSeed = static_cast<int>(drawSeed);
  std::mt19937 generator(drawSeed);

  std::set<QV_BT_BodyPair> removed;
  // Each draw takes all links of one body, so the count can end below keep. It also ends when no
  // bodies are left.
  while (static_cast<long long>(all.links.size()) - static_cast<long long>(removed.size()) > keep &&
         !bodyCluster.empty()) {
    const std::uint32_t k = UniformIndex(generator, static_cast<std::uint32_t>(bodyCluster.size()));
    auto chosen = std::next(bodyCluster.begin(), static_cast<long>(k));
    for (const auto& [key, link] : chosen->second->links)
      if (link.first == chosen->first || link.second == chosen->first) removed.insert(key);
    // A drawn body leaves the pool, so each round picks a new one and the loop must end.
    bodyCluster.erase(chosen);
  }

  // Removes short links: with size 10 and a factor of 1.2, one of distance 11 goes.
  if (size > 0.0f)
    for (const auto& [key, link] : all.links)
      if (variationFactor(factorSeed, connectionIndex(link), variation) * size > link.distance) removed.insert(key);

  if (area > 0.0f) {
    for (const auto& [key, link] : all.links) {
      const float f = variationFactor(factorSeed, connectionIndex(link), variation) * area;
      // One end with too little total area is enough. The lookups cannot miss, as gathering a link
      // enters both its bodies.
      if (f > all.summedArea.at(link.first) || f > all.summedArea.at(link.second)) removed.insert(key);
    }
  }
  return removed;
}

}  // namespace Quarvex
