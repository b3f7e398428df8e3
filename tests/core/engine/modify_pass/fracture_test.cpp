// The fragmenting pass end to end through the exported functions, with the
// engine's internals checked where the exports do not show them.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <array>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "engine/qvshatter.h"
#include "support/engine_state_access.h"
#include "mesh/shatter_face_data.h"
#include "host/interface.h"
#include "host/main_thread.h"
#include "host/win.h"
#include "host/mesh.h"
#include "host/obj_io.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using namespace qvtest;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

struct Config {
  int type = 1;  // 0 tetrahedra, 1 Voronoi
  int count = 10;
  int seed = 1;
  Point3 gizmoScale{1.0f, 1.0f, 1.0f};
  // Jitter of the tetrahedral lattice's nodes (0..100; 100 is the default).
  // An unjittered grid puts cut planes exactly through mesh faces and edges.
  int noise = 100;
};

Api::Handle makeEngine(Mesh& mesh, const Config& s) {
  Api::Handle h = Api::New(mesh, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, s.type, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, s.count, v, 0);
  Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, s.seed, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::tetra_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::noise_scale, 0, s.noise, v, 0);
  Matrix3 g(1);
  g.SetRow(0, Point3(s.gizmoScale.x, 0.0f, 0.0f));
  g.SetRow(1, Point3(0.0f, s.gizmoScale.y, 0.0f));
  g.SetRow(2, Point3(0.0f, 0.0f, s.gizmoScale.z));
  g.SetRow(3, Point3(0.0f, 0.0f, 0.0f));
  Api::IQVParams::setParam<Matrix3>(h, Id::lattice_gizmo_tm, 0, g, v, 0);
  return h;
}

// The same mesh and settings modified twice, once with every loop on the
// calling thread: a parallel run's results beside a serial run's.
struct ParallelAndSerial {
  Api::Handle parallel, serial;
};
ParallelAndSerial modifyBothWays(Mesh& mesh, const Config& s) {
  ParallelAndSerial runs{makeEngine(mesh, s), makeEngine(mesh, s)};
  Interval v1 = FOREVER, v2 = FOREVER;
  EXPECT_TRUE(Api::Modify(runs.parallel, 0, v1));
  SerialLoops loops;
  EXPECT_TRUE(Api::Modify(runs.serial, 0, v2));
  return runs;
}

// The pieces of the fragment mesh by element id.
std::map<int, QVMesh> piecesOf(const QVMesh& m) {
  std::map<int, QVMesh> out;
  std::map<int, std::map<int, int>> remap;
  for (const QVFace& f : m.faces) {
    const QVShatterFaceData* d = shatterData(f);
    const int e = d ? d->element : -1;
    QVMesh& p = out[e];
    auto& r = remap[e];
    QVFace nf = f;
    for (int k = 0; k < 3; ++k) {
      auto [it, added] = r.emplace(f.v[k], p.getNumVerts());
      if (added) p.verts.push_back(m.verts[f.v[k]]);
      nf.v[k] = it->second;
    }
    nf.e = {-1, -1, -1};
    p.faces.push_back(nf);
  }
  for (auto& [e, p] : out) p.flags = kMeshFaces;
  return out;
}

double volumeOf(Mesh& host) { return HostSignedVolume(host); }

struct Outcome {
  int pieces = 0;
  double volume = 0.0;
  std::vector<std::string> problems;
};

Outcome checkFragments(const QVMesh& frag) {
  Outcome o;
  for (const auto& [e, p] : piecesOf(frag)) {
    if (e < 0) o.problems.push_back("face without element");
    // Closed, consistently wound, no degenerate face.
    for (const std::string& v : qvtest::checkMesh(p)) o.problems.push_back("element " + std::to_string(e) + ": " + v);
    o.volume += qvtest::signedVolume(p);
    ++o.pieces;
  }
  return o;
}

class FractureCases : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

}  // namespace

TEST_P(FractureCases, FragmentsAreClosedAndConserveVolume) {
  const auto [shape, type, count] = GetParam();
  Mesh input = shape == 0   ? MakeHostUnitCube()
               : shape == 1 ? MakeHostSphere(12, 16, 1.0f)
               : shape == 2 ? MakeHostTwoCubes()
                            : MakeHostLShape();
  const double inputVolume = volumeOf(input);
  Config s;
  s.type = type;
  s.count = count;
  Api::Handle h = makeEngine(input, s);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  EXPECT_EQ(h->passState().stage, 1);
  const Outcome o = checkFragments(h->fragmentState().fragmentMesh);
  EXPECT_TRUE(o.problems.empty()) << o.problems.size() << " problems, first: " << o.problems.front();
  EXPECT_NEAR(o.volume, inputVolume, 1e-4 * inputVolume);
  EXPECT_EQ(o.pieces, h->fragmentState().fragmentCount);
  EXPECT_GT(o.pieces, 1);
  Mesh out;
  ASSERT_TRUE(Api::GetFinalMesh(h, out));
  EXPECT_NEAR(volumeOf(out), inputVolume, 1e-4 * inputVolume);
}

INSTANTIATE_TEST_SUITE_P(ShapesAndLattices, FractureCases,
                         ::testing::Values(std::make_tuple(0, 1, 10), std::make_tuple(0, 1, 50),
                                           std::make_tuple(0, 1, 200), std::make_tuple(1, 1, 10),
                                           std::make_tuple(1, 1, 50), std::make_tuple(1, 1, 200),
                                           std::make_tuple(0, 0, 0), std::make_tuple(1, 0, 0),
                                           std::make_tuple(2, 1, 50), std::make_tuple(2, 0, 0),
                                           std::make_tuple(3, 1, 50), std::make_tuple(3, 0, 0)));

// Seed 20036 draws one point seed twice among 300: every point still makes
// its own fragment.
TEST(Fracture, EveryPointOfACloudMakesAFragmentWhenItsGeneratorRepeatsADraw) {
  Mesh input = MakeHostSphere(12, 16, 1.0f);
  Config s;
  s.count = 300;
  s.seed = 20036;
  Api::Handle h = makeEngine(input, s);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  EXPECT_EQ(h->fragmentState().fragmentCount, 300);
  EXPECT_TRUE(h->fragmentState().emptyElements.empty());
}

TEST(Fracture, CapFacesCarryElementSideFlagsAndMaterial) {
  Mesh input = MakeHostUnitCube();
  Config s;
  s.count = 8;
  Api::Handle h = makeEngine(input, s);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::mesh_material_id, 0, 5, v, 0);
  host::ClearPromptHistory();
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  int inner = 0;
  for (const QVFace& f : h->fragmentState().fragmentMesh.faces) {
    const QVShatterFaceData* d = shatterData(f);
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->element, 0);
    if (f.flags & kFaceInner) {
      ++inner;
      EXPECT_EQ(f.flags & kFaceSelected, kFaceSelected);
      EXPECT_GE(d->side, 0);
      EXPECT_EQ(d->originalFace, -1);
      EXPECT_EQ(f.matID(), 4u);
    } else {
      EXPECT_GE(d->originalFace, 0);
    }
  }
  EXPECT_GT(inner, 0);
  // 8 cells make 2 chunks: the prompts show 0% and 50%, never 100%.
  std::vector<std::wstring> texts;
  for (const host::PromptEvent& e : host::PromptHistory()) texts.push_back(e.text);
  const std::vector<std::wstring> expected = {L"Fragment process...[Hold Esc to cancel the process]",
                                              L"Fragment process...0% [Hold Esc to cancel the process]",
                                              L"Fragment process...50% [Hold Esc to cancel the process]", L"",
                                              L"Fragment is done."};
  EXPECT_EQ(texts, expected);
}

TEST(Fracture, SameSeedSameFragmentsAndSerialEqualsParallel) {
  Mesh a = MakeHostSphere(10, 12, 1.0f);
  Config s;
  s.count = 40;
  const auto [h1, h2] = modifyBothWays(a, s);
  ASSERT_TRUE(sameMesh(h1->fragmentState().fragmentMesh, h2->fragmentState().fragmentMesh, true));
  EXPECT_EQ(h1->fragmentState().emptyElements, h2->fragmentState().emptyElements);
  EXPECT_EQ(h1->fragmentState().surfaceElements, h2->fragmentState().surfaceElements);
  EXPECT_EQ(h1->fragmentState().innerElements, h2->fragmentState().innerElements);
}

TEST(Fracture, NonUniformGizmoScaleStillConservesVolume) {
  // Voronoi cells are cut by planes that follow the gizmo's scale exactly. The
  // tetrahedral grid is built for the input box; a scale below 1 shrinks it
  // below the mesh on that axis, so it has to grow to reach the whole mesh.
  struct Case {
    const char* name;
    int shape;  // 0 unit cube, 1 sphere
    int type;
    Point3 scale;
  };
  const Case cases[] = {
      {"voronoi sphere", 1, 1, Point3(1.0f, 2.5f, 0.4f)},
      {"voronoi cube", 0, 1, Point3(0.5f, 1.3f, 0.8f)},
      {"tetra sphere", 1, 0, Point3(0.5f, 1.3f, 0.8f)},
      {"tetra cube", 0, 0, Point3(0.5f, 1.3f, 0.8f)},
      {"tetra sphere, all axes below 1", 1, 0, Point3(0.3f, 0.6f, 0.45f)},
  };
  for (const Case& c : cases) {
    Mesh input = c.shape == 0 ? MakeHostUnitCube() : MakeHostSphere(12, 16, 1.0f);
    const double vol = volumeOf(input);
    Config s;
    s.type = c.type;
    s.count = 30;
    s.gizmoScale = c.scale;
    Api::Handle h = makeEngine(input, s);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid)) << c.name;
    EXPECT_EQ(h->passState().stage, 1) << c.name;
    const Outcome o = checkFragments(h->fragmentState().fragmentMesh);
    EXPECT_TRUE(o.problems.empty()) << c.name << ": " << o.problems.front();
    EXPECT_GT(o.pieces, 1) << c.name;
    EXPECT_NEAR(o.volume, vol, 1e-4 * vol) << c.name;
  }
}

TEST(Fracture, TetraGridOfAGizmoThatCoversTheMeshIsUnchanged) {
  // A gizmo that already covers the mesh (scale 1 or above) walks exactly the
  // grid of the input box: same nodes, same order.
  Mesh input = MakeHostSphere(12, 16, 1.0f);
  for (const Point3& scale : {Point3(1.0f, 1.0f, 1.0f), Point3(1.5f, 1.0f, 2.0f)}) {
    Config s;
    s.type = 0;
    s.gizmoScale = scale;
    Api::Handle h = makeEngine(input, s);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid));
    TetraGridSettings g;
    g.counts[0] = g.counts[1] = g.counts[2] = 3;
    g.seed = s.seed;
    g.noiseScale = s.noise;
    Lattice ref;
    ASSERT_TRUE(ref.buildTetraGrid(g, h->fragmentState().latticeSize, h->fragmentState().vertBox));
    ASSERT_EQ(h->fragmentState().lattice.vertices.size(), ref.vertices.size());
    for (std::size_t i = 0; i < ref.vertices.size(); ++i)
      ASSERT_EQ(h->fragmentState().lattice.vertices[i].position, ref.vertices[i].position) << i;
    EXPECT_EQ(h->fragmentState().lattice.boundaryFaces.size(), ref.boundaryFaces.size());
  }
}

TEST(Fracture, EscDuringABatchThrowsAndLeavesNoPartOfIt) {
  Mesh input = MakeHostSphere(10, 12, 1.0f);
  Config s;
  s.count = 40;
  Api::Handle h = makeEngine(input, s);
  std::atomic<int> polls{0};
  h->cancellation().setPoll([&polls] { return ++polls > 5; });
  const std::size_t promptsBefore = host::PromptStack().size();
  Interval valid(0, 100);
  try {
    Api::Modify(h, 0, valid);
    ADD_FAILURE() << "no exception";
  } catch (const CancelFragmentException& e) {
    EXPECT_STREQ(e.what(), "The Fragment process aborted");
  }
  h->cancellation().setPoll(nullptr);
  // Every prompt the stage pushed is gone again; the abort is shown for 5 s.
  EXPECT_EQ(host::PromptStack().size(), promptsBefore);
  EXPECT_EQ(host::CurrentPrompt(), L"The Fragment process aborted");
  EXPECT_EQ(valid.Start(), 0);
  EXPECT_EQ(valid.End(), 100);
  EXPECT_EQ(h->fragmentState().fragmentMesh.getNumFaces(), 0);
  EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);
  EXPECT_EQ(h->passState().stage, 0);
  // The next pass starts afresh and completes.
  Interval again = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, again));
  EXPECT_EQ(h->passState().stage, 1);
  EXPECT_GT(h->fragmentState().fragmentCount, 1);
}

// An engine cancelled while another one cuts leaves the other's pass alone:
// the stop flag belongs to the engine that raised it.
TEST(Fracture, CancelOfOneEngineDoesNotStopAnotherRunningAtTheSameTime) {
  Mesh input = MakeHostSphere(10, 12, 1.0f);
  Config s;
  s.count = 40;
  Api::Handle stopped = makeEngine(input, s);
  Api::Handle running = makeEngine(input, s);
  Api::Handle reference = makeEngine(input, s);
  stopped->cancellation().setPoll([] { return true; });
  reference->cancellation().setPoll(nullptr);
  bool stoppedThrew = false;
  std::once_flag once;
  // The other engine's whole pass runs, and is cancelled, in the middle of
  // this one's cut.
  // The nested pass runs on a worker, which the host never does: its
  // prompts are off the main thread by design here.
  const bool check_was_on = host::ThreadCheckEnabled();
  host::EnableThreadCheck(false);
  running->cancellation().setPoll([&] {
    std::call_once(once, [&] {
      Interval v = FOREVER;
      try {
        Api::Modify(stopped, 0, v);
      } catch (const CancelFragmentException&) {
        stoppedThrew = true;
      }
    });
    return false;
  });
  Interval valid = FOREVER;
  const bool ran = Api::Modify(running, 0, valid);
  host::EnableThreadCheck(check_was_on);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(stoppedThrew);
  EXPECT_EQ(stopped->passState().stage, 0);
  Interval refValid = FOREVER;
  ASSERT_TRUE(Api::Modify(reference, 0, refValid));
  EXPECT_EQ(running->passState().stage, 1);
  EXPECT_EQ(running->fragmentState().fragmentCount, reference->fragmentState().fragmentCount);
  EXPECT_EQ(running->fragmentState().fragmentMesh.getNumFaces(), reference->fragmentState().fragmentMesh.getNumFaces());
}

TEST(Fracture, EmptyBoxThrowsInputMeshBoxException) {
  Mesh empty;
  Api::Handle h = Api::New(empty, 0, true);
  Interval valid = FOREVER;
  try {
    Api::Modify(h, 0, valid);
    ADD_FAILURE() << "no exception";
  } catch (const InputMeshBoxException& e) {
    EXPECT_STREQ(e.what(), "Sub-object selection: No selected items");
  }
}

TEST(Fracture, SetMeshMakesTheInputStale) {
  Mesh cube = MakeHostUnitCube();
  Config s;
  Api::Handle h = makeEngine(cube, s);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  EXPECT_TRUE(Api::IQVInput::IsValid(h, 0));
  Mesh sphere = MakeHostSphere(10, 12, 2.0f);
  Api::IQVInput::SetMesh(h, sphere);
  EXPECT_FALSE(Api::IQVInput::IsValid(h, 0));
  Interval again = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, again));
  const Outcome o = checkFragments(h->fragmentState().fragmentMesh);
  EXPECT_NEAR(o.volume, HostSignedVolume(sphere), 1e-4 * HostSignedVolume(sphere));
}

TEST(Fracture, FailedLatticeBuildFailsThePass) {
  Mesh cube = MakeHostUnitCube();
  Config s;
  s.count = 0;  // no points
  Api::Handle h = makeEngine(cube, s);
  Interval valid = FOREVER;
  EXPECT_THROW(Api::Modify(h, 0, valid), QuarvexException);
  EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);
}

TEST(Fracture, FailedRebuildNeverCutsTheCellsOfTheEarlierLattice) {
  Mesh cube = MakeHostUnitCube();
  Config s;
  Api::Handle h = makeEngine(cube, s);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  ASSERT_GT(h->fragmentState().lattice.getNumElements(), 0);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, 0, v, 0);
  Api::IQVLattice::InvalidateVerts(h, true);
  Interval again = FOREVER;
  EXPECT_THROW(Api::Modify(h, 0, again), QuarvexException);
  EXPECT_TRUE(h->fragmentState().vertsValid.Empty());
  EXPECT_TRUE(h->fragmentState().sliceValid.Empty());
  EXPECT_EQ(h->fragmentState().lattice.getNumElements(), 0);
  EXPECT_EQ(h->passState().stage, 0);
  EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);
}

TEST(Fracture, ExplodeGivesOneGroupPerFragment) {
  Mesh cube = MakeHostUnitCube();
  Config s;
  s.count = 12;
  Api::Handle h = makeEngine(cube, s);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  Mesh out;
  std::vector<BitArray> groups;
  ASSERT_TRUE(Api::Explode(h, 0, false, true, out, groups));
  EXPECT_EQ(static_cast<int>(groups.size()), h->fragmentState().fragmentCount);
  for (const BitArray& g : groups) EXPECT_EQ(g.GetSize(), out.getNumFaces());
}

// Also with the normals numbered in several parts of faces.
TEST(Fracture, PostProcessingMapsAndNormalsTheFragments) {
  for (int count : {6, 400}) {
    SCOPED_TRACE(count);
    Mesh mapped = qvtest::MakeHostMappedCube();
    Config s;
    s.count = count;
    Api::Handle h = makeEngine(mapped, s);
    ASSERT_TRUE(h->inputState().inputMesh.flags & kMeshUVWMaps);
    ASSERT_TRUE(h->inputState().inputMesh.flags & kMeshVNormalMaps);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid));
    const QVMesh& m = h->fragmentState().fragmentMesh;
    EXPECT_TRUE(m.flags & kMeshUVWMaps);
    EXPECT_TRUE(m.flags & kMeshVNormalMaps);
    qvtest::MeshCheckOptions open;
    open.closed = false;
    open.consistentWinding = false;
    open.minArea = -1.0f;
    EXPECT_EQ(qvtest::checkMesh(m, open), std::vector<std::string>{});
    // Every face has a normal at each corner; a cap face gets its own face normal.
    const QVVNormalMap& n = m.vnormalMaps.at(0);
    ASSERT_EQ(n.faces.size(), m.faces.size());
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
      if (m.faces[f].flags & kFaceInner) {
        Point3 fn;
        if (m.getFaceNormal(static_cast<int>(f), 1e-7f, fn)) {
          EXPECT_NEAR(DotProd(fn, n.verts[static_cast<std::size_t>(n.faces[f][0])].normal), 1.0f, 1e-4f);
        }
      }
      for (int k = 0; k < 3; ++k) {
        ASSERT_GE(n.faces[f][k], 0);
        ASSERT_LT(n.faces[f][k], static_cast<int>(n.verts.size()));
      }
    }
    // A surface face the cut left whole (there are some at 6 cells) shares
    // its input face's normals, with their smoothing and corner lists.
    const QVMesh& input = h->inputState().inputMesh;
    const QVVNormalMap& in = input.vnormalMaps.at(0);
    int whole = 0;
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
      const QVFace& face = m.faces[f];
      const QVShatterFaceData* d = shatterData(face);
      if ((face.flags & (kFaceInner | kFaceSplit)) || !d || d->originalFace < 0) continue;
      ++whole;
      for (int k = 0; k < 3; ++k) {
        const QVVNormal& got = n.verts[static_cast<std::size_t>(n.faces[f][k])];
        const QVVNormal& want = in.verts[static_cast<std::size_t>(in.faces[static_cast<std::size_t>(d->originalFace)][k])];
        EXPECT_EQ(got.normal, want.normal) << "face " << f;
        EXPECT_EQ(got.smoothing, want.smoothing) << "face " << f;
        EXPECT_EQ(got.corners, want.corners) << "face " << f;
      }
    }
    if (count == 6) {
      EXPECT_GT(whole, 0);
    }
    if (count == 400) {
      EXPECT_GT(m.faces.size(), 3u * 2048u);
    }
    Mesh out;
    ASSERT_TRUE(Api::GetFinalMesh(h, out));
    EXPECT_TRUE(out.mapSupport(1));
  }
}

// The texture and normal pass runs its own parallel loops: a parallel pass
// hands out the same maps, value for value and index for index, also where
// the normals are numbered in several parts of faces.
TEST(Fracture, MapsAndNormalsOfAParallelPassEqualTheSerialOnes) {
  for (int count : {40, 400}) {
    SCOPED_TRACE(count);
    Mesh mapped = qvtest::MakeHostMappedCube();
    Config s;
    s.count = count;
    const auto [parallel, serial] = modifyBothWays(mapped, s);
    const QVMesh& a = parallel->fragmentState().fragmentMesh;
    const QVMesh& b = serial->fragmentState().fragmentMesh;
    ASSERT_TRUE(sameMesh(a, b, true));
    ASSERT_TRUE(a.flags & kMeshVNormalMaps);
    const QVVNormalMap& na = a.vnormalMaps.at(0);
    const QVVNormalMap& nb = b.vnormalMaps.at(0);
    EXPECT_EQ(na.faces, nb.faces);
    ASSERT_EQ(na.verts.size(), nb.verts.size());
    for (std::size_t i = 0; i < na.verts.size(); ++i) {
      ASSERT_EQ(na.verts[i].normal, nb.verts[i].normal) << "normal " << i;
      ASSERT_EQ(na.verts[i].smoothing, nb.verts[i].smoothing) << "normal " << i;
    }
    ASSERT_EQ(a.uvwMaps.size(), b.uvwMaps.size());
    for (const auto& entry : a.uvwMaps) {
      const QVMap<QVPoint3>& ma = entry.second;
      const QVMap<QVPoint3>& mb = b.uvwMaps.at(entry.first);
      EXPECT_EQ(ma.faces, mb.faces) << "channel " << entry.first;
      ASSERT_EQ(ma.verts.size(), mb.verts.size()) << "channel " << entry.first;
      for (std::size_t i = 0; i < ma.verts.size(); ++i) {
        ASSERT_TRUE(ma.verts[i].x == mb.verts[i].x && ma.verts[i].y == mb.verts[i].y && ma.verts[i].z == mb.verts[i].z)
            << "channel " << entry.first << " value " << i;
      }
    }
    if (count == 400) {
      EXPECT_GT(a.faces.size(), 3u * 2048u);
    }
  }
}

TEST(Fracture, GluedExplodeGivesOneClosedPieceWithTheInputVolume) {
  for (int type : {1, 0}) {
    Mesh cube = MakeHostUnitCube();
    Config s;
    s.type = type;
    s.count = 12;
    // A regular grid: on a jittered one the glued border can keep an open
    // edge where neighbouring pieces were cut at slightly different points.
    s.noise = 0;
    Api::Handle h = makeEngine(cube, s);
    Interval v = FOREVER;
    Api::IQVParams::setParam<float>(h, Id::glue_weld_threshold, 0, 1e-4f, v, 0);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid));
    Mesh out;
    std::vector<BitArray> groups;
    ASSERT_TRUE(Api::Explode(h, 0, true, false, out, groups));
    ASSERT_EQ(groups.size(), 1u) << "type " << type;
    EXPECT_EQ(groups[0].GetSize(), out.getNumFaces());
    EXPECT_LT(out.getNumFaces(), h->fragmentState().fragmentMesh.getNumFaces());
    std::string why;
    EXPECT_TRUE(HostMeshIsClosed(out, &why)) << "type " << type << ": " << why;
    EXPECT_NEAR(HostSignedVolume(out), 1.0, 1e-4) << "type " << type;
  }
}

TEST(Fracture, StretchedPointCloudCutsASqueezedCopyAndConservesVolume) {
  Mesh input = MakeHostSphere(12, 16, 1.0f);
  const double vol = HostSignedVolume(input);
  Config s;
  s.count = 30;
  Api::Handle h = makeEngine(input, s);
  Interval v = FOREVER;
  Api::IQVParams::setParam<Point3>(h, Id::fragment_stretching, 0, Point3(0.0f, 0.0f, 50.0f), v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
  ASSERT_LT(h->fragmentState().lattice.stretch.z, 1.0f);
  // The squeezed copy is indexed for its own positions.
  EXPECT_TRUE(h->fragmentState().squeezedMesh.flags & kMeshTriIndex);
  EXPECT_NEAR(h->fragmentState().squeezedMesh.box.max().z, 0.5f * h->inputState().inputMesh.box.max().z, 1e-4f);
  const Outcome o = checkFragments(h->fragmentState().fragmentMesh);
  EXPECT_TRUE(o.problems.empty()) << o.problems.front();
  EXPECT_NEAR(o.volume, vol, 1e-4 * vol);
}

// Every element with a piece is boxed around its faces' vertices as they end
// up in the fragment mesh: after a stretched cloud's vertices are moved back
// too, and for the whole tetrahedra as well as the cut ones.
TEST(Fracture, ElementBoxesHoldTheVerticesOfTheirFaces) {
  struct Variant {
    int type;
    Point3 stretch;
  };
  for (const Variant& c : {Variant{1, Point3(0.0f, 0.0f, 0.0f)}, Variant{1, Point3(0.0f, 0.0f, 50.0f)},
                           Variant{0, Point3(0.0f, 0.0f, 0.0f)}}) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", stretch " + std::to_string(c.stretch.z));
    Mesh input = MakeHostSphere(12, 16, 1.0f);
    Config s;
    s.type = c.type;
    s.count = c.type == 1 ? 40 : 3;
    Api::Handle h = makeEngine(input, s);
    Interval v = FOREVER;
    Api::IQVParams::setParam<Point3>(h, Id::fragment_stretching, 0, c.stretch, v, 0);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid));
    const QVMesh& m = h->fragmentState().fragmentMesh;
    Lattice& lattice = const_cast<Lattice&>(h->fragmentState().lattice);
    int boxed = 0;
    for (int e = 0; e < lattice.getNumElements(); ++e) {
      ShatterElement* el = lattice.getElement(e);
      if (el->isEmpty() || el->getNumFaces() == 0 || (c.type == 0 && !el->isCut())) continue;
      QVBBox want;
      for (const auto& [side, f] : el->faces())
        for (const int k : m.faces[static_cast<std::size_t>(f)].v) want.extend(m.verts[static_cast<std::size_t>(k)].pos);
      EXPECT_TRUE(el->getBox().min() == want.min() && el->getBox().max() == want.max()) << "element " << e;
      ++boxed;
    }
    EXPECT_GT(boxed, 2);
  }
}

TEST(Fracture, HeldEscOverTheHostCancelsThePass) {
  Mesh input = MakeHostUnitCube();
  Config s;
  s.count = 20;
  Api::Handle h = makeEngine(input, s);
  SetForegroundWindow(host::MainWindow());
  host::SetKeyDown(VK_ESCAPE, true);
  Interval valid = FOREVER;
  EXPECT_THROW(Api::Modify(h, 0, valid), CancelFragmentException);
  host::ResetKeys();
  // Esc over another process's window is not ours to take.
  SetForegroundWindow(host::CreateForeignWindow(GetCurrentProcessId() + 1));
  host::SetKeyDown(VK_ESCAPE, true);
  Interval again = FOREVER;
  EXPECT_TRUE(Api::Modify(h, 0, again));
  host::ResetKeys();
  SetForegroundWindow(host::MainWindow());
}


// An unjittered 3x3x3 tetrahedral lattice puts cut planes exactly on the
// faces, edges and vertices of box-like inputs: every piece must still close.
TEST(Fracture, UnjitteredTetraLatticeOnMeshFacesKeepsPiecesClosed) {
  for (int shape = 0; shape < 2; ++shape) {
    Mesh input = shape == 0 ? MakeHostLShape() : MakeHostUnitCube();
    const double inputVolume = volumeOf(input);
    Config s;
    s.type = 0;
    s.noise = 0;
    Api::Handle h = makeEngine(input, s);
    Interval v = FOREVER;
    Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(3.0f, 3.0f, 3.0f), v, 0);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid)) << "shape " << shape;
    const Outcome o = checkFragments(h->fragmentState().fragmentMesh);
    EXPECT_TRUE(o.problems.empty()) << "shape " << shape << ": " << o.problems.size()
                                    << " problems, first: " << (o.problems.empty() ? "" : o.problems.front());
    EXPECT_NEAR(o.volume, inputVolume, 1e-4 * inputVolume) << "shape " << shape;
    EXPECT_GT(o.pieces, 1) << "shape " << shape;

    Api::Handle serial = makeEngine(input, s);
    Api::IQVParams::setParam<Point3>(serial, Id::num_cubes, 0, Point3(3.0f, 3.0f, 3.0f), v, 0);
    Interval again = FOREVER;
    {
      SerialLoops loops;
      ASSERT_TRUE(Api::Modify(serial, 0, again));
    }
    ASSERT_TRUE(sameMesh(h->fragmentState().fragmentMesh, serial->fragmentState().fragmentMesh)) << "shape " << shape;
  }
}

// On a jittered lattice neighbouring pieces place the points where their
// shared side meets the surface apart by more than the weld distance: the
// glued piece must still close, and serial and parallel runs agree.
TEST(Fracture, JitteredTetraGlueGivesOneClosedPieceWithTheInputVolume) {
  for (int shape = 0; shape < 2; ++shape) {
    for (int seed : {1, 2, 3}) {
      Mesh input = shape == 0 ? MakeHostUnitCube() : MakeHostSphere(12, 16, 1.0f);
      const double vol = HostSignedVolume(input);
      Config s;
      s.type = 0;
      s.seed = seed;
      const auto glued = [&](bool serial, QVMesh& out) {
        Api::Handle h = makeEngine(input, s);
        Interval v = FOREVER;
        Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(3.0f, 3.0f, 3.0f), v, 0);
        Api::IQVParams::setParam<float>(h, Id::glue_weld_threshold, 0, 1e-4f, v, 0);
        Interval valid = FOREVER;
        std::optional<SerialLoops> loops;
        if (serial) loops.emplace();
        ASSERT_TRUE(Api::Modify(h, 0, valid) && h->explode(0, true, false));
        ASSERT_EQ(h->explodeState().elementGroups.size(), 1u);
        out = h->explodeState().explodedMesh();
      };
      QVMesh m, serial;
      glued(false, m);
      glued(true, serial);
      const std::string at = "shape " + std::to_string(shape) + " seed " + std::to_string(seed);
      const std::vector<std::string> problems = qvtest::checkMesh(m);
      EXPECT_TRUE(problems.empty()) << at << ": " << problems.size() << " problems, first: "
                                    << (problems.empty() ? "" : problems.front());
      EXPECT_NEAR(qvtest::signedVolume(m), vol, 1e-4 * vol) << at;
      ASSERT_TRUE(sameMesh(m, serial)) << at;
    }
  }
}

TEST(Fracture, ExplodeBeforeAnyPassLeavesTheCallersMeshWithoutFaces) {
  Mesh cube = MakeHostUnitCube();
  Api::Handle h = Api::New(cube, 0, true);
  Mesh out = MakeHostUnitCube();
  std::vector<BitArray> groups(1, BitArray(3));
  EXPECT_FALSE(Api::Explode(h, 0, true, true, out, groups));
  EXPECT_EQ(out.getNumFaces(), 0);
  EXPECT_EQ(groups.size(), 1u);
}

// The pass runs its loops on workers; every host call it makes (prompts, the
// Esc poll's window queries) must stay on the calling thread.
TEST(Fracture, ParallelVoronoiPassKeepsHostCallsOnTheMainThread) {
  const bool was_on = host::ThreadCheckEnabled();
  host::EnableThreadCheck(true);
  std::atomic<int> failures{0};
  host::ThreadCheckHandler old = host::SetThreadCheckHandler([&](const char*) { ++failures; });
  Mesh sphere = MakeHostSphere(10, 12, 1.0f);
  Config s;
  s.count = 60;
  Api::Handle h = makeEngine(sphere, s);
  Interval v = FOREVER;
  const bool ok = Api::Modify(h, 0, v);
  host::SetThreadCheckHandler(old);
  host::EnableThreadCheck(was_on);
  EXPECT_TRUE(ok);
  EXPECT_EQ(failures.load(), 0);
}

// Where the surface crosses the side between two pieces, both place the
// crossing at the same point, to the bit, whatever other sides cut either
// piece first: glue then welds their seams without any distance. Left
// unshared: a few crossings of the diagonals a cut lays inside a face. Each
// piece placing its points alone shared about one seam point in seven.
TEST(Fracture, NeighbouringPiecesShareTheirSeamPointsExactly) {
  struct Case {
    const char* name;
    Mesh (*make)();
    int type, count;
    double unshared;  // share of the seam points found in one piece only, at most
  };
  const Case cases[] = {
      {"sphere, 2 tetrahedral cubes", [] { return MakeHostSphere(32, 64, 1.0f); }, 0, 2, 0.01},
      {"sphere, 3 tetrahedral cubes", [] { return MakeHostSphere(32, 64, 1.0f); }, 0, 3, 0.01},
      {"sphere, 5 tetrahedral cubes", [] { return MakeHostSphere(32, 64, 1.0f); }, 0, 5, 0.01},
      {"torus, 5 tetrahedral cubes", [] { return MakeHostTorus(48, 24, 1.0f, 0.35f); }, 0, 5, 0.01},
      {"sphere, 60 Voronoi cells", [] { return MakeHostSphere(32, 64, 1.0f); }, 1, 60, 0.01},
      {"torus, 40 Voronoi cells", [] { return MakeHostTorus(48, 24, 1.0f, 0.35f); }, 1, 40, 0.01},
  };
  for (const Case& c : cases) {
    Mesh input = c.make();
    Config s;
    s.type = c.type;
    s.count = c.count;
    Api::Handle h = makeEngine(input, s);
    Interval v = FOREVER;
    Api::IQVParams::setParam<Point3>(h, Id::num_cubes, 0, Point3(float(c.count), float(c.count), float(c.count)), v, 0);
    Interval valid = FOREVER;
    ASSERT_TRUE(Api::Modify(h, 0, valid)) << c.name;
    const QVMesh& m = h->fragmentState().fragmentMesh;
    // Per element, its vertices on both a surface face and a cap face.
    std::map<int, std::map<int, int>> kinds;  // element -> vertex -> 1 surface | 2 cap
    for (const QVFace& f : m.faces)
      for (int k = 0; k < 3; ++k) kinds[faceElement(f)][f.v[k]] |= (f.flags & kFaceInner) ? 2 : 1;
    std::map<std::array<float, 3>, std::set<int>> owners;
    for (const auto& [element, verts] : kinds)
      for (const auto& [vert, kind] : verts)
        if (kind == 3) {
          const Point3& p = m.verts[static_cast<std::size_t>(vert)].pos;
          owners[{p.x, p.y, p.z}].insert(element);
        }
    int alone = 0;
    for (const auto& [p, elements] : owners) alone += elements.size() == 1 ? 1 : 0;
    EXPECT_GT(owners.size(), 200u) << c.name;
    EXPECT_LE(alone, c.unshared * static_cast<double>(owners.size())) << c.name << ": of " << owners.size() << " seam points";
  }
}
namespace {

// The unit cube fractured and glued into one piece with weld distance w.
Mesh gluedCube(int type, int count, int seed, float w) {
  Mesh cube = MakeHostUnitCube();
  Config s;
  s.type = type;
  s.count = count;
  s.seed = seed;
  Api::Handle h = makeEngine(cube, s);
  Interval v = FOREVER;
  Api::IQVParams::setParam<float>(h, Id::glue_weld_threshold, 0, w, v, 0);
  Interval valid = FOREVER;
  Mesh out;
  std::vector<BitArray> groups;
  EXPECT_TRUE(Api::Modify(h, 0, valid) && Api::Explode(h, 0, true, false, out, groups));
  EXPECT_EQ(groups.size(), 1u);
  return out;
}

}  // namespace

// The glued cube stays closed and keeps its volume:
// - at a weld distance of nothing, or the smallest one the modifier takes:
//   neighbouring pieces share their seam points exactly, so the weld joins
//   them. It used to find nothing (the search looked closer than the square
//   of the distance, 0 there), the seams were filled flat instead and the
//   cube kept less than half its volume;
// - at a weld distance that reaches across distinct surface points near a
//   corner, joining points on two of its edges (and on a side): the survivor
//   took the place of one of them and pulled the other edge's faces off
//   their planes (seed 4 kept 0.99939 of the volume). It goes to the corner
//   where their planes meet.
TEST(Fracture, GlueOfACubeKeepsItClosedAndWhole) {
  struct Case {
    int type, count;
    float w;
  };
  const Case cases[] = {{1, 12, 0.0f}, {1, 12, 1.1754944e-38f}, {1, 12, 1e-4f}, {0, 3, 0.0f}, {0, 3, 1.1754944e-38f},
                        {0, 3, 1e-4f}, {1, 12, 0.05f},          {1, 12, 0.1f},  {1, 12, 0.2f}};
  for (const Case& c : cases) {
    for (int seed = 1; seed <= 8; ++seed) {
      const std::string at = "type " + std::to_string(c.type) + ", weld " + std::to_string(c.w) + ", seed " +
                             std::to_string(seed);
      const Mesh out = gluedCube(c.type, c.count, seed, c.w);
      std::string why;
      EXPECT_TRUE(HostMeshIsClosed(out, &why)) << at << ": " << why;
      EXPECT_NEAR(HostSignedVolume(out), 1.0, 1e-6) << at;
    }
  }
}

// An explode by clusters (unglued) hands out one group per cluster: every
// face of the final mesh whose element the cluster holds, in face order,
// though a cluster's faces come in several runs of the mesh.
TEST(Fracture, ClusterExplodeListsEveryFaceOfItsElementsInFaceOrder) {
  Mesh sphere = MakeHostSphere(16, 24, 1.0f);
  Config s;
  s.count = 40;
  Api::Handle h = makeEngine(sphere, s);
  Api::IQVCluster::InitClusterParams(h, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::clusters_go, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_half_count, 0, 3, v, 0);
  Api::IQVParams::setParam<int>(h, Id::mesh_glue, 0, 0, v, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid) && h->explode(0, false, false));
  const QVMesh& m = h->explodeState().explodedMesh();
  ClusterSet* set = EngineStateAccess::cluster(*h).rootClusters.find(
      static_cast<int>(EngineStateAccess::pass(*h).chainBits), false);
  ASSERT_NE(set, nullptr);
  std::vector<std::vector<int>> expected;
  int runs = 0;
  for (const Cluster& c : set->clusters) {
    std::set<int> members;
    for (const ShatterElement* e : c.elements) members.insert(e->getId());
    std::vector<int> faces;
    for (int f = 0; f < m.getNumFaces(); ++f)
      if (members.count(faceElement(m.faces[static_cast<std::size_t>(f)]))) {
        runs += faces.empty() || faces.back() != f - 1;
        faces.push_back(f);
      }
    if (!faces.empty()) expected.push_back(std::move(faces));
  }
  ASSERT_GT(expected.size(), 1u);
  EXPECT_GT(runs, static_cast<int>(expected.size()));
  EXPECT_EQ(h->explodeState().elementGroups, expected);
}
