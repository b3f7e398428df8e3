#pragma once
// What a mesh controller asks of the object that owns it: the Rigid modifier
// answers for its node in the scene.
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace Quarvex {

class QV_BT_Connectivity_API_Interface;

class QV_BT_MeshController_API_Interface {
 public:
  // The node transform at frame (animation start + frameOffset), its twelve
  // affine entries multiplied by scale; the identity for an object without a node.
  virtual glm::mat4 getNodeTransform(float frameOffset, float scale) = 0;
  // World-space corners (fourth components 0) of the anchor box at that frame.
  virtual void getNodeBounds(float frameOffset, float scale, glm::vec4& min, glm::vec4& max) = 0;
  // Whether the node moved since the controller's last preparation.
  virtual bool hasNodeMoved(float scale) = 0;
  // The connectivity object that lists the node, or null.
  virtual QV_BT_Connectivity_API_Interface* findConnectivity() = 0;

 protected:
  ~QV_BT_MeshController_API_Interface() = default;
};

}  // namespace Quarvex
