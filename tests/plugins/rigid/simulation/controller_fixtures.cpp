/*
 * Builds the meshes and the hand-made demolitions and splits that the controller tests run on, and
 * answers for the node behind the controller. Meshes grow through one append helper, which keeps
 * geometry, map channels and face info in step. A test prepares a controller over such a mesh and
 * may then cut a body into a product; both ways of cutting end in AddProduct, which lets the
 * parent's life stop where the product's starts. The controller's lists own the products, so a
 * returned pointer is borrowed and dies when a rewind or a rebuild removes the body.
 */
#include "controller_fixtures.h"

#include <memory>
#include <set>

#include <LinearMath/btDefaultMotionState.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "simulation/piece_grouping.h"
#include "solids.h"

namespace rigid_test {

using namespace Quarvex;

glm::mat4 FakeNode::getNodeTransform(float frameOffset, float scale) {
  ++transformCalls;
  glm::mat4 m = transformAt ? transformAt(frameOffset) : glm::mat4(1.0f);
  // Scales the three spatial rows of each column, the translation included, and leaves the w row
  // alone: an offset of 10 at scale 4 becomes 40.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) m[c][r] *= scale;
  return m;
}

void FakeNode::getNodeBounds(float frameOffset, float scale, glm::vec4& min, glm::vec4& max) {
  // Goes through getNodeTransform, so asking for bounds raises transformCalls too. With no
  // transform set and scale 2 the box runs from -20 to 20.
  const glm::mat4 m = getNodeTransform(frameOffset, scale);
  min = glm::vec4(glm::vec3(m * glm::vec4(-10, -10, -10, 1)), 0.0f);
  max = glm::vec4(glm::vec3(m * glm::vec4(10, 10, 10, 1)), 0.0f);
}

namespace {

void AppendFlat(QV_BT_Mesh& mesh, const FlatMesh& part) {
  // Read before the insert, since afterwards the count would include the part's own vertices. For
  // the second cube it is 8, so the cube's index 0 becomes 8.
  const int base = mesh.geometry.vertexCount();
  mesh.geometry.verts.insert(mesh.geometry.verts.end(), part.verts.begin(), part.verts.end());
  for (int index : part.faces) mesh.geometry.faces.push_back(base + index);
  QV_BT_MapChannel& uv = mesh.channels[1];
  uv.verts.insert(uv.verts.end(), part.verts.begin(), part.verts.end());
  // The same shift serves channel 1, which works as long as that channel holds one value per mesh
  // vertex.
  for (int index : part.faces) uv.faces.push_back(base + index);
  QV_BT_MapChannel& normals = mesh.channels[QV_BT_Mesh::kNormalsChannel];
  for (int f = 0; f < part.faceCount(); ++f) {
    const glm::vec3 a = part.vertex(part.faces[3 * f]), b = part.vertex(part.faces[3 * f + 1]),
                    c = part.vertex(part.faces[3 * f + 2]);
    // The winding a, b, c decides the side the normal points to. A face without area would give a
    // normal that is no number.
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    const int value = normals.vertexCount();
    normals.verts.insert(normals.verts.end(), {n.x, n.y, n.z});
    normals.faces.insert(normals.faces.end(), {value, value, value});
    QV_BT_FaceInfo info;
    info.edgeVisibility[0] = 1;
    info.edgeVisibility[1] = 2;
    info.edgeVisibility[2] = 4;
    info.materialId = f;
    info.smoothingGroups = 1;
    mesh.faceInfo.push_back(info);
  }
}

}  // namespace

QV_BT_Mesh TenCubes() {
  QV_BT_Mesh mesh;
  for (int k = 0; k < 10; ++k) {
    // Two rows of five: k = 7 gives low = (6, 3, 0). A step of 3 leaves gaps of 2 between unit
    // cubes, so they share no vertices and count as separate pieces.
    const glm::vec3 low(3.0f * (k % 5), 3.0f * (k / 5), 0.0f);
    AppendFlat(mesh, Box(low, low + glm::vec3(1.0f)));
  }
  return mesh;
}

QV_BT_Mesh WithFlatSquare(QV_BT_Mesh mesh) {
  FlatMesh square;
  square.verts = {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5};
  square.faces = {0, 1, 2, 0, 2, 3};
  AppendFlat(mesh, square);
  return mesh;
}

QV_BT_Mesh Tetrahedron() {
  FlatMesh tetra;
  tetra.verts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  tetra.faces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  QV_BT_Mesh mesh;
  AppendFlat(mesh, tetra);
  // AppendFlat has filled channel 1 as well; dropping it leaves the normals as the sole channel.
  mesh.channels.erase(1);
  return mesh;
}

void PrepareLikeTheDriver(QV_BT_MeshController& controller, float t, float scale) {
  controller.prepare(t, scale);
  controller.intSettings.setQuiet(1, 1);
  // The flags are cleared after prepare because prepare reads them to choose what to rebuild. One
  // left raised would make the next prepare rebuild again and lose the bodies' tracks.
  controller.intSettings.setAllChanged(false);
  controller.floatSettings.setAllChanged(false);
}

std::vector<int> BodyVertices(const QV_BT_Body& body) {
  // The set drops repeats and sorts, so front() of the result is the lowest index. A body that
  // stands on no compound gives an empty list.
  std::set<int> ids;
  const auto* compound = dynamic_cast<const btCompoundShape*>(body.compound());
  for (int i = 0; compound && i < compound->getNumChildShapes(); ++i) {
    const QV_BT_Shape_Extension_Interface* child = ShapeExtension(compound->getChildShape(i));
    ids.insert(child->vertexIds.begin(), child->vertexIds.end());
  }
  return {ids.begin(), ids.end()};
}

namespace {

// A body made from parent at s over compound, absent with code on either side of s.
QV_BT_Body* AddProduct(QV_BT_MeshController& controller, QV_BT_Body* parent, QV_BT_CompoundShape* compound, float s,
                       int code) {
  QV_BT_Body* product = controller.bodies.push_back(
      std::make_unique<QV_BT_Body>(compound, glm::translate(glm::mat4(1.0f), compound->centre), &controller));
  product->setRigidType(1);
  product->parent = parent;
  product->lifeStart = s;
  product->stateBefore = code;
  product->demolitionDepth = parent->demolitionDepth + 1;
  // A recordFrame limited to new bodies looks for this mark, and recordFrame clears it.
  product->isNew = true;
  parent->lifeEnd = s;
  parent->stateAfter = code;
  return product;
}

}  // namespace

QV_BT_Body* DemolishIntoFragment(QV_BT_MeshController& controller, QV_BT_Body* body, float s) {
  QV_BT_Mesh fragment;
  controller.currentMesh.appendFaces(fragment, body->getShapeFaceIds());
  // The return value is the index of the first appended face. Over ten cubes that is 120, so a
  // demolished cube's copy owns faces 120 to 131.
  const int firstFace = QV_BT_MeshData::appendTo(fragment.geometry, controller.currentMesh.geometry);
  controller.currentMesh.faceInfo.insert(controller.currentMesh.faceInfo.end(), fragment.faceInfo.begin(),
                                         fragment.faceInfo.end());
  for (auto& [key, channel] : fragment.channels) QV_BT_MeshData::appendTo(channel, controller.currentMesh.channels[key]);
  std::vector<int> faceIds(fragment.faceInfo.size());
  for (std::size_t i = 0; i < faceIds.size(); ++i) faceIds[i] = firstFace + static_cast<int>(i);

  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  // The copied faces go in as a single piece, so a body of several pieces still yields one
  // fragment shape.
  buildPieceShapes(shapes, controller.currentMesh.geometry.verts, controller.currentMesh.geometry.faces, {faceIds}, 0,
                   false);
  btCollisionShape* piece = controller.pieceShapes.push_back(std::move(shapes[0]));
  std::vector<std::unique_ptr<QV_BT_CompoundShape>> compounds;
  groupPieces({piece}, compounds, 1, 0, 0);
  QV_BT_Body* product = AddProduct(controller, body, controller.compoundShapes.push_back(std::move(compounds[0])), s, 1);
  // Makes the product the owner of the piece shape, so a rewind that removes the product also
  // removes the piece, unless a kept body still stands on it.
  controller.givePiecesTo(*product);
  body->fragmented = 1;
  return product;
}

QV_BT_Body* SplitAt(QV_BT_MeshController& controller, QV_BT_Body* body, float s) {
  // A cluster of the body's pieces: a new compound over the same piece shapes.
  auto& whole = static_cast<QV_BT_CompoundShape&>(*body->compound());
  std::vector<btCollisionShape*> pieces;
  for (int i = 0; i < whole.getNumChildShapes(); ++i) pieces.push_back(whole.getChildShape(i));
  std::vector<std::unique_ptr<QV_BT_CompoundShape>> compounds;
  groupPieces(pieces, compounds, 1, 0, 0);
  QV_BT_Body* part = AddProduct(controller, body, controller.compoundShapes.push_back(std::move(compounds[0])), s, 2);
  body->fragmented = 0;
  return part;
}

glm::vec3 Vertex(const QV_BT_Mesh& mesh, int i) {
  const std::vector<float>& v = mesh.geometry.verts;
  return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

std::vector<float> EdgeLengths(const QV_BT_Mesh& mesh, const std::vector<int>& faceIds) {
  std::vector<float> lengths;
  for (int f : faceIds)
    for (int k = 0; k < 3; ++k)
      lengths.push_back(glm::distance(Vertex(mesh, mesh.geometry.faces[3 * f + k]),
                                      Vertex(mesh, mesh.geometry.faces[3 * f + (k + 1) % 3])));
  return lengths;
}

}  // namespace rigid_test
