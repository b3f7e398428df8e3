// Blocks of scenes saved in the older 2.0 form: the fragment and cluster
// blocks convert into pending records over a fixed current mesh or are
// refused with the controller untouched; what converts draws a consistent
// mesh at any frame, restores into bodies and writes a blob that reads back.
//
// Input: a little-endian 16-bit length, that many bytes of fragment block,
// the rest the cluster block (also read as a settings block).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "simulation/controller_settings.h"
#include "simulation/legacy_loaders.h"
#include "simulation/mesh_controller.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "legacy blocks: %s\n", what);
  std::abort();
}

// Two unit cubes side by side: 16 vertices, 24 faces, wound outward.
Quarvex::QV_BT_Mesh TwoCubes() {
  Quarvex::QV_BT_Mesh mesh;
  static const int kFaces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  for (int cube = 0; cube < 2; ++cube) {
    const float x = 3.0f * static_cast<float>(cube);
    for (int v = 0; v < 8; ++v)
      mesh.geometry.verts.insert(mesh.geometry.verts.end(),
                                 {x + static_cast<float>((v & 1) ^ ((v >> 1) & 1)), static_cast<float>((v >> 1) & 1),
                                  static_cast<float>(v >> 2)});
    for (int f : kFaces) mesh.geometry.faces.push_back(f + 8 * cube);
  }
  mesh.faceInfo.resize(24);
  return mesh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Quarvex;
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, data[0] | (std::size_t(data[1]) << 8));
  const char* bytes = reinterpret_cast<const char*>(data) + 2;
  QV_BT_MeshController controller(nullptr);
  controller.currentMesh = TwoCubes();
  controller.inputMesh = controller.currentMesh;
  controller.legacy.fragments.assign(bytes, bytes + split);
  controller.legacy.clusters.assign(bytes + split, bytes + (size - 2));

  QV_BT_LegacySettings settings;
  if (DecodeLegacySettings(settings, controller.legacy.clusters) != (controller.legacy.clusters.size() >= 340))
    Fail("the settings block's length decides whether it decodes");

  if (ConvertLegacyBodies(controller) != LegacyReadResult::Ok) {
    if (!controller.pendingBodies.empty() || !controller.pendingPieces.empty() || controller.legacy.pending)
      Fail("a refused block changed the controller");
    return 0;
  }
  for (const QV_BT_Body_Data& record : controller.pendingBodies)
    if (record.parentIndex < -1 || record.parentIndex >= static_cast<int>(controller.pendingBodies.size()))
      Fail("a link outside the fragments was kept");
  for (float frame : {-1.0f, 0.0f, 3.5f, 1e9f}) {
    controller.buildMeshAtFrame(frame);
    if (!controller.outputMesh.isConsistent()) Fail("the output mesh breaks the mesh invariants");
  }
  std::vector<char> blob;
  controller.serialize(blob);
  if (!controller.pendingBodies.empty()) Fail("writing left records pending");
  QV_BT_MeshController back(nullptr);
  if (back.deserialize(blob.data(), blob.size()) != BlobReadResult::Ok) Fail("own blob refused");
  return 0;
}
