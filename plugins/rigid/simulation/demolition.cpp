// Demolition of a mesh controller's bodies into fragments, clusters,
// separate pieces or the pieces of the captured mesh.
#include <climits>
#include <cmath>
#include <exception>
#include <memory>

#include <LinearMath/btMotionState.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "simulation/controller_settings.h"
#include "simulation/mesh_append.h"
#include "simulation/mesh_controller.h"
#include "simulation/mesh_pieces.h"
#include "simulation/piece_grouping.h"
#include "simulation/transform_utils.h"

namespace Quarvex {

namespace Key = ControllerKey;

namespace {

glm::mat4 Translation(const glm::vec3& offset) { return glm::translate(glm::mat4(1.0f), offset); }

glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }

}  // namespace

// Runs the cheap refusals first, then tries the enabled kinds of demolition in a fixed order until
// one produces bodies. A kind that produces none leaves the body alone, so the next one gets its
// turn. The result is true only when the body was replaced.
bool QV_BT_MeshController::testDemolition(btRigidBody* rigid, float t, bool fromStartKeys, float scale) {
  auto* body = dynamic_cast<QV_BT_Body*>(rigid);
  if (!body) return false;
  const float v = body->variation;
  const int depth = body->demolitionDepth;
  // With a count of 10, a variation of 50 and v = 0.5 this is 10 * 1.25 = 12.5, cut to 12. At
  // depth 2 a fade of 0.5 then leaves 12 * 0.25 = 3.
  int fragments = static_cast<int>(static_cast<float>(intSettings[Key::FragmentCount].value) *
                                   (static_cast<float>(intSettings[Key::FragmentVariation].value) * v * 0.01f + 1.0f));
  if (depth > 0)
    fragments = static_cast<int>(static_cast<float>(fragments) *
                                 std::pow(floatSettings[Key::FragmentDepthFade].value, static_cast<float>(depth)));

  // The body's own variation stands for the dice; probability 0 never passes.
  const int probability = intSettings[Key::DemolitionProbability].value;
  // A probability of 30 refuses bodies whose variation is below 0.70. The variation is stored in
  // the body, so repeated tests give the same answer instead of rolling again each time.
  if (probability <= 0 || static_cast<float>(100 - probability) > v * 100.0f) return false;
  auto* compound = dynamic_cast<QV_BT_CompoundShape*>(body->compound());
  // Written as a negated comparison so that a NaN volume is refused along with zero and negative
  // ones, before the division below.
  if (!compound || !(compound->volume > 0.0f)) return false;
  // An impulse of 60 on a volume of 2 at scale 3 gives 10; a solidity of exactly 10 lets that
  // through.
  if (body->impulseTotal / (compound->volume * scale) < floatSettings[Key::Solidity].value) return false;
  // The limit is inclusive: with a setting of 0 a body of depth 0 can still break, but its
  // products, at depth 1, cannot.
  if (depth > intSettings[Key::DemolitionDepth].value) return false;
  if (body->age < intSettings[Key::DemolitionDelay].value && depth > 0) return false;
  if (liveBodyCount > intSettings[Key::BodyLimit].value) return false;
  btVector3 min, max;
  body->getAabb(min, max);
  const float sizeLimit = floatSettings[Key::SizeLimit].value;
  // A limit of 0 switches this test off, as it does for the speed below. Size is the diagonal of
  // the world-space bounding box, so it changes as the body turns.
  if (sizeLimit != 0.0f && sizeLimit * scale > (max - min).length()) return false;
  const float speedLimit = floatSettings[Key::SpeedLimit].value;
  // Speed here is the distance from previousPosition, not divided by any time.
  const glm::vec3 travel = ToGlm(body->getWorldTransform().getOrigin()) - glm::vec3(body->previousPosition);
  if (speedLimit != 0.0f && speedLimit * scale > glm::length(travel)) return false;

  auto isOn = [this](int key) { return intSettings[key].value != 0; };
  const int clusters = intSettings[Key::DemolitionClusters].value;
  auto tryKind = [&](int kind) { return demolish(kind, body, t, fromStartKeys, scale, fragments, clusters, false); };
  bool fragmentSwitch = false;
  if (depth > 0) {
    // With capture on, a body that already came from a demolition is not broken again, whatever
    // the deeper switches say.
    if (isOn(Key::DemolishToCapture)) return false;
    if (isOn(Key::DemolishDeeperToSeparate) && tryKind(kDemolishToPieces)) return true;
    if (isOn(Key::DemolishDeeperToClusters) && tryKind(kDemolishToClusters)) return true;
    fragmentSwitch = isOn(Key::DemolishDeeperToFragments);
  } else {
    if (isOn(Key::DemolishToCapture) && tryKind(kDemolishToCapturedMesh)) return true;
    if (isOn(Key::DemolishToSeparate) && tryKind(kDemolishToPieces)) return true;
    if (isOn(Key::DemolishToClusters) && tryKind(kDemolishToClusters)) return true;
    fragmentSwitch = isOn(Key::DemolishToFragments);
  }
  // Fracturing is limited to bodies of a single piece; a compound of several has to be separated
  // first.
  return fragmentSwitch && compound->getNumChildShapes() == 1 && fragments > 1 && tryKind(kDemolishToFragments);
}

// Makes the products through the function for the kind, then ends the old body at t and starts the
// products at the same t with its pose and velocities. With activation set, the same path releases
// pieces without counting as a demolition.
bool QV_BT_MeshController::demolish(int kind, QV_BT_Body* body, float t, bool fromStartKeys, float scale,
                                    int fragmentCount, int clusterCount, bool activation) {
  std::vector<QV_BT_Body*> made;
  switch (kind) {
    case kDemolishToFragments: demolishToFragments(*body, made, t, fragmentCount, scale); break;
    case kDemolishToClusters: demolishToClusters(*body, made, t, clusterCount, scale, activation); break;
    case kDemolishToCapturedMesh: demolishToCapturedMesh(made, t, scale); break;
    default: demolishToClusters(*body, made, t, INT_MAX, scale, activation); break;
  }
  // Nothing on the body has been changed yet, so the caller may go on to another kind.
  if (made.empty()) return false;
  const bool replaceFaces = kind == kDemolishToFragments || kind == kDemolishToCapturedMesh;
  body->lifeEnd = t;
  body->stateAfter = replaceFaces ? 1 : 2;

  const glm::mat4 N = WithoutScale(nodeTransformAt(t, scale));
  const QV_BT_Shape_Extension_Interface* extension = ShapeExtension(body->compound());
  const glm::vec3 centre = extension ? extension->centre : glm::vec3(0.0f);
  // The motion comes from the start key or from the track at t, not from Bullet; for an inactive
  // body just the two velocities are then replaced by Bullet's.
  QV_BT_TrackKey K = fromStartKeys ? body->startKey : body->track.sample(t);
  if (body->rigidType == QV_BT_RigidType::Inactive) {
    K.linearVelocity = ToGlm(body->getLinearVelocity());
    K.angularVelocity = ToGlm(body->getAngularVelocity());
  }
  const glm::mat4 parentPose = N * Translation(centre) * K.transform;
  for (QV_BT_Body* product : made) {
    product->isNew = true;
    product->lifeStart = t;
    product->stateBefore = replaceFaces ? 1 : 2;
    // A body of depth 1 gives products of depth 2, or of depth 1 when it is merely activated.
    product->demolitionDepth = activation ? body->demolitionDepth : body->demolitionDepth + 1;
    const QV_BT_Shape_Extension_Interface* own = ShapeExtension(product->compound());
    const glm::vec3 ownCentre = own ? own->centre : glm::vec3(0.0f);
    // Each product is shifted by the difference of the centres within the parent's rotated frame.
    // For centres (2,0,0) and (3,0,0) the shift is (1,0,0), which becomes (0,1,0) in the world if
    // the parent is turned 90 degrees about z.
    const btTransform world = ToBtTransform(parentPose * Translation(ownCentre - centre));
    product->setCenterOfMassTransform(world);
    if (btMotionState* motion = product->getMotionState()) motion->setWorldTransform(world);
    product->setLinearVelocity(btVector3(K.linearVelocity.x, K.linearVelocity.y, K.linearVelocity.z));
    product->setAngularVelocity(btVector3(K.angularVelocity.x, K.angularVelocity.y, K.angularVelocity.z));
    product->parent = body;
  }
  body->fragmented = kind == kDemolishToFragments ? 1 : 0;
  // The old body drops out of the count: three products add 2.
  liveBodyCount += static_cast<int>(made.size()) - 1;
  return true;
}

// Appends the mesh to the current mesh, builds shapes for its connected parts and makes one body
// per usable shape.
void QV_BT_MeshController::addMeshAsBodies(const QV_BT_Mesh& mesh, std::vector<QV_BT_Body*>& out, float t,
                                           float scale) {
  const int faceBase = AppendMesh(currentMesh, mesh);
  std::vector<std::vector<int>> groups;
  ConnectedFaceGroups(groups, mesh.geometry.faces);
  // Groups were found in the mesh's own numbering. They must be shifted before the shapes are
  // built from the current mesh: with a base of 500, face 3 becomes 503.
  for (std::vector<int>& group : groups)
    for (int& face : group) face += faceBase;
  std::vector<std::unique_ptr<btCollisionShape>> built;
  buildPieceShapes(built, currentMesh.geometry.verts, currentMesh.geometry.faces, groups,
                   intSettings[Key::MeshType].value, false);
  std::vector<btCollisionShape*> shapes;
  for (const std::unique_ptr<btCollisionShape>& shape : built)
    if (shape) shapes.push_back(shape.get());
  pieces.insert(pieces.end(), groups.begin(), groups.end());
  // The raw pointers in shapes outlast this move, since moving a unique_ptr leaves the shape
  // itself where it is.
  pieceShapes.append(std::move(built));
  const std::size_t first = out.size();
  addGroupedBodies(shapes, INT_MAX, out, t, scale);
  // The pieces were cut for these bodies alone: they go when the bodies go.
  for (std::size_t i = first; i < out.size(); ++i) givePiecesTo(*out[i]);
}

void QV_BT_MeshController::addGroupedBodies(const std::vector<btCollisionShape*>& shapes, int count,
                                            std::vector<QV_BT_Body*>& out, float t, float scale) {
  std::vector<std::unique_ptr<QV_BT_CompoundShape>> grouped;
  groupPieces(shapes, grouped, count, intSettings[Key::Percentage].value, intSettings[Key::Seed].value);
  std::vector<QV_BT_CompoundShape*> compounds;
  for (const std::unique_ptr<QV_BT_CompoundShape>& compound : grouped) compounds.push_back(compound.get());
  // Products are dynamic whatever type the demolished body had.
  std::vector<std::unique_ptr<QV_BT_Body>> made =
      createBodies(compounds, static_cast<int>(QV_BT_RigidType::Dynamic), t, scale);
  compoundShapes.append(std::move(grouped));
  for (std::unique_ptr<QV_BT_Body>& body : made) out.push_back(bodies.push_back(std::move(body)));
}

void QV_BT_MeshController::demolishToFragments(QV_BT_Body& body, std::vector<QV_BT_Body*>& out, float t,
                                               int fragmentCount, float scale) {
  QV_BT_Mesh piece;
  currentMesh.appendFaces(piece, body.getShapeFaceIds());
  // The piece is turned into world orientation without being moved, so the fracture sees it in the
  // same axes as the impact offset; the inverse turn follows afterwards. With the origin at
  // (5,0,0) and an impact at (5,0,2), the offset is (0,0,2).
  const glm::mat4 R = RotationPart(FromBtTransform(body.getWorldTransform()));
  piece.transformVertices(R);
  const glm::vec3 offset = glm::vec3(body.impactPoint) - ToGlm(body.getWorldTransform().getOrigin());
  bool ok = false;
  if (fractureMesh) {
    try {
      ok = fractureMesh(piece, fragmentCount, floatSettings[Key::FractureBias].value,
                        intSettings[Key::FragmentMaterialId].value, offset);
    } catch (const std::exception& e) {
      ok = false;
      if (fractureFailed) fractureFailed(e.what());
    } catch (...) {
      ok = false;
      if (fractureFailed) fractureFailed("the fracture threw something that is not an exception");
    }
  }
  // A failed or throwing fracture leaves out empty, which demolish reports as false.
  if (!ok || piece.geometry.faces.empty()) return;
  piece.transformVertices(glm::inverse(R));
  if (!currentMesh.channels.count(QV_BT_Mesh::kNormalsChannel)) piece.removeNormalsChannel();
  addMeshAsBodies(piece, out, t, scale);
}

void QV_BT_MeshController::demolishToClusters(QV_BT_Body& body, std::vector<QV_BT_Body*>& out, float t, int count,
                                              float scale, bool activation) {
  auto* compound = dynamic_cast<QV_BT_CompoundShape*>(body.compound());
  if (!compound) return;
  const int children = compound->getNumChildShapes();
  // Splitting needs at least two pieces, but activation may also release a body made of one.
  if (children <= (activation ? 0 : 1)) return;
  std::vector<btCollisionShape*> shapes;
  for (int i = 0; i < children; ++i) shapes.push_back(compound->getChildShape(i));
  // The piece shapes stay shared with the demolished body.
  addGroupedBodies(shapes, count, out, t, scale);
}

// Takes no body: the whole captured mesh is added, whichever body set it off.
void QV_BT_MeshController::demolishToCapturedMesh(std::vector<QV_BT_Body*>& out, float t, float scale) {
  if (capturedMesh.geometry.faces.empty()) return;
  // Captured from the unscaled input: brought to the current mesh's scale as prepare brings the input.
  QV_BT_Mesh mesh = capturedMesh;
  mesh.transformVertices(ScalePart(nodeTransform));
  addMeshAsBodies(mesh, out, t, scale);
}

}  // namespace Quarvex
