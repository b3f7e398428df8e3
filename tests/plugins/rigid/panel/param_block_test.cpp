// The three parameter blocks against their contract table (ids, internal
// names, types, flags, defaults, ranges, rollout controls, label and
// tooltip strings), the rollouts of each block and the material presets.
#include <cmath>
#include <string>
#include <vector>

#include "panel/rigid_param_blocks.h"
#include "rigid_fixture.h"

namespace {

// What one parameter of a block must look like. Numbers are held as double so that one row type
// serves ints, bools and floats; ExpectBlock converts them to the parameter's own type before
// comparing.
struct StoredParamRow {
  // Unique within a table but not in rising order. The other tests address parameters by this
  // number, for example 14 for the density.
  ParamID id;
  // Compared letter for letter, so the spelling is part of the contract: L"Timde Delay" matches in
  // exactly that form. It may be empty or repeated, which is why failures are traced by id.
  const wchar_t* name;
  // Also selects which default and range members of the parameter are compared.
  ParamType2 type;
  // Compared as one whole number, so an extra bit fails just as a missing one does.
  int flags;
  // For TYPE_BOOL this is 0 or 1. String rows use defText instead, and node lists have no default
  // to compare.
  double def;
  // Set for the TYPE_STRING rows, null in the rest.
  const wchar_t* defText;
  // False is a requirement too: the parameter must then have no range at all, and lo and hi are
  // not looked at.
  bool ranged;
  // In the unit of the value. Whole-number parameters compare them as int, the others as float.
  double lo, hi;
  // Id in the string table. Several rows share one, such as 2106 for both L"Enable DTD" and
  // L"Enable KTD".
  int label;
  // Names the rollout by its id, the first member of MapRow, not by its place in the list. It is
  // -1 for parameters without a control.
  MapID map;
  // TYPE_NONE_CTRL goes together with map -1 and an empty ids list.
  ControlType2 ctrl;
  // Compared for spinners; 0 is a filler in the other rows.
  int editType;
  // Compared for spinners as well, so the -1.0 of a check button or combo box states nothing.
  float scale;
  // Two ids for a spinner, one for a check button, edit box or combo box, none without a control.
  // The order counts, because the lists are compared element by element.
  std::vector<int> ids;
  // String ids of a combo box's entries, in order. Their number fits the range: L"Rigid Type" runs
  // from 0 to 3 and has four entries.
  std::vector<int> items;
  // A string id again, often the label's own, as with 159 for L"Infinit Plane". A row without a
  // tooltip has 0.
  int tooltip;
};

// The order is the block's own and not that of the ids: 42 and 39 stand between 3 and 4.
// L"PickBtn" appears twice, as 8 and as 21, so a search by name reaches 8. The three rows without
// a control come last.
const StoredParamRow kWorldRows[] = {
    {0, L"Size", TYPE_FLOAT, 0x20, 0, nullptr, true, 0, 999999, 5, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1024, 1025}, {}, 0},
    {1, L"DeltaTime", TYPE_FLOAT, 0x1, 1, nullptr, true, 0.01, 999999, 2001, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2003, 2002}, {}, 0},
    {2, L"Simule Speed", TYPE_INT, 0x21, 5, nullptr, true, 1, 100, 45, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2046, 2045}, {}, 0},
    {3, L"Gravity", TYPE_FLOAT, 0x21, 1, nullptr, true, -999999, 999999, 21, 0, TYPE_SPINNER, EDITTYPE_FLOAT, 0.1, {2018, 2019}, {}, 0},
    {42, L"ScaleFactor", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.001, 999999, 2185, 0, TYPE_SPINNER, EDITTYPE_FLOAT, 0.1, {2183, 2184}, {}, 0},
    {39, L"Infinit Plane", TYPE_BOOL, 0x40000020, 1, nullptr, false, 0, 0, 159, 0, TYPE_CHECKBUTTON, 0, -1.0, {1057}, {}, 159},
    {4, L"StartFrame", TYPE_INT, 0x21, 0, nullptr, true, 0, 999999, 22, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2020, 2021}, {}, 0},
    {6, L"FramesRange", TYPE_INT, 0x21, 100, nullptr, true, 1, 999999, 133, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {1030, 1031}, {}, 0},
    {5, L"EndFrame", TYPE_INT, 0x21, 100, nullptr, true, 0, 999999, 24, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2024, 2025}, {}, 0},
    {10, L"Simule Range", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 118, 0, TYPE_CHECKBUTTON, 0, -1.0, {1005}, {}, 118},
    {40, L"Simule Range Next", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 165, 0, TYPE_CHECKBUTTON, 0, -1.0, {1059}, {}, 165},
    {11, L"Simule Loop", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 130, 0, TYPE_CHECKBUTTON, 0, -1.0, {1026}, {}, 130},
    {41, L"Reset", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 2153, 0, TYPE_CHECKBUTTON, 0, -1.0, {2152}, {}, 2153},
    {12, L"Simule Quietly", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 132, 0, TYPE_CHECKBUTTON, 0, -1.0, {1028}, {}, 132},
    {24, L"Simule Relax", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 149, 0, TYPE_CHECKBUTTON, 0, -1.0, {1023}, {}, 149},
    {8, L"PickBtn", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 104, 1, TYPE_CHECKBUTTON, 0, -1.0, {2028}, {}, 104},
    {9, L"GlobalSolidity", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 50, 2, TYPE_SPINNER, EDITTYPE_FLOAT, 0.1, {2051, 2052}, {}, 0},
    {13, L"Separate Impulse", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 122, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2056, 2057}, {}, 0},
    {14, L"Margin", TYPE_WORLD, 0x21, 0, nullptr, true, -999999, 999999, 123, 2, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2054, 2055}, {}, 0},
    {43, L"Hide Corrupted", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 2189, 2, TYPE_CHECKBUTTON, 0, -1.0, {2188}, {}, 2189},
    {15, L"Damping Linear", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 124, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2058, 2059}, {}, 0},
    {16, L"Damping Angular", TYPE_FLOAT, 0x21, 0.2, nullptr, true, 0, 999999, 125, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2060, 2061}, {}, 0},
    {17, L"Sleeping Linear", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 126, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2064, 2065}, {}, 0},
    {18, L"Sleeping Angular", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 127, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2066, 2067}, {}, 0},
    {19, L"Deactivation Time", TYPE_INT, 0x21, 1000, nullptr, true, 1, 2000, 128, 2, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2062, 2063}, {}, 0},
    {21, L"PickBtn", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 135, 3, TYPE_CHECKBUTTON, 0, -1.0, {1032}, {}, 135},
    {23, L"Forces Strenght", TYPE_FLOAT, 0x21, 1, nullptr, true, -999999, 999999, 136, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1038, 1039}, {}, 0},
    {7, L"NodesList", TYPE_INODE_TAB, 0x1000, 0, nullptr, false, 0, 0, 2033, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {20, L"SimuleState", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 1029, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {22, L"ForcesList", TYPE_INODE_TAB, 0x1000, 0, nullptr, false, 0, 0, 1037, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
};
// The defaults of rows 13, 14, 15, 17 and 23 belong together: preset 2 with density 4, friction
// 0.82, restitution 0.04 and separate impulse 22. Changing one of them also breaks the preset test
// at the end. Order matters for the repeated names: moving row 24 above row 23, or 70 above 64,
// would change which parameter a script reaches by name.
const StoredParamRow kRigidRows[] = {
    {87, L"Rigid Type", TYPE_INT, 0x20, 1, nullptr, true, 0, 3, 2194, 0, TYPE_COMBOBOX, 0, -1.0, {2193}, {2197, 2198, 2199, 2200}, 0},
    {88, L"Mesh Type", TYPE_INT, 0x20, 0, nullptr, true, 0, 2, 2195, 0, TYPE_COMBOBOX, 0, -1.0, {2194}, {2201, 2202, 2203}, 0},
    {89, L"Fraction Type", TYPE_INT, 0x20, 0, nullptr, true, 0, 2, 2196, 0, TYPE_COMBOBOX, 0, -1.0, {2195}, {2204, 2205, 2206}, 0},
    {54, L"Solid", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2164, 0, TYPE_CHECKBUTTON, 0, -1.0, {1048}, {}, 2164},
    {55, L"Separate", TYPE_BOOL, 0x20, 1, nullptr, false, 0, 0, 2165, 0, TYPE_CHECKBUTTON, 0, -1.0, {1049}, {}, 2165},
    {56, L"Clusters", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2166, 0, TYPE_CHECKBUTTON, 0, -1.0, {1050}, {}, 2166},
    {4, L"Convex", TYPE_BOOL, 0x20, 1, nullptr, false, 0, 0, 9, 0, TYPE_CHECKBUTTON, 0, -1.0, {2007}, {}, 9},
    {5, L"Concave_Low", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 10, 0, TYPE_CHECKBUTTON, 0, -1.0, {2008}, {}, 10},
    {53, L"Concave_High", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 10, 0, TYPE_CHECKBUTTON, 0, -1.0, {2009}, {}, 10},
    {82, L"Box Shape Min Size", TYPE_WORLD, 0x20, 0, nullptr, true, 0, 999999, 2176, 0, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2174, 2175}, {}, 0},
    {7, L"Static", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 12, 0, TYPE_CHECKBUTTON, 0, -1.0, {2010}, {}, 12},
    {8, L"Dynamic", TYPE_BOOL, 0x20, 1, nullptr, false, 0, 0, 13, 0, TYPE_CHECKBUTTON, 0, -1.0, {2011}, {}, 13},
    {9, L"Kinematic", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 14, 0, TYPE_CHECKBUTTON, 0, -1.0, {2012}, {}, 14},
    {10, L"Dead", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 15, 0, TYPE_CHECKBUTTON, 0, -1.0, {2013}, {}, 15},
    {58, L"Amount", TYPE_INT, 0x21, 25, nullptr, true, 2, 9999, 156, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {1051, 1052}, {}, 0},
    {59, L"Seed", TYPE_INT, 0x21, 0, nullptr, true, 0, 999999, 157, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {1053, 1054}, {}, 0},
    {60, L"Percentage", TYPE_INT, 0x21, 10, nullptr, true, 0, 100, 158, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {1055, 1056}, {}, 0},
    {13, L"Material Preset", TYPE_INT, 0x20, 2, nullptr, true, 0, 9, 28, 0, TYPE_COMBOBOX, 0, -1.0, {2036}, {33, 34, 35, 36, 37, 38, 39, 40, 41, 42}, 0},
    {14, L"Density", TYPE_FLOAT, 0x21, 4, nullptr, true, 0.001, 999999, 29, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2037, 2038}, {}, 0},
    {15, L"Friction", TYPE_FLOAT, 0x21, 0.82, nullptr, true, 0.01, 5, 30, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2039, 2040}, {}, 0},
    {16, L"Variation", TYPE_INT, 0x21, 25, nullptr, true, 0, 500, 31, 0, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2041, 2042}, {}, 0},
    {17, L"Restitution", TYPE_FLOAT, 0x21, 0.04, nullptr, true, 0, 1, 32, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2043, 2044}, {}, 0},
    {23, L"Separate Impulse", TYPE_FLOAT, 0x21, 22, nullptr, true, 0.01, 999999, 106, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1008, 1009}, {}, 0},
    {18, L"Revive by Velocity", TYPE_FLOAT, 0x21, 10, nullptr, true, 0, 999999, 46, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2047, 2048}, {}, 0},
    {19, L"Revive by Offset", TYPE_WORLD, 0x21, 10, nullptr, true, 0, 999999, 47, 2, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2049, 2050}, {}, 0},
    {20, L"Continuity", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 49, 2, TYPE_CHECKBUTTON, 0, -1.0, {1006}, {}, 0},
    {57, L"Enable DTD", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2106, 2, TYPE_CHECKBUTTON, 0, -1.0, {2123}, {}, 2106},
    {79, L"Enable DTDBG", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2169, 2, TYPE_CHECKBUTTON, 0, -1.0, {2167}, {}, 0},
    {48, L"KtD Frame", TYPE_INT, 0x20, 0, nullptr, true, -999999, 999999, 2104, 2, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2102, 2103}, {}, 0},
    {49, L"Enable KTD", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2106, 2, TYPE_CHECKBUTTON, 0, -1.0, {2105}, {}, 0},
    {50, L"KtD Force", TYPE_FLOAT, 0x20, 0, nullptr, true, 0, 999999, 2109, 2, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2107, 2108}, {}, 0},
    {51, L"KTD By Collide", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2112, 2, TYPE_CHECKBUTTON, 0, -1.0, {2111}, {}, 0},
    {52, L"KtD Distance", TYPE_WORLD, 0x20, 0, nullptr, true, 0, 999999, 2116, 2, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2114, 2115}, {}, 0},
    {80, L"Enable KTDBG", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2170, 2, TYPE_CHECKBUTTON, 0, -1.0, {2168}, {}, 0},
    {90, L"Dtd By Bias", TYPE_INT, 0x21, 0, nullptr, true, 0, 300, 3089, 2, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3085, 3086}, {}, 0},
    {91, L"Ktd By Bias", TYPE_INT, 0x21, 0, nullptr, true, 0, 300, 3090, 2, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3087, 3088}, {}, 0},
    {65, L"Probablity", TYPE_INT, 0x21, 100, nullptr, true, 0, 100, 161, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2132, 2133}, {}, 0},
    {66, L"Timde Delay", TYPE_INT, 0x21, 2, nullptr, true, 0, 999, 162, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2134, 2135}, {}, 0},
    {62, L"DemolisToClust", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2129, 1, TYPE_CHECKBUTTON, 0, -1.0, {2126}, {}, 0},
    {21, L"Collision Separate", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 105, 1, TYPE_CHECKBUTTON, 0, -1.0, {1007}, {}, 0},
    {22, L"Demolish to Capture", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 115, 1, TYPE_CHECKBUTTON, 0, -1.0, {1012}, {}, 0},
    {25, L"", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 110, 1, TYPE_CHECKBUTTON, 0, -1.0, {2053}, {}, 110},
    {61, L"Clusterization Depth", TYPE_INT, 0x20, 1, nullptr, true, 1, 999999, 160, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2124, 2125}, {}, 0},
    {63, L"Demolish to Clust Sec", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2130, 1, TYPE_CHECKBUTTON, 0, -1.0, {2128}, {}, 0},
    {64, L"Demolish to Sep Sec", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2131, 1, TYPE_CHECKBUTTON, 0, -1.0, {2127}, {}, 0},
    {70, L"Demolish to Sep Sec", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2138, 1, TYPE_CHECKBUTTON, 0, -1.0, {2136}, {}, 0},
    {71, L"Demolish to Sep Sec", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2139, 1, TYPE_CHECKBUTTON, 0, -1.0, {2137}, {}, 0},
    {76, L"Fragmentation Type", TYPE_INT, 0x20, 0, nullptr, true, 0, 0, 2155, 1, TYPE_COMBOBOX, 0, -1.0, {2154}, {2156}, 0},
    {72, L"Num Fragments", TYPE_INT, 0x20, 5, nullptr, true, 2, 999999, 2144, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2142, 2143}, {}, 0},
    {73, L"Fragments Material ID", TYPE_INT, 0x20, 1, nullptr, true, 0, 99, 2145, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2140, 2141}, {}, 0},
    {77, L"Fragments Variation", TYPE_INT, 0x20, 30, nullptr, true, 0, 200, 2162, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2157, 2158}, {}, 0},
    {78, L"Depth Fade", TYPE_FLOAT, 0x20, 0.5, nullptr, true, 0.01, 1, 2161, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2159, 2160}, {}, 0},
    {86, L"Bias", TYPE_FLOAT, 0x20, 0, nullptr, true, 0, 1, 2192, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2190, 2191}, {}, 0},
    {74, L"Amount Limit", TYPE_INT, 0x20, 4000, nullptr, true, 0, 999999, 2150, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2146, 2147}, {}, 0},
    {75, L"Size Limit", TYPE_WORLD, 0x20, 0, nullptr, true, 0, 99999, 2151, 1, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2148, 2149}, {}, 0},
    {81, L"Speed Limit", TYPE_WORLD, 0x20, 0, nullptr, true, 0, 99999, 2173, 1, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2171, 2172}, {}, 0},
    {83, L"TestParamFloat", TYPE_FLOAT, 0x20, 0, nullptr, true, -9999, 9999, 2181, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {2177, 2178}, {}, 0},
    {84, L"TestParamInt", TYPE_INT, 0x20, 0, nullptr, true, -9999, 9999, 2182, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2179, 2180}, {}, 0},
    {31, L"", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 129, 3, TYPE_CHECKBUTTON, 0, -1.0, {2068}, {}, 129},
    {24, L"Separate Impulse", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 107, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1010, 1011}, {}, 0},
    {11, L"Margin", TYPE_WORLD, 0x21, 0, nullptr, true, -999999, 999999, 19, 3, TYPE_SPINNER, EDITTYPE_UNIVERSE, -1.0, {2015, 2016}, {}, 0},
    {85, L"Hide Corrupted", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 2187, 3, TYPE_CHECKBUTTON, 0, -1.0, {2186}, {}, 2187},
    {26, L"Damping Linear", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 111, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1013, 1014}, {}, 0},
    {27, L"Damping Angular", TYPE_FLOAT, 0x21, 0.2, nullptr, true, 0, 999999, 112, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1015, 1016}, {}, 0},
    {28, L"Sleeping Linear", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 113, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1017, 1018}, {}, 0},
    {29, L"Sleeping Angular", TYPE_FLOAT, 0x21, 1, nullptr, true, 0.01, 999999, 114, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {1019, 1020}, {}, 0},
    {30, L"Deactivation Time", TYPE_INT, 0x21, 1000, nullptr, true, 1, 2000, 119, 3, TYPE_SPINNER, EDITTYPE_INT, -1.0, {1021, 1022}, {}, 0},
    {42, L"", TYPE_INT, 0x21, 1, nullptr, true, 1, 999999, 2096, 3, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2085, 2086}, {}, 0},
    {32, L"Explode Start", TYPE_INT, 0x20, 0, nullptr, true, -999999, 999999, 139, 4, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2070, 2071}, {}, 0},
    {33, L"Explode End", TYPE_INT, 0x20, 100, nullptr, true, -999999, 999999, 140, 4, TYPE_SPINNER, EDITTYPE_INT, -1.0, {2072, 2073}, {}, 0},
    {38, L"AnimInfo", TYPE_STRING, 0x20, 0, L"<NONE>", false, 0, 0, 148, 4, TYPE_EDITBOX, 0, -1.0, {2080}, {}, 148},
    {34, L"ExplodeDel", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 141, 4, TYPE_CHECKBUTTON, 0, -1.0, {2074}, {}, 0},
    {35, L"ExplodeRandColors", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 142, 4, TYPE_CHECKBUTTON, 0, -1.0, {2075}, {}, 0},
    {36, L"ExplodeSuffix", TYPE_STRING, 0x20, 0, L"_b_", false, 0, 0, 143, 4, TYPE_EDITBOX, 0, -1.0, {2076}, {}, 143},
    {37, L"Explode Type", TYPE_INT, 0x20, 0, nullptr, true, 0, 2, 144, 4, TYPE_COMBOBOX, 0, -1.0, {2077}, {145, 146, 147}, 0},
    {0, L"TransformNode", TYPE_INT, 0x20, 0, nullptr, false, 0, 0, 17, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {12, L"ForceUpdate", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 103, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {67, L"CopyIDTMP", TYPE_INT, 0x20, 0, nullptr, false, 0, 0, 163, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {68, L"ModifyEnable", TYPE_BOOL, 0x20, 1, nullptr, false, 0, 0, 164, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {69, L"FractionTMP", TYPE_INT, 0x20, 0, nullptr, false, 0, 0, 17, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
};
// Row 6 lies on rollout 1 but follows the rows of rollout 2, so the order cannot be worked out
// from the rollouts. L"By Geometry", L"By Bias", L"Activatable" and L"PickBtn" each occur twice,
// and the first of each pair is the one found by name.
const StoredParamRow kConnRows[] = {
    {0, L"Size", TYPE_FLOAT, 0x20, 0, nullptr, true, 0, 999999, 3002, 0, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3003, 3004}, {}, 0},
    {1, L"PickBtn", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 4006, 0, TYPE_CHECKBUTTON, 0, -1.0, {4001}, {}, 104},
    {2, L"NodesList", TYPE_INODE_TAB, 0x1000, 0, nullptr, false, 0, 0, 4000, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {3, L"UnyNodesList", TYPE_INODE_TAB, 0x1000, 0, nullptr, false, 0, 0, 4010, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {29, L"Connects Total", TYPE_INT, 0x8020, 0, nullptr, false, 0, 0, 3091, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {30, L"Connects Remain", TYPE_INT, 0x8020, 0, nullptr, false, 0, 0, 3092, -1, TYPE_NONE_CTRL, 0, -1.0, {}, {}, 0},
    {5, L"Show Conencts", TYPE_BOOL, 0x20, 1, nullptr, false, 0, 0, 3010, 1, TYPE_CHECKBUTTON, 0, -1.0, {3011}, {}, 0},
    {16, L"Show Centers", TYPE_BOOL, 0x20, 1, nullptr, false, 0, 0, 3050, 1, TYPE_CHECKBUTTON, 0, -1.0, {3049}, {}, 0},
    {11, L"Clusterize", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 3036, 1, TYPE_CHECKBUTTON, 0, -1.0, {3025}, {}, 0},
    {12, L"Demolishable", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 3037, 1, TYPE_CHECKBUTTON, 0, -1.0, {3026}, {}, 0},
    {35, L"Solidity", TYPE_FLOAT, 0x21, 22, nullptr, true, 0, 999999, 3031, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {4029, 4030}, {}, 0},
    {34, L"Extend", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 4027, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {4025, 4026}, {}, 0},
    {7, L"Min Area", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3038, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3014, 3015}, {}, 0},
    {8, L"Min Size", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3039, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3017, 3018}, {}, 0},
    {9, L"Filter prtnc", TYPE_INT, 0x21, 0, nullptr, true, 0, 100, 3042, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3020, 3021}, {}, 0},
    {10, L"Filter Seed", TYPE_INT, 0x21, 1, nullptr, true, 0, 100, 3043, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3023, 3024}, {}, 0},
    {13, L"Connect Area", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3040, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3028, 3029}, {}, 0},
    {14, L"Fragment Size", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3041, 1, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3031, 3032}, {}, 0},
    {15, L"Random", TYPE_INT, 0x21, 0, nullptr, true, 0, 100, 3044, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3034, 3035}, {}, 0},
    {28, L"Collapse Seed", TYPE_INT, 0x21, 1, nullptr, true, 0, 100, 4007, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {4008, 4009}, {}, 0},
    {31, L"Variation", TYPE_INT, 0x21, 0, nullptr, true, 0, 100, 4016, 1, TYPE_SPINNER, EDITTYPE_INT, -1.0, {4017, 4018}, {}, 0},
    {4, L"PickBtn", TYPE_BOOL, 0x40000020, 0, nullptr, false, 0, 0, 4011, 2, TYPE_CHECKBUTTON, 0, -1.0, {4011}, {}, 104},
    {32, L"Activatable", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 4021, 2, TYPE_CHECKBUTTON, 0, -1.0, {4019}, {}, 0},
    {33, L"Activatable", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 4022, 2, TYPE_CHECKBUTTON, 0, -1.0, {4020}, {}, 0},
    {6, L"Connectivity Type", TYPE_INT, 0x20, 1, nullptr, true, 0, 1, 3051, 1, TYPE_COMBOBOX, 0, -1.0, {3012}, {3052, 3053}, 0},
    {25, L"Connect Active Override", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 3078, 3, TYPE_CHECKBUTTON, 0, -1.0, {3077}, {}, 0},
    {17, L"By Velocity", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3069, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3056, 3057}, {}, 0},
    {18, L"By Offset", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3070, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3058, 3059}, {}, 0},
    {22, L"By Geometry", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 3074, 3, TYPE_CHECKBUTTON, 0, -1.0, {3060}, {}, 0},
    {26, L"By Bias", TYPE_INT, 0x21, 0, nullptr, true, 0, 300, 3083, 3, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3079, 3080}, {}, 0},
    {23, L"By Collision", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 3075, 3, TYPE_CHECKBUTTON, 0, -1.0, {3061}, {}, 0},
    {19, L"By Frame", TYPE_INT, 0x21, 0, nullptr, true, -999999, 999999, 3071, 3, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3062, 3063}, {}, 0},
    {20, L"By Force", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3072, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3064, 3065}, {}, 0},
    {21, L"By Distance", TYPE_FLOAT, 0x21, 0, nullptr, true, 0, 999999, 3073, 3, TYPE_SPINNER, EDITTYPE_FLOAT, -1.0, {3066, 3067}, {}, 0},
    {24, L"By Geometry", TYPE_BOOL, 0x20, 0, nullptr, false, 0, 0, 3076, 3, TYPE_CHECKBUTTON, 0, -1.0, {3068}, {}, 0},
    {27, L"By Bias", TYPE_INT, 0x21, 0, nullptr, true, 0, 300, 3084, 3, TYPE_SPINNER, EDITTYPE_INT, -1.0, {3081, 3082}, {}, 0},
};

struct MapRow {
  // The number that StoredParamRow::map refers to. Rollouts are listed in the order the block
  // declares them, which need not be the order of the ids: the world block has 1 before 0.
  MapID id;
  // Number of the dialog template, in which the control ids of the rows are found.
  int dialog;
  // String id of the rollout's title.
  int title;
  // 0 except for the world block's rollout 4, which has 1. No parameter row points to that
  // rollout.
  int rollup;
};

// Bools share the int members of a parameter, both for the default and for the range. TYPE_FLOAT
// and TYPE_WORLD use the float ones.
bool IsIntType(ParamType2 t) { return t == TYPE_INT || t == TYPE_BOOL; }

// Checks a description against its table: first the block itself, then the rollouts, then the
// parameters by position. The rows come as a pointer with their count because the tables differ in
// length. An ASSERT in here leaves this function alone, so the checks a caller makes afterwards
// still run.
void ExpectBlock(ParamBlockDesc2* d, const StoredParamRow* rows, std::size_t n, const std::vector<MapRow>& maps) {
  // The block has id 0 and sits at reference 0, where the descriptor test finds it on each created
  // object. The flags are the same number for all three blocks.
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(d->local_name, 0);
  EXPECT_EQ(d->flags, 0x26);
  EXPECT_EQ(d->ref_no, 0);
  // Both lists are indexed with the same i below, so unequal lengths have to stop here.
  ASSERT_EQ(d->maps.size(), maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) {
    SCOPED_TRACE(i);
    // Rollouts are matched by position, so a swapped pair fails even if both are otherwise right.
    EXPECT_EQ(d->maps[i].id, maps[i].id);
    EXPECT_EQ(d->maps[i].dlg_template, maps[i].dialog);
    EXPECT_EQ(d->maps[i].title, maps[i].title);
    EXPECT_EQ(d->maps[i].flags, 0);
    EXPECT_EQ(d->maps[i].rollup_flags, maps[i].rollup);
    // None of the rollouts brings a dialog procedure of its own in the description. One attached
    // there later would fail here.
    EXPECT_EQ(d->maps[i].proc, nullptr);
  }
  // An added or removed parameter is reported once as a wrong count. Going on would compare each
  // later row with its neighbour and bury the cause, or index past the end of the block.
  ASSERT_EQ(d->Count(), static_cast<int>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const StoredParamRow& r = rows[i];
    // Prints the parameter id on failure, which finds the row at once; the index would have to be
    // counted out and the names are not unique.
    SCOPED_TRACE(r.id);
    // Block order is the table's order: a name finds the first of its kind.
    const ParamDef& p = d->GetParamDefByIndex(static_cast<int>(i));
    // Comes first among the checks of a row: when this fails, the differences that follow come
    // from comparing two different parameters.
    EXPECT_EQ(p.ID, r.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), r.name);
    EXPECT_EQ(p.type, r.type);
    EXPECT_EQ(p.flags, r.flags);
    EXPECT_EQ(p.local_name, r.label);
    // The default lies in a different member for each kind of type, so the branches pick the one
    // to read. A null text would stand for an empty string.
    if (r.type == TYPE_STRING) {
      EXPECT_EQ(std::wstring(p.def_s.data()), r.defText ? r.defText : L"");
    } else if (IsIntType(r.type)) {
      EXPECT_EQ(p.def_i, static_cast<int>(r.def));
    } else if (r.type != TYPE_INODE_TAB) {
      // The cast is needed for values a float cannot hold exactly. The stored friction is 0.82f,
      // and compared with the double 0.82 it would differ; rounding the table's value the same way
      // makes them equal. Node lists are left out of this branch because they have no single
      // default.
      EXPECT_EQ(p.def_f, static_cast<float>(r.def));
    }
    // Checked in both directions, so a range added to a parameter that should have none is found
    // too.
    EXPECT_EQ(p.has_range, r.ranged);
    // Bools are accepted here, but no bool in the tables has a range, so this branch serves the
    // TYPE_INT rows.
    if (r.ranged && IsIntType(r.type)) {
      EXPECT_EQ(p.range_low_i, static_cast<int>(r.lo));
      EXPECT_EQ(p.range_high_i, static_cast<int>(r.hi));
    } else if (r.ranged) {
      // 999999 is exact in a float; a limit such as 0.001 is not and needs the same rounding as
      // the defaults.
      EXPECT_EQ(p.range_low_f, static_cast<float>(r.lo));
      EXPECT_EQ(p.range_high_f, static_cast<float>(r.hi));
    }
    // Together these three tie a parameter to its place in the panel: which rollout, what kind of
    // control, and which ids in that rollout's dialog. A wrong id would connect the parameter to
    // another control.
    EXPECT_EQ(p.ui_map, r.map);
    EXPECT_EQ(p.ctrl_type, r.ctrl);
    EXPECT_EQ(p.ctrl_ids, r.ids);
    // The other controls have neither an edit type nor a scale, so their table values are not
    // compared.
    if (r.ctrl == TYPE_SPINNER) {
      EXPECT_EQ(p.edit_type, r.editType);
      EXPECT_EQ(p.spin_scale, r.scale);
    }
    // Copied into a vector so that it can be compared with the table as a whole. A changed order
    // fails, as it must: the preset test relies on entry i belonging to value i.
    EXPECT_EQ(std::vector<int>(p.items.begin(), p.items.end()), r.items);
    EXPECT_EQ(p.tooltip, r.tooltip);
  }
}

TEST(RigidParamBlocks, WorldBlockMatchesTheContractTable) {
  ParamBlockDesc2* d = GetWorldParamBlockDesc();
  // The connectivity block has this same internal name, so it does not tell the two apart; the
  // modifier's block is called L"nodeParameters".
  EXPECT_EQ(std::wstring(d->int_name.data()), L"params");
  // In each rollout entry the numbers are id, dialog template, title string and rollup flags. The
  // first, {1, 102, 4, 0}, is rollout 1 with template 102 and title string 4.
  ExpectBlock(d, kWorldRows, std::size(kWorldRows),
              {{1, 102, 4, 0}, {0, 101, 26, 0}, {2, 120, 53, 0}, {3, 134, 55, 0}, {4, 54, 121, 1}});
}

// The largest of the three tables, and the one whose order matters most, since several of its
// names are shared. After the row by row comparison it looks up two of those names the way a
// script would.
TEST(RigidParamBlocks, ModifierBlockMatchesTheContractTable) {
  ParamBlockDesc2* d = GetRigidModParamBlockDesc();
  EXPECT_EQ(std::wstring(d->int_name.data()), L"nodeParameters");
  ExpectBlock(d, kRigidRows, std::size(kRigidRows),
              {{0, 8, 16, 0}, {1, 109, 52, 0}, {2, 51, 108, 0}, {3, 116, 117, 0}, {4, 137, 138, 0}});
  // Repeated and empty names stay: scripts reach the first in block order.
  EXPECT_EQ(d->IndextoID(d->NameToIndex(L"Demolish to Sep Sec")), 64);
  // Parameters 23 and 24 have this name. 23 stands among the rows of rollout 0, well before 24 on
  // rollout 3, and so answers to it; 24 has to be reached by its id.
  EXPECT_EQ(d->IndextoID(d->NameToIndex(L"Separate Impulse")), 23);
}

// Here the rollouts stand in the order of their ids, 0 to 3. The row of parameter 6 is still out
// of line with them, so the order of the table has to be taken as given.
TEST(RigidParamBlocks, ConnectivityBlockMatchesTheContractTable) {
  ParamBlockDesc2* d = GetConnectivityParamBlockDesc();
  EXPECT_EQ(std::wstring(d->int_name.data()), L"params");
  ExpectBlock(d, kConnRows, std::size(kConnRows), {{0, 3000, 3001, 0}, {1, 3008, 3009, 0}, {2, 3006, 3007, 0},
                                                   {3, 3054, 3055, 0}});
}

// Checks the preset table, its limits and its tie to the block. The tie is what keeps a new
// modifier consistent: its preset box shows entry 2, so its four values must be those of entry 2.
TEST(RigidParamBlocks, MaterialPresetsAndTheirDefaults) {
  struct PresetRow {
    // String id of the preset's name. The ids 33 to 42 are the same, in the same order, as the
    // combo box entries of parameter 13, so the value of that parameter is the preset's index.
    int item;
    // These fill parameters 14, 15, 17 and 23, in that order. Solidity is the one whose parameter
    // goes by another name, L"Separate Impulse".
    float density, friction, restitution, solidity;
  };
  // The loop runs to kRigidMaterialPresetCount and indexes this array, so a preset added to the
  // table needs a row here at the same position.
  const PresetRow rows[] = {{33, 11, 0.75f, 0.07f, 100}, {34, 8, 0.71f, 0.08f, 50}, {35, 4, 0.82f, 0.04f, 22},
                            {36, 2.5f, 0.79f, 0.1f, 12}, {37, 3, 0.81f, 0.08f, 18}, {38, 2.3f, 0.66f, 0.09f, 10},
                            {39, 1.8f, 0.43f, 0.11f, 3}, {40, 1.4f, 0.55f, 0.83f, 100}, {41, 1, 0.11f, 0.06f, 2},
                            {42, 0.7f, 0.6f, 0.12f, 4}};
  for (int i = 0; i < kRigidMaterialPresetCount; ++i) {
    SCOPED_TRACE(i);
    const RigidMaterialPreset* p = FindRigidMaterialPreset(i);
    // The pointer is read right below, so a missing preset ends the test here.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->itemString, rows[i].item);
    // Compared exactly, without a tolerance. The values are short literals converted to float on
    // this side, so the table has to hold the same numbers and not results of a calculation.
    EXPECT_EQ(p->density, rows[i].density);
    EXPECT_EQ(p->friction, rows[i].friction);
    EXPECT_EQ(p->restitution, rows[i].restitution);
    EXPECT_EQ(p->solidity, rows[i].solidity);
  }
  // The two nearest indices outside 0 to 9 give null. Callers have to expect that and must not
  // read the result unchecked.
  EXPECT_EQ(FindRigidMaterialPreset(-1), nullptr);
  EXPECT_EQ(FindRigidMaterialPreset(10), nullptr);
  // The defaults of the four parameters are preset 2.
  ParamBlockDesc2* d = GetRigidModParamBlockDesc();
  const RigidMaterialPreset* dense = FindRigidMaterialPreset(2);
  // Changing the default preset means changing five defaults together: this one and the four
  // below. With preset 3, for example, they would be 2.5, 0.79, 0.1 and 12.
  EXPECT_EQ(d->GetParamDef(13).def_i, 2);
  EXPECT_EQ(d->GetParamDef(14).def_f, dense->density);
  EXPECT_EQ(d->GetParamDef(15).def_f, dense->friction);
  EXPECT_EQ(d->GetParamDef(17).def_f, dense->restitution);
  // The solidity of the preset, 22, is the default of parameter 23. Parameter 24 has the same
  // internal name but a default of 1 and is no part of the preset, so the lookup goes by id.
  // Variation, parameter 16, is not covered by the presets either.
  EXPECT_EQ(d->GetParamDef(23).def_f, dense->solidity);
}

}  // namespace
