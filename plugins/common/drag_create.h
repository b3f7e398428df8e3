#pragma once
// Placing a plug-in object with the mouse: the press puts it at the snapped
// point on the construction plane and colours its node's wire; dragging sets
// one size parameter to the distance dragged, plus an offset; the release
// ends the creation.
#include "host/create_callback.h"
#include "host/paramblock.h"

class ReferenceTarget;

// The node's wire: a random colour of its own, or black.
enum class WireColour { Random, Black };

// What one kind of object sets while it is dragged.
struct DragSize {
  ParamID param;
  float offset = 0.0f;
  WireColour wire = WireColour::Random;
};

class DragCreateCallBack : public CreateMouseCallBack {
 public:
  explicit DragCreateCallBack(DragSize size) : size_(size) {}
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) final;

 protected:
  // The object being placed and its block; null when there is none.
  virtual ReferenceTarget* Created() = 0;
  virtual IParamBlock2* CreatedBlock() = 0;

 private:
  DragSize size_;
  Point3 p0_;  // the press, on the construction plane
};

// The callback for objects of type T, which hold their block in pblock.
template <class T>
class DragCreateOf : public DragCreateCallBack {
 public:
  explicit DragCreateOf(DragSize size) : DragCreateCallBack(size) {}
  void SetObj(T* obj) { ob_ = obj; }

 protected:
  ReferenceTarget* Created() override { return ob_; }
  IParamBlock2* CreatedBlock() override { return ob_ ? ob_->pblock : nullptr; }

 private:
  T* ob_ = nullptr;
};

// Seeds the host's generator from the clock, so that each object gets a
// colour of its own, and gives node a random wire colour (each component 55
// to 254) or black. Nothing is coloured without a node; the seed is set anyway.
void ColourNewNodeWire(INode* node, WireColour wire);
