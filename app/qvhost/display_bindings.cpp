// What a node draws in the active viewport, for scripts: the host's
// recording graphics window keeps every primitive of a display call.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "host/graphics_window.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/viewexp.h"
#include "scene_bindings.h"
#include "script_handles.h"

namespace py = pybind11;

namespace qvhost {
namespace {

const char* KindName(host::GwPrimitive::Kind kind) {
  switch (kind) {
    case host::GwPrimitive::kPolyline: return "polyline";
    case host::GwPrimitive::kSegment: return "segment";
    case host::GwPrimitive::kMarker: return "marker";
    case host::GwPrimitive::kText: return "text";
    case host::GwPrimitive::kTriangle: return "triangle";
    case host::GwPrimitive::kMesh: return "mesh";
  }
  return "unknown";
}

py::tuple Xyz(const Point3& p) { return py::make_tuple(p.x, p.y, p.z); }

// Gets its answer by really drawing: it empties the recording, has the node's evaluated object
// draw itself, then copies what was recorded. Its steps must stay in this order.
py::list Display(const ScriptNode& script, const py::object& frame) {
  INode* node = script.Get();
  const TimeValue t = AtTime(frame);
  ViewExp& view = host::ActiveViewport();
  GraphicsWindow* gw = view.getGW();
  py::list out;
  // Without a graphics window the script gets an empty list, the same answer as for a node that
  // draws nothing.
  if (!gw) return out;
  // Drops what earlier drawing left behind, which would otherwise be reported as this node's.
  gw->ClearRecorded();
  // Evaluation may yield no object. Nothing is drawn then, and the loop below finds no primitives.
  if (Object* object = node->EvalWorldState(t).obj) object->Display(t, node, &view, 0);
  for (const host::GwPrimitive& p : gw->Recorded()) {
    py::dict d;
    d["kind"] = KindName(p.kind);
    // Xyz serves for the colour too, giving its three components as a tuple.
    d["color"] = Xyz(p.color);
    py::list points;
    for (const Point3& q : p.WorldPoints()) points.append(Xyz(q));
    d["points"] = points;
    // The keys "marker" and "faces" exist just for their own kinds, so a script has to look at
    // "kind" before it reads them.
    if (p.kind == host::GwPrimitive::kMarker) d["marker"] = p.marker;
    if (p.kind == host::GwPrimitive::kMesh) d["faces"] = p.faces;
    out.append(d);
  }
  // Everything is copied into Python objects by now, so the recording can be emptied for the next
  // caller.
  gw->ClearRecorded();
  return out;
}

}  // namespace

void BindDisplay(py::module_& m) {
  m.def("display", &Display, py::arg("node"), py::arg("frame") = py::none(),
        "What the node's object draws in the active viewport at frame (the time slider by default): "
        "one dict per primitive with its kind, colour and world points.");
}

}  // namespace qvhost
