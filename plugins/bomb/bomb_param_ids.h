/*
 * Holds the constants that the bomb's parameter block, rollout and icon code share. A setting is
 * found in the block by its BombParamID, while the rollout finds its controls by the IDC numbers.
 * The two sets are numbered independently, so a control id cannot be used as a parameter id.
 */
#pragma once
// Parameter ids of the bomb's block 0. The Rigid simulation reads the block
// by these ids, so they never change.
#include "host/paramblock.h"

inline constexpr BlockID kBombParams = 0;

enum BombParamID : ParamID {
  kBombIconType = 0,
  kBombIconSize = 1,
  kBombRange = 2,
  kBombAngle = 3,
  kBombShowIcon = 4,
  kBombShowRange = 5,
  kBombConstantScreenSize = 6,
  kBombFrame = 7,
  kBombStrength = 8,
  kBombChaos = 9,
  kBombSpin = 10,
  kBombShockwave = 11,
  kBombRangeType = 12,
};

// Values of iconType and rangeType.
inline constexpr int kBombSpherical = 0;
inline constexpr int kBombPlanar = 1;
inline constexpr int kBombCylindrical = 2;
// Range types start again at 0, so this value equals kBombSpherical. A stored 0 has a meaning only
// together with the parameter it was read from.
inline constexpr int kBombUnlimitedRange = 0;
inline constexpr int kBombLinear = 1;
inline constexpr int kBombExponential = 2;

// Controls of rollout dialog 101.
inline constexpr int IDD_BOMB_PARAMS = 101;
// Each numeric setting takes two consecutive ids, the edit field first and its spinner next, such
// as 1001 and 1002 for the icon size.
inline constexpr int IDC_ICON_SIZE_EDIT = 1001;
inline constexpr int IDC_ICON_SIZE_SPIN = 1002;
inline constexpr int IDC_RANGE_EDIT = 1003;
inline constexpr int IDC_RANGE_SPIN = 1004;
inline constexpr int IDC_TYPE_SPHERICAL = 1006;
inline constexpr int IDC_TYPE_PLANAR = 1007;
inline constexpr int IDC_TYPE_CYLINDRICAL = 1008;
inline constexpr int IDC_ANGLE_EDIT = 1009;
inline constexpr int IDC_ANGLE_SPIN = 1010;
inline constexpr int IDC_SHOW_ICON = 1011;
inline constexpr int IDC_SHOW_RANGE = 1012;
inline constexpr int IDC_CONSTANT_SCREEN_SIZE = 1013;
inline constexpr int IDC_FRAME_EDIT = 1014;
inline constexpr int IDC_FRAME_SPIN = 1015;
inline constexpr int IDC_STRENGTH_EDIT = 1016;
inline constexpr int IDC_STRENGTH_SPIN = 1017;
inline constexpr int IDC_CHAOS_EDIT = 1018;
inline constexpr int IDC_CHAOS_SPIN = 1019;
inline constexpr int IDC_SPIN_EDIT = 1020;
inline constexpr int IDC_SPIN_SPIN = 1021;
inline constexpr int IDC_SHOCKWAVE_EDIT = 1022;
inline constexpr int IDC_SHOCKWAVE_SPIN = 1023;
inline constexpr int IDC_RANGE_UNLIMITED = 1024;
inline constexpr int IDC_RANGE_LINEAR = 1025;
inline constexpr int IDC_RANGE_EXPONENTIAL = 1026;
