// The object's mesh at a frame from the recorded simulation: every piece moved
// by the key of the body that carries it, the pieces of bodies that are gone
// collapsed or left alone. Live bodies and pending records from a loaded
// blob are drawn alike, so a loaded scene plays back before it is rebuilt.
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"
#include "simulation/transform_utils.h"

namespace Quarvex {

namespace {

constexpr int kLive = 0;
constexpr int kCollapsed = 1;

bool SetIsWithin(const std::set<int>& ids, std::size_t count) {
  return ids.empty() || (*ids.begin() >= 0 && static_cast<std::size_t>(*ids.rbegin()) < count);
}

// Applies M to every piece of the compound; mode collapse puts each piece
// onto M's translation.
void placeCompoundPieces(QV_BT_Mesh& mesh, const glm::mat4& M, btCompoundShape& compound, bool collapse) {
  const auto normals = mesh.channels.find(QV_BT_Mesh::kNormalsChannel);
  const std::vector<int>* normalFaces =
      normals != mesh.channels.end() && !normals->second.faces.empty() ? &normals->second.faces : nullptr;
  const std::size_t vertexCount = static_cast<std::size_t>(mesh.geometry.vertexCount());
  const std::size_t normalCount = normals == mesh.channels.end() ? 0 : normals->second.verts.size() / 3;
  for (int i = 0; i < compound.getNumChildShapes(); ++i) {
    QV_BT_Shape_Extension_Interface* child = ShapeExtension(compound.getChildShape(i));
    if (!child) continue;
    if (child->normalIds.empty() && normalFaces) {
      for (int f : child->faceIds) {
        if (f < 0 || 3 * static_cast<std::size_t>(f) + 2 >= normalFaces->size()) continue;
        child->normalIds.insert(normalFaces->begin() + 3 * f, normalFaces->begin() + 3 * f + 3);
      }
    }
    // A piece of faces the mesh no longer has is not drawn.
    if (!SetIsWithin(child->vertexIds, vertexCount) || !SetIsWithin(child->normalIds, normalCount)) continue;
    mesh.transformPiece(M, child->vertexIds, child->normalIds, collapse);
  }
}

// The transform that carries a body's pieces: P K P^-1, with P the
// translation to the compound's centre.
struct Placement {
  glm::mat4 toKey;   // K P^-1
  glm::mat4 centre;  // P

  // What the first pass applies: a collapsed piece goes onto the body's
  // centre, the point K P^-1 takes the centre to.
  glm::mat4 first(bool collapse) const { return collapse ? toKey * centre : toKey; }
};

Placement PlacementOf(const QV_BT_TransformTrack& track, const QV_BT_TrackKey& startKey, const glm::vec3& centre,
                      float t) {
  const glm::mat4 P = glm::translate(glm::mat4(1.0f), centre);
  const glm::mat4 K = track.empty() ? startKey.transform : track.sample(t).transform;
  return Placement{K * glm::inverse(P), P};
}

}  // namespace

void QV_BT_MeshController::placePiece(QV_BT_Body& body, float t, bool collapse) {
  auto* compound = dynamic_cast<btCompoundShape*>(body.compound());
  if (!compound) return;
  const QV_BT_Shape_Extension_Interface* extension = ShapeExtension(compound);
  const Placement placement =
      PlacementOf(body.track, body.startKey, extension ? extension->centre : glm::vec3(0.0f), t);
  placeCompoundPieces(outputMesh, placement.first(collapse), *compound, collapse);
  placeCompoundPieces(outputMesh, placement.centre, *compound, false);
}

void QV_BT_MeshController::placePendingPiece(const QV_BT_Body_Data& record,
                                             const QV_BT_PendingCompoundVertices& vertices,
                                             const std::set<int>& normals, float t, bool collapse) {
  const Placement placement = PlacementOf(record.track, record.startKey, glm::vec3(vertices.centre), t);
  outputMesh.transformPiece(placement.first(collapse), vertices.vertexIds, normals, collapse);
  outputMesh.transformPiece(placement.centre, vertices.vertexIds, normals, false);
}

void QV_BT_MeshController::buildMeshAtFrame(float frame) {
  if (quiet && skipNextBuild) {
    skipNextBuild = 0;
    return;
  }
  skipNextBuild = 0;
  const float start = static_cast<float>(intSettings[ControllerKey::AnimationStart].value);
  const float end = static_cast<float>(intSettings[ControllerKey::AnimationEnd].value);
  const float t = std::min(std::max(0.0f, frame - start), end);

  if (intSettings[ControllerKey::InputMatches].value == 0 && !legacy.present()) {
    outputMesh = inputMesh;
    return;
  }
  outputMesh = currentMesh;

  if (!pendingBodies.empty()) {
    const auto normals = outputMesh.channels.find(QV_BT_Mesh::kNormalsChannel);
    const std::size_t vertexCount = static_cast<std::size_t>(outputMesh.geometry.vertexCount());
    const std::size_t normalCount = normals == outputMesh.channels.end() ? 0 : normals->second.verts.size() / 3;
    for (const int pass : {kCollapsed, kLive}) {
      for (const QV_BT_Body_Data& record : pendingBodies) {
        if (record.presenceAt(t) != pass) continue;
        const int s = record.shapeIndex;
        if (s < 0 || static_cast<std::size_t>(s) >= pendingCompoundVertices.size()) continue;
        const QV_BT_PendingCompoundVertices& vertices = pendingCompoundVertices[static_cast<std::size_t>(s)];
        static const std::set<int> kNoNormals;
        const std::set<int>& normalIds = static_cast<std::size_t>(s) < pendingCompoundNormals.size()
                                             ? pendingCompoundNormals[static_cast<std::size_t>(s)]
                                             : kNoNormals;
        if (!SetIsWithin(vertices.vertexIds, vertexCount) || !SetIsWithin(normalIds, normalCount)) continue;
        placePendingPiece(record, vertices, normalIds, t, pass == kCollapsed);
      }
    }
  } else {
    for (const int pass : {kCollapsed, kLive})
      for (QV_BT_Body* body : bodies)
        if (body->presenceAt(t) == pass) placePiece(*body, t, pass == kCollapsed);
  }

  outputMesh.transformVertices(glm::inverse(ScalePart(nodeTransform)));
  if (legacy.present()) outputMesh.transformVertices(glm::inverse(ScalePart(nodeTransformAt(t, 1.0f))));
}

}  // namespace Quarvex
