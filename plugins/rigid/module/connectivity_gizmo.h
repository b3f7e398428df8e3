#pragma once
// The gizmo command modes of the connectivity object being edited.
#include "gizmo_command_modes.h"

GizmoCommandModes& ConnectivityGizmoModes();
