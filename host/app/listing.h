#pragma once
// `qvhost --list`: every loaded module, its classes and every published interface.
#include "plugin_folder.h"

namespace qvhost {

void PrintListing(const PluginFolder& folder);

}  // namespace qvhost
