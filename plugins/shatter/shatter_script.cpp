// The script functions of the Shatter modifier (IQVShatter: the custom point
// cloud) and of its static interface (QVExternal: explode a node by elements).
#include <vector>

#include "QVShatter3dsMax.h"
#include "host/decomp.h"
#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"
#include "host/mxs_error.h"
#include "host/mxs_value.h"
#include "host/node.h"
#include "host/triobj.h"
#include "shatter_explode.h"
#include "shatter_param_ids.h"

namespace IQ = Quarvex::IQVShatter;
using P = QVShatterParamID;

namespace {

const wchar_t* const kNotPointCloud = L"The appropriate fragment type is not selected. Select PointCloud type.";

// Notifications come back on however the edit ends.
class NotificationsOff {
 public:
  // pb must not be null: it is used here without a check, so callers test the block first, as
  // SetPC does.
  explicit NotificationsOff(IParamBlock2* pb) : pb_(pb) { pb_->EnableNotifications(FALSE); }
  ~NotificationsOff() { On(); }
  // Clearing pb_ makes a second call do nothing, so the destructor after an early On() does not
  // switch notifications on again.
  void On() {
    if (pb_) pb_->EnableNotifications(TRUE);
    pb_ = nullptr;
  }

 private:
  IParamBlock2* pb_;
};

// The lattice gizmo's placement without its rotation: what GetPC measures the
// points by.
Matrix3 WithoutRotation(const Matrix3& gizmo) {
  AffineParts parts;
  decomp_affine(gizmo, &parts);
  // Only the scale factors of the decomposition are kept; the translation is written afterwards
  // from the gizmo itself because a scale matrix starts with none.
  Matrix3 m = ScaleMatrix(parts.k);
  m.SetTrans(gizmo.GetTrans());
  return m;
}

}  // namespace

FPStatus FPQuarvexShatter::_dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
  // Both functions read their arguments through p, so a null p fails here; other ids still reach
  // the default case.
  if ((fid == 0 || fid == 1) && !p) return FPS_FAIL;
  switch (fid) {
    case 0:
      SetPC(p->GetPoint3Tab(0), p->GetBool(1), t);
      return FPS_OK;
    case 1:
      result.Load(TYPE_VALUE, GetPC(p->GetNode(0), t));
      return FPS_OK;
    default: return FPS_NO_SUCH_FUNCTION;
  }
}

void QuarvexShatter::SetPC(Tab<Point3>* points, bool keep, TimeValue t) {
  if (!pblock || pblock->GetInt(P::fragment_type, 0) != 1) throw MAXException(kNotPointCloud);
  if (pblock->GetInt(P::voronoi_type, 0) != 1)
    throw MAXException(L"The appropriate point cloud type is not selected. Select Custom type.");
  if (!points || points->Count() < 1) throw MAXException(L"Number of points less than 1 or pointsArray is undefined.");
  const int n = points->Count();
  // Made only after every check has passed, so a throw above leaves the block's notifications
  // untouched.
  NotificationsOff quiet(pblock);
  // With keep, 5 stored points and 3 new ones give start 5, both tables grow to 8 and entries 5 to
  // 7 are written. Without it start is 0 and the tables are resized to 3.
  const int start = keep ? pblock->Count(P::voronoi_custom_points) : 0;
  pblock->SetCount(P::voronoi_custom_points, start + n);
  pblock->SetCount(P::voronoi_custom_selection, start + n);
  for (int i = 0; i + 1 < n; ++i) {
    pblock->SetValue(P::voronoi_custom_points, t, (*points)[i], start + i);
    pblock->SetValue(P::voronoi_custom_selection, t, 0, start + i);
  }
  pblock->SetValue(P::voronoi_custom_selection, t, 0, start + n - 1);
  quiet.On();
  // The last point is set with notifications on: one change for the whole list.
  pblock->SetValue(P::voronoi_custom_points, t, (*points)[n - 1], start + n - 1);
}

Value* QuarvexShatter::GetPC(INode* node, TimeValue t) {
  if (!ip) throw MAXException(L"There is no interface pointer. Reason: shatter is not being edited at this moment.");
  if (!pblock || pblock->GetInt(P::fragment_type, 0) != 1) throw MAXException(kNotPointCloud);
  ModContextList list;
  INodeTab nodes;
  ip->GetModContexts(list, nodes);
  std::vector<QVShatterModData*> chosen;
  for (int i = 0; i < list.Count(); ++i) {
    // A null node takes every context that has an engine. A given node takes its first matching
    // context only; if that has no engine, or no context matches, the result is an empty array.
    if (node && nodes[i] != node) continue;
    if (QVShatterModData* d = ShatterData(list[i]); d && d->engine) chosen.push_back(d);
    if (node) break;
  }
  int total = 0;
  for (QVShatterModData* d : chosen) total += IQ::IQVLattice::GetNumVoroPoints(d->engine);
  auto* out = new Array(total);
  for (QVShatterModData* d : chosen) {
    std::vector<Point3> points;
    IQ::IQVLattice::GetVoroPoints(d->engine, points);
    Matrix3 nodeTm, gizmo;
    Interval never = NEVER;
    try {
      IQ::IQVParams::getParam<Matrix3>(d->engine, IQ::ParamId::node_tm, t, nodeTm, never, 0);
      IQ::IQVParams::getParam<Matrix3>(d->engine, IQ::ParamId::lattice_gizmo_tm, t, gizmo, never, 0);
    } catch (const Quarvex::QuarvexException& e) {
      throw MAXException(e.wideMessage.c_str());  // a script error, not a crash of the script engine
    }
    // Points are row vectors, so the factors apply left to right: first the gizmo's scale and
    // position, then the node's transform into world space.
    const Matrix3 toWorld = nodeTm * WithoutRotation(gizmo);
    for (const Point3& p : points) out->append(new Point3Value(p * toWorld));
  }
  return out;
}

Tab<INode*> ExplodeToElements(INode* node, bool deleteOriginal, const wchar_t* suffix, TimeValue t) {
  if (!node) throw MAXException(L"The specified node value cannot be null or undefined.");
  const wchar_t* const kNotTri = L"The specified node value cannot be converted to TriObject.";
  Object* obj = node->EvalWorldState(t, TRUE).obj;
  if (!obj || !obj->CanConvertToType(triObjectClassID)) throw MAXException(kNotTri);
  auto* tri = dynamic_cast<TriObject*>(obj->ConvertToType(t, triObjectClassID));
  if (!tri) throw MAXException(kNotTri);
  const Mesh& mesh = tri->GetMesh();
  const Matrix3 objTM = node->GetObjectTM(t);

  Tab<INode*> made;
  const AdjEdgeList edges(mesh);
  const AdjFaceList faces(mesh, edges);
  BitArray done;
  done.SetSize(mesh.getNumFaces());
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    if (done[f]) continue;
    BitArray element;
    mesh.ElementFromFace(f, element, &faces);
    // Faces already taken are removed, so no face lands in two pieces even if searches overlap.
    element &= ~done;
    done |= element;
    TriObject* piece = CreateNewTriObject();
    // The delta is a temporary that is never applied, so the source mesh stays as it is and the
    // face numbers in done remain valid.
    MeshDelta().Detach(mesh, &piece->GetMesh(), element, true, false, false);
    INode* created = nullptr;
    if (piece->GetMesh().getNumFaces() >= 1 && piece->GetMesh().getNumVerts() >= 3)
      created = GetCOREInterface()->CreateObjectNode(piece);
    if (!created) {
      // No node refers to the piece, so it must be deleted here.
      piece->DeleteThis();
      continue;
    }
    PlaceExplodedPiece(created, piece->GetMesh(), objTM, t);
    made.Append(1, &created);
  }
  MSTR base = MSTR(node->GetName()) + (suffix ? suffix : L"");
  for (int i = 0; i < made.Count(); ++i) {
    // MakeNameUnique changes base in place, and naming the node at once makes that name taken
    // before the next round.
    GetCOREInterface()->MakeNameUnique(base);
    made[i]->SetName(base);
    made[i]->CopyProperties(node);
    made[i]->FlagForeground(t, FALSE);
    made[i]->SetMtl(node->GetMtl());
  }
  // A converted object that differs from obj belongs to this function. It is freed only here
  // because mesh refers into it throughout the loop that makes the pieces.
  if (tri != obj) tri->DeleteThis();
  if (deleteOriginal) {
    // Comes after the loop above, which still reads the node's properties and material.
    GetCOREInterface()->DeleteNode(node, TRUE, FALSE);
    INodeTab selection;
    for (int i = 0; i < made.Count(); ++i) selection.Append(1, &made[i]);
    GetCOREInterface()->SelectNodeTab(selection, TRUE, TRUE);
  }
  return made;
}

FPStatus DispatchShatterExternal(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
  if (fid != 2) return FPS_NO_SUCH_FUNCTION;
  if (!p) return FPS_FAIL;
  const Tab<INode*> nodes = ExplodeToElements(p->GetNode(0), p->GetBool(1), p->GetString(2), t);
  auto* out = new Array(nodes.Count());
  for (int i = 0; i < nodes.Count(); ++i) out->append(MAXNode::intern(nodes[i]));
  result.Load(TYPE_VALUE, static_cast<Value*>(out));
  return FPS_OK;
}
