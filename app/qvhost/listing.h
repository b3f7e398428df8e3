#pragma once
// `qvhost --list`: every loaded module, its classes and every published interface.
#include <vector>

#include "host/plugin.h"

namespace qvhost {

// failures: the modules that were refused, named with the reason.
void PrintListing(const std::vector<host::LoadResult>& failures);

}  // namespace qvhost
