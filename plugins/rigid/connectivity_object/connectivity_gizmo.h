#pragma once
// The gizmo command modes of the connectivity object being edited.
#include "common/gizmo_command_modes.h"

GizmoCommandModes& ConnectivityGizmoModes();
