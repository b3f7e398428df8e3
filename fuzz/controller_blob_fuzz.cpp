// Controller blobs from saved scenes: a blob is read into pending records or
// refused with the controller untouched; what is read draws a consistent mesh
// at any frame and writes a blob that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "controller blob reader: %s\n", what);
  std::abort();
}

std::vector<char> Blob(Quarvex::QV_BT_MeshController& controller) {
  std::vector<char> blob;
  controller.serialize(blob);
  return blob;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Quarvex;
  const char* bytes = reinterpret_cast<const char*>(data);
  QV_BT_MeshController controller(nullptr);
  controller.intSettings.set(ControllerKey::Seed, 1234567);
  const std::vector<char> before = Blob(controller);
  if (controller.deserialize(bytes, size) != BlobReadResult::Ok) {
    if (Blob(controller) != before || !controller.pendingPieces.empty() || !controller.pendingBodies.empty())
      Fail("a refused blob changed the controller");
    return 0;
  }
  if (controller.intSettings.anyChanged() || controller.floatSettings.anyChanged()) Fail("a loaded setting is marked changed");
  // Draw the pending records whatever the blob says of the input's validity.
  controller.intSettings.setQuiet(ControllerKey::InputMatches, 1);
  for (float frame : {-1.0f, 0.0f, 2.5f, 1e9f}) {
    controller.buildMeshAtFrame(frame);
    if (!controller.outputMesh.isConsistent()) Fail("the output mesh breaks the mesh invariants");
  }
  const std::vector<char> written = Blob(controller);
  QV_BT_MeshController back(nullptr);
  if (back.deserialize(written.data(), written.size()) != BlobReadResult::Ok) Fail("own blob refused");
  return 0;
}
