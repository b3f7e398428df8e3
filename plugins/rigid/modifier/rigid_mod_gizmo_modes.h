#pragma once
// The five gizmo command modes of the Rigid modifier being edited. They
// exist only between its BeginEditParams and EndEditParams; one set serves
// the process, as only one modifier is edited at a time.
#include "host/cmdmode.h"
#include "host/interface.h"

class QV_RIGID_MOD;

void BeginGizmoModes(QV_RIGID_MOD* mod, IObjParam* ip);
// Takes the modes off the host's command stack, then deletes them.
void EndGizmoModes(IObjParam* ip);
// Move, rotate, non-uniform scale, uniform scale and squash; all null when
// no modifier is edited.
XFormModes GizmoModes();
