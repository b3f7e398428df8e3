#pragma once
// The scripting utilities' string table and its module handle.
#include "host/strings.h"
#include "host/win.h"

namespace Kzt::Max {

void SetMxsModule(HINSTANCE module);
HINSTANCE MxsModule();

// The text of string id, or null when the module handle is not known yet or
// the table has no such string. Each id has storage of its own that lives as
// long as the process, so texts may be held together.
const MCHAR* GetString(int id);

inline constexpr int IDS_LIB_DESCRIPTION = 1;
inline constexpr int IDS_CATEGORY = 2;
inline constexpr int IDS_CLASS_NAME = 3;
// Ends with a blank: the offending value follows it.
inline constexpr int IDS_CONTROLLER_PARAMETER = 100;

}  // namespace Kzt::Max
