// A host mesh made from fuzz bytes, with any face corners, map faces and
// normal ids, converts into a QVMesh without reading outside an array, the
// QVMesh it gives is sound, and it goes back into a host mesh whose indices
// all name something.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "host/mesh.h"
#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "mesh conversion: %s\n", what);
  std::abort();
}

float Coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return 0.0f;
    default: return in.ConsumeFloatingPointInRange(-100.0f, 100.0f);
  }
}

Point3 Position(FuzzedDataProvider& in) {
  const float x = Coordinate(in), y = Coordinate(in), z = Coordinate(in);
  return Point3(x, y, z);
}

// Mostly inside 0..count (one past the end included), sometimes anything.
DWORD Index(FuzzedDataProvider& in, int count) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeIntegral<DWORD>();
  return in.ConsumeIntegralInRange<DWORD>(0, DWORD(count));
}

// A face count that usually matches the mesh's, so the channel is taken.
int FaceCount(FuzzedDataProvider& in, int faces) {
  return in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(0, faces + 2) : faces;
}

Mesh DecodeMesh(FuzzedDataProvider& in) {
  Mesh m;
  const int nv = in.ConsumeIntegralInRange(0, 48);
  const int nf = in.ConsumeIntegralInRange(0, 64);
  m.setNumVerts(nv);
  m.setNumFaces(nf);
  for (int i = 0; i < nv; ++i) {
    m.setVert(i, Position(in));
    if (in.ConsumeBool()) m.VertSel().Set(i);
  }
  for (int i = 0; i < nf; ++i) {
    Face& f = m.faces[i];
    f.setVerts(Index(in, nv), Index(in, nv), Index(in, nv));
    f.flags = in.ConsumeIntegral<DWORD>();
    f.smGroup = in.ConsumeIntegral<DWORD>();
    if (in.ConsumeBool()) m.FaceSel().Set(i);
  }

  m.setNumMaps(in.ConsumeIntegralInRange(0, 4), false);
  for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch) {
    if (!in.ConsumeBool()) continue;
    m.setMapSupport(ch, true);
    MeshMap& map = m.Map(ch);
    const int mv = in.ConsumeIntegralInRange(0, 32);
    map.setNumVerts(mv);
    for (int i = 0; i < mv; ++i) map.tv[i] = Position(in);
    map.setNumFaces(FaceCount(in, nf));
    for (TVFace& t : map.tf) t.setTVerts(Index(in, mv), Index(in, mv), Index(in, mv));
  }

  if (in.ConsumeBool()) {
    m.SpecifyNormals();
    MeshNormalSpec* spec = m.GetSpecifiedNormals();
    const int nn = in.ConsumeIntegralInRange(0, 32);
    spec->SetNumNormals(nn);
    for (int i = 0; i < nn; ++i) {
      spec->Normal(i) = Position(in);
      if (in.ConsumeBool()) spec->SetNormalExplicit(i, true);
    }
    spec->SetNumFaces(FaceCount(in, nf));
    for (int i = 0; i < spec->GetNumFaces(); ++i) {
      MeshNormalFace& f = spec->Face(i);
      for (int k = 0; k < 3; ++k) f.SetNormalID(k, in.ConsumeIntegralInRange(-3, nn + 1));
      f.SetSpecifiedBits(in.ConsumeIntegral<std::uint8_t>());
    }
    if (in.ConsumeBool()) spec->SetParent(&m);
  }
  return m;
}

// Every index of the host mesh names something it has.
void CheckHostMesh(const Mesh& m) {
  const int nv = m.getNumVerts(), nf = m.getNumFaces();
  for (const Face& f : m.faces)
    for (DWORD v : f.v)
      if (v >= DWORD(nv)) Fail("written face corner outside the vertices");
  for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch) {
    if (!m.mapSupport(ch)) continue;
    const MeshMap& map = m.Map(ch);
    if (map.getNumFaces() != nf) Fail("written map out of step with the faces");
    for (const TVFace& t : map.tf)
      for (DWORD i : t.t)
        if (i >= DWORD(map.getNumVerts())) Fail("written map face outside its values");
  }
  if (const MeshNormalSpec* spec = m.GetSpecifiedNormals()) {
    if (spec->GetNumFaces() != nf) Fail("written normals out of step with the faces");
    for (int i = 0; i < nf; ++i)
      for (int k = 0; k < 3; ++k) {
        const int id = spec->Face(i).GetNormalID(k);
        if (id < -1 || id >= spec->GetNumNormals()) Fail("written normal id outside the normals");
      }
  }
}

// Edges that other parts build on the way are not repaired, so a third face
// on an edge keeps a side without one unless the edges were asked for.
void CheckQVMesh(const Quarvex::QVMesh& q, int buildFlags) {
  qvtest::MeshCheckOptions options;
  options.closed = false;
  options.consistentWinding = false;
  options.minArea = -1.0f;  // coincident positions are the input's, not the conversion's
  bool failed = false;
  for (const std::string& p : qvtest::checkMesh(q, options)) {
    if (!(buildFlags & Quarvex::kMeshEdges) && p.find("has no edge (-1)") != std::string::npos) continue;
    std::fprintf(stderr, "  %s\n", p.c_str());
    failed = true;
  }
  if (failed) Fail("converted mesh breaks an invariant");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int buildFlags = in.ConsumeBool() ? Quarvex::kMeshAllParts : in.ConsumeIntegral<int>();
  const bool elementSel = in.ConsumeBool(), polygonSel = in.ConsumeBool(), useEdges = in.ConsumeBool();
  Mesh host = DecodeMesh(in);

  Quarvex::QVMesh q(host, buildFlags);
  CheckQVMesh(q, buildFlags);
  Mesh out;
  if (!q.toMesh(out, elementSel, polygonSel, useEdges)) return 0;
  CheckHostMesh(out);
  // What was written converts again.
  Quarvex::QVMesh back(out, Quarvex::kMeshAllParts);
  CheckQVMesh(back, Quarvex::kMeshAllParts);
  if (back.getNumFaces() != q.getNumFaces()) Fail("written mesh converts to a different face count");
  return 0;
}
