#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "mesh/mesh_faults.h"
#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using qvtest::makeOpenBox;
using qvtest::makeUnitCube;
using qvtest::makeUVSphere;

namespace {

QVMesh withFace(QVMesh m, QVTriple corners) {
  QVFace f;
  f.v = corners;
  m.faces.push_back(f);
  return m;
}

// The face again over new vertices at its corners' positions, as a reader
// that does not share vertices between faces gives it.
QVMesh withCopiedFace(QVMesh m, int face) {
  const QVTriple c = m.faces[static_cast<std::size_t>(face)].v;
  const int n = static_cast<int>(m.verts.size());
  for (int j = 0; j < 3; ++j) m.verts.push_back(m.verts[static_cast<std::size_t>(c[j])]);
  return withFace(std::move(m), {n, n + 1, n + 2});
}

// A second unit cube on top of the first, with vertices of its own.
QVMesh touchingCubes() {
  QVMesh m = makeUnitCube();
  const QVMesh top = makeUnitCube();
  const int n = static_cast<int>(m.verts.size());
  for (QVVertex v : top.verts) {
    v.pos.z += 1.0f;
    m.verts.push_back(v);
  }
  for (QVFace f : top.faces) {
    for (int j = 0; j < 3; ++j) f.v[j] += n;
    m.faces.push_back(f);
  }
  return m;
}

std::string corners(const QVMesh& m, QVTriple c) {
  auto point = [&](int v) {
    const Point3& p = m.verts[static_cast<std::size_t>(v)].pos;
    auto num = [](float x) { return x == 0.0f ? std::string("0") : std::string("1"); };
    return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")";
  };
  return point(c[0]) + ", " + point(c[1]) + " and " + point(c[2]);
}

QVMesh firstFaces(QVMesh m, std::size_t n) {
  m.faces.resize(n);
  return m;
}

// What the input check says of meshes a user may hand it: nothing for a
// closed solid, else the one finding that tells most, naming the faces or
// the edge, on small meshes and on one large enough for the parallel sort.
TEST(MeshFaults, EachFaultIsNamedWithTheFacesOrEdgeItConcerns) {
  const QVMesh cube = makeUnitCube();
  const QVMesh sphere = makeUVSphere(64, 32);
  const QVTriple c3 = cube.faces[3].v;
  const QVTriple s5 = sphere.faces[5].v;
  const QVTriple c5 = cube.faces[5].v;
  // Face 3's corners moved to copies at the lowest indices, face 3 then
  // given again over the old ones.
  QVMesh copiedFirst = cube;
  copiedFirst.verts.insert(copiedFirst.verts.begin(), {cube.verts[c3[0]], cube.verts[c3[1]], cube.verts[c3[2]]});
  for (QVFace& f : copiedFirst.faces)
    for (int& v : f.v) v += 3;
  copiedFirst.faces[3].v = {0, 1, 2};
  copiedFirst = withFace(copiedFirst, {c3[0] + 3, c3[1] + 3, c3[2] + 3});
  struct Case {
    const char* name;
    QVMesh mesh;
    int repeat, first;  // the repeated face and the face it repeats, -1 for none
    std::string finding;
  };
  const Case cases[] = {
      {"closed cube", cube, -1, -1, ""},
      {"closed sphere", sphere, -1, -1, ""},
      {"no faces", QVMesh(), -1, -1, "the mesh has no faces"},
      {"two faces", firstFaces(cube, 2), -1, -1, "the mesh has 2 faces, fewer than the 4 of the smallest closed solid"},
      {"cube face again", withFace(cube, c3), 12, 3,
       "a face is given twice: face 12 has the corners of face 3 (faces counted from 0), at " +
           corners(cube, c3)},
      {"cube face again over copied corners", withCopiedFace(cube, 3), 12, 3,
       "a face is given twice: face 12 has the corners of face 3 (faces counted from 0), at "},
      {"two cubes touching along a face", touchingCubes(), -1, -1, ""},
      {"sphere face again", withFace(sphere, {s5[1], s5[2], s5[0]}), sphere.getNumFaces(), 5,
       "a face is given twice: face " + std::to_string(sphere.getNumFaces()) + " has the corners of face 5"},
      {"open box", makeOpenBox(), -1, -1, "the mesh is open: 4 edges are on one face only, one of them from ("},
      {"corner outside", withFace(cube, {0, 1, 99}), -1, -1, "face 12 has a corner outside the 8 vertices"},
      // The first repeat in face order is named, with the first face it repeats.
      {"two faces again, the later one first", withFace(withFace(withFace(cube, c5), c3), c5), 12, 5,
       "a face is given twice: face 12 has the corners of face 5"},
      {"a face three times", withFace(withFace(cube, c3), c3), 12, 3,
       "a face is given twice: face 12 has the corners of face 3"},
      {"face again over corners copied before it", copiedFirst, 12, 3,
       "a face is given twice: face 12 has the corners of face 3"},
      {"a face with a corner outside, twice", withFace(withFace(cube, {-1, 2, 3}), {-1, 2, 3}), 13, 12,
       "face 12 has a corner outside the 8 vertices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RepeatedFace r = findRepeatedFace(c.mesh);
    if (std::string(c.name) != "corner outside") {
      EXPECT_EQ(r.repeat, c.repeat);
      EXPECT_EQ(r.first, c.first);
    }
    const std::string found = describeMeshFaults(c.mesh);
    if (c.finding.empty())
      EXPECT_EQ(found, "");
    else
      EXPECT_EQ(found.rfind(c.finding, 0), 0u) << found;
  }
}

}  // namespace
