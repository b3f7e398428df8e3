/*
 * Keeps the bomb's display strings in one file-local table, which the module setter and getter and
 * the lookup by id all share.
 */
#include "bomb_strings.h"

#include "common/plugin_strings.h"

namespace {

// Callers pass bare numbers, such as 3 for the class name and 5 for the node name, so an id must
// keep its meaning. Gaps are allowed: 4 is not used.
PluginStrings g_strings({
    {1, L"Quarvex"},
    {2, L"Quarvex"},
    {3, L"QV_Bmb"},
    {5, L"QV_Bmb"},
    {6, L"Parameters"},
    {7, L"Icon Size"},
    {8, L"Range"},
    {9, L"Type"},
    {10, L"Spherical"},
    {11, L"Planar"},
    {12, L"Cylindrical"},
    {13, L"Angle"},
    {14, L"Display Icon"},
    {15, L"Display Range"},
    {16, L"Constant Screen Size"},
    {17, L"Frame"},
    {18, L"Strength"},
    {19, L"Chaos"},
    {20, L"Spin"},
    {21, L"Shockwave"},
    {22, L"Range Type"},
});

}  // namespace

void SetBombModule(HINSTANCE module) { g_strings.SetModule(module); }
HINSTANCE BombModule() { return g_strings.Module(); }
const MCHAR* GetString(int id) { return g_strings.Get(id); }
