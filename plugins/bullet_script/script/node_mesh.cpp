/*
 * Evaluates a node at a time and copies out one mesh, taken either from the object's render mesh
 * or from its conversion to a triangle object. Shapes are sorted first by their viewport and
 * renderable settings, which pick the source or refuse. The work happens on a local mesh, so the
 * caller's mesh changes only on success.
 */
#include "script/node_mesh.h"

#include "common/null_view.h"
#include "host/node.h"
#include "host/object.h"
#include "host/triobj.h"

namespace Quarvex {

namespace {

bool usable(const Mesh& m) { return m.getNumVerts() > 0 && m.getNumFaces() > 0; }

bool convertedMesh(Object* obj, TimeValue t, Mesh& out) {
  if (!obj->CanConvertToType(triObjectClassID)) return false;
  Object* converted = obj->ConvertToType(t, triObjectClassID);
  auto* tri = dynamic_cast<TriObject*>(converted);
  bool found = false;
  if (tri && usable(tri->GetMesh())) {
    out = tri->GetMesh();
    found = true;
  }
  // Conversion may hand back the object itself, which is not ours to delete. A different object is
  // deleted, but only after its mesh has been copied.
  if (converted && converted != obj) converted->DeleteThis();
  return found;
}

bool renderMesh(Object* obj, INode* node, TimeValue t, Mesh& out) {
  auto* geom = dynamic_cast<GeomObject*>(obj);
  if (!geom) return false;
  NullView view;
  BOOL needDelete = FALSE;
  Mesh* mesh = geom->GetRenderMesh(t, node, view, needDelete);
  bool found = false;
  if (mesh && usable(*mesh)) {
    out = *mesh;
    found = true;
  }
  if (mesh && needDelete) delete mesh;
  return found;
}

}  // namespace

bool nodeMesh(INode* node, TimeValue t, bool useRenderMesh, Mesh& out) {
  if (!node) return false;
  Object* obj = node->EvalWorldState(t, TRUE).obj;
  if (!obj) return false;
  const SClass_ID sc = obj->SuperClassID();
  if (sc != GEOMOBJECT_CLASS_ID && sc != SHAPE_CLASS_ID) return false;
  Mesh copy;
  bool found = false;
  bool asGeometry = sc == GEOMOBJECT_CLASS_ID;
  if (auto* shape = dynamic_cast<ShapeObject*>(obj); shape && sc == SHAPE_CLASS_ID) {
    if (shape->GetUseViewport()) {
      found = shape->GetDispRenderMesh() && convertedMesh(obj, t, copy);
    } else if (!shape->GetRenderable()) {
      found = convertedMesh(obj, t, copy);
    } else {
      // A renderable shape that does not use its viewport settings is the one kind of shape for
      // which useRenderMesh counts.
      asGeometry = true;
    }
  } else if (sc == SHAPE_CLASS_ID) {
    return false;
  }
  if (asGeometry) found = useRenderMesh ? renderMesh(obj, node, t, copy) : convertedMesh(obj, t, copy);
  if (!found) return false;
  copy.DeleteIsoMapVerts();
  copy.DeleteIsoVerts();
  // Cached geometry and topology may still describe the vertices just removed.
  copy.InvalidateGeomCache();
  copy.InvalidateTopologyCache();
  out = std::move(copy);
  return true;
}

}  // namespace Quarvex
