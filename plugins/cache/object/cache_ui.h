#pragma once
// Small services of the cache object's windows: the select-by-name callback
// that gathers record nodes, the width of a list's widest line, and the
// progress bar drawn into the Cache File rollout's status line.
#include "host/hit_by_name.h"
#include "host/node.h"
#include "host/win.h"

namespace QuarvexTools {

// Window property of the status control that leads to its object.
inline constexpr const wchar_t* kCacheObjectProp = L"qvCache_obj";

class qvCacheSelByName : public HitByNameDlgCallback {
 public:
  using FilterFunc = bool (*)(INode* node, void* userData);
  qvCacheSelByName(FilterFunc filterFunc, void* userData, const MCHAR* title, const MCHAR* buttonText);
  ~qvCacheSelByName() override;
  const MCHAR* dialogTitle() override { return title_.data(); }
  const MCHAR* buttonText() override { return buttonText_.data(); }
  BOOL singleSelect() override { return FALSE; }
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override;
  BOOL useProc() override { return TRUE; }
  // Appends the chosen nodes to nodes, in order; a nested call does nothing.
  void proc(INodeTab& nodeTab) override;
  BOOL doCustomHilite() override { return FALSE; }
  BOOL doHilite(INode*) override { return FALSE; }
  BOOL showHiddenAndFrozen() override { return FALSE; }

  INodeTab nodes;

 private:
  MSTR title_;
  MSTR buttonText_;
  FilterFunc filterFunc_;
  void* userData_;
  bool inProc_ = false;
};

// The horizontal extent that shows a list's widest line: 0 for a list with
// no text; else that line as tabbed text, a vertical scroll bar and two
// spaces.
int measureListWidth(HWND list, bool tabbed, int tabCount, const int* tabStops);

// Replaces the status control's procedure while the object is edited: with
// progress shown it paints the bar alone, otherwise the control paints its
// text.
LRESULT progressStatusWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace QuarvexTools
