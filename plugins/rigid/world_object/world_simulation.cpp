// The simulation timer: one process-wide run of one world object, a frame
// per tick of a one-millisecond timer on the host's main thread.
#include <algorithm>
#include <cfloat>

#include "host/custcont.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"
#include "simulation/mesh_controller.h"
#include "simulation/world_settings.h"
#include "world_object/qv_bullet_obj.h"

namespace {

struct SimulationState {
  bool simulating = false;
  // The world that runs, or ran last; cleared when that world is deleted so
  // that nothing reaches it and Extend does not continue another world.
  QV_BULLET_OBJ* activeWorld = nullptr;
  UINT_PTR timerId = 0;
  // Never holds kSimulateExtend: StartSimulation stores an Extend run as Range.
  int mode = kSimulateRange;
  int currentFrame = 0;  // the next frame to simulate
};

SimulationState g_state;

TimeValue FrameTime(int frame) { return frame * GetTicksPerFrame(); }

// Reads the settings key, not the parameter, so it is current only after SyncWorldSettings.
int StartFrameOf(QV_BULLET_OBJ& world) { return world.world.intSettings[Quarvex::WorldKey::StartFrame].value; }
int EndFrameOf(QV_BULLET_OBJ& world) { return world.world.intSettings[Quarvex::WorldKey::EndFrame].value; }

}  // namespace

// Reads the table at time 0 and leaves out its null entries, so callers need not test the nodes.
std::vector<INode*> QV_BULLET_OBJ::ListedNodes(ParamID list) {
  std::vector<INode*> nodes;
  if (!pblock) return nodes;
  const int count = pblock->Count(list);
  for (int i = 0; i < count; ++i)
    if (INode* node = pblock->GetINode(list, 0, i)) nodes.push_back(node);
  return nodes;
}

// Gathers the controllers of the listed nodes that have a Rigid modifier. Any startFrame but
// kNoStartFrame is also written to each modifier as its animation start. The pointers belong to
// the modifiers, so callers collect afresh for each use instead of keeping them.
std::vector<Quarvex::QV_BT_MeshController*> QV_BULLET_OBJ::CollectControllers(int startFrame) {
  std::vector<Quarvex::QV_BT_MeshController*> controllers;
  for (INode* node : ListedNodes(kWorldNodesList)) {
    RigidModifierLink* mod = FindRigidModifierLink(node->GetObjectRef());
    if (!mod) continue;
    if (startFrame != kNoStartFrame) mod->SetAnimationStart(startFrame);
    controllers.push_back(&mod->Controller());
  }
  return controllers;
}

void QV_BULLET_OBJ::SyncControllers(TimeValue t) {
  for (INode* node : ListedNodes(kWorldNodesList))
    if (RigidModifierLink* mod = FindRigidModifierLink(node->GetObjectRef())) mod->SyncControllerSettings(t);
}

void QV_BULLET_OBJ::RefreshModifiers() {
  QV_BULLET_OBJ* w = g_state.activeWorld;
  if (!w) return;
  for (INode* node : w->ListedNodes(kWorldNodesList))
    if (RigidModifierLink* mod = FindRigidModifierLink(node->GetObjectRef())) mod->RefreshModifier();
}

// Acts on the active world whether or not a run is on, which lets StopSimulation lift the quiet
// flag after it has cleared simulating.
void SetSimulationQuiet(bool quiet) {
  QV_BULLET_OBJ* w = g_state.activeWorld;
  if (!w) return;
  for (Quarvex::QV_BT_MeshController* c : w->CollectControllers(kNoStartFrame)) c->quiet = quiet ? 1 : 0;
}

void QV_BULLET_OBJ::ReleaseSimulateButton(ParamID id, int buttonId) {
  const TimeValue now = GetCOREInterface()->GetTime();
  // The value is written only when it is set, since a write notifies the world again. The
  // parameter is cleared even when no rollout window is known.
  if (pblock && pblock->GetInt(id, now) != 0) pblock->SetValue(id, now, 0);
  if (!rolloutWindow) return;
  ICustButton* button = GetICustButton(GetDlgItem(rolloutWindow, buttonId));
  if (!button) return;
  if (button->IsChecked()) button->SetCheck(FALSE);
  ReleaseICustButton(button);
}

// Rewinds every listed controller to frame; -FLT_MAX lies before any frame. With eraseRelaxed it
// instead gives the bodies that have a start key their saved life window back, and rewinds only
// controllers where a body changed. The views are redrawn in both cases.
void QV_BULLET_OBJ::ResetSimulation(float frame, bool eraseRelaxed) {
  for (INode* node : ListedNodes(kWorldNodesList)) {
    RigidModifierLink* mod = FindRigidModifierLink(node->GetObjectRef());
    if (!mod) continue;
    Quarvex::QV_BT_MeshController& ctrl = mod->Controller();
    if (eraseRelaxed) {
      ctrl.restorePendingBodies();
      bool changed = false;
      for (Quarvex::QV_BT_Body* body : ctrl.bodies) {
        if (!body || body->noStartKey) continue;
        body->lifeStart = body->savedLife.lifeStart;
        body->lifeEnd = body->savedLife.lifeEnd;
        body->stateBefore = body->savedLife.stateBefore;
        body->stateAfter = body->savedLife.stateAfter;
        body->startKey = Quarvex::QV_BT_TrackKey{};
        // Marks the body as having no start key, so a second erase skips it and does not copy the
        // emptied savedLife over its life window.
        body->noStartKey = true;
        body->savedLife = Quarvex::QV_BT_LifeWindow{};
        changed = true;
      }
      if (changed) ctrl.rewindTo(frame, true);
    } else {
      ctrl.rewindTo(frame, false);
    }
    mod->RefreshModifier();
  }
  Interface* ip = GetCOREInterface();
  ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
}

QV_BULLET_OBJ* QV_BULLET_OBJ::ActiveWorld() { return g_state.activeWorld; }
bool QV_BULLET_OBJ::IsSimulating() { return g_state.simulating; }
int QV_BULLET_OBJ::CurrentFrame() { return g_state.currentFrame; }
int QV_BULLET_OBJ::CurrentMode() { return g_state.mode; }

// Starts a run or redirects the one in progress. A fresh start and most mode changes begin at the
// start frame; Extend on the world that ran last and a switch between Range and Loop keep the
// current frame.
void QV_BULLET_OBJ::StartSimulation(QV_BULLET_OBJ* world, int mode) {
  if (!world) return;
  const int effective = mode == kSimulateExtend ? kSimulateRange : mode;
  // Extend continues only the world that ran last.
  bool keep = mode == kSimulateExtend && world == g_state.activeWorld;
  if (g_state.simulating && world != g_state.activeWorld) {
    // Another world's button: its run ends as if its buttons were unchecked.
    QV_BULLET_OBJ* previous = g_state.activeWorld;
    // Stopping clears simulating, so the block below sets a new timer for the new world. The old
    // world stays reachable through previous for releasing its buttons.
    StopSimulation();
    for (const SimulateButton& b : kSimulateButtons) previous->ReleaseSimulateButton(b.id, b.button);
  }
  if (!g_state.simulating) {
    g_state.simulating = true;
    g_state.activeWorld = world;
    // A timer without a window gets its id from the system, and KillTimer needs that returned id.
    g_state.timerId = SetTimer(nullptr, 0, 1, &QV_BULLET_OBJ::SimulationTimerProc);
  } else if ((g_state.mode == kSimulateRange && effective == kSimulateLoop) ||
             (g_state.mode == kSimulateLoop && effective == kSimulateRange)) {
    keep = true;  // switching between Range and Loop goes on from the current frame
  }
  Quarvex::QV_BT_World::ResetMeshControllers(world->CollectControllers(kNoStartFrame));
  // Must come before StartFrameOf, which reads the key this call fills.
  world->SyncWorldSettings(FrameTime(g_state.currentFrame));
  if (!keep) g_state.currentFrame = StartFrameOf(*world);
  g_state.mode = effective;
}

void QV_BULLET_OBJ::StopSimulation() {
  if (!g_state.simulating) return;
  KillTimer(nullptr, g_state.timerId);
  g_state.simulating = false;
  // The run's Bullet world goes with it; the next run builds its own.
  if (g_state.activeWorld) g_state.activeWorld->world.endRun();
  SetSimulationQuiet(false);
}

void QV_BULLET_OBJ::Forget(QV_BULLET_OBJ* world) {
  if (!world || g_state.activeWorld != world) return;
  // The run is stopped while activeWorld is still set, because StopSimulation uses it to end the
  // run and lift the quiet flag.
  StopSimulation();
  g_state.activeWorld = nullptr;
}

// Runs one simulate call with its first argument true, outside the timer. With a start frame of 10
// it covers frames 10 to 11, and g_state is left alone.
void QV_BULLET_OBJ::StepConnectionsOnly() {
  SyncWorldSettings(0);
  SyncControllers(0);
  const int startFrame = StartFrameOf(*this);
  const std::vector<Quarvex::QV_BT_MeshController*> controllers = CollectControllers(startFrame);
  world.needsRestart(controllers);
  // From the world's own start frame: the search rebuilds only at the
  // first step of a run, whatever frame that is.
  const float from = static_cast<float>(startFrame);
  world.simulate(true, controllers, from, from + 1.0f, 1.0f, false);
}

void CollectWorldObjects(std::vector<QV_BULLET_OBJ*>& worlds) {
  for (Object* obj : SceneObjectsOfClass(QV_BULLET_OBJ_CLASS_ID)) {
    auto* world = dynamic_cast<QV_BULLET_OBJ*>(obj);
    // A world already in the vector is not added again, so the caller may pass one that is partly
    // filled.
    if (world && std::find(worlds.begin(), worlds.end(), world) == worlds.end()) worlds.push_back(world);
  }
}

void QV_BULLET_OBJ::OneStep(float from, bool lastStep) {
  // stepTime holds the step's start in ticks only while simulate runs: from 12 at 160 ticks per
  // frame gives 1920. Outside a step it is TIME_NegInfinity.
  stepTime = static_cast<TimeValue>(from) * GetTicksPerFrame();
  world.simulate(false, CollectControllers(kNoStartFrame), from, from + 1.0f, 1.0f, lastStep);
  stepTime = TIME_NegInfinity;
}

// One tick: copy the settings, restart if the controllers call for it, act by mode, then clear the
// change flags and update each modifier's animation end. The sync comes first because the start
// and end frames are read from the copied keys.
void QV_BULLET_OBJ::SimulationTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  QV_BULLET_OBJ* w = g_state.activeWorld;
  // A timer message already queued can still arrive after KillTimer, so the flag is tested here as
  // well.
  if (!g_state.simulating || !w) return;
  // A world whose node was deleted (and is only kept for undo) runs no more.
  if (!w->GetOwnNode()) {
    Forget(w);
    return;
  }
  Interface* ip = GetCOREInterface();
  const int F = GetTicksPerFrame();

  w->SyncWorldSettings(FrameTime(g_state.currentFrame));
  w->SyncControllers(FrameTime(g_state.currentFrame));
  const int startFrame = StartFrameOf(*w);
  const auto controllers = w->CollectControllers(startFrame);
  // Done before atEnd is worked out, so that a restart from the end frame steps again instead of
  // stopping.
  if (w->world.needsRestart(controllers)) g_state.currentFrame = startFrame;
  // The end frame is shown but not stepped from: with Start 0 and End 100 the last step runs from
  // 99 to 100, and the next tick finds atEnd true.
  const bool atEnd = g_state.currentFrame >= EndFrameOf(*w);

  switch (g_state.mode) {
    case kSimulateRange: {
      SetSimulationQuiet(false);
      const TimeValue now = FrameTime(g_state.currentFrame);
      Interval range = ip->GetAnimRange();
      // The animation range grows to hold the frame about to be shown; its start stays.
      if (range.End() < now) ip->SetAnimRange(Interval(range.Start(), now));
      ip->SetTime(now, TRUE);
      if (atEnd) {
        StopSimulation();
        // Range and Extend both run in this mode, so both buttons are released.
        w->ReleaseSimulateButton(kWorldSimulateRange, kButtonRange);
        w->ReleaseSimulateButton(kWorldSimulateExtend, kButtonExtend);
      } else {
        w->OneStep(static_cast<float>(g_state.currentFrame), false);
        ++g_state.currentFrame;
      }
      break;
    }
    case kSimulateLoop:
      SetSimulationQuiet(false);
      ip->SetTime(FrameTime(g_state.currentFrame), TRUE);
      if (atEnd) {
        // The wrapping tick only resets the frame; stepping resumes at the next one.
        g_state.currentFrame = startFrame;
      } else {
        w->OneStep(static_cast<float>(g_state.currentFrame), false);
        ++g_state.currentFrame;
      }
      break;
    case kSimulateQuietly: {
      SetSimulationQuiet(true);
      // Quiet mode follows the host's time instead of setting it, and ignores the end frame. From
      // frame 10 with the host at 40 it takes 30 ticks to catch up, then idles until the host
      // moves on.
      const int target = ip->GetTime() / F;
      if (g_state.currentFrame < target) {
        w->OneStep(static_cast<float>(g_state.currentFrame), false);
        ++g_state.currentFrame;
        if (g_state.currentFrame >= ip->GetTime() / F) {
          // Quiet is lifted just for the redraw once the host's frame is reached, so the views
          // show the result, and is then set again.
          SetSimulationQuiet(false);
          RefreshModifiers();
          ip->ForceCompleteRedraw(TRUE);
          SetSimulationQuiet(true);
        }
      }
      break;
    }
    case kSimulateRelax:
      SetSimulationQuiet(false);
      // Each tick steps from the start frame again and currentFrame does not advance, so Relax
      // goes on until it is stopped.
      w->OneStep(static_cast<float>(startFrame), true);
      RefreshModifiers();
      ip->ForceCompleteRedraw(TRUE);
      break;
    default:
      break;
  }

  // Cleared only after needsRestart and any step have run, so that the next tick starts with no
  // int or float setting marked as changed.
  w->world.intSettings.setAllChanged(false);
  w->world.floatSettings.setAllChanged(false);
  for (INode* node : w->ListedNodes(kWorldNodesList))
    if (RigidModifierLink* mod = FindRigidModifierLink(node->GetObjectRef())) mod->ExtendAnimationEnd(false);
}
