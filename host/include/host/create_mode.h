#pragma once
// The create mode, driven by scripted mouse events: how the host makes a new
// object in a viewport through its CreateMouseCallBack.
#include <vector>

#include "host/create_callback.h"
#include "host/geom.h"

class ClassDesc;
class INode;
class Object;
class ViewExp;

namespace host {

// One mouse event in the viewport: MOUSE_POINT (a press or a release),
// MOUSE_MOVE (with the button down) or MOUSE_ABORT.
struct MouseEvent {
  int msg = MOUSE_POINT;
  IPoint2 point;
  int flags = 0;
};

// A click at p: press and release in place.
std::vector<MouseEvent> ClickAt(IPoint2 p);
// A press at from, moves in steps towards to, and the release at to.
std::vector<MouseEvent> DragFrom(IPoint2 from, IPoint2 to, int steps = 4);

struct CreationResult {
  INode* node = nullptr;  // null when the creation was aborted or never began
  Object* object = nullptr;
  bool aborted = false;
};

// Creates an object of class cd as the create mode does in vpt. The first
// press makes the object and its node (named and coloured by the host, the
// object flagged A_OBJ_CREATING); every event then goes to the object's
// callback with the number of points made so far (a MOUSE_POINT counts one
// after it is handled), and after each call the creation matrix, relative to
// the construction plane, becomes the node's transform at the current time.
// The callback's CREATE_STOP ends the creation and keeps the node;
// CREATE_ABORT, or events that run out first, abort it: the callback gets
// MOUSE_ABORT and the node and object are deleted. A class that cannot be
// created with the mouse, or events that do not start with a press, create
// nothing.
CreationResult CreateWithMouse(ClassDesc* cd, const std::vector<MouseEvent>& events, ViewExp& vpt);

}  // namespace host
