// Pending records loaded from a saved scene become live piece shapes,
// compound shapes and bodies on first use, rebuilt from the current mesh so
// that the restored bodies are the ones that were simulated.
#include <algorithm>
#include <memory>

#include <LinearMath/btMotionState.h>

#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"
#include "simulation/mesh_pieces.h"
#include "simulation/piece_grouping.h"

namespace Quarvex {

namespace {

// The mesh type that rebuilds a saved piece of this kind. A concave piece
// is saved as kind 2 whatever its quality: the controller's mesh type made it.
int RebuildType(int kind, int meshType) {
  if (kind == static_cast<int>(QV_BT_ShapeKind::Concave)) return meshType == 1 ? 1 : 2;
  return kind;
}

}  // namespace

void QV_BT_MeshController::restorePendingBodies() {
  if (pendingBodies.empty()) return;

  // Whatever live state there is gives way to the saved one.
  bodies.clear();
  compoundShapes.clear();
  pieceShapes.clear();

  // Pieces of one rebuild type go through the builder together, each
  // result back in its saved place.
  const int meshType = intSettings[ControllerKey::MeshType].value;
  std::vector<std::unique_ptr<btCollisionShape>> rebuilt(pendingPieces.size());
  for (const int type : {0, 1, 2}) {
    std::vector<std::vector<int>> faceLists;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < pendingPieces.size(); ++i) {
      if (RebuildType(pendingPieces[i].kind, meshType) != type) continue;
      faceLists.push_back(pendingPieces[i].faceIds);
      places.push_back(i);
    }
    if (places.empty()) continue;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    buildPieceShapes(shapes, currentMesh.geometry.verts, currentMesh.geometry.faces, faceLists, type, false);
    for (std::size_t k = 0; k < places.size(); ++k) rebuilt[places[k]] = std::move(shapes[k]);
  }

  compoundShapes.reserve(pendingCompounds.size());
  for (const std::vector<int>& children : pendingCompounds) {
    auto compound = std::make_unique<QV_BT_CompoundShape>();
    // A piece that no longer has a volume is left out of its compound.
    for (int s : children)
      if (s >= 0 && static_cast<std::size_t>(s) < rebuilt.size() && rebuilt[static_cast<std::size_t>(s)])
        compound->pendingChildren.push_back(rebuilt[static_cast<std::size_t>(s)].get());
    compound->buildChildren();
    compoundShapes.push_back(std::move(compound));
  }
  pieceShapes.append(std::move(rebuilt));

  bodies.reserve(pendingBodies.size());
  for (const QV_BT_PendingBody& record : pendingBodies) {
    const int s = record.shapeIndex;
    QV_BT_CompoundShape* compound =
        s >= 0 && static_cast<std::size_t>(s) < compoundShapes.size() ? compoundShapes[static_cast<std::size_t>(s)] : nullptr;
    auto body = std::make_unique<QV_BT_Body>(compound, glm::mat4(1.0f), this);
    body->setRigidType(static_cast<int>(record.rigidType));
    body->lifeStart = record.lifeStart;
    body->lifeEnd = record.lifeEnd;
    body->stateBefore = record.stateBefore;
    body->stateAfter = record.stateAfter;
    body->impactPoint = record.impactPoint;
    body->noStartKey = record.noStartKey;
    body->startKey = record.startKey;
    body->savedLife = record.savedLife;
    body->fragmented = record.fragmented;
    body->impulseTotal = record.impulseTotal;
    body->continuityFlag = record.continuityFlag;
    body->demolitionDepth = record.demolitionDepth;
    body->isNew = record.isNew;
    body->forceVelocity = record.forceVelocity;
    body->track = record.track;
    body->age = record.age;
    body->parentIndex = record.parentIndex;
    body->previousPosition = record.previousPosition;
    body->variation = record.variation;
    const QV_BT_Body* placed = bodies.push_back(std::move(body));
    // A stored 1 says the body's pieces were made for it.
    if (record.ownsPieceShapes == 1) givePiecesTo(*placed);
  }
  for (QV_BT_Body* body : bodies) {
    const int p = body->parentIndex;
    // The reader keeps links inside the list; one outside it links nothing.
    body->parent = p >= 0 && static_cast<std::size_t>(p) < bodies.size() && bodies[static_cast<std::size_t>(p)] != body
                       ? bodies[static_cast<std::size_t>(p)]
                       : nullptr;
  }

  pendingPieces.clear();
  pendingCompounds.clear();
  pendingBodies.clear();
  pendingCompoundVertices.clear();
  pendingCompoundNormals.clear();
  ConnectedFaceGroups(pieces, inputMesh.geometry.faces);
  blobVersion = -1.0f;
  blobSize = 0;
  std::vector<char>().swap(blobBytes);
}

}  // namespace Quarvex
