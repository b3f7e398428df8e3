#pragma once
// The Cracks plug-in's string table and its module handle.
#include "host/strings.h"
#include "host/win.h"

namespace QVCracks {

void SetCracksModule(HINSTANCE module);
HINSTANCE CracksModule();

// The text of string id, or null when the module handle is not known yet or
// the table has no such string. Each id has storage of its own that lives as
// long as the process, so texts may be held together.
const MCHAR* GetString(int id);

inline constexpr int IDS_LIB_DESCRIPTION = 1;
inline constexpr int IDS_CATEGORY = 2;
inline constexpr int IDS_CLASS_NAME = 3;
inline constexpr int IDS_PARAMETERS = 4;
inline constexpr int IDS_CENTER = 9;
inline constexpr int IDS_VERTEX = 14;
inline constexpr int IDS_EDGE = 15;
inline constexpr int IDS_POLYGON = 16;
inline constexpr int IDS_ABOUT = 103;

}  // namespace QVCracks
