/*
 * Runs each damage method as one parallel reduction over an input list. A method hands collect a
 * lambda that appends the picks of input i, and CollectBody gathers them per chunk and joins the
 * chunks in order. The lambdas read the elements and write only to their own chunk's list, so they
 * need no locks. Flags are not touched here; callers receive element indices.
 */
#include "damage/damage_procedures.h"

#include <algorithm>
#include <cmath>

#include "base/parallel.h"

namespace Quarvex::Shatter {

namespace {

// A reduction that lets perItem(i, out) append the picks of input i; split
// copies start empty and joins append, so the result keeps input order.
template <class PerItem>
class CollectBody {
public:
  explicit CollectBody(const PerItem& perItem) : perItem_(&perItem) {}
  CollectBody(CollectBody& o, tbb::split) : perItem_(o.perItem_) {}

  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) (*perItem_)(i, result);
  }
  // right covers the later part of the range, so appending it behind this result preserves input
  // order.
  void join(CollectBody& right) { result.insert(result.end(), right.result.begin(), right.result.end()); }

  std::vector<int> result;

private:
  // Not owned: the split bodies all share the callable passed to collect, which must outlive the
  // reduction.
  const PerItem* perItem_;
};

template <class PerItem>
std::vector<int> collect(int count, int grain, const PerItem& perItem) {
  CollectBody<PerItem> body(perItem);
  parallelReduce(0, count, grain, body);
  // result is a member, so without the move the return would copy the whole list.
  return std::move(body.result);
}

}  // namespace

// For percent 150, largest volume 8 and tolerance 0.01 the percent drops to 100 and the threshold
// is 8.01.
float bySizeThreshold(float percent, float largestVolume, float tolerance) {
  return std::min(percent, 100.0f) * largestVolume / 100.0f + tolerance;
}

template <class T>
std::vector<int> damageBySize(std::vector<T>& elements, const std::vector<int>& candidates, float threshold) {
  return collect(static_cast<int>(candidates.size()), kGrainCheap, [&](int i, std::vector<int>& out) {
    const int k = candidates[static_cast<std::size_t>(i)];
    if (elements[static_cast<std::size_t>(k)].getVolume() <= threshold) out.push_back(k);
  });
}

template <class T>
std::vector<int> damageChunks(std::vector<T>& elements, const std::vector<int>& seeds, const std::vector<float>& radii,
                              bool onlySurface) {
  return collect(static_cast<int>(seeds.size()), kGrainCostly, [&](int i, std::vector<int>& out) {
    T* start = &elements[static_cast<std::size_t>(seeds[static_cast<std::size_t>(i)])];
    damageGrowBall(start, radii[static_cast<std::size_t>(i)], onlySurface, out);
  });
}

template <class T>
std::vector<int> damageScratches(std::vector<T>& elements, const std::vector<int>& seeds,
                                 const std::vector<DamageScratch>& scratches, bool onlySurface) {
  return collect(static_cast<int>(seeds.size()), kGrainCostly, [&](int i, std::vector<int>& out) {
    const DamageScratch& s = scratches[static_cast<std::size_t>(i)];
    std::vector<T*> path;
    damageScratchWalk(&elements[static_cast<std::size_t>(seeds[static_cast<std::size_t>(i)])], s, onlySurface, path,
                      out);
    // path begins with the seed, so it gets a ball too. A ball leaves out its own start: the walk
    // has already appended its steps, while the seed appears only if another ball reaches it.
    for (T* e : path) damageGrowBall(e, s.width, onlySurface, out);
  });
}

FastNoise configureDamageNoise(const DamageNoiseSettings& s, const FastNoise& lookup) {
  FastNoise n(1337);
  n.noiseType = s.noiseType;
  n.setSeed(s.seed);
  n.frequency = s.frequency / 100.0f;
  n.lacunarity = s.lacunarity;
  n.fractalType = s.fractalType;
  n.interp = s.interpolation;
  n.cellularDistanceFunction = s.distanceFunction;
  n.cellularReturnType = s.returnType;
  n.cellularNoiseLookup = &lookup;
  // The bounding sums gain^0 .. gain^(octaves - 1), so the gain goes in first.
  n.setFractalGain(s.gain);
  // The floor of 1 also keeps a negative count from turning into a huge unsigned one.
  n.setFractalOctaves(static_cast<unsigned>(std::max(s.octaves, 1)));
  // A gain of -1 sums an even number of octaves to 0: sample unscaled
  // rather than with an infinite factor.
  if (!std::isfinite(n.fractalBounding)) n.fractalBounding = 1.0f;
  return n;
}

template <class T>
std::vector<int> damageNoise(std::vector<T>& elements, const std::vector<int>& candidates,
                             const DamageNoiseSettings& s) {
  if (s.noiseType <= 0) return {};
  // Sampling only reads the generators, so every chunk shares them.
  const FastNoise lookup(1337);
  // noise keeps a pointer to lookup, so lookup is declared first and outlives it.
  const FastNoise noise = configureDamageNoise(s, lookup);
  return collect(static_cast<int>(candidates.size()), kGrainModerate, [&](int i, std::vector<int>& out) {
    const int k = candidates[static_cast<std::size_t>(i)];
    const Point3 c = elements[static_cast<std::size_t>(k)].getCenter();
    const float v = noise.getNoise(c.x, c.y, c.z);
    // With the default limits -0.2 and 0.2, a value of -0.3 is picked and 0.1 is not.
    if (s.low > v || v > s.high) out.push_back(k);
  });
}

QV_DAMAGE_PROCEDURES(Tetrahedron, )
QV_DAMAGE_PROCEDURES(VoroCell, )

}  // namespace Quarvex::Shatter
