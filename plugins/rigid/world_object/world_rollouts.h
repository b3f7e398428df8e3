#pragma once
// The world object's rollouts beside its node lists: "World" with the
// simulation buttons, "Global Advanced" and "About" (no procedure).
#include "host/paramblock.h"
#include "panel/rigid_param_ids.h"

class QV_BULLET_OBJ;

// Dialog templates.
inline constexpr int kWorldDialog = 101;
inline constexpr int kWorldNodesDialog = 102;
inline constexpr int kWorldAdvancedDialog = 120;
inline constexpr int kWorldForcesDialog = 134;
inline constexpr int kWorldAboutDialog = 54;

// World rollout controls without a simulation mode.
inline constexpr int kWorldGroundButton = 1057;
inline constexpr int kWorldRestartButton = 2152;
inline constexpr int kWorldEraseButton = 2163;
inline constexpr int kWorldResetButton = 2110;
inline constexpr int kWorldSliderButton = 1058;
// Global Advanced.
inline constexpr int kWorldBadMeshButton = 2188;

// The World rollout: the five simulation buttons start and stop runs, each
// releasing the other four; Slider, Reset and Erase rewind the controllers.
class QV_BULLET_OBJ_Params_DlgProc : public ParamMap2UserDlgProc {
 public:
  explicit QV_BULLET_OBJ_Params_DlgProc(QV_BULLET_OBJ* world) : world_(world) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;

 private:
  QV_BULLET_OBJ* world_;
};

// Global Advanced: only the Bad Mesh switch's picture.
class QV_BULLET_OBJ_Advanced_DlgProc : public ParamMap2UserDlgProc {
 public:
  explicit QV_BULLET_OBJ_Advanced_DlgProc(QV_BULLET_OBJ* world) : world_(world) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;

 private:
  QV_BULLET_OBJ* world_;
};
