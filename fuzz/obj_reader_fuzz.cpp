// OBJ text from anywhere: it reads into a consistent mesh or is refused with
// an ObjError; what it reads writes out and reads back alike; read in
// slices of a few bytes or of many, it gives what reading line by line gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/obj_io.h"
#include "support/obj_reading.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "obj reader: %s\n", what);
  std::abort();
}

// Every index the scene holds names something it has.
void CheckScene(const host::ObjScene& s) {
  const Mesh& m = s.mesh;
  const int nv = m.getNumVerts(), nf = m.getNumFaces();
  for (const Face& f : m.faces)
    for (DWORD v : f.v)
      if (v >= DWORD(nv)) Fail("face corner outside the vertices");
  if (static_cast<int>(s.faceGroups.size()) != nf) Fail("face groups out of step with the faces");
  for (int g : s.faceGroups)
    if (g < 0 || g >= static_cast<int>(s.groupNames.size())) Fail("face group names no group");
  if (m.FaceSel().GetSize() != nf || m.VertSel().GetSize() != nv) Fail("selections out of step");
  for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch) {
    if (!m.mapSupport(ch)) continue;
    const MeshMap& map = m.Map(ch);
    if (map.getNumFaces() != nf) Fail("map faces out of step with the faces");
    for (const TVFace& t : map.tf)
      for (DWORD i : t.t)
        if (i >= DWORD(map.getNumVerts())) Fail("map face outside its values");
  }
  if (const MeshNormalSpec* spec = m.GetSpecifiedNormals()) {
    if (spec->GetNumFaces() != nf) Fail("normal faces out of step with the faces");
    for (int i = 0; i < nf; ++i)
      for (int k = 0; k < 3; ++k) {
        const int id = spec->Face(i).GetNormalID(k);
        if (id < -1 || id >= spec->GetNumNormals()) Fail("normal id outside the normals");
        if (spec->Face(i).GetSpecified(k) && id < 0) Fail("specified corner without a normal");
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string serial = qvtest::ObjReading(text, 0);
  if (serial != qvtest::ObjReading(text, 1 + size % 23)) Fail("reading in slices differs from reading line by line");
  // Slices with room after each line, where the plain lines and faces' corners are read from
  // windows of the text.
  if (serial != qvtest::ObjReading(text, 4096)) Fail("reading in large slices differs from reading line by line");
  host::ObjScene scene;
  try {
    scene = host::ReadObjText(text);
  } catch (const host::ObjError& e) {
    if (e.what()[0] == '\0') Fail("refused without a message");
    return 0;
  }
  CheckScene(scene);

  // What was read is a mesh the writer takes, and it reads back the same size.
  const std::string again = host::WriteObjText(scene.mesh);
  host::ObjScene back;
  try {
    back = host::ReadObjText(again);
  } catch (const host::ObjError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Fail("written text refused");
  }
  CheckScene(back);
  if (back.mesh.getNumVerts() != scene.mesh.getNumVerts() || back.mesh.getNumFaces() != scene.mesh.getNumFaces())
    Fail("written text reads back a different mesh");
  for (int i = 0; i < scene.mesh.getNumVerts(); ++i)
    if (std::memcmp(&back.mesh.verts[i], &scene.mesh.verts[i], sizeof(Point3)) != 0)
      Fail("written text reads back a different position");
  return 0;
}
