#pragma once
// Retained-mode display preparation. No render items are built: the host
// records every preparation a mesh's display interface is asked for, so tests
// see what an object prepared and when.
#include <vector>

#include "host/fp_interface.h"
#include "host/ids.h"
#include "host/interval.h"

class INode;
class Mesh;

namespace MaxSDK::Graphics {

class UpdateDisplayContext {
 public:
  explicit UpdateDisplayContext(TimeValue t = 0) : time_(t) {}
  TimeValue GetDisplayTime() const { return time_; }
  void SetDisplayTime(TimeValue t) { time_ = t; }

 private:
  TimeValue time_;
};

class UpdateNodeContext {
 public:
  explicit UpdateNodeContext(INode* node = nullptr) : node_(node) {}
  INode* GetRenderNode() const { return node_; }

 private:
  INode* node_;
};

// The render items of one node; the stand-in only counts them.
class IRenderItemContainer {
 public:
  virtual ~IRenderItemContainer();
  int GetNumberOfRenderItems() const { return count_; }
  void ClearAllRenderItems() { count_ = 0; }
  void AddRenderItems(int n) { count_ += n > 0 ? n : 0; }

 private:
  int count_ = 0;
};

// How a mesh's render items are made; GenerateDefaultContext takes the
// display's time and the host's default element descriptions.
class GenerateMeshRenderItemsContext {
 public:
  void GenerateDefaultContext(const UpdateDisplayContext& ctx);
  void RemoveInvisibleMeshElementDescriptions(INode* node);
  bool IsDefault() const { return default_; }
  TimeValue GetDisplayTime() const { return time_; }
  INode* GetInvisibleElementsNode() const { return invisible_node_; }

 private:
  bool default_ = false;
  TimeValue time_ = 0;
  INode* invisible_node_ = nullptr;
};

inline constexpr Interface_ID IMESH_DISPLAY2_INTERFACE_ID(0x177b2945, 0x776a1f62);

// A mesh's display interface (Mesh::GetInterface).
class IMeshDisplay2 : public BaseInterface {
 public:
  explicit IMeshDisplay2(const Mesh* mesh) : mesh_(mesh) {}
  ~IMeshDisplay2() override;
  Interface_ID GetID() override { return IMESH_DISPLAY2_INTERFACE_ID; }
  // Records the preparation; true.
  bool PrepareDisplay(const GenerateMeshRenderItemsContext& ctx);
  // Adds one render item for a prepared mesh with faces; true.
  bool GetRenderItems(const GenerateMeshRenderItemsContext& ctx, UpdateNodeContext& node,
                      IRenderItemContainer& target);

 private:
  const Mesh* mesh_;
};

}  // namespace MaxSDK::Graphics

namespace host {

struct DisplayPreparation {
  const Mesh* mesh = nullptr;
  int numVerts = 0;
  int numFaces = 0;
  TimeValue time = 0;
  bool defaultContext = false;
};
const std::vector<DisplayPreparation>& DisplayPreparations();
void ClearDisplayPreparations();

}  // namespace host
