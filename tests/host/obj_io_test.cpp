#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>

#include "host/obj_io.h"
#include "support/host_fixtures.h"
#include "support/obj_reading.h"

namespace {

// The fixture cube with a UV channel (one map vertex per face corner, some
// with a w) and specified normals: one per side, and one corner bent.
Mesh DecoratedCube() {
  Mesh m = qvtest::MakeHostUnitCube();
  m.setMapSupport(1);
  MeshMap& uv = m.Map(1);
  uv.setNumVerts(36);
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) {
      const int i = 3 * f + k;
      uv.tv[i] = UVVert(0.25f * k + 0.01f * f, 0.5f - 0.03f * f, f % 3 == 0 ? 0.5f : 0.0f);
      uv.tf[f].t[k] = i;
    }
  m.SpecifyNormals();
  MeshNormalSpec* spec = m.GetSpecifiedNormals();
  spec->CheckNormals();
  spec->SetNormal(3, 1, Normalize(Point3(1.0f, 0.2f, 0.1f)));
  spec->MakeNormalsExplicit(false);
  return m;
}

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("qv_obj_test_" + std::to_string(::getpid()) + "_" + name);
}

// The ObjError message of a call, or "" when it succeeds.
template <class F>
std::string ObjErrorOf(F call) {
  try {
    call();
  } catch (const host::ObjError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ObjIo, CubeSurvivesExportAndImportWhereObjCarriesIt) {
  const Mesh src = DecoratedCube();
  const std::filesystem::path path = TempPath("cube.obj");
  host::WriteObj(src, path.string());
  const host::ObjScene back = host::ReadObj(path.string());
  std::filesystem::remove(path);
  EXPECT_TRUE(back.warnings.empty()) << back.warnings;
  const Mesh& m = back.mesh;

  ASSERT_EQ(m.getNumVerts(), 8);
  ASSERT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(m.verts, src.verts);
  for (int f = 0; f < 12; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[f].v[k], src.faces[f].v[k]);
    EXPECT_EQ(m.faces[f].getMatID(), src.faces[f].getMatID());
    EXPECT_EQ(m.faces[f].smGroup, src.faces[f].smGroup);
    // Edge visibility is not an OBJ notion: triangles read back with every side visible.
    EXPECT_EQ(m.faces[f].flags & EDGE_ALL, EDGE_ALL);
  }
  ASSERT_TRUE(m.mapSupport(1));
  EXPECT_EQ(m.Map(1).tv, src.Map(1).tv);  // u, v and w
  EXPECT_EQ(m.Map(1).tf, src.Map(1).tf);

  const MeshNormalSpec* a = src.GetSpecifiedNormals();
  const MeshNormalSpec* b = m.GetSpecifiedNormals();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetNumNormals(), a->GetNumNormals());
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(b->GetNormal(f, k).Equals(a->GetNormal(f, k), 1e-7f)) << f << "/" << k;
      EXPECT_TRUE(b->Face(f).GetSpecified(k));
      EXPECT_TRUE(b->GetNormalExplicit(b->GetNormalIndex(f, k)));
    }
  // A second round gives the same text.
  EXPECT_EQ(host::WriteObjText(m), host::WriteObjText(src));
}

TEST(ObjIo, GroupsAndNamedMaterials) {
  const Mesh two = qvtest::MakeHostTwoCubes();
  std::vector<int> groups(24, 0);
  for (int f = 12; f < 24; ++f) groups[f] = 1;
  groups[5] = 2;  // a third group in the middle
  const std::vector<std::string> names = {"left", "right"};
  const std::vector<std::string> mats = {"wood", "", "stone"};
  host::ObjWriteOptions opt;
  opt.faceGroups = groups;
  opt.groupNames = names;
  opt.materialNames = mats;
  const host::ObjScene s = host::ReadObjText(host::WriteObjText(two, opt));
  ASSERT_EQ(s.mesh.getNumFaces(), 24);
  // "left" appears twice in the file (around group 2) and is one group.
  EXPECT_EQ(s.groupNames, (std::vector<std::string>{"left", "group2", "right"}));
  for (int f = 0; f < 24; ++f) EXPECT_EQ(s.faceGroups[f], f == 5 ? 1 : (f < 12 ? 0 : 2)) << f;
  // Names in order of first use: wood (0), "1" (id 1 unnamed), stone, "3", "4", "5".
  EXPECT_EQ(s.materialNames[0], "wood");
  EXPECT_EQ(s.materialNames[1], "1");
  EXPECT_EQ(s.materialNames[2], "stone");
  for (int f = 0; f < 24; ++f) EXPECT_EQ(s.mesh.faces[f].getMatID(), two.faces[f].getMatID()) << f;

  // Objects group faces as groups do; faces before any name form group "".
  const host::ObjScene o =
      host::ReadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no rock\nf 1 2 3\ng chip\nf 1 2 3\no rock\nf 1 2 3\n");
  EXPECT_EQ(o.groupNames, (std::vector<std::string>{"", "rock", "chip"}));
  EXPECT_EQ(o.faceGroups, (std::vector<int>{0, 1, 2, 1}));
}

TEST(ObjIo, MaterialIdsFromNumbersOrFirstUse) {
  struct Case {
    const char* text;
    std::vector<int> ids;
  };
  const std::string tri3 = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const Case cases[] = {
      {"f 1 2 3\nusemtl 7\nf 1 2 3\nusemtl 3\nf 1 2 3\nusemtl 7\nf 1 2 3\n", {0, 7, 3, 7}},
      {"usemtl wood\nf 1 2 3\nusemtl stone\nf 1 2 3\nusemtl wood\nf 1 2 3\n", {0, 1, 0}},
      // One name that is not a number: every id by first use.
      {"usemtl 7\nf 1 2 3\nusemtl glass\nf 1 2 3\n", {0, 1}},
      // A library that does not exist is not needed.
      {"mtllib missing.mtl\nusemtl 4\nf 1 2 3\n", {4}},
  };
  for (const Case& c : cases) {
    const host::ObjScene s = host::ReadObjText(tri3 + c.text);
    ASSERT_EQ(s.mesh.getNumFaces(), static_cast<int>(c.ids.size())) << c.text;
    for (std::size_t f = 0; f < c.ids.size(); ++f) EXPECT_EQ(s.mesh.faces[f].getMatID(), c.ids[f]) << c.text;
  }
  const host::ObjScene s = host::ReadObjText(tri3 + cases[0].text);
  ASSERT_EQ(s.materialNames.size(), 8u);
  EXPECT_EQ(s.materialNames[7], "7");
  EXPECT_EQ(s.materialNames[5], "");
}

TEST(ObjIo, PolygonsSmoothingAndPartialAttributes) {
  // An L-shaped hexagon (concave), a quad with its own normals, smoothing changes.
  const std::string text =
      "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\n"
      "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
      "vt 0 0\nvt 1 0 0.25\nvt 1 1\n"
      "vn 0 0 1\n"
      "s 2\nf 1 2 3 4 5 6\n"
      "s off\nf 7/1/1 8/2/1 9/3/1 10//1\n"
      "s 33\nf 1 3 5\n";
  const host::ObjScene s = host::ReadObjText(text);
  const Mesh& m = s.mesh;
  ASSERT_EQ(m.getNumFaces(), 4 + 2 + 1);
  double area = 0.0;
  int visible = 0;
  for (int f = 0; f < 4; ++f) {
    area += 0.5 * m.FaceNormal(f).Length();
    EXPECT_GT(m.FaceNormal(f).z, 0.0f) << f;  // same winding as the polygon
    visible += m.faces[f].getEdgeVis(0) + m.faces[f].getEdgeVis(1) + m.faces[f].getEdgeVis(2);
    EXPECT_EQ(m.faces[f].smGroup, 0x2u);
  }
  EXPECT_NEAR(area, 3.0, 1e-6);  // ear clipping covers the concave outline exactly
  EXPECT_EQ(visible, 6);         // the outline, not the diagonals
  EXPECT_EQ(m.faces[4].smGroup, 0u);
  EXPECT_EQ(m.faces[6].smGroup, 0x1u);  // 33 wraps to group 1
  EXPECT_EQ(m.faces[6].flags & EDGE_ALL, EDGE_ALL);

  // UVs: corners without one point at an extra vertex at the origin; w kept.
  ASSERT_TRUE(m.mapSupport(1));
  const MeshMap& uv = m.Map(1);
  ASSERT_EQ(uv.getNumVerts(), 4);
  EXPECT_EQ(uv.tv[1], UVVert(1.0f, 0.0f, 0.25f));
  EXPECT_EQ(uv.tf[0].t[0], 3u);
  // Normals: the quad's corners are specified, the rest come from smoothing.
  const MeshNormalSpec* spec = m.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  EXPECT_TRUE(spec->Face(4).GetSpecified(0));
  EXPECT_FALSE(spec->Face(0).GetSpecified(0));
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k) EXPECT_GE(spec->GetNormalIndex(f, k), 0);
  EXPECT_EQ(spec->GetNormal(5, 2), Point3(0.0f, 0.0f, 1.0f));
}

TEST(ObjIo, BadInputGivesClearErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"v 0 0 0\nv 1 0 0\nf 1 2 9\n", "refers to vertex 9, but the file has 2"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n", "refers to texture vertex 2, but the file has 1"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n", "refers to normal 1, but the file has 0"},
  };
  for (const Case& c : cases) {
    try {
      host::ReadObjText(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const host::ObjError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(host::ReadObj(TempPath("does_not_exist.obj").string()), host::ObjError);

  const host::ObjScene s = host::ReadObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3\n");
  EXPECT_EQ(s.mesh.getNumFaces(), 1);
  EXPECT_NE(s.warnings.find("Degenerated face"), std::string::npos) << s.warnings;

  const Mesh cube = qvtest::MakeHostUnitCube();
  const std::vector<int> shortGroups(3, 0);
  host::ObjWriteOptions opt;
  opt.faceGroups = shortGroups;
  EXPECT_THROW(host::WriteObjText(cube, opt), host::ObjError);
  const std::filesystem::path bad = TempPath("no_such_dir") / "cube.obj";
  EXPECT_THROW(host::WriteObj(cube, bad.string()), host::ObjError);
  EXPECT_FALSE(std::filesystem::exists(bad.string() + ".tmp"));
}

TEST(ObjIo, DamagedFilesAreRefusedNamingTheLine) {
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"v nan 0 0\n" + tri + "f 1 2 3\n", "line 1: vertex coordinate \"nan\" is not a finite single-precision number"},
      {tri + "v inf 0 1\nf 1 2 3\n", "line 4: vertex coordinate \"inf\" is not a finite"},
      {tri + "v 0 0 1e39\nf 1 2 3\n", "line 4: vertex coordinate \"1e39\" is not a finite"},
      {tri + "vn 0 0 -1e400\nf 1 2 3\n", "line 4: normal coordinate \"-1e400\" is not a finite"},
      {tri + "vt 0.5 x\nf 1 2 3\n", "line 4: texture coordinate \"x\" is not a number"},
      {tri + "v 1 2\nf 1 2 3\n", "line 4: vertex coordinate line has 2 numbers; it takes 3 to 7"},
      {tri + "f 1 2 4294967298\n", "line 4: face refers to vertex 4294967298, beyond what a mesh can hold"},
      {tri + "f 1 2 99999999999999999999\n", "line 4: vertex index \"99999999999999999999\" is not a whole number"},
      {tri + "f 2 3 99\nf 1 2 3\n", "line 4: face refers to vertex 99, but the file has 3"},
      {tri + "f 1 0 2\n", "line 4: vertex index 0: indices count from 1"},
      {tri + "f -4 1 2\n", "line 4: vertex index -4 counts back past the first of the 3 so far"},
      {tri + "f 1/2/3/4 2 3\n", "line 4: face corner \"1/2/3/4\" has more than three parts"},
      {tri + "f 1 2 3.5\n", "line 4: vertex index \"3.5\" is not a whole number"},
      {tri + "s maybe\nf 1 2 3\n", "line 4: smoothing group \"maybe\" is not \"off\" or a whole number"},
      {tri, "the file holds no faces (3 vertices, no \"f\" lines)"},
      {"", "the file holds no faces (0 vertices"},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 2: byte 0x1a is not text: this is not an OBJ file"},
      {std::string("\xff\xfev\0 \0" "1\0", 8), "line 1: the file is UTF-16 text; OBJ files are read as UTF-8 or ASCII"},
      {std::string("v\0 \0" "1\0", 6), "line 1: byte 0x00 is not text"},
  };
  for (const Case& c : cases) {
    const std::string error = ObjErrorOf([&] { host::ReadObjText(c.text); });
    EXPECT_NE(error.find(c.message), std::string::npos) << "[" << error << "] for " << c.text;
  }

  // A control byte anywhere in a line, a comment's too, is refused; tabs,
  // carriage returns, form feeds and vertical tabs are blanks. Line by line
  // and in slices.
  for (std::size_t at = 0; at < 20; ++at)
    for (const char c : {'\x01', '\x1f', '\t', '\r', '\f', '\v'}) {
      std::string comment = "# " + std::string(20, 'x');
      comment[2 + at] = c;
      const std::string text = tri + comment + "\nf 1 2 3\n";
      const bool control = c == '\x01' || c == '\x1f';
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      const std::string want = control ? std::string("line 4: byte ") + hex + " is not text" : "";
      EXPECT_EQ(ObjErrorOf([&] { host::ReadObjText(text); }).substr(0, want.size()), want) << at;
      EXPECT_EQ(ObjErrorOf([&] { host::ReadObjTextInSlices(text, 8); }).substr(0, want.size()), want) << at;
      if (!control) {
        EXPECT_EQ(ObjErrorOf([&] { host::ReadObjTextInSlices(text, 8); }), "") << at;
      }
    }

  // A file names itself in front of the line; a folder is no file.
  const std::filesystem::path path = TempPath("damaged.obj");
  std::ofstream(path) << tri << "v 0 0 1e39\nf 1 2 3\n";
  EXPECT_EQ(ObjErrorOf([&] { host::ReadObj(path.string()); }),
            "\"" + path.string() + "\": line 4: vertex coordinate \"1e39\" is not a finite single-precision number");
  std::filesystem::remove(path);

  // A binary byte early in a file that has no line break after it is refused
  // at that byte, whatever follows: the line is never read to its end.
  const std::filesystem::path binary = TempPath("binary.obj");
  {
    std::string bytes = tri + "# " + std::string(70 - tri.size() - 2, 'x');
    bytes.push_back('\0');
    bytes.append(4u << 20, 'x');
    std::ofstream(binary, std::ios::binary) << bytes;
  }
  EXPECT_EQ(ObjErrorOf([&] { host::ReadObj(binary.string()); }),
            "\"" + binary.string() + "\": line 4: byte 0x00 is not text: this is not an OBJ file");
  std::filesystem::remove(binary);
  const std::filesystem::path folder = TempPath("folder.obj");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(ObjErrorOf([&] { host::ReadObj(folder.string()); }),
            "\"" + folder.string() + "\": is a folder, not an OBJ file");

  // Writing over a folder reports why, and leaves no temporary behind.
  const Mesh cube = qvtest::MakeHostUnitCube();
  EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(cube, folder.string()); }),
            "cannot write OBJ file \"" + folder.string() + "\": Is a directory");
  EXPECT_FALSE(std::filesystem::exists(folder.string() + ".tmp"));
  std::filesystem::remove_all(folder);

  // A write that fails part way through (here at the file size limit, after
  // several slices) reports it, leaves the file it was to replace as it
  // was, and no temporary.
  {
    const std::filesystem::path old = TempPath("kept.obj");
    host::WriteObj(cube, old.string());
    const std::string before = host::WriteObjText(cube);
    const Mesh big = qvtest::MakeHostSphere(300, 300, 1.0f);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 1u << 20;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string error = ObjErrorOf([&] { host::WriteObj(big, old.string()); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(error, "cannot write OBJ file \"" + old.string() + "\"");
    std::ifstream in(old, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == before);
    EXPECT_FALSE(std::filesystem::exists(old.string() + ".tmp"));

    // So does one whose late groups fail, or do not fit the faces.
    host::ObjWriteOptions late;
    late.faceGroupsLater = [&]() -> std::pair<std::span<const int>, std::span<const std::string>> {
      throw host::ObjError("no groups");
    };
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(big, old.string(), late); }), "no groups");
    const std::vector<int> tooFew(5, 0);
    late.faceGroupsLater = [&] { return std::pair{std::span<const int>(tooFew), std::span<const std::string>()}; };
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(big, old.string(), late); }),
              "face group list has 5 entries for " + std::to_string(big.getNumFaces()) + " faces");
    std::ifstream kept(old, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()) == before);
    EXPECT_FALSE(std::filesystem::exists(old.string() + ".tmp"));
    std::filesystem::remove(old);
  }

  // What the reader refuses is not written.
  Mesh broken = cube;
  broken.verts[5].z = std::numeric_limits<float>::infinity();
  EXPECT_THROW(host::WriteObjText(broken), host::ObjError);
}

// A mesh the reader would refuse is refused whole, however far into the
// text its fault lies: the same error as a check made before anything is
// written (a group list's faults first, a late one's last), and no file.
TEST(ObjIo, MeshFaultsAreRefusedAsIfCheckedFirst) {
  const Mesh sphere = qvtest::MakeHostSphere(300, 300, 1.0f);
  const int nv = sphere.getNumVerts(), nf = sphere.getNumFaces();
  ASSERT_GT(nf, 150000);
  const float inf = std::numeric_limits<float>::infinity();
  const std::string badCorner =
      "face 150000 refers to vertex " + std::to_string(nv) + " of " + std::to_string(nv);
  const std::string badVertex = "vertex 70001 is not a finite point", negative = "face group ids must not be negative";
  struct Case {
    std::string name;
    Mesh mesh;
    bool negativeGroup;
    std::string error, lateError;  // with the groups given up front, and late
  };
  std::vector<Case> cases;
  cases.push_back({"far vertex", sphere, false, badVertex, badVertex});
  cases.back().mesh.verts[70000].y = inf;
  cases.push_back({"far corner and far vertex", sphere, false, badCorner, badCorner});
  cases.back().mesh.faces[150000].v[2] = static_cast<DWORD>(nv);
  cases.back().mesh.verts[70000].x = -inf;
  cases.push_back({"negative group and far vertex", sphere, true, negative, badVertex});
  cases.back().mesh.verts[70000].z = std::nanf("");
  cases.push_back({"negative group alone", sphere, true, negative, negative});
  cases.push_back({"texture vertex", DecoratedCube(), false, "texture vertex 8 is not a finite point", ""});
  cases.back().mesh.Map(1).tv[7].y = inf;
  cases.back().lateError = cases.back().error;
  cases.push_back({"normal", DecoratedCube(), false, "", ""});
  {
    MeshNormalSpec& spec = *cases.back().mesh.GetSpecifiedNormals();
    spec.Normal(spec.GetNumNormals() - 1).x = std::nanf("");
    cases.back().error = cases.back().lateError = "normal " + std::to_string(spec.GetNumNormals()) + " is not a finite vector";
  }

  const std::filesystem::path path = TempPath("faulty.obj");
  const std::filesystem::path nowhere = TempPath("no_such_dir") / "faulty.obj";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> groups(static_cast<std::size_t>(c.mesh.getNumFaces()), 0);
    if (c.negativeGroup) groups[groups.size() * 3 / 4] = -1;
    host::ObjWriteOptions upFront;
    upFront.faceGroups = groups;
    host::ObjWriteOptions late;
    late.faceGroupsLater = [&] { return std::pair{std::span<const int>(groups), std::span<const std::string>()}; };
    host::ObjWriteOptions failingLate;
    failingLate.faceGroupsLater = [&]() -> std::pair<std::span<const int>, std::span<const std::string>> {
      throw host::ObjError("no groups");
    };
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObjText(c.mesh, upFront); }), c.error);
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObjText(c.mesh, late); }), c.lateError);
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(c.mesh, path.string(), upFront); }), c.error);
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(c.mesh, path.string(), late); }), c.lateError);
    // The mesh's own fault comes before the late groups' and the folder's.
    if (!c.negativeGroup) {
      EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(c.mesh, path.string(), failingLate); }), c.error);
    }
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(c.mesh, nowhere.string(), upFront); }), c.error);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  }
}

// A file laid out ahead, larger or smaller than the text, or left over from
// an earlier write, ends as the text alone; one no write takes is removed.
TEST(ObjIo, AFileLaidOutAheadEndsAsTheTextAlone) {
  const Mesh sphere = qvtest::MakeHostSphere(60, 60, 1.0f);
  const std::string text = host::WriteObjText(sphere);
  const std::filesystem::path path = TempPath("ahead.obj");
  const std::string tmp = path.string() + ".tmp";
  const auto fileText = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{100}, text.size(), text.size() + 1, 3 * text.size()}) {
    SCOPED_TRACE(bytes);
    {
      host::ObjFileAhead ahead(path.string(), bytes);
      ahead.Wait();
      host::WriteObj(sphere, path.string());
    }
    EXPECT_TRUE(fileText() == text);
    EXPECT_FALSE(std::filesystem::exists(tmp));
    std::filesystem::remove(path);
  }
  // Not taken by a write, or taken by one that fails.
  { host::ObjFileAhead unused(path.string(), 1u << 20); }
  EXPECT_FALSE(std::filesystem::exists(tmp));
  {
    host::ObjFileAhead ahead(path.string(), 1u << 20);
    ahead.Wait();
    Mesh broken = sphere;
    broken.verts[7].x = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ObjErrorOf([&] { host::WriteObj(broken, path.string()); }), "vertex 8 is not a finite point");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(tmp));
  // A longer temporary left by an earlier write is cut to the text.
  std::ofstream(tmp, std::ios::binary) << std::string(2 * text.size(), 'x');
  host::WriteObj(sphere, path.string());
  EXPECT_TRUE(fileText() == text);
  std::filesystem::remove(path);
}

TEST(ObjIo, OddButValidTextReads) {
  // A byte-order mark, CRLF ends, comments after statements, a tiny number,
  // a quad that names vertices the file gives later, relative indices and
  // a colour after the position.
  const std::string text =
      "\xef\xbb\xbf# made by hand\r\n"
      "f 1 2 3 4 # ahead of its vertices\r\n"
      "v 0 0 0 1 0 0\r\nv 1 0 0\r\nv 1 1 1e-400\r\nv 0 1 0\r\n"
      "f -4 -3 -2\r\n";
  const host::ObjScene s = host::ReadObjText(text);
  ASSERT_EQ(s.mesh.getNumFaces(), 3);
  EXPECT_EQ(s.mesh.getNumVerts(), 4);
  EXPECT_EQ(s.mesh.verts[2].z, 0.0f);  // below double precision: zero
  double area = 0.0;
  for (int f = 0; f < 2; ++f) area += 0.5 * s.mesh.FaceNormal(f).Length();
  EXPECT_NEAR(area, 1.0, 1e-6);
  EXPECT_EQ(s.mesh.faces[2].v[0], 0u);
  EXPECT_EQ(s.mesh.faces[2].v[2], 2u);
  EXPECT_TRUE(s.warnings.empty()) << s.warnings;
}

// A mesh big enough to be written in many slices, with awkward numbers
// (tiny, huge, negative zero, random bits) and groups, materials and
// smoothing changing on and off slice edges: every float reads back to the
// same bits, and each run of faces gets its state lines once.
// The writer's own shortest form of a float is the one std::to_chars gives:
// floats from every exponent and a spread of significands, the numbers
// around the switch to the exponent form, halfway ties and the rare kinds.
TEST(ObjIo, NumbersAreWrittenAsToCharsWritesThem) {
  std::vector<float> floats = {0.0f, -0.0f, 0.5f, 0.1f, 1.0f, 100.0f, 123456790.0f, 1e-4f, 1e-5f, 0.00012345f,
                               0.0001234567f, 1.5e-5f, 9.999999e-5f, 16777216.0f, 3.4028235e38f, 1.1754944e-38f,
                               std::numeric_limits<float>::denorm_min(), 0.3f, 2.5f, 0.125f, 1.0f / 3.0f};
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 16411) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (std::isfinite(f)) floats.push_back(f);
  }
  // Neighbours of short decimals, where the nearest shortest form is a tie away.
  for (float f : {0.1f, 0.25f, 0.7f, 1.3f, 0.015625f, 0.001f, 12.5f})
    for (int step = -3; step <= 3; ++step) {
      floats.push_back(std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + step));
      floats.push_back(-floats.back());
    }
  while (floats.size() % 3 != 0) floats.push_back(0.75f);
  Mesh m;
  m.setNumVerts(static_cast<int>(floats.size() / 3));
  for (int i = 0; i < m.getNumVerts(); ++i) m.verts[i] = Point3(floats[3 * i], floats[3 * i + 1], floats[3 * i + 2]);
  const std::string text = host::WriteObjText(m);
  std::size_t at = text.find('\n') + 1;  // past the header line
  int wrong = 0;
  for (int i = 0; i < m.getNumVerts(); ++i) {
    std::string expected = "v";
    for (int k = 0; k < 3; ++k) {
      char buf[32];
      expected += ' ';
      expected.append(buf, std::to_chars(buf, buf + sizeof buf, floats[3 * i + k]).ptr);
    }
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    if (text.compare(at, end - at, expected) != 0 && ++wrong <= 5)
      ADD_FAILURE() << "wrote \"" << text.substr(at, end - at) << "\" for \"" << expected << "\"";
    at = end + 1;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(at, text.size());
}

TEST(ObjIo, LargeMeshReadsBackBitForBitWithOneStateLinePerRun) {
  constexpr int kVerts = 70000, kFaces = 90000;
  Mesh m;
  m.setNumVerts(kVerts);
  m.setNumFaces(kFaces);
  unsigned x = 12345;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  const float special[] = {0.0f, -0.0f, 1e-38f, std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0.1f, 1.0f / 3.0f};
  for (int i = 0; i < kVerts; ++i) {
    float c[3];
    for (float& f : c) {
      const unsigned bits = next();
      std::memcpy(&f, &bits, sizeof f);
      if (!std::isfinite(f)) f = special[bits % 8];
    }
    if (i < 8) c[0] = special[i];
    m.verts[i] = Point3(c[0], c[1], c[2]);
  }
  std::vector<int> groups(kFaces);
  std::vector<std::string> names;
  int runs[3] = {0, 0, 0};  // group, material and smoothing runs
  for (int f = 0; f < kFaces; ++f) {
    Face& face = m.faces[f];
    for (DWORD& v : face.v) v = next() % kVerts;
    // Changes every few faces, and right at slice edges (every 16384 faces is one).
    groups[f] = (f / 7) % 50;
    face.setMatID(static_cast<MtlID>(f / 16384 + (f % 16384 == 16383 ? 10 : 0)));
    face.smGroup = DWORD{1} << ((f / 1000) % 32);
    runs[0] += f == 0 || groups[f] != groups[f - 1];
    runs[1] += f == 0 || face.getMatID() != m.faces[f - 1].getMatID();
    runs[2] += f == 0 || face.smGroup != m.faces[f - 1].smGroup;
  }
  for (int g = 0; g < 50; ++g) names.push_back("piece_" + std::to_string(g));
  host::ObjWriteOptions opt;
  opt.faceGroups = groups;
  opt.groupNames = names;
  const std::string text = host::WriteObjText(m, opt);

  int lines[3] = {0, 0, 0};
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    const std::string_view line(text.data() + at, text.find('\n', at) - at);
    lines[0] += line.starts_with("g ");
    lines[1] += line.starts_with("usemtl ");
    lines[2] += line.starts_with("s ");
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k], runs[k]) << k;

  const host::ObjScene back = host::ReadObjText(text);
  ASSERT_EQ(back.mesh.getNumVerts(), kVerts);
  ASSERT_EQ(back.mesh.getNumFaces(), kFaces);
  int differing = 0;
  for (int i = 0; i < kVerts; ++i) differing += std::memcmp(&back.mesh.verts[i], &m.verts[i], sizeof(Point3)) != 0;
  EXPECT_EQ(differing, 0);
  int wrongFaces = 0;
  for (int f = 0; f < kFaces; ++f) {
    const Face& a = back.mesh.faces[f];
    const Face& b = m.faces[f];
    wrongFaces += a.v[0] != b.v[0] || a.v[1] != b.v[1] || a.v[2] != b.v[2] || a.getMatID() != b.getMatID() ||
                  a.smGroup != b.smGroup || back.groupNames[back.faceGroups[f]] != names[groups[f]];
  }
  EXPECT_EQ(wrongFaces, 0);

  // The file, written slice by slice while later slices are formatted,
  // holds the same text.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qv_obj_large_" + std::to_string(::getpid()) + ".obj")).string();
  host::WriteObj(m, path, opt);
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(file == text);
  // Groups given only when the first face line is due write the same file,
  // and are asked for once however many slices wait for them.
  host::ObjWriteOptions late;
  std::atomic<int> asked{0};
  late.faceGroupsLater = [&] {
    ++asked;
    return std::pair{std::span<const int>(groups), std::span<const std::string>(names)};
  };
  EXPECT_TRUE(host::WriteObjText(m, late) == text);
  EXPECT_EQ(asked, 1);
  const std::string latePath = path + ".late";
  host::WriteObj(m, latePath, late);
  EXPECT_EQ(asked, 2);
  std::ifstream lateIn(latePath, std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(lateIn)), std::istreambuf_iterator<char>()) == text);
  std::filesystem::remove(latePath);
  // Groups worked out on another thread by a loop on all cores, while the
  // file is begun, as the fracture demo finds its pieces: the write waits
  // for them without holding up that loop, every time.
  for (int run = 0; run < 10; ++run) {
    std::vector<int> found(groups.size(), -1);
    std::thread finder([&] {
      tbb::parallel_for(std::size_t{0}, found.size(), [&](std::size_t f) { found[f] = groups[f]; });
    });
    host::ObjWriteOptions waiting;
    waiting.faceGroupsLater = [&] {
      finder.join();
      return std::pair{std::span<const int>(found), std::span<const std::string>(names)};
    };
    host::WriteObj(m, latePath, waiting);
    if (finder.joinable()) finder.join();
    std::ifstream again(latePath, std::ios::binary);
    ASSERT_TRUE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == text) << run;
  }
  std::filesystem::remove(latePath);
  // Read from the file, each block while the next is read, it is the same scene.
  const host::ObjScene fromFile = host::ReadObj(path);
  std::filesystem::remove(path);
  EXPECT_TRUE(fromFile.mesh.verts == back.mesh.verts);
  EXPECT_TRUE(fromFile.mesh.faces == back.mesh.faces);
  EXPECT_EQ(fromFile.faceGroups, back.faceGroups);
  EXPECT_EQ(fromFile.groupNames, back.groupNames);

  // From a pipe, which can only be read in turn, it is the same scene too.
  const std::string fifo = TempPath("large.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
  const host::ObjScene fromPipe = host::ReadObj(fifo);
  writer.join();
  std::filesystem::remove(fifo);
  EXPECT_TRUE(fromPipe.mesh.verts == back.mesh.verts);
  EXPECT_TRUE(fromPipe.mesh.faces == back.mesh.faces);
  EXPECT_EQ(fromPipe.faceGroups, back.faceGroups);
}

// Reading in slices on all cores gives what reading line by line gives, the
// same mesh and the same refusal on the same line, wherever the slices end:
// indices counting back and forward across them, quads naming vertices
// further on, state lines, comments, line ends and each kind of refusal.
TEST(ObjIo, SlicedReadingMatchesLineByLine) {
  std::string body;
  for (int i = 0; i < 40; ++i) {
    body += "v " + std::to_string(i) + " " + std::to_string(i % 7) + ".5 -" + std::to_string(i % 3) + "\r\n";
    body += "vt 0." + std::to_string(i) + " +1\nvn 0 0 1\n";
    if (i % 9 == 4) body += "g part" + std::to_string(i % 4) + "\nusemtl " + std::to_string(i % 3) + "\ns " +
                            std::to_string(i % 5) + "\n";
    if (i >= 3) body += "f -1/-1/-1 -2/-2/-2 -3/-3/-3 # back\n";
    if (i % 11 == 10) body += "f 1 2 " + std::to_string(i + 3) + " " + std::to_string(i + 4) + "\n\n";
    if (i % 13 == 0) body += "# a comment\n   \n";
  }
  // Only vertices and triangles: read in slices, runs of these are taken in
  // on all cores, with indices back, late and to texture vertices and
  // normals that only some triangles give.
  std::string plain;
  for (int i = 0; i < 60; ++i) {
    plain += "v " + std::to_string(i) + " 0 " + std::to_string(i % 5) + "\n";
    if (i % 4 == 0) plain += "vt 0.5 0.25\n";
    if (i % 6 == 0) plain += "vn 0 1 0\n";
    if (i >= 3) plain += "f -1 -2 -3\n";
    if (i == 20) plain += "f 1 2 58\n";
    if (i >= 30 && i % 3 == 0) plain += "f 1/1 2/1/1 -1//-1\n";
  }
  // The same with groups, materials, smoothing and statements a mesh does
  // not keep between the triangles: these too are taken in on all cores.
  std::string stated;
  for (int i = 0; i < 60; ++i) {
    stated += "v " + std::to_string(i) + " 1 " + std::to_string(i % 7) + "\n";
    if (i >= 3) stated += "f -1 -3 -2\n";
    if (i % 5 == 0) stated += "g part" + std::to_string(i % 3) + "\n";
    if (i % 7 == 0) stated += "usemtl m" + std::to_string(i % 2) + "\ns " + std::to_string(i % 4) + "\n";
    if (i % 11 == 0) stated += "o piece\nmtllib x.mtl\ng\n";
  }
  // Numbers and indices of every length around eight and nine digits, read
  // eight bytes at a time where the text holds them and byte by byte near
  // a slice's end.
  std::string digits;
  const std::string run = "9876543210987";
  for (std::size_t i = 0; i <= 12; ++i)
    for (std::size_t j = i == 0 ? 1 : 0; j <= 11; j += 1 + i % 3)
      digits += "v " + run.substr(0, i) + "." + run.substr(1, j) + (j % 2 ? "1" : "") + " -" + run.substr(2, j) + ".5 " +
                run.substr(0, i + 1) + "\n";
  for (int zeros = 0; zeros <= 10; ++zeros)
    digits += "f " + std::string(zeros, '0') + "1 2/" + std::string(zeros, '0') + "3 -1//" + std::to_string(zeros + 1) +
              "\nvt 0.1" + std::string(zeros % 3 == 0 ? "" : zeros % 3 == 1 ? " 0.2" : " 0.2 0.3") + "\nvn 0 0 1\n";
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string texts[] = {
      digits,
      stated,
      stated + plain + "usemtl 7\n" + stated,
      // Ids from the names' numbers until a name that is none.
      "usemtl 3\n" + plain + "usemtl 12\n" + plain + "usemtl red\n" + plain + "usemtl 3\n" + plain,
      stated + "f -500 1 2\ns maybe\n",
      stated + "s maybe\nf -500 1 2\n",
      stated + "f 1 2 999\n" + stated + "s 1 2\n" + stated,
      plain,
      "f 1 2 58\n" + plain + "g late\n" + plain,
      plain + "f 1 2 999\n" + plain,
      "f 1 2 999\n" + plain + plain + "f 5 6 999\n",
      tri + "f 1 2 3\ns 1\n" + plain,
      plain + "f -500 1 2\n" + plain,
      plain + "f 1/999 2 3\n",
      body,
      "\xef\xbb\xbf" + body,
      body + "f 1 2 99\n",
      body + "f 1 2 3\nf -99 1 2\n" + body,
      body + "v 1 2\n" + body,
      body + "vt 0.5 x\n",
      body + "f 1/2/3/4 2 3\n" + body,
      body + "f 1 0 2\n",
      body + "f 1 2 4294967298\n",
      body + "f " + std::string(90, '8') + " 2 3\n",
      body + "f -3 -2 0-1\n",
      body + "s maybe\n" + body,
      body + "f 1 2\n" + body,
      body + "v nan 0 0\n",
      body + std::string("v 1\0 2 3\n", 9) + body,
      tri + "f 1 2 3 4\n" + body,
      tri + "f 1/1 2/1 3/40000\n" + body,
      tri,
      body + "f 1 2 3",
      // Lines longer than many slices: read past a slice's end up to their
      // line break, the text's end or a byte that is no text.
      body + "# " + std::string(3000, 'x') + "\n" + body,
      body + "v 1 2" + std::string(2000, ' ') + "3\n" + body,
      body + "# " + std::string(2000, 'y') + std::string("\x01", 1) + std::string(2000, 'z') + "\n" + body,
      body + "g " + std::string(3000, 'n'),
      "\xff\xfe" + body,
  };
  for (const std::string& text : texts) {
    const std::string serial = qvtest::ObjReading(text, 0);
    for (const std::size_t slice : {std::size_t{1}, std::size_t{9}, std::size_t{64}, std::size_t{1000}})
      EXPECT_EQ(qvtest::ObjReading(text, slice), serial)
          << "slices of " << slice << " bytes, text:\n" << text.substr(0, 300);
  }
}

// The plain forms are read from a window of the text around each line:
// lines in and just off those forms, placed where the window applies (bytes
// before and plenty after), read on all cores as line by line, refusals
// included.
TEST(ObjIo, NearlyPlainLinesReadAsLineByLine) {
  const std::string lines[] = {
      "v 1 2 3", "v -0.466454 0.83462 -0.292968", "v 0 -0 1", "v 1. .5 -.5", "v 00000001.5 2 -007",
      "v 12345678.9 1 2", "v 123456789 1 2", "v 1234567890 1 2", "v 0.12345678 -.87654321 2", "v 0.123456789 1 2",
      "v 1.2345678 1.2345678 -1.2345678", "v 1.23456789 1.23456789 -1.2345678", "v 16777217 8388608.5 4194304.25",
      "v 1  2 3", "v 1 2 3 ", "v  1 2 3", "v 1 2", "v 1 2 3 4", "v 1 2 3 4 5 6 7 8", "v 1e5 2 3", "v +1 2 3",
      "v 1 2 3\r", "v\t1 2 3", "v 1\t2 3", "v 1 2 3#c", "v 1 2 3 # c", "v 1 2 3x", "v - 1 2", "v . 1 2",
      "v -. 1 2", "v 1..2 3 4", "v 1.2.3 4 5", "v 1-2 3 4", "v --1 2 3", "v 1 2 -", "v 1/2 3 4", "v 1,5 2 3",
      "vt 0.5", "vt 0.5 0.25", "vt 0.5 0.25 1", "vt 1 2 3 4", "vt", "vt ", "vn 0 0 1", "vn 0 1", "vn 0 0 1 1",
      "vx 1 2 3", "v", "v ", "f 1 2 3", "f 3 2 1", "f 1 2 3 4", "f 0 1 2", "f 1 2 00000000", "f 00000001 2 3",
      "f 12345678 1 2", "f 123456789 1 2", "f 1  2 3", "f 1 2 3 ", "f -1 -2 -3", "f 1/1 2/2 3/3", "f 1//1 2//1 3//1",
      "f 01 02 03", "f 1 2", "f 1 2 3#", "f 1 2 3 #", "f 1 2 3\r", "f 1 2 x", "f 1 2 3.", "f", "f ", "f 1 2 3 4 5 6 7",
      "f 1 2 30000000000000000000000000",
  };
  const std::string before = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
  const std::string after = "\nf 1 2 3\n# " + std::string(80, '-') + "\n";
  for (const std::string& line : lines) {
    const std::string text = before + line + after;
    const std::string serial = qvtest::ObjReading(text, 0);
    for (const std::size_t slice : {std::size_t{16}, std::size_t{4096}})
      EXPECT_EQ(qvtest::ObjReading(text, slice), serial) << "slices of " << slice << " bytes, line \"" << line << "\"";
  }
  // Lines across the window's 32 bytes, and up to the text's end.
  for (int extra = 0; extra < 40; ++extra) {
    const std::string line = "v 0." + std::string(1 + extra % 8, '7') + " -1." + std::string(1 + extra / 8, '3') + " 2";
    const std::string face = "f 1 " + std::string(1 + extra % 8, '2') + " " + std::string(1 + extra / 5, '3');
    for (const std::string& text : {before + line + after, before + line + "\n" + face + after, before + line + "\n",
                                    before + line})
      for (const std::size_t slice : {std::size_t{16}, std::size_t{4096}})
        EXPECT_EQ(qvtest::ObjReading(text, slice), qvtest::ObjReading(text, 0)) << "line \"" << line << "\"";
  }
}

// Faces whose corners name texture vertices and normals (v/t/n, v//n, v/t)
// are read from a window of their own around each corner: lines in and
// just off those forms, corners of every length up to past the window,
// and lines up to the text's end, read on all cores as line by line,
// refusals included.
TEST(ObjIo, FaceCornersReadAsLineByLine) {
  const std::string lines[] = {
      "f 1/1/1 2/1/1 3/1/1", "f 3/1/1 2/1/1 1/1/1", "f 1//1 2//1 3//1", "f 1/1 2/1 3/1", "f 1/1/1 2//1 3",
      "f 1 2/1 3//1", "f 1/1 2 3/1/1", "f 01/001/0001 2/1/1 3/1/1", "f 1/1/1 2/1/1 3/1/2", "f 1/2/1 2/1/1 3/1/1",
      "f 12345678/1/1 2/1/1 3/1/1", "f 1/12345678/1 2/1/1 3/1/1", "f 1/1/12345678 2/1/1 3/1/1",
      "f 123456789/1/1 2/1/1 3/1/1", "f 1/1/123456789 2/1/1 3/1/1", "f 1/1/1 2/1/1 3/1/1 ", "f 1/1/1  2/1/1 3/1/1",
      "f  1/1/1 2/1/1 3/1/1", "f 1/1/1 2/1/1 3/1/1\r", "f 1/1/1\t2/1/1 3/1/1", "f 1/1/1 2/1/1", "f 1/1/1",
      "f 1/1/1 2/1/1 3/1/1 1/1/1", "f 1/ 2/1 3/1", "f 1// 2//1 3//1", "f 1/1/ 2/1/1 3/1/1", "f /1/1 2/1/1 3/1/1",
      "f 1/1/1/1 2/1/1 3/1/1", "f 1/1/1 2/1/1 3/1/1/", "f 1/1/1 2/1/1 3//", "f 0/1/1 2/1/1 3/1/1",
      "f 1/0/1 2/1/1 3/1/1", "f 1//0 2//1 3//1", "f 1/1/1 2/1/1 3/1/1#", "f 1/1/1 2/1/1 3/1/1 # c",
      "f -1/-1/-1 -2/-1/-1 -3/-1/-1", "f 1/1/1 2/1/1 3/-1/1", "f 1/x/1 2/1/1 3/1/1", "f 1/1.5/1 2/1/1 3/1/1",
      "f 1/+1/1 2/1/1 3/1/1", "f 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1", "f 00000003/00000002/00000001 2/1/1 3/1/1",
      "f 1/00000002/00000001 00000003//00000001 2/00000001",
      "f 99999999/99999999/99999999 99999998/99999998/99999998 99999997/99999997/99999997",
  };
  std::string before;
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    before += "v " + n + " 0 " + n + "\nvt 0." + n + " 1\nvn 0 " + n + " 1\n";
  }
  const std::string after = "\nf 1 2 3\n# " + std::string(120, '-') + "\n";
  const auto expectSame = [](const std::string& text, const std::string& line) {
    const std::string serial = qvtest::ObjReading(text, 0);
    for (const std::size_t slice : {std::size_t{16}, std::size_t{4096}})
      EXPECT_EQ(qvtest::ObjReading(text, slice), serial) << "slices of " << slice << " bytes, line \"" << line << "\"";
  };
  for (const std::string& line : lines) expectSame(before + line + after, line);
  // Corners of every length, up to past their window (indices of one to
  // ten digits, leading zeros making them long), and lines up to the text's end.
  for (int extra = 0; extra < 30; ++extra) {
    const std::string a = std::string(extra % 10, '0') + "13", b = std::string(extra / 3 % 10, '0') + "2",
                      c = std::string(extra * 7 % 10, '0') + "11";
    for (const std::string& line : {"f " + a + "/" + b + "/" + c + " 2/" + c + "/1 3/1/" + b, "f " + a + "//" + c + " 2//" + b + " 3//1",
                                    "f " + a + "/" + b + " 2/" + c + " 3/1", "f 1/1/1 2/1/1 " + a + "/" + b + "/" + c})
      for (const std::string& text : {before + line + after, before + line + "\n", before + line})
        expectSame(text, line);
  }
}

// Every number the reader takes is the float std::from_chars makes of it:
// numbers at every exponent in plain and exponent form, halfway cases
// between two floats, long mantissas, signs and leading zeros, read on all
// cores in the plain lines and, with a tab, line by line.
TEST(ObjIo, NumbersReadAsFromCharsReadsThem) {
  std::vector<std::string> numbers;
  const std::string run = "9876543210123456789012345678901234567890";
  for (std::size_t digits = 1; digits <= 40; digits += digits < 12 ? 1 : 7)
    for (std::size_t point = 0; point <= digits; ++point) {
      const std::string m = run.substr(digits % 10, digits);
      numbers.push_back(m.substr(0, point) + "." + m.substr(point));
      numbers.push_back("-" + m.substr(0, point) + "." + m.substr(point));
      if (point == digits) numbers.push_back(m);
      if (point < 3) numbers.push_back("000" + m.substr(0, point) + "." + m.substr(point));
    }
  char buf[64];
  for (int e = -149; e <= 127; ++e)
    for (const double f : {1.0, 1.25, 1.5, 1.9999999}) {
      const float x = static_cast<float>(std::ldexp(f, e));
      for (const auto format : {std::chars_format::general, std::chars_format::fixed, std::chars_format::scientific})
        numbers.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, x, format).ptr);
      for (const int precision : {6, 9, 12})
        numbers.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision).ptr);
    }
  // Halfway between two floats, and next to it: integers past 2^24, and
  // halves and quarters below it.
  for (const std::string& half : {std::string("16777217"), std::string("16777219"), std::string("33554434"),
                                  std::string("33554438"), std::string("536870920"), std::string("8388608.5"),
                                  std::string("8388609.5"), std::string("4194304.25"), std::string("4194305.75"),
                                  std::string("0.500000029802322387695312"), std::string("1.00000005960464477539062")})
    for (const char* tail : {"", "0", "1", "00000001", "9"}) {
      const std::string s = half.find('.') == std::string::npos && *tail != '\0' ? half + "." + tail : half + tail;
      numbers.push_back(s);
      numbers.push_back("-" + s);
      std::string below = s;
      for (std::size_t i = below.size(); i-- > 0;)
        if (below[i] != '.' && below[i] != '0') {
          --below[i];
          break;
        }
      numbers.push_back(below);
    }
  for (const char* s : {"0", "-0", "0.0", "-0.0", "1e5", "1.5E-3", "-2e+10", "1e-40", "1e-45", "3.4028235e38",
                        "340282350000000000000000000000000000000", "1.17549435e-38", "0.000000000000000000001"})
    numbers.push_back(s);

  std::vector<std::string> taken;
  std::vector<float> expected;
  for (const std::string& s : numbers) {
    float x = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (ec == std::errc() && end == s.data() + s.size() && std::isfinite(x)) {
      taken.push_back(s);
      expected.push_back(x);
    }
  }
  ASSERT_GT(taken.size(), 3000u);
  for (const char* blank : {" ", "\t"}) {
    std::string text = "# numbers\n";
    for (const std::string& s : taken) text += std::string("v") + blank + s + " " + s + " 0\n";
    text += "f 1 2 3\n";
    const host::ObjScene scene = host::ReadObjText(text);
    ASSERT_EQ(scene.mesh.getNumVerts(), static_cast<int>(taken.size()));
    int wrong = 0;
    for (std::size_t i = 0; i < taken.size(); ++i)
      for (int k = 0; k < 2; ++k)
        if (std::bit_cast<std::uint32_t>(scene.mesh.verts[static_cast<int>(i)][k]) !=
                std::bit_cast<std::uint32_t>(expected[i]) &&
            ++wrong <= 5)
          ADD_FAILURE() << "\"" << taken[i] << "\" read as " << scene.mesh.verts[static_cast<int>(i)][k] << ", not "
                        << expected[i];
    EXPECT_EQ(wrong, 0);
  }
}
