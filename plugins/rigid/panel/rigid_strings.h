#pragma once
// The Rigid plug-in's string table and its module handle.
#include "host/strings.h"
#include "host/win.h"

void SetRigidModule(HINSTANCE module);
HINSTANCE RigidModule();

// The text of string id, or null when the module handle is not known yet or
// the table has no such string. Each id keeps storage of its own for the life
// of the process, so a class name and a category can be held together.
const MCHAR* GetRigidString(int id);
