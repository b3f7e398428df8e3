#pragma once
// Ids of the block "clustersModifier", its rollouts and their controls. The
// ids are saved with scenes and scripts reach the parameters by name, so
// neither ever changes. Id 15 is not used.
#include "host/paramblock.h"

namespace Kzt::Max {

inline constexpr BlockID kClustersParams = 0;

// Scoped in a struct so the short names stay out of the namespace.
struct ClustersParam {
  enum ID : ParamID {
    pc_radius = 0,
    pc_numpoints = 1,
    cluster_percentage = 2,
    cluster_outside = 3,
    seed = 4,
    cluster_scale = 5,
    cluster_color = 6,
    cluster_scale_outside = 7,
    pc_mode = 8,
    pc_width = 9,
    pc_length = 10,
    pc_height = 11,
    cluster_connectivity = 12,
    export_basename = 13,
    selection_mode = 14,
    pc_custom_points = 16,
    export_delete = 17,
    export_randomcolor = 18,
    pc_type = 19,
    pc_bias = 20,
  };
};

// Values of pc_mode and pc_type.
inline constexpr int kGizmoBox = 0;
inline constexpr int kGizmoSpherical = 1;
inline constexpr int kPointsUniform = 0;
inline constexpr int kPointsPerElement = 1;
inline constexpr int kPointsCustom = 2;

// Rollouts: map 0 "Parameters" (dialog 100), map 1 "About" (dialog 101).
inline constexpr MapID kMapParameters = 0;
inline constexpr MapID kMapAbout = 1;
inline constexpr int IDD_CLUSTERS_PARAMS = 100;
inline constexpr int IDD_CLUSTERS_ABOUT = 101;

// Controls of dialog 100 that the block binds.
inline constexpr int IDC_RADIUS_EDIT = 1000;
inline constexpr int IDC_RADIUS_SPIN = 1001;
inline constexpr int IDC_NUMPOINTS_EDIT = 1002;
inline constexpr int IDC_NUMPOINTS_SPIN = 1003;
inline constexpr int IDC_PERCENTAGE_EDIT = 1004;
inline constexpr int IDC_PERCENTAGE_SPIN = 1005;
inline constexpr int IDC_OUTSIDE_COMBO = 1006;
inline constexpr int IDC_SEED_EDIT = 1007;
inline constexpr int IDC_SEED_SPIN = 1008;
inline constexpr int IDC_SCALE_EDIT = 1009;
inline constexpr int IDC_SCALE_SPIN = 1010;
inline constexpr int IDC_COLOR_CHECK = 1011;
inline constexpr int IDC_SCALE_OUTSIDE_CHECK = 1012;
inline constexpr int IDC_MODE_COMBO = 1013;
inline constexpr int IDC_WIDTH_EDIT = 1014;
inline constexpr int IDC_WIDTH_SPIN = 1015;
inline constexpr int IDC_LENGTH_EDIT = 1016;
inline constexpr int IDC_LENGTH_SPIN = 1017;
inline constexpr int IDC_HEIGHT_EDIT = 1018;
inline constexpr int IDC_HEIGHT_SPIN = 1019;
inline constexpr int IDC_CONNECTIVITY_CHECK = 1022;
inline constexpr int IDC_BASENAME_EDIT = 1023;
inline constexpr int IDC_SELECTION_COMBO = 1025;
inline constexpr int IDC_DELETE_CHECK = 1027;
inline constexpr int IDC_RANDOMCOLOR_CHECK = 1028;
inline constexpr int IDC_TYPE_COMBO = 1029;
inline constexpr int IDC_BIAS_EDIT = 1034;
inline constexpr int IDC_BIAS_SPIN = 1035;

// Controls of dialog 100 that the rollout's rules show, hide or use.
inline constexpr int IDC_RADIUS_LABEL = 1020;
inline constexpr int IDC_WIDTH_LABEL = 1021;
inline constexpr int IDC_EXPORT_BUTTON = 1024;
inline constexpr int IDC_NUMPOINTS_LABEL = 1032;
inline constexpr int IDC_MAXPOINTS_LABEL = 1033;

}  // namespace Kzt::Max
