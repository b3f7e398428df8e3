// Geometry.explodeToElements and the element finding behind it.
#include "interfaces/explode_elements.h"

#include <vector>

#include "common/element_detacher.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/mesh_adjacency.h"
#include "host/mxs_value.h"
#include "host/triobj.h"
#include "interfaces/mxs_interfaces.h"

namespace Kzt::Max {

namespace {

constexpr DWORD kModifyPanel = 1 << TASK_MODE_MODIFY;

// Motion and Modify-panel editing held off for the whole call, resumed in
// the reverse order however the call ends.
class EditingSuspended {
 public:
  EditingSuspended() : ip_(GetCOREInterface7()) {
    ip_->SuspendMotionEditing();
    ip_->SuspendEditing(kModifyPanel, FALSE);
  }
  ~EditingSuspended() {
    ip_->ResumeEditing(kModifyPanel, FALSE);
    ip_->ResumeMotionEditing();
  }
  EditingSuspended(const EditingSuspended&) = delete;
  EditingSuspended& operator=(const EditingSuspended&) = delete;

 private:
  Interface7* ip_;
};

// An undo hold of this call's own, begun only when none is open: a hold a
// script opened stays the script's to close. Accepted only when something
// changed; otherwise, and when the call fails, what it recorded is cancelled.
class OwnHold {
 public:
  OwnHold() : own_(!theHold.Holding()) {
    if (own_) theHold.Begin();
  }
  ~OwnHold() {
    if (own_) theHold.Cancel();
  }
  void Accept(const MCHAR* name) {
    if (own_) theHold.Accept(name);
    own_ = false;
  }
  OwnHold(const OwnHold&) = delete;
  OwnHold& operator=(const OwnHold&) = delete;

 private:
  bool own_;
};

}  // namespace

MSTR ExplodeNameBase(INode* node, const MSTR& suffix) {
  if (!suffix.isNull()) return suffix;
  MSTR base(node->GetName());
  base += L"_Exploded_";
  return base;
}

INodeTab explodeNodeToElements(INode* node, TimeValue t, const MSTR& nameBase) {
  INodeTab made;
  if (!node || node->IsDeleted()) return made;
  Object* evaluated = node->EvalWorldState(t).obj;
  if (!evaluated || !evaluated->CanConvertToType(triObjectClassID)) return made;
  auto* tri = static_cast<TriObject*>(evaluated->ConvertToType(t, triObjectClassID));
  if (!tri) return made;
  const bool temporary = tri != evaluated;
  const Mesh& mesh = tri->GetMesh();

  // Faces that share an edge are one element; parts meeting at a vertex
  // are two.
  const AdjEdgeList edges(mesh);
  const AdjFaceList adjacency(mesh, edges);
  const FaceElementList elements(mesh, adjacency);
  const int faceCount = mesh.getNumFaces();
  std::vector<DetacherData> items(elements.count);
  for (DetacherData& item : items) item.faces.SetSize(faceCount);
  for (int f = 0; f < faceCount; ++f) {
    DetacherData& item = items[elements[f]];
    ++item.count;
    item.faces.Set(f);
  }

  // A cancelled explode simply makes nothing.
  bool cancelled = false;
  made = detachToNodes(mesh, items, node->GetObjTMAfterWSM(t), nameBase.data(), node, cancelled);
  if (temporary) tri->DeleteThis();
  return made;
}

Value* QVMxs_Geometry::explodeToElements(INode* node, bool deleteOriginal, const MSTR& suffix, TimeValue t) {
  if (!node || node->IsDeleted()) return &undefined;
  const MSTR base = ExplodeNameBase(node, suffix);
  EditingSuspended suspended;
  OwnHold hold;
  const INodeTab made = explodeNodeToElements(node, t, base);
  auto* result = new Array(made.Count());
  for (int i = 0; i < made.Count(); ++i) result->append(MAXNode::intern(made[i]));
  if (made.Count() > 0) {
    if (deleteOriginal) {
      Interface* ip = GetCOREInterface();
      if (node->Selected()) ip->DeSelectNode(node);
      ip->DeleteNode(node);
    }
    hold.Accept(L"Detach to Elements");
  }
  return result;
}

}  // namespace Kzt::Max
