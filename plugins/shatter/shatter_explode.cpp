// Snapshot and Explode: the engine's result of every edited object as new
// mesh objects, a copy of the whole or one object per fragment group.
#include "shatter_explode.h"

#include <vector>

#include "QVShatter3dsMax.h"
#include "host/crt.h"
#include "host/mesh_delta.h"
#include "host/node.h"
#include "host/triobj.h"
#include "shatter_param_ids.h"

namespace IQ = Quarvex::IQVShatter;
using P = QVShatterParamID;

namespace {

constexpr int kResultPromptMs = 2000;

// The look of a node made from a source node's result.
void TakeLook(INode* made, INode* source, TimeValue t) {
  made->CopyProperties(source);
  made->FlagForeground(t, FALSE);
  made->SetMtl(source->GetMtl());
}

void VertexColoursOff(INode* n) {
  n->SetCVertMode(0);
  n->SetShadeCVerts(1);
  n->SetVertexColorType(0);
}

// One 8-bit channel of a random wire colour; the division is in floating
// point, or every colour would come out black.
int RandomChannel() { return static_cast<int>(host::crt_rand() / 32767.0 * 255.0 + 0.5); }

void ShowResult(const wchar_t* what, int succeeded, int failed) {
  MSTR text;
  text.printf(L"%s: success %d, failed %d", what, succeeded, failed);
  GetCOREInterface()->DisplayTempPrompt(text, kResultPromptMs);
}

// Calls body(data, node) for each object the modifier is applied to that has
// an engine; an object without one counts as failed.
template <class Body>
void ForEachFracturedObject(IObjParam* ip, int& failed, Body&& body) {
  ModContextList list;
  INodeTab nodes;
  ip->GetModContexts(list, nodes);
  for (int i = 0; i < list.Count(); ++i) {
    QVShatterModData* data = ShatterData(list[i]);
    INode* source = nodes[i];
    if (!data || !data->engine || !source) {
      ++failed;
      continue;
    }
    body(*data, source);
  }
}

// Selects the k-th face of a piece when the k-th face of its group is
// selected in the exploded mesh.
class SelectionCopy : public BitArrayCallback {
public:
  SelectionCopy(const BitArray& from, BitArray& to) : from_(from), to_(to) {}
  void proc(int f) override {
    if (from_[f]) to_.Set(k_);
    ++k_;
  }

private:
  const BitArray& from_;
  BitArray& to_;
  int k_ = 0;
};

}  // namespace

void PlaceExplodedPiece(INode* piece, Mesh& mesh, const Matrix3& objTM, TimeValue t) {
  const Box3 box = mesh.getBoundingBox();
  const Point3 c = (box.pmin + box.pmax) * 0.5f;
  Matrix3 rotation = objTM;
  rotation.NoTrans();
  piece->SetNodeTM(t, objTM * TransMatrix(c * rotation));
  piece->InvalidateTM();
  for (int v = 0; v < mesh.getNumVerts(); ++v) mesh.setVert(v, mesh.verts[v] - c);
  mesh.InvalidateGeomCache();
}

int QuarvexShatter::GetParamInt(ParamID id, TimeValue t) {
  Interval forever = FOREVER;
  int v = 0;
  if (pblock) pblock->GetValue(id, t, v, forever);
  return v;
}

void QuarvexShatter::MakeSnapshot(TimeValue t) {
  if (!ip) return;
  int succeeded = 0, failed = 0;
  ForEachFracturedObject(ip, failed, [&](QVShatterModData& data, INode* source) {
    MSTR name;
    name.printf(L"%s_snapshot_", source->GetName());
    ip->MakeNameUnique(name);
    TriObject* copy = CreateNewTriObject();
    INode* made = ip->CreateObjectNode(copy);
    if (!made) {
      copy->DeleteThis();
      ++failed;
      return;
    }
    made->SetName(name);
    TakeLook(made, source, t);
    made->SetNodeTM(t, source->GetNodeTM(t));
    made->SetObjOffsetPos(source->GetObjOffsetPos());
    made->SetObjOffsetRot(source->GetObjOffsetRot());
    made->SetObjOffsetScale(source->GetObjOffsetScale());
    VertexColoursOff(made);
    IQ::GetFinalMesh(data.engine, copy->GetMesh());
    copy->GetMesh().InvalidateGeomCache();
    ++succeeded;
  });
  ShowResult(L"Snapshot", succeeded, failed);
  ip->RedrawViews(t);
}

void QuarvexShatter::ExplodeToObjects(TimeValue t) {
  if (!ip || !pblock) return;
  const bool deleteSource = GetParamInt(P::explode_delete, t) != 0;
  const bool randomColours = GetParamInt(P::explode_assign_rnd_color, t) != 0;
  const bool glue = GetParamInt(P::explode_glue, t) != 0;
  const bool byElements = GetParamInt(P::explode_by_elements, t) != 0;
  const MCHAR* suffixText = pblock->GetStr(P::explode_suffix, t);
  const MSTR suffix = suffixText ? suffixText : L"";

  int succeeded = 0, failed = 0;
  ForEachFracturedObject(ip, failed, [&](QVShatterModData& data, INode* source) {
    Mesh exploded;
    std::vector<BitArray> groups;  // the engine appends, so one list per object
    IQ::Explode(data.engine, t, glue, byElements, exploded, groups);
    // An object without groups fails alone; the others still explode.
    if (groups.empty()) {
      ++failed;
      return;
    }
    MSTR base = MSTR(source->GetName()) + suffix;
    const Matrix3 objTM = source->GetObjectTM(t);
    INodeTab made;
    for (const BitArray& faces : groups) {
      if (faces.GetSize() != exploded.getNumFaces()) {
        ++failed;
        continue;
      }
      TriObject* piece = CreateNewTriObject();
      Mesh& mesh = piece->GetMesh();
      MeshDelta().Detach(exploded, &mesh, faces, true, false, false);
      if (mesh.getNumFaces() == 0 || mesh.getNumVerts() < 3) {
        piece->DeleteThis();
        ++failed;
        continue;
      }
      mesh.faceSel.SetSize(mesh.getNumFaces());
      mesh.faceSel.ClearAll();
      SelectionCopy copy(exploded.faceSel, mesh.faceSel);
      faces.EnumSet(copy);
      INode* node = ip->CreateObjectNode(piece);
      if (!node) {
        piece->DeleteThis();
        ++failed;
        continue;
      }
      PlaceExplodedPiece(node, mesh, objTM, t);
      made.Append(1, &node);
      ++succeeded;
    }
    for (int k = 0; k < made.Count(); ++k) {
      ip->MakeNameUnique(base);
      made[k]->SetName(base);
      TakeLook(made[k], source, t);
      VertexColoursOff(made[k]);
    }
    if (randomColours)
      for (int k = 0; k < made.Count(); ++k) {
        const int r = RandomChannel(), g = RandomChannel(), b = RandomChannel();
        made[k]->SetWireColor(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
      }
    if (deleteSource) {
      ip->DeleteNode(source, TRUE, FALSE);
      ip->SelectNodeTab(made, TRUE, TRUE);
    }
  });
  ShowResult(L"Explode", succeeded, failed);
}
