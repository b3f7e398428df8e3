// The stitch of a glued piece's seams, called directly on small meshes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/glue_seams.h"
#include "mesh/shatter_face_data.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

struct FaceSpec {
  QVTriple v;
  int element;
};

// Two fragments (elements 0 and 1) of one piece whose faces meet along the
// copies p0-p1 / q0-q1 of one edge, and a face of an unglued fragment
// (element 2) that shares p0 with the piece. The seam points are selected.
QVMesh sharedCornerMesh(bool ungluedFirst) {
  QVMesh m(kMeshFaces);
  const Point3 pos[] = {{0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},   {0.5f, 1.0f, 0.0f},  // p0 p1 p2
                        {0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},   {0.5f, -1.0f, 0.0f},  // q0 q1 q3
                        {-1.0f, 0.5f, 0.0f}, {-1.0f, -0.5f, 0.0f}};                      // of the unglued face
  for (int i = 0; i < 8; ++i) {
    const bool seam = i == 0 || i == 1 || i == 3 || i == 4;
    m.verts.push_back(QVVertex(pos[i], seam ? kVertSelected : 0, -1));
  }
  std::vector<FaceSpec> faces = {{{0, 1, 2}, 0}, {{4, 3, 5}, 1}};
  const FaceSpec unglued{{0, 7, 6}, 2};
  faces.insert(ungluedFirst ? faces.begin() : faces.end(), unglued);
  for (const FaceSpec& s : faces) {
    QVFace f(s.v);
    setShatterData(f, QVShatterFaceData(s.element, 0));
    m.faces.push_back(std::move(f));
  }
  return m;
}

// A vertex that the piece shares with an unglued face takes no part in the
// stitch, whichever face comes first: its copy on the other fragment stays
// apart, and only the other pair of copies joins.
TEST(StitchSeams, ACornerSharedWithAnUngluedFaceStaysOutWhateverTheFaceOrder) {
  for (const bool ungluedFirst : {true, false}) {
    QVMesh m = sharedCornerMesh(ungluedFirst);
    const Meets meets(m.verts.size());
    stitchSeams(m, {{0, 1}}, 3, 0.01f, meets);
    EXPECT_EQ(m.getNumVerts(), 7) << (ungluedFirst ? "unglued face first" : "unglued face last");
    int live = 0;
    for (const QVFace& f : m.faces) live += f.isDeleted() ? 0 : 1;
    EXPECT_EQ(live, 3);
  }
}

}  // namespace
