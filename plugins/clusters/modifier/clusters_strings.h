#pragma once
// The Clusters plug-in's string table and its module handle.
#include "host/strings.h"
#include "host/win.h"

namespace Kzt::Max {

void SetClustersModule(HINSTANCE module);
HINSTANCE ClustersModule();

// The text of string id, or null when the module handle is not known yet or
// the table has no such string. Each id has storage of its own that lives as
// long as the process, so texts may be held together.
const MCHAR* GetString(int id);

// Ids of the strings that are not parameter names, items or tooltips.
inline constexpr int IDS_CLASS_NAME = 50;
inline constexpr int IDS_CLASS_NAME_COPY = 51;
inline constexpr int IDS_CATEGORY = 52;
inline constexpr int IDS_LIB_DESCRIPTION = 53;
inline constexpr int IDS_PARAMETERS = 150;
inline constexpr int IDS_ABOUT = 151;
inline constexpr int IDS_EXPORT_TOOLTIP = 517;

}  // namespace Kzt::Max
