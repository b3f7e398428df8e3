// Evaluating nodes for their meshes, OBJ import (a node per group) and OBJ
// export (evaluated meshes in world space, optionally a group per element).
#include <pybind11/stl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/modifier.h"
#include "host/mxs_error.h"
#include "host/obj_io.h"
#include "host/strings.h"
#include "host/triobj.h"
#include "mesh_parts.h"
#include "scene_bindings.h"
#include "script_handles.h"

namespace py = pybind11;

namespace qvhost {
namespace {

// The node's mesh at t in object space and its object-to-world transform.
// False when its object does not evaluate to a triangle mesh.
bool evaluate_mesh(INode* n, TimeValue t, Mesh& mesh, Matrix3& tm) {
  // A null object, or one that cannot become a triangle mesh, returns false here with mesh and tm
  // still as the caller passed them.
  const ObjectState& os = n->EvalWorldState(t);
  Object* obj = os.obj;
  if (!obj || !obj->CanConvertToType(triObjectClassID)) return false;
  Object* converted = obj->ConvertToType(t, triObjectClassID);
  auto* tri = dynamic_cast<TriObject*>(converted);
  if (!tri) return false;
  mesh = tri->GetMesh();
  // ConvertToType may hand back the object itself or a new one. A new one belongs to this function
  // and is freed once its mesh has been copied out; obj itself belongs to the node's evaluation
  // and must not be deleted.
  if (converted != obj) converted->DeleteThis();
  tm = n->GetObjTMAfterWSM(t);
  return true;
}

py::dict mesh_counts(const ScriptNode& s, const py::object& frames) {
  INode* n = s.Get();
  const TimeValue t = AtTime(frames);
  // A modifier whose pass fails passes its input on and says why: the
  // script gets the reasons with the counts.
  const std::size_t noted = host::PassFailures().size();
  Mesh mesh;
  Matrix3 tm;
  const bool evaluated = evaluate_mesh(n, t, mesh, tm);
  py::list errors;
  const auto& failures = host::PassFailures();
  // PassFailures keeps entries from earlier evaluations, so those past the length noted beforehand
  // are taken as this one's: with 3 noted and 5 now, entries 3 and 4 are returned. Should the list
  // have become shorter meanwhile, the min keeps the start within it and nothing is added.
  for (std::size_t i = std::min(noted, failures.size()); i < failures.size(); ++i) errors.append(py::cast(failures[i]));
  if (!evaluated)
    throw RuntimeError((L"The node " + std::wstring(n->GetName()) + L" does not evaluate to a mesh").c_str());
  int elements = 0;
  FaceElements(mesh, &elements);
  py::dict out;
  out["vertices"] = mesh.getNumVerts();
  out["faces"] = mesh.getNumFaces();
  out["elements"] = elements;
  out["errors"] = errors;
  return out;
}

// Returns the wanted name as it is when no node bears it. Nothing is reserved: a name counts as
// taken once a node has been created with it.
std::wstring unique_name(const std::wstring& wanted) {
  MSTR name(wanted);
  if (GetCOREInterface()->GetINodeByName(name.data())) GetCOREInterface()->MakeNameUnique(name);
  return name.str();
}

py::list import_obj(const std::string& path) {
  host::ObjScene scene;
  try {
    scene = host::ReadObj(path);
  } catch (const host::ObjError& e) {
    throw RuntimeError(host::utf8_to_wide(e.what()).c_str());
  }
  const std::wstring stem = host::utf8_to_wide(std::filesystem::path(path).stem().string());
  // One bucket exists even when the file names no groups, so faces of group 0 have a place. The
  // entries of faceGroups index the buckets directly and must lie below their count.
  std::vector<std::vector<int>> group_faces(std::max<size_t>(scene.groupNames.size(), 1));
  // Face groups 0, 1, 0 give the buckets {0, 2} and {1}.
  for (size_t f = 0; f < scene.faceGroups.size(); ++f) group_faces[static_cast<size_t>(scene.faceGroups[f])].push_back(static_cast<int>(f));
  py::list nodes;
  for (size_t g = 0; g < group_faces.size(); ++g) {
    // A group without faces gets no node, so the returned list can be shorter than groupNames.
    if (group_faces[g].empty()) continue;
    TriObject* obj = CreateNewTriObject();
    obj->GetMesh() = ExtractFaces(scene.mesh, group_faces[g]);
    const std::string& group = g < scene.groupNames.size() ? scene.groupNames[g] : std::string();
    // Each node is created before the next name is asked for, so two groups of the same name still
    // get different node names.
    const std::wstring name = unique_name(group.empty() ? stem : host::utf8_to_wide(group));
    nodes.append(NodeObject(GetCOREInterface()->CreateObjectNode(obj, name.c_str())));
  }
  return nodes;
}

// A render's evaluation: every object of the nodes is told that a render
// begins before and that it ends after, as the renderer brackets its frames.
class RenderBracket {
 public:
  // With on false, objects_ stays empty and the destructor does nothing either. Nodes that share a
  // base object list it once, so it gets one RenderBegin and one RenderEnd.
  RenderBracket(const std::vector<INode*>& nodes, TimeValue t, bool on) : t_(t) {
    if (!on) return;
    for (INode* n : nodes)
      if (Object* obj = n->GetObjectRef() ? n->GetObjectRef()->FindBaseObject() : nullptr)
        if (std::find(objects_.begin(), objects_.end(), obj) == objects_.end()) objects_.push_back(obj);
    for (Object* obj : objects_) obj->RenderBegin(t_);
  }
  ~RenderBracket() {
    for (Object* obj : objects_) obj->RenderEnd(t_);
  }

 private:
  TimeValue t_;
  std::vector<Object*> objects_;
};

// Merges the meshes into one and keeps groups parallel to its faces, one index into names per
// face, which relies on AppendMesh adding faces in their order.
void export_obj(const std::string& path, const py::object& what, const py::object& frames, bool elements_as_groups,
                bool render) {
  const std::vector<INode*> nodes = NodesArgument(what, "argument 'nodes' of export_obj");
  if (nodes.empty()) throw RuntimeError(L"Nothing to export: no nodes given");
  const TimeValue t = AtTime(frames);
  // Being a named local, it lives to the end of the function: the evaluations below all fall
  // inside the bracket, and RenderEnd is also sent when one of them throws.
  const RenderBracket bracket(nodes, t, render);
  Mesh all;
  std::vector<int> groups;
  std::vector<std::string> names;
  for (INode* n : nodes) {
    Mesh mesh;
    Matrix3 tm;
    if (!evaluate_mesh(n, t, mesh, tm))
      throw RuntimeError((L"The node " + std::wstring(n->GetName()) + L" does not evaluate to a mesh").c_str());
    const std::string base = host::wide_to_utf8(n->GetName());
    if (elements_as_groups) {
      int count = 0;
      const std::vector<int> element = FaceElements(mesh, &count);
      // Element numbers start at 0 in each mesh, so they are shifted by the names already there.
      // With 2 names so far, a node Box of 3 elements adds Box_1 to Box_3 and its faces get groups
      // 2, 3 and 4.
      const int first = static_cast<int>(names.size());
      for (int e = 0; e < count; ++e) names.push_back(base + "_" + std::to_string(e + 1));
      for (int e : element) groups.push_back(first + e);
    } else {
      // The size is read before the push below, so it is the index the node's name is about to
      // get.
      groups.insert(groups.end(), static_cast<size_t>(mesh.getNumFaces()), static_cast<int>(names.size()));
      names.push_back(base);
    }
    AppendMesh(all, mesh, tm);
  }
  host::ObjWriteOptions options;
  options.faceGroups = groups;
  options.groupNames = names;
  try {
    host::WriteObj(all, path, options);
  } catch (const host::ObjError& e) {
    throw RuntimeError(host::utf8_to_wide(e.what()).c_str());
  }
}

}  // namespace

void BindMeshes(py::module_& m) {
  // Adds to the Node class already in the module, so Node has to be bound before this runs.
  py::class_<ScriptNode> node = py::reinterpret_borrow<py::class_<ScriptNode>>(m.attr("Node"));
  node.def("evaluate", &mesh_counts, py::arg("time") = py::none(),
           "Evaluates the node at a time (frames; the time slider by default): its mesh's vertex, face and "
           "element counts, and the errors of the modify passes that failed (such a pass passes its input "
           "on and says why on the prompt line).");
  m.def("import_obj", &import_obj, py::arg("path"), "Imports an OBJ file: one node per group.");
  m.def("export_obj", &export_obj, py::arg("path"), py::arg("nodes"), py::arg("time") = py::none(),
        py::arg("elements_as_groups") = false, py::arg("render") = false,
        "Writes the evaluated meshes of the nodes in world space; a group per node or per mesh element. With "
        "render, the nodes' objects are evaluated as a render evaluates them (between its begin and end).");
}

}  // namespace qvhost
