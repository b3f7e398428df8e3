#pragma once
// Command modes: what the mouse does in the viewports. The stand-in keeps
// the current mode and the modes an object offers for its sub-object levels,
// and runs recorded drags through the transform modes.
#include <vector>

#include "host/geom.h"
#include "host/object.h"

class IObjParam;

// Standard command modes (SetStdCommandMode).
inline constexpr int CID_OBJMOVE = 1;
inline constexpr int CID_OBJROTATE = 2;
inline constexpr int CID_OBJSCALE = 3;
inline constexpr int CID_OBJUSCALE = 4;
inline constexpr int CID_OBJSQUASH = 5;
inline constexpr int CID_OBJSELECT = 6;

// Command mode classes.
inline constexpr int SELECT_COMMAND = 1;
inline constexpr int MOVE_COMMAND = 2;
inline constexpr int ROTATE_COMMAND = 3;
inline constexpr int SCALE_COMMAND = 4;
inline constexpr int USCALE_COMMAND = 5;
inline constexpr int SQUASH_COMMAND = 6;

class CommandMode {
 public:
  virtual ~CommandMode();
  virtual int Class() = 0;
  virtual int ID() = 0;
  virtual void EnterMode();
  virtual void ExitMode();
};

// The modes of one sub-object level, null where the level has none.
class XFormModes {
 public:
  XFormModes() = default;
  XFormModes(CommandMode* m, CommandMode* r, CommandMode* s, CommandMode* us, CommandMode* sq, CommandMode* se)
      : move(m), rotate(r), scale(s), uscale(us), squash(sq), select(se) {}
  CommandMode* move = nullptr;
  CommandMode* rotate = nullptr;
  CommandMode* scale = nullptr;
  CommandMode* uscale = nullptr;
  CommandMode* squash = nullptr;
  CommandMode* select = nullptr;
};

// The modes that move, rotate, scale and select a modifier's gizmo.
class ModBoxCMode : public CommandMode {
 public:
  ModBoxCMode(BaseObject* o, IObjParam* i, int cls, int id) : obj(o), ip(i), cls_(cls), id_(id) {}
  ~ModBoxCMode() override;
  int Class() override { return cls_; }
  int ID() override { return id_; }
  BaseObject* obj;
  IObjParam* ip;

 private:
  int cls_;
  int id_;
};

class MoveModBoxCMode : public ModBoxCMode {
 public:
  MoveModBoxCMode(BaseObject* o, IObjParam* i) : ModBoxCMode(o, i, MOVE_COMMAND, CID_OBJMOVE) {}
};
class RotateModBoxCMode : public ModBoxCMode {
 public:
  RotateModBoxCMode(BaseObject* o, IObjParam* i) : ModBoxCMode(o, i, ROTATE_COMMAND, CID_OBJROTATE) {}
};
class UScaleModBoxCMode : public ModBoxCMode {
 public:
  UScaleModBoxCMode(BaseObject* o, IObjParam* i) : ModBoxCMode(o, i, USCALE_COMMAND, CID_OBJUSCALE) {}
};
class NUScaleModBoxCMode : public ModBoxCMode {
 public:
  NUScaleModBoxCMode(BaseObject* o, IObjParam* i) : ModBoxCMode(o, i, SCALE_COMMAND, CID_OBJSCALE) {}
};
class SquashModBoxCMode : public ModBoxCMode {
 public:
  SquashModBoxCMode(BaseObject* o, IObjParam* i) : ModBoxCMode(o, i, SQUASH_COMMAND, CID_OBJSQUASH) {}
};
class SelectModBoxCMode : public ModBoxCMode {
 public:
  SelectModBoxCMode(BaseObject* o, IObjParam* i) : ModBoxCMode(o, i, SELECT_COMMAND, CID_OBJSELECT) {}
};

namespace host {

// A mouse drag in the active viewport along path (at least two screen
// points) under the current command mode, as the host's transform modes run
// it on the object being edited, at its current sub-object level and the
// scene's time: TransformStart, then for each step of the path one Move,
// Rotate or Scale per mod context of the object (the step's value, in world
// axes about the level's first sub-object centre), then TransformFinish, all
// in one undo step ("Move", "Rotate", "Scale", "Squash"); a cancelled drag
// calls TransformCancel and undoes the steps. Steps: a move is the offset
// on the construction plane; a rotation turns about the view's axis by one
// degree per pixel right; a scale grows by 1% per pixel up (along x only for
// the non-uniform scale; a squash keeps the volume). Returns false when the
// current mode is no transform mode of the edited object.
bool DragInViewport(const std::vector<IPoint2>& path, bool cancel = false);

// The keys held while selecting: none replaces the selection, Ctrl adds to
// it, Alt takes from it.
enum class SelectKeys { kReplace, kAdd, kSubtract };

// A click at p, or a box dragged from a to b, in the active viewport under
// the select mode of the edited object at its current sub-object level, as
// the host's select mode runs it, all in one undo step ("Select"): unless
// adding or taking away, the level's selection is cleared; the level is
// hit-tested on every mod context of the object (HIT_SELONLY when taking
// away, HIT_UNSELONLY when adding; a box crossing or within); the hits go to
// SelectSubComponent, selected unless taking away: for a click the closest
// hit alone, for a box the whole chain (all). Returns false when the current
// mode is no select mode of the edited object or no level is active.
bool ClickSelectInViewport(IPoint2 p, SelectKeys keys = SelectKeys::kReplace);
bool BoxSelectInViewport(IPoint2 a, IPoint2 b, SelectKeys keys = SelectKeys::kReplace, bool crossing = true);

}  // namespace host
