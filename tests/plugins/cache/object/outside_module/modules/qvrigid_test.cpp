// An outside module for the recorder's tests: it stands two temporary nodes
// in for each node it is given, one with the first half of its faces and
// one with the rest, both at the node's transform at the start, and counts
// its calls so that a test can tell whether it ran.
#include "host/interface.h"
#include "host/node.h"
#include "host/plugin.h"
#include "host/triobj.h"

namespace {
int g_calls = 0;
}  // namespace

QV_PLUGIN_EXPORT int QVRigidTestCalls() { return g_calls; }

QV_PLUGIN_EXPORT int Get_ZE_DUROZ_Exploded(INode* node, INodeTab* recordNodes, INodeTab* tempNodes, int startTick,
                                           int) {
  ++g_calls;
  if (!node || !recordNodes || !tempNodes) return 0;
  Object* obj = node->EvalWorldState(startTick).obj;
  auto* tri = dynamic_cast<TriObject*>(obj);
  if (!tri || tri->GetMesh().getNumFaces() < 2) {
    recordNodes->AppendNode(node);
    return 1;
  }
  const Mesh& whole = tri->GetMesh();
  const int half = whole.getNumFaces() / 2;
  for (int piece = 0; piece < 2; ++piece) {
    const int from = piece == 0 ? 0 : half;
    const int to = piece == 0 ? half : whole.getNumFaces();
    TriObject* part = CreateNewTriObject();
    Mesh& m = part->GetMesh();
    m.setNumVerts(whole.getNumVerts());
    for (int v = 0; v < whole.getNumVerts(); ++v) m.setVert(v, whole.getVert(v));
    m.setNumFaces(to - from);
    for (int f = from; f < to; ++f) m.faces[static_cast<std::size_t>(f - from)] = whole.faces[static_cast<std::size_t>(f)];
    MSTR name = MSTR(node->GetName()) + (piece == 0 ? L"_piece0" : L"_piece1");
    INode* made = GetCOREInterface()->CreateObjectNode(part, name.data());
    made->SetNodeTM(startTick, node->GetNodeTM(startTick));
    recordNodes->AppendNode(made, true);
    tempNodes->AppendNode(made, true);
  }
  return 2;
}
