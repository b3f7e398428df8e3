/*
 * Keeps one object's simulation current, from rebuild through stepping to rewind. prepare remakes
 * the stale part of the chain from current mesh through piece shapes and compounds to bodies; in a
 * step applyBodySettings places the live bodies, collectLiveBodies lists them and recordFrame
 * stores their keys. A key is a pose relative to the node's transform without scale and the
 * compound's centre, so applyBodySettings and currentKey must stay inverse to each other. rewindTo
 * cuts bodies, tracks, sizes and mesh back to a time. Before using the bodies, these methods call
 * restorePendingBodies, as loaded records are not bodies until then.
 */
#include "simulation/mesh_controller.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <unordered_set>

#include <LinearMath/btMotionState.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "simulation/controller_settings.h"
#include "simulation/mesh_pieces.h"
#include "simulation/piece_grouping.h"
#include "simulation/transform_utils.h"

namespace Quarvex {

namespace Key = ControllerKey;

namespace {

struct IntDefault {
  int key;
  int value;
};
struct FloatDefault {
  int key;
  float value;
};

// DemolishToCapture, InactiveOffsetBySize and KinematicTravelBySize have no
// default: they read 0 until the owner's first copy.
constexpr IntDefault kIntDefaults[] = {
    {.key = Key::RigidType, .value = 1},
    {.key = Key::MeshType, .value = 0},
    {.key = Key::BodyCount, .value = INT_MAX},
    {.key = Key::DemolitionClusters, .value = 25},
    {.key = Key::Seed, .value = 0},
    {.key = Key::Percentage, .value = 10},
    {.key = Key::Variation, .value = 25},
    {.key = Key::DemolishToFragments, .value = 0},
    {.key = Key::DemolishToClusters, .value = 0},
    {.key = Key::DemolishToSeparate, .value = 0},
    {.key = Key::DemolishDeeperToFragments, .value = 0},
    {.key = Key::DemolishDeeperToClusters, .value = 0},
    {.key = Key::DemolishDeeperToSeparate, .value = 0},
    {.key = Key::DemolitionDepth, .value = 1},
    {.key = Key::DemolitionDelay, .value = 2},
    {.key = Key::DemolitionProbability, .value = 100},
    {.key = Key::BodyLimit, .value = 4000},
    {.key = Key::FragmentCount, .value = 5},
    {.key = Key::FragmentVariation, .value = 30},
    {.key = Key::FragmentMaterialId, .value = 1},
    {.key = Key::InactiveActivation, .value = 0},
    {.key = Key::Continuity, .value = 0},
    {.key = Key::InactiveByGeometry, .value = 0},
    {.key = Key::KinematicActivation, .value = 0},
    {.key = Key::KinematicByContact, .value = 0},
    {.key = Key::KinematicFrame, .value = 2},
    {.key = Key::KinematicByGeometry, .value = 0},
    {.key = Key::DeactivationTime, .value = 1000},
    {.key = Key::AnimationStart, .value = 0},
    {.key = Key::AnimationEnd, .value = 100},
};
constexpr FloatDefault kFloatDefaults[] = {
    {.key = Key::Density, .value = 4.0f},
    {.key = Key::Friction, .value = 0.82f},
    {.key = Key::Restitution, .value = 0.04f},
    {.key = Key::Solidity, .value = 22.0f},
    {.key = Key::SizeLimit, .value = 0.0f},
    {.key = Key::SpeedLimit, .value = 0.0f},
    {.key = Key::FragmentDepthFade, .value = 0.5f},
    {.key = Key::FractureBias, .value = 0.0f},
    {.key = Key::InactiveSpeed, .value = 10.0f},
    {.key = Key::InactiveOffset, .value = 10.0f},
    {.key = Key::KinematicImpulse, .value = 0.0f},
    {.key = Key::KinematicTravel, .value = 0.0f},
    {.key = Key::Margin, .value = 0.0f},
    {.key = Key::DampingLinear, .value = 0.0f},
    {.key = Key::DampingAngular, .value = 0.2f},
    {.key = Key::SleepingLinear, .value = 1.0f},
    {.key = Key::SleepingAngular, .value = 1.0f},
    {.key = Key::StartImpulse, .value = 1.0f},
};

glm::mat4 Translation(const glm::vec3& offset) { return glm::translate(glm::mat4(1.0f), offset); }

// A shape without extension data counts as centred on the origin, so its poses carry no offset.
glm::vec3 CompoundCentre(const btCollisionShape* shape) {
  const QV_BT_Shape_Extension_Interface* extension = ShapeExtension(shape);
  return extension ? extension->centre : glm::vec3(0.0f);
}

}  // namespace

QV_BT_MeshController::QV_BT_MeshController(QV_BT_MeshController_API_Interface* owner) : api(owner) {
  for (const IntDefault& entry : kIntDefaults) intSettings.set(entry.key, entry.value);
  for (const FloatDefault& entry : kFloatDefaults) floatSettings.set(entry.key, entry.value);
  // prepare rebuilds from the input mesh while either of these is 0, so a new controller starts
  // out stale.
  intSettings.setQuiet(Key::InputMatches, 0);
  intSettings.setQuiet(Key::ScaleMatches, 0);
}

QV_BT_MeshController::~QV_BT_MeshController() {
  // Bodies stand on compounds and compounds on pieces: each goes before what it stands on.
  bodies.clear();
  compoundShapes.clear();
  pieceShapes.clear();
}

// Without an owner the node stands unmoved at the origin at every frame.
glm::mat4 QV_BT_MeshController::nodeTransformAt(float frameOffset, float scale) const {
  return api ? api->getNodeTransform(frameOffset, scale) : glm::mat4(1.0f);
}

void QV_BT_MeshController::prepare(float t, float scale) {
  const bool hadNoPieceShapes = pieceShapes.empty();
  const bool hadNoCompounds = compoundShapes.empty();
  restorePendingBodies();
  const bool hadNoBodies = bodies.empty();

  const glm::mat4 N0 = nodeTransformAt(0.0f, scale);
  const bool rebuildPieces = intSettings[Key::InputMatches].value == 0 || intSettings[Key::ScaleMatches].value == 0;
  if (rebuildPieces) {
    currentMesh = inputMesh;
    // Only the node's scale goes into the vertices; its rotation and position reach the pieces
    // through the bodies' transforms and would count twice if they were applied here.
    currentMesh.transformVertices(ScalePart(N0));
    // The sizes before any demolition adds faces. The size track is emptied with them because its
    // entries describe the mesh that was just replaced.
    startSizes = QV_BT_MeshSizes::of(currentMesh);
    meshSizeTrack.clear();
    intSettings.setQuiet(Key::InputMatches, 1);
  }
  // Each flag includes the one before it, so staleness only spreads downward. A changed Seed alone
  // keeps the piece shapes but regroups them and remakes the bodies; a changed RigidType remakes
  // just the bodies.
  const bool rebuildShapes = rebuildPieces || hadNoPieceShapes || intSettings[Key::MeshType].changed;
  const bool rebuildCompounds = rebuildShapes || hadNoCompounds || intSettings[Key::BodyCount].changed ||
                                intSettings[Key::Seed].changed || intSettings[Key::Percentage].changed;
  const bool rebuildBodies = rebuildCompounds || hadNoBodies || intSettings[Key::RigidType].changed;

  if (rebuildPieces) ConnectedFaceGroups(pieces, currentMesh.geometry.faces);
  nodeTransform = N0;

  // Bodies stand on compounds and compounds on piece shapes: whatever is
  // rebuilt takes everything built on it along, also when nothing replaces it.
  if (rebuildBodies) bodies.clear();
  if (rebuildCompounds) compoundShapes.clear();
  if (rebuildShapes) {
    pieceShapes.clear();
    std::vector<std::unique_ptr<btCollisionShape>> built;
    buildPieceShapes(built, currentMesh.geometry.verts, currentMesh.geometry.faces, pieces,
                     intSettings[Key::MeshType].value, true);
    // A piece without volume gets no shape: it stays at rest in the output.
    pieceShapes.append(std::move(built));
  }
  if (rebuildCompounds) {
    std::vector<std::unique_ptr<QV_BT_CompoundShape>> grouped;
    groupPieces(pieceShapes.pointers(), grouped, intSettings[Key::BodyCount].value,
                intSettings[Key::Percentage].value, intSettings[Key::Seed].value);
    compoundShapes.append(std::move(grouped));
  }
  if (rebuildBodies) {
    restorePendingBodies();
    bodies.clear();
    bodies.append(createBodies(compoundShapes.pointers(), intSettings[Key::RigidType].value, t, scale));
  }
}

std::vector<std::unique_ptr<QV_BT_Body>> QV_BT_MeshController::createBodies(
    const std::vector<QV_BT_CompoundShape*>& compounds, int rigidType, float t, float scale) {
  std::vector<std::unique_ptr<QV_BT_Body>> made;
  made.reserve(compounds.size());
  // Scale is left out because the current mesh already carries it and a rigid body's transform has
  // no place for it.
  const glm::mat4 N = WithoutScale(nodeTransformAt(t, scale));
  for (QV_BT_CompoundShape* compound : compounds) {
    // The rest pose, which an identity key reproduces: with an unrotated node at (10, 0, 0) and a
    // compound centre at (2, 0, 0) the body starts at (12, 0, 0).
    auto body = std::make_unique<QV_BT_Body>(compound, N * Translation(compound->centre), this);
    body->setRigidType(rigidType);
    made.push_back(std::move(body));
  }
  return made;
}

// One piece bearing the body's serial is enough, whatever the others bear; a body without a
// compound owns none.
bool QV_BT_MeshController::ownsPieceShapes(const QV_BT_Body& body) const {
  const QV_BT_CompoundShape* compound = body.compound();
  for (int c = 0; compound && c < compound->getNumChildShapes(); ++c) {
    const QV_BT_Shape_Extension_Interface* piece = ShapeExtension(compound->getChildShape(c));
    if (piece && piece->ownerSerial == body.serial) return true;
  }
  return false;
}

// Overwrites any earlier mark, so a piece that several compounds share belongs to the body marked
// last. removeBodies goes by these marks.
void QV_BT_MeshController::givePiecesTo(const QV_BT_Body& body) {
  QV_BT_CompoundShape* compound = body.compound();
  for (int c = 0; compound && c < compound->getNumChildShapes(); ++c)
    if (QV_BT_Shape_Extension_Interface* piece = ShapeExtension(compound->getChildShape(c)))
      piece->ownerSerial = body.serial;
}

void QV_BT_MeshController::applyBodySettings(float t, bool fromStartKeys, float scale) {
  restorePendingBodies();
  const glm::mat4 nodeAtT = nodeTransformAt(t, scale);
  const glm::mat4 N = WithoutScale(nodeAtT);
  // The node's motion over the first frame launches dynamic bodies.
  glm::vec3 startImpulse(0.0f);
  if (t == 0.0f) {
    const glm::vec3 travel = glm::vec3(nodeTransformAt(t + 1.0f, scale)[3]) - glm::vec3(nodeAtT[3]);
    // A node that travels 0.2 in the first frame, with StartImpulse at 1, launches its bodies at
    // 0.2 * 1 * 50 = 10. At any other t the impulse stays zero, so later steps do not add it
    // again.
    startImpulse = travel * floatSettings[Key::StartImpulse].value * 50.0f;
  }
  const float density = floatSettings[Key::Density].value;
  const float friction = floatSettings[Key::Friction].value;
  const float restitution = floatSettings[Key::Restitution].value;
  const float margin = floatSettings[Key::Margin].value * scale;
  const int variationPercent = intSettings[Key::Variation].value;
  for (QV_BT_Body* body : bodies) {
    if (body->presenceAt(t) != 0) continue;
    const QV_BT_TrackKey K = fromStartKeys ? body->startKey : body->track.sample(t);
    const glm::vec3 v = body->rigidType == QV_BT_RigidType::Dynamic ? startImpulse : glm::vec3(0.0f);
    btCollisionShape* shape = body->compound();
    const glm::mat4 W = N * Translation(CompoundCentre(shape)) * K.transform;
    const btTransform world = ToBtTransform(W);
    body->setCenterOfMassTransform(world);
    // Bullet reads a kinematic body's pose from its motion state, so without this the body would
    // go back to the old one.
    if (btMotionState* motion = body->getMotionState()) motion->setWorldTransform(world);
    const glm::vec3 linear = K.linearVelocity + v;
    body->setLinearVelocity(btVector3(linear.x, linear.y, linear.z));
    body->setAngularVelocity(btVector3(K.angularVelocity.x, K.angularVelocity.y, K.angularVelocity.z));
    body->age = K.age;

    // One factor varies mass, friction and restitution together: Variation 25 and a body variation
    // of 0.4 give 25 * 0.4 * 0.01 + 1 = 1.1, a tenth more of each.
    const float f = static_cast<float>(variationPercent) * body->variation * 0.01f + 1.0f;
    auto* compound = dynamic_cast<QV_BT_CompoundShape*>(shape);
    const float m = density * (compound ? compound->volume : 0.0f) * f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (shape) shape->calculateLocalInertia(m, inertia);
    // Bullet treats a body of mass 0 as immovable. A static body gets that here whatever its
    // volume, and so does a body without a compound, whose volume counts as 0.
    body->setMassProps(body->rigidType == QV_BT_RigidType::Static ? 0.0f : m, inertia);
    // The world-space inertia depends on both the rotation and the local inertia, so it is renewed
    // after the two are set.
    body->updateInertiaTensor();
    body->setFriction(friction * f);
    body->setRollingFriction(friction * f);
    body->setRestitution(restitution * f);
    // The margin goes on the child shapes, since these are what Bullet collides.
    if (compound)
      for (int i = 0; i < compound->getNumChildShapes(); ++i) compound->getChildShape(i)->setMargin(margin);
    body->setDamping(floatSettings[Key::DampingLinear].value, floatSettings[Key::DampingAngular].value);
    body->setSleepingThresholds(floatSettings[Key::SleepingLinear].value, floatSettings[Key::SleepingAngular].value);
  }
}

void QV_BT_MeshController::collectLiveBodies(std::vector<btRigidBody*>& list, float t) {
  restorePendingBodies();
  liveBodyCount = 0;
  for (QV_BT_Body* body : bodies) {
    if (body->presenceAt(t) != 0) continue;
    ++liveBodyCount;
    const btVector3& origin = body->getWorldTransform().getOrigin();
    // Holds the position before the step, so the bodies must already have been placed by
    // applyBodySettings; otherwise this notes where the previous step left them.
    body->previousPosition = glm::vec4(origin.x(), origin.y(), origin.z(), 0.0f);
    list.push_back(body);
  }
}

QV_BT_TrackKey QV_BT_MeshController::currentKey(const QV_BT_Body& body, const glm::mat4& N) const {
  QV_BT_TrackKey key;
  const glm::mat4 W = FromBtTransform(body.getWorldTransform());
  // Solves W = N * centre * key for the key. With an unrotated node at (10, 0, 0) and a centre at
  // (2, 0, 0), a body at (12, 0, -3) gives a key translation of (0, 0, -3).
  key.transform = glm::inverse(N * Translation(CompoundCentre(body.compound()))) * W;
  const btVector3& linear = body.getLinearVelocity();
  const btVector3& angular = body.getAngularVelocity();
  key.linearVelocity = glm::vec3(linear.x(), linear.y(), linear.z());
  key.angularVelocity = glm::vec3(angular.x(), angular.y(), angular.z());
  key.age = body.age;
  return key;
}

void QV_BT_MeshController::recordFrame(float t, bool onlyNew, bool initial, float scale) {
  restorePendingBodies();
  // Recording the same time again replaces its sizes, so a repeated step leaves no stale entry.
  meshSizeTrack.insert_or_assign(t, QV_BT_MeshSizes::of(currentMesh));
  const glm::mat4 N = WithoutScale(nodeTransformAt(t, scale));
  for (QV_BT_Body* body : bodies) {
    if (onlyNew && !body->isNew) continue;
    // A full pass clears the mark as well, so a later onlyNew pass takes just the bodies made
    // since.
    body->isNew = false;
    if (body->presenceAt(t) != 0) continue;
    // The initial record copies the start key instead of reading the body back: applyBodySettings
    // may have added the start impulse to its velocity, and a key holding that would have it added
    // again at the next launch.
    if (initial)
      body->track.setKey(t, body->noStartKey ? QV_BT_TrackKey{} : body->startKey);
    else
      body->track.setKey(t, currentKey(*body, N));
  }
}

void QV_BT_MeshController::recordBodyTransforms(float t, float scale) {
  restorePendingBodies();
  const glm::mat4 N = WithoutScale(nodeTransformAt(t, scale));
  for (QV_BT_Body* body : bodies) {
    if (body->presenceAt(t) != 0) continue;
    body->startKey = currentKey(*body, N);
    // With a start key the body counts as part of the beginning: rewindTo no longer removes it,
    // however far back it goes.
    body->noStartKey = false;
    body->savedLife = QV_BT_LifeWindow{body->lifeStart, body->lifeEnd, body->stateBefore, body->stateAfter};
  }
}

// remove needs one entry per body, in table order. What goes is settled in full before anything is
// erased, because compounds are found through the bodies and pieces through the compounds. Parent
// pointers to removed bodies are not touched here, so the caller must clear them first, as
// rewindTo does.
void QV_BT_MeshController::removeBodies(const std::vector<char>& remove) {
  std::unordered_set<const QV_BT_Body*> goneBodies;
  std::unordered_set<std::uint64_t> goneSerials;
  std::unordered_set<const btCollisionShape*> keptCompounds;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (remove[i]) {
      goneBodies.insert(bodies[i]);
      goneSerials.insert(bodies[i]->serial);
    } else {
      keptCompounds.insert(bodies[i]->compound());
    }
  }
  if (goneBodies.empty()) return;
  // A compound goes with its bodies unless a kept body stands on it too.
  std::unordered_set<const btCollisionShape*> goneCompounds;
  for (const QV_BT_Body* body : goneBodies)
    if (body->compound() && !keptCompounds.count(body->compound())) goneCompounds.insert(body->compound());
  // A piece made for a body that goes stays while a compound left uses it;
  // it is then the controller's.
  std::unordered_set<const btCollisionShape*> usedPieces;
  for (const QV_BT_CompoundShape* compound : compoundShapes) {
    if (goneCompounds.count(compound)) continue;
    for (int c = 0; c < compound->getNumChildShapes(); ++c) usedPieces.insert(compound->getChildShape(c));
  }
  std::unordered_set<const btCollisionShape*> gonePieces;
  for (btCollisionShape* shape : pieceShapes) {
    QV_BT_Shape_Extension_Interface* piece = ShapeExtension(shape);
    // Pieces not marked for a removed body stay even when no compound uses them any more.
    if (!piece || !goneSerials.count(piece->ownerSerial)) continue;
    if (usedPieces.count(shape))
      piece->ownerSerial = QV_BT_Shape_Extension_Interface::kNoOwner;
    else
      gonePieces.insert(shape);
  }
  // Bodies are erased before the compounds they stand on, and compounds before their pieces, so
  // nothing is left pointing at a deleted shape.
  bodies.eraseIf([&](const QV_BT_Body* body) { return goneBodies.count(body) != 0; });
  compoundShapes.eraseIf([&](const btCollisionShape* compound) { return goneCompounds.count(compound) != 0; });
  pieceShapes.eraseIf([&](const btCollisionShape* shape) { return gonePieces.count(shape) != 0; });
}

void QV_BT_MeshController::rewindTo(float t, bool force) {
  restorePendingBodies();
  // An uncut size track means that no frame after t was recorded, and without force the work ends
  // here.
  const bool changed = truncateSizesAfter(t);
  if (!force && !changed) return;

  // Decide every removal first: a product made at t from a product made at t
  // would otherwise revive a parent that this pass has already deleted.
  std::vector<char> remove(bodies.size(), 0);
  std::vector<char> revivesParent(bodies.size(), 0);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const QV_BT_Body& body = *bodies[i];
    // A body with a start key was there from the beginning, so a rewind cuts its track but keeps
    // the body.
    if (!body.noStartKey) continue;
    // A dynamic product goes at its own birth time too, so that its parent can live on from t.
    // With a parent and lifeStart 12 it goes when t is 11 or 12 and stays at 13; without a parent
    // it stays at 12 as well.
    const bool madeAtT = t == body.lifeStart && body.rigidType == QV_BT_RigidType::Dynamic && body.parent;
    if (t < body.lifeStart || madeAtT) remove[i] = 1;
    revivesParent[i] = madeAtT;
  }
  std::unordered_set<const QV_BT_Body*> removedBodies;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    if (remove[i]) removedBodies.insert(bodies[i]);
  for (std::size_t i = 0; i < bodies.size(); ++i)
    if (revivesParent[i] && !removedBodies.count(bodies[i]->parent)) bodies[i]->parent->lifeEnd = FLT_MAX;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (remove[i]) continue;
    // A body kept while its parent goes (it holds a start key, the parent none) loses the link.
    if (removedBodies.count(bodies[i]->parent)) bodies[i]->parent = nullptr;
  }
  removeBodies(remove);

  for (QV_BT_Body* body : bodies) {
    // Where the track was cut, the body's recorded end belonged to the dropped frames, so its life
    // is open again. A body whose track did not change keeps its end.
    if (!body->track.truncate(t)) continue;
    body->stateAfter = 0;
    body->lifeEnd = FLT_MAX;
    body->fragmented = -1;
  }
  // After a relax the start keys stand on the faces that demolitions added.
  for (const QV_BT_Body* body : bodies)
    if (!body->noStartKey) return;
  // Comes after removeBodies, so that pieces made for removed bodies, which may list faces cut
  // here, are already gone. With no sizes recorded the mesh returns to its state at the last
  // rebuild.
  CutMeshToSizes(currentMesh, meshSizeTrack.empty() ? startSizes : sizesAt(t));
}

// Assumes a match and takes it back at the first difference. The current mesh may have grown
// through demolitions, so an unchanged input has to equal its beginning, not all of it.
void QV_BT_MeshController::validateInputMesh() {
  intSettings.setQuiet(Key::InputMatches, 1);
  const QV_BT_MeshData& input = inputMesh.geometry;
  const QV_BT_MeshData& current = currentMesh.geometry;
  auto invalidate = [this] { intSettings.setQuiet(Key::InputMatches, 0); };
  // The loops below index the current mesh up to the input's length and would read past its end if
  // the input were longer.
  if (input.verts.size() > current.verts.size() || input.faces.size() > current.faces.size()) return invalidate();
  // An input that lost vertices or faces is no longer the mesh that was simulated.
  if (input.vertexCount() < startSizes.vertexCount || static_cast<int>(input.faces.size()) < startSizes.faceIndexCount)
    return invalidate();
  if (inputMesh.channels.size() != currentMesh.channels.size()) return invalidate();
  // Both maps are sorted by number and equally long here, so walking them in step compares every
  // number. The channels' values are not compared.
  for (auto a = inputMesh.channels.begin(), b = currentMesh.channels.begin(); a != inputMesh.channels.end(); ++a, ++b)
    if (a->first != b->first) return invalidate();
  // The current mesh holds the input times the node's scale as of the last prepare, so that scale
  // comes off first: at scale 2 an input x of 1.5 is stored as 3 and returns to 1.5. The tolerance
  // takes up the rounding of this round trip.
  const glm::mat4 unscale = glm::inverse(ScalePart(nodeTransform));
  for (int i = 0; i < input.vertexCount(); ++i) {
    const glm::vec4 c = unscale * glm::vec4(current.verts[3 * i], current.verts[3 * i + 1], current.verts[3 * i + 2], 1.0f);
    for (int k = 0; k < 3; ++k)
      if (std::fabs(c[k] - input.verts[3 * i + k]) > 0.001f) return invalidate();
  }
  if (!std::equal(input.faces.begin(), input.faces.end(), current.faces.begin())) return invalidate();
}

void QV_BT_MeshController::setCapturedMesh(bool capture) { capturedMesh = capture ? inputMesh : QV_BT_Mesh{}; }

std::vector<int> QV_BT_MeshController::faceVertexIds(std::vector<int> faceIds) const {
  std::vector<int> ids;
  ids.reserve(3 * faceIds.size());
  const std::vector<int>& faces = inputMesh.geometry.faces;
  for (int f : faceIds) {
    if (f < 0 || f >= inputMesh.geometry.faceCount()) continue;
    // Face 2 copies entries 6, 7 and 8. A vertex shared by several listed faces appears once for
    // each of them.
    ids.insert(ids.end(), faces.begin() + 3 * f, faces.begin() + 3 * f + 3);
  }
  return ids;
}

QV_BT_MeshSizes QV_BT_MeshController::sizesAt(float t) const {
  if (meshSizeTrack.empty()) return {};
  if (meshSizeTrack.size() == 1) return meshSizeTrack.begin()->second;
  // Finds the first time after t, so the entry before it is the one valid at t. With times 0, 5
  // and 10, t = 7 finds 10 and steps back to 5, while t = -1 finds 0, has nothing before it and
  // takes 0 itself.
  auto upper = meshSizeTrack.upper_bound(t);
  if (upper == meshSizeTrack.begin()) return upper->second;
  return std::prev(upper)->second;
}

bool QV_BT_MeshController::truncateSizesAfter(float t) {
  if (meshSizeTrack.empty() || !(t < meshSizeTrack.rbegin()->first)) return false;
  // Nothing recorded is valid this early, so the track empties and rewindTo falls back to
  // startSizes. A rewind to -FLT_MAX comes this way.
  if (t < meshSizeTrack.begin()->first) {
    meshSizeTrack.clear();
    return true;
  }
  // The sizes are copied before the erase, which also drops an entry at t itself. With 8 faces
  // recorded at 10 and 14 at 12, a cut at 11 copies the 8, erases 12 and stores the 8 under 11;
  // the entry at 10 stays.
  QV_BT_MeshSizes atT = sizesAt(t);
  meshSizeTrack.erase(meshSizeTrack.lower_bound(t), meshSizeTrack.end());
  meshSizeTrack.emplace(t, std::move(atT));
  return true;
}

}  // namespace Quarvex
