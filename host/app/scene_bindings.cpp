/*
 * Scene access without a scene: binds nothing and answers with null, None or time 0.
 */
#include "scene_bindings.h"

namespace py = pybind11;

namespace qvhost {

void BindScene(py::module_&) {}

Value* SceneObjectToValue(py::handle) { return nullptr; }

py::object NodeObject(INode*) { return py::none(); }

TimeValue CurrentTime() { return 0; }

}  // namespace qvhost
