#pragma once
// Key reduction: removes the keys of a controller that change its animation
// by no more than a threshold. One greedy pass from the last key to the
// first on a working copy: a key goes when, without it, the copy stays
// within the threshold of the controller's original values at every
// reference tick (start, start + step, ... below the end, and the end
// itself); else it is put back. The original values, not those left by
// earlier deletions, decide every key, so the reduced animation stays
// within the threshold at every reference tick. A controller's last key
// stays.
//
// Distances by the controller's super class: float, Point2, Point3 and
// position, Point4 by the Euclidean distance of their values (world units
// for positions); rotations by the angle of the rotation between the two
// values (radians, the shorter way round); scales by the distance of their
// factors (the scale orientation is not compared). Other controllers are
// left alone.
#include <cstddef>
#include <unordered_set>
#include <vector>

#include "host/control.h"

namespace QuarvexTools {

// Controllers to reduce, each once, kept in the order they were added so a
// run never depends on where the heap put them.
class ControllerSet {
 public:
  bool insert(Control* c) {
    if (!seen_.insert(c).second) return false;
    order_.push_back(c);
    return true;
  }
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }
  void clear() {
    order_.clear();
    seen_.clear();
  }
  std::vector<Control*>::const_iterator begin() const { return order_.begin(); }
  std::vector<Control*>::const_iterator end() const { return order_.end(); }

 private:
  std::vector<Control*> order_;
  std::unordered_set<Control*> seen_;
};

// The smallest reference step, in ticks: a smaller one is refused.
inline constexpr int kMinReduceStep = 1;

// The six reducers: controller c over [range.Start(), range.End()], keeping
// within threshold at the reference ticks step apart. They return true; a
// step below kMinReduceStep is refused (false, nothing changed). The final
// copy into c is recorded by the undo system when it holds; the work on the
// copy is not.
bool reduceFloatKeys(Control* c, Interval range, float threshold, int step);
bool reducePoint2Keys(Control* c, Interval range, float threshold, int step);
bool reducePoint3Keys(Control* c, Interval range, float threshold, int step);
bool reducePoint4Keys(Control* c, Interval range, float threshold, int step);
bool reduceQuatKeys(Control* c, Interval range, float threshold, int step);
bool reduceScaleKeys(Control* c, Interval range, float threshold, int step);

// The reducer of c's super class. A controller without keys (0, or -1 for
// one that keeps none) or of another super class is left as it is and
// counts as done (true). A step below kMinReduceStep: false.
bool reduceControllerKeysOf(Control* c, Interval range, float threshold, int step);

}  // namespace QuarvexTools
