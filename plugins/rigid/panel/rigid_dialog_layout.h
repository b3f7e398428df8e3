#pragma once
// Building blocks of the Rigid rollouts' dialog templates: rows of labels,
// spinners and buttons placed in dialog units of "MS Sans Serif" 8.
#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "panel/node_list_rollout.h"

namespace rigid_layout {

using Controls = std::vector<host::ControlTemplate>;

inline constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
inline constexpr int kWidth = 108;  // the command panel's rollout width

// Dialog units in pixels: 6 x 13 pixel base units.
inline RECT Du(int x, int y, int w, int h) {
  return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8};
}

inline host::DialogTemplate Dialog(int id, int height) {
  host::DialogTemplate d;
  d.id = id;
  const RECT size = Du(0, 0, kWidth, height);
  d.width = size.right;
  d.height = size.bottom;
  return d;
}

inline void Group(Controls& c, const wchar_t* text, int y, int h) {
  c.push_back({-1, WC_BUTTON, text, Du(4, y, kWidth - 8, h), kShown | BS_GROUPBOX});
}
inline void Label(Controls& c, int id, const wchar_t* text, int x, int y, int w = 44) {
  c.push_back({id, WC_STATIC, text, Du(x, y + 2, w, 8)});
}
inline void Button(Controls& c, int id, const wchar_t* text, int x, int y, int w, int h = 12) {
  c.push_back({id, CUSTBUTTONWINDOWCLASS, text, Du(x, y, w, h)});
}
// A label with an edit field and its spinner on one row.
inline void SpinnerRow(Controls& c, const wchar_t* text, int edit, int spin, int y, int label = -1) {
  Label(c, label, text, 10, y);
  c.push_back({edit, CUSTEDITWINDOWCLASS, L"", Du(56, y, 34, 10)});
  c.push_back({spin, SPINNERWINDOWCLASS, L"", Du(91, y, 10, 10)});
}
// A label with a switch (a check button drawn as ON/OFF).
inline void SwitchRow(Controls& c, const wchar_t* text, int id, int y) {
  Label(c, -1, text, 10, y);
  Button(c, id, L"", 60, y, 36, 11);
}
// A multi-select list box that tells its parent of selections and double-clicks.
inline void NodeList(Controls& c, int id, int y, int h) {
  c.push_back({id, WC_LISTBOX, L"", Du(8, y, kWidth - 16, h), kShown | LBS_NOTIFY | LBS_EXTENDEDSEL});
}

// A node-list member's list box over its five buttons (Pick, Add.., Remove,
// All, Invert); returns the y under them.
inline int NodeListControls(Controls& c, const NodeListMember& m, int y) {
  NodeList(c, m.listBox, y, 80);
  int x = 8;
  for (int id : {m.pick, m.add, m.remove, m.all, m.invert}) {
    Button(c, id, L"", x, y + 84, 17, 17);
    x += 19;
  }
  return y + 104;
}

}  // namespace rigid_layout
