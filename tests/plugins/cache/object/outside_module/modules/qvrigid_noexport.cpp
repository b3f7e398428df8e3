// A module named like the outside module that lacks its export: it must be
// neither called nor kept. Its one export counts nothing.
#include "host/plugin.h"

QV_PLUGIN_EXPORT int QVRigidNoExport() { return 0; }
