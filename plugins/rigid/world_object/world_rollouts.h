#pragma once
// The world object's rollouts beside its node lists: "World" with the
// simulation buttons, "Global Advanced" and "About" (no procedure).
#include "host/paramblock.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_param_ids.h"

class QV_BULLET_OBJ;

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
