#pragma once
// Parameter maps and the command panel's rollouts. A parameter map binds a
// parameter block to the controls of one rollout, as each parameter's UI
// data says (control kind and ids, items, range): when the rollout opens
// the map sets its controls up (spinner limits from the range, linked edit
// fields, combo box items) and shows the block's values; a user change of a
// control sets its parameter, and every change of a parameter shows in its
// control. The block's user dialog procedure (ParamMap2UserDlgProc) sees
// every message of the rollout after the map has handled it.
//
// Integer spinners take the nearest integer; angle spinners show degrees of
// the radians the block keeps (their ranges too); a radio group's value is the
// index of its checked button; an int combo box's value is the index of the
// selected item; an edit box sets its string on Enter and when it loses the
// focus (a custom edit field only: a plain one is left to the user
// procedure); a pick-node button starts a pick mode that sets the picked node,
// with the parameter's prompt on the prompt line while it is on.
#include <string>
#include <vector>

#include "host/paramblock.h"
#include "host/win.h"

class IObjParam;

inline constexpr int ROLLUP_CAT_STANDARD = 4000;
inline constexpr DWORD ROLLUP_NOBORDER = 0x0002;

// The command panel's rollout pages, in order.
class IRollupWindow {
 public:
  virtual ~IRollupWindow();
  int GetNumPanels() const { return static_cast<int>(pages_.size()); }
  HWND GetPanelDlg(int index) const;
  // -1 for a window that is no page.
  int GetPanelIndex(HWND hwnd) const;
  const MCHAR* GetPanelTitle(int index) const;
  // The height of the page's dialog in pixels (the template's, unless set).
  int GetPageDlgHeight(int index) const;
  void SetPageDlgHeight(int index, int height);
  BOOL IsPanelOpen(int index) const;
  void SetPanelOpen(int index, BOOL isOpen, BOOL ignoreFlags = TRUE);

  // Host side: adds a page (closed with APPENDROLL_CLOSED) and removes one.
  int AppendPage(HWND dlg, const MCHAR* title, DWORD flags, int height, int category);
  void RemovePage(HWND dlg);

 private:
  struct Page {
    HWND hwnd;
    std::wstring title;
    int height;
    bool open;
    int category;
  };
  std::vector<Page> pages_;
};

class IParamMap2 {
 public:
  virtual ~IParamMap2();
  virtual HWND GetHWnd() = 0;
  virtual IParamBlock2* GetParamBlock() = 0;
  virtual void SetParamBlock(IParamBlock2* pb) = 0;
  virtual MapID GetMapID() = 0;
  virtual ParamBlockDesc2* GetDesc() = 0;
  virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc) = 0;
  virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
  // Shows the block's values in the controls of id (-1: every parameter).
  virtual void Invalidate(ParamID id = -1, int tabIndex = -1) = 0;
  virtual void UpdateUI(TimeValue t) = 0;
  // Enables or disables the controls of id.
  virtual void Enable(ParamID id, BOOL onOff, int tabIndex = -1) = 0;
  virtual void SetText(ParamID id, const MCHAR* text, int tabIndex = -1) = 0;
  virtual IRollupWindow* GetIRollup() = 0;
};

// A rollout for map map_id of pb in the command panel, from dialog
// template dlgTemplate of hInst; null when there is no such template.
IParamMap2* CreateCPParamMap2(MapID map_id, IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst,
                              const MCHAR* dlgTemplate, const MCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* dlgProc = nullptr, HWND hOldRollup = nullptr,
                              int category = ROLLUP_CAT_STANDARD);
IParamMap2* CreateCPParamMap2(IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst, const MCHAR* dlgTemplate,
                              const MCHAR* title, DWORD flags, ParamMap2UserDlgProc* dlgProc = nullptr);
// Closes the rollout, unbinds the block and lets the user procedure go
// (its DeleteThis). Null does nothing.
void DestroyCPParamMap2(IParamMap2* m);

namespace host {
// The command panel's rollouts.
IRollupWindow& CommandPanel();
}  // namespace host
