#pragma once
// Mod-context procedures of the Shatter modifier: the two that copy the
// modifier's state into each engine, and the one-shot ones that tell each
// engine which of its stages a change has made stale.
#include "host/modifier.h"

class IParamBlock2;
class INode;
class QuarvexShatter;

// Copies parameter-block values into the engine: one block id, or every id
// up to 1306 (kPushAllParams). The engine's callback is off while it copies.
class UpdateShatterParams : public ModContextEnumProc {
 public:
  UpdateShatterParams(int selector, TimeValue t, IParamBlock2* block) : selector(selector), time(t), block(block) {}
  BOOL proc(ModContext* mc) override;

  int selector;
  TimeValue time;
  IParamBlock2* block;
};

// Copies gizmo transforms (selector 1 to 6) or all six and the node
// transform (7) into the engine.
class UpdateShatterControls : public ModContextEnumProc {
 public:
  UpdateShatterControls(int selector, TimeValue t, QuarvexShatter* mod, INode* node = nullptr)
      : selector(selector), time(t), modifier(mod), node(node) {}
  BOOL proc(ModContext* mc) override;

  int selector;
  TimeValue time;
  QuarvexShatter* modifier;
  INode* node;
  bool nodePushed = false;
};

// The stage invalidations, one procedure per engine call.
enum class ShatterStage {
  Input,
  FrVertices,
  FrElements,
  FrSlice,
  FrMaterial,
  DamTotal,
  DamSTR,
  DamMaterial,
  DamInner,
  DamBySize,
  DamRandom,
  DamScratches,
  DamChunks,
  DamNoise,
  ClClustering,
  ClSTR,
  ClMaterial,
  ClColor,
  ClRemoveDebris,
  ClRestoreDebris,
  Mapping,
  EnableNormals,
};

class ShatterInvalidate : public ModContextEnumProc {
 public:
  explicit ShatterInvalidate(ShatterStage stage) : stage(stage) {}
  BOOL proc(ModContext* mc) override;

  ShatterStage stage;
  bool flag = true;  // InvalidateVerts' "all", RestoreVNormals' flag
  TimeValue time = 0;
};

// The one "all" flag of the vertex invalidation that the whole plug-in
// shares: rows that do not set it use the value last set.
bool& ShatterAllVertsFlag();

// Runs stage on every mod context of mod (the current "all" for FrVertices;
// t is the time of the debris removal).
void EnumInvalidate(QuarvexShatter* mod, ShatterStage stage, TimeValue t = 0);
// Pushes block id (or every id up to 1306) to every engine of mod at t.
void PushParam(QuarvexShatter* mod, int id, TimeValue t);
// Pushes gizmo selector 1 to 7 to every engine of mod at t.
void PushGizmo(QuarvexShatter* mod, int selector, TimeValue t);
