// The modify pass around the fragmenting stage: limits, the input transform,
// the cached pass and the invalidation exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"
#include "host/interface.h"
#include "host/mesh.h"
#include "lattice/lattice.h"
#include "support/host_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// Builds a mode 0 engine over the mesh and sets it to Voronoi cells from a given number of
// irregular points. No pass has run when it returns, so a test can still override any parameter
// before its first Modify, as the lattice type tests do with fragment_type.
Api::Handle voronoi(Mesh& m, int cells) {
  Api::Handle h = Api::New(m, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, cells, v, 0);
  return h;
}

// The validity intervals the invalidation exports touch, by name.
using IntervalOf = const Interval& (*)(const QVShatter&);
// These are plain functions so that their addresses can serve as keys: the invalidation test looks
// a function up in a list by pointer and then calls the same pointer to read the interval.
const Interval& inputValid(const QVShatter& e) { return e.inputState().inputValid; }
const Interval& vertsValid(const QVShatter& e) { return e.fragmentState().vertsValid; }
const Interval& elementsValid(const QVShatter& e) { return e.fragmentState().elementsValid; }
const Interval& sliceValid(const QVShatter& e) { return e.fragmentState().sliceValid; }
const Interval& fragMaterialValid(const QVShatter& e) { return e.fragmentState().fragMaterialValid; }

}  // namespace

// The limit is inclusive: with 20 cells a limit of 19 refuses the pass, 20 lets it through, and -1
// means no limit at all rather than a limit that every count exceeds.
TEST(ModifyPass, ElementLimitIsComparedWithTheLatticeCount) {
  Mesh cube = qvtest::MakeHostUnitCube();
  struct Case {
    int limit;
    bool throws;
  };
  for (const Case c : {Case{19, true}, Case{20, false}, Case{-1, false}}) {
    Api::Handle h = voronoi(cube, 20);
    Interval v = FOREVER;
    Api::IQVParams::setParam<int>(h, Id::max_tet_amount, 0, c.limit, v, 0);
    Interval valid = FOREVER;
    if (c.throws) {
      try {
        Api::Modify(h, 0, valid);
        ADD_FAILURE() << "limit " << c.limit;
      } catch (const ElementsRestrictException& e) {
        EXPECT_STREQ(e.what(), "Fragment is canceled. Increase Limit");
      }
      // After a refusal the final mesh points at the input mesh, so a caller that swallows the
      // exception still has a mesh to show and not a half-built result.
      EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);
    } else {
      EXPECT_TRUE(Api::Modify(h, 0, valid)) << "limit " << c.limit;
    }
  }
}

// Shows that the count is judged from the parameters alone. If the check ran after generation, the
// first case would have to produce a billion points before it could be refused. The second half
// shows that a refusal leaves the same engine usable.
TEST(ModifyPass, CountsOverTheLimitAreRefusedBeforeAnyPointOrCellIsMade) {
  Mesh cube = qvtest::MakeHostUnitCube();
  struct Case {
    const char* name;
    int type;
    int count;       // Voronoi points, or cubes along x of the tetrahedral grid
  };
  for (const Case c : {Case{"a billion Voronoi points", 1, 1000000000}, Case{"a million cubes", 0, 1000000}}) {
    SCOPED_TRACE(c.name);
    Api::Handle h = voronoi(cube, 50);
    Interval v = FOREVER;
    // The helper has already chosen type 1, so the grid case overwrites it with 0 here. Only the
    // count that belongs to the chosen type is then raised to the excessive value.
    Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, c.type, v, 0);
    if (c.type == 1)
      Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, c.count, v, 0);
    else
      Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(static_cast<float>(c.count), 3.0f, 3.0f), v, 0);
    Interval valid = FOREVER;
    EXPECT_THROW(Api::Modify(h, 0, valid), ElementsRestrictException);
    // This reference stays tied to the engine's own lattice, so the three checks below read the
    // state that the refused pass left behind.
    const Lattice& lattice = h->fragmentState().lattice;
    EXPECT_EQ(lattice.voroData.getNumPoints(), 0);
    EXPECT_TRUE(lattice.vertices.empty());
    EXPECT_TRUE(lattice.tetrahedra.empty());
    // A count within the limit builds again at the next pass.
    if (c.type == 1)
      Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, 20, v, 0);
    else
      Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(2.0f, 2.0f, 2.0f), v, 0);
    // Requests a rebuild explicitly, so that the pass below works from the lowered count and not
    // from whatever the refused pass recorded.
    Api::IQVLattice::InvalidateVerts(h, true);
    // Modify takes the interval by reference and may have changed it before throwing, so the
    // second pass starts again from FOREVER.
    valid = FOREVER;
    EXPECT_TRUE(Api::Modify(h, 0, valid));
    EXPECT_GT(h->fragmentState().fragmentCount, 0);
  }
}

// Probes both sides of the accepted range 0 to 2: -1 just below it, 3 just above it and 99 far
// outside. An unknown type raises InputMeshException and not the ElementsRestrictException of the
// count limits, so callers can tell the two failures apart.
TEST(ModifyPass, LatticeTypeOutsideTheThreeTypesFailsThePass) {
  Mesh cube = qvtest::MakeHostUnitCube();
  for (int type : {99, -1, 3}) {
    Api::Handle h = voronoi(cube, 10);
    Interval v = FOREVER;
    Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, type, v, 0);
    Interval valid = FOREVER;
    EXPECT_THROW(Api::Modify(h, 0, valid), InputMeshException) << type;
    EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh) << type;
  }
}

// With its three axis rows at zero the matrix has determinant 0, so no inverse exists to bring the
// mesh into input space and the pass has to stop before it cuts anything.
TEST(ModifyPass, SingularInputTransformAbortsWithItsTexts) {
  Mesh cube = qvtest::MakeHostUnitCube();
  Api::Handle h = voronoi(cube, 10);
  Interval v = FOREVER;
  Matrix3 zero(1);
  zero.SetRow(0, Point3(0.0f, 0.0f, 0.0f));
  zero.SetRow(1, Point3(0.0f, 0.0f, 0.0f));
  zero.SetRow(2, Point3(0.0f, 0.0f, 0.0f));
  Api::IQVParams::setParam<Matrix3>(h, Id::input_tm, 0, zero, v, 0);
  Interval valid = FOREVER;
  try {
    Api::Modify(h, 0, valid);
    ADD_FAILURE() << "no exception";
  } catch (const CancelFragmentException& e) {
    EXPECT_STREQ(e.what(), "Cannot calculate mesh position inverse");
  }
  // Two texts belong to this failure: the short reason travels in the exception, while the host's
  // prompt line gets the longer sentence for the user. Changing one does not change the other.
  EXPECT_EQ(host::CurrentPrompt(), L"The Fragment process aborted. Cannot calculate mesh position");
  // An empty interval holds no time, so a later pass cannot take the elements for already built.
  EXPECT_TRUE(h->fragmentState().elementsValid.Empty());
}

// The second pass runs at time 10, inside the 0 to 100 range given to the first, after only the
// material interval was dropped. It must therefore reuse the cut geometry and do no more than
// write the new material to the inner faces.
TEST(ModifyPass, CachedPassOnlyReappliesTheInnerMaterial) {
  Mesh cube = qvtest::MakeHostUnitCube();
  Api::Handle h = voronoi(cube, 10);
  Interval valid(0, 100);
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  // The face count and one vertex position act as a fingerprint of the first result. They are
  // copied out because the second pass works on the same fragmentMesh.
  const std::size_t faces = h->fragmentState().fragmentMesh.faces.size();
  const Point3 first = h->fragmentState().fragmentMesh.verts[0].pos;
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::mesh_material_id, 0, 5, v, 0);
  Api::IQVFragment::InvalidateFrMaterial(h);
  Interval again(0, 100);
  ASSERT_TRUE(Api::Modify(h, 10, again));
  ASSERT_EQ(h->fragmentState().fragmentMesh.faces.size(), faces);
  EXPECT_EQ(h->fragmentState().fragmentMesh.verts[0].pos, first);
  for (const QVFace& f : h->fragmentState().fragmentMesh.faces) {
    if (f.flags & kFaceInner) {
      // The parameter counts materials from 1 while faces store them from 0, so the value 5
      // appears as 4.
      EXPECT_EQ(f.matID(), 4u);
    }
  }
}

TEST(ModifyPass, InvalidationExportsSetExactlyTheirIntervals) {
  Mesh cube = qvtest::MakeHostUnitCube();
  using Fn = std::function<void(Api::Handle&)>;
  struct Case {
    const char* name;
    Fn call;
    // The intervals that must be empty after the call. Each watched interval missing from this
    // list must still hold some time.
    std::vector<IntervalOf> never;
  };
  // The table shows how far each call reaches along the chain of vertices, elements, slice and
  // material. Dropping the slice also drops the material, and dropping the elements drops both.
  // InvalidateInput leaves the whole chain alone, and InvalidateVerts with false empties just the
  // vertices on a point cloud.
  const std::vector<Case> cases = {
      {"InvalidateInput", [](Api::Handle& h) { Api::IQVInput::InvalidateInput(h); }, {&inputValid}},
      {"InvalidateFrSlice", [](Api::Handle& h) { Api::IQVFragment::InvalidateFrSlice(h); },
       {&sliceValid, &fragMaterialValid}},
      {"InvalidateFrMaterial", [](Api::Handle& h) { Api::IQVFragment::InvalidateFrMaterial(h); },
       {&fragMaterialValid}},
      {"InvalidateElements", [](Api::Handle& h) { Api::IQVLattice::InvalidateElements(h); },
       {&elementsValid, &sliceValid, &fragMaterialValid}},
      {"InvalidateVerts(false) on a point cloud", [](Api::Handle& h) { Api::IQVLattice::InvalidateVerts(h, false); },
       {&vertsValid}},
      {"InvalidateFrVertices(true)", [](Api::Handle& h) { Api::IQVFragment::InvalidateFrVertices(h, true); },
       {&vertsValid, &elementsValid, &sliceValid, &fragMaterialValid}},
  };
  const std::vector<IntervalOf> watched = {&inputValid, &vertsValid, &elementsValid, &sliceValid, &fragMaterialValid};
  for (const Case& c : cases) {
    // A new engine for each row, since intervals emptied by one call would otherwise still be
    // empty when the next is judged.
    Api::Handle h = voronoi(cube, 8);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid));
    // Without this check an interval that the pass never filled would look as if the call had
    // emptied it.
    for (IntervalOf m : watched) ASSERT_FALSE(m(*h).Empty()) << c.name;
    c.call(h);
    for (IntervalOf m : watched) {
      const bool expected = std::find(c.never.begin(), c.never.end(), m) != c.never.end();
      EXPECT_EQ(m(*h).Empty(), expected) << c.name;
    }
  }
}

TEST(ModifyPass, PreShatterMeasuresTheToleranceAndNumbersTheFaces) {
  Mesh cube = qvtest::MakeHostBox(Point3(0.0f, 0.0f, 0.0f), Point3(10.0f, 10.0f, 10.0f));
  Api::Handle h = voronoi(cube, 5);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_go, 0, 0, v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  float absErr = 0.0f;
  Interval any = FOREVER;
  Api::IQVParams::getParam<float>(h, Id::abs_err, 0, absErr, any, 0);
  // The tolerance follows the size of the input: a box with sides of 10 gives 0.01, a thousandth
  // of the side.
  EXPECT_NEAR(absErr, 0.01f, 1e-6f);
  for (int i = 0; i < h->inputState().inputMesh.getNumFaces(); ++i) {
    const QVShatterFaceData* d = shatterData(h->inputState().inputMesh.faces[static_cast<std::size_t>(i)]);
    // Face data is optional on a face, so the pointer has to be checked before originalFace is
    // read.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->originalFace, i);
  }
}

// Each row gives the pre-shatter, weld and cap switches for a box with a hole. With pre-shatter
// off the open mesh is accepted as it is, with capping on the hole is closed, and with welding
// alone it stays open and the input is refused.
TEST(ModifyPass, OpenInputRepairTable) {
  struct Case {
    int preShatter, weld, cap;
    bool ok;
  };
  for (const Case c : {Case{0, 0, 0, true}, Case{1, 0, 1, true}, Case{1, 1, 0, false}}) {
    Mesh open = qvtest::MakeHostOpenBox();
    Api::Handle h = voronoi(open, 5);
    Interval v = FOREVER;
    Api::IQVParams::setParam<int>(h, Id::fragment_go, 0, 0, v, 0);
    Api::IQVParams::setParam<int>(h, Id::mesh_pre_shatter, 0, c.preShatter, v, 0);
    Api::IQVParams::setParam<int>(h, Id::mesh_pre_weld, 0, c.weld, v, 0);
    Api::IQVParams::setParam<int>(h, Id::mesh_pre_cap, 0, c.cap, v, 0);
    Interval valid = FOREVER;
    if (c.ok) {
      EXPECT_TRUE(Api::Modify(h, 0, valid)) << c.preShatter << c.weld << c.cap;
    } else {
      EXPECT_THROW(Api::Modify(h, 0, valid), InputMeshException) << c.preShatter << c.weld << c.cap;
      // The refusal must also leave the input invalid at time 0, so that a later pass cannot pick
      // up the rejected mesh as prepared.
      EXPECT_FALSE(Api::IQVInput::IsValid(h, 0));
    }
  }
}
