/*
 * Holds the plug-in's texts and module handle in one table object that the three functions wrap.
 * SetTraceModule has to run before GetString can give a text.
 */
#include "object/trace_strings.h"

#include "common/plugin_strings.h"
#include "object/trace_param_ids.h"

namespace {

// A new id needs its row here, or GetString gives null for it.
PluginStrings g_strings({
    {IDS_LIB_DESCRIPTION, L"Quarvex"},
    {IDS_CATEGORY, L"Quarvex"},
    {IDS_CLASS_NAME, L"QV Trace"},
    {IDS_PARAMETERS, L"Parameters"},
    {IDS_INTERNAL_NAME, L"QV_Trace"},
    {IDS_INTERIOR, L"Interior"},
    {IDS_SOURCE, L"Bitmap / TextureMap"},
    {IDS_EXTERIOR, L"Exterior"},
    {IDS_EXTENSION, L"Extension / Shell"},
    {IDS_ADVANCED, L"Advanced Parameters"},
    {IDS_SELECTION, L"Output Selection"},
    {IDS_QUARVEX, L"Quarvex Parameters"},
    {IDS_UNDO_CREATE_SHAPE, L"Create Shape"},
    {IDS_UNDO_PARAM_CHANGE, L"Parameter Change"},
});

}  // namespace

void SetTraceModule(HINSTANCE module) { g_strings.SetModule(module); }
HINSTANCE TraceModule() { return g_strings.Module(); }
const MCHAR* GetString(int id) { return g_strings.Get(id); }
