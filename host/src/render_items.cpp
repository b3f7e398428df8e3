/*
 * Logs each display preparation of a mesh and reports whether the mesh has anything to draw.
 * PrepareDisplay appends to one process-wide list, which the host functions read and clear.
 */
#include "host/render_items.h"

#include "host/mesh.h"

namespace {

std::vector<host::DisplayPreparation>& preparations() {
  static std::vector<host::DisplayPreparation> v;
  return v;
}

}  // namespace

namespace MaxSDK::Graphics {

IRenderItemContainer::~IRenderItemContainer() = default;
IMeshDisplay2::~IMeshDisplay2() = default;

void GenerateMeshRenderItemsContext::GenerateDefaultContext(const UpdateDisplayContext& ctx) {
  default_ = true;
  time_ = ctx.GetDisplayTime();
}

void GenerateMeshRenderItemsContext::RemoveInvisibleMeshElementDescriptions(INode* node) { invisible_node_ = node; }

bool IMeshDisplay2::PrepareDisplay(const GenerateMeshRenderItemsContext& ctx) {
  // Counts are taken now, so later edits to the mesh do not alter the entry.
  preparations().push_back({mesh_, mesh_->getNumVerts(), mesh_->getNumFaces(), ctx.GetDisplayTime(), ctx.IsDefault()});
  return true;
}

bool IMeshDisplay2::GetRenderItems(const GenerateMeshRenderItemsContext&, UpdateNodeContext&,
                                   IRenderItemContainer& target) {
  // A mesh without faces adds no item but still succeeds.
  if (mesh_->getNumFaces() > 0) target.AddRenderItems(1);
  return true;
}

}  // namespace MaxSDK::Graphics

namespace host {

// This is the live list, not a copy: later preparations and clearing show through it.
const std::vector<DisplayPreparation>& DisplayPreparations() { return preparations(); }
void ClearDisplayPreparations() { preparations().clear(); }

}  // namespace host
