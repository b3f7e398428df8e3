// The damage marking methods on their own and through the stage's lists:
// the pick sequence, the counts each percentage gives, seeds and their
// growth, the noise thresholds, and reproducibility on one thread and many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "damage/candidate_pool.h"
#include "damage/damage_procedures.h"
#include "damage/random_pick.h"
#include "damage_fixtures.h"
#include "support/engine_state_access.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;
using qvtest::DamageCube;
using qvtest::LatticeKind;

namespace {

std::vector<int> iota(int n, int first = 0) {
  std::vector<int> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), first);
  return v;
}

// The picks as a copy of the list that each draw erases from.
std::vector<int> erasingPicks(std::vector<int> q, int m, std::uint32_t seed) {
  // This is the slow reference for the pool: draw modulo the entries left, take that entry and
  // close the gap, so the rest keep their order. With seed 1 and seven entries, 41 % 7 takes index
  // 6, then 18467 % 6 takes index 5. m may not exceed the length of the list, or the modulo would
  // divide by zero.
  DamagePickGenerator g(seed);
  std::vector<int> out;
  for (int i = 0; i < m; ++i) {
    const std::size_t k = g.draw() % q.size();
    out.push_back(q[k]);
    q.erase(q.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return out;
}

// The reference leads into the engine, so a later modify pass changes what it shows. Tests that
// need an earlier list copy it first.
const DamageState& lists(Api::Handle& h) { return h->damageState(); }

}  // namespace

TEST(DamagePick, GeneratorIsTheWindowsRuntimeSequence) {
  // These are the first values of rand after srand(1) in the Microsoft C runtime. Each pick
  // depends on this sequence, so another generator would change the damage that a given seed
  // produces.
  DamagePickGenerator g(1);
  EXPECT_EQ(g.draw(), 41u);
  EXPECT_EQ(g.draw(), 18467u);
  EXPECT_EQ(g.draw(), 6334u);
  EXPECT_EQ(g.draw(), 26500u);
}

TEST(DamagePick, PoolTakesWhatErasingTakes) {
  for (int n : {1, 7, 64, 1000}) {
    // The values start at 100 so that a pool returning positions instead of list entries would
    // fail.
    const std::vector<int> list = iota(n, 100);
    // At 100 percent the lists are drawn down to the last entry, which compares the order of the
    // whole sequence.
    EXPECT_EQ(randomPick(100.0f, 9, list), erasingPicks(list, n, 9)) << n;
    CandidatePool pool(list);
    // The valid positions are 0 to n - 1, so n is the first one that must be refused.
    EXPECT_THROW(pool.take(n), std::out_of_range);
  }
}

struct PickCase {
  float percent;
  int candidates;
  int picks;
};

class RandomPickCount : public ::testing::TestWithParam<PickCase> {};

// The share is cut, not rounded: 50 percent of 7 is 3.5 and gives 3, and 99.9 percent of 10 is
// 9.99 and gives 9. A NaN share counts as 0. The set has the same size as the list only if no
// candidate was picked twice.
TEST_P(RandomPickCount, TakesTheTruncatedShareOnce) {
  const PickCase c = GetParam();
  const std::vector<int> picked = randomPick(c.percent, 5, iota(c.candidates));
  EXPECT_EQ(static_cast<int>(picked.size()), c.picks);
  EXPECT_EQ(std::set<int>(picked.begin(), picked.end()).size(), picked.size());
}

// Outside 0..100 the share is clamped: never more picks than candidates.
INSTANTIATE_TEST_SUITE_P(Shares, RandomPickCount,
                         ::testing::Values(PickCase{100.0f, 9, 9}, PickCase{50.0f, 7, 3}, PickCase{0.0f, 7, 0},
                                           PickCase{99.9f, 10, 9}, PickCase{150.0f, 7, 7}, PickCase{-5.0f, 7, 0},
                                           PickCase{NAN, 7, 0}, PickCase{50.0f, 0, 0}));

TEST(DamagePick, LargePoolsReachEveryCandidate) {
  // One 15-bit draw reaches only the first 32768 of a larger pool.
  const int n = 40000;
  // 5 percent of 40000 is 2000 picks, enough that some should land at or beyond position 32768,
  // which a single 15-bit draw cannot reach.
  const std::vector<int> picked = randomPick(5.0f, 11, iota(n));
  ASSERT_EQ(picked.size(), 2000u);
  EXPECT_TRUE(std::any_of(picked.begin(), picked.end(), [](int k) { return k >= kSingleDrawPool; }));
  // At 32768 candidates and below the single draws stay as they were.
  const std::vector<int> small = iota(kSingleDrawPool);
  // 1 percent of 32768 is 327.68, cut to 327. At exactly this size the pool must still match the
  // single-draw reference.
  EXPECT_EQ(randomPick(1.0f, 11, small), erasingPicks(small, 327, 11));
}

TEST(DamageMethods, RandomAndBySizeCounts) {
  // With only seven cells all of them lie on the surface, so the shares below are shares of 7, and
  // 50 percent gives 3.
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 7, 3});
  qvtest::setFloat(h, Id::damage_random, 100.0f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  const std::vector<int>& surface = h->fragmentState().surfaceElements;
  ASSERT_EQ(surface.size(), 7u);
  // Picks come in drawing order, so both lists are copied and sorted before they are compared.
  std::vector<int> random = lists(h).randomList;
  std::sort(random.begin(), random.end());
  std::vector<int> sortedSurface = surface;
  std::sort(sortedSurface.begin(), sortedSurface.end());
  EXPECT_EQ(random, sortedSurface);

  qvtest::setFloat(h, Id::damage_random, 50.0f);
  qvtest::setFloat(h, Id::damage_by_size, 100.0f);
  qvtest::setFloat(h, Id::abs_err, 0.001f);
  // Lists are kept between passes, so each method whose setting changed is invalidated to have its
  // list built again.
  Api::IQVDamage::InvalidateDmRandom(h);
  Api::IQVDamage::InvalidateDmBySize(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_EQ(lists(h).randomList.size(), 3u);
  // Compared without sorting: at full share the by-size list keeps the order of the surface list.
  EXPECT_EQ(lists(h).bySizeList, surface);

  // Above 100 the share is clamped: every surface element, once.
  qvtest::setFloat(h, Id::damage_by_size, 250.0f);
  Api::IQVDamage::InvalidateDmBySize(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_EQ(lists(h).bySizeList, surface);
  // The threshold stops at 2, a bound passed in, although the share asks for two and a half times
  // the full range.
  EXPECT_EQ(bySizeThreshold(250.0f, 2.0f, 0.0f), 2.0f);

  // 0 takes nothing, however small an element is.
  qvtest::setFloat(h, Id::damage_by_size, 0.0f);
  Api::IQVDamage::InvalidateDmBySize(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_TRUE(lists(h).bySizeList.empty());
}

class SeedGrowth : public ::testing::TestWithParam<LatticeKind> {};

TEST_P(SeedGrowth, ChunkOfRadiusZeroIsItsSeed) {
  Api::Handle h = qvtest::damageEngine({GetParam(), GetParam() == LatticeKind::Voronoi ? 30 : 3, 3});
  qvtest::setInt(h, Id::damage_chnk_count, 1);
  qvtest::setFloat(h, Id::damage_chnk_size, 0.0f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  ASSERT_EQ(lists(h).chunksList.size(), 1u);
  const std::vector<int>& surface = h->fragmentState().surfaceElements;
  // The chunk has no radius to grow, so its single entry is the seed, and seeds must come from the
  // surface elements.
  EXPECT_NE(std::find(surface.begin(), surface.end(), lists(h).chunksList[0]), surface.end());
}

TEST_P(SeedGrowth, ScratchOfLengthZeroOnlyWidensAroundItsSeed) {
  Api::Handle h = qvtest::damageEngine({GetParam(), GetParam() == LatticeKind::Voronoi ? 30 : 3, 3});
  qvtest::setInt(h, Id::damage_scr_count, 1);
  qvtest::setFloat(h, Id::damage_scr_length, 0.0f);
  qvtest::setFloat(h, Id::damage_scr_width, 0.6f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  const std::vector<int> got = lists(h).scratchesList;
  ASSERT_FALSE(got.empty());
  Lattice& lattice = EngineStateAccess::fragment(*h).lattice;
  // The seed is the first entry of the list, and a scratch without length has no walk. Growing a
  // ball of the scratch width from that seed must therefore give the same list in the same order.
  std::vector<int> ball{got[0]};
  if (GetParam() == LatticeKind::Voronoi)
    damageGrowBall(lattice.voroData.getCell(static_cast<unsigned>(got[0])), 0.6f, false, ball);
  else
    damageGrowBall(&lattice.tetrahedra[static_cast<std::size_t>(got[0])], 0.6f, false, ball);
  EXPECT_EQ(got, ball);
  // A ball holding only its seed would match too, so the list must show that it really grew.
  EXPECT_GT(got.size(), 1u);
}

TEST_P(SeedGrowth, OnlySurfaceKeepsToCutElementsAndSkipsInnerOnes) {
  const DamageCube cube{GetParam(), GetParam() == LatticeKind::Voronoi ? 60 : 4, 3};
  Api::Handle on = qvtest::damageEngine(cube);
  // Both engines get the same cube and seed, so their lattices match and an element index means
  // the same in either.
  Api::Handle off = qvtest::damageEngine(cube);
  for (Api::Handle* h : {&on, &off}) {
    qvtest::setInt(*h, Id::damage_chnk_count, 1);
    // The cube has edge 1, so a radius of 10 never limits the ball. Only the links between
    // elements and the surface restriction do.
    qvtest::setFloat(*h, Id::damage_chnk_size, 10.0f);  // farther than any element
    qvtest::setInt(*h, Id::damage_chnk_only_surf, h == &on ? 1 : 0);
    ASSERT_TRUE(qvtest::modifyAt0(*h));
  }
  Lattice& lattice = EngineStateAccess::fragment(*on).lattice;
  // Without inner elements the restriction would have nothing to skip, and the checks below would
  // prove nothing.
  ASSERT_FALSE(on->fragmentState().innerElements.empty());
  const std::vector<int>& got = lists(on).chunksList;
  const std::set<int> taken(got.begin(), got.end());
  for (int k : taken) EXPECT_TRUE(lattice.getElement(k)->isCut()) << k;
  // An inner element met on the way does not end the growth: every cut
  // element the ball can reach through cut elements is taken. (Across faces
  // is enough for cells; tetrahedra also grow across edges, so the face
  // region is the least they take.)
  const std::set<int> region = qvtest::reachable(*on, got[0], [](const ShatterElement& e) { return e.isCut(); });
  // The search adds its start without testing it, which is fine because the loop above has already
  // checked that the seed is cut.
  for (int k : region) EXPECT_TRUE(taken.count(k)) << k;
  if (GetParam() == LatticeKind::Voronoi) {
    EXPECT_EQ(taken, region);
  }
  // Without the restriction the same ball runs into inner elements.
  const std::vector<int>& all = lists(off).chunksList;
  // The indices come from the unrestricted engine but are looked up in the lattice of the other
  // one, which works because both were built alike.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](int k) { return !lattice.getElement(k)->isCut(); }));
}

// The tests treat any kind other than Voronoi as tetrahedra, in the cell count and when fetching
// the seed. Adding bricks here would need its own branch in them.
INSTANTIATE_TEST_SUITE_P(Lattices, SeedGrowth, ::testing::Values(LatticeKind::Tetrahedra, LatticeKind::Voronoi));

TEST(DamageMethods, ChunkSizeAloneKeepsTheSeeds) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 40, 3});
  qvtest::setInt(h, Id::damage_chnk_count, 3);
  // With size 0 nothing grows, so the first pass leaves exactly the three seeds in the list.
  qvtest::setFloat(h, Id::damage_chnk_size, 0.0f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  // A copy, since the second pass replaces the list in the engine.
  const std::vector<int> seeds = lists(h).chunksList;
  ASSERT_EQ(seeds.size(), 3u);
  qvtest::setFloat(h, Id::damage_chnk_size, 0.4f);
  Api::IQVDamage::InvalidateDmChunks(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  const std::vector<int>& grown = lists(h).chunksList;
  ASSERT_GT(grown.size(), 3u);
  // Seeds stand at the front of the list and grown elements follow, so the first three entries
  // must not change when only the size does.
  EXPECT_EQ(std::vector<int>(grown.begin(), grown.begin() + 3), seeds);
}

TEST(DamageMethods, NoiseOnAThresholdIsNotDamage) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 20, 3});
  ASSERT_TRUE(qvtest::modifyAt0(h));
  std::vector<VoroCell>& cells = EngineStateAccess::fragment(*h).lattice.voroData.getCells();
  const std::vector<int>& surface = h->fragmentState().surfaceElements;
  DamageNoiseSettings s;
  s.noiseType = 3;
  const FastNoise lookup(1337);
  // The noise must be configured just as damageNoise does it, or v would not fall exactly on the
  // threshold.
  const FastNoise noise = configureDamageNoise(s, lookup);
  const int k = surface[0];
  const Point3 c = cells[static_cast<std::size_t>(k)].getCenter();
  const float v = noise.getNoise(c.x, c.y, c.z);
  const std::vector<int> one{k};
  // Values from low to high, both ends included, leave an element whole. Here v equals low, and
  // further down it equals high, and neither marks the cell.
  s.low = v;
  s.high = 10.0f;
  EXPECT_TRUE(damageNoise(cells, one, s).empty());
  s.low = -10.0f;
  s.high = v;
  EXPECT_TRUE(damageNoise(cells, one, s).empty());
  // One float step below v puts the value just above high, so the cell is now marked.
  s.high = std::nextafter(v, -20.0f);
  EXPECT_EQ(damageNoise(cells, one, s), one);
}

TEST(DamageMethods, FractalBoundingStaysFinite) {
  DamageNoiseSettings s;
  s.noiseType = 1;
  const FastNoise lookup(1337);
  s.octaves = 1;
  const FastNoise one = configureDamageNoise(s, lookup);
  // Zero or negative octaves must act like a single one, both in the bounding factor and in the
  // noise value itself.
  for (int octaves : {0, -3}) {
    s.octaves = octaves;
    const FastNoise n = configureDamageNoise(s, lookup);
    EXPECT_EQ(n.fractalBounding, 1.0f) << octaves;
    EXPECT_EQ(n.getNoise(0.3f, 0.7f, 0.1f), one.getNoise(0.3f, 0.7f, 0.1f)) << octaves;
  }
  // The bounding factor is one over the summed octave amplitudes. A gain of -1 with two octaves
  // sums to 1 - 1 = 0, so the factor has to fall back to 1 instead of becoming infinite.
  s.gain = -1.0f;
  s.octaves = 2;
  EXPECT_EQ(configureDamageNoise(s, lookup).fractalBounding, 1.0f);
}

TEST(DamageMethods, SameSeedSameListsOnOneThreadAndMany) {
  for (LatticeKind kind : {LatticeKind::Tetrahedra, LatticeKind::Voronoi}) {
    const DamageCube cube{kind, kind == LatticeKind::Voronoi ? 200 : 5, 3};
    std::vector<Api::Handle> engines;
    // Runs 0 and 1 use the normal loops and run 2 the serial ones. Comparing both with run 0
    // separates results that vary from run to run from those that depend on the number of threads.
    for (int run = 0; run < 3; ++run) {
      Api::Handle h = qvtest::damageEngine(cube);
      qvtest::setFloat(h, Id::damage_random, 20.0f);
      qvtest::setFloat(h, Id::damage_by_size, 30.0f);
      qvtest::setInt(h, Id::damage_scr_count, 4);
      qvtest::setFloat(h, Id::damage_scr_length, 0.5f);
      qvtest::setFloat(h, Id::damage_scr_width, 0.1f);
      qvtest::setFloat(h, Id::damage_scr_var, 30.0f);
      qvtest::setInt(h, Id::damage_chnk_count, 5);
      qvtest::setFloat(h, Id::damage_chnk_size, 0.2f);
      qvtest::setFloat(h, Id::damage_chnk_var, 50.0f);
      qvtest::setInt(h, Id::damage_noise_type_ui, 3);
      if (run == 2) {
        // The guard lives only to the end of this block, so the other lattice kind starts with
        // parallel loops again.
        qvtest::SerialLoops serial;
        ASSERT_TRUE(qvtest::modifyAt0(h));
      } else {
        ASSERT_TRUE(qvtest::modifyAt0(h));
      }
      engines.push_back(std::move(h));
    }
    const DamageState& a = engines[0]->damageState();
    // Two empty lists would also be equal, so these methods must have marked something before the
    // comparison means anything.
    EXPECT_FALSE(a.randomList.empty());
    EXPECT_FALSE(a.scratchesList.empty());
    EXPECT_FALSE(a.chunksList.empty());
    EXPECT_FALSE(a.noiseList.empty());
    for (int run = 1; run < 3; ++run) {
      const DamageState& b = engines[static_cast<std::size_t>(run)]->damageState();
      const std::string at = std::string(kind == LatticeKind::Voronoi ? "cells" : "tetrahedra") + " run " +
                             std::to_string(run);
      // The order of the entries is compared as well, so a parallel loop may not append its
      // results as they happen to finish.
      EXPECT_EQ(a.randomList, b.randomList) << at;
      EXPECT_EQ(a.bySizeList, b.bySizeList) << at;
      EXPECT_EQ(a.scratchesList, b.scratchesList) << at;
      EXPECT_EQ(a.chunksList, b.chunksList) << at;
      EXPECT_EQ(a.noiseList, b.noiseList) << at;
      EXPECT_EQ(qvtest::damagedElements(*engines[0]), qvtest::damagedElements(*engines[static_cast<std::size_t>(run)]))
          << at;
    }
  }
}

TEST(DamageMethods, SeedCountAboveTheElementsIsWrittenBack) {
  struct Calls {
    std::vector<std::pair<int, int>> list;
    // Static, so that it can be passed as a plain function; the user pointer brings back the list
    // to write to.
    static bool record(int id, int event, void* user) {
      static_cast<Calls*>(user)->list.emplace_back(id, event);
      return true;
    }
  } calls;
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 6, 3});
  // Ten scratches are asked for on six cells. The pass has to lower the count to 6 and store it in
  // the parameter.
  qvtest::setInt(h, Id::damage_scr_count, 10);
  // A limited interval is set so that the test can see whether writing the count back leaves it
  // alone.
  h->setValidInterval<int>(Id::damage_scr_count, Interval(-100, 100));
  // The handler is set after the parameters, so the values written above do not show up among the
  // recorded events.
  Api::IQVParams::setExternalHandler(h, &Calls::record, &calls);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  ASSERT_EQ(h->fragmentState().lattice.getNumElements(), 6);
  Interval s = FOREVER;
  EXPECT_EQ(h->getParamValue<int>(Id::damage_scr_count, 0, s, 0), 6);
  EXPECT_EQ(s.Start(), -100);
  EXPECT_EQ(s.End(), 100);
  const std::vector<std::pair<int, int>> expected{{Id::damage_scr_count, Api::Event::kValueSet}};
  std::vector<std::pair<int, int>> mine;
  // Events for other parameters are left out. What remains must be exactly one value event for the
  // count.
  for (const auto& c : calls.list)
    if (c.first == Id::damage_scr_count) mine.push_back(c);
  EXPECT_EQ(mine, expected);
  // Every surface element is a seed, once, before the walks' elements.
  const std::vector<int>& surface = h->fragmentState().surfaceElements;
  const std::vector<int>& got = h->damageState().scratchesList;
  // This must hold before the next line, which steps that many entries into the list.
  ASSERT_GE(got.size(), surface.size());
  // The first six entries form a set equal to the six surface elements only if each of them occurs
  // exactly once.
  const std::set<int> seeds(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(surface.size()));
  EXPECT_EQ(seeds, std::set<int>(surface.begin(), surface.end()));
}
