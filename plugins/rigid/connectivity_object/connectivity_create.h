#pragma once
// Placing a connectivity object with the mouse: the press puts it at the
// snapped point and makes its node's wire black; dragging sets its Size.
#include "common/drag_create.h"

class QV_CONNECTIVITY_OBJ;

// The one callback; one creation runs at a time.
DragCreateOf<QV_CONNECTIVITY_OBJ>& ConnectivityCreateCallBack();
