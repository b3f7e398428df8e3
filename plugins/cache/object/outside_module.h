#pragma once
// The outside module that may stand other nodes in for a recorded node (a
// Rigid simulation's pieces, say). It is code from disk, so it is looked for
// only in the host program's own plug-in folder, only as a regular file
// named "QVRigid*.so", and its export is bound before anything is called.
// Once bound it stays loaded for the life of the process.
#include "host/strings.h"
#include "object/cache_object.h"

namespace QuarvexTools {

// The folder (narrow, with its trailing separator) followed by the name of
// the first regular file in it, in the order the folder lists them, whose
// name begins with prefix and ends with suffix, byte for byte in the narrow
// code page; empty when none does or the folder cannot be listed. Folders,
// links and names the code page cannot hold are passed over.
WStr findModuleInFolder(const char* folder, const char* prefix, const char* suffix);

// The export "Get_ZE_DUROZ_Exploded" of the process's outside module. While
// none is bound, each call searches the plug-in folder again; a module found
// without the export stays mapped but is neither called nor kept. Null when
// no plug-in folder was loaded or nothing fit.
qvCacheNodeExpansion outsideNodeExpansion();

}  // namespace QuarvexTools
