// The damage stage through the modify pass: which elements it marks, the
// groups it leaves, what it removes and glues, which lists a pass rebuilds,
// and what the pass hands out when the stage succeeds, declines or throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "QVExceptions.h"
#include "damage/damage_gizmo.h"
#include "damage/damage_smoothing.h"
#include "damage_fixtures.h"
#include "host/interface.h"
#include "host/bitarray.h"
#include "host/mesh.h"
#include "mesh/shatter_face_data.h"
#include "support/element_pieces.h"
#include "support/engine_state_access.h"
#include "support/mesh_checker.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;
using qvtest::DamageCube;
using qvtest::LatticeKind;

namespace {

// The element flag as an int, the form in which these tests pass it to hasFlags, addFlags and
// removeFlags.
constexpr int kDamaged = static_cast<int>(kElementDamaged);

// The damage set, or null when the stage left none.
ClusterSet* damageSet(Api::Handle& h) {
  // The lookup uses find, so asking for an absent set does not create one and a null answer says
  // something about the stage itself.
  ClusterSet& root = EngineStateAccess::cluster(*h).rootClusters;
  const auto it = root.children.find(static_cast<int>(CLUSTER_SET_DAMAGE));
  return it == root.children.end() ? nullptr : &it->second;
}

Lattice& latticeOf(Api::Handle& h) { return EngineStateAccess::fragment(*h).lattice; }

// Ids come out in ascending order. The inverted-choice test compares this vector directly with the
// damaged list, so the order matters there.
std::vector<int> nonEmpty(Api::Handle& h) {
  std::vector<int> out;
  for (int i = 0; i < latticeOf(h).getNumElements(); ++i)
    if (!latticeOf(h).getElement(i)->isEmpty()) out.push_back(i);
  return out;
}

// A repeated member collapses to one id here, which is why a size differing from elements.size()
// reveals a duplicate.
std::set<int> idsOf(const Cluster& c) {
  std::set<int> ids;
  for (const ShatterElement* e : c.elements) ids.insert(e->getId());
  return ids;
}

// Drops order and repeats, so lists collected in different ways can be compared by content.
std::set<int> sortedSet(const std::vector<int>& v) { return {v.begin(), v.end()}; }

void setMatrix(Api::Handle& h, int id, const Matrix3& m) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<Matrix3>(h, id, 0, m, v, 0);
}

// Removed faces stay in the array with a deleted mark, so faces.size() would count too many.
int liveFaces(const QVMesh& m) {
  return static_cast<int>(std::count_if(m.faces.begin(), m.faces.end(), [](const QVFace& f) { return !f.isDeleted(); }));
}

class EachLattice : public ::testing::TestWithParam<LatticeKind> {
protected:
  DamageCube cube() const { return {GetParam(), GetParam() == LatticeKind::Voronoi ? 40 : 3, 3}; }
};

}  // namespace

// With no method on, the stage must still build its cluster set. The expected groups are computed
// independently by walking the neighbour links, and both sides are held as sets of id sets, so the
// order of groups and members does not matter.
TEST_P(EachLattice, AllMethodsOffLeaveOneIntactGroupPerRegion) {
  Api::Handle h = qvtest::damageEngine(cube());
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_TRUE(qvtest::damagedElements(*h).empty());
  ClusterSet* set = damageSet(h);
  ASSERT_NE(set, nullptr);
  // This is the key under which an element finds its damage group; the gluing test passes the same
  // 3 to getCluster.
  EXPECT_EQ(set->mask, 3);
  // The regions: connected non-empty elements, each one group.
  std::set<int> left = sortedSet(nonEmpty(h));
  std::set<std::set<int>> regions;
  // Each round starts from the smallest id not yet assigned and takes out everything reachable
  // from it, so what remains belongs to other regions.
  while (!left.empty()) {
    const std::set<int> r = qvtest::reachable(*h, *left.begin(), [](const ShatterElement&) { return true; });
    for (int k : r) left.erase(k);
    regions.insert(r);
  }
  std::set<std::set<int>> groups;
  int total = 0;
  for (const Cluster& c : set->clusters) {
    EXPECT_FALSE(c.hasFlags(CLUSTER_DAMAGED));
    groups.insert(idsOf(c));
    total += c.size();
  }
  EXPECT_EQ(groups, regions);
  // The set comparison above would not notice an element listed twice in one group. The sum of the
  // group sizes does.
  EXPECT_EQ(total, static_cast<int>(nonEmpty(h).size()));

  // A group below the minimum size goes, one of exactly the minimum stays.
  for (int extra : {0, 1}) {
    // The lattice is one group here, so its size equals total. If total were 12, a minimum of 12
    // keeps the group and 13 removes it, and with it every live face.
    qvtest::setInt(h, Id::damage_opt_min_tets, total + extra);
    // Drops the stage's earlier result, so the next pass groups again with the new minimum.
    Api::IQVDamage::InvalidateDmTotal(h);
    ASSERT_TRUE(qvtest::modifyAt0(h));
    ASSERT_EQ(damageSet(h)->clusters.size(), 1u);
    EXPECT_EQ(damageSet(h)->clusters.front().hasFlags(CLUSTER_DAMAGED), extra == 1);
    EXPECT_EQ(qvtest::damagedElements(*h).size(), extra == 1 ? static_cast<std::size_t>(total) : 0u);
    EXPECT_EQ(liveFaces(h->damageState().damageMesh) == 0, extra == 1);
  }
}

// Several methods are turned up together so that they pick the same elements. Duplicates are
// looked for inside each group by id and across groups by the sum of the sizes.
TEST_P(EachLattice, ElementChosenTwiceIsOneMember) {
  Api::Handle h = qvtest::damageEngine(cube());
  qvtest::setFloat(h, Id::damage_random, 100.0f);
  qvtest::setFloat(h, Id::damage_by_size, 100.0f);
  // Inner damage stays off for Voronoi, where the last check expects the damaged elements to be
  // exactly the surface elements.
  qvtest::setInt(h, Id::damage_all_inner, GetParam() == LatticeKind::Voronoi ? 0 : 1);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  int members = 0;
  for (const Cluster& c : damageSet(h)->clusters) {
    members += c.size();
    EXPECT_EQ(idsOf(c).size(), c.elements.size());
    // A group is damaged as a whole: each member carries the mark exactly when its group does.
    for (const ShatterElement* e : c.elements) EXPECT_EQ(e->hasFlags(kDamaged), c.hasFlags(CLUSTER_DAMAGED));
  }
  EXPECT_EQ(members, static_cast<int>(nonEmpty(h).size()));
  if (GetParam() == LatticeKind::Voronoi) {
    EXPECT_EQ(sortedSet(qvtest::damagedElements(*h)), sortedSet(h->fragmentState().surfaceElements));
  }
}

// No method chooses anything, so the inverted choice is every element. For Voronoi that is the
// final result; for tetrahedra the smoothing changes it afterwards, so only the agreement between
// marks and removed groups is checked.
TEST_P(EachLattice, InvertedChoiceMarksTheRest) {
  Api::Handle h = qvtest::damageEngine(cube());
  qvtest::setInt(h, Id::damage_opt_inv, 1);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  const std::vector<int> damaged = qvtest::damagedElements(*h);
  if (GetParam() == LatticeKind::Voronoi) {
    EXPECT_EQ(damaged, nonEmpty(h));
    return;
  }
  // (A tetrahedron with three missing neighbours flips on each of the two
  // smoothing passes, so it ends as it started.) The marks are exactly the
  // removed groups'.
  EXPECT_FALSE(damaged.empty());
  std::set<int> removed;
  for (const Cluster& c : damageSet(h)->clusters)
    if (c.hasFlags(CLUSTER_DAMAGED))
      for (const ShatterElement* e : c.elements) removed.insert(e->getId());
  EXPECT_EQ(removed, sortedSet(damaged));
}

// Bricks are left out because the modify pass refuses to fragment them, as
// BrickLatticeKeepsTheFragmentResult checks.
INSTANTIATE_TEST_SUITE_P(Lattices, EachLattice, ::testing::Values(LatticeKind::Tetrahedra, LatticeKind::Voronoi));

// Smoothing runs twice and looks at neighbours, so a result can depend on tetrahedra two steps
// away. The test picks one with complete surroundings to that depth, sets every mark by hand and
// checks that tetrahedron alone.
TEST(DamageSmoothing, DeepTetrahedronTakesTheStateAroundIt) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Tetrahedra, 4, 3});
  ASSERT_TRUE(qvtest::modifyAt0(h));
  std::vector<Tetrahedron>& tets = latticeOf(h).tetrahedra;
  // Deep: every tetrahedron within two steps has four non-empty neighbours.
  const auto full = [](const ShatterElement* e) {
    for (int s = 0; s < 4; ++s)
      if (!e->getNeighbour(s) || e->getNeighbour(s)->isEmpty()) return false;
    return true;
  };
  int deep = -1;
  for (const Tetrahedron& t : tets) {
    // The order of the checks protects the pointers: full(&t) has to hold before a neighbour of t
    // is used, and full(n) before a neighbour of n is. The loops stop at the first failure.
    bool ok = !t.isEmpty() && full(&t);
    for (int s = 0; ok && s < 4; ++s) {
      const ShatterElement* n = t.getNeighbour(s);
      ok = full(n);
      for (int u = 0; ok && u < 4; ++u) ok = full(n->getNeighbour(u));
    }
    if (ok) {
      deep = t.getId();
      break;
    }
  }
  // Stops the test when the lattice has no such tetrahedron, before -1 could be used as an index.
  ASSERT_GE(deep, 0);
  const QVMatrix4 identity(true), flat(false);
  QVMatrix4 large(true);
  // The unscaled box reaches 0.5 from its centre on each axis, so this one reaches 50 and takes in
  // the whole test lattice.
  large.setScale(Point3(100.0f, 100.0f, 100.0f));
  const DamageGizmo all(identity, large), none(identity, flat);
  // One row of the table below. In the first, an intact tetrahedron inside the gizmo is looked at
  // and becomes damaged like its surroundings; in the second it lies outside, is skipped and stays
  // intact. The last two start damaged, so they are looked at with either gizmo and become intact.
  struct Case {
    bool surroundingDamaged;
    const DamageGizmo* gizmo;
    bool invert;
    bool deepEndsDamaged;
  };
  // An intact tetrahedron is looked at only inside the gizmo (outside when
  // inverted); a damaged one always.
  const Case cases[] = {{true, &all, false, true},   {true, &none, false, false}, {true, &none, true, true},
                        {true, &all, true, false},   {false, &all, false, false}, {false, &none, false, false}};
  for (const Case& c : cases) {
    for (Tetrahedron& t : tets) {
      if (t.isEmpty()) continue;
      // The cases share one lattice, so the marks left by the previous case have to go first.
      t.removeFlags(kDamaged);
      // Gives the deep tetrahedron the opposite of its surroundings. With surroundingDamaged true
      // all others are marked; with false it is the only one marked.
      if (c.surroundingDamaged != (t.getId() == deep)) t.addFlags(kDamaged);
    }
    smoothTetrahedralDamage(tets, *c.gizmo, c.invert);
    EXPECT_EQ(tets[static_cast<std::size_t>(deep)].hasFlags(kDamaged), c.deepEndsDamaged)
        << "around damaged " << c.surroundingDamaged << " gizmo " << (c.gizmo == &all ? "all" : "none")
        << " invert " << c.invert;
  }
}

// The box is closed: points at exactly 0.5 and -0.5 belong to it. As a float, 0.5000001 is two
// representable steps above 0.5, so the bound has no tolerance of even that size.
TEST(DamageGizmoTest, FacesBelongToTheBoxAndASingularGizmoHoldsNothing) {
  const QVMatrix4 identity(true);
  const DamageGizmo box(identity, identity);
  EXPECT_TRUE(box.contains(Point3(0.5f, 0.0f, 0.0f)));
  EXPECT_TRUE(box.contains(Point3(-0.5f, 0.5f, -0.5f)));
  EXPECT_FALSE(box.contains(Point3(0.5000001f, 0.0f, 0.0f)));
  // Used uninverted, a zero gizmo would map every centre onto the box's centre.
  const DamageGizmo flat(identity, QVMatrix4(false));
  EXPECT_TRUE(flat.empty());
  EXPECT_FALSE(flat.contains(Point3(0.0f, 0.0f, 0.0f)));
}

// At 100 percent the random method offers all surface elements, so the gizmo alone decides which
// of them end up damaged. The expected set is worked out from the element centres.
TEST(DamageStage, GizmoKeepsTheCentresInsideOrOutside) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 40, 3});
  qvtest::setFloat(h, Id::damage_random, 100.0f);
  // The box over the cube's half x >= 0.5 (the input is centred on its box).
  Matrix3 g(true);
  // Measured from the input's centre the box now spans x from 0 to 1, which is 0.5 to 1.5 in
  // lattice coordinates. Hence the comparisons with 0.5 below.
  g.SetTrans(Point3(0.5f, 0.0f, 0.0f));
  setMatrix(h, Id::damage_gizmo_tm, g);
  for (int invert : {0, 1}) {
    qvtest::setInt(h, Id::damage_opt_invert_gizmo, invert);
    Api::IQVDamage::InvalidateDmTotal(h);
    ASSERT_TRUE(qvtest::modifyAt0(h));
    std::set<int> expected;
    for (int k : h->fragmentState().surfaceElements) {
      const float x = latticeOf(h).getElement(k)->getCenter().x;
      // A centre almost on the dividing plane could fall on either side through rounding, so the
      // test insists that there is none.
      ASSERT_GT(std::abs(x - 0.5f), 1e-5f);
      // A centre at x = 0.7 is expected without inversion and dropped with it; one at x = 0.3 the
      // other way round.
      if ((x > 0.5f) != (invert == 1)) expected.insert(k);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(sortedSet(qvtest::damagedElements(*h)), expected) << "invert " << invert;
  }
}

// Nothing lies inside a singular gizmo, so no element is damaged. Inverted, everything lies
// outside it and all the chosen surface elements are.
TEST(DamageStage, SingularGizmoHoldsNoCentre) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 20, 3});
  qvtest::setFloat(h, Id::damage_random, 100.0f);
  setMatrix(h, Id::damage_gizmo_tm, Matrix3(false));
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_TRUE(qvtest::damagedElements(*h).empty());
  qvtest::setInt(h, Id::damage_opt_invert_gizmo, 1);
  Api::IQVDamage::InvalidateDmTotal(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_EQ(sortedSet(qvtest::damagedElements(*h)), sortedSet(h->fragmentState().surfaceElements));
}

TEST(DamageStage, BrickLatticeKeepsTheFragmentResult) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Bricks, 0, 3});
  qvtest::setFloat(h, Id::damage_random, 100.0f);
  // The pass of this mode refuses to fragment bricks and keeps its input;
  // the stages, called one by one, still leave the bricks undamaged.
  EXPECT_THROW(qvtest::modifyAt0(h), InvalidParamException);
  // The lattice is already of brick type when the pass throws, while the pass state falls back to
  // stage 0 with the input mesh as its result.
  ASSERT_EQ(latticeOf(h).type, LatticeType::Brick);
  EXPECT_EQ(h->passState().stage, 0);
  EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);
  Interval valid = FOREVER;
  h->fragment(0, valid);
  // Called directly, the damage stage declines by returning false instead of throwing, and it
  // leaves no cluster set behind.
  EXPECT_FALSE(h->damage(0, valid));
  EXPECT_EQ(damageSet(h), nullptr);
}

// All three methods are on, so each list is filled by the first pass. Overwriting them then shows
// which ones the second pass writes again.
TEST(DamageStage, InvalidatingOneMethodRebuildsOnlyItsList) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 40, 3});
  qvtest::setFloat(h, Id::damage_random, 30.0f);
  qvtest::setInt(h, Id::damage_chnk_count, 2);
  qvtest::setInt(h, Id::damage_scr_count, 2);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  DamageState& state = EngineStateAccess::damage(*h);
  const std::vector<int> chunks = state.chunksList;
  // Stand-ins that only a rebuild replaces.
  const std::vector<int> marker{h->fragmentState().surfaceElements.front()};
  state.randomList = state.scratchesList = state.chunksList = marker;
  Api::IQVDamage::InvalidateDmChunks(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  // The parameters have not changed, so the rebuilt list must equal the first one: the choice of
  // chunks is repeatable.
  EXPECT_EQ(state.chunksList, chunks);
  EXPECT_EQ(state.randomList, marker);
  EXPECT_EQ(state.scratchesList, marker);
}

TEST(DamageStage, GluedPiecesAreClosedAndRemovedGroupsLeaveNoFace) {
  for (LatticeKind kind : {LatticeKind::Tetrahedra, LatticeKind::Voronoi}) {
    Api::Handle h = qvtest::damageEngine({kind, kind == LatticeKind::Voronoi ? 40 : 3, 3});
    qvtest::setFloat(h, Id::damage_random, 40.0f);
    qvtest::setInt(h, Id::mesh_glue, 1);
    qvtest::setInt(h, Id::tesselate, 1);
    ASSERT_TRUE(qvtest::modifyAt0(h));
    const QVMesh& m = h->damageState().damageMesh;
    std::set<const Cluster*> removed, kept;
    // Cluster addresses serve as identities here, so groupOf below can compare an element's group
    // with these sets directly.
    for (const Cluster& c : damageSet(h)->clusters) (c.hasFlags(CLUSTER_DAMAGED) ? removed : kept).insert(&c);
    // Both kinds of group must occur, or the checks on them would pass without testing anything.
    ASSERT_FALSE(removed.empty());
    ASSERT_FALSE(kept.empty());
    const auto groupOf = [&](int id) { return static_cast<const Cluster*>(latticeOf(h).getElement(id)->getCluster(3)); };
    for (const QVFace& f : m.faces) {
      if (f.isDeleted()) continue;
      // The element id is used to index the lattice in the next check, so a face without one has
      // to stop the test here.
      ASSERT_GE(faceElement(f), 0);
      EXPECT_FALSE(removed.count(groupOf(faceElement(f)))) << "face of removed element " << faceElement(f);
    }
    for (const Cluster* c : kept) {
      // Each kept group is cut out of the glued mesh and checked alone, so an opening towards a
      // removed neighbour shows up as a problem of this piece.
      const std::vector<std::string> problems = qvtest::checkMesh(qvtest::elementPiece(m, [&](int id) { return groupOf(id) == c; }));
      // The message is evaluated only on failure, so front() is not called on an empty list.
      EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    }
  }
}

// Tessellation and relaxation are switched on but must have no effect. Added faces would change
// the face count, and moved vertices would be missing from the fragment mesh's positions.
TEST(DamageStage, WithoutGlueNothingIsGluedTessellatedOrRelaxed) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 40, 3});
  qvtest::setFloat(h, Id::damage_random, 40.0f);
  qvtest::setInt(h, Id::tesselate, 1);
  qvtest::setFloat(h, Id::mesh_relax, 0.5f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  const QVMesh& frag = h->fragmentState().fragmentMesh;
  const QVMesh& m = h->damageState().damageMesh;
  const std::set<int> damaged = sortedSet(qvtest::damagedElements(*h));
  ASSERT_FALSE(damaged.empty());
  int expectedFaces = 0;
  // The faces that should survive are those whose element is undamaged.
  for (const QVFace& f : frag.faces) expectedFaces += damaged.count(faceElement(f)) ? 0 : 1;
  EXPECT_EQ(liveFaces(m), expectedFaces);
  std::set<std::tuple<float, float, float>> before;
  for (const QVVertex& v : frag.verts) before.emplace(v.pos.x, v.pos.y, v.pos.z);
  // Positions are compared exactly, because unglued vertices must keep the very coordinates they
  // had in the fragment mesh.
  for (const QVVertex& v : m.verts) EXPECT_TRUE(before.count({v.pos.x, v.pos.y, v.pos.z}));
}

TEST(DamageStage, ModifyPassHandsOutTheDamagedMesh) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 20, 3});
  qvtest::setFloat(h, Id::damage_random, 40.0f);
  host::ClearPromptHistory();
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_EQ(h->passState().stage, 2);
  EXPECT_EQ(h->passState().chainBits, 3u);
  Mesh out;
  ASSERT_TRUE(Api::GetFinalMesh(h, out));
  // The mesh handed out has no deleted faces, so its plain face count equals the live count of the
  // damage mesh.
  EXPECT_EQ(out.getNumFaces(), liveFaces(h->damageState().damageMesh));
  EXPECT_LT(out.getNumFaces(), h->fragmentState().fragmentMesh.getNumFaces());
  std::vector<std::wstring> texts;
  for (const host::PromptEvent& e : host::PromptHistory()) texts.push_back(e.text);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Damage process..."), texts.end());
  EXPECT_EQ(texts.back(), L"Fragment, Damage is done.");
}

TEST(DamageStage, FailedReadPopsThePromptAndForcesAFullPass) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 20, 3});
  qvtest::setFloat(h, Id::damage_random, 40.0f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  // The inversion switch has no value at time 0 and no handler supplies one:
  // the stage's read throws after the methods ran.
  h->setValidInterval<int>(Id::damage_opt_inv, Interval(10, 20));
  Api::IQVDamage::InvalidateDmTotal(h);
  host::ClearPromptHistory();
  Interval valid = FOREVER;
  EXPECT_THROW(Api::Modify(h, 0, valid), InvalidParamException);
  int depth = 0;
  // A push counts 1, a pop -1 and other events 0, so push, other, pop sums to 0. A prompt left
  // open by the exception would leave a positive sum.
  for (const host::PromptEvent& e : host::PromptHistory())
    depth += e.kind == host::PromptEvent::kPush ? 1 : e.kind == host::PromptEvent::kPop ? -1 : 0;
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(h->damageState().dmTotalValid.InInterval(0));
  EXPECT_EQ(h->passState().stage, 0);
  EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);

  h->setValidInterval<int>(Id::damage_opt_inv, FOREVER);
  // No invalidation is requested here. The failed pass left the total interval not covering time
  // 0, and that alone must make this pass run the stage again.
  ASSERT_TRUE(qvtest::modifyAt0(h));
  EXPECT_EQ(h->passState().stage, 2);
  EXPECT_EQ(liveFaces(h->damageState().damageMesh), liveFaces(h->damageState().damageBaseMesh));
  EXPECT_LT(liveFaces(h->damageState().damageMesh), h->fragmentState().fragmentMesh.getNumFaces());
}

TEST(DamageStage, InnerMaterialReachesTheFinalMesh) {
  Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 20, 3});
  qvtest::setFloat(h, Id::damage_random, 40.0f);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  // Only the material changes between the passes. The parameter counts from 1 and the face's matID
  // from 0, so 7 must arrive as 6.
  qvtest::setInt(h, Id::mesh_material_id, 7);
  Api::IQVDamage::InvalidateDmMaterial(h);
  ASSERT_TRUE(qvtest::modifyAt0(h));
  int inner = 0;
  for (const QVFace& f : h->passState().finalMesh->faces) {
    if (f.isDeleted() || !(f.flags & kFaceInner)) continue;
    ++inner;
    EXPECT_EQ(f.matID(), 6u);
  }
  // Without an inner face the check in the loop would not have run at all.
  EXPECT_GT(inner, 0);
  EXPECT_EQ(h->passState().finalMesh, &h->damageState().damageMesh);
}

// Pieces are counted by their face groups: Explode must return one BitArray per undamaged cluster,
// whether or not it glues.
TEST(DamageStage, ExplodeHandsOutOnePiecePerIntactGroup) {
  for (int glue : {0, 1}) {
    Api::Handle h = qvtest::damageEngine({LatticeKind::Voronoi, 30, 3});
    qvtest::setFloat(h, Id::damage_random, 40.0f);
    ASSERT_TRUE(qvtest::modifyAt0(h));
    std::size_t intact = 0;
    for (const Cluster& c : damageSet(h)->clusters) intact += c.hasFlags(CLUSTER_DAMAGED) ? 0 : 1;
    ASSERT_GT(intact, 0u);
    Mesh out;
    std::vector<BitArray> groups;
    ASSERT_TRUE(Api::Explode(h, 0, glue == 1, false, out, groups));
    EXPECT_EQ(groups.size(), intact) << "glue " << glue;
  }
}
