#pragma once
// Placing a bomb with the mouse: the press puts it on the construction plane
// and gives its node a random wire colour; dragging sets its range.
#include "common/drag_create.h"

class qvBomb_obj;

// The one callback; one creation runs at a time.
DragCreateOf<qvBomb_obj>& BombCreateCallBack();
