// What scripts see of the desktop around the host and of shapes: held keys,
// the shell calls and image windows that plug-ins asked for, and a shape's
// splines knot by knot.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>

#include "host/bitmap.h"
#include "host/mxs_error.h"
#include "host/requests.h"
#include "host/shape.h"
#include "host/win.h"
#include "scene_bindings.h"
#include "script_handles.h"

namespace py = pybind11;

namespace qvhost {
namespace {

// The match is exact and case-sensitive, so "Shift" is refused. The value_error reaches Python as
// ValueError, and since set_key evaluates this first, a bad name changes no key state.
int KeyCode(const std::string& name) {
  if (name == "shift") return VK_SHIFT;
  if (name == "control") return VK_CONTROL;
  if (name == "alt") return VK_MENU;
  if (name == "escape") return VK_ESCAPE;
  throw py::value_error("unknown key '" + name + "': use shift, control, alt or escape");
}

py::tuple Xyz(const Point3& p) { return py::make_tuple(p.x, p.y, p.z); }

const char* KnotTypeName(int k) {
  switch (k) {
    case KTYPE_AUTO: return "auto";
    case KTYPE_CORNER: return "corner";
    case KTYPE_BEZIER: return "bezier";
  }
  return "unknown";
}

// Converts the shape to Bezier form at the current time and copies each knot into plain Python
// values, so a script that edits the result does not change the shape.
py::list Splines(const ScriptAnim& a) {
  auto* shape = dynamic_cast<ShapeObject*>(a.Get());
  // The cast gives null for an object that is no shape, so it must be tested before CanMakeBezier
  // is called.
  if (!shape || !shape->CanMakeBezier())
    throw RuntimeError((L"A " + a.ClassName() + L" has no splines").c_str());
  // This local holds the converted splines. The references taken in the loops point into it, so
  // nothing but copied numbers and strings may leave the function.
  BezierShape bez;
  shape->MakeBezier(CurrentTime(), bez);
  py::list out;
  for (const Spline3D& s : bez.splines) {
    py::list knots;
    for (int i = 0; i < s.KnotCount(); ++i) {
      const SplineKnot& k = s.GetKnot(i);
      py::dict d;
      d["type"] = KnotTypeName(k.Ktype());
      // There are two answers here: whatever is not LTYPE_LINE is reported as a curve.
      d["line"] = k.Ltype() == LTYPE_LINE ? "line" : "curve";
      d["point"] = Xyz(k.p);
      d["in"] = Xyz(k.in);
      d["out"] = Xyz(k.out);
      knots.append(d);
    }
    py::dict d;
    // The comparison makes this a Python bool.
    d["closed"] = s.Closed() != 0;
    d["knots"] = knots;
    out.append(d);
  }
  return out;
}

// A kind without a case here still gets its entry in requests(), named "unknown".
const char* RequestKindName(host::Request::Kind k) {
  switch (k) {
    case host::Request::kMessageBox: return "message_box";
    case host::Request::kOpenFile: return "open_file";
    case host::Request::kSaveFile: return "save_file";
    case host::Request::kShell: return "shell";
  }
  return "unknown";
}

}  // namespace

void BindDesktop(py::module_& m) {
  m.def("set_key", [](const std::string& name, bool down) { host::SetKeyDown(KeyCode(name), down); },
        py::arg("key"), py::arg("down"), "Holds a key down (shift, control, alt, escape) or lets it go.");
  // Builds a new list on each call and leaves the host's record as it is, so reading it does not
  // use the requests up.
  m.def("requests", [] {
    py::list out;
    for (const host::Request& r : host::Requests()) {
      py::dict d;
      d["kind"] = RequestKindName(r.kind);
      d["text"] = r.text;
      d["caption"] = r.caption;
      d["extra"] = r.extra;
      d["type"] = r.type;
      out.append(d);
    }
    return out;
  }, "What plug-ins asked of the desktop, in order: message boxes, file dialogs, shell calls "
     "(for a shell call: text the file, caption the operation, extra the parameters, type the show command).");
  m.def("image_windows", [] {
    py::list out;
    // The tuples are positional: scripts depend on this order of title, width and height.
    for (const host::BitmapDisplay& d : host::BitmapDisplays())
      out.append(py::make_tuple(d.title, d.width, d.height));
    return out;
  }, "The host image windows opened so far: (title, width, height).");
  m.def("splines", &Splines, py::arg("shape"),
        "A shape's splines: each {closed, knots}, a knot {type, line, point, in, out}.");
}

}  // namespace qvhost
