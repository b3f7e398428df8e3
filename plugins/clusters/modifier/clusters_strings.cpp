/*
 * Keeps the plug-in's display texts in one static table keyed by number, next to the module
 * handle. The three functions pass straight on to the same g_strings object and so share its
 * state. DllMain stores the handle on process attach, before it registers the dialogs, and lookups
 * depend on that step. The table is a static of the module, so it is already constructed when
 * DllMain runs.
 */
#include "modifier/clusters_strings.h"

#include "common/plugin_strings.h"

namespace Kzt::Max {

namespace {

// The ids have gaps (226, 515, 516 and 518 are absent), so an id is a key and not a position. Some
// texts stand under two ids, such as 205 and 222, and a new wording for one does not reach the
// other. Ids 50 to 53, 150, 151 and 517 must agree with the constants in the header.
PluginStrings g_strings({
    {50, L"Quarvex Clusters"},
    {51, L"Quarvex Clusters"},
    {52, L"Quarvex"},
    {53, L"Quarvex Clusters plugin"},
    {150, L"Parameters"},
    {151, L"About"},
    // Parameter names and combo-box items.
    {200, L"Radius"},
    {201, L"Num Points"},
    {202, L"Percentage"},
    {203, L"Outside Gizmo"},
    {204, L"Use Point Cloud"},
    {205, L"Single Cluster"},
    {206, L"Keep As Elements"},
    {207, L"Random Seed"},
    {208, L"Scale"},
    {209, L"Assign Vertex Colors"},
    {210, L"Scale Outside Gizmo"},
    {211, L"Gizmo Mode"},
    {212, L"Box"},
    {213, L"Spherical"},
    {214, L"Width"},
    {215, L"Length"},
    {216, L"Height"},
    {217, L"Maintain Connectivity"},
    {218, L"Basename"},
    {219, L"Face Selection"},
    {220, L"Ignore"},
    {221, L"Multiple Clusters"},
    {222, L"Single Cluster"},
    {223, L"Single Cluster (Connectivity)"},
    {224, L"Keep As Elements"},
    {225, L"Custom Points"},
    {227, L"Delete After Export"},
    {228, L"Assign Random Colors"},
    {229, L"Point Distribution"},
    {230, L"Uniform"},
    {231, L"Point Per Element"},
    {232, L"Custom"},
    {233, L"Bias"},
    {234, L"Single Cluster (Connectivity)"},
    // Tooltips.
    {500, L"Gizmo radius"},
    {501, L"Number of points"},
    {502, L"Cluster percentage"},
    {503, L"Elements that lie outside the gizmo"},
    {504, L"Random seed"},
    {505, L"Scale clusters"},
    {506, L"Assign random vertex colors to clusters (viewport only)"},
    {507, L"Scale clusters that lie outside the gizmo"},
    {508, L"Gizmo mode"},
    {509, L"Gizmo width"},
    {510, L"Gizmo length"},
    {511, L"Gizmo height"},
    {512, L"Only generate clusters that contain connected elements (ie. their bounding boxes overlap)"},
    {513, L"Basename for exporting"},
    {514, L"How to handle face selection"},
    {517, L"Export clusters to separate objects"},
    {519, L"Deletes the object after exporting"},
    {520, L"Assign random wireframe colors to new objects"},
    {521, L"Point distribution type"},
    {522, L"Bias towards smaller elements"},
});

}  // namespace

void SetClustersModule(HINSTANCE module) { g_strings.SetModule(module); }
HINSTANCE ClustersModule() { return g_strings.Module(); }
const MCHAR* GetString(int id) { return g_strings.Get(id); }

}  // namespace Kzt::Max
