/*
 * Keeps the plug-in's texts in one table private to this source and forwards the module handle and
 * lookups to it. DllMain sets the handle at process attach, before texts are needed.
 */
#include "modifier/cracks_strings.h"

#include "common/plugin_strings.h"

namespace QVCracks {

namespace {

// The ids have gaps, such as 11, 12 and 17, and a lookup there gives null.
PluginStrings g_strings({
    {1, L"QuarvexTools"},
    {2, L"QuarvexTools"},
    {3, L"Quarvex Cracks"},
    {4, L"Parameters"},
    {5, L"Radius"},
    {6, L"Probability"},
    {7, L"Threshold"},
    {8, L"Seed"},
    {9, L"Center"},
    {10, L"Demolition Radius"},
    {13, L"Object"},
    {14, L"Vertex"},
    {15, L"Edge"},
    {16, L"Polygon"},
    {18, L"Opposite direction"},
    {19, L"Icon/Face Angle"},
    {20, L"Weld Vertices"},
    {22, L"Use Threshold"},
    {23, L"Filter by Face Area"},
    {24, L"Face Area"},
    {25, L"Frame"},
    {26, L"Detach by Element"},
    {27, L"Hide Edges"},
    {103, L"About"},
});

}  // namespace

void SetCracksModule(HINSTANCE module) { g_strings.SetModule(module); }
HINSTANCE CracksModule() { return g_strings.Module(); }
const MCHAR* GetString(int id) { return g_strings.Get(id); }

}  // namespace QVCracks
