/*
 * Fixes the numbers by which the trace object's parameters, rollouts, dialogs, strings and
 * controls refer to each other. The build and the validity check look values up in the parameter
 * block by TraceParam, while the rollout enabling finds an open rollout by TraceMap and a control
 * inside it by its IDC number. The loader turns a parameter's index in a version 0 block into one
 * of these ids, so that mapping and this list have to agree. Each group has its own numbering, and
 * the same number can occur in several groups.
 */
#pragma once
// Ids of the trace object's block 0 "params" (version 1), its maps, dialogs,
// controls and strings. Ids are part of saved scenes and scripts: never renumber.
#include "host/paramblock.h"

inline constexpr BlockID kTraceParams = 0;
// Version 0 is the older block of 54 parameters, which the loader describes separately so that the
// host can convert it to this layout.
inline constexpr int kTraceBlockVersion = 1;

// The loader shifts older indices past ids 1 and 49: index 1 becomes id 2, index 47 becomes the
// dropped id 48, and index 48 becomes id 50. Reordering entries would send converted values to the
// wrong parameter.
enum TraceParam : ParamID {
  kAutoUpdate = 0,
  kBitmap = 1,
  kBitmapAutoReload = 2,
  kColor = 3,
  kColorThresholdH = 4,
  kColorThresholdS = 5,
  // Hue and saturation thresholds have switches of their own (53 and 54); this one has none and is
  // read for every validity check.
  kColorThresholdV = 6,
  kEnabled = 7,
  kExtend = 8,
  kExtendBottom = 9,
  kExtendLeft = 10,
  // The build uses mode 0 whatever is stored here while the exterior is removed.
  kExtendMode = 11,
  kExtendRight = 12,
  kExtendTop = 13,
  kFractureCount = 14,
  kFractureCountVar = 15,
  kFractureInterior = 16,
  kLength = 17,
  // 0 selects the bitmap in id 1, and 1 selects the texture map in id 49.
  kMode = 18,
  kOffsetExterior = 19,
  kOffsetExteriorVar = 20,
  kOffsetInterior = 21,
  kOffsetInteriorVar = 22,
  kOptimizeAutoEdge = 23,
  kOptimizeBias = 24,
  kOptimizeExterior = 25,
  kOptimizeInterior = 26,
  kRelax = 27,
  kRelaxIterations = 28,
  kRemoveExterior = 29,
  kRemoveInterior = 30,
  kDemolitionFrame = 31,
  kEnableAtDemolition = 32,
  // Seeds both the fracture and the shell depths, so changing it can alter either result.
  kSeed = 33,
  kSelectExteriorBack = 34,
  kSelectExteriorFront = 35,
  kSelectExteriorSide = 36,
  kSelectInteriorBack = 37,
  kSelectInteriorFront = 38,
  kSelectInteriorSide = 39,
  kShellExterior = 40,
  kShellExteriorAmount = 41,
  kShellExteriorVar = 42,
  kShellInterior = 43,
  kShellInteriorAmount = 44,
  kShellInteriorVar = 45,
  // While on, changes to the exterior amount and variation are copied into the interior pair,
  // overwriting what was stored there.
  kShellLock = 46,
  kShellMapSize = 47,
  // 48 is free: the older block's float there has no successor.
  kTextureMap = 49,
  // The three texture map sizes affect validity only in mode 1 with a map assigned.
  kTexmapHeight = 50,
  kTexmapSize = 51,
  kTexmapWidth = 52,
  kUseColorThresholdH = 53,
  kUseColorThresholdS = 54,
  kWidth = 55,
  // Lies beyond the older block: its last index, 53, maps to id 55, so a converted scene brings no
  // value for this one.
  kOptimizeRemoveCollinear = 56,
};

// Maps (rollouts) and their dialogs.
enum TraceMap : MapID {
  // These values index the rollouts array and are not dialog numbers less 101: selection is map 5
  // but dialog 107, and advanced is map 6 but dialog 106.
  kMapParameters = 0,
  kMapSource = 1,
  kMapInterior = 2,
  kMapExterior = 3,
  kMapExtension = 4,
  kMapSelection = 5,
  kMapAdvanced = 6,
  kMapQuarvex = 7,
  // Counts the maps above, so it has to stay one more than the last map id.
  kTraceMapCount = 8,
};
inline constexpr int IDD_TRACE_PARAMETERS = 101;
inline constexpr int IDD_TRACE_SOURCE = 102;
inline constexpr int IDD_TRACE_INTERIOR = 103;
inline constexpr int IDD_TRACE_EXTERIOR = 104;
inline constexpr int IDD_TRACE_EXTENSION = 105;
inline constexpr int IDD_TRACE_ADVANCED = 106;
inline constexpr int IDD_TRACE_SELECTION = 107;
inline constexpr int IDD_TRACE_QUARVEX = 108;

// Strings.
inline constexpr int IDS_LIB_DESCRIPTION = 1;
inline constexpr int IDS_CATEGORY = 2;
inline constexpr int IDS_CLASS_NAME = 3;
inline constexpr int IDS_PARAMETERS = 4;
inline constexpr int IDS_INTERNAL_NAME = 17;
inline constexpr int IDS_INTERIOR = 22;
inline constexpr int IDS_SOURCE = 31;
inline constexpr int IDS_EXTERIOR = 39;
inline constexpr int IDS_EXTENSION = 40;
inline constexpr int IDS_ADVANCED = 41;
inline constexpr int IDS_SELECTION = 62;
inline constexpr int IDS_QUARVEX = 73;
inline constexpr int IDS_UNDO_CREATE_SHAPE = 77;
inline constexpr int IDS_UNDO_PARAM_CHANGE = 78;

// Controls of the rollouts (dialogs 101 to 108).
enum TraceControl : int {
  // GetDlgItem finds a control by these numbers, so they must equal the ones in the dialog
  // templates. No number is reused across the rollouts. An edit field and its spinner have
  // separate ids, and the enabling code addresses the spinner.
  IDC_WIDTH_EDIT = 1000, IDC_WIDTH_SPIN = 1001, IDC_LENGTH_EDIT = 1002, IDC_LENGTH_SPIN = 1003,
  IDC_COLOR = 1007,
  IDC_THRESH_H_EDIT = 1008, IDC_THRESH_S_EDIT = 1009, IDC_THRESH_V_EDIT = 1010,
  IDC_THRESH_H_SPIN = 1011, IDC_THRESH_S_SPIN = 1012, IDC_THRESH_V_SPIN = 1013,
  IDC_MODE_BITMAP = 1015, IDC_MODE_TEXMAP = 1016, IDC_BITMAP_BUTTON = 1017, IDC_TEXMAP_BUTTON = 1018,
  IDC_TEXMAP_WIDTH_EDIT = 1019, IDC_TEXMAP_WIDTH_SPIN = 1020, IDC_TEXMAP_HEIGHT_EDIT = 1021,
  IDC_TEXMAP_HEIGHT_SPIN = 1022, IDC_TEXMAP_SIZE_EDIT = 1023, IDC_TEXMAP_SIZE_SPIN = 1024,
  IDC_AUTO_UPDATE = 1026, IDC_RELOAD = 1027, IDC_USE_THRESH_H = 1028, IDC_USE_THRESH_S = 1029,
  IDC_RELAX = 1030, IDC_OPTIMIZE_INTERIOR = 1031, IDC_OPTIMIZE_EXTERIOR = 1032,
  IDC_BIAS_EDIT = 1037, IDC_BIAS_SPIN = 1038, IDC_AUTO_EDGE = 1041, IDC_AUTO_RELOAD = 1042,
  IDC_SHOW_CURRENT = 1043, IDC_GROUP_BITMAP = 1044, IDC_GROUP_TEXMAP = 1045,
  IDC_LABEL_TEXMAP_WIDTH = 1046, IDC_LABEL_TEXMAP_HEIGHT = 1047, IDC_LABEL_TEXMAP_SIZE = 1048,
  IDC_LABEL_HUE = 1051, IDC_LABEL_SAT = 1052, IDC_LABEL_BIAS = 1056,
  IDC_EXTEND_TOP_EDIT = 1058, IDC_EXTEND_TOP_SPIN = 1059, IDC_EXTEND_RIGHT_EDIT = 1060,
  IDC_EXTEND_RIGHT_SPIN = 1061, IDC_EXTEND_BOTTOM_EDIT = 1062, IDC_EXTEND_BOTTOM_SPIN = 1063,
  IDC_EXTEND_LEFT_EDIT = 1064, IDC_EXTEND_LEFT_SPIN = 1065, IDC_EXTEND = 1066,
  IDC_LABEL_TOP = 1067, IDC_LABEL_RIGHT = 1068, IDC_LABEL_BOTTOM = 1069, IDC_LABEL_LEFT = 1070,
  IDC_EXTEND_ATTACH = 1072, IDC_EXTEND_SEPARATE = 1073, IDC_REMOVE_INTERIOR = 1074,
  IDC_FRACTURE = 1075, IDC_LABEL_FRAGMENT_SIZE = 1076, IDC_FRACTURE_COUNT_EDIT = 1077,
  IDC_FRACTURE_COUNT_SPIN = 1078, IDC_GROUP_FRACTURE = 1082, IDC_LABEL_VARIATION = 1086,
  IDC_FRACTURE_VAR_EDIT = 1087, IDC_FRACTURE_VAR_SPIN = 1088, IDC_SEED_EDIT = 1089, IDC_SEED_SPIN = 1090,
  IDC_SHELL_INTERIOR = 1091, IDC_SHELL_EXTERIOR = 1092, IDC_SHELL_INT_EDIT = 1093, IDC_SHELL_INT_SPIN = 1094,
  IDC_SHELL_EXT_EDIT = 1095, IDC_SHELL_EXT_SPIN = 1096, IDC_SHELL_LOCK = 1097, IDC_LABEL_ITERATIONS = 1098,
  IDC_RELAX_ITER_EDIT = 1099, IDC_RELAX_ITER_SPIN = 1100, IDC_MAPSIZE_EDIT = 1101, IDC_MAPSIZE_SPIN = 1102,
  IDC_REMOVE_EXTERIOR = 1103, IDC_ENABLED = 1104, IDC_WIDTH_ASPECT = 1105, IDC_LENGTH_ASPECT = 1106,
  IDC_OFFSET_EXT_EDIT = 1107, IDC_OFFSET_EXT_SPIN = 1108, IDC_OFFSET_EXT_VAR_EDIT = 1109,
  IDC_OFFSET_EXT_VAR_SPIN = 1110, IDC_OFFSET_INT_EDIT = 1111, IDC_OFFSET_INT_SPIN = 1112,
  IDC_OFFSET_INT_VAR_EDIT = 1113, IDC_OFFSET_INT_VAR_SPIN = 1114,
  IDC_SEL_EXT_FRONT = 1117, IDC_SEL_EXT_SIDE = 1118, IDC_SEL_EXT_BACK = 1119,
  IDC_SEL_INT_FRONT = 1120, IDC_SEL_INT_SIDE = 1121, IDC_SEL_INT_BACK = 1122,
  IDC_DEMOLITION_FRAME_EDIT = 1123, IDC_DEMOLITION_FRAME_SPIN = 1124, IDC_ENABLE_AT_DEMOLITION = 1125,
  IDC_SHELL_EXT_VAR_EDIT = 1126, IDC_SHELL_EXT_VAR_SPIN = 1127, IDC_LABEL_SHELL_INT_VAR = 1128,
  IDC_SHELL_INT_VAR_EDIT = 1129, IDC_SHELL_INT_VAR_SPIN = 1130, IDC_LABEL_OFFSET_INT = 1131,
  IDC_LABEL_OFFSET_INT_VAR = 1132, IDC_LABEL_OFFSET_EXT = 1133, IDC_LABEL_OFFSET_EXT_VAR = 1134,
  IDC_LABEL_SHELL_EXT_VAR = 1135, IDC_LABEL_MAPSIZE = 1136, IDC_LABEL_CREATE = 1137,
  IDC_LABEL_SEL_EXTERIOR = 1138, IDC_LABEL_SEL_INTERIOR = 1139, IDC_REMOVE_COLLINEAR = 1140,
  IDC_CREATE_SHAPE = 1141,
};
