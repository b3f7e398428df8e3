#pragma once
// The simulation record of one object with the Rigid modifier: its meshes,
// the pieces of its current mesh with their shapes, the bodies that carry
// them, every body's transform track and the mesh sizes per recorded time.
// From these it rebuilds the object's mesh at any frame without simulating,
// and saves all of it as one blob.
//
// Times are frames counted from the object's animation start; scale is the
// world's scale factor. Everything runs on the host's main thread.
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "simulation/body.h"
#include "simulation/controller_api.h"
#include "simulation/mesh_record.h"
#include "simulation/mesh_sizes.h"
#include "simulation/owned_table.h"
#include "simulation/settings_map.h"
#include "simulation/shapes.h"
#include "simulation/world_api.h"

namespace Quarvex {

// Fractures a piece mesh (in the body's rotated frame) into fragmentCount
// cells, the new faces of material materialId, the cells gathered around
// offset (impact point minus body origin); true when the mesh now holds the
// fragments. The simulation has no fracture engine of its own: the owner
// supplies one.
using FractureMeshFunction = bool (*)(QV_BT_Mesh& mesh, int fragmentCount, float bias, int materialId,
                                      const glm::vec3& offset);
// Tells the user why a piece made no fragments: the fracture failed with why.
using FractureFailureFunction = void (*)(const char* why);

// Demolition kinds.
inline constexpr int kDemolishToFragments = 0;
inline constexpr int kDemolishToClusters = 1;
inline constexpr int kDemolishToPieces = 2;
inline constexpr int kDemolishToCapturedMesh = 3;

// Whether two boxes overlap, bounds inclusive, on every axis.
bool BoxesTouch(const glm::vec4& aMin, const glm::vec4& aMax, const glm::vec4& bMin, const glm::vec4& bMax);

// A saved piece shape: its kind and its current-mesh faces.
struct QV_BT_PendingPiece {
  int kind = 0;
  std::vector<int> faceIds;
  bool operator==(const QV_BT_PendingPiece&) const = default;
};

// A saved body, as read and not yet made live.
struct QV_BT_PendingBody : QV_BT_Body_Data {
  // As stored: 1 when the pieces of its compound were made for it (a
  // fragment) and go with it. Live, the pieces' owner marks say it instead.
  int ownsPieceShapes = 0;
};

// A saved compound shape: the current-mesh vertices of its pieces and its centre.
struct QV_BT_PendingCompoundVertices {
  std::set<int> vertexIds;
  glm::vec4 centre{0.0f};
};

// The raw chunks of a scene saved in the version-2.0 form.
struct QV_BT_LegacyBlock {
  bool pending = false;  // the settings block is still to be applied to the modifier
  std::vector<char> fragments;
  std::vector<char> clusters;
  std::vector<char> settings;
  std::array<char, 64> transform{};  // kept and written back, not otherwise used
  std::array<char, 4> value{};       // the same

  bool present() const { return !fragments.empty(); }
};

enum class BlobReadResult {
  Ok,
  Truncated,        // a section, count or record runs past the end
  TrailingBytes,
  BadSettings,
  BadMesh,
  BadSizes,
  BadPieceFace,     // a piece lists a face the current mesh does not have
  BadCompoundChild, // a compound lists a piece that is not there
  BadBody,          // shape or parent index outside its list, unknown rigid type, track out of order
  NotFinite,        // a position, rotation, velocity, time or vertex is NaN or infinite
  OutOfMemory,
};
const char* DescribeBlobRead(BlobReadResult result);

class QV_BT_MeshController {
 public:
  explicit QV_BT_MeshController(QV_BT_MeshController_API_Interface* api);
  ~QV_BT_MeshController();
  QV_BT_MeshController(const QV_BT_MeshController&) = delete;
  QV_BT_MeshController& operator=(const QV_BT_MeshController&) = delete;

  // Start of a run: rebuilds, from the input mesh down, what the changed
  // input, scale or settings have made stale, and keeps everything else.
  void prepare(float t, float scale);
  // Start of every step: places every body live at t from its key (its
  // start key with fromStartKeys) and pushes the settings into it.
  void applyBodySettings(float t, bool fromStartKeys, float scale);
  // Appends the bodies live at t to list in body order and notes where each starts.
  void collectLiveBodies(std::vector<btRigidBody*>& list, float t);
  // End of a step: the mesh sizes at t and a key at t for every live body
  // (only for bodies made since the last record with onlyNew; the start
  // keys with initial).
  void recordFrame(float t, bool onlyNew, bool initial, float scale);
  // End of a relax step: every live body's state at t becomes its start key.
  void recordBodyTransforms(float t, float scale);
  // Drops what was simulated after t; t = -FLT_MAX drops everything.
  void rewindTo(float t, bool force);
  // After the owner replaced inputMesh: whether it is still the mesh that
  // was simulated (int setting 0).
  void validateInputMesh();
  // Builds outputMesh for an absolute frame.
  void buildMeshAtFrame(float frame);
  // Copies the input mesh for demolition into it, or releases the copy.
  void setCapturedMesh(bool capture);

  // For each listed face of the input mesh, in order, its three vertex
  // indices; faces the input mesh does not have are left out.
  std::vector<int> faceVertexIds(std::vector<int> faceIds) const;

  // Turns pending records loaded from a blob into shapes and bodies; nothing
  // while none are pending.
  void restorePendingBodies();

  // Appends the blob of form version 2.3.
  void serialize(std::vector<char>& buffer);
  // Reads a blob of form version 2.3 into the settings, meshes, size track,
  // start sizes, node transform and pending lists. Every count, length and
  // index is checked first: on anything but Ok the controller is as it was.
  BlobReadResult deserialize(const char* bytes, std::size_t size);

  // The recorded sizes valid at t: the greatest time <= t, or the first.
  QV_BT_MeshSizes sizesAt(float t) const;
  // Drops the recorded sizes after t, keeping the sizes valid at t under t.
  // True when the track changed.
  bool truncateSizesAfter(float t);

  // After a step: whether the kinematic or inactive body meets an enabled
  // activation condition; it is then replaced by dynamic bodies, one per piece.
  bool testActivation(btRigidBody* body, const std::vector<QV_BT_Box>& activatorBoxes, float t, bool fromStartKeys,
                      float scale);
  // Marks the inactive bodies of the list that are still connected to the
  // anchor box through touching inactive bodies (continuity on).
  void updateContinuity(std::vector<btRigidBody*> bodies, float t, float scale);
  // After a step: demolishes the dynamic body when its impact passes the
  // gates, trying the enabled kinds in order; true when it was demolished.
  bool testDemolition(btRigidBody* body, float t, bool fromStartKeys, float scale);
  // Ends body at t and continues it as new dynamic bodies of the kind, which
  // move on with its pose and velocity; false (body untouched) when the kind
  // makes none.
  bool demolish(int kind, QV_BT_Body* body, float t, bool fromStartKeys, float scale, int fragmentCount,
                int clusterCount, bool activation);

  // One new body per compound, of the rigid type, at the node's rest pose at
  // t: its origin at the compound's centre. The caller places them.
  std::vector<std::unique_ptr<QV_BT_Body>> createBodies(const std::vector<QV_BT_CompoundShape*>& compounds,
                                                        int rigidType, float t, float scale);

  // Whether some piece of the body's compound was made for it and goes with
  // it (what the saved blob stores as the body's ownsPieceShapes).
  bool ownsPieceShapes(const QV_BT_Body& body) const;
  // The pieces of the body's compound go with the body from now on.
  void givePiecesTo(const QV_BT_Body& body);

  QV_BT_Settings<int> intSettings;
  QV_BT_Settings<float> floatSettings;
  std::map<float, QV_BT_MeshSizes> meshSizeTrack;
  QV_BT_MeshController_API_Interface* api = nullptr;  // not owned
  FractureMeshFunction fractureMesh = nullptr;        // null: no demolition into fragments
  FractureFailureFunction fractureFailed = nullptr;   // null: a failed fracture goes unsaid
  glm::mat4 nodeTransform{1.0f};                      // as taken by the last prepare
  QV_BT_MeshSizes startSizes;                         // of the current mesh when last rebuilt from the input
  int liveBodyCount = 0;
  char quiet = 0;          // set while the world simulates quietly
  char skipNextBuild = 0;  // the owner's request to keep the output once
  QV_BT_Mesh inputMesh;
  QV_BT_Mesh currentMesh;  // the input at simulation scale, and every face a demolition added
  QV_BT_Mesh outputMesh;
  QV_BT_Mesh capturedMesh;
  QV_BT_LegacyBlock legacy;
  float blobVersion = -1.0f;
  int blobSize = 0;
  std::vector<char> blobBytes;
  std::vector<std::vector<int>> pieces;  // current-mesh faces per piece
  // The tables own the piece shapes, the compounds over them and the bodies
  // (with their motion states) over those; Bullet and the world get plain
  // pointers. A piece leaves with the body it was made for, if any.
  QV_BT_OwnedTable<btCollisionShape> pieceShapes;  // pieces without a shape have none
  QV_BT_OwnedTable<QV_BT_CompoundShape> compoundShapes;
  QV_BT_OwnedTable<QV_BT_Body> bodies;
  std::vector<QV_BT_PendingPiece> pendingPieces;
  std::vector<std::vector<int>> pendingCompounds;
  std::vector<QV_BT_PendingBody> pendingBodies;
  std::vector<QV_BT_PendingCompoundVertices> pendingCompoundVertices;
  std::vector<std::set<int>> pendingCompoundNormals;

 private:
  glm::mat4 nodeTransformAt(float frameOffset, float scale) const;
  // Deletes the bodies marked in remove, the compounds only they stood on
  // and the pieces made for them that nothing left uses; every table keeps
  // its order.
  void removeBodies(const std::vector<char>& remove);
  // The key that places body at its world transform relative to N (the
  // node transform without scale).
  QV_BT_TrackKey currentKey(const QV_BT_Body& body, const glm::mat4& N) const;
  void placePiece(QV_BT_Body& body, float t, bool collapse);
  void placePendingPiece(const QV_BT_Body_Data& record, const QV_BT_PendingCompoundVertices& vertices,
                         const std::set<int>& normals, float t, bool collapse);

  void demolishToFragments(QV_BT_Body& body, std::vector<QV_BT_Body*>& out, float t, int fragmentCount, float scale);
  void demolishToClusters(QV_BT_Body& body, std::vector<QV_BT_Body*>& out, float t, int count, float scale,
                          bool activation);
  void demolishToCapturedMesh(std::vector<QV_BT_Body*>& out, float t, float scale);
  // Appends mesh to the current mesh and gives its pieces shapes, one
  // compound each and dynamic bodies at t into out.
  void addMeshAsBodies(const QV_BT_Mesh& mesh, std::vector<QV_BT_Body*>& out, float t, float scale);
  // Groups the shapes into count compounds and makes a dynamic body at t of each, into out and the lists.
  void addGroupedBodies(const std::vector<btCollisionShape*>& shapes, int count, std::vector<QV_BT_Body*>& out, float t,
                        float scale);
};

}  // namespace Quarvex
