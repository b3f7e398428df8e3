/*
 * Gives each test an empty scene with an open value scope, and holds the script calls and mesh
 * helpers that the tests share. SetUp sets the script module first, then clears the scene and the
 * recorded editing calls; TearDown closes the scope before it clears them again, so one test
 * leaves nothing for the next. CallGeometry and CallUtils differ only in the interface they look
 * the name up in.
 */
#include "script_utils_scene.h"

#include "host/hold.h"
#include "host/interface.h"
#include "host/plugin.h"
#include "host/triobj.h"
#include "host/win.h"
#include "interfaces/mxs_interfaces.h"
#include "interfaces/mxs_strings.h"

namespace mxstest {

void ScriptUtilsScene::SetUp() {
  Kzt::Max::SetMxsModule(host::ProcessModule());
  host::ResetScene();
  host::ClearEditingCalls();
  scope_ = new host::ValueScope;
}

void ScriptUtilsScene::TearDown() {
  delete scope_;
  // Key state outlives the scene, so an Escape that a test left held down would still be down in
  // the next one.
  host::SetKeyDown(VK_ESCAPE, false);
  SetForegroundWindow(host::MainWindow());
  host::ResetScene();
  host::ClearEditingCalls();
}

Value* CallGeometry(const std::wstring& name, const std::vector<Value*>& args,
                    const std::vector<host::FPKeywordArg>& keywords, TimeValue t) {
  return host::CallFunction(Kzt::Max::GeometryInterface(), name, t, args, keywords);
}

Value* CallUtils(const std::wstring& name, const std::vector<Value*>& args,
                 const std::vector<host::FPKeywordArg>& keywords, TimeValue t) {
  return host::CallFunction(Kzt::Max::UtilsInterface(), name, t, args, keywords);
}

Mesh Combined(const std::vector<Mesh>& parts) {
  int nv = 0, nf = 0;
  for (const Mesh& m : parts) {
    nv += m.getNumVerts();
    nf += m.getNumFaces();
  }
  Mesh out;
  out.setNumVerts(nv);
  out.setNumFaces(nf);
  int v0 = 0, f0 = 0;
  for (const Mesh& m : parts) {
    for (int v = 0; v < m.getNumVerts(); ++v) out.verts[static_cast<size_t>(v0 + v)] = m.verts[static_cast<size_t>(v)];
    for (int f = 0; f < m.getNumFaces(); ++f) {
      Face face = m.faces[static_cast<size_t>(f)];
      // Corners index the vertices of their own mesh, so each moves up by the vertices copied
      // before it: after a first mesh of 8 vertices, corner 3 of the second becomes 11.
      for (DWORD& c : face.v) c += static_cast<DWORD>(v0);
      out.faces[static_cast<size_t>(f0 + f)] = face;
    }
    v0 += m.getNumVerts();
    f0 += m.getNumFaces();
  }
  return out;
}

INode* MeshNode(const Mesh& mesh, const wchar_t* name) {
  TriObject* obj = CreateNewTriObject();
  obj->GetMesh() = mesh;
  return GetCOREInterface()->CreateObjectNode(obj, name);
}

std::vector<INode*> NodesOf(const Value* array) {
  std::vector<INode*> out;
  const auto* a = dynamic_cast<const Array*>(array);
  // The cast gives null for a null pointer as well as for a value that is no array, and both come
  // back as an empty list.
  if (!a) return out;
  for (const Value* v : a->data) out.push_back(v->to_node());
  return out;
}

}  // namespace mxstest
