/*
 * Keeps the one current pick mode and routes viewport clicks to it. SetPickMode ends the old mode
 * before it enters the new one, and the click handlers end a mode when its callback returns true.
 * They share g_pick_mode, which a callback may change while it runs.
 */
#include "host/pickmode.h"

#include "host/interface.h"
#include "host/main_thread.h"
#include "host/viewexp.h"

namespace {

PickModeCallback* g_pick_mode = nullptr;

}  // namespace

PickNodeCallback::~PickNodeCallback() = default;

PickModeCallback::~PickModeCallback() = default;
BOOL PickModeCallback::PickAnimatable(Animatable*) { return TRUE; }
// TRUE makes RightClickPickMode end the mode, so a right click cancels by default.
BOOL PickModeCallback::RightClick(IObjParam*, ViewExp*) { return TRUE; }
void PickModeCallback::EnterMode(IObjParam*) {}
void PickModeCallback::ExitMode(IObjParam*) {}
HCURSOR PickModeCallback::GetDefCursor(IObjParam*) { return nullptr; }
HCURSOR PickModeCallback::GetHitCursor(IObjParam*) { return nullptr; }
PickNodeCallback* PickModeCallback::GetFilter() { return nullptr; }
BOOL PickModeCallback::AllowMultiSelect() { return FALSE; }

void Interface::SetPickMode(PickModeCallback* pc) {
  QV_HOST_UI_CALL();
  if (g_pick_mode == pc) return;
  ClearPickMode();
  g_pick_mode = pc;
  if (pc) pc->EnterMode(host::EditingInterface());
}

void Interface::ClearPickMode() {
  QV_HOST_UI_CALL();
  PickModeCallback* pc = g_pick_mode;
  // Cleared before ExitMode runs, so a ClearPickMode call from inside ExitMode finds no mode and
  // does not recurse.
  g_pick_mode = nullptr;
  if (pc) pc->ExitMode(host::EditingInterface());
}

PickModeCallback* Interface::GetCurPickMode() { return g_pick_mode; }

INode* Interface::PickNode(HWND, IPoint2 pt, PickNodeCallback* filt) {
  QV_HOST_UI_CALL();
  ViewExp& v = GetActiveViewExp();
  v.HitTestScene(HITTYPE_POINT, TRUE, 0, &pt, filt);
  return v.GetClosestHit();
}

ViewExp& Interface::GetActiveViewExp() { return host::ActiveViewport(); }

namespace host {

HWND ViewportWindow() {
  static HWND w = CreateWindowStandIn(MainWindow(), 0, L"Perspective");
  return w;
}

bool ClickPickMode(IPoint2 m) {
  QV_HOST_UI_CALL();
  PickModeCallback* pc = g_pick_mode;
  if (!pc) return false;
  IObjParam* ip = EditingInterface();
  ViewExp& v = ActiveViewport();
  if (!pc->HitTest(ip, ViewportWindow(), &v, m, 0)) return false;
  // Pick may have set another mode itself; the pointer comparison keeps that new mode from being
  // cleared. A hit counts as handled even when Pick returns false and the mode goes on.
  if (pc->Pick(ip, &v) && g_pick_mode == pc) ip->ClearPickMode();
  return true;
}

void RightClickPickMode() {
  PickModeCallback* pc = g_pick_mode;
  if (!pc) return;
  IObjParam* ip = EditingInterface();
  if (pc->RightClick(ip, &ActiveViewport()) && g_pick_mode == pc) ip->ClearPickMode();
}

}  // namespace host
