/*
 * Gives the modifier, its parameter block and its dialogs one shared set of numbers, so that the
 * code reading a value and the template showing it agree. The dialog templates create controls
 * under the IDC ids, and the modifier finds them again by the same ids to enable or disable them.
 */
#pragma once
// Ids of the block "params", its maps and the controls of its dialogs.
#include "host/class_id.h"
#include "host/ids.h"

namespace QVCracks {

inline constexpr Class_ID kCracksClassID(0x57AD49FD, 0x01BA25F0);

inline constexpr short kCracksParams = 0;
inline constexpr short kMapParameters = 0;
inline constexpr short kMapAbout = 1;

// The enum is unscoped, so in the modifier a bare name such as radius is the parameter's id, while
// s.radius is the value read.
enum CracksParam : short {
  radius = 0,
  probability = 1,
  threshold = 2,
  useThreshold = 3,
  opposite = 4,
  seed = 5,
  demolitionRadius = 6,
  stackSelection = 7,
  filterAngle = 8,
  weld = 9,
  weldThreshold = 10,
  faceArea = 11,
  useFaceArea = 12,
  frame = 13,
  detachByElement = 14,
  hideEdges = 15,
};

inline constexpr int IDD_CRACKS_PARAMS = 101;
inline constexpr int IDD_CRACKS_ABOUT = 102;
inline constexpr int IDC_RADIUS_EDIT = 1001, IDC_RADIUS_SPIN = 1002;
inline constexpr int IDC_PROBABILITY_EDIT = 1003, IDC_PROBABILITY_SPIN = 1004;
inline constexpr int IDC_THRESHOLD_EDIT = 1005, IDC_THRESHOLD_SPIN = 1006;
inline constexpr int IDC_SEED_EDIT = 1007, IDC_SEED_SPIN = 1008;
// The template loop computes these as IDC_SEL_OBJECT + 0 to 3.
inline constexpr int IDC_SEL_OBJECT = 1011, IDC_SEL_VERTEX = 1012, IDC_SEL_EDGE = 1013, IDC_SEL_POLYGON = 1014;
inline constexpr int IDC_DEMOLITION_EDIT = 1016, IDC_DEMOLITION_SPIN = 1017;
inline constexpr int IDC_OPPOSITE_CHECK = 1018;
inline constexpr int IDC_ANGLE_EDIT = 1019, IDC_ANGLE_SPIN = 1020;
inline constexpr int IDC_WELD_CHECK = 1021;
inline constexpr int IDC_WELD_EDIT = 1022, IDC_WELD_SPIN = 1023;
inline constexpr int IDC_THRESHOLD_CHECK = 1024;
inline constexpr int IDC_AREA_CHECK = 1025;
inline constexpr int IDC_AREA_EDIT = 1026, IDC_AREA_SPIN = 1027;
inline constexpr int IDC_FRAME_EDIT = 1028, IDC_FRAME_SPIN = 1029;
inline constexpr int IDC_DETACH_CHECK = 1030;
inline constexpr int IDC_HIDE_EDGES_CHECK = 1031;

}  // namespace QVCracks
