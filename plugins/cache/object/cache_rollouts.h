#pragma once
// The cache object's rollouts in the command panel: the controls of each
// rollout, their dialog templates, and the dialog procedures that add what
// the parameter block cannot say (buttons that run operations, the record
// list, the unit combos, the range spinners' drag state).
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/win.h"

namespace QuarvexTools {

class qvCache_obj;

// Cache File (101).
inline constexpr int IDC_FILE_FIELD = 1024;
inline constexpr int IDC_STATUS = 1025;
inline constexpr int IDC_NEW = 1026;
inline constexpr int IDC_LOAD = 1012;
inline constexpr int IDC_UNLOAD = 1027;
inline constexpr int IDC_RELOAD = 1028;
inline constexpr int IDC_RELOAD_MATERIAL = 1158;
// File Info (109): File Size, Mesh, Animation, Frames, Step Size, FrameRate, Nodes.
inline constexpr int kFileInfoFields[7] = {1101, 1112, 1113, 1102, 1103, 1104, 1105};
// Record (103).
inline constexpr int IDC_REC_TRANSFORM = 2000;
inline constexpr int IDC_REC_DEFORM = 2001;
inline constexpr int IDC_REC_TOPOLOGY = 2002;
inline constexpr int IDC_REC_START_SPIN = 1045;
inline constexpr int IDC_REC_END_SPIN = 1047;
inline constexpr int IDC_REC_RANGE = 1100;
inline constexpr int IDC_NODE_LIST = 1004;
inline constexpr int IDC_PICK = 1005;
inline constexpr int IDC_ADD = 1006;
inline constexpr int IDC_REMOVE = 1007;
inline constexpr int IDC_ALL = 1008;
inline constexpr int IDC_NONE = 1009;
inline constexpr int IDC_INVERT = 1010;
inline constexpr int IDC_RECORD = 1011;
// Playback (104).
inline constexpr int IDC_UPDATE_NOW = 1108;
inline constexpr int IDC_UNITS_FROM = 2014;
inline constexpr int IDC_UNITS_TO = 2015;
inline constexpr int IDC_PICK_OMNI = 1092;
// Explode to Objects (110).
inline constexpr int IDC_EXPLODE_START_SPIN = 1120;
inline constexpr int IDC_EXPLODE_END_SPIN = 1122;
inline constexpr int IDC_EXPLODE_RANGE = 1123;
inline constexpr int IDC_EXPLODE = 1126;
inline constexpr int IDC_EXPLODE_PICK = 1141;
// Bitmaps of the button images and their masks.
inline constexpr int IDB_FILE_BUTTONS = 1160;
inline constexpr int IDB_FILE_BUTTONS_MASK = 1161;
inline constexpr int IDB_RECORD_BUTTONS = 1162;
inline constexpr int IDB_RECORD_BUTTONS_MASK = 1163;
inline constexpr int IDB_NODE_BUTTONS = 1164;
inline constexpr int IDB_NODE_BUTTONS_MASK = 1165;

// The rollouts' templates and the bitmaps of their buttons.
void registerCacheRolloutTemplates(HINSTANCE module);

// Inches per unit of the unit combos' items ("Inches" .. "Kilometers"); 1
// for an index out of range.
double unitInches(int index);

// Each procedure holds only its object; the parameter map deletes it.
class qvCacheDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit qvCacheDlgProc(qvCache_obj* o) : obj(o) {}
  void DeleteThis() override { delete this; }
  qvCache_obj* obj;
};

class qvCacheDlgProc_main : public qvCacheDlgProc {
 public:
  using qvCacheDlgProc::qvCacheDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class qvCacheDlgProc_writer : public qvCacheDlgProc {
 public:
  using qvCacheDlgProc::qvCacheDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class qvCacheDlgProc_reader : public qvCacheDlgProc {
 public:
  using qvCacheDlgProc::qvCacheDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class qvCacheDlgProc_explode : public qvCacheDlgProc {
 public:
  using qvCacheDlgProc::qvCacheDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// While the panel is open and the selected group sets a frame, the Frame
// spinner shows that group's entry of elementFrames at the new time.
class qvCacheTimeChange : public TimeChangeCallback {
 public:
  void TimeChanged(TimeValue t) override;
  qvCache_obj* obj = nullptr;
};

// The panel's editing interface while an object is edited, else null.
IObjParam* cacheEditInterface();

}  // namespace QuarvexTools
