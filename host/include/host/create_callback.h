#pragma once
// Interactive creation: the create mode hands each mouse event in a viewport
// to the new object's CreateMouseCallBack, which places the object (through
// the creation matrix, the node's transform) and sets its parameters, and
// answers whether creation goes on.
#include "host/geom.h"
#include "host/matrix3.h"

class ViewExp;

// Mouse messages.
inline constexpr int MOUSE_ABORT = 0;
inline constexpr int MOUSE_IDLE = 1;
inline constexpr int MOUSE_POINT = 2;
inline constexpr int MOUSE_MOVE = 3;
inline constexpr int MOUSE_DBLCLICK = 4;
inline constexpr int MOUSE_INIT = 5;
inline constexpr int MOUSE_UNINIT = 6;
inline constexpr int MOUSE_FREEMOVE = 7;

// Results of CreateMouseCallBack::proc.
inline constexpr int CREATE_CONTINUE = 1;
inline constexpr int CREATE_STOP = 0;
inline constexpr int CREATE_ABORT = -1;

// Mouse flags (with the message).
inline constexpr int MOUSE_SHIFT = 1 << 0;
inline constexpr int MOUSE_CTRL = 1 << 1;
inline constexpr int MOUSE_ALT = 1 << 2;
inline constexpr int MOUSE_LBUTTON = 1 << 3;

class CreateMouseCallBack {
 public:
  virtual ~CreateMouseCallBack();
  // point counts the points made so far: 0 for the press that starts the
  // object, 1 for the next, and so on; m is the screen point and mat the
  // creation matrix.
  virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};
