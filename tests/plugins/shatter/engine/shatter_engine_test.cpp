// The Shatter modifier over the real core library: the sample mesh fractured
// through the modifier keeps its volume, every fragment is closed, the count
// follows the chosen one; and the plug-in module as the headless host sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <unistd.h>

#include "host/fp_call.h"
#include "host/graphics_window.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/mxs_value.h"
#include "host/node.h"
#include "host/obj_io.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "QVShatter3dsMax.h"
#include "shatter_classdesc.h"
#include "shatter_param_ids.h"
#include "support/host_fixtures.h"
#include "support/program_run.h"

namespace {
// Scratch files carry the process id: the normal and the sanitizer builds
// run these programs at the same time on one machine.
std::string ScratchPath(const std::string& name) {
  return ::testing::TempDir() + "qv" + std::to_string(::getpid()) + "_" + name;
}

// A scratch folder made empty for one test and removed when it ends, failed or not.
struct ScratchDir {
  explicit ScratchDir(const std::string& name) : path(ScratchPath(name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  const std::string path;
};
}  // namespace

namespace {

using P = QVShatterParamID;

std::vector<Mesh> Elements(const Mesh& m) {
  std::vector<Mesh> out;
  BitArray done;
  done.SetSize(m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f) {
    if (done[f]) continue;
    BitArray el;
    m.ElementFromFace(f, el);
    done |= el;
    Mesh part;
    std::vector<int> remap(static_cast<std::size_t>(m.getNumVerts()), -1);
    std::vector<Face> faces;
    for (int g = 0; g < m.getNumFaces(); ++g) {
      if (!el[g]) continue;
      Face face = m.faces[g];
      for (int k = 0; k < 3; ++k) {
        int& r = remap[face.v[k]];
        if (r < 0) {
          r = part.getNumVerts();
          part.setNumVerts(r + 1, true);
          part.setVert(r, m.verts[face.v[k]]);
        }
        face.v[k] = static_cast<DWORD>(r);
      }
      faces.push_back(face);
    }
    part.setNumFaces(static_cast<int>(faces.size()));
    for (std::size_t i = 0; i < faces.size(); ++i) part.faces[static_cast<int>(i)] = faces[i];
    out.push_back(std::move(part));
  }
  return out;
}

// Scenes read back in this process need the class in the host's directory,
// as the loader puts it there for the plug-in module.
const bool kShatterRegistered = [] {
  host::RegisterClassDesc(GetQuarvexShatterDesc());
  return true;
}();

// The connected parts of a mesh (faces sharing a vertex), counted in one
// pass: how many, how many open (a directed edge without its opposite) and
// how many of no positive volume.
struct Pieces {
  int pieces = 0, open = 0, negative = 0;
};

Pieces CheckPieces(const Mesh& m) {
  std::vector<int> parent(static_cast<std::size_t>(m.getNumVerts()));
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  auto root = [&](int v) {
    while (parent[static_cast<std::size_t>(v)] != v) v = parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
    return v;
  };
  for (const Face& f : m.faces)
    for (int k = 1; k < 3; ++k) parent[static_cast<std::size_t>(root(static_cast<int>(f.v[k])))] = root(static_cast<int>(f.v[0]));
  std::map<int, double> volume;
  std::map<int, bool> open;
  std::set<std::pair<DWORD, DWORD>> directed;
  for (const Face& f : m.faces)
    for (int k = 0; k < 3; ++k) directed.insert({f.v[k], f.v[(k + 1) % 3]});
  for (const Face& f : m.faces) {
    const int r = root(static_cast<int>(f.v[0]));
    const Point3 &a = m.verts[f.v[0]], &b = m.verts[f.v[1]], &c = m.verts[f.v[2]];
    volume[r] += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                  double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
    for (int k = 0; k < 3; ++k)
      if (!directed.count({f.v[(k + 1) % 3], f.v[k]})) open[r] = true;
  }
  Pieces p;
  p.pieces = static_cast<int>(volume.size());
  for (const auto& [r, v] : volume) p.negative += v <= 0.0 ? 1 : 0;
  p.open = static_cast<int>(open.size());
  return p;
}

class ShatterEngine : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetScene(); }
  void TearDown() override { host::ResetScene(); }
};

TEST_F(ShatterEngine, VoronoiFractureOfTheSampleKeepsVolumeAndClosesEveryFragment) {
  host::ObjScene obj = host::ReadObj("samples/torus.obj");
  const double volume = qvtest::HostSignedVolume(obj.mesh);
  ASSERT_GT(volume, 0.0);
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = obj.mesh;
  INode* node = GetCOREInterface()->CreateObjectNode(tri);
  auto* mod = static_cast<QuarvexShatter*>(GetQuarvexShatterDesc()->Create(FALSE));
  host::ApplyModifier(node, mod);
  node->EvalWorldState(0);
  // Fragmenting is off on the first pass: the object passes through whole.
  EXPECT_EQ(Elements(static_cast<TriObject*>(node->EvalWorldState(0).obj)->GetMesh()).size(), 1u);

  IParamBlock2* pb = mod->pblock;
  pb->SetValue(P::fragment_type, 0, 1);
  pb->SetValue(P::voronoi_type, 0, 0);
  for (int count : {12, 5}) {
    SCOPED_TRACE(count);
    pb->SetValue(P::voronoi_irr_num, 0, count);
    pb->SetValue(P::fragment_go, 0, 1);
    const ObjectState& os = node->EvalWorldState(0);
    ASSERT_NE(os.obj, nullptr);
    const Mesh& result = static_cast<TriObject*>(os.obj)->GetMesh();
    const std::vector<Mesh> parts = Elements(result);
    EXPECT_GT(parts.size(), 1u) << std::string(host::CurrentPrompt().begin(), host::CurrentPrompt().end());
    EXPECT_LE(parts.size(), static_cast<std::size_t>(count));
    EXPECT_NEAR(qvtest::HostSignedVolume(result), volume, volume * 0.01);
    for (const Mesh& part : parts) {
      std::string why;
      EXPECT_TRUE(qvtest::HostMeshIsClosed(part, &why)) << why;
      EXPECT_GT(qvtest::HostSignedVolume(part), 0.0);
    }
  }
}

// A box (of 20 centred at the origin unless given) under a modifier with a
// random Voronoi cloud of count points, fragmenting on.
struct Fractured {
  INode* node;
  QuarvexShatter* mod;
};

Fractured FractureBox(int count, Point3 lo = Point3(-10, -10, -10), Point3 hi = Point3(10, 10, 10)) {
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = qvtest::MakeHostBox(lo, hi);
  INode* node = GetCOREInterface()->CreateObjectNode(tri);
  node->SetName(L"Block");
  auto* mod = static_cast<QuarvexShatter*>(GetQuarvexShatterDesc()->Create(FALSE));
  host::ApplyModifier(node, mod);
  node->EvalWorldState(0);
  IParamBlock2* pb = mod->pblock;
  pb->SetValue(P::fragment_type, 0, 1);
  pb->SetValue(P::voronoi_type, 0, 0);
  pb->SetValue(P::voronoi_irr_num, 0, count);
  pb->SetValue(P::fragment_go, 0, 1);
  node->EvalWorldState(0);
  return {node, mod};
}

const Mesh& ResultOf(INode* node) { return static_cast<TriObject*>(node->EvalWorldState(0).obj)->GetMesh(); }

TEST_F(ShatterEngine, ExplodeWithoutGlueMakesOneNodePerFragmentInPlace) {
  auto [node, mod] = FractureBox(8);
  node->SetNodeTM(0, TransMatrix(Point3(50, 0, 0)));
  const std::vector<Mesh> fragments = Elements(ResultOf(node));
  ASSERT_GT(fragments.size(), 1u);
  host::SetEditedObject(mod);
  mod->pblock->SetValue(P::explode_glue, 0, 0);
  const std::size_t before = host::SceneNodes().size();
  theHold.Begin();
  mod->pblock->SetValue(P::explode_go, 0, 1);
  theHold.Accept(L"Explode");
  const std::vector<INode*> all = host::SceneNodes();
  ASSERT_EQ(all.size() - before, fragments.size()) << std::string(host::CurrentPrompt().begin(), host::CurrentPrompt().end());
  double volume = 0;
  for (std::size_t i = before; i < all.size(); ++i) {
    INode* piece = all[i];
    EXPECT_EQ(std::wstring(piece->GetName()), i == before ? std::wstring(L"Block_s_") : L"Block_s_" + [&] {
      wchar_t n[8];
      std::swprintf(n, 8, L"%03d", static_cast<int>(i - before));
      return std::wstring(n);
    }());
    const Mesh& m = static_cast<TriObject*>(piece->GetObjectRef())->GetMesh();
    const Box3 local = m.getBoundingBox();
    EXPECT_TRUE(((local.pmin + local.pmax) * 0.5f).Equals(Point3(), 1e-3f));  // pivot at the centre
    // In the world the piece lies inside the moved block.
    const Matrix3 objectTM = piece->GetObjectTM(0);
    const Box3 world = m.getBoundingBox(&objectTM);
    EXPECT_GE(world.pmin.x, 40.0f - 1e-3f);
    EXPECT_LE(world.pmax.x, 60.0f + 1e-3f);
    volume += qvtest::HostSignedVolume(m);
  }
  EXPECT_NEAR(volume, 8000.0, 80.0);
  const std::wstring summary = L"Explode: success " + std::to_wstring(fragments.size()) + L", failed 0";
  EXPECT_EQ(host::CurrentPrompt(), summary);
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(host::SceneNodes().size(), before);
  host::SetEditedObject(nullptr);
}

// The first pass after loading must neither fit the lattice to the object
// again (a fresh modifier's 200 points) nor move the gizmos of a current
// scene: either gives other fragments. The off-centre box shows the move.
TEST_F(ShatterEngine, SavedSceneLoadsToTheSameFragments) {
  struct Case {
    int count;
    Point3 lo, hi;
  };
  for (const Case& c : {Case{6, Point3(-10, -10, -10), Point3(10, 10, 10)},
                        Case{8, Point3(0, 0, 0), Point3(200, 20, 100)}}) {
    SCOPED_TRACE(c.count);
    host::ResetScene();
    auto [node, mod] = FractureBox(c.count, c.lo, c.hi);
    const Mesh before = ResultOf(node);
    const std::vector<Mesh> fragments = Elements(before);
    ASSERT_GT(fragments.size(), 1u);
    ASSERT_LE(fragments.size(), static_cast<std::size_t>(c.count));
    const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
    ASSERT_FALSE(bytes.empty());
    const host::SceneIOResult load = host::LoadSceneFromBytes(bytes);
    ASSERT_TRUE(load.ok) << load.error.ToUTF8().data();
    INode* loaded = GetCOREInterface()->GetINodeByName(L"Block");
    ASSERT_NE(loaded, nullptr);
    const std::vector<Mesh> again = Elements(ResultOf(loaded));
    ASSERT_EQ(again.size(), fragments.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(again[i].getNumVerts(), fragments[i].getNumVerts());
      ASSERT_EQ(again[i].getNumFaces(), fragments[i].getNumFaces());
      for (int v = 0; v < again[i].getNumVerts(); ++v)
        EXPECT_TRUE(again[i].getVert(v).Equals(fragments[i].getVert(v), 1e-4f)) << "vertex " << v;
      EXPECT_NEAR(qvtest::HostSignedVolume(again[i]), qvtest::HostSignedVolume(fragments[i]), 1e-3);
    }
  }
}

TEST_F(ShatterEngine, CustomPointsSetByScriptAreTheLatticeAfterAPass) {
  auto [node, mod] = FractureBox(4);
  mod->pblock->SetValue(P::voronoi_type, 0, 1);
  host::SetEditedObject(mod);
  host::ValueScope scope;
  auto* pts = new Array();
  const Point3 wanted[] = {{-5, -5, -5}, {5, 5, 5}, {5, -5, 0}};
  for (const Point3& p : wanted) pts->append(new Point3Value(p));
  FPInterface& pc = *static_cast<FPQuarvexShatter*>(mod);
  host::CallFunction(pc, L"SetPC", 0, {pts, &false_value});
  node->EvalWorldState(0);
  auto* got = dynamic_cast<Array*>(host::CallFunction(pc, L"GetPC", 0, {&undefined}));
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE((*got)[i]->to_point3().Equals(wanted[i], 1e-3f)) << i;
  EXPECT_EQ(Elements(ResultOf(node)).size(), 3u);
  // The viewport shows the same points at the Lattice level.
  XFormModes modes;
  mod->ActivateSubobjSel(1, modes);
  ViewExp& vp = host::ActiveViewport();
  vp.getGW()->ClearRecorded();
  IDerivedObject* d = host::GetDerivedObject(node);
  EXPECT_EQ(mod->Display(0, node, &vp, 0, d->GetModContext(0)), 1);
  int dots = 0, sides = 0;
  for (const host::GwPrimitive& p : vp.getGW()->Recorded()) {
    if (p.kind == host::GwPrimitive::kMarker) ++dots;
    if (p.kind == host::GwPrimitive::kPolyline) ++sides;
  }
  EXPECT_EQ(dots, 3);
  EXPECT_GE(sides, 3 * 4);  // every cell has at least four sides
  host::SetEditedObject(nullptr);
}

#ifdef QVHOST_EXE
std::string RunHost(const std::string& args, int* status = nullptr) {
  const qvtest::ProgramRun r = qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins " + QV_PLUGIN_DIR + " " + args);
  if (status) *status = r.status;
  return r.output;
}

TEST(ShatterModule, HeadlessHostListsTheModifier) {
  const std::string out = RunHost("--list");
  EXPECT_NE(out.find("QVShatter_Max_2025.dlm \"Quarvex Shatter\" version 0x69784200, 1 classes"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"Quarvex Shatter\" internal QuarvexShatter, category \"Quarvex\", class id (0x3012699e, 0x1542316c)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("IQVShatter (0x3012699e, 0x1542316e) mixin"), std::string::npos) << out;
  EXPECT_NE(out.find("QVExternal (0x3042699e, 0x1562316e) static"), std::string::npos) << out;
}

TEST(ShatterModule, DemoScriptFollowsTheChosenCount) {
  const std::string obj = ScratchPath("shatter_demo_test.obj");
  for (int count : {12, 4}) {
    SCOPED_TRACE(count);
    const std::string out = RunHost("samples/shatter_demo.py samples/torus.obj " + obj + " " + std::to_string(count));
    const std::string key = "\nfragments ";
    const auto at = out.find(key);
    ASSERT_NE(at, std::string::npos) << out;
    const int fragments = std::stoi(out.substr(at + key.size()));
    EXPECT_GT(fragments, 1) << out;
    EXPECT_LE(fragments, count) << out;
    EXPECT_NE(out.find("of " + std::to_string(count) + " points"), std::string::npos) << out;
    host::ObjScene written = host::ReadObj(obj);
    EXPECT_EQ(static_cast<int>(written.groupNames.size()), fragments);
    // The explode made one object per fragment, and the saved scene holds them.
    EXPECT_NE(out.find("Explode: success " + std::to_string(fragments) + ", failed 0"), std::string::npos) << out;
    const std::string scene = ScratchPath("shatter_demo_test.qvscene");
    ASSERT_TRUE(host::LoadScene(host::utf8_to_wide(scene)).ok);
    EXPECT_EQ(static_cast<int>(host::SceneNodes().size()), 1 + fragments);
    std::remove(scene.c_str());
  }
  std::remove(obj.c_str());
}

// Glue through the modifier as a user sets it on a fine sphere (128 x 80
// UV sphere, edges about 0.05 long): the stage's glue of radial and half
// clusters, at the default weld distance and at 1.0, and Explode's glue of
// all fragments. A narrow hole left a glued piece open here.
TEST(ShatterModule, GluedPiecesOfAFineSphereAreClosedAndKeepItsVolume) {
  const std::string dir = ScratchPath("glue_sphere");
  std::filesystem::create_directories(dir);
  const std::string sphere = dir + "/sphere.obj";
  host::WriteObj(qvtest::MakeHostSphere(80, 128), sphere);
  int status = -1;
  const std::string out = RunHost("tests/plugins/shatter/engine/glue_sphere.py " + sphere + " " + dir, &status);
  EXPECT_EQ(status, 0) << out;
  for (const char* c : {"radial 4, weld 0.1", "radial 4, weld 1.0", "halves 3, weld 0.1", "no clusters, explode glue"})
    for (const std::string& label : {std::string(c), std::string(c) + ", explode"})
      EXPECT_NE(out.find("\n" + label + ": "), std::string::npos) << label << "\n" << out;
  EXPECT_EQ(out.find("FAULT"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

// Radial and half clusters through the modifier on a sphere of radius 1,
// smaller than the cutting grids' 5-unit cell: the radial grid once cut
// nothing there, so every count gave one piece.
TEST(ShatterModule, RadialAndHalfClustersCutAnObjectAFewUnitsAcross) {
  const ScratchDir scratch("cluster_pieces");
  const std::string sphere = scratch.path + "/sphere.obj";
  host::WriteObj(qvtest::MakeHostSphere(16, 24), sphere);
  int status = -1;
  const std::string out = RunHost("tests/plugins/shatter/engine/cluster_pieces.py " + sphere + " " + scratch.path, &status);
  EXPECT_EQ(status, 0) << out;
  for (const char* label : {"radial 2: 4 pieces", "radial 4: 8 pieces", "radial 6: 12 pieces", "halves 3: 4 pieces"})
    EXPECT_NE(out.find(std::string("\n") + label + " of "), std::string::npos) << label << "\n" << out;
  EXPECT_EQ(out.find("FAULT"), std::string::npos) << out;
}

// The script functions as a scene script calls them: the custom points
// round-trip through a pass, and a three-element mesh explodes into three nodes.
TEST(ShatterModule, ScriptsReachTheCustomPointsAndTheElementExplode) {
  const ScratchDir scratch("shatter_script_calls");
  const std::string& dir = scratch.path;
  std::string cubes;
  for (int c = 0; c < 3; ++c) {
    const float x = 10.0f * c;
    for (int v = 0; v < 8; ++v)
      cubes += "v " + std::to_string(x + (v & 1 ? 2 : 0)) + " " + std::to_string(v & 2 ? 2 : 0) + " " +
               std::to_string(v & 4 ? 2 : 0) + "\n";
  }
  const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                            {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
  cubes += "g blocks\n";
  for (int c = 0; c < 3; ++c)
    for (const auto& f : faces)
      cubes += "f " + std::to_string(f[0] + 8 * c) + " " + std::to_string(f[1] + 8 * c) + " " +
               std::to_string(f[2] + 8 * c) + "\n";
  std::ofstream(dir + "/blocks.obj") << cubes;
  const std::string script = dir + "/calls.py";
  std::ofstream(script) << "import qvhost\n"
                           "box = qvhost.import_obj('" + dir + "/blocks.obj')[0]\n"
                           "made = qvhost.QVExternal.explodeToElements(box, True, '_el')\n"
                           "print('exploded', [n.name for n in made])\n"
                           "node = qvhost.import_obj('samples/torus.obj')[0]\n"
                           "mod = qvhost.create('QuarvexShatter')\n"
                           "node.add_modifier(mod)\n"
                           "node.evaluate()\n"
                           "mod['fragment_type'] = 1\n"
                           "mod['voronoi_type'] = 1\n"
                           "mod.IQVShatter.SetPC([qvhost.Point3(1, 0, 0), qvhost.Point3(-1, 0, 0)], False)\n"
                           "node.evaluate()\n"
                           "qvhost.edit(mod)\n"
                           "print('points', len(mod.IQVShatter.GetPC(None)))\n";
  int status = 0;
  const std::string out = RunHost(script, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("exploded ['blocks_el', 'blocks_el001', 'blocks_el002']"), std::string::npos) << out;
  EXPECT_NE(out.find("points 2"), std::string::npos) << out;
}

// Scripts that hand the modifier wrong values, meshes it cannot fracture or
// calls it does not answer: each stops with a message naming the cause and a
// failing status, and the demo writes nothing.
TEST(ShatterModule, ScriptMistakesAndFailedPassesAreReported) {
  const ScratchDir scratch("shatter_bad_input");
  const std::string& dir = scratch.path;
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  const std::string open = write("open.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\n");
  const std::string empty = write("empty.obj", "v 0 0 0\n");
  // Two unit cubes overlapping by an eighth: each closed, together no solid whose volume the fragments can add up to.
  const std::string overlap = write("overlap.obj",
                                    "v 0 0 0\nv 0 0 1\nv 0 1 0\nv 0 1 1\nv 1 0 0\nv 1 0 1\nv 1 1 0\nv 1 1 1\n"
                                    "v .5 .5 .5\nv .5 .5 1.5\nv .5 1.5 .5\nv .5 1.5 1.5\n"
                                    "v 1.5 .5 .5\nv 1.5 .5 1.5\nv 1.5 1.5 .5\nv 1.5 1.5 1.5\n"
                                    "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n"
                                    "f 9 10 12 11\nf 13 15 16 14\nf 9 13 14 10\nf 11 12 16 15\nf 9 11 15 13\nf 10 14 16 12\n");
  const std::string setup = "import qvhost\nnode = qvhost.import_obj('samples/torus.obj')[0]\n"
                            "mod = qvhost.create('QuarvexShatter')\nnode.add_modifier(mod)\n";
  // Sets a value outside the range, prints what the block holds and the warning, and fails.
  const std::string held = setup +
                           "import sys, warnings\nbomb = qvhost.create('QV_Bmb')\n"
                           "def held(obj, name, value):\n"
                           "    with warnings.catch_warnings(record=True) as w:\n"
                           "        warnings.simplefilter('always')\n"
                           "        obj[name] = value\n"
                           "    print(name, 'holds', obj[name], '|', w[0].message)\n"
                           "    sys.exit(1)\n";
  const std::string faceTwice = "fuzz/corpus/obj_reader/face_twice.obj";
  struct Case {
    const char* name;
    std::string args;  // a script written to NAME.py when it starts with "import"
    std::string message;
  };
  const std::string out = dir + "/out.obj";
  const Case cases[] = {
      {"text_count", setup + "mod['voronoi_irr_num'] = 'abc'\n",
       "qvhost.ScriptTypeError: parameter voronoi_irr_num of Quarvex Shatter wants an integer, got str 'abc'\n"},
      {"fraction_count", setup + "mod['voronoi_irr_num'] = 2.7\n", "wants an integer, got float 2.7\n"},
      {"none_count", setup + "mod['voronoi_irr_num'] = None\n", "wants an integer, got NoneType None\n"},
      {"huge_count", setup + "mod['voronoi_irr_num'] = 2**40\n",
       "wants an integer from -2147483648 to 2147483647, got int 1099511627776\n"},
      {"text_switch", setup + "mod['fragment_go'] = 'yes'\n",
       "qvhost.ScriptTypeError: parameter fragment_go of Quarvex Shatter wants True or False, got str 'yes'\n"},
      // The block keeps its range, as the host's does, and says so; a script may make that an error.
      {"clamped_count", setup + "import warnings\nwarnings.simplefilter('error')\nmod['voronoi_irr_num'] = 0\n",
       "UserWarning: parameter voronoi_irr_num of Quarvex Shatter: 0 is outside its range 1 to 2147483647; it holds 1\n"},
      {"text_time", setup + "node.evaluate(time='x')\n",
       "qvhost.ScriptTypeError: time wants a number of frames or None, got str 'x'\n"},
      {"mixin", setup + "print(mod.interfaces)\nmod.IQVShatter.GetPC(None)\n",
       "['IQVShatter']\n"},
      {"mixin_call", setup + "mod.IQVShatter.GetPC(None)\n",
       "qvhost.MAXException: There is no interface pointer. Reason: shatter is not being edited at this moment.\n"},
      {"demo_open_mesh", "samples/shatter_demo.py " + open + " " + out + " 10",
       "prompt: PreShatter: Input mesh invalid\nPreShatter: Input mesh invalid: the mesh has 3 faces, fewer than the 4 "
       "of the smallest closed solid\nshatter_demo: the first pass failed: PreShatter: Input mesh invalid\n"},
      {"demo_face_twice", "samples/shatter_demo.py " + faceTwice + " " + out + " 10",
       "prompt: PreShatter: Input mesh invalid\nPreShatter: Input mesh invalid: a face is given twice: face 4 has the "
       "corners of face 3 (faces counted from 0), at (1, 0, 0), (0, 1, 0) and (0, 0, 1)\n"
       "shatter_demo: the first pass failed: PreShatter: Input mesh invalid\n"},
      // Values outside a range are kept at the nearest end, for every plug-in's block.
      {"glue_weld_threshold", held + "held(mod, 'glue_weld_threshold', -1)\n",
       "glue_weld_threshold holds 1.1754943508222875e-38 | parameter glue_weld_threshold of Quarvex Shatter: -1 is "
       "outside its range 1.1754944e-38 to 3.4028235e+38; it holds 1.1754944e-38\n"},
      {"relative_error", held + "held(mod, 'relative_error', 5)\n",
       "relative_error holds 0.10000000149011612 | parameter relative_error of Quarvex Shatter: 5 is outside its range "
       "1.1754944e-38 to 0.1; it holds 0.1\n"},
      {"mesh_pre_weld_threshold", held + "held(mod, 'mesh_pre_weld_threshold', -1)\n",
       "mesh_pre_weld_threshold holds 0.0 | parameter mesh_pre_weld_threshold of Quarvex Shatter: -1 is outside its "
       "range 0 to 3.4028235e+38; it holds 0\n"},
      {"damage_noise_return_type", held + "held(mod, 'damage_noise_return_type', 99)\n",
       "damage_noise_return_type holds 7 | parameter damage_noise_return_type of Quarvex Shatter: 99 is outside its "
       "range 0 to 7; it holds 7\n"},
      {"damage_noise_octaves", held + "held(mod, 'damage_noise_octaves', 1000)\n",
       "damage_noise_octaves holds 100 | parameter damage_noise_octaves of Quarvex Shatter: 1000 is outside its range "
       "0 to 100; it holds 100\n"},
      {"bomb_icon_type", held + "held(bomb, 'iconType', 7)\n",
       "iconType holds 2 | parameter iconType of QV_Bmb: 7 is outside its range 0 to 2; it holds 2\n"},
      {"bomb_range", held + "held(bomb, 'range', -50)\n",
       "range holds 0.0 | parameter range of QV_Bmb: -50 is outside its range 0 to 999999; it holds 0\n"},
      {"bomb_angle_degrees", held + "held(bomb, 'angle', 1)\n",
       "angle holds 5.0 | parameter angle of QV_Bmb: 1 is outside its range 5 to 360; it holds 5\n"},
      // Choices out of range are refused by name, value and range, at the set.
      {"fragment_type", setup + "mod['fragment_type'] = 99\n",
       "qvhost.ScriptRuntimeError: Runtime error: Cannot set parameter fragment_type of Quarvex Shatter to 99: it "
       "takes 0 to 2\n"},
      {"voronoi_type_high", setup + "mod['voronoi_type'] = 77\n",
       "Cannot set parameter voronoi_type of Quarvex Shatter to 77: it takes 0 to 4\n"},
      {"voronoi_type_negative", setup + "mod['voronoi_type'] = -1\n",
       "Cannot set parameter voronoi_type of Quarvex Shatter to -1: it takes 0 to 4\n"},
      {"voronoi_type_one_past", setup + "mod['voronoi_type'] = 5\n",
       "Cannot set parameter voronoi_type of Quarvex Shatter to 5: it takes 0 to 4\n"},
      {"tetra_type", setup + "mod['tetra_type'] = 2\n",
       "Cannot set parameter tetra_type of Quarvex Shatter to 2: it takes 0 to 1\n"},
      // Bricks in the plain mode: the pass says so and passes its input on uncut.
      {"bricks", setup + "import sys\nbefore = node.evaluate()\nmod['fragment_type'] = 2\nmod['fragment_go'] = True\n"
                          "after = node.evaluate()\nprint(after['errors'], after['faces'] == before['faces'], "
                          "after['vertices'] == before['vertices'], after['elements'])\nsys.exit(1)\n",
       "['Fragment: bricks are cut only in the simple-slice mode'] True True 1\n"},
      {"export_not_a_node", setup + "qvhost.export_obj('" + out + "', 'notanode')\n",
       "qvhost.ScriptTypeError: argument 'nodes' of export_obj wants a node or a list of nodes, got str 'notanode'\n"},
      {"demo_failed_check", "samples/shatter_demo.py " + overlap + " " + out + " 10",
       "shatter_demo: the fragments fail the check; kept as " + dir + "/out.failed-check.obj\n"},
      {"demo_no_faces", "samples/shatter_demo.py " + empty + " " + out + " 10",
       "qvhost.ScriptRuntimeError: Runtime error: \"" + empty +
           "\": the file holds no faces (1 vertices, no \"f\" lines): there is no mesh to read\n"},
      {"demo_text_count", "samples/shatter_demo.py samples/torus.obj " + out + " many",
       "shatter_demo: COUNT must be a whole number, not 'many'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = c.args.starts_with("import") ? write(std::string(c.name) + ".py", c.args) : c.args;
    int status = 0;
    const std::string output = RunHost(args, &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}
#endif

}  // namespace

// The modifier with its own defaults (absolute tolerance, collinear deletion,
// pre-weld, glue weld, node jitter) on spheres, the bundled torus, a cube and
// an L-shape, Voronoi and tetrahedral: every piece closed and of positive
// volume, the pieces' volumes adding up to the object's.
TEST_F(ShatterEngine, ModifierDefaultsCloseEveryPieceAndKeepTheVolume) {
  struct Case {
    const char* name;
    std::function<Mesh()> make;
    int count;  // Voronoi points, or with tetrahedra cubes per axis
    bool tetrahedra = false;
  };
  const Case cases[] = {
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }, 40},
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }, 100},
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }, 400},
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }, 1000},
      {"sphere 20k", [] { return qvtest::MakeHostSphere(80, 128); }, 5000},
      {"sphere 100k", [] { return qvtest::MakeHostSphere(160, 320); }, 1000},
      {"torus.obj", [] { return host::ReadObj("samples/torus.obj").mesh; }, 40},
      {"sphere 224", [] { return qvtest::MakeHostSphere(8, 16); }, 30},
      {"cube", [] { return qvtest::MakeHostUnitCube(); }, 50},
      {"cube, tetrahedra", [] { return qvtest::MakeHostUnitCube(); }, 2, true},
      {"cube, tetrahedra", [] { return qvtest::MakeHostUnitCube(); }, 5, true},
      {"L-shape, tetrahedra", [] { return qvtest::MakeHostLShape(); }, 4, true},
      {"sphere 20k, tetrahedra", [] { return qvtest::MakeHostSphere(80, 128); }, 3, true},
      {"torus.obj, tetrahedra", [] { return host::ReadObj("samples/torus.obj").mesh; }, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.count));
    host::ResetScene();
    Mesh input = c.make();
    const double volume = qvtest::HostSignedVolume(input);
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh() = input;
    INode* node = GetCOREInterface()->CreateObjectNode(tri);
    auto* mod = static_cast<QuarvexShatter*>(GetQuarvexShatterDesc()->Create(FALSE));
    host::ApplyModifier(node, mod);
    node->EvalWorldState(0);
    IParamBlock2* pb = mod->pblock;
    pb->SetValue(P::fragment_type, 0, c.tetrahedra ? 0 : 1);
    if (c.tetrahedra) {
      for (ParamID axis : {P::num_cubes_x, P::num_cubes_y, P::num_cubes_z}) pb->SetValue(axis, 0, c.count);
    } else {
      pb->SetValue(P::voronoi_type, 0, 0);
      pb->SetValue(P::voronoi_irr_num, 0, c.count);
    }
    pb->SetValue(P::fragment_go, 0, 1);
    const ObjectState& os = node->EvalWorldState(0);
    ASSERT_NE(os.obj, nullptr);
    const Mesh& result = static_cast<TriObject*>(os.obj)->GetMesh();
    const Pieces p = CheckPieces(result);
    EXPECT_GT(p.pieces, 1);
    EXPECT_EQ(p.open, 0) << "of " << p.pieces;
    EXPECT_EQ(p.negative, 0) << "of " << p.pieces;
    EXPECT_NEAR(qvtest::HostSignedVolume(result), volume, 1e-6 * volume);
  }
}
