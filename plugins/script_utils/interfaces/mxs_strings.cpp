/*
 * Holds the plug-in's texts by id in one file-wide table; SetMxsModule must store the module
 * handle there before GetString can return any of them.
 */
#include "interfaces/mxs_strings.h"

#include "common/plugin_strings.h"

namespace Kzt::Max {

namespace {

PluginStrings g_strings({
    {IDS_LIB_DESCRIPTION, L"Quarvex MaxScript Extension"},
    {IDS_CATEGORY, L"Quarvex"},
    {IDS_CLASS_NAME, L"QVMxs"},
    {IDS_CONTROLLER_PARAMETER, L"Controller parameter must be (an array of) nodes/controllers, got: "},
});

}  // namespace

void SetMxsModule(HINSTANCE module) { g_strings.SetModule(module); }
HINSTANCE MxsModule() { return g_strings.Module(); }
const MCHAR* GetString(int id) { return g_strings.Get(id); }

}  // namespace Kzt::Max
