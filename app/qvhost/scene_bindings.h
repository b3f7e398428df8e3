#pragma once
// The scene as scripts reach it: nodes, objects, modifiers, parameter
// blocks, time, undo, scene files and OBJ import and export.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "host/interval.h"
#include "host/mxs_value.h"

class Control;
class INode;

namespace qvhost {

void BindScene(pybind11::module_& m);
// The rollouts' controls, pick modes and the select-by-name dialog (rollout_bindings.cpp).
void BindRollouts(pybind11::module_& m);
// What a node draws in the active viewport (display_bindings.cpp).
void BindDisplay(pybind11::module_& m);
// Held keys, shell calls and image windows, shapes' splines (desktop_bindings.cpp).
void BindDesktop(pybind11::module_& m);

// Wraps the module's functions so that an argument of the wrong kind raises
// ScriptTypeError naming the argument and the kind wanted (script_arguments.cpp).
void GuardArgumentKinds(pybind11::module_& m);

// A node handle (or another scene handle the script values know) as a script
// value; null when the object is no scene handle.
Value* SceneObjectToValue(pybind11::handle object);
// The nodes a script gave as `what`: a node or a list or tuple of nodes (None
// for none when none_allowed); a ScriptTypeError names `what` otherwise.
std::vector<INode*> NodesArgument(pybind11::handle o, const std::string& what, bool none_allowed = false);

// The script's handle of a node; None for null.
pybind11::object NodeObject(INode* node);

// The script's handle of a controller; None for null.
pybind11::object ControllerObject(Control* controller);

// The time script calls run at: the time slider.
TimeValue CurrentTime();

}  // namespace qvhost
