#pragma once
// The plug-in's string table and its module handle.
#include "host/strings.h"
#include "host/win.h"

void SetTraceModule(HINSTANCE module);
HINSTANCE TraceModule();

// The text of string id, or null when the module handle is not known yet or
// the table has no such string. Each id has storage of its own that lives as
// long as the process, so texts may be held together (a class name and a
// category).
const MCHAR* GetString(int id);
