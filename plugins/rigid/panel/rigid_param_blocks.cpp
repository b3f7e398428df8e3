#include "panel/rigid_param_blocks.h"

#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_ids.h"

namespace {

constexpr int R = P_RESET_DEFAULT;
constexpr int AR = P_ANIMATABLE | P_RESET_DEFAULT;
constexpr int RX = P_RESET_DEFAULT | kRigidParamFlagX;
constexpr int kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP;
constexpr float kAuto = SPIN_AUTOSCALE;

// A parameter with the label string also as its tooltip.
ParamDefBuilder Switch(ParamBlockDesc2& d, ParamID id, const MCHAR* name, int flags, int label, bool def,
                       MapID map, int button, bool labelTip) {
  auto b = d.AddParam(id, name, TYPE_BOOL, flags, label);
  b.Default(def).CheckButton(map, button);
  if (labelTip) b.Tooltip(label);
  return b;
}

ParamBlockDesc2& WorldBlock() {
  static ParamBlockDesc2 d(0, L"params", 0, GetQVBulletObjDesc(), kBlockFlags);
  static const bool built = [] {
    d.AddMap(1, 102, 4, 0, 0);
    d.AddMap(0, 101, 26, 0, 0);
    d.AddMap(2, 120, 53, 0, 0);
    d.AddMap(3, 134, 55, 0, 0);
    d.AddMap(4, 54, 121, 0, APPENDROLL_CLOSED);
    d.AddParam(0, L"Size", TYPE_FLOAT, R, 5).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 1024, 1025);
    d.AddParam(1, L"DeltaTime", TYPE_FLOAT, P_ANIMATABLE, 2001).Default(1.0f).Range(0.01f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 2003, 2002);
    d.AddParam(2, L"Simule Speed", TYPE_INT, AR, 45).Default(5).Range(1, 100)
        .Spinner(0, EDITTYPE_INT, 2046, 2045);
    d.AddParam(3, L"Gravity", TYPE_FLOAT, AR, 21).Default(1.0f).Range(-999999.0f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 2018, 2019, 0.1f);
    d.AddParam(42, L"ScaleFactor", TYPE_FLOAT, AR, 2185).Default(1.0f).Range(0.001f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 2183, 2184, 0.1f);
    Switch(d, 39, L"Infinit Plane", RX, 159, true, 0, 1057, true);
    d.AddParam(4, L"StartFrame", TYPE_INT, AR, 22).Default(0).Range(0, 999999)
        .Spinner(0, EDITTYPE_INT, 2020, 2021);
    d.AddParam(6, L"FramesRange", TYPE_INT, AR, 133).Default(100).Range(1, 999999)
        .Spinner(0, EDITTYPE_INT, 1030, 1031);
    d.AddParam(5, L"EndFrame", TYPE_INT, AR, 24).Default(100).Range(0, 999999)
        .Spinner(0, EDITTYPE_INT, 2024, 2025);
    Switch(d, 10, L"Simule Range", RX, 118, false, 0, 1005, true);
    Switch(d, 40, L"Simule Range Next", RX, 165, false, 0, 1059, true);
    Switch(d, 11, L"Simule Loop", RX, 130, false, 0, 1026, true);
    Switch(d, 41, L"Reset", RX, 2153, false, 0, 2152, true);
    Switch(d, 12, L"Simule Quietly", RX, 132, false, 0, 1028, true);
    Switch(d, 24, L"Simule Relax", RX, 149, false, 0, 1023, true);
    Switch(d, 8, L"PickBtn", RX, 104, false, 1, 2028, true);
    d.AddParam(9, L"GlobalSolidity", TYPE_FLOAT, AR, 50).Default(1.0f).Range(0.01f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2051, 2052, 0.1f);
    d.AddParam(13, L"Separate Impulse", TYPE_FLOAT, AR, 122).Default(1.0f).Range(0.01f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2056, 2057);
    d.AddParam(14, L"Margin", TYPE_WORLD, AR, 123).Default(0.0f).Range(-999999.0f, 999999.0f)
        .Spinner(2, EDITTYPE_UNIVERSE, 2054, 2055);
    Switch(d, 43, L"Hide Corrupted", RX, 2189, false, 2, 2188, true);
    d.AddParam(15, L"Damping Linear", TYPE_FLOAT, AR, 124).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2058, 2059);
    d.AddParam(16, L"Damping Angular", TYPE_FLOAT, AR, 125).Default(0.2f).Range(0.0f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2060, 2061);
    d.AddParam(17, L"Sleeping Linear", TYPE_FLOAT, AR, 126).Default(1.0f).Range(0.01f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2064, 2065);
    d.AddParam(18, L"Sleeping Angular", TYPE_FLOAT, AR, 127).Default(1.0f).Range(0.01f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2066, 2067);
    d.AddParam(19, L"Deactivation Time", TYPE_INT, AR, 128).Default(1000).Range(1, 2000)
        .Spinner(2, EDITTYPE_INT, 2062, 2063);
    Switch(d, 21, L"PickBtn", RX, 135, false, 3, 1032, true);
    d.AddParam(23, L"Forces Strenght", TYPE_FLOAT, AR, 136).Default(1.0f).Range(-999999.0f, 999999.0f)
        .Spinner(3, EDITTYPE_FLOAT, 1038, 1039);
    d.AddParam(kWorldNodesList, L"NodesList", TYPE_INODE_TAB, P_VARIABLE_SIZE, 2033);
    d.AddParam(20, L"SimuleState", TYPE_BOOL, RX, 1029).Default(false);
    d.AddParam(kWorldForcesList, L"ForcesList", TYPE_INODE_TAB, P_VARIABLE_SIZE, 1037);
    return true;
  }();
  (void)built;
  return d;
}

ParamBlockDesc2& RigidModBlock() {
  static ParamBlockDesc2 d(0, L"nodeParameters", 0, GetQVRigidModDesc(), kBlockFlags);
  static const bool built = [] {
    d.AddMap(0, 8, 16, 0, 0);
    d.AddMap(1, 109, 52, 0, 0);
    d.AddMap(2, 51, 108, 0, 0);
    d.AddMap(3, 116, 117, 0, 0);
    d.AddMap(4, 137, 138, 0, 0);
    auto combo = [](ParamDefBuilder b, MapID map, int id, std::initializer_list<StringResID> items) {
      b.Ui(map, TYPE_COMBOBOX, {id}).Items(items);
    };
    combo(d.AddParam(kRigidRigidType, L"Rigid Type", TYPE_INT, R, 2194).Default(1).Range(0, 3), 0, 2193,
          {2197, 2198, 2199, 2200});
    combo(d.AddParam(kRigidMeshType, L"Mesh Type", TYPE_INT, R, 2195).Default(0).Range(0, 2), 0, 2194,
          {2201, 2202, 2203});
    combo(d.AddParam(kRigidFractionType, L"Fraction Type", TYPE_INT, R, 2196).Default(0).Range(0, 2), 0, 2195,
          {2204, 2205, 2206});
    Switch(d, 54, L"Solid", R, 2164, false, 0, 1048, true);
    Switch(d, 55, L"Separate", R, 2165, true, 0, 1049, true);
    Switch(d, 56, L"Clusters", R, 2166, false, 0, 1050, true);
    Switch(d, 4, L"Convex", R, 9, true, 0, 2007, true);
    Switch(d, 5, L"Concave_Low", R, 10, false, 0, 2008, true);
    Switch(d, 53, L"Concave_High", R, 10, false, 0, 2009, true);
    d.AddParam(82, L"Box Shape Min Size", TYPE_WORLD, R, 2176).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(0, EDITTYPE_UNIVERSE, 2174, 2175);
    Switch(d, 7, L"Static", R, 12, false, 0, 2010, true);
    Switch(d, 8, L"Dynamic", R, 13, true, 0, 2011, true);
    Switch(d, 9, L"Kinematic", R, 14, false, 0, 2012, true);
    Switch(d, 10, L"Dead", R, 15, false, 0, 2013, true);
    d.AddParam(kRigidClusterAmount, L"Amount", TYPE_INT, AR, 156).Default(25).Range(2, 9999)
        .Spinner(0, EDITTYPE_INT, 1051, 1052);
    d.AddParam(kRigidClusterSeed, L"Seed", TYPE_INT, AR, 157).Default(0).Range(0, 999999)
        .Spinner(0, EDITTYPE_INT, 1053, 1054);
    d.AddParam(kRigidClusterPercentage, L"Percentage", TYPE_INT, AR, 158).Default(10).Range(0, 100)
        .Spinner(0, EDITTYPE_INT, 1055, 1056);
    combo(d.AddParam(kRigidMaterialPreset, L"Material Preset", TYPE_INT, R, 28).Default(2).Range(0, 9), 0, 2036,
          {33, 34, 35, 36, 37, 38, 39, 40, 41, 42});
    d.AddParam(kRigidDensity, L"Density", TYPE_FLOAT, AR, 29).Default(4.0f).Range(0.001f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 2037, 2038);
    d.AddParam(kRigidFriction, L"Friction", TYPE_FLOAT, AR, 30).Default(0.82f).Range(0.01f, 5.0f)
        .Spinner(0, EDITTYPE_FLOAT, 2039, 2040);
    d.AddParam(kRigidVariation, L"Variation", TYPE_INT, AR, 31).Default(25).Range(0, 500)
        .Spinner(0, EDITTYPE_INT, 2041, 2042);
    d.AddParam(kRigidRestitution, L"Restitution", TYPE_FLOAT, AR, 32).Default(0.04f).Range(0.0f, 1.0f)
        .Spinner(0, EDITTYPE_FLOAT, 2043, 2044);
    d.AddParam(kRigidSolidity, L"Separate Impulse", TYPE_FLOAT, AR, 106).Default(22.0f).Range(0.01f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 1008, 1009);
    d.AddParam(kRigidReviveByVelocity, L"Revive by Velocity", TYPE_FLOAT, AR, 46).Default(10.0f)
        .Range(0.0f, 999999.0f).Spinner(2, EDITTYPE_FLOAT, 2047, 2048);
    d.AddParam(kRigidReviveByOffset, L"Revive by Offset", TYPE_WORLD, AR, 47).Default(10.0f)
        .Range(0.0f, 999999.0f).Spinner(2, EDITTYPE_UNIVERSE, 2049, 2050);
    Switch(d, kRigidContinuity, L"Continuity", R, 49, false, 2, 1006, false);
    Switch(d, kRigidEnableDtd, L"Enable DTD", R, 2106, false, 2, 2123, true);
    Switch(d, kRigidEnableDtdByGeometry, L"Enable DTDBG", R, 2169, false, 2, 2167, false);
    d.AddParam(kRigidKtdFrame, L"KtD Frame", TYPE_INT, R, 2104).Default(0).Range(-999999, 999999)
        .Spinner(2, EDITTYPE_INT, 2102, 2103);
    Switch(d, kRigidEnableKtd, L"Enable KTD", R, 2106, false, 2, 2105, false);
    d.AddParam(kRigidKtdForce, L"KtD Force", TYPE_FLOAT, R, 2109).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(2, EDITTYPE_FLOAT, 2107, 2108);
    Switch(d, kRigidKtdByCollide, L"KTD By Collide", R, 2112, false, 2, 2111, false);
    d.AddParam(kRigidKtdDistance, L"KtD Distance", TYPE_WORLD, R, 2116).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(2, EDITTYPE_UNIVERSE, 2114, 2115);
    Switch(d, kRigidEnableKtdByGeometry, L"Enable KTDBG", R, 2170, false, 2, 2168, false);
    d.AddParam(kRigidDtdByBias, L"Dtd By Bias", TYPE_INT, AR, 3089).Default(0).Range(0, 300)
        .Spinner(2, EDITTYPE_INT, 3085, 3086);
    d.AddParam(kRigidKtdByBias, L"Ktd By Bias", TYPE_INT, AR, 3090).Default(0).Range(0, 300)
        .Spinner(2, EDITTYPE_INT, 3087, 3088);
    d.AddParam(kRigidProbability, L"Probablity", TYPE_INT, AR, 161).Default(100).Range(0, 100)
        .Spinner(1, EDITTYPE_INT, 2132, 2133);
    d.AddParam(kRigidTimeDelay, L"Timde Delay", TYPE_INT, AR, 162).Default(2).Range(0, 999)
        .Spinner(1, EDITTYPE_INT, 2134, 2135);
    Switch(d, kRigidDemolishToClusters, L"DemolisToClust", R, 2129, false, 1, 2126, false);
    Switch(d, kRigidCollisionSeparate, L"Collision Separate", R, 105, false, 1, 1007, false);
    Switch(d, kRigidDemolishToCapture, L"Demolish to Capture", R, 115, false, 1, 1012, false);
    Switch(d, 25, L"", R, 110, false, 1, 2053, true);
    d.AddParam(kRigidClusterizationDepth, L"Clusterization Depth", TYPE_INT, R, 160).Default(1).Range(1, 999999)
        .Spinner(1, EDITTYPE_INT, 2124, 2125);
    Switch(d, kRigidDemolishDeeperToClusters, L"Demolish to Clust Sec", R, 2130, false, 1, 2128, false);
    Switch(d, kRigidDemolishDeeperToElements, L"Demolish to Sep Sec", R, 2131, false, 1, 2127, false);
    Switch(d, kRigidDemolishToFragments, L"Demolish to Sep Sec", R, 2138, false, 1, 2136, false);
    Switch(d, kRigidDemolishDeeperToFragments, L"Demolish to Sep Sec", R, 2139, false, 1, 2137, false);
    combo(d.AddParam(76, L"Fragmentation Type", TYPE_INT, R, 2155).Default(0).Range(0, 0), 1, 2154, {2156});
    d.AddParam(kRigidNumFragments, L"Num Fragments", TYPE_INT, R, 2144).Default(5).Range(2, 999999)
        .Spinner(1, EDITTYPE_INT, 2142, 2143);
    d.AddParam(kRigidFragmentsMaterialId, L"Fragments Material ID", TYPE_INT, R, 2145).Default(1).Range(0, 99)
        .Spinner(1, EDITTYPE_INT, 2140, 2141);
    d.AddParam(kRigidFragmentsVariation, L"Fragments Variation", TYPE_INT, R, 2162).Default(30).Range(0, 200)
        .Spinner(1, EDITTYPE_INT, 2157, 2158);
    d.AddParam(kRigidDepthFade, L"Depth Fade", TYPE_FLOAT, R, 2161).Default(0.5f).Range(0.01f, 1.0f)
        .Spinner(1, EDITTYPE_FLOAT, 2159, 2160);
    d.AddParam(kRigidBias, L"Bias", TYPE_FLOAT, R, 2192).Default(0.0f).Range(0.0f, 1.0f)
        .Spinner(1, EDITTYPE_FLOAT, 2190, 2191);
    d.AddParam(kRigidAmountLimit, L"Amount Limit", TYPE_INT, R, 2150).Default(4000).Range(0, 999999)
        .Spinner(1, EDITTYPE_INT, 2146, 2147);
    d.AddParam(kRigidSizeLimit, L"Size Limit", TYPE_WORLD, R, 2151).Default(0.0f).Range(0.0f, 99999.0f)
        .Spinner(1, EDITTYPE_UNIVERSE, 2148, 2149);
    d.AddParam(kRigidSpeedLimit, L"Speed Limit", TYPE_WORLD, R, 2173).Default(0.0f).Range(0.0f, 99999.0f)
        .Spinner(1, EDITTYPE_UNIVERSE, 2171, 2172);
    d.AddParam(83, L"TestParamFloat", TYPE_FLOAT, R, 2181).Default(0.0f).Range(-9999.0f, 9999.0f)
        .Spinner(1, EDITTYPE_FLOAT, 2177, 2178);
    d.AddParam(84, L"TestParamInt", TYPE_INT, R, 2182).Default(0).Range(-9999, 9999)
        .Spinner(1, EDITTYPE_INT, 2179, 2180);
    Switch(d, kRigidOverride, L"", R, 129, false, 3, 2068, true);
    d.AddParam(kRigidStartImpulse, L"Separate Impulse", TYPE_FLOAT, AR, 107).Default(1.0f)
        .Range(0.01f, 999999.0f).Spinner(3, EDITTYPE_FLOAT, 1010, 1011);
    d.AddParam(kRigidMargin, L"Margin", TYPE_WORLD, AR, 19).Default(0.0f).Range(-999999.0f, 999999.0f)
        .Spinner(3, EDITTYPE_UNIVERSE, 2015, 2016);
    Switch(d, kRigidHideCorrupted, L"Hide Corrupted", R, 2187, false, 3, 2186, true);
    d.AddParam(kRigidDampingLinear, L"Damping Linear", TYPE_FLOAT, AR, 111).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(3, EDITTYPE_FLOAT, 1013, 1014);
    d.AddParam(kRigidDampingAngular, L"Damping Angular", TYPE_FLOAT, AR, 112).Default(0.2f)
        .Range(0.0f, 999999.0f).Spinner(3, EDITTYPE_FLOAT, 1015, 1016);
    d.AddParam(kRigidSleepingLinear, L"Sleeping Linear", TYPE_FLOAT, AR, 113).Default(1.0f)
        .Range(0.01f, 999999.0f).Spinner(3, EDITTYPE_FLOAT, 1017, 1018);
    d.AddParam(kRigidSleepingAngular, L"Sleeping Angular", TYPE_FLOAT, AR, 114).Default(1.0f)
        .Range(0.01f, 999999.0f).Spinner(3, EDITTYPE_FLOAT, 1019, 1020);
    d.AddParam(kRigidDeactivationTime, L"Deactivation Time", TYPE_INT, AR, 119).Default(1000).Range(1, 2000)
        .Spinner(3, EDITTYPE_INT, 1021, 1022);
    d.AddParam(42, L"", TYPE_INT, AR, 2096).Default(1).Range(1, 999999).Spinner(3, EDITTYPE_INT, 2085, 2086);
    d.AddParam(kRigidAnimationStart, L"Explode Start", TYPE_INT, R, 139).Default(0).Range(-999999, 999999)
        .Spinner(4, EDITTYPE_INT, 2070, 2071);
    d.AddParam(kRigidAnimationEnd, L"Explode End", TYPE_INT, R, 140).Default(100).Range(-999999, 999999)
        .Spinner(4, EDITTYPE_INT, 2072, 2073);
    d.AddParam(38, L"AnimInfo", TYPE_STRING, R, 148).Default(L"<NONE>").Ui(4, TYPE_EDITBOX, {2080}).Tooltip(148);
    Switch(d, kRigidExplodeDel, L"ExplodeDel", R, 141, false, 4, 2074, false);
    Switch(d, kRigidExplodeRandColors, L"ExplodeRandColors", R, 142, false, 4, 2075, false);
    d.AddParam(kRigidExplodeSuffix, L"ExplodeSuffix", TYPE_STRING, R, 143).Default(L"_b_")
        .Ui(4, TYPE_EDITBOX, {2076}).Tooltip(143);
    combo(d.AddParam(kRigidExplodeType, L"Explode Type", TYPE_INT, R, 144).Default(0).Range(0, 2), 4, 2077,
          {145, 146, 147});
    d.AddParam(0, L"TransformNode", TYPE_INT, R, 17).Default(0);
    d.AddParam(kRigidForceUpdate, L"ForceUpdate", TYPE_BOOL, R, 103).Default(false);
    d.AddParam(67, L"CopyIDTMP", TYPE_INT, R, 163).Default(0);
    d.AddParam(68, L"ModifyEnable", TYPE_BOOL, R, 164).Default(true);
    d.AddParam(69, L"FractionTMP", TYPE_INT, R, 17).Default(0);
    return true;
  }();
  (void)built;
  return d;
}

ParamBlockDesc2& ConnectivityBlock() {
  static ParamBlockDesc2 d(0, L"params", 0, GetQVConnectivityObjDesc(), kBlockFlags);
  static const bool built = [] {
    d.AddMap(0, 3000, 3001, 0, 0);
    d.AddMap(1, 3008, 3009, 0, 0);
    d.AddMap(2, 3006, 3007, 0, 0);
    d.AddMap(3, 3054, 3055, 0, 0);
    auto fspin = [](ParamDefBuilder b, float def, MapID map, int edit, int spin) {
      b.Default(def).Range(0.0f, 999999.0f).Spinner(map, EDITTYPE_FLOAT, edit, spin);
    };
    auto ispin = [](ParamDefBuilder b, int def, int lo, int hi, MapID map, int edit, int spin) {
      b.Default(def).Range(lo, hi).Spinner(map, EDITTYPE_INT, edit, spin);
    };
    d.AddParam(kConnSize, L"Size", TYPE_FLOAT, R, 3002).Default(0.0f).Range(0.0f, 999999.0f)
        .Spinner(0, EDITTYPE_FLOAT, 3003, 3004);
    Switch(d, 1, L"PickBtn", RX, 4006, false, 0, 4001, false).Tooltip(104);
    d.AddParam(kConnNodesList, L"NodesList", TYPE_INODE_TAB, P_VARIABLE_SIZE, 4000);
    d.AddParam(kConnUnyNodesList, L"UnyNodesList", TYPE_INODE_TAB, P_VARIABLE_SIZE, 4010);
    d.AddParam(29, L"Connects Total", TYPE_INT, P_READ_ONLY | R, 3091).Default(0);
    d.AddParam(30, L"Connects Remain", TYPE_INT, P_READ_ONLY | R, 3092).Default(0);
    Switch(d, 5, L"Show Conencts", R, 3010, true, 1, 3011, false);
    Switch(d, 16, L"Show Centers", R, 3050, true, 1, 3049, false);
    Switch(d, 11, L"Clusterize", R, 3036, false, 1, 3025, false);
    Switch(d, 12, L"Demolishable", R, 3037, false, 1, 3026, false);
    fspin(d.AddParam(35, L"Solidity", TYPE_FLOAT, AR, 3031), 22.0f, 1, 4029, 4030);
    fspin(d.AddParam(34, L"Extend", TYPE_FLOAT, AR, 4027), 0.0f, 1, 4025, 4026);
    fspin(d.AddParam(7, L"Min Area", TYPE_FLOAT, AR, 3038), 0.0f, 1, 3014, 3015);
    fspin(d.AddParam(8, L"Min Size", TYPE_FLOAT, AR, 3039), 0.0f, 1, 3017, 3018);
    ispin(d.AddParam(9, L"Filter prtnc", TYPE_INT, AR, 3042), 0, 0, 100, 1, 3020, 3021);
    ispin(d.AddParam(10, L"Filter Seed", TYPE_INT, AR, 3043), 1, 0, 100, 1, 3023, 3024);
    fspin(d.AddParam(13, L"Connect Area", TYPE_FLOAT, AR, 3040), 0.0f, 1, 3028, 3029);
    fspin(d.AddParam(14, L"Fragment Size", TYPE_FLOAT, AR, 3041), 0.0f, 1, 3031, 3032);
    ispin(d.AddParam(15, L"Random", TYPE_INT, AR, 3044), 0, 0, 100, 1, 3034, 3035);
    ispin(d.AddParam(28, L"Collapse Seed", TYPE_INT, AR, 4007), 1, 0, 100, 1, 4008, 4009);
    ispin(d.AddParam(31, L"Variation", TYPE_INT, AR, 4016), 0, 0, 100, 1, 4017, 4018);
    Switch(d, 4, L"PickBtn", RX, 4011, false, 2, 4011, false).Tooltip(104);
    Switch(d, 32, L"Activatable", R, 4021, false, 2, 4019, false);
    Switch(d, 33, L"Activatable", R, 4022, false, 2, 4020, false);
    d.AddParam(6, L"Connectivity Type", TYPE_INT, R, 3051).Default(1).Range(0, 1)
        .Ui(1, TYPE_COMBOBOX, {3012}).Items({3052, 3053});
    Switch(d, 25, L"Connect Active Override", R, 3078, false, 3, 3077, false);
    fspin(d.AddParam(17, L"By Velocity", TYPE_FLOAT, AR, 3069), 0.0f, 3, 3056, 3057);
    fspin(d.AddParam(18, L"By Offset", TYPE_FLOAT, AR, 3070), 0.0f, 3, 3058, 3059);
    Switch(d, 22, L"By Geometry", R, 3074, false, 3, 3060, false);
    ispin(d.AddParam(26, L"By Bias", TYPE_INT, AR, 3083), 0, 0, 300, 3, 3079, 3080);
    Switch(d, 23, L"By Collision", R, 3075, false, 3, 3061, false);
    ispin(d.AddParam(19, L"By Frame", TYPE_INT, AR, 3071), 0, -999999, 999999, 3, 3062, 3063);
    fspin(d.AddParam(20, L"By Force", TYPE_FLOAT, AR, 3072), 0.0f, 3, 3064, 3065);
    fspin(d.AddParam(21, L"By Distance", TYPE_FLOAT, AR, 3073), 0.0f, 3, 3066, 3067);
    Switch(d, 24, L"By Geometry", R, 3076, false, 3, 3068, false);
    ispin(d.AddParam(27, L"By Bias", TYPE_INT, AR, 3084), 0, 0, 300, 3, 3081, 3082);
    return true;
  }();
  (void)built;
  return d;
}

// The block descriptors register with their class descriptors as the module loads.
[[maybe_unused]] ParamBlockDesc2& g_world_params = WorldBlock();
[[maybe_unused]] ParamBlockDesc2& g_rigid_params = RigidModBlock();
[[maybe_unused]] ParamBlockDesc2& g_connectivity_params = ConnectivityBlock();

// The defaults of the four parameters are the values of preset 2.
constexpr RigidMaterialPreset kPresets[kRigidMaterialPresetCount] = {
    {33, 11.0f, 0.75f, 0.07f, 100.0f}, {34, 8.0f, 0.71f, 0.08f, 50.0f}, {35, 4.0f, 0.82f, 0.04f, 22.0f},
    {36, 2.5f, 0.79f, 0.1f, 12.0f},    {37, 3.0f, 0.81f, 0.08f, 18.0f}, {38, 2.3f, 0.66f, 0.09f, 10.0f},
    {39, 1.8f, 0.43f, 0.11f, 3.0f},    {40, 1.4f, 0.55f, 0.83f, 100.0f}, {41, 1.0f, 0.11f, 0.06f, 2.0f},
    {42, 0.7f, 0.6f, 0.12f, 4.0f},
};

}  // namespace

ParamBlockDesc2* GetWorldParamBlockDesc() { return &WorldBlock(); }
ParamBlockDesc2* GetRigidModParamBlockDesc() { return &RigidModBlock(); }
ParamBlockDesc2* GetConnectivityParamBlockDesc() { return &ConnectivityBlock(); }

const RigidMaterialPreset* FindRigidMaterialPreset(int index) {
  if (index < 0 || index >= kRigidMaterialPresetCount) return nullptr;
  return &kPresets[index];
}
