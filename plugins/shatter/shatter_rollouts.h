#pragma once
// What the modifier asks of its rollouts. Each does nothing while the
// rollout it needs is not open.
#include "host/win.h"

class QuarvexShatter;

// Opens the rollouts' windows and dialog procedures for mod, and closes them.
void OpenRollouts(QuarvexShatter* mod);
void CloseRollouts(QuarvexShatter* mod);
// Shows the controls of the current lattice type (after each pass).
void RefreshLatticeLayout(QuarvexShatter* mod);
// Fills the Lattice rollout's object list from voronoi_object_obj_list, when
// the Object point cloud is the current type.
void RefreshObjectList(QuarvexShatter* mod);
// Shows the Lattice rollout's "Pick .." button pressed or released.
void ShowPickButton(HWND rollout, bool pressed);
// Writes value ("%d") into a status control of the Lattice rollout.
void SetStatisticsText(HWND rollout, int value, int controlId);
