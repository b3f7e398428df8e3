/*
 * Sorts points into groups to be welded: index lists of two or more members, each in ascending
 * order. A grid of cells yields the pairs within the distance, and these are merged greedily,
 * closest first, as long as the merged members all stay within the distance of one another. With
 * copiesOnly, points at different places must also belong to different fragments that meet there,
 * and points left single are then attached to a finished group nearby.
 */
#include "engine/seam_weld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <tuple>

namespace Quarvex::Shatter {

namespace {

using Cell = std::array<std::int64_t, 3>;

// Walks both lists in step, so each must be sorted ascending: for {1,4} and {2,4} it passes 1,
// then 2, and finds 4. An empty list shares nothing.
bool shareAnElement(const std::vector<int>& a, const std::vector<int>& b) {
  auto i = a.begin(), j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i == *j) return true;
    if (*i < *j)
      ++i;
    else
      ++j;
  }
  return false;
}

// The shortest edge at p that does not end at vertex: what a join moving p
// by more than half of could turn a face over.
double shortestEdgeBut(const SeamPoint& p, int vertex) {
  // Stays infinite when no other edge exists, so such a point sets no limit on the join.
  double best = std::numeric_limits<double>::infinity();
  for (const auto& [length, to] : p.edges)
    if (to != vertex) best = std::min(best, static_cast<double>(length));
  return best;
}

}  // namespace

std::vector<std::vector<int>> seamWeldGroups(const std::vector<SeamPoint>& points, float distance, bool copiesOnly) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return {};
  // A negative distance counts as 0, which pairs only points at the same place.
  const double reach = std::max(0.0, static_cast<double>(distance));
  const double reach2 = reach * reach;

  // Cells no smaller than the distance, so partners lie in neighbouring
  // cells; and not so small beside the points' spread that cell numbers
  // overflow.
  Point3 lo = points.front().pos, hi = lo;
  for (const SeamPoint& p : points) {
    lo = Point3(std::min(lo.x, p.pos.x), std::min(lo.y, p.pos.y), std::min(lo.z, p.pos.z));
    hi = Point3(std::max(hi.x, p.pos.x), std::max(hi.y, p.pos.y), std::max(hi.z, p.pos.z));
  }
  const double spread = std::max({static_cast<double>(hi.x - lo.x), static_cast<double>(hi.y - lo.y),
                                  static_cast<double>(hi.z - lo.z)});
  // With distance 0 and spread 100 the size is 0.0001, so cell numbers stay near a million at
  // most. The last term avoids a division by zero when all points coincide.
  const double size = std::max({reach, spread * 1e-6, 1e-30});
  const auto cellOf = [&](const Point3& p) {
    return Cell{static_cast<std::int64_t>(std::floor((p.x - lo.x) / size)),
                static_cast<std::int64_t>(std::floor((p.y - lo.y) / size)),
                static_cast<std::int64_t>(std::floor((p.z - lo.z) / size))};
  };
  std::map<Cell, std::vector<int>> cells;
  for (int i = 0; i < n; ++i) cells[cellOf(points[static_cast<std::size_t>(i)].pos)].push_back(i);

  const auto dist2 = [&](int a, int b) {
    const Point3& p = points[static_cast<std::size_t>(a)].pos;
    const Point3& q = points[static_cast<std::size_t>(b)].pos;
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
  };
  std::vector<std::tuple<double, int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    const Cell c = cellOf(points[static_cast<std::size_t>(i)].pos);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const auto it = cells.find(Cell{c[0] + dx, c[1] + dy, c[2] + dz});
          if (it == cells.end()) continue;
          // Taking only j > i lists a pair once and never pairs a point with itself.
          for (int j : it->second)
            if (j > i && dist2(i, j) <= reach2) pairs.emplace_back(dist2(i, j), i, j);
        }
  }
  // Equal distances fall back to the indices, so the merge order is the same on every run.
  std::sort(pairs.begin(), pairs.end());

  // Each group is kept under its smallest index with its members and the
  // fragments it already holds a point of.
  std::vector<int> root(static_cast<std::size_t>(n));
  std::iota(root.begin(), root.end(), 0);
  std::vector<std::vector<int>> members(static_cast<std::size_t>(n)), elements(static_cast<std::size_t>(n)),
      meets(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    members[static_cast<std::size_t>(i)] = {i};
    elements[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i)].elements;
    meets[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i)].meets;
  }
  for (const auto& [d2, i, j] : pairs) {
    const int a = root[static_cast<std::size_t>(i)], b = root[static_cast<std::size_t>(j)];
    if (a == b) continue;
    std::vector<int>& ma = members[static_cast<std::size_t>(std::min(a, b))];
    std::vector<int>& mb = members[static_cast<std::size_t>(std::max(a, b))];
    std::vector<int>& ea = elements[static_cast<std::size_t>(std::min(a, b))];
    std::vector<int>& eb = elements[static_cast<std::size_t>(std::max(a, b))];
    std::vector<int>& sa = meets[static_cast<std::size_t>(std::min(a, b))];
    std::vector<int>& sb = meets[static_cast<std::size_t>(std::max(a, b))];
    // Points at the same place are one point, whoever placed them.
    if (copiesOnly && d2 > 0.0) {
      const SeamPoint& p = points[static_cast<std::size_t>(i)];
      const SeamPoint& q = points[static_cast<std::size_t>(j)];
      // With other edges of 0.4 and 1.0 at the two points, they join only when less than 0.2
      // apart. The edge between the two is left out, since the join collapses it.
      const double scale = 0.5 * std::min(shortestEdgeBut(p, q.vertex), shortestEdgeBut(q, p.vertex));
      if (!(std::sqrt(d2) < scale) || shareAnElement(ea, eb) || !shareAnElement(sa, eb) || !shareAnElement(sb, ea))
        continue;
    }
    // Testing all members stops chains: at 0, 1 and 1.8 on a line with distance 1, the last two
    // join first, and 0 stays out because 1.8 is too far.
    bool close = true;
    for (int p : ma)
      for (int q : mb) close = close && dist2(p, q) <= reach2;
    if (!close) continue;
    // Every moved member gets the new root at once, so one lookup in root always gives the group.
    for (int q : mb) root[static_cast<std::size_t>(q)] = std::min(a, b);
    ma.insert(ma.end(), mb.begin(), mb.end());
    std::sort(ma.begin(), ma.end());
    mb.clear();
    std::vector<int> joined;
    std::set_union(ea.begin(), ea.end(), eb.begin(), eb.end(), std::back_inserter(joined));
    ea = std::move(joined);
    eb.clear();
    std::vector<int> meeting;
    std::set_union(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(meeting));
    sa = std::move(meeting);
    sb.clear();
  }
  // A point left without a copy (a fragment cut a short edge its neighbour
  // did not) joins the nearest group within the distance that meets the
  // same fragments: else the seam keeps a hole there.
  std::vector<std::vector<int>> partners(static_cast<std::size_t>(copiesOnly ? n : 0));  // closest first
  if (copiesOnly)
    for (const auto& [d2, i, j] : pairs) {
      partners[static_cast<std::size_t>(i)].push_back(j);
      partners[static_cast<std::size_t>(j)].push_back(i);
    }
  std::vector<std::pair<int, int>> orphans;  // point, group it joins
  for (int i = 0; i < n && copiesOnly; ++i) {
    // Only points still alone after merging are considered, and a target needs two members, so
    // single points never join each other here.
    if (members[static_cast<std::size_t>(root[static_cast<std::size_t>(i)])].size() != 1) continue;
    const std::vector<int>& mine = points[static_cast<std::size_t>(i)].meets;
    for (int j : partners[static_cast<std::size_t>(i)]) {
      const int r = root[static_cast<std::size_t>(j)];
      const std::vector<int>& theirs = meets[static_cast<std::size_t>(r)];
      if (members[static_cast<std::size_t>(r)].size() < 2 || !std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()))
        continue;
      // Joins are only noted here and applied after the scan, so no decision depends on a point
      // attached earlier.
      orphans.emplace_back(i, r);
      break;
    }
  }
  for (const auto& [i, into] : orphans) {
    std::vector<int>& m = members[static_cast<std::size_t>(into)];
    m.insert(std::upper_bound(m.begin(), m.end(), i), i);
    members[static_cast<std::size_t>(i)].clear();
  }

  std::vector<std::vector<int>> groups;
  // Emptied slots and single points drop out. Groups follow their slot order; an attached point
  // may have a smaller index than its group's slot.
  for (int i = 0; i < n; ++i)
    if (members[static_cast<std::size_t>(i)].size() > 1)
      groups.push_back(std::move(members[static_cast<std::size_t>(i)]));
  return groups;
}

}  // namespace Quarvex::Shatter
