#pragma once
// The connectivity object's four rollouts: their dialogs and the procedures
// of the Connectivity rollout (switches, statistics, "Show Connections") and
// the Activation rollout (switches). The Rigids and Unyielding rollouts are
// members of the node-list family.
#include <string>

#include "host/paramblock.h"
#include "host/win.h"

class QV_CONNECTIVITY_OBJ;

class QV_CONNECTIVITY_OBJ_Conn_DlgProc : public ParamMap2UserDlgProc {
 public:
  explicit QV_CONNECTIVITY_OBJ_Conn_DlgProc(QV_CONNECTIVITY_OBJ* owner) : owner_(owner) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;
  // Writes the owner's six statistics into the Info texts, each only when it changed.
  void UpdateInfo();

 private:
  QV_CONNECTIVITY_OBJ* owner_;
  HWND hwnd_ = nullptr;
};

class QV_CONNECTIVITY_OBJ_Override_DlgProc : public ParamMap2UserDlgProc {
 public:
  explicit QV_CONNECTIVITY_OBJ_Override_DlgProc(QV_CONNECTIVITY_OBJ* owner) : owner_(owner) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;

 private:
  QV_CONNECTIVITY_OBJ* owner_;
};

// Gives the open rollouts of owner their procedures; the Connectivity
// rollout's procedure, or null when that rollout is not open.
QV_CONNECTIVITY_OBJ_Conn_DlgProc* InstallConnectivityRollouts(QV_CONNECTIVITY_OBJ* owner);

// Sets the control's text from narrow text only when it differs.
void SetDlgItemTextIfChanged(HWND hwnd, int id, const std::string& text);
