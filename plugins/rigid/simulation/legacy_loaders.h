#pragma once
// Readers of the blocks that scenes of the older 2.0 form saved for a Rigid
// modifier, and their conversion into a controller's pending records. All
// numbers are 4-byte little-endian; every count and index is checked against
// the bytes and the lists it names, and a block that fails a check is
// refused whole.
#include <climits>
#include <set>
#include <vector>

#include <glm/mat4x4.hpp>

namespace Quarvex {

class QV_BT_MeshController;
struct QV_BT_Mesh;

// One fragment of the old simulation.
struct QV_BT_LegacyFragment {
  bool presentAfter = false;   // present after its last key
  bool presentBefore = false;  // present before its start frame
  float startFrame = 0.0f;     // frame of its first key
  int ownsPieceShapes = 0;     // 1 for fragments of a demolition into fragments
  glm::mat4 transform{1.0f};   // its origin is the fragment's centre
  std::vector<int> listIndices;  // into the face lists
  std::vector<glm::mat4> keys;   // one per frame from startFrame on
  int clusterId = -1;            // its cluster root (the body it came from); -1 for its own
};

struct QV_BT_LegacyData {
  std::vector<std::vector<int>> faceLists;  // current-mesh faces
  std::vector<QV_BT_LegacyFragment> fragments;
};

// INT_MIN is a value the settings block did not give.
struct QV_BT_LegacySettings {
  int meshType = INT_MIN;
  int rigidType = INT_MIN;
  int fractionType = INT_MIN;
};

enum class LegacyReadResult {
  Ok,
  Truncated,     // a count or record runs past the end of its block
  TrailingBytes, // bytes left after the last fragment
  BadIndex,      // a face, face list or cluster outside its list
  BadFrame,      // a start frame from which whole frames cannot be counted
  NotFinite,     // a transform holds a NaN or an infinity
};
const char* DescribeLegacyRead(LegacyReadResult result);

// Fills faceLists and fragments from the fragment block; an empty block or
// no data changes nothing. Face indices must be below faceCount and list
// indices within the lists. On anything but Ok data is as it was.
LegacyReadResult ReadLegacyFragmentLists(QV_BT_LegacyData* data, const std::vector<char>& block, int faceCount);
// Sets each fragment's clusterId from the cluster block (8 bytes per
// fragment); an empty block changes nothing. A cluster id outside the
// fragments is refused.
LegacyReadResult ReadLegacyClusterIds(QV_BT_LegacyData* data, const std::vector<char>& block);
// Mesh type at byte 336, rigid type at 328, fraction type code at 304;
// false, with the record left as it was, for a block too short to hold them.
bool DecodeLegacySettings(QV_BT_LegacySettings& settings, const std::vector<char>& block);

// Converts the controller's legacy block (fragment and cluster blocks over
// its current mesh) into pending pieces, compounds and body records and sets
// the block's pending mark; on anything but Ok the controller is as it was.
LegacyReadResult ConvertLegacyBodies(QV_BT_MeshController& controller);

// The vertices of the listed faces of mesh (faces it does not have add none).
std::set<int> CollectFaceVertices(const std::vector<int>& faceIds, const QV_BT_Mesh& mesh);

}  // namespace Quarvex
