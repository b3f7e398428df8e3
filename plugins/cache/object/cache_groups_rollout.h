#pragma once
// The Per-Element Control rollout (dialog 106): the group list, the selected
// group's controls laid out by its action, and the five spinners of the
// group settings that the rollout sets up itself (they are bound to no
// parameter), each with its own undo protocol.
#include "host/paramblock.h"
#include "host/win.h"

namespace QuarvexTools {

class qvCache_obj;

// Controls of dialog 106.
inline constexpr int IDC_GROUPS_SELECT_BY_NAME = 1110;  // element selection by name
inline constexpr int IDC_GROUP_NEW = 1069;
inline constexpr int IDC_GROUP_LIST = 1070;
inline constexpr int IDC_GROUP_UP = 1155;
inline constexpr int IDC_GROUP_DOWN = 1156;
inline constexpr int IDC_GROUP_RENAME = 1081;
inline constexpr int IDC_GROUP_REMOVE = 1082;
inline constexpr int IDC_GROUP_ELEMENTS_BY_NAME = 1086;
inline constexpr int IDC_GROUP_SET = 1114;
inline constexpr int IDC_GROUP_ADD = 1087;
inline constexpr int IDC_GROUP_REMOVE_ELEMENTS = 1115;
inline constexpr int IDC_GROUP_REMOVE_FROM_OTHERS = 1154;
inline constexpr int IDC_GROUP_ENABLED = 1107;
inline constexpr int IDC_GROUP_TRIGGER = 1106;
inline constexpr int IDC_GROUP_ACTION = 1071;
inline constexpr int IDC_GROUP_BY_AGE = 1151;
inline constexpr int IDC_GROUP_BY_DISTANCE = 1152;
inline constexpr int IDC_GROUP_SELECTED_BOX = 1083;
inline constexpr int IDC_GROUP_OPTIONS_BOX = 1153;
inline constexpr int IDC_GROUP_ACTION_BOX = 1084;
inline constexpr int IDC_GROUP_ELEMENTS_BOX = 1085;
inline constexpr int IDC_GROUP_AGE_LABEL = 1150;
inline constexpr int IDC_GROUP_AGE_EDIT = 1148;
inline constexpr int IDC_GROUP_AGE_SPIN = 1149;
inline constexpr int IDC_GROUP_OFFSET_LABEL = 1144;
inline constexpr int IDC_GROUP_OFFSET_EDIT = 1142;
inline constexpr int IDC_GROUP_OFFSET_SPIN = 1143;
inline constexpr int IDC_GROUP_FRAME_LABEL = 1079;
inline constexpr int IDC_GROUP_FRAME_EDIT = 1074;
inline constexpr int IDC_GROUP_FRAME_SPIN = 1075;
inline constexpr int IDC_GROUP_MATID_LABEL = 1080;
inline constexpr int IDC_GROUP_MATID_EDIT = 1076;
inline constexpr int IDC_GROUP_MATID_SPIN = 1077;
inline constexpr int IDC_GROUP_DISTANCE_LABEL = 1147;
inline constexpr int IDC_GROUP_DISTANCE_EDIT = 1145;
inline constexpr int IDC_GROUP_DISTANCE_SPIN = 1146;

// Registers dialog 106 with module.
void registerGroupsRolloutTemplate(HINSTANCE module);

// The rollout's procedure on map 5; made anew at every BeginEditParams, let
// go by the parameter map. The spinners it sets up live until its dialog is
// destroyed.
class qvCacheDlgProc_groups : public ParamMap2UserDlgProc {
 public:
  explicit qvCacheDlgProc_groups(qvCache_obj* obj) : obj_(obj) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;

 private:
  qvCache_obj* obj_;
};

// The time changed: while the rollout is open and the selected group sets a
// frame, its Frame spinner shows elementFrames of the group at t with the
// key brackets of that entry.
void showGroupFrame(qvCache_obj& obj, TimeValue t);

}  // namespace QuarvexTools
