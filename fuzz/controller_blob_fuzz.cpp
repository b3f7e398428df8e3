// Controller blobs from saved scenes: a blob is read into pending records or
// refused with the controller untouched; what is read draws a consistent mesh
// at any frame and writes a blob that reads back, and a rewind leaves no body
// or compound on a deleted shape.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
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

// Every body's compound and every compound's pieces are in the controller's tables.
bool StandsOnItsTables(const Quarvex::QV_BT_MeshController& controller) {
  std::unordered_set<const btCollisionShape*> compounds(controller.compoundShapes.begin(),
                                                        controller.compoundShapes.end());
  std::unordered_set<const btCollisionShape*> pieces(controller.pieceShapes.begin(), controller.pieceShapes.end());
  for (const Quarvex::QV_BT_Body* body : controller.bodies)
    if (body->compound() && !compounds.count(body->compound())) return false;
  for (const Quarvex::QV_BT_CompoundShape* compound : controller.compoundShapes)
    for (int c = 0; c < compound->getNumChildShapes(); ++c)
      if (!pieces.count(compound->getChildShape(c))) return false;
  return true;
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
  // Rewinding drops the bodies made after the time and what only they stood
  // on, however the blob shares compounds and pieces between bodies: nothing
  // left may stand on a shape that went.
  for (float t : {2.5f, 0.0f, -FLT_MAX}) {
    back.rewindTo(t, true);
    if (!StandsOnItsTables(back)) Fail("a body or compound left stands on a shape that went");
  }
  return 0;
}
